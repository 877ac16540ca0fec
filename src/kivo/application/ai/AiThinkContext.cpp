#include "kivo/application/ai/AiThinkContext.h"

#include <cstring>

#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSnapshot.h"
#include "kivo/application/battle/UnitStatus.h"

namespace Kivo::Application {

AiThinkContext g_aiThinkContext;

namespace {

// The copy's buffers: a think request runs on the main thread only, after any running think
// was cancelled, so one pair serves every copy.
BattleSnapshot g_copySnapshot;
BattleSnapshotExtra g_copyExtra;

const PackedCell NoCell = PackedCell::FromPacked(0xFFFFFFFFu);

} // namespace

// The start state holds from program start.
[[maybe_unused]] const bool g_aiThinkContextReady = (InitAiGlobalData(), true);

void InitAiGlobalData() {
    ResetAiThinkContext(g_aiThinkContext);
}

void ClearAiValueMapCells(AiFloatMaps& map) {
    std::memset(map.maps, 0, sizeof map.maps);
    map.current = 0;
}

void ClearAiValueMap(AiFloatMaps& map) {
    ClearAiValueMapCells(map);
    map.weights[0] = map.weights[1] = 0.2f;
    ClearAiValueMapCells(map);
}

void ResetAiCellGrid(AiCellList& grid) {
    std::memset(static_cast<void*>(grid.cells), 0, sizeof grid.cells);
    grid.count = 0;
    std::memset(grid.cellValue, 0xFF, sizeof grid.cellValue);
    grid.reachBits = CellBitMap{};
    grid.threatBits = CellBitMap{};
    grid.zoneBits = CellBitMap{};
}

void ClearUnitWork(AiCommand& command) {
    std::memset(static_cast<void*>(&command), 0, sizeof command);
    command.actor = 30;
    command.target = 30;
}

void ResetAiThinkContext(AiThinkContext& c) {
    c.busy.store(0, std::memory_order_relaxed);
    c.unitSlot = AiNoSlot;
    c.unit = nullptr;
    c.paramRow = nullptr;
    std::memset(c.params, 0, sizeof c.params);
    ClearUnitWork(c.output.command);
    c.output.command.targetCell = NoCell;
    c.output.command.tacticCell = NoCell;
    std::memset(c.output.aiMemory, 0, sizeof c.output.aiMemory);
    c.output.counter = 0;
    ResetAiCellGrid(c.candidates);
    std::memset(c.unitEval, 0, sizeof c.unitEval);
    std::memset(c.cellMaps, 0, sizeof c.cellMaps);
    std::memset(&c.threat, 0, sizeof c.threat);
    std::memset(c.sides, 0, sizeof c.sides);
    for (AiSideTally& t : c.sides)
        t.lowestAiByte7 = 255;
    std::memset(&c.objective, 0, sizeof c.objective);
    c.thinkMode = 0;
    c.thinkRandom = 0;
    c.battleSignature = 0;
    std::memset(&c.distance, 0, sizeof c.distance);
    ClearAiValueMap(c.floatMaps);
    std::memset(static_cast<void*>(&c.goalWork), 0, sizeof c.goalWork);
    std::memset(c.byteMaps, 0, sizeof c.byteMaps);
    std::memset(c.reachWork, 0, sizeof c.reachWork);
    for (int i = 0; i < 3; ++i)
        InitSquadRecord(c.squads[i], i + 1);
    g_thinkingUnitMask = 0;
}

u8 GetAiType(const UNIT& unit) {
    return unit.aiBlock[0];
}

bool IsAiControlledUnit(const UNIT& unit) {
    return HasLastingStatus5(unit) || GetAiType(unit) != 0;
}

bool InitAiThinkContext(Battle* destination, Battle* source) {
    if (destination == nullptr || source == nullptr || destination == source) return false;
    CaptureBattleSnapshot(*source, g_copySnapshot, &g_copyExtra);
    LoadBattleSnapshot(*destination, g_copySnapshot, &g_copyExtra, false);
    // What the snapshot does not carry but the think reads: the summoned units per force and
    // the stage's objective cell.
    std::memcpy(destination->forceSpawned, source->forceSpawned, sizeof destination->forceSpawned);
    std::memcpy(destination->summonedUnits, source->summonedUnits, sizeof destination->summonedUnits);
    destination->objectiveCell = source->objectiveCell;
    // The story names the battle's objective: read here, on the main thread, for the think.
    ReadBattleVictory(*destination);
    // The weather step of a prepared turn reads the stage's rule and the weather's state.
    destination->ruleSetup = source->ruleSetup;
    destination->endState.weatherMode = source->endState.weatherMode;
    destination->endState.era = source->endState.era;
    UNIT* turn = source->currentUnit;
    if (turn != nullptr && turn >= source->units && turn < source->units + BattleUnitCount) {
        UNIT& own = destination->units[turn - source->units];
        destination->currentUnit = &own;
        destination->computerControlled = IsAiControlledUnit(own) ? 1 : 0;
    }
    return true;
}

Battle* GetScratchBattle() {
    return g_battleManager.battles != nullptr ? &g_battleManager.battles[1] : nullptr;
}

int GetThirdSideStance(const BattleRelationRecord& r, int x, const int* ruleValue) {
    switch (r.thirdSideMode) {
    case 0:
    case 1:
        return 1;
    case 2:
        return x == 1 ? (r.favourSet ? 1 : -1) : 1;
    case 3:
        return x == 1 ? 1 : (r.favourSet ? 1 : -1);
    case 4:
        return r.favourSet && r.favouredSide == x ? 1 : -1;
    case 5: {
        const int q = (ruleValue != nullptr ? *ruleValue : 0) / 20;
        if (r.balance >= q) return x == 1 ? 1 : 0;
        if (r.balance > -q) return -1;
        return x != 1 ? 1 : 0;
    }
    default:
        return -1;
    }
}

int GetSideRelation(const BattleRelationRecord& r, int a, int b, const int* ruleValue) {
    if (a == b) return 0;
    if (a == 1 || a == 2) return b == 3 ? GetThirdSideStance(r, a, ruleValue) : 1;
    if (a == 3) return GetThirdSideStance(r, b, ruleValue);
    return -1;
}

int GetUnitRelation(const BattleRelationRecord& r, const UNIT* a, const UNIT* b, const int* ruleValue) {
    int rel = GetSideRelation(r, a->param.side, b->param.side, ruleValue);
    if (a != b && a->HasStatus(5)) {
        if (rel == 1)
            rel = 0;
        else if (rel == 0)
            rel = 1;
    }
    return rel;
}

int GetEnemySide(const BattleRelationRecord& r, const UNIT* unit, const int* ruleValue) {
    switch (unit->param.side) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        if (GetThirdSideStance(r, 1, ruleValue) == 1) return 1;
        if (GetThirdSideStance(r, 2, ruleValue) == 1) return 2;
        return 0;
    default:
        return 0;
    }
}

int GetBattleUnitRelation(const UNIT& a, const UNIT& b) {
    const int ruleValue = g_aiThinkContext.sides[3].sumMaxHp;
    static const BattleRelationRecord none{};
    const BattleRelationRecord& r = a.battle != nullptr ? a.battle->relation : none;
    return GetUnitRelation(r, &a, &b, &ruleValue);
}

} // namespace Kivo::Application
