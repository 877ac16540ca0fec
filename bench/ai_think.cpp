// One computer unit's whole think on a 30-unit battle (value maps, candidate cells, every cell,
// action and target scored, the plan and its command), against the same think that rebuilds the
// value maps for every candidate cell.
#include <benchmark/benchmark.h>

#include <memory>

#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

struct Fixture {
    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    std::unique_ptr<AiPlanState> state = std::make_unique<AiPlanState>();

    Fixture() {
        ks::memory::MemorySys::getInstance();
        if (!ks::memory::GetAreaPool(Ov::Memory::MS_TEXT)) SetupMemoryAreas();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(4);
        items.setU8(1, 2, 1); // a sword with a second strike of power 30
        items.setU8(1, 19, 1);
        items.setU8(1, 21, 100);
        items.setU8(1, 22, 3);
        items.setU8(1, 23, 30);
        auto& cat = w.table(43, 8);
        cat.ensureRows(4);
        cat.setU8(1, 0, 1);
        cat.setU8(1, 2, 1);
        auto& actions = w.table(18, 180);
        actions.ensureRows(4);
        actions.setU8(1, 0, 1);
        actions.setU8(1, 1, 2);
        actions.setU8(1, 2, 1);
        auto& classes = w.table(16, 128); // an allowance of 5: a move of four cells
        classes.ensureRows(4);
        classes.setU8(0, 86, 5);
        auto& terrain = w.table(28, 32); // every cell costs 1 to enter
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& c = w.table(54, 4);
        c.ensureRows(320);
        c.setI32(94, 0, 100);
        c.setI32(81, 0, 99);
        w.table(20, 125).ensureRows(89);
        w.table(27, 110).ensureRows(100);
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.ensureRows(8);
        params.setI16(7, 2, 100);
        params.setI16(7, 8, 50);
        params.setI16(7, 42, 10);
        params.setI16(7, 40, 5);
        params.setI16(7, 54, 2);
        params.setI16(7, 56, 50);
        const kivo::tools::Bytes bytes = w.build();
        g_battleDataManager.Load(bytes.data(), bytes.size());
        battle->index = 1;
        battle->mapSize = 32 | (32 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        for (int i = 0; i < BattleUnitCount; ++i) {
            UNIT& u = battle->units[i];
            u.Reset(battle.get());
            u.inUse = 1;
            u.battle = battle.get();
            u.slot = static_cast<u8>(i);
            u.param.side = static_cast<u8>(i < 15 ? 2 : 1);
            u.param.derived[0] = u.param.pool0 = 500;
            u.param.equipment.itemIds[0] = 1;
            // Two armies facing each other across the middle of the map.
            u.cell = PackedCell{static_cast<u16>(i % 15 * 2 + 1), static_cast<u16>(i < 15 ? 12 : 17)};
            battle->objects.Add(&u);
        }
    }
};

Fixture& GetFixture() {
    static Fixture f;
    return f;
}

void Think(benchmark::State& s, bool rebuild) {
    Fixture& f = GetFixture();
    f.state->rebuildPerCandidate = rebuild ? 1 : 0;
    for (auto _ : s) {
        const AiCommand& c = ThinkUnitTurn(*f.state, *f.battle, f.battle->units[7]);
        benchmark::DoNotOptimize(&c);
    }
    s.counters["candidateCells"] = f.state->context->candidates.count;
}

void BM_AiThink(benchmark::State& s) {
    Think(s, false);
}
void BM_AiThinkRebuildingMapsPerCandidate(benchmark::State& s) {
    Think(s, true);
}

} // namespace

BENCHMARK(BM_AiThink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AiThinkRebuildingMapsPerCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
