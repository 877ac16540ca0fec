#include "kivo/application/battle/ValueMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Kivo::Application;

namespace {

constexpr u16 Map(u32 w, u32 d) {
    return static_cast<u16>(w | d << 8);
}
bool Marked(const CellBitMap& m, u32 x, u32 y) {
    return TestCellBit(m, PackedCell{static_cast<u16>(x), static_cast<u16>(y)});
}

TEST(ValueMapTest, ABuildSpreadsFromItsSourcesOverThePassableCellsOnly) {
    auto map = std::make_unique<ValueMap>();
    CellBitMap blocked;
    // A wall at x = 4 with one gap at y = 7 on an 8 x 8 map.
    for (u16 y = 0; y < 7; ++y)
        SetCellBit(blocked, PackedCell{4, y}, true);
    const ValueSource source{PackedCell{1, 1}, 10.0f};
    map->Build(Map(8, 8), &blocked, &source, 1);
    EXPECT_FLOAT_EQ(map->Get(1, 1), 10.0f) << "a source keeps its value";
    EXPECT_GT(map->Get(2, 1), map->Get(3, 1));
    EXPECT_GT(map->Get(3, 1), 0.0f);
    EXPECT_EQ(map->Get(4, 1), 0.0f) << "a blocked cell";
    EXPECT_EQ(map->Get(8, 1), 0.0f) << "outside the map";
    EXPECT_GT(map->Get(5, 7), 0.0f) << "round through the gap";
    EXPECT_GT(map->Get(3, 1), map->Get(5, 1)) << "the far side is reached the long way";
    // Each of the thirty passes carries the spread one cell further.
    map->Build(Map(32, 32), nullptr, &source, 1);
    EXPECT_GT(map->Get(30, 1), 0.0f);
    EXPECT_EQ(map->Get(31, 1), 0.0f);

    // Out-of-range writes and reads do nothing.
    const auto before = std::make_unique<ValueMap>(*map);
    map->SetNext(32, 0, 5.0f);
    map->SetNext(-1, 5, 5.0f);
    map->SetNext(PackedCell{0xFFFF, 3}, 5.0f);
    EXPECT_EQ(0, std::memcmp(before->layers, map->layers, sizeof map->layers));
    EXPECT_EQ(map->Get(-1, 0), 0.0f);
    EXPECT_EQ(map->GetAt(1024), 0.0f);
}

TEST(ValueMapTest, ReadingsByLevelMaskAndBand) {
    auto map = std::make_unique<ValueMap>();
    map->current = 0;
    for (u32 i = 0; i < 1024; ++i)
        map->layers[0][i] = 0.0f;
    map->layers[0][0] = 0.01f;
    map->layers[0][1] = 0.1f;
    map->layers[0][2] = 0.005f;
    map->layers[0][3] = 2.0f;
    map->layers[0][32] = 1.0f;
    CellBitMap at;
    map->MarkAtLeast(at, 1, 0);
    EXPECT_TRUE(Marked(at, 1, 0));
    EXPECT_TRUE(Marked(at, 3, 0));
    EXPECT_FALSE(Marked(at, 0, 0));
    // A reference of 0 marks every cell at 0, outside the map too.
    map->MarkAtLeast(at, 31, 31);
    EXPECT_TRUE(Marked(at, 31, 31));
    EXPECT_TRUE(Marked(at, 2, 0));

    f32 band[1024];
    MarkBand01(map->Current(), band);
    EXPECT_EQ(band[0], 1.0f);
    EXPECT_EQ(band[1], 1.0f);
    EXPECT_EQ(band[2], 0.0f);
    EXPECT_EQ(band[3], 0.0f);

    CellBitMap mask;
    SetCellBit(mask, PackedCell{3, 0}, true);
    f32 copied[1024];
    map->CopyMasked(copied, mask);
    EXPECT_EQ(copied[3], 2.0f);
    EXPECT_EQ(copied[0], 0.0f);

    PackedCell cells[1024];
    ASSERT_EQ(CollectCellsAtLeastOne(map->Current(), cells), 2u);
    EXPECT_EQ(cells[0].x, 3);
    EXPECT_EQ(cells[1].x, 0);
    EXPECT_EQ(cells[1].y, 1);
}

TEST(ValueMapTest, TheBoundaryMarksWhereTheLevelIsCrossed) {
    auto map = std::make_unique<ValueMap>();
    // A 4 x 1 map: 3, 3, -1, -1 against level 0: cell 1 is above with a neighbour below.
    const f32 row[4] = {3.0f, 3.0f, -1.0f, -1.0f};
    for (u32 x = 0; x < 4; ++x)
        map->layers[0][x] = row[x];
    auto b = std::make_unique<BoundaryMap>();
    map->BuildBoundary(*b, ValueBand{0.5f, 1.0f}, 0.0f, Map(4, 1));
    // Cell 1: (3 - (-1)) / 2 = 2, the largest, so 1 after normalising; the rest 0.
    EXPECT_FLOAT_EQ(b->values[1], 1.0f);
    EXPECT_FLOAT_EQ(b->values[0], 0.0f);
    EXPECT_TRUE(Marked(b->bits, 1, 0));
    EXPECT_FALSE(Marked(b->bits, 0, 0));
    CellBitMap around;
    b->MarkAround(around, 2, Map(4, 1));
    EXPECT_TRUE(Marked(around, 0, 0));
    EXPECT_TRUE(Marked(around, 2, 0));
    EXPECT_FALSE(Marked(around, 3, 0));

    // Every value above the level: no crossing, every result equal, so everything normalises to 0.
    for (u32 x = 0; x < 4; ++x)
        map->layers[0][x] = 5.0f;
    map->BuildBoundary(*b, ValueBand{0.5f, 1.0f}, 0.0f, Map(4, 1));
    for (u32 x = 0; x < 4; ++x)
        EXPECT_EQ(b->values[x], 0.0f);
    EXPECT_FALSE(Marked(b->bits, 0, 0));
    map->BuildBoundary(*b, ValueBand{0.0f, 1.0f}, 0.0f, Map(0, 0));
    EXPECT_FALSE(Marked(b->bits, 0, 0)) << "an empty map leaves everything clear";
}

} // namespace
