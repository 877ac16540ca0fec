#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/BattleFlowHooks.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/ItemListJob.h"
#include "kivo/application/battle/SpoilsList.h"
#include "kivo/application/battle/job/PickupJobs.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

int g_windowFrames = 0;
std::vector<u32> g_cardMessages;

class PickupTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        w.table(25, 84).ensureRows(10);
        auto& cards = w.table(GameDataWord::cardTable, 6);
        cards.ensureRows(16);
        for (u32 r = 0; r < 16; ++r)
            cards.setU16(r, 4, 6); // six frames of signal
        cards.setU8(4, 2, 1);      // card 4 posts its message
        LoadGameData(w);
        g_windowFrames = 0;
        g_cardMessages.clear();
        FindServices f;
        f.itemWindowBusy = [] { return g_windowFrames > 0 && g_windowFrames-- > 0; };
        SetFindServices(f);
        CardSignalServices c;
        c.postMessage = [](UNIT&, u32 card) { g_cardMessages.push_back(card); };
        SetCardSignalServices(c);
        battle->mapSize = 8 | (8 << 8);
        battle->cameraSkip = 1;
        unit = &battle.Field(2, 1);
        unit->SetGridPosition(PackedCell{3, 3});
        unit->SetPerform(PerformIdle, nullptr);
        lane.Begin(unit, battle.get());
    }
    void TearDown() override {
        SetFindServices({});
        SetCardSignalServices({});
        battle_test::BattleTest::TearDown();
    }
    // Frames until the turn end's pick-ups are done.
    int Run(BattleStateJob& job, int limit = 500) {
        for (int f = 1; f <= limit; ++f) {
            job.Update();
            for (UNIT& u : battle->units)
                if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
            if (job.IsFinished()) return f;
        }
        return limit + 1;
    }
    CurrentBattle battle;
    UNIT* unit = nullptr;
    TurnContext lane;
};

TEST_F(PickupTest, AUnitOnABuffCardPicksItUpAtTheTurnEnd) {
    u32 random = 3;
    const i32 drop = PlaceBuffCard(*battle, PackedCell{3, 3}, 4, 60, &random);
    ASSERT_GE(drop, 30);
    // Another unit stands on nothing.
    UNIT& other = battle.Field(5, 1);
    other.SetGridPosition(PackedCell{6, 6});
    other.SetPerform(PerformIdle, nullptr);
    PreTurnEndJob job(battle.get(), &lane);
    EXPECT_LT(Run(job), 500);
    EXPECT_EQ(NewestCard(unit->param.ring), 4);
    EXPECT_EQ(battle->dropItems[drop].inUse, 0);
    EXPECT_EQ(g_cardMessages, std::vector<u32>{4}) << "card 4's row asks for the message";
    EXPECT_EQ(NewestCard(other.param.ring), NoNewestCard);
}

TEST_F(PickupTest, CardThirteenIsSignalledAndEmptiesTheRing) {
    u32 random = 3;
    PushCard(unit->param.ring, 1);
    PlaceBuffCard(*battle, PackedCell{3, 3}, ClearingCard, 60, &random);
    PreTurnEndJob job(battle.get(), &lane);
    EXPECT_LT(Run(job), 500);
    EXPECT_EQ(NewestCard(unit->param.ring), NoNewestCard);
}

TEST_F(PickupTest, AChestWaitsForItsItemWindowToClose) {
    DROP_ITEM& chest = battle->dropItems[3];
    chest.inUse = 1;
    chest.displayKind = 1;
    chest.SetGridPosition(PackedCell{3, 3});
    EXPECT_EQ(FindDropAtCell(*battle, PackedCell{3, 3}, DropMaskItems), -1) << "bit 0 finds treasure";
    ASSERT_EQ(FindDropAtCell(*battle, PackedCell{3, 3}, DropMaskAll), 3);
    g_windowFrames = 20;
    battle->thinkSlot = 7;
    PreTurnEndJob job(battle.get(), &lane);
    const int frames = Run(job);
    EXPECT_EQ(battle->thinkSlot, 30) << "a think ahead over the old board is dropped";
    EXPECT_GT(frames, 20);
    EXPECT_LT(frames, 500);
    EXPECT_EQ(chest.inUse, 0) << "the chest goes once the window is closed";
}

TEST_F(PickupTest, AChestsPickUpListsItsSpoilsAndWaitsForTheItemWindow) {
    DROP_ITEM& chest = battle->dropItems[3];
    chest.inUse = 1;
    chest.displayKind = 1;
    chest.lootOwner = 9;
    chest.SetGridPosition(PackedCell{3, 3});
    LootEntry e;
    e.bytes[SpoilsByte::IdLow] = 21;
    e.bytes[SpoilsByte::Owner] = 9;
    e.bytes[SpoilsByte::Collected] = 1;
    e.bytes[SpoilsByte::Quantity] = 1;
    battle->loot.entries[0] = battle->loot.entries[4] = e;
    e.bytes[SpoilsByte::IdLow] = 22;
    battle->loot.entries[2] = e;
    e.bytes[SpoilsByte::Owner] = 8; // another unit's spoils
    battle->loot.entries[3] = e;

    // Without the window the list is not shown and nothing waits for it.
    {
        PreTurnEndJob job(battle.get(), &lane);
        EXPECT_LT(Run(job), 500);
        EXPECT_EQ(chest.inUse, 0);
        EXPECT_EQ(g_battleItemListDisplay.OpenCount(), 0u);
    }

    kivo::test::RegisteredPool pool{1u << 20, "pick-up window test"};
    ks::memory::MemoryPool* const savedPool = ks::memory::GetMemoryAreaTable()[8].pool;
    ks::memory::GetMemoryAreaTable()[8].pool = pool.get();
    Kivo::Framework::InitMenuSystem();
    ASSERT_NE(DropItemMenu::Create(), nullptr);
    DropItemMenu& window = *DropItemMenu::Get();
    DROP_ITEM& second = battle->dropItems[4];
    second.inUse = 1;
    second.displayKind = 1;
    second.lootOwner = 9;
    second.SetGridPosition(PackedCell{3, 3});
    PreTurnEndJob job(battle.get(), &lane);
    int frames = 0;
    for (; frames < 300; ++frames) {
        job.Update();
        for (UNIT& u : battle->units)
            if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
        if (window.closed == 0) window.Send(Kivo::Framework::WindowMsgId::Update);
        if (job.IsFinished()) break;
    }
    EXPECT_FALSE(job.IsFinished()) << "the window waits for the player";
    EXPECT_EQ(g_battleItemListDisplay.OpenCount(), 1u);
    ASSERT_EQ(window.items.count, 2);
    EXPECT_EQ(window.items.entries[0].id, 21);
    EXPECT_EQ(window.items.entries[0].quantity, 2);
    EXPECT_EQ(window.items.entries[1].id, 22);
    EXPECT_EQ(window.items.autoFrames, 0);
    EXPECT_EQ(window.items.noFocus, 0);

    Kivo::Framework::GetMenuInputState()->trigger = 0x1;
    window.Send(Kivo::Framework::WindowMsgId::Input);
    *Kivo::Framework::GetMenuInputState() = {};
    for (int i = 0; i < 5 && window.closed == 0; ++i)
        Kivo::Framework::MenuWindow::UpdateTransition(&window);
    EXPECT_LT(Run(job), 500) << "the pick-up ends once the window has closed";
    DropItemMenu::DestroyWindow();
    Kivo::Framework::ShutdownMenuSystem();
    ks::memory::GetMemoryAreaTable()[8].pool = savedPool;
}

TEST_F(PickupTest, TheTreasureUnderTheActingUnitIsDrawnOnceAndFound) {
    GameDataWriter w;
    auto& constants = w.table(54, 4);
    constants.ensureRows(200);
    constants.setI32(161, 0, 80);
    constants.setI32(162, 0, 40);
    auto& treasure = w.table(46, 24);
    treasure.ensureRows(3);
    for (u32 col = 0; col < 12; ++col)
        treasure.setU16(2, 2 * col, static_cast<u16>(100 + col));
    LoadGameData(w);
    unit->param.stat10 = 90;                           // the top tier: columns 8-11
    battle->specialCells[0] = SpecialCell{3, 3, 1, 2}; // needs a covered drop: there is none
    battle->specialCells[1] = SpecialCell{3, 3, 0, 2};
    battle->specialCellEnabled[0] = battle->specialCellEnabled[1] = 1;
    UNIT& enemy = battle.Field(4, 2); // only side 1 finds treasure
    enemy.SetGridPosition(PackedCell{5, 5});
    enemy.SetPerform(PerformIdle, nullptr);
    battle->specialCells[2] = SpecialCell{5, 5, 0, 2};
    battle->specialCellEnabled[2] = 1;
    battle->thinkSlot = 4;

    u32 copy = battle->random;
    const u16 expected = static_cast<u16>(108 + (BattleRandom(&copy) & 3));
    PreTurnEndJob job(battle.get(), &lane);
    EXPECT_LT(Run(job), 500);
    EXPECT_EQ(battle->specialCellEnabled[0], 1);
    EXPECT_EQ(battle->specialCellEnabled[1], 0) << "the treasure is taken";
    EXPECT_EQ(battle->specialCellEnabled[2], 1);
    EXPECT_EQ(battle->itemGet.item, expected);
    EXPECT_EQ(battle->itemGet.unit, unit);
    EXPECT_EQ(battle->thinkSlot, 30);

    battle->itemGet = ItemGetDisplay{};
    PreTurnEndJob again(battle.get(), &lane);
    EXPECT_LT(Run(again), 500);
    EXPECT_EQ(battle->itemGet.item, 0) << "a taken treasure is not found twice";

    // With a covered drop on the cell the checked entry answers too.
    DROP_ITEM& mark = battle->dropItems[5];
    mark.inUse = 1;
    mark.covered = 1;
    mark.SetGridPosition(PackedCell{3, 3});
    u16 row = 0;
    EXPECT_EQ(FindSpecialCell(battle->specialCellEnabled, *unit, PackedCell{3, 3}, *battle, &row), 0);
    EXPECT_EQ(row, 2);
}

TEST_F(PickupTest, CardsAnActionGrantedAreSignalledOverTheirUnits) {
    battle->objects.Add(unit);
    UNIT& other = battle.Field(6, 1);
    battle->objects.Add(&other);
    ActionEvaluation e;
    e.resultCount = 3;
    e.results[0].actorIndex = static_cast<i16>(unit->listIndex);
    e.results[0].grantedCard = 4;
    e.results[1].actorIndex = static_cast<i16>(other.listIndex); // granted nothing
    e.results[2].actorIndex = static_cast<i16>(0x8000);          // no actor
    e.results[2].grantedCard = 4;
    ActionBonusBuffCardVfxJob job(battle.get(), &e);
    EXPECT_LT(Run(job), 500);
    EXPECT_EQ(g_cardMessages, std::vector<u32>{4});
}

// The battle's own card signal: a card whose action names no effect waits for none; when its
// six frames of signal have run, card 4 (which asks for its message) posts pop-up 31 over its
// unit with the card, and card 3 posts nothing. No message window is open, so the job ends then.
TEST_F(PickupTest, TheBattlesCardSignalPostsTheCardsPopUpOverItsUnit) {
    InstallBattleFlowHooks();
    Kivo::Framework::MenuWindow popups;
    popups.procedure = battle_test::RecordPopup;
    SetHudPopupWindow(&popups);
    for (u32 card : {4u, 3u}) {
        SCOPED_TRACE(card);
        battle_test::g_popups.clear();
        PickupBuffCardSignalJob job(unit, card);
        int frames = 0;
        do {
            job.Update();
            ++frames;
        } while (!job.IsFinished() && frames < 100);
        EXPECT_EQ(frames, card == 4 ? 7 : 6);
        if (card == 4) {
            ASSERT_EQ(battle_test::g_popups.size(), 1u);
            const HudPopupMessage& m = battle_test::g_popups[0];
            EXPECT_EQ(m.object, unit);
            EXPECT_EQ(m.kind, 31u);
            EXPECT_EQ(m.value, 4u);
            EXPECT_EQ(m.anchor, 1u);
        } else {
            EXPECT_TRUE(battle_test::g_popups.empty());
        }
    }
    SetHudPopupWindow(nullptr);
}

TEST_F(PickupTest, ASignalRunsDownTwiceAsFastUnderFastForward) {
    for (u8 ff : {0, 1}) {
        g_battleManager.fastForward = ff;
        PickupBuffCardSignalJob job(unit, 3);
        int frames = 0;
        do {
            job.Update();
            ++frames;
        } while (!job.IsFinished() && frames < 100);
        EXPECT_EQ(frames, ff ? 3 : 6);
    }
    g_battleManager.fastForward = 0;
}

} // namespace
