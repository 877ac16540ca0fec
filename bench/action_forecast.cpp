// The action forecast as the HUD and the computer side use it: one unit's attack previewed
// against every other unit of a 30-unit battle (no random state), in forecasts per second; and
// the quick effect estimate the computer side and the equipment chooser use, on the same sword
// pairs, in estimates per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/EffectEstimate.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

struct Fixture {
    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    ForecastUnitStates states;
    ACTION_REF sword{};
    ACTION_REF spell{};

    Fixture() {
        ks::memory::MemorySys::getInstance();
        if (!ks::memory::GetAreaPool(Ov::Memory::MS_TEXT)) SetupMemoryAreas();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(4);
        items.setU8(1, 2, 1);  // a sword
        items.setU8(1, 17, 2); // hit row 2
        items.setU8(1, 18, 2); // damage row 2
        items.setU8(1, 25, 30);
        auto& hit = w.table(21, 280);
        hit.ensureRows(4);
        hit.setI16(2, 2 * 113, 8000);
        hit.setI16(2, 0, 10);
        auto& damage = w.table(22, 280);
        damage.ensureRows(4);
        damage.setI16(2, 0, 100);
        damage.setI16(3, 2, 50);
        auto& actions = w.table(18, 180);
        actions.ensureRows(3);
        actions.setU8(2, 42, 18); // a status spell: status 20 for 3 turns, then damage
        actions.setU16(2, 44, 20);
        actions.setU8(2, 46, 26);
        actions.setU8(2, 47, 2);
        actions.setU8(2, 48, 80);
        actions.setU8(2, 50, 4);
        actions.setU16(2, 52, 3);
        actions.setU8(2, 68, 1);
        actions.setU8(2, 72, 26);
        actions.setU8(2, 73, 0);
        actions.setU8(2, 75, 2);
        actions.setU8(2, 76, 3);
        actions.setU8(2, 77, 2);
        actions.setU8(2, 18, 26);
        auto& c = w.table(54, 4);
        c.ensureRows(320);
        c.setI32(94, 0, 100);
        c.setI32(81, 0, 99);
        w.table(20, 125).ensureRows(89);
        const kivo::tools::Bytes bytes = w.build();
        g_battleDataManager.Load(bytes.data(), bytes.size());
        battle->mapSize = 32 | (32 << 8);
        for (int i = 0; i < BattleUnitCount; ++i) {
            UNIT& u = battle->units[i];
            u.Reset(battle.get());
            u.inUse = 1;
            u.battle = battle.get();
            u.slot = static_cast<u8>(i);
            u.param.side = static_cast<u8>(i < 15 ? 1 : 2);
            u.param.derived[0] = 500;
            u.param.pool0 = 500;
            u.param.statBlock[0][2] = 300;
            u.param.equipment.itemIds[0] = 1;
            u.cell = PackedCell{static_cast<u16>(i % 6 * 3), static_cast<u16>(i / 6 * 3)};
            battle->objects.Add(&u);
        }
        sword.kind = 2;
        sword.id = 1;
        spell.kind = 3;
        spell.id = spell.derived = 2;
    }
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

void RunPreview(benchmark::State& state, const ACTION_REF& action) {
    Fixture& f = TheFixture();
    UNIT& actor = f.battle->units[0];
    for (auto _ : state) {
        BuildForecastUnitStates(f.states, f.battle->units, nullptr, nullptr);
        ForecastContext context{f.battle.get(), nullptr, &f.states, nullptr, 0, 0};
        for (int t = 1; t < BattleUnitCount; ++t) {
            UNIT& target = f.battle->units[t];
            ActionResult result;
            InitActionResult(result);
            ActionUse use;
            use.action = &action;
            const bool any = CalcActionForecast(
                result, context, ActionActorRef{&actor, actor.cell.Packed(), 0},
                ForecastTarget{&target, static_cast<i16>(target.cell.x), static_cast<i16>(target.cell.y)}, use);
            benchmark::DoNotOptimize(any);
            benchmark::DoNotOptimize(result.entries[0].targetOutcome.amount);
        }
    }
    state.SetItemsProcessed(state.iterations() * (BattleUnitCount - 1));
}

void BM_ForecastSwordPreview(benchmark::State& state) {
    RunPreview(state, TheFixture().sword);
}
void BM_ForecastStatusSpellPreview(benchmark::State& state) {
    RunPreview(state, TheFixture().spell);
}

void BM_EstimateSword(benchmark::State& state) {
    Fixture& f = TheFixture();
    UNIT& actor = f.battle->units[0];
    EffectEstimateContext context;
    context.reference = f.sword;
    context.id = f.sword.id;
    context.category = 1;
    for (auto _ : state) {
        for (int t = 1; t < BattleUnitCount; ++t)
            benchmark::DoNotOptimize(EstimateActionEffect(&actor, &f.battle->units[t], 2, context, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * (BattleUnitCount - 1));
}

} // namespace

BENCHMARK(BM_ForecastSwordPreview);
BENCHMARK(BM_ForecastStatusSpellPreview);
BENCHMARK(BM_EstimateSword);
BENCHMARK_MAIN();
