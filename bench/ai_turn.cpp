// One computer turn's whole think as the battle runs it: the live battle copied into the
// scratch battle, the unit's turn begun there, the think posted to background-task slot 0 and
// waited for (a 2-against-2 fixture battle on an 8 x 8 map, the unit moving in and striking).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

struct Fixture {
    std::unique_ptr<Battle[]> battles{new Battle[3]};
    Ov::Threading::Kesto::KestoThreadManager threads;
    bool ready = false;

    Fixture() {
        ks::memory::MemorySys::getInstance();
        if (!ks::memory::GetAreaPool(Ov::Memory::MS_TEXT)) SetupMemoryAreas();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(3, 2, 4); // a one-cell weapon with a second strike of power 30
        items.setU8(3, 19, 1);
        items.setU8(3, 21, 100);
        items.setU8(3, 22, 3);
        items.setU8(3, 23, 30);
        auto& cat = w.table(43, 8);
        cat.ensureRows(8);
        cat.setU8(4, 0, 1);
        cat.setU8(4, 2, 1);
        auto& actions = w.table(18, 180);
        actions.ensureRows(20);
        actions.setU8(3, 0, 1);
        actions.setU8(3, 1, 2);
        actions.setU8(3, 2, 1);
        w.table(20, 125).ensureRows(89);
        auto& c = w.table(54, 4);
        c.ensureRows(320);
        c.setI32(10, 0, 100);
        c.setI32(94, 0, 100);
        w.table(27, 110).ensureRows(100);
        auto& classes = w.table(16, 128);
        classes.ensureRows(4);
        classes.setU8(0, 86, 5);
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(0, 0, 1);
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.ensureRows(100);
        for (u32 row : {1u, 7u}) {
            params.setI16(row, 2, 100);
            params.setI16(row, 8, 50);
            params.setI16(row, 42, 10);
            params.setI16(row, 40, 5);
        }
        const kivo::tools::Bytes bytes = w.build();
        g_battleDataManager.Load(bytes.data(), bytes.size());
        for (int i = 0; i < 3; ++i) {
            battles[i].index = i;
            battles[i].mapSize = 8 | (8 << 8);
            battles[i].grid.Clear();
            battles[i].grid.size = battles[i].mapSize;
        }
        g_battleManager.battles = battles.get();
        g_battleManager.current = 0;
        Battle& live = battles[0];
        const PackedCell cells[4] = {{1, 1}, {1, 5}, {4, 1}, {6, 6}};
        for (int i = 0; i < 4; ++i) {
            UNIT& u = live.units[i];
            u.Reset(&live);
            u.inUse = 1;
            u.battle = &live;
            u.slot = static_cast<u8>(i);
            u.param.side = static_cast<u8>(i < 2 ? 2 : 1);
            u.param.derived[0] = u.param.pool0 = 100;
            u.param.derived[1] = u.param.pool1 = 50;
            u.param.equipment.itemIds[0] = 3;
            u.param.blockCHead = 1;
            u.aiBlock[0] = 1;
            u.SetGridPosition(cells[i]);
            live.objects.Add(&u);
        }
        live.grid.Rebuild(live.objects);
        ResetAiThinkContext(g_aiThinkContext);
        ready = CreateBackgroundTasks();
    }
};

Fixture& GetFixture() {
    static Fixture f;
    return f;
}

void BM_AiTurnThinkInBackground(benchmark::State& s) {
    Fixture& f = GetFixture();
    if (!f.ready) {
        s.SkipWithError("no background-task slots");
        return;
    }
    for (auto _ : s) {
        RestartAiThink(0);
        while (IsAiThinkBusy(g_aiThinkContext))
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        benchmark::DoNotOptimize(g_aiThinkContext.output.command.stepCount);
    }
    s.counters["steps"] = g_aiThinkContext.output.command.stepCount;
    CancelAiThink(g_aiThinkContext);
}

} // namespace

BENCHMARK(BM_AiTurnThinkInBackground)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
