#pragma once
// The sound types beside the plain sound: sounds that choose which of their sequences play
// (random, sequential, interval), the sound that switches its sequences on a game parameter,
// and the object that stands in for a sound while its bank is still loading.
#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "common/Types.h"
#include "sonk/object/SoundObject.h"

namespace sonk {

// Picks one weighted group per start; weight-0 groups always play.
class RandomSound : public PlainSoundObject {
public:
    i32 StartSequences() override;
};

// Steps through its unflagged groups in turn across every instance of the sound.
class SequentialSound : public PlainSoundObject {
public:
    i32 StartSequences() override;
};

// Keeps drawing random groups at random intervals until it is stopped.
class IntervalSound : public PlainSoundObject {
public:
    i32 Init(const SoundCreateParams& params) override;
    i32 Update(f32 dt) override;
    bool EndsWithSequences() const override { return false; }
    i32 StartSequences() override;

    f32 intervalTimer = 0.0f;

private:
    void DrawInterval();
};

// Starts the sequences whose value range holds the sound game parameter.
class ParameterSwitchSound : public PlainSoundObject {
public:
    i32 StartSequences() override;
};

// Holds a sound's handle, settings and commands until its bank is ready.
class PlaceholderSound : public PlainSoundObject {
public:
    i32 Init(const SoundCreateParams& params) override;
    bool HasRecord() const override { return false; }
    bool IsReadyToStart() const override { return false; }
    i32 GetSoundId() const override { return requestedSound; }
    bool IsPlaceholder() const override { return true; }

    i32 requestedSound = -1; // an index, or a sound id with bit 30
};

constexpr std::size_t kSoundObjectBlockSize =
    std::max({sizeof(PlainSoundObject), sizeof(RandomSound), sizeof(SequentialSound), sizeof(IntervalSound),
              sizeof(ParameterSwitchSound), sizeof(PlaceholderSound)});

// The class of the record's type byte built in the block; null for type 0 or above 5.
PlainSoundObject* ConstructSoundOfType(void* block, u8 type);
PlaceholderSound* ConstructPlaceholder(void* block);

// The value a switch sound tests and a sound track is handed at its note's start.
f32 SoundGameParameter(const PlainSoundObject& sound);

} // namespace sonk
