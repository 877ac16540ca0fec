#include "ks/util/ShelfAllocator.h"

#include <cstring>
#include <initializer_list>

#include "ks/fnd/Allocator.h"

namespace ks::util {

ShelfAllocator::ShelfAllocator(const ConstructInfo& info)
    : columns(info.columns != 0 ? info.columns : 1), rows(info.rows != 0 ? info.rows : 1),
      bottomThreshold(info.bottomThreshold != 0 ? info.bottomThreshold : 1), allocator(info.allocator) {
    // Each list counts its positions in 15 bits.
    if (columns > 0x8000) columns = 0x8000;
    if (rows > 0x8000) rows = 0x8000;
    cellCount = rows * columns;
    if (allocator == nullptr) return;

    entries = static_cast<u16*>(allocator->allocate((u64(rows) + u64(cellCount)) * sizeof(u16), 16));
    rowLists = static_cast<RunList*>(allocator->allocate(u64(rows) * sizeof(RunList), 16));
    rowList = static_cast<RunList*>(allocator->allocate(sizeof(RunList), 16));
    rowScratch = static_cast<u16**>(allocator->allocate(u64(rows) * sizeof(u16*), 16));
    if (entries == nullptr || rowLists == nullptr || rowList == nullptr || rowScratch == nullptr) {
        release();
        return;
    }
    std::memset(rowLists, 0, u64(rows) * sizeof(RunList));
    initList(*rowList, entries, rows);
    for (u32 r = 0; r < rows; ++r)
        initList(rowLists[r], entries + rows + u64(r) * columns, columns);
}

ShelfAllocator::~ShelfAllocator() {
    release();
}

void ShelfAllocator::initList(RunList& list, u16* runs, u32 length) {
    list.runs = runs;
    list.length = length;
    list.used = 0;
    for (u32 k = 0; k < length; ++k)
        runs[k] = makeEntry(length - 1 - k, true);
}

void ShelfAllocator::release() {
    if (allocator == nullptr) return;
    for (void* p : {static_cast<void*>(entries), static_cast<void*>(rowLists), static_cast<void*>(rowList),
                    static_cast<void*>(rowScratch)})
        if (p != nullptr) allocator->free(p);
    entries = nullptr;
    rowLists = nullptr;
    rowList = nullptr;
    rowScratch = nullptr;
}

} // namespace ks::util
