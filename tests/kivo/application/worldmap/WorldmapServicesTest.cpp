#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/worldmap/WorldmapServices.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

int g_bottomRuns = 0;
void CountBottom(void*) {
    ++g_bottomRuns;
}

TEST(WorldmapServicesTest, ResettingTheSceneStackRunsTheBottomCallOnceAndEmptiesIt) {
    const DeferredCallStack saved = g_deferredCalls;
    g_deferredCalls = DeferredCallStack{};
    g_deferredCalls.records[DeferredCallStack::Size - 1].callback = CountBottom;
    g_deferredCalls.records[DeferredCallStack::Size - 2].callback = CountBottom;
    g_deferredCalls.top = DeferredCallStack::Size - 2;
    g_bottomRuns = 0;
    ResetSceneStack();
    EXPECT_EQ(g_bottomRuns, 1);
    EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size);
    RunDeferredCall(); // nothing left
    EXPECT_EQ(g_bottomRuns, 1);
    g_deferredCalls = saved;
}

class StageVariantTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        savedTable = g_eventProgress.current;
        savedBytes = g_eventSystemBytes;
        // One step record: stage word 5, battle 3.
        table.assign(8 + sizeof(EVENT_PROGRESS_DATA), 0);
        table[6] = 1;
        EVENT_PROGRESS_DATA r{};
        r.stepId = 5;
        r.battleId = 3;
        std::memcpy(table.data() + 8, &r, sizeof r);
        g_eventProgress.current = {table.data(), static_cast<u32>(table.size())};
        g_eventSystemBytes = {};
        g_eventSystemBytes.currentStage = 5;
        g_eventSystemBytes.stageSeed = 12345;
    }
    void TearDown() override {
        g_eventProgress.current = savedTable;
        g_eventSystemBytes = savedBytes;
    }
    // A battle table whose row 3 has the chance and the alternative.
    DataTable Battle(u8 chance, u16 alternative) {
        kivo::tools::SubTableWriter w(224);
        w.ensureRows(4);
        w.setU8(3, 217, chance);
        w.setU16(3, 218, alternative);
        battles = w.build();
        return DataTable::At(battles.data(), battles.size(), 0);
    }
    kivo::tools::Bytes battles;
    std::vector<u8> table;
    ProgressTable savedTable;
    EventSystemBytes savedBytes;
};

TEST_F(StageVariantTest, WithoutAChanceTheVariantIsOneAndTheSeedStays) {
    EXPECT_EQ(RollStageBattleVariant(Battle(0, 40)), 1);
    EXPECT_EQ(g_eventSystemBytes.stageSeed, 12345u);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::StageBattleId), 3);
    EXPECT_EQ(g_eventSystemBytes.stageBattleVariant, 1);
}

TEST_F(StageVariantTest, AChanceRollsTheSeedAndPicksTheAlternativeBelowIt) {
    const u32 next = 12345u * 214013u + 2531011u;
    const u32 roll = ((next >> 16) & 0x7FFF) % 100;
    for (const auto& [chance, variant] : std::vector<std::pair<u8, int>>{{u8(roll + 1), 2}, {u8(roll), 1}}) {
        g_eventSystemBytes.stageSeed = 12345;
        EXPECT_EQ(RollStageBattleVariant(Battle(chance, 40)), variant) << int(chance);
        EXPECT_EQ(g_eventSystemBytes.stageSeed, next);
    }
}

TEST_F(StageVariantTest, NoRecordOrNoBattleLeavesTheFlagWorkAlone) {
    const DataTable battles = Battle(50, 40);
    g_eventSystemBytes.currentStage = 6;
    EXPECT_EQ(RollStageBattleVariant(battles), 0);
    g_eventSystemBytes.currentStage = 0xFFFF; // negative: no stage
    EXPECT_EQ(RollStageBattleVariant(battles), 0);
    g_eventSystemBytes.currentStage = 5;
    table[8 + offsetof(EVENT_PROGRESS_DATA, battleId)] = 0;
    EXPECT_EQ(RollStageBattleVariant(battles), 0);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::StageBattleId), 0);
    EXPECT_EQ(g_eventSystemBytes.stageSeed, 12345u);
}

// Roster slot 3 is listed in the roster order and carries item 40 on an unbacked link; slot 5
// carries the same but is not in the order.
struct EquipFixture {
    std::unique_ptr<ARMY> army = std::make_unique<ARMY>();
    std::unique_ptr<GAME_PROGRESS_RECORD> progress = std::make_unique<GAME_PROGRESS_RECORD>();
    std::unique_ptr<SystemSaveData> system = std::make_unique<SystemSaveData>();
    EquipFixture() {
        for (int slot : {3, 5}) {
            army->roster[slot].inUse = 1;
            army->roster[slot].param.linkedIds[1] = 40;
        }
        progress->work.rosterOrder[0] = {1, 3};
        army->equipCheckPending = 1;
    }
    u8& Link(int slot) { return army->roster[slot].param.linkedIdFlags[1]; }
    std::vector<u32> Kinds() const {
        std::vector<u32> kinds;
        for (int i = 0; i < NoticeCount(*progress); ++i)
            kinds.push_back(GetNotice(*progress, i).kind);
        return kinds;
    }
};

TEST(EquipmentNoticesTest, TheNoticeSaysWhetherACarriedItemStaysWithoutAStockCopy) {
    struct Case {
        const char* name;
        bool optionOff, unbackedLink, kindThreeShown, report;
        u16 stock;
        bool any, unbacked;
        std::vector<u32> kinds;
        u8 linkAfter;
    };
    const Case cases[] = {
        {"option off", true, true, false, true, 0, false, false, {}, 1},
        {"backed by the stock now", false, true, false, true, 1, true, false, {2}, 0},
        {"still without a copy", false, true, false, true, 0, true, true, {3}, 1},
        {"all backed again after a kind 3", false, false, true, true, 0, false, false, {2}, 0},
        {"all backed, nothing shown before", false, false, false, true, 0, false, false, {}, 0},
        {"without report", false, true, true, false, 1, true, false, {3}, 0},
    };
    for (const Case& c : cases) {
        EquipFixture f;
        f.system->options.bytes[SYSTEM_OPTION_DATA::EquipNoticesOff] = c.optionOff ? 1 : 0;
        f.Link(3) = f.Link(5) = c.unbackedLink ? 1 : 0;
        f.army->stock.itemCount[40] = c.stock;
        if (c.kindThreeShown) {
            ASSERT_TRUE(AddNotice(*f.progress, 3, 0, 0));
        }
        const EquipCheckResult r = RunEquipmentNotices(*f.army, *f.progress, f.system.get(), c.report);
        EXPECT_EQ(r.checked, !c.optionOff) << c.name;
        EXPECT_EQ(r.any, c.any) << c.name;
        EXPECT_EQ(r.unbacked, c.unbacked) << c.name;
        EXPECT_EQ(f.Kinds(), c.kinds) << c.name;
        EXPECT_EQ(f.Link(3), c.linkAfter) << c.name;
        // The unit outside the roster order is never checked; the pending byte always clears.
        EXPECT_EQ(f.Link(5), c.unbackedLink ? 1 : 0) << c.name;
        EXPECT_EQ(f.army->equipCheckPending, 0) << c.name;
    }
}

TEST(EquipmentNoticesTest, WithoutSystemDataNothingIsChecked) {
    EquipFixture f;
    f.Link(3) = 1;
    f.army->stock.itemCount[40] = 1;
    EXPECT_FALSE(RunEquipmentNotices(*f.army, *f.progress, nullptr, true).checked);
    EXPECT_EQ(f.Link(3), 1);
    EXPECT_EQ(f.army->equipCheckPending, 0);
}

} // namespace
