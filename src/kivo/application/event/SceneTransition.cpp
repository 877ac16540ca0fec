#include "kivo/application/event/SceneTransition.h"

#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/StageChangeUnits.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SceneClear g_sceneClear;
int g_stageChangeState = 0;

namespace {

constexpr u32 EnemySide = 2;
constexpr u32 ClearedState = 7;

bool Kept(const UNIT& u, i32 mode) {
    return mode == 2 && (u.displayFlags & SceneKeepBit) != 0;
}

bool Clearable(const UNIT& u, i32 mode) {
    return u.inUse != 0 && u.param.side == EnemySide && !Kept(u, mode);
}

bool LiveDrop(const DROP_ITEM& d) {
    return d.inUse != 0 && d.vanishing == 0;
}

// The whole clear of the current battle at once; answers the enemy units it took off.
int ClearAtOnce(i32 mode) {
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return 0;
    int units = 0;
    for (UNIT& u : b->units) {
        if (!Clearable(u, mode)) continue;
        ChangeState(u, ClearedState, 0, 0, 0, 0);
        ++units;
    }
    for (MAP_OBJECT& o : b->mapObjects)
        if (o.kind == 1) o.inUse = 0;
    for (DROP_ITEM& d : b->dropItems)
        if (d.inUse != 0) d.Reset();
    return units;
}

// The battle goes on on the new map: its terrain is the new map's, and every unit in use stands
// on its cell at the new heights.
void SeatBattleOnNewMap() {
    Battle* b = GetCurrentBattle();
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (b == nullptr || map == nullptr || !ReadStageTerrain(*map, g_stageTerrain)) return;
    b->mapSize = g_stageTerrain.mapSize;
    b->grid.CopyTerrain(g_stageTerrain.mapSize, g_stageTerrain.tables);
    int seated = 0;
    for (UNIT& u : b->units) {
        if (u.inUse == 0) continue;
        u.SetGridPosition(u.cell);
        ++seated;
    }
    nn::diag::LogVerbose(1, "event: the battle takes the new map's terrain; %d units stand on its heights", seated);
}

// The unit of the battle's entry data that joins at the change.
void AddStageChangeUnit() {
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return;
    const u8* entry = FindStageChangeEntry(g_entryManager);
    if (entry == nullptr) {
        nn::diag::LogVerbose(1, "event: no entry record joins at the stage change");
        return;
    }
    const u8 level = static_cast<u8>(GetEnemyLevel(g_battleSetupRecord));
    const UNIT* u = AddEntryUnit(entry, *b, 1, &level);
    if (u == nullptr) {
        nn::diag::LogVerbose(0, "event: the entry record that joins at the stage change finds no room");
        return;
    }
    nn::diag::LogVerbose(1, "event: entry unit %u (side %u, level %u) joins at (%u, %u) facing %u as number %u",
                         u->param.unitId, u->param.side, u->param.level, u->cell.x, u->cell.y, u->facing,
                         u->entryNumber);
}

// The units of the deployment formation go to the formation's cells from the stage's start cell.
void PlaceStageChangeFormation() {
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return;
    int entries[GAME_PROGRESS_WORK::FormationCells];
    GetProgressRecord().work.GetFormationSlots(0, entries);
    u32 moved = 0;
    const u32 held = PlaceFormationUnits(*b, entries, g_battleSetupRecord.snapshot.routeCell, 0, &moved);
    nn::diag::LogVerbose(1, "event: the deployment formation: %u of 12 positions hold a unit, %u moved", held, moved);
}

} // namespace

void BattleManager::ResetSceneObjects(bool full) {
    g_sceneClear = SceneClear{};
    if (!full || battles == nullptr) return;
    for (int r = 0; r < BattleCount; ++r) {
        Battle& b = battles[r];
        for (DROP_ITEM& d : b.dropItems)
            d.Reset();
        for (MAP_OBJECT& m : b.mapObjects)
            m.Reset();
        for (UNIT& u : b.units)
            u.Reset(&b);
    }
    nn::diag::LogVerbose(1, "event: the scene change resets the three battle records' objects");
}

void EventActorTable::StartSceneFade(bool clearAll, bool immediate) {
    const i32 mode = clearAll ? 1 : 2;
    SceneClear& c = g_sceneClear;
    if (immediate) {
        c = SceneClear{};
        const int units = ClearAtOnce(mode);
        nn::diag::LogVerbose(1, "event: the scene is cleared at once (mode %d, %d enemy units)", mode, units);
        return;
    }
    fadePending = 1;
    c = SceneClear{};
    c.mode = mode;
    // The frames are spread over what there is to clear.
    int count = 0;
    if (const Battle* b = GetCurrentBattle()) {
        for (const UNIT& u : b->units)
            count += Clearable(u, mode) ? 1 : 0;
        for (const MAP_OBJECT& o : b->mapObjects)
            count += o.inUse != 0 && o.kind == 1 ? 1 : 0;
        count += CountLiveDropItems();
    }
    c.delay = count > 0 ? SceneClearFrames / count : 0;
    nn::diag::LogVerbose(1, "event: the scene clear starts (mode %d, %d to clear, %d frames apart)", mode, count,
                         c.delay);
}

bool EventActorTable::IsSceneFadeDone() {
    if (g_sceneClear.mode != 0) return false;
    fadePending = 0;
    return true;
}

bool ClearNextEnemy() {
    SceneClear& c = g_sceneClear;
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return false;
    for (int i = c.nextIndex; i < BattleUnitCount; ++i) {
        UNIT& u = b->units[i];
        if (!Clearable(u, c.mode)) continue;
        // The defeat's fade-out performance, then the unit leaves.
        ChangeState(u, ClearedState, 0, 0, 1, 0);
        c.nextIndex = i + 1;
        return true;
    }
    return false;
}

bool ClearNextMapObject() {
    SceneClear& c = g_sceneClear;
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return false;
    for (int i = c.nextIndex; i < MapObjectCount; ++i) {
        MAP_OBJECT& o = b->mapObjects[i];
        if (o.inUse == 0 || o.kind != 1 || o.fadeOut != 0) continue;
        o.fadeOut = 1;
        o.fadeCounter = 0;
        c.nextIndex = i + 1;
        return true;
    }
    return false;
}

bool ClearNextDropItem() {
    SceneClear& c = g_sceneClear;
    Battle* b = GetCurrentBattle();
    if (b == nullptr) return false;
    for (int i = c.nextIndex; i < DropItemCount; ++i) {
        DROP_ITEM& d = b->dropItems[i];
        if (!LiveDrop(d)) continue;
        d.vanishing = 1;
        c.nextIndex = i + 1;
        return true;
    }
    return false;
}

int CountLiveDropItems() {
    const Battle* b = GetCurrentBattle();
    if (b == nullptr) return 0;
    int n = 0;
    for (const DROP_ITEM& d : b->dropItems)
        n += LiveDrop(d) ? 1 : 0;
    return n;
}

void StepSceneClear() {
    SceneClear& c = g_sceneClear;
    if (c.mode == 0) return;
    if (++c.counter < c.delay) return;
    c.counter = 0;
    // One object a step; a sub-phase with nothing left hands over to the next at once.
    for (;;) {
        bool found = false;
        switch (c.subPhase) {
        case 0:
            found = ClearNextEnemy();
            break;
        case 1:
            found = ClearNextDropItem();
            break;
        case 2:
            found = ClearNextMapObject();
            break;
        default:
            c = SceneClear{};
            nn::diag::LogVerbose(1, "event: the scene clear is done");
            return;
        }
        if (found) return;
        ++c.subPhase;
        c.nextIndex = 0;
    }
}

void BeginStageChange() {
    const EventFlow& f = g_eventFlow;
    const EVENT_PROGRESS_DATA* r = f.pendingStepId >= 0 ? g_eventProgress.FindStep(f.pendingStepId) : nullptr;
    if (r != nullptr && r->mapId != 0) (void)Kivo::Platform::PrefetchEntryFiles(r->mapId, r->mapParameter);
    g_stageChangeState = 1;
    g_eventActorTable.StartSceneFade(true, false);
    ReapplySquadPlacement(g_aiThinkContext.squads);
    nn::diag::LogVerbose(1, "event: stage change state 1 (to step %d); the squads start again", f.pendingStepId);
}

bool PollStageChange() {
    EventFlow& f = g_eventFlow;
    switch (g_stageChangeState) {
    case 1:
        if (!g_eventActorTable.IsSceneFadeDone()) return false;
        ChangeScene(false, true);
        // The old map's layers go, so the new map takes layer 0.
        BgManager::ReleaseAll(1);
        g_mapActivation.ready = 0;
        g_stageChangeState = 2;
        nn::diag::LogVerbose(1, "event: stage change state 2");
        return false;
    case 2: {
        using namespace StoryField;
        const EVENT_PROGRESS_DATA* r = f.pendingStepId >= 0 ? g_eventProgress.FindStep(f.pendingStepId) : nullptr;
        const u16 map = r != nullptr ? r->mapId : 0;
        const u8 parameter = r != nullptr ? r->mapParameter : 0;
        SetWord(MapId, map);
        SetByte(MapParameter, parameter);
        SetWord(ResumeStepId, static_cast<u16>(f.pendingStepId));
        RequestMapBackground(map, parameter);
        ++g_bgLoadState.pendingLoads;
        g_stageChangeState = 3;
        nn::diag::LogVerbose(1, "event: stage change state 3 (map %u)", map);
        return false;
    }
    case 3: {
        const int load = BgManager::LoadUpdate();
        if (load != BgManager::LoadDone) return false;
        const int layer = ActivateMapBackground(true);
        const EVENT_PROGRESS_DATA* r = f.pendingStepId >= 0 ? g_eventProgress.FindStep(f.pendingStepId) : nullptr;
        ApplyMapEnvironment(r != nullptr ? r->environmentOverride : 0);
        SeatBattleOnNewMap();
        AddStageChangeUnit();
        if (Battle* b = GetCurrentBattle()) {
            (void)CreateMapObjectsFromMap(*b);
            nn::diag::LogVerbose(1, "event: the new map lays %u item(s) on its cells", PlaceMapCellItems(*b));
        }
        f.mapLoadFinished = 1;
        PlaceStageChangeFormation();
        ResetDeploymentList();
        g_eventActorTable.RegisterBattleUnits(true, false);
        g_eventActorTable.RefreshAllStances();
        g_bgLoadState.pendingLoads = 0;
        g_battleManager.Refresh();
        g_stageChangeState = 0;
        nn::diag::LogVerbose(1, "event: stage change state 0: the new map is on layer %d", layer);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Kivo::Application
