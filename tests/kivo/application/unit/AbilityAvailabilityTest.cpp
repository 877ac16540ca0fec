#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/AbilityAvailability.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

bool Marked(const u8* bits, u32 n) {
    return ((bits[n >> 3] >> (n & 7)) & 1) != 0;
}

// Class 2 is of group 1 (level bytes at +17); unit 3 has restriction group 2.
class AbilityAvailabilityTest : public kivo_test::GameDataTest {
protected:
    struct Ability {
        u32 row;
        u8 kind, level, listed, group, restriction, hidden;
    };
    void Load(const std::vector<Ability>& rows) {
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU8(2, 83, 1);
        auto& units = w.table(25, 84);
        units.ensureRows(4);
        units.setU8(3, 83, 2);
        auto& a = w.table(27, 104);
        a.ensureRows(800);
        for (const Ability& r : rows) {
            a.setU8(r.row, 2, r.kind);
            a.setU8(r.row, 17, r.level);
            a.setU8(r.row, 5, r.listed);
            a.setU8(r.row, 7, r.group);
            a.setU8(r.row, 101, r.restriction);
            a.setU8(r.row, 94, r.hidden);
        }
        LoadGameData(w);
    }
    u8 bits[100] = {};
    u16 out[AvailableListLimit] = {};
};

TEST_F(AbilityAvailabilityTest, WhichRowsOpen) {
    Load({{1, 1, 5, 1, 0, 0, 0},
          {2, 1, 0, 1, 0, 0, 0},   // no requirement for the group: never
          {3, 6, 1, 1, 0, 0, 0},   // kind 6
          {4, 1, 9, 1, 0, 0, 0},   // above the level
          {5, 1, 1, 0, 0, 3, 0},   // another restriction group
          {6, 1, 1, 1, 0, 2, 0},   // the unit's own group
          {7, 1, 1, 1, 0, 0, 1},   // hidden by byte +94
          {8, 2, 3, 0, 0, 0, 0}}); // opens, not listed
    EXPECT_EQ(CollectAvailableEntries(bits, {2, 5, 3}, out), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 6);
    for (u32 r : {1u, 6u, 8u})
        EXPECT_TRUE(Marked(bits, r)) << r;
    for (u32 r : {2u, 3u, 4u, 5u, 7u})
        EXPECT_FALSE(Marked(bits, r)) << r;
    EXPECT_EQ(CollectAvailableEntries(bits, {2, 5, 3}, out), 0) << "counted once";
    std::memset(bits, 0, sizeof bits);
    EXPECT_EQ(CollectAvailableEntries(bits, {2, 5, 0}, out), 4) << "a unit without a group takes row 5 too";
}

TEST_F(AbilityAvailabilityTest, TheListStopsAtAHundredWhileTheCountGoesOn) {
    std::vector<Ability> rows;
    for (u32 r = 1; r <= 150; ++r)
        rows.push_back({r, 1, 1, 1, 0, 0, 0});
    Load(rows);
    std::vector<u16> big(AvailableListLimit + 10, 0xEEEE);
    EXPECT_EQ(CollectAvailableEntries(bits, {2, 1, 0}, big.data()), 150);
    EXPECT_EQ(big[99], 100);
    EXPECT_EQ(big[100], 0xEEEE);
}

TEST_F(AbilityAvailabilityTest, AJoiningUnitRaisesTheNoticeWordsOfItsGroups) {
    Load({{1, 1, 1, 1, 4, 0, 0}, {2, 1, 1, 0, 5, 0, 0}, {3, 1, 1, 1, 120, 0, 0}});
    ARMY_UNIT_SLOT& entry = g_army.roster[0];
    entry.param.classId = 2;
    entry.param.level = 1;
    UpdateEntryLearnableAbilities(entry);
    EXPECT_TRUE(Marked(entry.availableAbilities, 1));
    EXPECT_EQ(entry.kindFlags[3], 1u);
    EXPECT_EQ(entry.kindFlags[4], 0u) << "row 2 opens but is not listed";
    EXPECT_FALSE(UpdateLearnableAbilities(entry, {2, 1, 0}));
}

} // namespace
