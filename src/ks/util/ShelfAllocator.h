#pragma once
// A grid of equal cells (glyph-texture cells and the like), kept as 16-bit run entries: one list
// for the column of rows and one per row for its cells, all in one array. An entry holds bit 0
// set for a free run and, above it, the number of positions left in its run after it; a fresh
// list of n entries reads (n-1, free), (n-2, free), ..., (0, free). A used run of the column of
// rows is a shelf (a band of rows of one height) whose cells are kept in its first row's list;
// every reservation is a used run of its own, so it can be freed by its start.
#include "common/Types.h"

namespace ks::fnd {
class IAllocator;
}

namespace ks::util {

class ShelfAllocator {
public:
    struct RunList {
        u16* runs;
        u32 length;
        u32 used;
    };

    struct ConstructInfo {
        ks::fnd::IAllocator* allocator = nullptr;
        u32 columns = 0;         // 0 means 1
        u32 rows = 0;            // 0 means 1
        u32 bottomThreshold = 0; // 0 means 1
    };

    static constexpr u16 FreeBit = 1;
    static constexpr u16 makeEntry(u32 remaining, bool free) {
        return static_cast<u16>((remaining << 1) | (free ? 1 : 0));
    }
    static constexpr u32 entryRemaining(u16 entry) { return entry >> 1; }
    static constexpr bool entryIsFree(u16 entry) { return (entry & FreeBit) != 0; }

    // Every block comes from the allocator with 16-byte alignment. When one cannot be had the
    // grid holds nothing (isValid answers false) and the counts stay as given.
    explicit ShelfAllocator(const ConstructInfo& info);
    ~ShelfAllocator();
    ShelfAllocator(const ShelfAllocator&) = delete;
    ShelfAllocator& operator=(const ShelfAllocator&) = delete;

    bool isValid() const { return entries != nullptr; }

    static constexpr u32 NoPlace = 0xFFFFFFFFu;
    // A rectangle of `columns` x `rows` cells: (row << 16) | column of its top-left cell, or
    // NoPlace. A shelf of exactly that height is tried first, then a new shelf (from the top,
    // or from the bottom for requests at least the bottom threshold tall), then the lowest
    // taller shelf with room.
    u32 allocate(u32 columns, u32 rows);
    // Returns the reservation that starts at that cell of the shelf whose first row is `row`;
    // a shelf left empty gives its rows back. Nothing for 0xFFFF or a cell that starts none.
    void free(u16 column, u16 row);

    u16* getEntries() const { return entries; }
    RunList* getRowLists() const { return rowLists; }
    RunList* getRowList() const { return rowList; }
    u16** getRowScratch() const { return rowScratch; }
    u32 getCellCount() const { return cellCount; }
    u32 getColumns() const { return columns; }
    u32 getRows() const { return rows; }
    u32 getBottomThreshold() const { return bottomThreshold; }

private:
    static void initList(RunList& list, u16* runs, u32 length);
    // Marks the first `count` positions of the first free run of at least `count` from the
    // left; the run's start, or -1.
    static i32 reserveRun(RunList& list, u32 count);
    // Frees the used run starting at `start`, merging it with free neighbours; its length, or 0.
    static u32 releaseRun(RunList& list, u32 start);
    static void writeRun(u16* runs, u32 start, u32 length, bool free);
    void release();

    u16* entries = nullptr;      // rows entries for the row list, then rows x columns
    RunList* rowLists = nullptr; // one per row
    RunList* rowList = nullptr;  // the column of rows
    u16** rowScratch = nullptr;  // one word per row for the users (not initialised)
    u32 cellCount;
    u32 columns;
    u32 rows;
    u32 bottomThreshold;
    ks::fnd::IAllocator* allocator;
};

} // namespace ks::util
