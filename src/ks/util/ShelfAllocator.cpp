#include "ks/util/ShelfAllocator.h"

#include <cstring>
#include <algorithm>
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

namespace ks::util {

void ShelfAllocator::writeRun(u16* runs, u32 start, u32 length, bool free) {
    for (u32 i = 0; i < length; ++i)
        runs[start + i] = makeEntry(length - 1 - i, free);
}

i32 ShelfAllocator::reserveRun(RunList& list, u32 count) {
    for (u32 p = 0; p < list.length;) {
        const u16 e = list.runs[p];
        const u32 length = entryRemaining(e) + 1;
        if (entryIsFree(e) && length >= count) {
            if (count == 0) return static_cast<i32>(p);
            // The rest of the free run already reads as a run of its own.
            writeRun(list.runs, p, count, false);
            list.used += count;
            return static_cast<i32>(p);
        }
        p += length;
    }
    return -1;
}

u32 ShelfAllocator::releaseRun(RunList& list, u32 start) {
    if (start >= list.length || entryIsFree(list.runs[start])) return 0;
    // The run must start here: the walk from the left lands on it.
    u32 previousFree = list.length;
    u32 p = 0;
    while (p < start) {
        const u32 length = entryRemaining(list.runs[p]) + 1;
        previousFree = entryIsFree(list.runs[p]) ? p : list.length;
        p += length;
    }
    if (p != start) return 0;
    const u32 used = entryRemaining(list.runs[start]) + 1;
    u32 first = previousFree < start ? previousFree : start;
    u32 end = start + used;
    if (end < list.length && entryIsFree(list.runs[end])) end += entryRemaining(list.runs[end]) + 1;
    writeRun(list.runs, first, end - first, true);
    list.used -= used < list.used ? used : list.used;
    return used;
}

u32 ShelfAllocator::allocate(u32 c, u32 r) {
    // An empty request would take shelf rows that no free can give back.
    if (entries == nullptr || c == 0 || r == 0 || r > rows || c > columns) return NoPlace;
    RunList& shelves = *rowList;
    // A shelf of exactly this height with room.
    if (shelves.used != 0) {
        for (u32 p = 0; p < rows;) {
            const u16 e = shelves.runs[p];
            const u32 height = entryRemaining(e) + 1;
            if (!entryIsFree(e) && height == r && rowLists[p].used < columns) {
                const i32 column = reserveRun(rowLists[p], c);
                if (column >= 0) return (p << 16) | u32(column);
            }
            p += height;
        }
    }
    // A new shelf.
    if (shelves.used < rows) {
        u32 start = rows;
        if (r < bottomThreshold) {
            for (u32 p = 0; p < rows;) {
                const u16 e = shelves.runs[p];
                const u32 length = entryRemaining(e) + 1;
                if (entryIsFree(e) && length >= r) {
                    start = p;
                    writeRun(shelves.runs, p, r, false);
                    break;
                }
                p += length;
            }
        } else {
            u32 runStart = rows, runLength = 0;
            for (u32 p = 0; p < rows;) {
                const u16 e = shelves.runs[p];
                const u32 length = entryRemaining(e) + 1;
                if (entryIsFree(e) && length >= r) {
                    runStart = p;
                    runLength = length;
                }
                p += length;
            }
            if (runStart < rows) {
                start = runStart + runLength - r;
                writeRun(shelves.runs, runStart, start - runStart, true);
                writeRun(shelves.runs, start, r, false);
            }
        }
        if (start < rows) {
            shelves.used += r;
            const i32 column = reserveRun(rowLists[start], c);
            if (column >= 0) return (start << 16) | u32(column);
        }
    }
    // The lowest taller shelf with room.
    u32 count = 0;
    for (u32 p = 0; p < rows;) {
        const u16 e = shelves.runs[p];
        const u32 height = entryRemaining(e) + 1;
        if (!entryIsFree(e) && height > r) rowScratch[count++] = &shelves.runs[p];
        p += height;
    }
    // Used entries hold (height - 1) * 2, so their values order the shelves by height.
    std::sort(rowScratch, rowScratch + count, [](const u16* a, const u16* b) { return *a < *b; });
    for (u32 i = 0; i < count; ++i) {
        const u32 row = static_cast<u32>(rowScratch[i] - shelves.runs);
        const i32 column = reserveRun(rowLists[row], c);
        if (column >= 0) return (row << 16) | u32(column);
    }
    return NoPlace;
}

void ShelfAllocator::free(u16 column, u16 row) {
    if (entries == nullptr || column == 0xFFFF || row == 0xFFFF || row >= rows || column >= columns) return;
    if (entryIsFree(rowList->runs[row])) return;
    RunList& list = rowLists[row];
    if (releaseRun(list, column) == 0) return;
    if (list.used != 0) return;
    // An empty shelf reads as one free run again and gives its rows back.
    initList(list, list.runs, list.length);
    releaseRun(*rowList, row);
}

} // namespace ks::util
