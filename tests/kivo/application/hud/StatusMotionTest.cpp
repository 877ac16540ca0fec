// The status shown over a unit and its motion: the fixed motions of statuses 4, 5, 10 and 15
// whatever their rows say, the icon motion of a row with byte 14; the top status by display
// priority (the lower id on a tie, none without a motion or a priority); and the statuses that
// end with the battle.
#include <vector>

#include <gtest/gtest.h>

#include "../data/GameDataFixture.h"
#include "kivo/application/hud/StatusMotion.h"
#include "kivo/application/unit/UNIT_PARAM.h"

using namespace Kivo::Application;

namespace {

void Set(UNIT_STATUS_RECORD& s, int status) {
    s.bytes[status >> 3] = static_cast<u8>(s.bytes[status >> 3] | (1u << (status & 7)));
}
bool IsSet(const UNIT_STATUS_RECORD& s, int status) {
    return ((s.bytes[status >> 3] >> (status & 7)) & 1) != 0;
}

// Rows: 20 and 30 show the icon motion at priority 5; 12 has priority 3 but no motion; 40 has
// the motion but no priority; 4 has priority 9 and byte 14 clear. 20 and 4 end with the battle.
class StatusMotionTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& status = w.table(20, 120);
        status.ensureRows(89);
        const struct {
            u32 s;
            u8 priority, motion, endsWithBattle;
        } rows[] = {{20, 5, 1, 1}, {30, 5, 1, 0}, {12, 3, 0, 0}, {40, 0, 1, 0}, {4, 9, 0, 1}};
        for (const auto& r : rows) {
            status.setU8(r.s, 114, r.priority);
            status.setU8(r.s, 14, r.motion);
            status.setU8(r.s, 9, r.endsWithBattle);
        }
        LoadGameData(w);
    }
};

TEST_F(StatusMotionTest, FixedMotionsComeBeforeTheRowsIconMotion) {
    const struct {
        i32 status, motion;
    } cases[] = {{4, 11}, {5, 1}, {10, 12}, {15, 8}, {20, 4}, {12, -1}, {-1, -1}, {89, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetStatusMotion(c.status), c.motion) << "status " << c.status;
}

TEST_F(StatusMotionTest, TheTopStatusHasTheSmallestPriorityAndTheLowerIdOnATie) {
    const struct {
        std::vector<int> set;
        i32 top;
    } cases[] = {
        {{30, 20}, 20}, // equal priorities: the lower id
        {{30, 12}, 30}, // 12 has no motion
        {{40}, -1},     // no priority
        {{4, 30}, 30},  // 4 moves with its own motion but shows after priority 5
        {{}, -1},
    };
    for (const auto& c : cases) {
        UNIT_STATUS_RECORD s{};
        for (int id : c.set)
            Set(s, id);
        EXPECT_EQ(GetTopStatus(s), c.top) << "first " << (c.set.empty() ? -1 : c.set[0]);
    }
}

TEST_F(StatusMotionTest, OnlyTheStatusesMarkedForItEndWithTheBattle) {
    UNIT_STATUS_RECORD s{};
    for (int id : {4, 20, 30})
        Set(s, id);
    EXPECT_EQ(ClearEndOfBattleStatuses(s, nullptr), 2);
    EXPECT_FALSE(IsSet(s, 4));
    EXPECT_FALSE(IsSet(s, 20));
    EXPECT_TRUE(IsSet(s, 30));
    EXPECT_EQ(ClearEndOfBattleStatuses(s, nullptr), 0);
}

} // namespace
