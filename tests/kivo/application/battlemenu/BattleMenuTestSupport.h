#pragma once
// Shared set-up of the battle command menu tests: game data with skill and action rows, the
// game flags the menus read, the menu system over a pool of its own, and a unit on the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/battlemenu/CommandListEntry.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuSelectHelp.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/memory/MemoryArea.h"
#include "support/RegisteredPool.h"
#include "writers/SystemDataWriter.h"

namespace battlemenu_test {

using namespace Kivo::Application;

inline std::vector<int> g_sounds;
inline i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

// Skills (skill table, word 27) 1-9 use actions 1-9 (action table, word 18): 1 costs 5 of
// kind 1, 2 costs 8 magic points (kind 2), 3 costs 3 of kind 3, 4 is of kind 4, 5 has no cost,
// 6 costs 90 magic points. Variables 1171, 1172 and 1972 are bytes 5, 6 and 7.
class BattleMenuTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        auto& skills = w.table(27, 104);
        skills.ensureRows(500);
        for (u32 r = 1; r < 500; ++r)
            skills.setU16(r, 4, static_cast<u16>(r < 10 ? r : 5));
        skills.setU8(7, 2, 2); // named
        auto& actions = w.table(18, 180);
        actions.ensureRows(20);
        for (u32 r = 0; r < 20; ++r)
            actions.setU16(r, 144, 1); // action group 1
        const struct {
            u32 row;
            u8 kind;
            i16 cost;
        } costs[] = {{1, 1, 5}, {2, 2, 8}, {3, 3, 3}, {4, 4, 7}, {6, 2, 90}};
        for (const auto& c : costs) {
            actions.setU8(c.row, 7, c.kind);
            actions.setI16(c.row, 8, c.cost);
        }
        // Class 2 reads matrix column 2, class 3 column 3; only class 2 may use group 1.
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU8(2, 81, 2);
        classes.setU8(3, 81, 3);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(1, 2, 1);
        LoadGameData(w);
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(1171, kivo::tools::byteVariable(5));
        vars.setVariable(1172, kivo::tools::byteVariable(6));
        vars.setVariable(1972, kivo::tools::byteVariable(7));
        LoadVariables(vars);
        std::fill(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size, 0);
        battle->mapSize = 3 | (1 << 8);
        unit = &battle.Field(0, 1);
        unit->param.classId = 2;
        unit->param.pool0 = 50;
        unit->param.pool1 = 50;
        unit->cell = PackedCell{1, 0};
        Kivo::Framework::InitMenuSystem();
        Kivo::Framework::CreateMenuCursor(nullptr);
        MenuHelp::CreateAll();
        MenuSelectHelp::Create();
        Kivo::Framework::g_menuInputState = {};
        Kivo::Framework::g_menuSePlayer = RecordSound;
        g_sounds.clear();
        g_battleMenuHooks = {};
        g_commandListQueries = {};
        g_battleMenuSettingsByte = 0;
        std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
    }
    void TearDown() override {
        g_battleMenuHooks = {};
        g_commandListQueries = {};
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        Kivo::Framework::g_menuInputState = {};
        // A question a test left open goes with this test's menu system, and its dimming with
        // it, not with the next test's.
        DestroyConfirmWindow();
        while (g_menuFilter != nullptr)
            MenuFilter::Pop(0);
        DestroySelectHelp();
        MenuHelp::DestroyAll();
        Kivo::Framework::DestroyMenuCursor();
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
        battle_test::BattleTest::TearDown();
    }

    static void SetFlag(int variable, int value) { SetVariable(GameFlagWorkStore(), variable, value); }
    // Skills the unit lists, in the order given.
    void GiveSkills(std::vector<u16> ids) {
        skillIds = std::move(ids);
        g_commandListQueries.skillIds = [this](const UNIT*, u16* out, int capacity) {
            const int n = std::min(capacity, static_cast<int>(skillIds.size()));
            std::copy_n(skillIds.begin(), n, out);
            return static_cast<int>(skillIds.size());
        };
    }
    static void Frame(u32 trigger = 0) {
        Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
        const u16 source = in.source;
        in = {};
        in.source = source;
        in.trigger = in.hold = trigger;
        Kivo::Framework::UpdateMenuLayer(0, true, false);
        in.trigger = in.hold = 0;
    }

    kivo::test::RegisteredPool pool{8u << 20, "battle menu test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    kivo::tools::GameDataWriter w;
    battle_test::CurrentBattle battle;
    UNIT* unit = nullptr;
    std::vector<u16> skillIds;
};

} // namespace battlemenu_test
