#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/TurnForecast.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Classes 1-3 give base waits 30, 50 and 20; constants 38, 36, 37 scale the wait statuses.
class TurnForecastTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& c = w.table(54, 4);
        c.ensureRows(40);
        c.setI32(38, 0, 150);
        c.setI32(36, 0, 50);
        c.setI32(37, 0, 200);
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU16(1, 64, 30);
        classes.setU16(2, 64, 50);
        classes.setU16(3, 64, 20);
        w.table(20, 125).ensureRows(89);
        LoadGameData(w);
    }
    UNIT& Unit(int slot, u16 wait, u8 classId) {
        UNIT& u = battle.Field(slot, 1);
        u.param.classId = classId;
        u.param.equipSum = wait;
        return u;
    }
    std::vector<int> Slots(int count, UNIT* unit = nullptr, int extra = 0, std::vector<TurnEntry>* entries = nullptr) {
        std::vector<int> out(count, -7);
        std::vector<TurnEntry> e(count);
        battle->ForecastTurns(out.data(), count, unit, extra, e.data());
        if (entries != nullptr) *entries = e;
        return out;
    }
    CurrentBattle battle;
};

TEST_F(TurnForecastTest, WaitStatusesScaleInOrderAndTruncate) {
    UNIT& u = Unit(0, 0, 3);
    EXPECT_EQ(ApplyWaitModifiers(u.param, 20), 20);
    GiveStatus(u, 0);
    GiveStatus(u, 23);
    EXPECT_EQ(ApplyWaitModifiers(u.param, 20), 15); // 20 x 150 / 100, then x 50 / 100
    GiveStatus(u, 24);
    EXPECT_EQ(ApplyWaitModifiers(u.param, 7), 10); // truncated at every step: 10, 5, 10
}

TEST_F(TurnForecastTest, OneUnitAbleToActFillsEverySlot) {
    UNIT& u = Unit(4, 10, 1);
    Unit(5, 0, 1).param.status.bytes[0] = 0x02; // status 1: cannot act
    EXPECT_EQ(Slots(3, &u), std::vector<int>(3, 4));
    EXPECT_EQ(Slots(3), std::vector<int>(3, -7)) << "no unit given and none acting";
    battle->actingUnit = &u;
    EXPECT_EQ(Slots(60), std::vector<int>(60, 4));
}

TEST_F(TurnForecastTest, OrdersByTimeThenSlotWithTheActingUnitFirst) {
    Unit(2, 10, 1); // 10, 40, 70, ...
    Unit(1, 10, 1); // the same times: slot 1 before slot 2 at every tie
    UNIT& a = Unit(6, 0, 2);
    battle->actingUnit = &a; // -1, then 25 + 0 + 50 (k - 1)
    std::vector<TurnEntry> e;
    const std::vector<int> s = Slots(8, nullptr, 25, &e);
    EXPECT_EQ(s, (std::vector<int>{6, 1, 2, 6, 1, 2, 1, 2}));
    const std::vector<i32> times{0, 10, 10, 25, 40, 40, 70, 70};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e[i].sortValue, times[i]) << i;
    // The organize variant gives the same order with the units.
    int slots[8];
    UNIT* units[8];
    battle->ForecastTurnUnits(slots, 8, &a, 25, units);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(units[i]->slot, s[i]);
}

TEST_F(TurnForecastTest, NobodyAbleToTakeATurn) {
    // Able to act, yet held (status 4): no unit takes a turn.
    for (int i : {0, 1})
        GiveStatus(Unit(i, 5, 1), 4);
    EXPECT_EQ(Slots(5), std::vector<int>(5, -7)) << "without an acting unit nothing is written";
    UNIT& a = battle->units[0];
    battle->actingUnit = &a;
    std::vector<TurnEntry> e;
    EXPECT_EQ(Slots(4, nullptr, 0, &e), std::vector<int>(4, 0));
    EXPECT_EQ(e[1].sortValue, 5); // wait 5, then its base wait of 30 per turn
    EXPECT_EQ(e[3].sortValue, 65);
}

TEST_F(TurnForecastTest, ZeroBaseWaitStillStopsAtSixty) {
    Unit(0, 3, 0);
    Unit(1, 9, 0);
    std::vector<TurnEntry> e;
    const std::vector<int> s = Slots(60, nullptr, 0, &e);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(s[i], 0);
    EXPECT_EQ(s[59], 1);
    EXPECT_EQ(e[59].sortValue, 9);
}

} // namespace
