#pragma once
// The file layer's prefetch cache (whole files read ahead into slots, taken by a later read)
// and the cache slots that features keep for many small loads.
#include <atomic>
#include <functional>
#include <mutex>

#include "common/Types.h"

namespace Kivo::Platform {

class FileDesc;

class FileCache {
public:
    static constexpr int SlotCount = 32;
    // A loaded copy of at least this age (in prefetch ticks) may be evicted for a new one.
    static constexpr u64 OldAge = 100;

    enum SlotState : u32 { SlotFree = 0, SlotLoading = 1, SlotLoaded = 2 };

    struct Slot {
        std::atomic<u32> state{SlotFree};
        void* data = nullptr;
        u64 key = ~0ull;
        u64 size = 0;
        u64 stamp = 0;
        u8 superseded = 0;
    };

    // The key of a request: its path hash's low 16 bits, file id and index.
    static u64 KeyOf(const FileDesc& desc);

    // All slots free, counters 0; a negative area disables the cache.
    void Init(int area);
    // Read thread: takes a prefetch into a free slot and fills it with `fill` (destination,
    // length) before it returns. False when nothing is kept (disabled, duplicate, no slot, no
    // memory, the read failed). The caller releases the prefetch either way.
    bool Insert(FileDesc* prefetch, const std::function<bool(void*, u32)>& fill);
    // Read step: copies [position, position + length) of a loaded copy of the request's file
    // into dst and frees the slot. False on a miss, a copy still loading or a range the copy
    // does not hold.
    bool Take(FileDesc* desc, u32 position, u32 length, void* dst);
    // One tick per prefetch taken from the queue (read and stream threads).
    void Advance();
    // Frees every copy.
    void Clear();

    Slot slots[SlotCount];
    std::mutex mutex;
    u64 tick = 0;
    u64 insertCalls = 0;
    u64 hits = 0;
    u64 hitsWhileLoading = 0;
    u64 noFreeSlot = 0;
    u64 allocFailures = 0;
    int area = -1;

private:
    void Evict(bool includeOld);
    void FreeSlot(Slot& slot);
    Slot* FindKey(u64 key);
};

// A feature's table of preallocated destination buffers: a file already loaded into one is
// answered at once, else the least recently asked free buffer starts loading it.
class CacheSlot {
public:
    enum EntryFlags : u32 { EntryValid = 0x1, EntryLoading = 0x2, EntryLoaded = 0x4 };
    // An entry younger than this (owner ticks) is never taken for another file.
    static constexpr u32 MinimumAge = 3;
    // The clock after Init: entries start 256 ticks old, so the first files fill them in order.
    static constexpr u32 StartClock = 256;
    // Release's pause between scans while a read still fills an entry.
    static constexpr u32 ReleaseSleepMs = 100;

    struct Entry {
        FileDesc* desc = nullptr;
        void* buffer = nullptr;
        u32 capacity = 0; // bytes the buffer holds; a file that needs more is not loaded
        u32 fileCode = 0; // file id << 16 | index
        u32 lastUse = 0;
        u32 flags = 0;
    };

    // The entry's buffer when (fileId, index) is loaded; otherwise starts its load when an
    // entry is free and old enough, and answers none for now. Format 0 reads the bytes as
    // stored; any other decodes them, and a file that decodes to more than an entry holds
    // fails its read (nothing is written past the buffer).
    void* Request(u16 fileId, u16 index, int format);
    // With the slot's own format.
    void* Request(u16 fileId, u16 index) { return Request(fileId, index, static_cast<int>(format & 0xFFFF)); }
    // Completion function of a cache-slot load (main thread).
    static void OnLoaded(FileDesc* desc, void* entry);
    // The table forgotten without freeing anything: no entries, no ticks.
    void Clear();
    // `count` buffers of `size` bytes (rounded up to a multiple of 64) in one block of memory
    // area `area`, the entry table after them; clock 256, every entry empty with last use 0.
    // False, holding nothing, when the memory is not there or a block is already held.
    bool Init(int area, u32 count, u32 size, int format);
    // The block made again with the stored area, count and size (after FreeBlock).
    bool Recreate() { return Init(area, storedCount, entrySize, static_cast<int>(format)); }
    // Frees the block; false, freeing nothing, while a read still fills an entry.
    bool FreeBlock();
    // Waits until no read fills an entry (running the file layer's completions meanwhile,
    // as they only run on this thread), then frees the block.
    void Release();
    // The capacity of the entry whose buffer is `buffer` (0 for none).
    u32 CapacityOf(const void* buffer) const;

    void* block = nullptr;
    Entry* entries = nullptr;
    u32 entryCount = 0;
    u32 clock = 0;
    u16 channel = 0;
    int area = 0;
    u32 storedCount = 0;
    u32 entrySize = 0;
    u32 format = 0;
};

} // namespace Kivo::Platform
