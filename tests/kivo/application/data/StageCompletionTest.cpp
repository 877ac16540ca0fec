#include "kivo/application/data/StageCompletion.h"

#include <gtest/gtest.h>

#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

struct StageRow {
    u16 ids[5];
    u8 flags[3];
};

class StageCompletionTest : public kivo_test::GameDataTest {
protected:
    void Load(std::initializer_list<StageRow> rows) {
        GameDataWriter w;
        auto& stages = w.table(19, 232);
        u32 i = 0;
        for (const StageRow& r : rows) {
            for (u32 k = 0; k < 5; ++k)
                stages.setU16(i, 184 + 2 * k, r.ids[k]);
            for (u32 f = 0; f < 3; ++f)
                stages.setU8(i, 224 + f, r.flags[f]);
            ++i;
        }
        LoadGameData(w);
    }
    static u64 Word(u32 all, u32 met) { return (static_cast<u64>(all) << 32) | met; }
};

TEST_F(StageCompletionTest, DistinctIdsCountOnceAndAreMetByAnyPassingRowWithItsBit) {
    Load({
        {{7, 0, 0, 0, 0}, {1, 0, 0}}, // row 0: id 7, bit clear
        {{7, 0, 0, 0, 0}, {0, 0, 1}}, // row 1: id 7 again, bit set
        {{8, 0, 0, 0, 0}, {0, 0, 0}}, // row 2: no flag byte: not counted though its bit is set
        {{0, 0, 0, 0, 0}, {1, 1, 1}}, // row 3: id 0 is none
        {{9, 0, 0, 0, 0}, {0, 1, 0}}, // row 4: listed, not met
    });
    const u8 bits[] = {0b0000'1110};
    EXPECT_EQ(CountStageIds(bits, sizeof bits, 0 | CompletionFlag0 | CompletionFlag1 | CompletionFlag2), Word(2, 1));
    // Only flag byte 0 selected: row 1's id 7 no longer passes, so id 7 is listed but not met.
    EXPECT_EQ(CountStageIds(bits, sizeof bits, 0 | CompletionFlag0), Word(1, 0));
    // A bit set shorter than the table reads its missing stages as not met.
    EXPECT_EQ(CountStageIds(bits, 0, CompletionCategories[1]), Word(2, 0));
    EXPECT_EQ(CountStageIds(bits, sizeof bits, 5 | CompletionFlag0), 0u) << "no such column";
}

TEST_F(StageCompletionTest, CategoriesSelectTheirColumnAndFlagsAndTheTotalSumsOneToEight) {
    // One row per id column, every flag byte on, all met; plus row 5 with column 1 under flag 0 only.
    Load({
        {{1, 0, 0, 0, 0}, {1, 1, 1}},
        {{0, 2, 0, 0, 0}, {0, 0, 1}},
        {{0, 0, 3, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 4, 0}, {1, 0, 0}},
        {{0, 0, 0, 0, 5}, {0, 0, 1}},
        {{0, 6, 0, 0, 0}, {1, 0, 0}},
    });
    const u8 bits[] = {0x3F};
    const struct {
        int category;
        u64 want;
    } cases[] = {
        {0, 0}, {1, Word(1, 1)}, {2, Word(1, 1)}, {3, Word(1, 1)}, {4, Word(1, 1)}, {5, 0},
        {6, 0}, {7, Word(1, 1)}, {8, Word(1, 1)}, {9, Word(1, 1)}, {10, 0},         {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountCompletionCategory(bits, sizeof bits, c.category), c.want) << "category " << c.category;
    // Categories 1-4, 7 and 8 hold one id each; category 9 repeats 8 and stays out of the total.
    EXPECT_EQ(CountCompletionTotal(bits, sizeof bits), Word(6, 6));
    const u8 none[] = {0};
    EXPECT_EQ(CountCompletionTotal(none, sizeof none), Word(6, 0));
}

} // namespace
