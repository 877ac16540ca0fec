#pragma once
// The entries of a save mount's root as the list process found them. The entries follow the
// list record in the same block.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace nn::fs {
struct DirectoryEntry;
}
namespace ks::memory {
class MemoryPool;
}

namespace ks::savedata {

struct SaveDateFsEntry {
    static constexpr u32 NameBytesMax = 1024; // with the terminating zero
    u8 isDirectory;
    u64 size;
    char name[NameBytesMax];
};

class SaveDateFsEntryList : public ks::fnd::IntrusiveRefCounter {
public:
    // A list holding one reference with a copy of `count` platform entries (type 0 marks a
    // directory; names longer than the entry holds are cut); null when out of memory.
    static SaveDateFsEntryList* create(const nn::fs::DirectoryEntry* entries, u64 count, ks::memory::MemoryPool* pool);

    u64 getCount() const { return count; }
    // Null past the end.
    const SaveDateFsEntry* getEntry(u64 index) const { return index < count ? &entries()[index] : nullptr; }

    static void operator delete(void* ptr);

private:
    explicit SaveDateFsEntryList(u64 n) : count(n) {}
    SaveDateFsEntry* entries() const {
        return reinterpret_cast<SaveDateFsEntry*>(const_cast<u8*>(reinterpret_cast<const u8*>(this)) + entryOffset());
    }
    static u64 entryOffset() { return (sizeof(SaveDateFsEntryList) + 15) & ~u64(15); }

    u64 count;
};

} // namespace ks::savedata
