#include <gtest/gtest.h>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;

namespace {

// Constants: S182 = 150, S183 = 50, F = 20, J = 100 + 3 (g - h). Class 2 has no stat 1.
class UnitStatsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& c = w.table(54, 4);
        c.setI32(182, 0, 150);
        c.setI32(183, 0, 50);
        c.setI32(262, 0, 20);
        c.setI32(263, 0, 3);
        c.setI32(264, 0, 100);
        w.table(16, 100).setU8(2, 95, 1);
        LoadGameData(w);
    }
    static UNIT_GROWTH_RECORD Growth(i32 x, i32 y, i32 z, i32 w) {
        UNIT_GROWTH_RECORD g;
        for (u32 k = 0; k < UnitStatCount; ++k) {
            g.base[k] = x;
            g.levelGrowth[k] = y;
            g.randomGrowth[k] = z;
            g.bonus[k] = w;
        }
        return g;
    }
};

TEST_F(UnitStatsTest, FormulaByLevelRelation) {
    struct Case {
        const char* what;
        UNIT_GROWTH_RECORD growth;
        bool scaled;
        u16 g, h;
        u16 hp, s1, s2;
    };
    const Case cases[] = {
        // g == h: T = X + W + Z + Y h / g = 1550; hp = 5 + 155 + 15; s1 = 7 + 155 + 31; others T / 10.
        {"same level", Growth(1000, 300, 200, 50), false, 10, 10, 175, 193, 155},
        // g != h: R = 20 Y / 100 = 60, P = 130 Z / 1000 = 26, Q = 10 Y / 20 = 150: T = 1286.
        {"lower effective level", Growth(1000, 300, 200, 50), false, 20, 10, 145, 160, 128},
        // Scaled: hp x 150 / 100, s1 x 50 / 100.
        {"scaled", Growth(1000, 300, 200, 50), true, 20, 10, 217, 80, 128},
        // g == 0 == h: Q takes Y whole.
        {"level zero", Growth(1000, 300, 200, 50), false, 0, 0, 175, 193, 155},
        // g == 0, h == 5: R = 60, J = 85 so P = 17, Q = 300: T = 1427; hp = 5 + 142 + 14.
        {"g zero, h five", Growth(1000, 300, 200, 50), false, 0, 5, 161, 177, 142},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_STAT_BLOCK out{};
        EXPECT_EQ(ComputeUnitStats(&out, &c.growth, c.scaled, 10, 20, 5, 7, 1, c.g, c.h), &out);
        EXPECT_EQ(out.stats[0], c.hp);
        EXPECT_EQ(out.stats[1], c.s1);
        for (u32 k = 2; k < UnitStatCount; ++k)
            EXPECT_EQ(out.stats[k], c.s2) << k;
    }
}

TEST_F(UnitStatsTest, CapsAndFloors) {
    struct Case {
        const char* what;
        UNIT_GROWTH_RECORD growth;
        i32 hpEquip, s1Equip;
        u8 classId;
        bool scaled;
        u16 hp, s1, s2;
    };
    const Case cases[] = {
        {"zero hit points become 1", Growth(0, 0, 0, 0), 0, 0, 1, false, 1, 0, 0},
        {"negative values floor", Growth(-500, 0, 0, 0), 0, 0, 1, false, 1, 0, 0},
        {"12000 hit points cap at 9999", Growth(120000, 0, 0, 0), 0, 0, 1, false, 9999, 999, 999},
        {"1200 caps at 999", Growth(12000, 0, 0, 0), 0, 0, 1, false, 1200, 999, 999},
        {"beyond 16 bits", Growth(10000000, 0, 0, 0), 0, 0, 1, false, 9999, 999, 999},
        {"class without stat 1", Growth(5000, 0, 0, 0), 0, 90, 2, false, 500, 0, 500},
        {"class without stat 1, scaled", Growth(5000, 0, 0, 0), 0, 90, 2, true, 750, 0, 500},
        {"equipment alone", Growth(0, 0, 0, 0), 40, 30, 1, false, 40, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_STAT_BLOCK out{};
        ComputeUnitStats(&out, &c.growth, c.scaled, 0, 0, c.hpEquip, c.s1Equip, c.classId, 10, 10);
        EXPECT_EQ(out.stats[0], c.hp);
        EXPECT_EQ(out.stats[1], c.s1);
        EXPECT_EQ(out.stats[9], c.s2);
    }
}

} // namespace
