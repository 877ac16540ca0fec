#pragma once
// A sound or music bank whose file is not held in memory: its head (every chunk up to the end
// of the material table) is read into the front of the caller's buffer, and the rest of the
// buffer is split into stream slots, each streaming the encoded data of one material into a
// ring with its loop kept in the stream itself.
#include <atomic>

#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/bank/BankObject.h"
#include "sonk/engine/DelegateThread.h"
#include "sonk/stream/StreamReader.h"

namespace sonk {

class StreamBank;

// One slot's ring. Positions are byte counts into the ring, taken modulo the ring size.
struct StreamSlot {
    enum State : i32 {
        kNoRegion = 0,
        kIdle = 1,
        kStartRequested = 2,
        kReadingHeader = 3,
        kParsing = 4,
        kStopRequested = 5,
        kStreaming = 6,
        kPrefetched = 7,
        kParked = 8,
    };

    StreamSlot();
    ~StreamSlot();
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;

    // -1 for a material outside the table or a bank that is not loaded.
    i32 RequestStart(i32 material, f64 seconds);
    i32 Seek(bool force, f64 seconds);
    void Reset();
    bool IsStreaming();
    f32 GetFillRatio();
    bool IsEndReached();
    bool IsLoopReached();
    DataRecord GetMaterialView();
    const u8* GetReadPointer();
    i32 GetReadableBytes();
    void Consume(i32 n);
    void Release(i32 n);
    void AcknowledgeLoop();
    i32 SetLoopEnabled(bool on);
    i32 Attach(void* player);
    i32 Detach(void* player);
    void Update();

    bool Loops() const { return loopStartSample < loopEndSample; }

    nn::os::MutexType mutex{};
    i32 state = kNoRegion;
    i32 material = -1;
    u8* regionBase = nullptr;
    i32 regionSize = 0;
    u8* ringBase = nullptr;
    i32 queued = 0;
    i32 blockSize = 0;
    i32 dataStart = 0, dataEnd = 0;
    i32 ringSize = 0;
    i32 readPos = 0, writePos = 0;
    i32 endPos = -1, loopPos = -1;
    i32 filePos = 0;
    i32 loopStart = 0, loopEnd = 0;
    i32 wrapGap = 0, queuedAtWrap = 0;
    u8 loopSwitch = 1;
    u8 seekDone = 0;
    f64 startTime = 0.0;
    u32 startSample = 0, skipSamples = 0;
    u32 loopStartSample = 0, loopEndSample = 0;
    StreamBank* bank = nullptr;
    void* owner = nullptr;

private:
    void EmptyRing();
    // Reads into the ring or the header area without the lock; the count read, or 0.
    i32 ReadAt(u8* destination, i32 count, i32 fileOffset, i32 urgency);
    i32 Parse();
    void Stream();
    void Idle(const char* why);
};

class StreamBank final : public BankObject, private DelegateJob {
public:
    static constexpr i32 kMaxSlots = 16;
    enum LoadState : i32 {
        kFailed = 0,
        kReadingHead = 1,
        kReadingChunkTable = 2,
        kReadingMaterialTable = 3,
        kLoaded = 4
    };

    struct LoadRequest {
        Handle handle = kNullHandle;
        StreamReader* reader = nullptr;
        void* context = nullptr;
        i32 kind = 1; // 1 sound bank, 2 music bank
        void* buffer = nullptr;
        u32 size = 0;
        u8 slotCount = 1;
    };

    StreamBank() = default;
    ~StreamBank() override;

    // -1 without a reader, with a slot count outside 1..16, or when a slot cannot be had.
    i32 Init(const LoadRequest& request);
    // One step of the head load, then of every slot.
    void Update();

    i32 RegistrationKind() const override { return 2; }
    // Ready to play: the bank manager's round goes on stepping the bank while it is loaded.
    bool LoadingFinished() const override { return IsReady(); }
    bool IsReady() const override;
    bool IsSoundBankReady() const;
    bool IsMusicBankReady() const;
    const void* Data() const override { return GetLoadState() == kLoaded ? buffer : nullptr; }
    // Posts the next step to the delegate thread, where the reader is called; without that
    // thread the step runs here.
    void Tick(f32 dt) override;
    bool CanBeDestroyed() const override;

    i32 StopAllSlots();
    f32 GetPrefetchRatio();
    i32 SetExclusiveUser(const void* object);
    i32 ReleaseExclusiveUser(const void* object);
    StreamSlot* FindSlotOfOwner(const void* object);
    StreamSlot* FindFreeSlotForMaterial(i32 material);
    StreamSlot* FindIdleSlot();
    i32 GetLoadState() const { return loadState.load(std::memory_order_acquire); }
    // Whether another object holds the bank alone.
    bool HeldByOther(const void* object);
    i32 GetSlotCount() const { return slotCount; }
    StreamSlot* GetSlot(i32 i) { return i >= 0 && i < slotCount ? slots[i] : nullptr; }
    // The material table of the stored head, and the file offset of material i's header.
    i32 MaterialCount() const;
    i32 MaterialOffset(i32 material) const;

    StreamReader* reader = nullptr;
    void* context = nullptr;

private:
    friend struct StreamSlot;
    void Run() override { Update(); }
    bool ReadHead(u32 upTo);
    void Fail(const char* why, u32 needed);
    void Loaded();

    nn::os::MutexType mutex{};
    bool mutexReady = false;
    std::atomic<i32> loadState{kFailed};
    i32 ticket = 0;
    u8* buffer = nullptr;
    i32 bufferSize = 0;
    i32 slotCount = 0;
    i32 stored = 0;
    i32 fileOffset = 0;
    u32 mtrlOffset = 0;
    const void* exclusiveUser = nullptr;
    StreamSlot* slots[kMaxSlots] = {};
};

} // namespace sonk
