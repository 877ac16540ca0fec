#include "kivo/platform/FileCache.h"

#include <cstring>
#include <new>

#include "kivo/platform/FileSystem.h"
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

bool FileCache::Insert(FileDesc* prefetch) {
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
    {
        std::lock_guard<std::mutex> guard(mutex);
        slot->data = copy;
        slot->size = size;
    }
    prefetch->SetCallback(&FileCache::OnLoaded, this);
    prefetch->StartRead(copy, static_cast<u32>(size));
    return true;
}

void FileCache::OnLoaded(FileDesc* desc, void* user) {
    FileCache* cache = static_cast<FileCache*>(user);
    {
        std::lock_guard<std::mutex> guard(cache->mutex);
        if (Slot* s = cache->FindKey(KeyOf(*desc))) {
            if ((desc->state.load() & (FileFailed | FileCancelled)) != 0)
                cache->FreeSlot(*s);
            else
                s->state.store(SlotLoaded);
        }
    }
    desc->Release();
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

void* CacheSlot::Request(u16 fileId, u16 index, int format) {
    const u32 key = (static_cast<u32>(fileId) << 16) | index;
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if ((e.flags & EntryValid) == 0 || e.key != key) continue;
        e.stamp = tick;
        return (e.flags & EntryLoaded) != 0 ? e.buffer : nullptr;
    }
    Entry* oldest = nullptr;
    u32 oldestAge = 0;
    for (u32 i = 0; i < entryCount; ++i) {
        Entry& e = entries[i];
        if ((e.flags & EntryLoading) != 0) continue;
        const u32 age = tick - e.stamp;
        if (oldest == nullptr || age > oldestAge) {
            oldest = &e;
            oldestAge = age;
        }
    }
    if (oldest == nullptr || oldestAge < MinimumAge || g_fileSystem == nullptr) return nullptr;
    FileDesc* desc = g_fileSystem->Read(fileId, index, 32);
    if (desc == nullptr) return nullptr;
    // A file larger than the entry's buffer is not loaded into it.
    if (desc->size < 0 || static_cast<u32>(desc->size) > oldest->capacity) {
        desc->Release();
        return nullptr;
    }
    oldest->flags = EntryValid | EntryLoading;
    oldest->desc = desc;
    oldest->key = key;
    oldest->stamp = tick;
    desc->channel = channel;
    desc->SetCallback(&CacheSlot::OnLoaded, oldest);
    if (format == FormatRaw) {
        desc->Start(oldest->buffer);
    } else {
        void* buffer = oldest->buffer;
        const u32 capacity = oldest->capacity;
        desc->Setup([buffer, capacity](unsigned long size) { return size <= capacity ? buffer : nullptr; },
                    [](void*, unsigned long) {}, format);
    }
    return nullptr;
}

void CacheSlot::OnLoaded(FileDesc* desc, void* user) {
    Entry* e = static_cast<Entry*>(user);
    e->flags = (desc->state.load() & (FileFailed | FileCancelled)) != 0 ? 0u : u32(EntryValid | EntryLoaded);
    desc->Release();
    e->desc = nullptr;
}

void CacheSlot::Clear() {
    entries = nullptr;
    entryCount = 0;
    tick = 0;
}

bool CacheSlot::Setup(int area, u32 slots, u32 slotSize) {
    if (entries != nullptr || slots == 0 || slotSize > 0xFFFFFFC0u) return false;
    const u32 size = (slotSize + 63u) & ~63u;
    const auto space = static_cast<Ov::Memory::MemorySpaces>(area);
    auto* table = static_cast<Entry*>(Ov::Memory::Allocate(sizeof(Entry) * u64(slots), 16, space, "Kivo/Platform/CacheSlot", 0));
    if (table == nullptr) return false;
    for (u32 i = 0; i < slots; ++i) {
        new (&table[i]) Entry();
        table[i].buffer = Ov::Memory::Allocate(size, 64, space, "Kivo/Platform/CacheSlot", 0);
        table[i].capacity = size;
        if (table[i].buffer == nullptr) {
            for (u32 j = 0; j < i; ++j)
                Ov::Memory::Free(table[j].buffer);
            Ov::Memory::Free(table);
            return false;
        }
    }
    entries = table;
    entryCount = slots;
    tick = 0;
    return true;
}

bool CacheSlot::Release() {
    for (u32 i = 0; i < entryCount; ++i)
        if ((entries[i].flags & EntryLoading) != 0) return false;
    for (u32 i = 0; i < entryCount; ++i)
        Ov::Memory::Free(entries[i].buffer);
    if (entries != nullptr) Ov::Memory::Free(entries);
    Clear();
    return true;
}

} // namespace Kivo::Platform
