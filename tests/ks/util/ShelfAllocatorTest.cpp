#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ks/fnd/Allocator.h"
#include "ks/util/ShelfAllocator.h"

namespace ks::util {
namespace {

// An allocator over the C heap that counts its blocks, checks their alignment and can refuse
// the n-th request.
class CountingAllocator : public ks::fnd::IAllocator {
public:
    void* allocate(u64 size, u32 alignment) override {
        if (++requests == failAt) return nullptr;
        EXPECT_EQ(alignment, 16u);
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        if (p != nullptr) ++live;
        return p;
    }
    void free(void* p) override {
        --live;
        std::free(p);
    }
    int requests = 0;
    int failAt = 0;
    int live = 0;
};

// Each list as (remaining, free) pairs.
using Pairs = std::vector<std::pair<u32, bool>>;

Pairs pairs(const ShelfAllocator::RunList& list) {
    Pairs out;
    for (u32 i = 0; i < list.length; ++i)
        out.emplace_back(ShelfAllocator::entryRemaining(list.runs[i]), ShelfAllocator::entryIsFree(list.runs[i]));
    return out;
}

TEST(ShelfAllocatorTest, ConstructionLaysOutEveryListAsOneFreeRun) {
    struct Case {
        u32 columns, rows, threshold;
        u32 wantColumns, wantRows, wantThreshold;
    } cases[] = {
        {0, 0, 0, 1, 1, 1},
        {4, 2, 0xFFFFFFFF, 4, 2, 0xFFFFFFFF},
        {3, 0, 5, 3, 1, 5},
        {0, 6, 0, 1, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        CountingAllocator alloc;
        {
            ShelfAllocator grid({&alloc, c.columns, c.rows, c.threshold});
            ASSERT_TRUE(grid.isValid());
            EXPECT_EQ(grid.getColumns(), c.wantColumns);
            EXPECT_EQ(grid.getRows(), c.wantRows);
            EXPECT_EQ(grid.getCellCount(), c.wantColumns * c.wantRows);
            EXPECT_EQ(grid.getBottomThreshold(), c.wantThreshold);

            const ShelfAllocator::RunList& rowList = *grid.getRowList();
            EXPECT_EQ(rowList.runs, grid.getEntries());
            EXPECT_EQ(rowList.used, 0u);
            Pairs want;
            for (u32 k = 0; k < c.wantRows; ++k)
                want.emplace_back(c.wantRows - 1 - k, true);
            EXPECT_EQ(pairs(rowList), want);
            for (u32 r = 0; r < c.wantRows; ++r) {
                const ShelfAllocator::RunList& row = grid.getRowLists()[r];
                // Row lists follow the row list, row after row.
                EXPECT_EQ(row.runs, grid.getEntries() + c.wantRows + r * c.wantColumns);
                EXPECT_EQ(row.used, 0u);
                Pairs cells;
                for (u32 k = 0; k < c.wantColumns; ++k)
                    cells.emplace_back(c.wantColumns - 1 - k, true);
                EXPECT_EQ(pairs(row), cells);
            }
            EXPECT_EQ(alloc.live, 4);
        }
        EXPECT_EQ(alloc.live, 0);
    }
}

TEST(ShelfAllocatorTest, FourByTwoEntries) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 4, 2, 0});
    ASSERT_TRUE(grid.isValid());
    // Raw entries: (value << 1) | free for the rows list 1, 0, then each row 3, 2, 1, 0.
    const std::vector<u16> raw(grid.getEntries(), grid.getEntries() + 10);
    EXPECT_EQ(raw, (std::vector<u16>{3, 1, 7, 5, 3, 1, 7, 5, 3, 1}));
}

TEST(ShelfAllocatorTest, AFailedBlockLeavesAnEmptyGrid) {
    for (int failAt = 1; failAt <= 4; ++failAt) {
        SCOPED_TRACE(failAt);
        CountingAllocator alloc;
        alloc.failAt = failAt;
        {
            ShelfAllocator grid({&alloc, 8, 8, 0});
            EXPECT_FALSE(grid.isValid());
            EXPECT_EQ(grid.getRowLists(), nullptr);
            EXPECT_EQ(alloc.live, 0);
        }
        EXPECT_EQ(alloc.live, 0);
    }
    ShelfAllocator none({nullptr, 2, 2, 0});
    EXPECT_FALSE(none.isValid());
}

TEST(ShelfAllocatorTest, AnEmptyRequestTakesNoRows) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 4, 4, 0});
    ASSERT_TRUE(grid.isValid());
    EXPECT_EQ(grid.allocate(0, 2), ShelfAllocator::NoPlace);
    EXPECT_EQ(grid.getRowList()->used, 0u);
    EXPECT_NE(grid.allocate(4, 4), ShelfAllocator::NoPlace) << "the whole grid is still free";
}

u32 place(u32 column, u32 row) {
    return (row << 16) | column;
}

TEST(ShelfAllocatorTest, RequestsShareShelvesOfTheirHeightAndOpenNewOnesBelow) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 4, 6, 0xFFFFFFFF});
    EXPECT_EQ(grid.allocate(1, 1), place(0, 0));
    EXPECT_EQ(grid.allocate(1, 1), place(1, 0)) << "same one-row shelf";
    EXPECT_EQ(grid.allocate(1, 2), place(0, 1)) << "a two-row shelf below";
    EXPECT_EQ(grid.allocate(2, 1), place(2, 0));
    EXPECT_EQ(grid.getRowLists()[0].used, 4u);
    EXPECT_EQ(grid.getRowList()->used, 3u);
    // The one-row shelf is full: a new one-row shelf below the two-row one.
    EXPECT_EQ(grid.allocate(3, 1), place(0, 3));
    // Every reservation is a run of its own: the row reads (0,u) (0,u) (1,u) (0,u).
    EXPECT_EQ(pairs(grid.getRowLists()[0]), (Pairs{{0, false}, {0, false}, {1, false}, {0, false}}));
    // Wider than the grid, or no rows: nowhere, and nothing marked.
    EXPECT_EQ(grid.allocate(5, 1), ShelfAllocator::NoPlace);
    EXPECT_EQ(grid.allocate(1, 7), ShelfAllocator::NoPlace);
    EXPECT_EQ(grid.getRowList()->used, 4u);
}

TEST(ShelfAllocatorTest, WhenRowsRunOutTheLowestTallerShelfWithRoomIsUsed) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 2, 6, 0xFFFFFFFF});
    EXPECT_EQ(grid.allocate(2, 1), place(0, 0)); // full one-row shelf
    EXPECT_EQ(grid.allocate(1, 3), place(0, 1)); // three rows, one cell left
    EXPECT_EQ(grid.allocate(1, 2), place(0, 4)); // two rows, one cell left; no rows left
    EXPECT_EQ(grid.getRowList()->used, 6u);
    EXPECT_EQ(grid.allocate(1, 1), place(1, 4)) << "the two-row shelf before the three-row one";
    EXPECT_EQ(grid.allocate(1, 1), place(1, 1));
    EXPECT_EQ(grid.allocate(1, 1), ShelfAllocator::NoPlace);
}

TEST(ShelfAllocatorTest, TallRequestsGoToTheBottomPastTheThreshold) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 4, 8, 2});
    EXPECT_EQ(grid.allocate(1, 1), place(0, 0));
    EXPECT_EQ(grid.allocate(1, 3), place(0, 5)) << "the lowest three rows";
    EXPECT_EQ(pairs(*grid.getRowList()),
              (Pairs{{0, false}, {3, true}, {2, true}, {1, true}, {0, true}, {2, false}, {1, false}, {0, false}}));
    EXPECT_EQ(grid.allocate(1, 1), place(1, 0));
}

TEST(ShelfAllocatorTest, FreeingMergesRunsAndAnEmptyShelfGivesItsRowsBack) {
    CountingAllocator alloc;
    ShelfAllocator grid({&alloc, 4, 4, 0xFFFFFFFF});
    ASSERT_EQ(grid.allocate(1, 1), place(0, 0));
    ASSERT_EQ(grid.allocate(1, 1), place(1, 0));
    ASSERT_EQ(grid.allocate(1, 1), place(2, 0));
    grid.free(1, 0);
    EXPECT_EQ(pairs(grid.getRowLists()[0]), (Pairs{{0, false}, {0, true}, {0, false}, {0, true}}));
    grid.free(2, 0);
    EXPECT_EQ(pairs(grid.getRowLists()[0]), (Pairs{{0, false}, {2, true}, {1, true}, {0, true}}));
    EXPECT_EQ(grid.allocate(3, 1), place(1, 0)) << "the merged run takes three cells";
    grid.free(1, 0);
    // Not a reservation's start, a free cell, a row inside no shelf, and 0xFFFF: nothing happens.
    grid.free(2, 0);
    grid.free(3, 0);
    grid.free(0, 2);
    grid.free(0xFFFF, 0);
    EXPECT_EQ(grid.getRowLists()[0].used, 1u);
    grid.free(0, 0);
    EXPECT_EQ(grid.getRowLists()[0].used, 0u);
    EXPECT_EQ(grid.getRowList()->used, 0u);
    EXPECT_EQ(pairs(*grid.getRowList()), (Pairs{{3, true}, {2, true}, {1, true}, {0, true}}));
    EXPECT_EQ(pairs(grid.getRowLists()[0]), (Pairs{{3, true}, {2, true}, {1, true}, {0, true}}));
    EXPECT_EQ(grid.allocate(4, 4), place(0, 0)) << "the whole grid is one place again";
}

} // namespace
} // namespace ks::util
