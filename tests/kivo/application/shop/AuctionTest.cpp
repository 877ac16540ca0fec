#include <gtest/gtest.h>

#include <set>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/shop/AuctionSequence.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/application/unit/UnitParam.h"
#include "writers/GameDataWriter.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::SubTableWriter;

namespace {

class AuctionTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& classes = w.table(16, 200);
        classes.ensureRows(46);
        // Hired classes (kind 2) on both sides of the auction's range, and one of another kind.
        for (u32 c : {26u, 27u, 30u, 43u, 44u}) classes.setU8(c, 0, 2);
        LoadGameData(w);
        ARMY::Reset(g_army);
        g_gameProgress = GAME_PROGRESS{};
    }
    void TearDown() override {
        ClearUnitCandidates();
        ARMY::Reset(g_army);
        MenuDataManager::Release();
        GameDataTest::TearDown();
    }
    static ARMY_UNIT_SLOT& Place(u32 slot, u8 classId) {
        ARMY_UNIT_SLOT& s = g_army.roster[slot];
        s.inUse = 1;
        InitUnitParam(s.param);
        s.param.classId = classId;
        s.param.templateMarker = 1;
        s.param.rosterIndex = static_cast<i8>(slot);
        return s;
    }
    static void InstallMenuData(kivo::tools::MenuDataWriter& w) {
        menuFile_ = w.build();
        menuFile_.push_back(0);
        MenuDataManager::Install(menuFile_.data(), menuFile_.size() - 1);
    }
    static inline Bytes menuFile_;
};

TEST_F(AuctionTest, OnlyHiredUnitsOfClasses27To43WithoutTheAwayFlagsAreCandidates) {
    struct Case {
        const char* what;
        u8 classId;
        u8 flags;
        u16 variantFlags;
        u8 templateMarker;
        bool candidate;
    };
    const Case cases[] = {
        {"class 27", 27, 0, 0, 1, true},
        {"class 43", 43, 0, 0, 1, true},
        {"class 26, below the range", 26, 0, 0, 1, false},
        {"class 44, above the range", 44, 0, 0, 1, false},
        {"class 28 is not a hired class", 28, 0, 0, 1, false},
        {"flags bit 0x20", 30, 0x20, 0, 1, false},
        {"second flags bit 0x20 (joined by an event)", 30, 0, 0x20, 1, false},
        {"no byte after the withdrawn flag", 30, 0, 0, 0, false},
        {"other flag bits", 30, 0x40, 0x1F, 1, true},
    };
    for (const Case& c : cases) {
        ARMY::Reset(g_army);
        ARMY_UNIT_SLOT& s = Place(7, c.classId);
        s.param.flags = c.flags;
        s.param.variantFlags = c.variantFlags;
        s.param.templateMarker = c.templateMarker;
        EXPECT_EQ(IsAuctionCandidate(s), c.candidate) << c.what;
        EXPECT_EQ(AuctionSequence::CollectCandidates(), c.candidate) << c.what;
        ASSERT_EQ(g_unitMarkerList.count, c.candidate ? 1 : 0) << c.what;
        if (c.candidate) {
            EXPECT_EQ(g_unitMarkerList.entries[0].param, &s.param) << c.what;
            EXPECT_EQ(g_unitMarkerList.entries[0].value, 7) << "the roster index";
        }
    }
}

TEST_F(AuctionTest, TheAuctionStartsFromExactlyTheFeeAndOnlyWithACandidate) {
    struct Case {
        const char* what;
        u32 funds;
        bool unit;
        i32 state;
    };
    const Case cases[] = {
        {"exactly the fee", 100, true, AuctionSequence::FadeOut},
        {"one short", 99, true, AuctionSequence::Refused},
        {"no candidate", 5000, false, AuctionSequence::Refused},
    };
    for (const Case& c : cases) {
        ARMY::Reset(g_army);
        if (c.unit) Place(0, 27);
        g_army.money = c.funds;
        ShopMenu shop;
        AuctionSequence seq(&shop);
        seq.Start(nullptr);
        EXPECT_EQ(seq.state, c.state) << c.what;
        EXPECT_EQ(g_army.money, c.funds) << c.what;
        EXPECT_EQ(seq.chosen, nullptr);
    }
}

TEST_F(AuctionTest, TheRefundGivesTheFeeBackUpToTheCapAndTakesItOffBothTotals) {
    struct Case {
        u32 funds, rise;
    };
    for (const Case c : {Case{3900, 100}, Case{ArmyMoneyCap - 40, 40}, Case{ArmyMoneyCap, 0}}) {
        g_army.money = c.funds;
        g_gameProgress.lifetimeMoney = 1000;
        g_gameProgress.fundsSpent = 150;
        EXPECT_EQ(RefundAuctionFee(g_army, g_gameProgress), c.rise) << c.funds;
        EXPECT_EQ(g_army.money, std::min(ArmyMoneyCap, c.funds + 100)) << c.funds;
        EXPECT_EQ(g_gameProgress.lifetimeMoney, 1000 + c.rise - 100) << c.funds;
        EXPECT_EQ(g_gameProgress.fundsSpent, 50u) << c.funds;
    }
    // Totals below the fee stop at 0 rather than wrapping.
    g_army.money = 0;
    g_gameProgress.lifetimeMoney = 0;
    g_gameProgress.fundsSpent = 30;
    (void)RefundAuctionFee(g_army, g_gameProgress);
    EXPECT_EQ(g_gameProgress.lifetimeMoney, 0u);
    EXPECT_EQ(g_gameProgress.fundsSpent, 0u);
}

TEST_F(AuctionTest, TheReactionTakesOneDrawAndReachesAllFourteenLines) {
    u32 state = 12345;
    std::set<i32> seen;
    for (int i = 0; i < 2000; ++i) {
        u32 expect = state;
        const u32 r = ShopRandomDraw(expect);
        const i32 line = DrawAuctionReaction(state);
        EXPECT_EQ(state, expect) << "one draw";
        EXPECT_EQ(line, 15000 + static_cast<i32>(r % 14));
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), 14u);
    EXPECT_EQ(*seen.begin(), 15000);
    EXPECT_EQ(*seen.rbegin(), 15013);
}

TEST_F(AuctionTest, ClassPointsGoToTheFirstRowOfTheirIdAndStopAt99) {
    kivo::tools::MenuDataWriter w;
    SubTableWriter& t = w.table(ShopLimitedWord, 22);
    t.ensureRows(4);
    // Row 2 repeats row 0's item: its points go to counter 0. Class 27 is column 2 + 3.
    t.setU16(0, 0, 6), t.setU8(0, 5, 3);
    t.setU16(1, 0, 7), t.setU8(1, 5, 50), t.setU8(1, 6, 9);
    t.setU16(2, 0, 6), t.setU8(2, 5, 2);
    t.setU8(3, 5, 40); // no item: skipped
    InstallMenuData(w);
    struct Case {
        u8 before0, before1, after0, after1, after3;
    };
    for (const Case c : {Case{0, 0, 5, 50, 0}, Case{94, 49, 99, 99, 0}, Case{98, 10, 99, 60, 0}}) {
        u8 counters[ShopLimitedRows] = {};
        counters[0] = c.before0, counters[1] = c.before1;
        AddClassPoints(MenuDataManager::Section(ShopLimitedWord), 27, counters, ShopLimitedRows);
        EXPECT_EQ(counters[0], c.after0) << int(c.before0);
        EXPECT_EQ(counters[1], c.after1) << int(c.before1);
        EXPECT_EQ(counters[2], 0) << "a repeated row has no counter of its own";
        EXPECT_EQ(counters[3], c.after3);
    }
}

TEST_F(AuctionTest, ThePriceWeighsTheTenParametersAndTheEquipmentPercentage) {
    UNIT_PARAM u{};
    InitUnitParam(u);
    // Whole points k for parameter k (tenths in the base row), 12 hit points.
    u.stat0Rows[0] = 120;
    for (u32 k = 1; k < UnitStatCount; ++k) u.statBlock[0][k] = static_cast<u16>(10 * k);
    i32 coefficients[AuctionCoefficients] = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(CalcAuctionPrice(u, coefficients), 2 * 12 + 45);
    coefficients[10] = 7;
    EXPECT_EQ(CalcAuctionPrice(u, coefficients), 2 * 12 + 45 + 7 * CalcEquipPercentParam(u));
    // The table's first column, rows 0-10; rows it does not hold weigh nothing.
    kivo::tools::MenuDataWriter w;
    SubTableWriter& t = w.table(AuctionPriceWord, 4);
    t.ensureRows(2);
    t.setI32(0, 0, 3), t.setI32(1, 0, -1);
    InstallMenuData(w);
    EXPECT_EQ(AuctionSequence::CalcPrice(u), 3 * 12 - 1);
}

TEST_F(AuctionTest, ADismissedUnitLeavesItsSlotAndGivesItsClassPoints) {
    kivo::tools::MenuDataWriter w;
    SubTableWriter& t = w.table(ShopLimitedWord, 22);
    t.ensureRows(1);
    t.setU16(0, 0, 6), t.setU8(0, 5, 3);
    InstallMenuData(w);
    const u8 before = g_shopLimitedStock[0];
    Place(4, 27);
    Place(5, 27);
    AuctionSequence::DismissUnit(&g_army.roster[4].param);
    EXPECT_EQ(g_army.roster[4].inUse, 0);
    EXPECT_EQ(g_army.roster[5].inUse, 1) << "only its own slot";
    EXPECT_EQ(g_shopLimitedStock[0], std::min(99, before + 3));
    g_shopLimitedStock[0] = before;
}

} // namespace
