#include "ks/savedata/SaveDateFsEntryList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/fs/Directory.h"

namespace ks::savedata {

void SaveDateFsEntryList::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

SaveDateFsEntryList* SaveDateFsEntryList::create(const nn::fs::DirectoryEntry* source, u64 count,
                                                 ks::memory::MemoryPool* pool) {
    if (pool == nullptr || (source == nullptr && count != 0)) return nullptr;
    constexpr u64 MaxCount = (u64(1) << 40) / sizeof(SaveDateFsEntry);
    if (count > MaxCount) return nullptr;
    void* block = pool->allocate(entryOffset() + count * sizeof(SaveDateFsEntry), 16);
    if (block == nullptr) return nullptr;
    auto* list = ::new (block) SaveDateFsEntryList(count);
    SaveDateFsEntry* out = list->entries();
    for (u64 i = 0; i < count; ++i) {
        const nn::fs::DirectoryEntry& e = source[i];
        out[i].isDirectory = e.directoryEntryType == nn::fs::DirectoryEntryType_Directory ? 1 : 0;
        out[i].size = e.fileSize < 0 ? 0 : static_cast<u64>(e.fileSize);
        const std::size_t n = strnlen(e.name, std::min<std::size_t>(sizeof(e.name), SaveDateFsEntry::NameBytesMax - 1));
        std::memcpy(out[i].name, e.name, n);
        out[i].name[n] = '\0';
    }
    list->addReference();
    return list;
}

} // namespace ks::savedata
