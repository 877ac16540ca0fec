#include "kivo/application/ai/AiBackgroundThink.h"

#include <cstring>

#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiTurnPrep.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/CharacterStory.h"
#include "nn/os/SteppedClock.h"

namespace Kivo::Application {

namespace {

// The think thread's own evaluation records; what the think keeps lives in the think context,
// which the main thread touches only while no think runs. The searches' cell map is per thread.
AiPlanState g_threadPlanState;

bool SlotsReady() {
    return g_backgroundTaskSlots != nullptr && g_backgroundTaskSlots->setUpWord == 2;
}

} // namespace

u32 CalcBattleSignature(const Battle& battle) {
    u32 sum = battle.random;
    for (const UNIT& u : battle.units) {
        if (!IsUnitActive(&u)) continue;
        sum += static_cast<u32>(static_cast<i32>(static_cast<i16>(u.cell.x)));
        sum += static_cast<u32>(static_cast<i32>(static_cast<i16>(u.cell.y)));
        sum += u.facing;
        const u8* p = reinterpret_cast<const u8*>(&u.param);
        for (int i = 0; i < 8; ++i)
            sum += p[i];
    }
    return sum;
}

void PrepareAiThink(AiThinkContext& c, u8 slot) {
    Battle* scratch = GetScratchBattle();
    c.unitSlot = slot;
    c.unit = scratch != nullptr && slot < BattleUnitCount ? &scratch->units[slot] : nullptr;
    c.paramRow = nullptr;
    std::memset(c.params, 0, sizeof c.params);
    if (c.unit != nullptr) {
        const u8 type = GetAiType(*c.unit);
        const u32 row = c.unit->HasStatus(5) || type == 0 ? AiDefaultParamRow : type;
        const DataRow data = g_battleDataManager.Entry(AiTable::params).RowOrFirst(row);
        c.paramRow = data.data();
        data.CopyTo(c.params, sizeof c.params);
    }
    c.linkValue = c.unit != nullptr ? static_cast<u16>(UnitLinkActionValue(c.unit->param)) : 0;
    c.thinkRandom = scratch != nullptr ? scratch->random : 0;
    c.battleSignature = scratch != nullptr ? CalcBattleSignature(*scratch) : 0;
}

bool IsAiThinkBusy(const AiThinkContext& c) {
    if (c.busy.load(std::memory_order_acquire) == 1) return true;
    // With one game step per display frame a think is seen done from the step after its post
    // on, however fast the machine ran it.
    return nn::os::host::IsSteppedClock() && SlotsReady() && !IsBackgroundTaskDone(AiThinkTaskSlot);
}

void CancelAiThink(AiThinkContext& c) {
    if (c.busy.load(std::memory_order_acquire) == 0) return;
    // The task cannot be stopped part-way: wait for its run to end.
    if (SlotsReady()) JoinBackgroundTask(AiThinkTaskSlot);
    c.unit = nullptr;
    c.unitSlot = AiNoSlot;
    c.busy.store(0, std::memory_order_release);
}

void RequestAiThink(AiThinkContext& c, u8 slot) {
    CancelAiThink(c);
    // A think that cannot run (no unit in the slot) leaves no command, never the last one.
    ClearUnitWork(c.output.command);
    c.busy.store(1, std::memory_order_relaxed);
    PrepareAiThink(c, slot);
    if (SlotsReady()) {
        // The thread start publishes everything written above to the think.
        if (PostBackgroundTask(AiThinkTaskSlot, AiThinkTask)) return;
        // A slot still held by a finished run's function: wait for it and post again.
        JoinBackgroundTask(AiThinkTaskSlot);
        if (PostBackgroundTask(AiThinkTaskSlot, AiThinkTask)) return;
    }
    AiThinkTask(nullptr);
}

void AiThinkTask(void*) {
    AiThinkContext& c = g_aiThinkContext;
    Battle* scratch = GetScratchBattle();
    UNIT* unit = c.unit;
    if (scratch != nullptr && unit != nullptr) {
        const ScopedThinkBattle own(scratch);
        // The plan writes the command (and counts it) in the context's output.
        ThinkUnitTurn(g_threadPlanState, *scratch, *unit);
        std::memcpy(c.output.aiMemory, unit->aiMemory, sizeof c.output.aiMemory);
    }
    // Last, so that a reader that sees 0 also sees the output.
    c.busy.store(0, std::memory_order_release);
}

void KickAiThink(Battle& battle, UNIT& unit) {
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, unit);
    if (lasting.computerControlled == 0) return;
    AiThinkContext& c = g_aiThinkContext;
    if (battle.thinkSlot != NoThinkSlot) {
        if (c.unitSlot == unit.slot) return; // the think ahead is for this unit
        CancelAiThink(c);
        battle.thinkSlot = NoThinkSlot;
    }
    RestartAiThink(unit.slot);
}

void RestartAiThink(u8 slot) {
    AiThinkContext& c = g_aiThinkContext;
    CancelAiThink(c);
    Battle* scratch = GetScratchBattle();
    Battle* live = g_battleManager.battles != nullptr ? &g_battleManager.battles[0] : nullptr;
    if (scratch == nullptr || live == nullptr) {
        // Nothing to think on: a later turn of the same slot must not play the last command.
        ClearUnitWork(c.output.command);
        return;
    }
    InitAiThinkContext(scratch, live);
    if (slot < BattleUnitCount) {
        u32 random = scratch->random;
        PrepareUnitTurn(*scratch, scratch->units[slot], &random);
        scratch->random = random;
    }
    RequestAiThink(c, slot);
}

} // namespace Kivo::Application
