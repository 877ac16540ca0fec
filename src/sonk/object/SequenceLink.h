#pragma once
// What a sound object asks of the sequence players it starts: their creation from a sequence
// reference of its record, the look-up of their handles, and the values it pushes to them.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/Handle.h"

namespace sonk {

class BankObject;

class SequenceTarget {
public:
    virtual ~SequenceTarget() = default;
    virtual void SetVolume(f32 volume) = 0;
    virtual void SetPitch(f32 pitch) = 0;
    virtual void SetPan(f32 angle, f32 distance, f32 third) = 0;
    virtual void SetParameterSlot(i32 slot, f32 value) = 0;
    virtual void SetDistance(f32 distance, f32 rate, f32 extra) = 0;
    virtual void SetControlSwitch(bool on) = 0;
    virtual void SetControlLevel(f32 level) = 0;
    virtual void SetMainSend(f32 level) = 0;
    virtual void SetSendBuses(const u8 ids[4]) = 0;
    virtual void SetSendLevels(const f32 levels[4]) = 0;
    virtual void SetRateFactor(f32 factor) = 0;
    virtual i32 Start(f32 offset, f32 delay) = 0;
    virtual void Stop() = 0;
    virtual void KeyOff() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // The "seq " record it plays; the sound types that choose groups read its weight and group.
    virtual DataRecord PlayedRecord() const { return {}; }
};

class SequenceFactory {
public:
    virtual ~SequenceFactory() = default;
    // A player for "seq " record index of the bank with the sound as its parent.
    virtual i32 Create(Handle parent, BankObject* bank, i32 sequenceIndex, Handle* out) = 0;
    virtual SequenceTarget* Find(Handle handle) = 0;
};

void SetSequenceFactory(SequenceFactory* factory);
SequenceFactory* GetSequenceFactory();

} // namespace sonk
