#pragma once
// The sound driver between the game and the sound engine: the 32-slot bank controller table,
// the prepared sounds of each bank with their play ids, and the engine's per-sound callbacks.
#include <atomic>

#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/core/Handle.h"
#include "sonk/stream/StreamReader.h"

namespace KORU::Quil::Engine::Sd {

class SoundNotifyEventHandler {
public:
    virtual void Notify(u64 userData) = 0;
    virtual ~SoundNotifyEventHandler() = default;
};

namespace Driver {

// The driver's reverb has no settings of its own: the buses' effects carry it.
class ReverbController {
public:
    ReverbController() = default;
    virtual ~ReverbController() = default;
};

// Feeds a streaming bank; Read answers the bytes delivered.
class IStreamReader {
public:
    virtual ~IStreamReader() = default;
    virtual u32 Read(void* destination, u32 offset, u32 size) = 0;
};

enum : i32 {
    SoundStatePrepared = -1,
    SoundStateStarted = 0,
    SoundStateReleased = 1,
    SoundStatePaused = 2,
};

class SoundController {
public:
    explicit SoundController(i32 cue);
    virtual ~SoundController();
    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    // Game code and the event handler change the state only under the lock.
    void SetState(i32 value);
    i32 State() const { return state.load(std::memory_order_acquire); }

    nn::os::MutexType lock;
    std::atomic<i32> state{SoundStatePrepared};
    sonk::Handle* soundHandle = nullptr;
    i32 cue = 0;
};

struct SoundEntry {
    u64 playId; // an int32 in a 64-bit word
    SoundController* controller;
};

class BankController {
public:
    // A memory bank over the caller's image, which must outlive the controller.
    BankController(i32 index, const void* image);
    // A streaming bank over the caller's window, fed by the reader.
    BankController(i32 index, IStreamReader* reader, void* buffer, u32 size);
    virtual ~BankController();
    BankController(const BankController&) = delete;
    BankController& operator=(const BankController&) = delete;

    // The play id, or -1 when the engine refuses; a refusal does not take an id.
    i32 PlaySound(i32 cue, i32 flag);
    void ReleaseFinishedSounds();
    // fade in driver ticks
    void StopAllSounds(const i32* fade);

    i32 SoundCount() const { return soundCount; }
    const SoundEntry& Sound(i32 i) const { return sounds[i]; }

    i32 index = 0;
    i32 paused = 0;
    sonk::Handle* bankHandle = nullptr;
    SoundEntry* sounds = nullptr;
    i32 soundCount = 0;
    i32 soundCapacity = 0;
    IStreamReader* streamReader = nullptr;

private:
    void RemoveSoundAt(i32 i);
};

// A sorted set of registered controllers under its own mutex: the engine's callbacks act on a
// controller only while it is in the set.
class ControllerSet {
public:
    ControllerSet();
    ~ControllerSet();
    ControllerSet(const ControllerSet&) = delete;
    ControllerSet& operator=(const ControllerSet&) = delete;

    void Insert(const void* controller);
    // Returns once no caller is between Enter and Leave: a controller removed is not touched
    // by a callback any more and may be destroyed.
    void Remove(const void* controller);
    bool Contains(const void* controller);
    // Whether the controller is in the set; when it is, the caller acts on it and then calls
    // Leave, and no removal returns meanwhile.
    bool Enter(const void* controller);
    void Leave();

private:
    nn::os::MutexType mutex_;
    i32 entered_ = 0;
    const void** set_ = nullptr; // sorted
    i32 count_ = 0;
    i32 capacity_ = 0;
};

// The engine's streaming-bank callback: hands a read to the stream reader of the streaming
// bank controller it names, only while that controller is registered.
class BankStreamingBankCallback : public sonk::StreamingCallback {
public:
    i32 Read(const sonk::StreamReadRequest& request) override;

    void Insert(BankController* controller) { set_.Insert(controller); }
    void Remove(BankController* controller) { set_.Remove(controller); }
    bool Contains(BankController* controller) { return set_.Contains(controller); }

private:
    ControllerSet set_;
};

// The engine's per-sound callback: forwards to the sound event handler only for controllers
// still registered.
class BankSoundCallback : public sonk::SoundCallback {
public:
    void OnSoundStarted(u64 userData) override;
    void OnSoundReleased(u64 userData) override;
    virtual void OnSoundNotify(u64 userData);

    void Insert(SoundController* controller) { set_.Insert(controller); }
    void Remove(SoundController* controller) { set_.Remove(controller); }
    bool Contains(SoundController* controller) { return set_.Contains(controller); }

private:
    ControllerSet set_;
};

} // namespace Driver

constexpr int BankControllerSlotCount = 32;

struct BankControllerSlot {
    Driver::BankController* controller;
    u8 searching; // set while a play-id search walks the slot; such a slot is not destroyed
};

extern BankControllerSlot BankControllerTable[BankControllerSlotCount];

// Driver time: integer fades come in ticks of 1/300000 s.
f32 MillisecondsToSeconds(u32 ms);
u32 TicksToMilliseconds(u32 ticks);
f32 TicksToSeconds(u32 ticks);

// The start-up's three driver steps, in their order around the engine's start: the two
// registries (sound library area), the emptied table, then the sound and stream event handlers
// (sound area) when absent.
void CreateDriverRegistries();
void ClearBankControllerTable();
void CreateDriverEventHandlers();
// All three at once, for callers that start the engine afterwards.
void CreateDriver();
bool HasDriverEventHandlers();
// Destroys every controller and the registries; the caller then finalises the engine and calls
// DestroyDriverHandlers.
void DestroyDriverControllers();
void DestroyDriverHandlers();
bool IsDriverCreated();

i32 CreateBankController(const void* image, i32 index);
// A streaming bank in the first free slot from 1 to 31; -1 when none is free or the engine
// refuses the bank (nothing is then left in the slot).
i32 CreateStreamBankController(Driver::IStreamReader* reader, void* buffer, u32 size);
Driver::BankStreamingBankCallback* GetStreamingRegistry();
bool DestroyBankController(i32 index, bool flag);
bool IsSoundBankUnloaded(i32 index);
void UpdateBankControllers();
void SetSoundNotifyListener(SoundNotifyEventHandler* listener, bool set);
SoundNotifyEventHandler* GetSoundNotifyListener();
Driver::BankSoundCallback* GetSoundRegistry();

} // namespace KORU::Quil::Engine::Sd
