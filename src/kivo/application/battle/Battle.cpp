#include "kivo/application/battle/Battle.h"

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

#include <cstdlib>
#include <cstring>

namespace Kivo::Application {

BattleMapMetrics g_battleMapMetrics;
u8 g_battleCarry[8] = {};

namespace {
constexpr u32 DisplayOffsetEntry = 69;
constexpr u32 MarkLiftRow = 8;
} // namespace

void Battle::RegisterObjects(bool withUnits, bool primary) {
    objects.Clear();
    if (withUnits)
        for (UNIT& u : units)
            objects.Add(&u);
    for (MAP_OBJECT& m : mapObjects) {
        objects.Add(&m);
        m.SyncPickBodyIndex();
    }
    dropItemCounter = 0;
    dropItemsPrimary = primary ? 1 : 0;
    for (DROP_ITEM& d : dropItems) {
        d.Reset();
        objects.Add(&d);
    }
}

void Battle::Reset(int recordIndex) {
    index = recordIndex;
    objects.Clear();
    for (UNIT& u : units)
        u.Reset(this);
    // Units join the list when they are placed.
    RegisterObjects(false, recordIndex == 0);

    grid.Clear();
    listA = &g_battleDataManager.GrowthPairA();
    listB = &g_battleDataManager.GrowthPairB();
    helpKind = 0;
    mapStatus = 0;
    touchBlocked = 0;
    cursorCell = PackedCell{};
    previousCursorCell = PackedCell{};
    cursorFlags = 0;
    jobRoot.Release();
    std::memcpy(carry, g_battleCarry, sizeof carry);
    for (u32& w : cellBits)
        w = 0;
    actingUnit = secondUnit = targetUnit = nullptr;
    for (u8& f : actingFlags)
        f = 0;
    ClearChallenges(challenges);
    std::memset(spokenActionLines, 0, sizeof spokenActionLines);
    actionAura = 0;
    effectFollow = CameraFollowRecord{};
    effectList = BattleEffectList{};

    unitLimit = BattleUnitCount;
    fadeIn = 1;
    fadeLevel = 1.0f;
    // The preview record keeps the flow context the menus are previewing on.
    if (recordIndex != 2) {
        flowRoot.Restart();
        animationMarker = EmptyAnimationMarker;
    }
    rowByte = 255;
    countdown = 0;
    // The HUD's display object takes its mode from the progress record's display bits.
    const u8 options = g_gameProgress.options;
    g_battleHudWindows.displayMode = (options & ProgressOptionDisplayA) != 0   ? 1
                                     : (options & ProgressOptionDisplayB) != 0 ? 2
                                                                               : 0;
    g_battleFlow.markLift = g_battleDataManager.Entry(DisplayOffsetEntry).Row(MarkLiftRow).F32(4);
    cameraCountdown = 5;
    cameraLock = 0;
    cameraScrollState = 0;
    cameraFlags = 0;
    for (u32& d : forceDamage)
        d = 0;
    for (u8& n : forceSpawned)
        n = 0;
    for (u8& b : summonedUnits)
        b = 0;
    eventFlags = 0;
    doorsOpened = 0;
    for (u8& b : relationBytes)
        b = 0;
    firstStrikeRule = firstStrikeSide = firstStrikeMarks = 0;
    victoryKind = 255;
    victoryUnits[0] = victoryUnits[1] = 0;
    objectiveCell = PackedCell{0xFFFF, 0xFFFF};
    for (TurnContext& lane : lanes) {
        lane.ClearJobs();
        lane.Reset();
    }
    flowFlags = 0;
    ClearUnitWork(turnRecord);
    turnStart = TurnStartState{};
    ClearUnitWork(turnStart.unitWork);
    rewindTurnEnded = 0;
    flashbackEntry = -1;
    thinkSlot = 30;
    thinkHold = 0;
    ClearUnitWork(currentCommand);
    frontline.count = 0;
    std::memset(frontlineMap, 0, sizeof frontlineMap);
    endState = BattleEndState{};
    opening = BattleOpening{};
    relation = BattleRelationRecord{};
    ruleSetup = BattleRuleSetup{};
    totalTicks = 0;
    tickCounter = 0;
    turnCounter = 0;
}

void Battle::CommitActingCommand() {
    actingFlags[1] |= 1;
    actingFlags[0] &= static_cast<u8>(~1u);
}

void Battle::FinishActingContext() {
    actingFlags[0] |= 1;
}

void Battle::ClearForRestart() {
    actingUnit = secondUnit = targetUnit = nullptr;
    for (u8& f : actingFlags)
        f = 0;
    unitLimit = BattleUnitCount;
    grid.size = GetMapSize();
    // The turn lanes start over with the battle.
    for (TurnContext& lane : lanes) {
        lane.ClearJobs();
        lane.Reset();
    }
}

bool Battle::PostEvent(u16 event) {
    if (eventCount >= EventQueueSize) return false;
    events[eventCount++] = event;
    return true;
}

bool Battle::HasLeaderUnit() const {
    for (const UNIT& unit : units)
        if (unit.inUse != 0 && unit.param.withdrawn == 0 && GetUnitId(unit.param) == 1) return true;
    return false;
}

u16 GetMapSize() {
    const Battle* b = GetCurrentBattle();
    return b ? b->mapSize : 0;
}

f32 GetCellHeight(const Battle* battle, PackedCell cell) {
    if (!battle || cell.x >= MapGridSize || cell.y >= MapGridSize) return 0.0f;
    return static_cast<f32>(battle->grid.cells[CellIndex(cell.x, cell.y)].height);
}

Vec4 GridToWorld(u32 x, u32 y) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    Vec4 p;
    p.x = m.cellWidth * static_cast<f32>(x) + m.cellWidth * 0.5f;
    p.y = GetCellHeight(GetCurrentBattle(), PackedCell{static_cast<u16>(x), static_cast<u16>(y)}) * MapHeightStep;
    p.z = m.cellDepth * static_cast<f32>(y) + m.cellDepth * 0.5f;
    p.w = 1.0f;
    return p;
}

Vec4 GetCellTopPosition(const Battle* battle, PackedCell cell) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    const Vec4 ground = GridToWorld(cell.x, cell.y);
    Vec4 top = ground;
    top.y = GetCellHeight(battle, cell) * MapHeightStep;
    f32 classes = 3.0f;
    if (battle && cell.x < MapGridSize && cell.y < MapGridSize) {
        const OBJECT* o = battle->grid.cells[CellIndex(cell.x, cell.y)].occupant;
        if (o) {
            const int h = o->GetHeight();
            if (h > 3) classes = static_cast<f32>(h);
        }
    }
    top.y += m.heightUnit * classes;
    return top;
}

bool IsUnitAbleToAct(const UNIT* unit) {
    return unit && unit->inUse != 0 && !unit->HasStatus(0) && !unit->HasStatus(1) && !unit->HasStatus(2);
}

int CompareTurnEntries(const void* a, const void* b) {
    const TurnEntry& x = *static_cast<const TurnEntry*>(a);
    const TurnEntry& y = *static_cast<const TurnEntry*>(b);
    if (x.sortValue != y.sortValue) return x.sortValue < y.sortValue ? -1 : 1;
    const int sx = x.unit ? x.unit->sideIndex : 0;
    const int sy = y.unit ? y.unit->sideIndex : 0;
    return sx - sy;
}

} // namespace Kivo::Application
