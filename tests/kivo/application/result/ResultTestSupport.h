#pragma once
// What the result tests share: quiet stage services (every call answers at once and records
// nothing; a test replaces the calls it watches), the level table, the menu memory the windows
// run in, a window's frame step and a battle with the result's input wired to it.
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/result/BattleResultManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "support/RegisteredPool.h"
#include "writers/GameDataWriter.h"

namespace result_test {

inline Kivo::Application::BattleResultStageServices QuietStageServices() {
    Kivo::Application::BattleResultStageServices s;
    s.stream0Stopped = [] { return true; };
    s.stopMusic = [] {};
    s.playResultMusic = [](int) {};
    s.effectCreate = [](u32, u32) { return 0x2000'0001u; };
    s.effectLoadState = [](u32) { return 2; };
    s.effectStart = [](u32) {};
    s.effectEntry = [](u32, i32) {};
    s.fade = [](int, u32, u32, u32) {};
    s.fadeCut = [](int, u32, u32, u32) {};
    s.fadesFinished = [] { return true; };
    s.timingRow = [](int) { return 0; };
    s.report = [](const char*) {};
    s.effectOnEvent = [](u32, void (*)(u32, int)) {};
    return s;
}

// The level table with `rows` rows: level r + 2 needs (r + 1) * 100 points.
inline void WriteLevelTable(kivo::tools::GameDataWriter& w, u32 rows) {
    auto& levels = w.table(Kivo::Application::GameDataWord::levelTable, 4);
    levels.ensureRows(rows);
    for (u32 r = 0; r < rows; ++r)
        levels.setU32(r, 0, (r + 1) * 100);
    levels.setCount(rows);
}

// A pool of its own for the menu area: Start puts it in and starts the menu system, Stop shuts
// the menu system down and gives the area its pool back.
class MenuMemory {
public:
    explicit MenuMemory(const char* name) : pool{8u << 20, name} {}
    void Start() {
        saved_ = AreaPool();
        AreaPool() = pool.get();
        Kivo::Framework::InitMenuSystem();
    }
    void Stop() {
        Kivo::Framework::ShutdownMenuSystem();
        AreaPool() = saved_;
    }

    kivo::test::RegisteredPool pool;

private:
    static ks::memory::MemoryPool*& AreaPool() { return ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool; }
    ks::memory::MemoryPool* saved_ = nullptr;
};

// `n` frames of a window: its update, then its open or close transition.
template <class W> void Step(W& w, int n = 1) {
    for (int i = 0; i < n; ++i) {
        w.Send(Kivo::Framework::WindowMsgId::Update);
        Kivo::Framework::MenuWindow::UpdateTransition(&w);
    }
}

// A decide press.
inline Kivo::Framework::MenuInputState Press() {
    Kivo::Framework::MenuInputState in;
    in.trigger = 1;
    return in;
}

// A battle with the result's input wired to it (the army, accounts, logs and stage of the
// fixture), in its own menu memory, with the quiet stage services. The tear-down destroys the
// manager and takes the window makers back out.
class ResultTest : public battle_test::BattleTest {
protected:
    explicit ResultTest(const char* poolName) : menuMemory(poolName) {}
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        menuMemory.Start();
        Kivo::Application::SetBattleResultStageServices(QuietStageServices());
        input.battle = battle.get();
        input.army = &Kivo::Application::g_army;
        input.accounts = &accounts;
        input.logs = &logs;
        input.stage = &stage;
    }
    void TearDown() override {
        using Kivo::Application::BattleResultManager;
        BattleResultManager::DestroyManager();
        // The result put the battle HUD away; the HUD's teardown would end that.
        Kivo::Application::EndBattleHudPutAway();
        BattleResultManager::createResultWindows = nullptr;
        BattleResultManager::releaseResultWindows = nullptr;
        Kivo::Application::SetBattleResultStageServices({});
        menuMemory.Stop();
        battle_test::BattleTest::TearDown();
    }

    MenuMemory menuMemory;
    battle_test::CurrentBattle battle;
    Kivo::Application::ArmyResultState accounts;
    Kivo::Application::BattleResultLogs logs;
    Kivo::Application::StageResultInfo stage;
    Kivo::Application::BattleResultInput input;
};

} // namespace result_test
