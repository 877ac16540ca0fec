#include "kivo/platform/FileCache.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <new>

#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Platform {

namespace {
constexpr const char* FileCacheTag = "Kivo/Platform/Common/File/FileCache";
}

u64 FileCache::KeyOf(const FileDesc& desc) {
    return (static_cast<u64>(desc.pathHash) << 48) | (static_cast<u64>(desc.fileId) << 16) | desc.index;
}

void FileCache::Init(int cacheArea) {
    for (Slot& s : slots) {
        s.state.store(SlotFree);
        s.data = nullptr;
        s.key = ~0ull;
        s.size = 0;
        s.stamp = 0;
        s.superseded = 0;
    }
    tick = 0;
    insertCalls = hits = hitsWhileLoading = noFreeSlot = allocFailures = 0;
    area = cacheArea;
}

void FileCache::FreeSlot(Slot& s) {
    Ov::Memory::Free(s.data);
    s.data = nullptr;
    s.key = ~0ull;
    s.size = 0;
    s.state.store(SlotFree);
    s.stamp = 0;
    s.superseded = 0;
}

FileCache::Slot* FileCache::FindKey(u64 key) {
    for (Slot& s : slots)
        if (s.state.load() != SlotFree && s.key == key) return &s;
    return nullptr;
}

void FileCache::Evict(bool includeOld) {
    for (Slot& s : slots) {
        if (s.state.load() != SlotLoaded) continue;
        // A copy stamped at the current tick counts as old: the age wraps to the top.
        const u64 age = tick > s.stamp ? tick - s.stamp : tick - s.stamp - 1;
        if (s.superseded != 0 || (includeOld && age >= OldAge)) FreeSlot(s);
    }
}

bool FileCache::Insert(FileDesc* prefetch, const std::function<bool(void*, u32)>& fill) {
    if (area < 0) return false;
    const u64 key = KeyOf(*prefetch);
    const u64 size = prefetch->size > 0 ? static_cast<u64>(prefetch->size) : 0;
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++insertCalls;
        Evict(false);
        if (Slot* held = FindKey(key)) {
            // The file is cached or on its way: the duplicate is dropped.
            if (held->state.load() == SlotLoaded) held->superseded = 0;
            return false;
        }
        for (int pass = 0; pass < 2 && slot == nullptr; ++pass) {
            if (pass == 1) Evict(true);
            for (Slot& s : slots)
                if (s.state.load() == SlotFree) {
                    slot = &s;
                    break;
                }
        }
        if (slot == nullptr) {
            ++noFreeSlot;
            return false;
        }
        slot->state.store(SlotLoading);
        slot->stamp = tick;
        slot->key = key;
    }
    const auto memoryArea = static_cast<Ov::Memory::MemorySpaces>(area);
    void* copy = Ov::Memory::Allocate(size != 0 ? size : 1, 16, memoryArea, FileCacheTag, 250);
    if (copy == nullptr) {
        std::lock_guard<std::mutex> guard(mutex);
        Evict(true);
        copy = Ov::Memory::Allocate(size != 0 ? size : 1, 16, memoryArea, FileCacheTag, 255);
        if (copy == nullptr) {
            ++allocFailures;
            FreeSlot(*slot);
            return false;
        }
    }
    // The copy is read here, in the prefetch's own turn on the read thread: a load queued after
    // the prefetch then always finds it whole, however far the thread has got.
    const bool read = fill(copy, static_cast<u32>(size));
    std::lock_guard<std::mutex> guard(mutex);
    slot->data = copy;
    if (!read) {
        FreeSlot(*slot);
        return false;
    }
    slot->size = size;
    slot->state.store(SlotLoaded);
    return true;
}

bool FileCache::Take(FileDesc* desc, u32 position, u32 length, void* dst) {
    if (area < 0) return false;
    void* copy = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex);
        Slot* s = FindKey(KeyOf(*desc));
        if (s == nullptr) return false;
        if (s->state.load() != SlotLoaded) {
            s->superseded = 1;
            ++hitsWhileLoading;
            return false;
        }
        // A range the copy does not hold is read from the file.
        if (u64(position) + length > s->size) return false;
        copy = s->data;
        s->data = nullptr;
        FreeSlot(*s);
        ++hits;
    }
    if (length != 0) std::memcpy(dst, static_cast<const u8*>(copy) + position, length);
    Ov::Memory::Free(copy);
    nn::diag::LogVerbose(1, "kivo: file cache: %s (%u bytes) is read from its prefetch", desc->path.c_str(), length);
    return true;
}

void FileCache::Advance() {
    std::lock_guard<std::mutex> guard(mutex);
    ++tick;
}

void FileCache::Clear() {
    std::lock_guard<std::mutex> guard(mutex);
    for (Slot& s : slots)
        FreeSlot(s);
}

// Cache slots -------------------------------------------------------------------------------

void* CacheSlot::Request(u16 fileId, u16 index, int requestFormat) {
    const u32 code = (static_cast<u32>(fileId) << 16) | index;
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if ((e.flags & EntryValid) == 0 || e.fileCode != code) continue;
        e.lastUse = clock;
        return (e.flags & EntryLoaded) != 0 ? e.buffer : nullptr;
    }
    Entry* oldest = nullptr;
    u32 oldestAge = 0;
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if ((e.flags & EntryLoading) != 0) continue;
        const u32 age = clock - e.lastUse;
        if (oldest == nullptr || age > oldestAge) {
            oldest = &e;
            oldestAge = age;
        }
    }
    if (oldest == nullptr || oldestAge < MinimumAge || g_fileSystem == nullptr) return nullptr;
    FileDesc* desc = g_fileSystem->Read(fileId, index, 32);
    if (desc == nullptr) return nullptr;
    // A stored file larger than the entry's buffer is not read into it.
    if (requestFormat == FormatRaw && (desc->size < 0 || static_cast<u32>(desc->size) > oldest->capacity)) {
        nn::diag::LogVerbose(1, "kivo: cache slot: file %u/%u has %d bytes, more than an entry's %u", fileId, index,
                             desc->size, oldest->capacity);
        desc->Release();
        return nullptr;
    }
    oldest->flags = EntryValid | EntryLoading;
    oldest->desc = desc;
    oldest->fileCode = code;
    oldest->lastUse = clock;
    desc->channel = channel;
    desc->SetCallback(&CacheSlot::OnLoaded, oldest);
    if (requestFormat == FormatRaw) {
        desc->Start(oldest->buffer);
    } else {
        void* buffer = oldest->buffer;
        const u32 capacity = oldest->capacity;
        // The decoded size is only known on the decode thread: a larger file fails there.
        desc->Setup(
            [buffer, capacity, fileId, index](unsigned long size) -> void* {
                if (size <= capacity) return buffer;
                nn::diag::LogVerbose(1, "kivo: cache slot: file %u/%u decodes to %lu bytes, more than an entry's %u",
                                     fileId, index, size, capacity);
                return nullptr;
            },
            [](void*, unsigned long) {}, requestFormat);
    }
    return nullptr;
}

void CacheSlot::OnLoaded(FileDesc* desc, void* user) {
    Entry* e = static_cast<Entry*>(user);
    const bool failed = (desc->state.load() & (FileFailed | FileCancelled)) != 0;
    if (failed && (desc->state.load() & FileCancelled) == 0)
        nn::diag::LogVerbose(1, "kivo: cache slot: file %u/%u could not be read", e->fileCode >> 16, e->fileCode & 0xFFFF);
    e->flags = failed ? 0u : u32(EntryValid | EntryLoaded);
    desc->Release();
    e->desc = nullptr;
}

void CacheSlot::Clear() {
    block = nullptr;
    entries = nullptr;
    entryCount = 0;
    clock = 0;
}

bool CacheSlot::Init(int memoryArea, u32 count, u32 size, int requestFormat) {
    if (block != nullptr || entries != nullptr || count == 0 || size > 0xFFFFFFC0u) return false;
    const u32 rounded = (size + 63u) & ~63u;
    const u64 buffers = static_cast<u64>(rounded) * count;
    const auto space = static_cast<Ov::Memory::MemorySpaces>(memoryArea);
    void* memory = Ov::Memory::Allocate(buffers + sizeof(Entry) * u64(count), 64, space, "Kivo/Platform/CacheSlot", 0);
    if (memory == nullptr) return false;
    auto* table = reinterpret_cast<Entry*>(static_cast<u8*>(memory) + buffers);
    for (u32 i = 0; i < count; ++i) {
        new (&table[i]) Entry();
        table[i].buffer = static_cast<u8*>(memory) + static_cast<u64>(rounded) * i;
        table[i].capacity = rounded;
    }
    block = memory;
    entries = table;
    entryCount = count;
    area = memoryArea;
    storedCount = count;
    entrySize = rounded;
    format = static_cast<u32>(requestFormat);
    clock = StartClock;
    return true;
}

bool CacheSlot::FreeBlock() {
    for (u32 i = 0; i < entryCount; ++i)
        if (entries[i].desc != nullptr || (entries[i].flags & EntryLoading) != 0) return false;
    if (block != nullptr) Ov::Memory::Free(block);
    Clear();
    return true;
}

void CacheSlot::Release() {
    if (block == nullptr) return;
    while (!FreeBlock()) {
        if (g_fileSystem != nullptr) g_fileSystem->Update();
        if (FreeBlock()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(ReleaseSleepMs));
    }
}

u32 CacheSlot::CapacityOf(const void* buffer) const {
    for (u32 i = 0; i < entryCount; ++i)
        if (entries[i].buffer == buffer) return entries[i].capacity;
    return 0;
}

} // namespace Kivo::Platform
