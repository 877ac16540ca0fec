#include "koru/driver/SoundDriver.h"

#include <cstring>
#include <new>
#include <utility>

#include "nn/os/Thread.h"
#include "ov/memory/Memory.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"

namespace KORU::Quil::Engine::Sd {

namespace {

using Ov::Memory::MemorySpaces;

template <typename T, typename... Args> T* NewIn(MemorySpaces area, Args&&... args) {
    void* p = Ov::Memory::Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T), area, __FILE__, __LINE__);
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void DeleteIn(T* object) {
    if (object == nullptr) return;
    object->~T();
    Ov::Memory::Free(object);
}

// Grows a plain array of trivially copyable elements in the given area; false when out of memory.
template <typename T> bool Grow(T*& items, i32 count, i32& capacity, MemorySpaces area) {
    if (count < capacity) return true;
    const i32 wanted = capacity == 0 ? 8 : capacity * 2;
    T* bigger = static_cast<T*>(Ov::Memory::Allocate(sizeof(T) * wanted, 8, area, __FILE__, __LINE__));
    if (bigger == nullptr) return false;
    if (count > 0) std::memcpy(bigger, items, sizeof(T) * count);
    if (items != nullptr) Ov::Memory::Free(items);
    items = bigger;
    capacity = wanted;
    return true;
}

sonk::Handle* NewHandleHolder() {
    sonk::Handle* h = NewIn<sonk::Handle>(Ov::Memory::MS_SOUND);
    if (h != nullptr) *h = 0;
    return h;
}

// Receives what the sound registry forwards.
class SoundEventHandler : public Driver::BankSoundCallback {
public:
    void OnSoundStarted(u64 userData) override { Set(userData, Driver::SoundStateStarted); }
    void OnSoundReleased(u64 userData) override { Set(userData, Driver::SoundStateReleased); }
    void OnSoundNotify(u64 userData) override {
        if (listener != nullptr) listener->Notify(userData);
    }
    SoundNotifyEventHandler* listener = nullptr;

private:
    static void Set(u64 userData, i32 state) {
        auto* c = reinterpret_cast<Driver::SoundController*>(userData);
        if (c != nullptr) c->SetState(state);
    }
};

// The engine's stream notices have no effect in the game: the streaming registry hands the
// reads to the bank controllers' readers.
class StreamEventHandler : public sonk::StreamingCallback {
public:
    i32 Read(const sonk::StreamReadRequest&) override { return 0; }
};

Driver::BankSoundCallback* g_soundRegistry = nullptr;
Driver::BankStreamingBankCallback* g_streamingRegistry = nullptr;
SoundEventHandler* g_soundEventHandler = nullptr;
StreamEventHandler* g_streamEventHandler = nullptr;
u32 g_playIdSerial = 0;

void DestroySoundController(Driver::SoundController* c) {
    if (c == nullptr) return;
    if (g_soundRegistry != nullptr) g_soundRegistry->Remove(c);
    DeleteIn(c);
}

} // namespace

BankControllerSlot BankControllerTable[BankControllerSlotCount] = {};

f32 MillisecondsToSeconds(u32 ms) {
    const f32 ticks = static_cast<f32>(ms) / 1000.0f * 300000.0f;
    return static_cast<f32>(static_cast<i32>(ticks)) / 300000.0f;
}

u32 TicksToMilliseconds(u32 ticks) {
    return static_cast<u32>(static_cast<f32>(ticks) / 300000.0f * 1000.0f);
}

f32 TicksToSeconds(u32 ticks) {
    return MillisecondsToSeconds(TicksToMilliseconds(ticks));
}

namespace Driver {

SoundController::SoundController(i32 c) : cue(c) {
    nn::os::InitializeMutex(&lock, false, 0);
    soundHandle = NewHandleHolder();
}

SoundController::~SoundController() {
    DeleteIn(soundHandle);
    nn::os::FinalizeMutex(&lock);
}

void SoundController::SetState(i32 value) {
    nn::os::LockMutex(&lock);
    state.store(value, std::memory_order_release);
    nn::os::UnlockMutex(&lock);
}

BankController::BankController(i32 i, const void* image) : index(i) {
    bankHandle = NewHandleHolder();
    // Whether the bank became usable is asked later through the engine.
    if (bankHandle != nullptr) sonk::LoadBankFromMemory(bankHandle, image, nullptr, 0);
}

BankController::BankController(i32 i, IStreamReader* reader, void* buffer, u32 size) : index(i), streamReader(reader) {
    bankHandle = NewHandleHolder();
    if (g_streamingRegistry != nullptr) g_streamingRegistry->Insert(this);
    if (bankHandle != nullptr && g_streamingRegistry != nullptr &&
        sonk::LoadStreamingBank(bankHandle, buffer, size, g_streamingRegistry, reinterpret_cast<u64>(this)) != 0) {
        // Refused: no engine bank to unload.
        DeleteIn(bankHandle);
        bankHandle = nullptr;
    }
}

BankController::~BankController() {
    if (streamReader != nullptr && g_streamingRegistry != nullptr) g_streamingRegistry->Remove(this);
    if (bankHandle != nullptr) {
        // Returns only once the engine has dropped the bank.
        sonk::UnloadBank(bankHandle, false);
        DeleteIn(bankHandle);
        bankHandle = nullptr;
    }
    while (soundCount > 0)
        RemoveSoundAt(0);
    if (sounds != nullptr) Ov::Memory::Free(sounds);
    sounds = nullptr;
    soundCapacity = 0;
}

i32 BankController::PlaySound(i32 cue, i32 flag) {
    if (g_soundRegistry == nullptr) return -1;
    SoundController* c = NewIn<SoundController>(Ov::Memory::MS_SOUND, cue);
    if (c == nullptr) return -1;
    if (c->soundHandle == nullptr || !Grow(sounds, soundCount, soundCapacity, Ov::Memory::MS_SOUND)) {
        DeleteIn(c);
        return -1;
    }
    g_soundRegistry->Insert(c);
    if (sonk::PrepareBankSound(bankHandle, c->soundHandle, cue, g_soundRegistry, reinterpret_cast<u64>(c), flag,
                               ~u64{0}) != 0) {
        DestroySoundController(c);
        return -1;
    }
    const i32 playId = static_cast<i32>(g_playIdSerial);
    sounds[soundCount++] = SoundEntry{static_cast<u64>(static_cast<u32>(playId)), c};
    sonk::SetVolume(c->soundHandle, 1.0f, 0.0f, -1);
    g_playIdSerial = g_playIdSerial == 0x7FFFFFFFu ? 0 : g_playIdSerial + 1;
    return playId;
}

void BankController::RemoveSoundAt(i32 i) {
    SoundController* c = sounds[i].controller;
    std::memmove(sounds + i, sounds + i + 1, sizeof(SoundEntry) * static_cast<std::size_t>(soundCount - i - 1));
    --soundCount;
    DestroySoundController(c);
}

void BankController::ReleaseFinishedSounds() {
    i32 i = 0;
    while (i < soundCount) {
        if (sounds[i].controller->State() == SoundStateReleased)
            RemoveSoundAt(i); // look again at the entry that moved up
        else
            ++i;
    }
}

void BankController::StopAllSounds(const i32* fade) {
    const f32 seconds = TicksToSeconds(static_cast<u32>(*fade));
    for (i32 i = 0; i < soundCount; ++i) {
        SoundController* c = sounds[i].controller;
        if (c->soundHandle != nullptr) sonk::Stop(c->soundHandle, seconds, -1);
    }
    // Music the bank's events started has no controller here. Without a fade it stops at once
    // (a negative fade), not over its record's default stop fade.
    if (bankHandle != nullptr) sonk::PostStopBankObjects(bankHandle, seconds > 0.0f ? seconds : -1.0f);
}

ControllerSet::ControllerSet() {
    nn::os::InitializeMutex(&mutex_, false, 0);
}

ControllerSet::~ControllerSet() {
    if (set_ != nullptr) Ov::Memory::Free(set_);
    nn::os::FinalizeMutex(&mutex_);
}

void ControllerSet::Insert(const void* controller) {
    nn::os::LockMutex(&mutex_);
    i32 at = 0;
    while (at < count_ && set_[at] < controller)
        ++at;
    if ((at == count_ || set_[at] != controller) && Grow(set_, count_, capacity_, Ov::Memory::MS_SOUND_LIB)) {
        std::memmove(set_ + at + 1, set_ + at, sizeof(*set_) * static_cast<std::size_t>(count_ - at));
        set_[at] = controller;
        ++count_;
    }
    nn::os::UnlockMutex(&mutex_);
}

void ControllerSet::Remove(const void* controller) {
    nn::os::LockMutex(&mutex_);
    for (i32 i = 0; i < count_; ++i) {
        if (set_[i] != controller) continue;
        std::memmove(set_ + i, set_ + i + 1, sizeof(*set_) * static_cast<std::size_t>(count_ - i - 1));
        --count_;
        break;
    }
    while (entered_ != 0) {
        nn::os::UnlockMutex(&mutex_);
        nn::os::YieldThread();
        nn::os::LockMutex(&mutex_);
    }
    nn::os::UnlockMutex(&mutex_);
}

bool ControllerSet::Contains(const void* controller) {
    nn::os::LockMutex(&mutex_);
    bool found = false;
    for (i32 i = 0; i < count_ && !found; ++i)
        found = set_[i] == controller;
    nn::os::UnlockMutex(&mutex_);
    return found;
}

bool ControllerSet::Enter(const void* controller) {
    nn::os::LockMutex(&mutex_);
    bool found = false;
    for (i32 i = 0; i < count_ && !found; ++i)
        found = set_[i] == controller;
    if (found) ++entered_;
    nn::os::UnlockMutex(&mutex_);
    return found;
}

void ControllerSet::Leave() {
    nn::os::LockMutex(&mutex_);
    --entered_;
    nn::os::UnlockMutex(&mutex_);
}

// The registry mutex is released before the reader runs (the reader takes its own locks); until
// the read has left, the controller's removal waits, so the bank is not destroyed under it.
i32 BankStreamingBankCallback::Read(const sonk::StreamReadRequest& request) {
    auto* controller = static_cast<BankController*>(request.context);
    if (controller == nullptr || request.destination == nullptr || request.count <= 0 || request.fileOffset < 0)
        return 0;
    if (!set_.Enter(controller)) return 0;
    i32 read = 0;
    if (controller->streamReader != nullptr)
        read = static_cast<i32>(controller->streamReader->Read(
            request.destination, static_cast<u32>(request.fileOffset), static_cast<u32>(request.count)));
    set_.Leave();
    return read;
}

// The forward happens after the registry mutex is released: a registry mutex is never held
// while a sound controller's lock is taken. Until it has left the controller's lock, the
// main thread's removal waits, so the controller is not destroyed under it.
void BankSoundCallback::OnSoundStarted(u64 userData) {
    if (!set_.Enter(reinterpret_cast<SoundController*>(userData))) return;
    if (g_soundEventHandler != nullptr) g_soundEventHandler->OnSoundStarted(userData);
    set_.Leave();
}

void BankSoundCallback::OnSoundReleased(u64 userData) {
    if (!set_.Enter(reinterpret_cast<SoundController*>(userData))) return;
    if (g_soundEventHandler != nullptr) g_soundEventHandler->OnSoundReleased(userData);
    set_.Leave();
}

void BankSoundCallback::OnSoundNotify(u64 userData) {
    if (g_soundEventHandler != nullptr) g_soundEventHandler->OnSoundNotify(userData);
}

} // namespace Driver

void CreateDriverRegistries() {
    if (g_soundRegistry == nullptr) g_soundRegistry = NewIn<Driver::BankSoundCallback>(Ov::Memory::MS_SOUND_LIB);
    if (g_streamingRegistry == nullptr)
        g_streamingRegistry = NewIn<Driver::BankStreamingBankCallback>(Ov::Memory::MS_SOUND_LIB);
}

void ClearBankControllerTable() {
    for (BankControllerSlot& slot : BankControllerTable)
        slot = BankControllerSlot{nullptr, 0};
}

void CreateDriverEventHandlers() {
    if (g_soundEventHandler == nullptr) g_soundEventHandler = NewIn<SoundEventHandler>(Ov::Memory::MS_SOUND);
    if (g_streamEventHandler == nullptr) g_streamEventHandler = NewIn<StreamEventHandler>(Ov::Memory::MS_SOUND);
}

void CreateDriver() {
    CreateDriverRegistries();
    ClearBankControllerTable();
    CreateDriverEventHandlers();
}

bool HasDriverEventHandlers() {
    return g_soundEventHandler != nullptr && g_streamEventHandler != nullptr;
}

void DestroyDriverControllers() {
    for (BankControllerSlot& slot : BankControllerTable) {
        if (slot.controller != nullptr) DeleteIn(slot.controller);
        slot = BankControllerSlot{nullptr, 0};
    }
    DeleteIn(g_soundRegistry);
    g_soundRegistry = nullptr;
    DeleteIn(g_streamingRegistry);
    g_streamingRegistry = nullptr;
}

void DestroyDriverHandlers() {
    DeleteIn(g_soundEventHandler);
    g_soundEventHandler = nullptr;
    DeleteIn(g_streamEventHandler);
    g_streamEventHandler = nullptr;
}

bool IsDriverCreated() {
    return g_soundRegistry != nullptr;
}

Driver::BankSoundCallback* GetSoundRegistry() {
    return g_soundRegistry;
}

Driver::BankStreamingBankCallback* GetStreamingRegistry() {
    return g_streamingRegistry;
}

i32 CreateBankController(const void* image, i32 index) {
    if (index >= BankControllerSlotCount) return -1;
    if (index < 0) {
        for (i32 i = 1; i < BankControllerSlotCount && index < 0; ++i)
            if (BankControllerTable[i].controller == nullptr) index = i;
        if (index < 0) return -1;
    } else if (BankControllerTable[index].controller != nullptr) {
        return -1;
    }
    Driver::BankController* c = NewIn<Driver::BankController>(Ov::Memory::MS_SOUND, index, image);
    if (c == nullptr) return -1;
    BankControllerTable[index].controller = c;
    return index;
}

i32 CreateStreamBankController(Driver::IStreamReader* reader, void* buffer, u32 size) {
    if (reader == nullptr || buffer == nullptr || g_streamingRegistry == nullptr) return -1;
    i32 index = -1;
    for (i32 i = 1; i < BankControllerSlotCount && index < 0; ++i)
        if (BankControllerTable[i].controller == nullptr) index = i;
    if (index < 0) return -1;
    Driver::BankController* c = NewIn<Driver::BankController>(Ov::Memory::MS_SOUND, index, reader, buffer, size);
    if (c == nullptr) return -1;
    if (c->bankHandle == nullptr) {
        DeleteIn(c);
        return -1;
    }
    BankControllerTable[index].controller = c;
    return index;
}

bool DestroyBankController(i32 index, bool) {
    if (index < 0 || index >= BankControllerSlotCount) return false;
    BankControllerSlot& slot = BankControllerTable[index];
    if (slot.controller == nullptr || slot.searching != 0) return false;
    DeleteIn(slot.controller);
    slot.controller = nullptr;
    return true;
}

bool IsSoundBankUnloaded(i32 index) {
    // A negative slot is what a failed bank creation leaves: nothing is loaded there.
    if (index < 0) return true;
    if (index >= BankControllerSlotCount) return false;
    const BankControllerSlot& slot = BankControllerTable[index];
    if (slot.controller == nullptr) return true;
    return slot.searching == 0 && sonk::IsBankInUse(slot.controller->bankHandle) == 0;
}

void UpdateBankControllers() {
    for (BankControllerSlot& slot : BankControllerTable)
        if (slot.controller != nullptr) slot.controller->ReleaseFinishedSounds();
}

void SetSoundNotifyListener(SoundNotifyEventHandler* listener, bool set) {
    if (g_soundEventHandler == nullptr) return;
    if (set)
        g_soundEventHandler->listener = listener;
    else if (listener == nullptr || listener == g_soundEventHandler->listener)
        g_soundEventHandler->listener = nullptr;
}

SoundNotifyEventHandler* GetSoundNotifyListener() {
    return g_soundEventHandler != nullptr ? g_soundEventHandler->listener : nullptr;
}

} // namespace KORU::Quil::Engine::Sd
