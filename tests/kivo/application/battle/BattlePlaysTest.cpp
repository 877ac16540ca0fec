#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "BattleTestSupport.h"
#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/BattleEndRecords.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/FrontlineJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/threading/KestoThreadManager.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;
namespace Button = Kivo::Framework::MenuButton;

namespace {

// A whole battle on the turn loop: one player unit, whose turns a scripted pad plays through
// the battle command panel over the real menu system, against two computer units that think on
// background-task slot 0. Flat 8 x 8 map, one-cell weapons, a move of 4, the camera skipped; the
// battle's own end check decides it.
class BattlePlaysTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        Kivo::Framework::CreateMenuCursor(nullptr);
        MenuHelp::CreateAll();
        battle_test::WriteOneCellWeaponData(w, 20);
        auto& classes = w.table(16, 128);
        classes.ensureRows(4);
        classes.setU8(0, 86, 5); // an allowance of 5: a move of four cells
        classes.setU16(0, 64, 50); // the wait a turn leaves (the same for every unit)
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& items = w.table(13, 152);
        items.setU8(3, 19, 1); // the weapon's strike: power 30, always landing
        items.setU8(3, 21, 100);
        items.setU8(3, 22, 3);
        items.setU8(3, 23, 30);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(0, 0, 1);
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.ensureRows(100);
        for (u32 row : {1u, 7u}) {
            params.setI16(row, 2, 100); // damage
            params.setI16(row, 8, 50);  // defeat
            params.setI16(row, 42, 10); // toward the enemy
            params.setI16(row, 40, 5);  // keep moves in hand
        }
        LoadGameData(w);
        ResetAiThinkContext(g_aiThinkContext);
        ASSERT_TRUE(CreateBackgroundTasks());
    }
    void TearDown() override {
        CancelAiThink(g_aiThinkContext);
        DestroyBackgroundTasks();
        ResetAiThinkContext(g_aiThinkContext);
        DestroyBattleCommandMenus();
        Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
        MenuHelp::DestroyAll();
        Kivo::Framework::DestroyMenuCursor();
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        battle_test::BattleTest::TearDown();
    }

    static void Map(Battle& b) {
        b.mapSize = 8 | (8 << 8);
        b.grid.Clear();
        b.grid.size = b.mapSize;
        b.cameraSkip = 1;
        b.noCamera = 1;
    }
    static UNIT& Place(CurrentBattle& cb, int slot, int side, PackedCell cell, bool computer, u16 hp) {
        UNIT& u = cb.Field(slot, side);
        u.param.derived[0] = u.param.pool0 = hp;
        u.param.derived[1] = u.param.pool1 = 50;
        u.param.equipment.itemIds[0] = 3;
        u.param.blockCHead = computer ? 1 : 0;
        u.aiBlock[0] = computer ? 1 : 0;
        u.unitKind = static_cast<u8>(side); // what the end check counts
        u.SetGridPosition(cell);
        u.SetPerform(PerformIdle, nullptr);
        cb->objects.Add(&u);
        return u;
    }

    // What a scripted player does on one frame; the pad's presses go in through the menu input
    // state, the panel's commands as its buttons decide them.
    class Pad {
    public:
        explicit Pad(Battle& b) : b(b) {}
        // Answers the buttons pressed on this frame, deciding a panel command itself.
        u32 Step() {
            const UNIT* actor = b.actingUnit;
            if (actor == nullptr || b.computerControlled != 0 || actor->param.side != 1) return 0;
            if (PanelOpen() && InRow(5)) {
                // The command root takes input a few frames after the panel comes back.
                if (++settle < 8) return 0;
                settle = 0;
                const UNIT* foe = NearestFoe(*actor);
                if (foe != nullptr && Distance(actor->cell, foe->cell) == 1 &&
                    (b.controlFlags & ControlBit::Acted) == 0) {
                    ++attacks;
                    target = foe->cell;
                    g_battleCommandMain->CloseNow();
                    g_battleCommandMain->decided = CommandRef{21, 3, 0}; // the weapon's attack
                    g_battleCommandMain->state = BattleCommandMain::StateDecided;
                    g_contextMenu->PollDecided();
                    return 0;
                }
                if (foe != nullptr && (b.controlFlags & ControlBit::Moved) == 0 && !moveRefused &&
                    Lists(BattleCommand::Move)) {
                    goal = MoveGoal(*actor, *foe);
                    moveFrames = 0;
                    Decide(BattleCommand::Move);
                    return 0;
                }
                Decide(BattleCommand::Wait);
                return 0;
            }
            settle = 0;
            if (InRow(6)) {
                // A destination the area refuses is given up after a while: the turn waits instead.
                if (++moveFrames > 30) {
                    moveRefused = true;
                    return Button::Cancel;
                }
                return Toward(goal);
            }
            if (InRow(8)) return Toward(target);
            if (InRow(16)) {
                moveRefused = false;
                return Button::Decide;
            }
            if (InRow(4)) return Button::Decide; // free mode: the unit's own cell opens the panel
            return 0;
        }

        int attacks = 0;

    private:
        bool InRow(i32 row) const {
            const BattleControlMode* m = GetBattleControlMode(row);
            const BattleControlMode& c = b.controlMode;
            return m != nullptr && c.w0 == m->w0 && c.w1 == m->w1 && c.w2 == m->w2 && c.w3 == m->w3 && c.w4 == m->w4 &&
                   c.w5 == m->w5 && c.b0 == m->b0 && c.b1 == m->b1;
        }
        static bool PanelOpen() {
            return g_contextMenu != nullptr && g_contextMenu->state == ContextMenu::StateOpen &&
                   g_battleCommandMain != nullptr &&
                   g_battleCommandMain->openState == Kivo::Framework::MenuCommandPanel::Active;
        }
        static bool Lists(i16 command) { return g_battleCommandMain->FindEntryByCommand(command).index >= 0; }
        static void Decide(i16 command) {
            const Kivo::Framework::PanelCursor at = g_battleCommandMain->FindEntryByCommand(command);
            if (at.index < 0) return;
            g_battleCommandMain->SetCursorMemory(at, false);
            g_battleCommandMain->DecideEntry(at);
        }
        static int Distance(PackedCell a, PackedCell c) { return std::abs(a.x - c.x) + std::abs(a.y - c.y); }
        const UNIT* NearestFoe(const UNIT& actor) const {
            const UNIT* best = nullptr;
            for (const UNIT& u : b.units)
                if (u.inUse != 0 && u.param.side == 2 && IsUnitAbleToAct(&u) &&
                    (best == nullptr || Distance(actor.cell, u.cell) < Distance(actor.cell, best->cell)))
                    best = &u;
            return best;
        }
        bool Free(int x, int y, const UNIT& actor) const {
            for (const UNIT& u : b.units)
                if (&u != &actor && u.inUse != 0 && u.param.withdrawn == 0 && u.cell.x == x && u.cell.y == y)
                    return false;
            return true;
        }
        // The free cell within the move that comes closest to the foe (the nearest to the unit
        // on a tie).
        PackedCell MoveGoal(const UNIT& actor, const UNIT& foe) const {
            PackedCell best = actor.cell;
            int bestFoe = Distance(actor.cell, foe.cell), bestOwn = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const PackedCell c{static_cast<u16>(x), static_cast<u16>(y)};
                    const int own = Distance(actor.cell, c), toFoe = Distance(c, foe.cell);
                    if (own > 4 || toFoe == 0 || !Free(x, y, actor)) continue;
                    if (toFoe < bestFoe || (toFoe == bestFoe && own < bestOwn)) {
                        best = c;
                        bestFoe = toFoe;
                        bestOwn = own;
                    }
                }
            return best;
        }
        // One press that brings the map cursor a cell nearer `cell`, or the decide once there.
        u32 Toward(PackedCell cell) const {
            const PackedCell at = b.cursorCell;
            if (at.x < cell.x) return Button::Right;
            if (at.x > cell.x) return Button::Left;
            if (at.y < cell.y) return Button::Down;
            if (at.y > cell.y) return Button::Up;
            return Button::Decide;
        }

        Battle& b;
        int settle = 0;
        int moveFrames = 0;
        bool moveRefused = false;
        PackedCell goal{};
        PackedCell target{};
    };

    static u64 Digest(const Battle& b) {
        u64 h = 1469598103934665603ull;
        auto mix = [&](u64 v) { h = (h ^ v) * 1099511628211ull; };
        mix(b.random);
        mix(b.turnCounter);
        mix(b.totalTicks);
        mix(b.endState.ended);
        for (const UNIT& u : b.units) {
            mix(u.inUse);
            mix(u.cell.Packed());
            mix(u.facing);
            mix(u.param.pool0);
            mix(u.param.pool1);
            mix(u.param.withdrawn);
            for (u8 v : u.param.status.bytes)
                mix(v);
        }
        return h;
    }

    struct Outcome {
        int frames = 0; // 0: no end within the bound
        u8 ended = 0;
        int turns = 0;
        int playerAttacks = 0;
        int computerTurns = 0;
        u64 digest = 0;
    };
    // Plays the battle from its first turn until its end check decides it.
    static Outcome Play() {
        Outcome out;
        CurrentBattle cb;
        Map(*cb);
        Map(cb.Scratch());
        Place(cb, 0, 1, PackedCell{1, 1}, false, 120);
        Place(cb, 1, 2, PackedCell{6, 1}, true, 40);
        Place(cb, 2, 2, PackedCell{6, 5}, true, 40);
        cb->endState.endRule = 1;
        cb->random = 4242;
        ResetBattleJobStack(*cb);
        Pad pad(*cb);
        u32 counter = g_aiThinkContext.output.counter;
        for (int frame = 1; frame <= 40000; ++frame) {
            // A think or frontline analysis still running gets the time it needs, so the frames
            // do not depend on the machine's speed.
            for (int i = 0; i < 10000 && (IsAiThinkBusy(g_aiThinkContext) || !IsBackgroundTaskDone(FrontlineTaskSlot));
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The output is read only while no think runs.
            if (!IsAiThinkBusy(g_aiThinkContext) && g_aiThinkContext.output.counter != counter) {
                counter = g_aiThinkContext.output.counter;
                ++out.computerTurns;
            }
            Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
            Kivo::Framework::g_menuInputState.trigger = pad.Step();
            cb->grid.Rebuild(cb->objects);
            cb->jobRoot.Update();
            for (UNIT& u : cb->units)
                if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
            Kivo::Framework::UpdateMenuLayer(0, true, false);
            if (cb->endState.ended != 0) {
                out.frames = frame;
                break;
            }
        }
        CancelAiThink(g_aiThinkContext);
        DestroyBattleCommandMenus();
        out.ended = cb->endState.ended;
        out.turns = cb->turnCounter;
        out.playerAttacks = pad.attacks;
        out.digest = Digest(*cb);
        return out;
    }

    GameDataWriter w;
    Ov::Threading::Kesto::KestoThreadManager threads;
    kivo::test::RegisteredPool pool{8u << 20, "battle plays test"};
    ks::memory::MemoryPool* savedPool = nullptr;
};

TEST_F(BattlePlaysTest, PlayerAndComputerTurnsPlayToTheBattlesEndTheSameWayTwice) {
    const Outcome first = Play();
    ASSERT_GT(first.frames, 0) << "no end within the bound; " << first.turns << " turns";
    EXPECT_TRUE(first.ended == 1 || first.ended == 2);
    EXPECT_GT(first.playerAttacks, 0);
    EXPECT_GT(first.computerTurns, 0);
    const Outcome second = Play();
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_EQ(second.ended, first.ended);
    EXPECT_EQ(second.turns, first.turns);
    EXPECT_EQ(second.digest, first.digest);
}

} // namespace
