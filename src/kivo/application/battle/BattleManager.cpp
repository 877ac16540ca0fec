#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/battle/UnitCues.h"

#include <cstring>
#include <new>

#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/draw/BattleLighting.h"
#include "kivo/application/draw/BattleModels.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/hud/PopUpBar.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "nn/diag/Log.h"
#include "nn/os/Tick.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

BattleManager g_battleManager;
// After the manager's own construction, in this file's order.
[[maybe_unused]] const bool g_battleManagerStatics = (InitBattleManagerStatics(), true);
BattleStateSlot g_battleStateSlots[BattleStateSlotCount];
i32 g_battlePaletteSlots[BattlePaletteSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

void FreeBlock(void*& block) {
    if (block == nullptr) return;
    Ov::Memory::Free(block);
    block = nullptr;
}

// What the records hold beyond themselves: unit textures, the shared owners of map objects
// and dropped items.
void ReleaseSubObjects(Battle& b) {
    for (UNIT& u : b.units) {
        u.texture.Release();
        u.tempTexture.Release();
        u.displayRef.reset();
    }
    for (DROP_ITEM& d : b.dropItems)
        d.owner.reset();
    for (MAP_OBJECT& m : b.mapObjects)
        m.owner.reset();
}

void ClearMapObjects(Battle& b) {
    for (DROP_ITEM& d : b.dropItems)
        d.Clear();
    for (MAP_OBJECT& m : b.mapObjects) {
        m.Release();
        m.inUse = 0;
        m.owner.reset();
        m.kind = MAP_OBJECT::KindOrdinary;
        m.tableRow = 0;
    }
}

} // namespace

void BattleManager::Initialize() {
    if (initialized != 0) Finalize();
    DestroyBattles();
    void* block = Ov::Memory::Allocate(sizeof(Battle) * BattleCount, alignof(Battle), Ov::Memory::MS_BATTLE,
                                       "Kivo/Application/Battle/BattleManager", __LINE__);
    if (block != nullptr) {
        battles = static_cast<Battle*>(block);
        for (int i = 0; i < BattleCount; ++i)
            new (&battles[i]) Battle();
    }
    if (battles != nullptr) {
        FreeBlock(workBlock);
        workBlock = Ov::Memory::Allocate(WorkBlockSize, 16, Ov::Memory::MS_BATTLE, "Kivo/Application/Battle/BattleManager",
                                         __LINE__);
        if (workBlock != nullptr) std::memset(workBlock, 0, WorkBlockSize);
        if (GetBattleMoveZones() == nullptr) {
            void* zones = Ov::Memory::Allocate(sizeof(MoveZoneAnalysis), alignof(MoveZoneAnalysis),
                                               Ov::Memory::MS_BATTLE, "Kivo/Application/Battle/BattleManager", __LINE__);
            if (zones != nullptr) SetBattleMoveZones(new (zones) MoveZoneAnalysis());
        }
    }
    current = 0;
    frameCounter = blinkCounter = blinkCycle = 0;
    initialized = battles != nullptr ? 1 : 0;
    setUp = initialized;
    if (initialized == 0) return;
    Effect::g_effectManager.battle = &Effect::CurrentBattleEffectView();
    PanelRender::Initialize();
    FortuneRingManager::Setup(ringState);
    InstallStatusRules();
    InstallUnitCuePlayers();
    SetUnitRelationRule(GetBattleUnitRelation);
    for (int i = 0; i < BattleCount; ++i)
        battles[i].Reset(i);
    randomSeed = static_cast<u32>(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetNanoSeconds());
    view.Initialize();
    InitColourPanel(colourPanel);
    ClearMapAmbience(g_mapAmbience);
    const i8 motions[2] = {0, 10};
    for (int i = 0; i < 2; ++i) {
        InitDisplayRecord(displayRecords[i]);
        displayRecords[i].motion = motions[i];
    }
    for (auto& e : route)
        e[0] = e[1] = 0;
    // The battle HUD's pop-ups over units come and go with the battle.
    (void)CreateUnitNumPopupManager();
    (void)CreatePopUpBarManager();
    (void)CreateMenuGaugeIcon();
    SetupBattleMenus();
}

void InitDisplayRecord(UnitSpriteAnim& record) {
    record = UnitSpriteAnim{};
}

void BattleManager::InitColourPanel(UnitSpriteAnim& record) {
    InitDisplayRecord(record);
    SpriteAnimInit(record, 2, 0, 0);
    record.colors[0] = record.colors[1] = GreyTint;
}

void BattleManager::RelinkObjects(bool full) {
    if (battles == nullptr) return;
    for (int i = 0; i < BattleCount; ++i) {
        Battle& b = battles[i];
        if (full) {
            for (MAP_OBJECT& m : b.mapObjects)
                m.Reset();
            for (DROP_ITEM& d : b.dropItems)
                d.Reset();
        }
        b.RegisterObjects(!full, i == 0);
    }
}

void BattleManager::StopUnitLogic(int index) {
    if (battles == nullptr || index < 0 || index >= BattleCount) return;
    int bodies = 0;
    for (UNIT& u : battles[index].units) {
        if (u.handler != nullptr && u.handler->leave != nullptr) u.handler->leave(&u);
        u.handler = nullptr;
        u.perform = nullptr;
        u.pendingDefeat = DefeatRequest{};
        if (u.effectHandle != 0) {
            QsEffRelease(u.effectHandle);
            u.effectHandle = 0;
        }
        // The collision world outlives the battle: a capsule left in it would still be picked
        // as this slot's unit in the next battle.
        if (u.pickBody) ++bodies;
        DestroyPickBody(u);
    }
    nn::diag::LogVerbose(1, "kivo: the battle's units are let go (%d pick bodies leave the collision world)", bodies);
}

void BattleManager::ResetMapRenderState() {
    PanelRender::counters = PanelAnimCounters{};
    g_stageTerrain = StageTerrain{};
}

void BattleManager::Restart() {
    if (battles == nullptr) return;
    FortuneRingManager::Release(ringState);
    FortuneRingManager::Setup(ringState);
    for (int i = 0; i < BattleCount; ++i)
        battles[i].ClearForRestart();
}

UNIT* BattleManager::GetCurrentUnits() {
    return battles != nullptr ? battles[current].units : nullptr;
}

UNIT* BattleManager::GetFirstPlayerUnit() {
    UNIT* units = GetCurrentUnits();
    if (units == nullptr) return nullptr;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (units[i].inUse != 0 && units[i].team == 0) return &units[i];
    return nullptr;
}

Battle* BattleManager::GetPreviewBattle() {
    return battles != nullptr ? &battles[2] : nullptr;
}

UNIT* BattleManager::GetPreviewUnit(u8 index) {
    if (battles == nullptr || index >= BattleUnitCount) return nullptr;
    return &battles[2].units[index];
}

void BattleManager::Finalize() {
    if (initialized == 0) return;
    DestroyBattleCommandMenus(); // they point into the units
    TeardownBattleMenus();
    GameStateSwitchState& sw = g_gameStateSwitch;
    if (sw.battleResult == 0) {
        sw.battleResult = 5;
        sw.previousResult = 0;
    } else {
        sw.previousResult = 5;
    }
    if (battles != nullptr) {
        battleResult = battles[current].result;
        std::memcpy(g_battleCarry, battles[0].carry, sizeof g_battleCarry);
    }
    FreeBlock(workBlock);
    // A think still running reads the zones through its reach rule: it ends first.
    CancelAiThink(g_aiThinkContext);
    if (MoveZoneAnalysis* zones = GetBattleMoveZones()) {
        SetBattleMoveZones(nullptr);
        SetAiReachRule(nullptr);
        zones->~MoveZoneAnalysis();
        Ov::Memory::Free(zones);
    }
    BattleStateJob::ResetJobs();
    BattleStateJob::ResetSlots();
    Effect::g_effectManager.battle = nullptr;
    FortuneRingManager::Release(ringState);
    // The manager's own parts; the unit lists and the panel state come with the battle units.
    ResetCamera();
    drawPending = 0;
    speed = 0;
    // The entry units' graphics, the map's lights and its models go with the battle.
    g_entryManager.resources.ReleaseAll();
    ReleaseBattleLighting();
    ReleaseBattleModels();
    if (battles != nullptr) {
        ClearMapObjects(battles[current]);
        for (int i = 0; i < BattleCount; ++i)
            ReleaseSubObjects(battles[i]);
        // However the battle ends, no unit's capsule stays behind in the collision world.
        for (int i = 0; i < BattleCount; ++i)
            for (UNIT& u : battles[i].units)
                DestroyPickBody(u);
    }
    // The next battle thinks afresh.
    ResetAiThinkContext(g_aiThinkContext);
    ReleaseBattleResultMenus();
    DestroyUnitNumPopupManager();
    DestroyPopUpBarManager();
    DestroyMenuGaugeIcon();
    PanelRender::Release();
    DestroyBattles();
    initialized = 0;
    setUp = 0;
    g_awardSequencer.state = 0;
    FreeBlock(savedState);
    savedStateSize = 0;
}

void BattleManager::DestroyBattles() {
    if (battles == nullptr) return;
    for (int i = BattleCount - 1; i >= 0; --i)
        battles[i].~Battle();
    Ov::Memory::Free(battles);
    battles = nullptr;
}

void BattleManager::ResetCamera() {
    camera = Camera{};
}

namespace {
thread_local Battle* t_thinkBattle = nullptr;
} // namespace

ScopedThinkBattle::ScopedThinkBattle(Battle* battle) : outer(t_thinkBattle) {
    t_thinkBattle = battle;
}

ScopedThinkBattle::~ScopedThinkBattle() {
    t_thinkBattle = outer;
}

Battle* GetCurrentBattle() {
    if (t_thinkBattle != nullptr) return t_thinkBattle;
    if (g_battleManager.battles == nullptr) return nullptr;
    return &g_battleManager.battles[g_battleManager.current];
}

void BattleStateJob::ResetSlots() {
    ResetBattleState();
}

void ResetBattleState() {
    for (i32& handle : g_battlePaletteSlots) {
        if (handle >= 0) Kivo::Platform::ReleaseClutSlot(handle);
        // Released once: the pool may hand the slot to someone else.
        handle = -1;
    }
    for (BattleStateSlot& slot : g_battleStateSlots) {
        FreeBlock(slot.buffer);
        slot = BattleStateSlot{};
    }
}

void ResetBattleRuleTables() {}

void ReleaseAiSquads() {
    for (int i = 0; i < 3; ++i)
        InitSquadRecord(g_aiThinkContext.squads[i], i + 1);
}

void ReleaseBattleObjectTables() {
    if (g_battleManager.battles != nullptr)
        for (int i = 0; i < BattleManager::BattleCount; ++i)
            g_battleManager.battles[i].objects.Clear();
    FreeBlock(g_battleManager.workBlock);
}

void ResetArmyBattleData() {}

} // namespace Kivo::Application
