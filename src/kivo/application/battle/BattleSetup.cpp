#include "kivo/application/event/DefeatDrops.h"
#include "kivo/application/battle/BattleSetup.h"

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/MoveZones.h"
#include "kivo/application/battle/cell/UnitGrid.h"

#include "kivo/application/battle/BattleView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/BattleFlowHooks.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/battlemenu/BattleHudWindows.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/EventTrigger.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/hud/UnitSpeechWindow.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/SpoilsRecord.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/result/BattleReactionEffect.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/menu/MenuInformation.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "sonk/core/HandleCalls.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

// The stage row's challenge ids: up to ten u16 from byte 100, the first 0 ending them.
void SetStageChallenges(Battle& battle, int stageId) {
    constexpr u32 StageWord = 19, ChallengeIdsAt = 100;
    const DataRow stage = g_battleDataManager.Table(StageWord).Row(stageId);
    u16 ids[ChallengeLimit];
    int n = 0;
    while (stage.valid() && n < ChallengeLimit && stage.U16(ChallengeIdsAt + 2 * static_cast<u32>(n)) != 0) {
        ids[n] = stage.U16(ChallengeIdsAt + 2 * static_cast<u32>(n));
        ++n;
    }
    StartBattleChallenges(battle, ids, n);
}

// The stage row's reinforcement: +160 set when there is one, +161 the turns the unit waits
// before it enters, +162 the level of a template without one, +228 its unit template. It comes
// as the one unit of kind 3.
void SetStageReinforcement(Battle& battle, int stageId) {
    constexpr u32 StageWord = 19, PresentAt = 160, CountdownAt = 161, LevelAt = 162, TemplateAt = 228;
    ReinforcementSetup& s = battle.reinforcement;
    s = ReinforcementSetup{};
    const DataRow stage = g_battleDataManager.Table(StageWord).Row(stageId);
    if (stage.U8(PresentAt) == 0) return;
    s.present = 1;
    s.kind3Target = 1;
    s.kind3Limit = 1;
    s.countdownLow = s.countdownHigh = static_cast<i8>(std::min<u8>(stage.U8(CountdownAt), 127));
    s.level = stage.U8(LevelAt);
    s.candidateCount = 1;
    ReinforcementCandidate& c = s.candidates[0];
    c.candidateKind = 2;
    c.weight = 1;
    c.unitKind = 3;
    for (u32 i = 0; i < UnitTemplateBytes; ++i)
        c.templateRow[i] = stage.U8(TemplateAt + i);
}

// The stage row's special rule: +28 set, the battle is lost when the hero falls.
void SetStageRules(Battle& battle, int stageId) {
    constexpr u32 StageWord = 19, HeroMustSurviveAt = 28;
    const DataRow stage = g_battleDataManager.Table(StageWord).Row(stageId);
    battle.ruleSetup.heroMustSurvive = stage.valid() && stage.U8(HeroMustSurviveAt) != 0 ? 1 : 0;
    if (battle.ruleSetup.heroMustSurvive != 0)
        nn::diag::LogVerbose(0, "kivo: stage %d: the battle is lost if the hero falls", stageId);
}

} // namespace

BattleSetupRecord g_battleSetupRecord;
BattleFlowGlobals g_battleFlow;
StageTerrain g_stageTerrain;
BattleOpeningSequence g_openingSequence;
MapAmbience g_mapAmbience;
AwardSequencer g_awardSequencer;
BattleInputView g_battleInput;

namespace {

BattleRules g_rules;

constexpr u32 RouteWorkSize = 69276;
constexpr i32 SystemMessageFrames = 180;
constexpr u16 ReferenceAction = 61;
constexpr int RatingSides = 5;

// Stage table (header word 19): the end-condition and route bytes (the start-cell pair is the
// scene entry's to read).
namespace StageColumn {
constexpr u32 endCondition = 15;
constexpr u32 clearExperience = 16; // u16, in hundreds
constexpr u32 noPointBonus = 18;
constexpr u32 cardDrops = 20; // set: buff cards may drop during the battle
constexpr u32 enemyLevel = 22;       // 255: the party's best level plus the offset
constexpr u32 enemyLevelOffset = 23; // signed
constexpr u32 minimumForces = 24;    // two signed bytes: sides 1 and 2
constexpr u32 objectiveCell = 26;    // x, y; 255: none
// Eight (x, y, value) triples; a value of 0 ends the list.
constexpr u32 valuedCells = 120;
constexpr u32 valuedCellCount = 8;
constexpr u32 firstStrikeRule = 37; // 2-4; 0 none
constexpr u32 openingKind = 38;     // 0: no opening
constexpr u32 openingValueKind = 39; // 1: the effect comes from the opening value
constexpr u32 openingValue = 40;     // u16
} // namespace StageColumn

// The highest rule byte of the stage record the battle reads (227).
constexpr u64 StageRecordLastRuleByte = 227;

constexpr u8 PlayerSide = 1;

// The army member an entry's player unit stands for: the one with its unit id, or the entry's
// unit joining the army (the stage's event script has it join before the battle). The member
// goes out ready: statuses cleared, hit points full. -1 when the army has no room.
i8 SortieMember(const UNIT_PARAM& param, i32 entryNumber) {
    ARMY_UNIT_SLOT* member = FindMember(g_army, GetUnitId(param));
    if (member == nullptr) {
        // The joining unit is named as the entry record it came from.
        UNIT_PARAM joining = param;
        joining.origin = UnitRefEntry;
        joining.nameId = static_cast<u16>(entryNumber);
        member = AddMember(g_army, joining, nullptr, AddMemberTakeEquipment);
        // A new member's picture and unit graphic, as for every unit that joins.
        if (member != nullptr) ReadMemberResource(g_army, *member);
    }
    if (member == nullptr) return -1;
    ResetUnitForSortie(member->param);
    return member->param.rosterIndex;
}

u32 Abs(i32 v) {
    return v < 0 ? static_cast<u32>(-static_cast<i64>(v)) : static_cast<u32>(v);
}

// The cell the reference unit stands on to act on `unit`.
PackedCell ReferenceCell(const UNIT& reference, const UNIT& unit) {
    const i32 x = unit.cell.SignedX();
    const i32 y = unit.cell.SignedY();
    const i32 around[4][2] = {{x + 1, y}, {x, y + 1}, {x - 1, y}, {x, y - 1}};
    if (g_rules.acceptsStandCell != nullptr)
        for (const auto& c : around)
            if (g_rules.acceptsStandCell(reference, PackedCell{static_cast<u16>(c[0]), static_cast<u16>(c[1])}))
                return PackedCell{static_cast<u16>(c[0]), static_cast<u16>(c[1])};
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y + 1)};
}

u16 AttackActionOf(const UNIT& unit) {
    if (unit.param.equipment.itemIds[0] != 0) return unit.param.equipment.itemIds[0];
    // The eighth slot: the second hand when it does not hold a shield.
    const u16 eighth = GetEquipmentIdBySlotKind(unit.param, 7);
    if (eighth != 0) return eighth;
    return GetUnitClassValue50(unit.param);
}

} // namespace

void SetBattleRules(const BattleRules& rules) {
    g_rules = rules;
}

const BattleRules& GetBattleRules() {
    return g_rules;
}

// ---- The battle view ----

void BattleView::Initialize() {
    *this = BattleView{};
    zoom = BattleCameraRecord().zoom;
    zoomNear = zoomLimits[0];
    zoomFar = zoomLimits[1];
    const DataTable table = g_battleDataManager.Table(CameraParameterTableWord);
    marginX = table.Row(0).F32(0);
    marginY = table.Row(1).F32(0);
    edgeMargins[0] = table.Row(2).F32(0);
    edgeMargins[1] = table.Row(3).F32(0);
    lookMarginX = table.Row(4).F32(0);
    lookMarginY = table.Row(5).F32(0);
    atFarZoom = std::fabs(zoom - zoomFar) <= 0.001f ? 1 : 0;
    g_viewSwitchState = ViewSwitchState{};
}

void BattleView::Setup(u32 cell, int view) {
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    camera.zoom = zoomNear + (zoomFar - zoomNear) * (static_cast<f32>(g_battleManager.startOptions.zoomLevel) / 255.0f);
    camera.zoomMode = 0;
    zoom = camera.zoom;
    ResetCameraRecord(camera);
    const PackedCell c = PackedCell::FromPacked(cell);
    const Vec4 target = GridToWorld(c.x, c.y);
    PlaceCameraLookAt(camera, ViewEye(target, currentView), target, true);
    baseView = static_cast<u32>(view);
    SetViewImmediately(*this, baseView);
}

u32 BattleView::ResolvedView() const {
    for (u32 v : {overrideView, actionView, selectView, inputView})
        if (v != NoView) return v;
    return baseView;
}

void BattleView::Step() {
    if (settleCountdown > 0) --settleCountdown;
    if (returnToDefault != 0 && ResolvedView() == 0) {
        RequestInputView(*this, 0);
        returnToDefault = 0;
    }
}

// ---- Map ambience ----

bool MapAmbience::SetType(u8 newType, bool) {
    auto restart = [this, newType] {
        if (fadeCount > 0) effect = 0; // the running ambience effect is let go
        type = newType;
        g_ambienceLevel.SetTarget(newType);
        fadeCount = 60;
        counter = 0;
        interval = 0;
        enabled = 1;
    };
    if (state == 2) {
        if (sceneOwned == 1) restart();
        return false;
    }
    restart();
    ::sonk::StopById(&soundId, 1000); // the ambience sound stops
    return true;
}

void MapAmbience::Update(u32& seed) {
    flags = viewSwitch != 0 ? (flags | 2u) : (flags & ~2u);
    if (viewSwitch != 0) viewWord = 5;
    if (state == 0 && type == 5 && enabled != 0 && suppressed == 0 && counter >= interval) {
        counter = 0;
        seed = seed * 214013u + 2531011u;
        const u32 value = (seed >> 16) & 0x7FFF;
        interval = 300 + static_cast<i32>(value % 901);
        if (effectOn != 0 && g_rules.playAmbienceCue != nullptr) g_rules.playAmbienceCue(effect, 7, 1006);
    } else if (enabled != 0) {
        ++counter;
    }
    if (countdown > 0) --countdown;
    if (fadeCount > 0) --fadeCount;
}

// ---- Set-up ----

void BattleManager::SetupBattle(const BattleStartSpec& spec, const void* stageArgs, const BattleStartOptions& options,
                                bool keepSnapshot) {
    if (battles == nullptr) return;
    // 1.
    if (g_battleFlow.startFlags[0] == 0) {
        g_battleFlow.startFlags[0] = 1;
        g_battleFlow.startFlags[1] = 0;
    } else {
        g_battleFlow.startFlags[1] = 1;
    }
    // 2.
    startOptions = options;
    savedStateFlag = 0;
    // What the player's side wins is booked on the spoils record, made from the army.
    g_spoilsRecord = SpoilsRecord{};
    g_spoilsRecord.CopyStockAndMoney(g_army);
    g_battleResultLogs.Clear();
    // 3.
    if (!(keepSnapshot && savedState != nullptr)) TakeSnapshot();
    // 4.
    startSpec = spec;
    view.Setup(0, 0);
    // 5.
    Kivo::Graphics::SetScreenFade(2, Kivo::Graphics::ScreenFadeRequest{0x00000000u, 30, 128});
    // 6.
    for (int i = 0; i < BattleCount; ++i)
        battles[i].SetupStage(spec.BattleType(), stageArgs);
    // The zone analysis sees the stage's map before any map object is placed on it.
    if (MoveZoneAnalysis* zones = GetBattleMoveZones()) {
        // A think still running reads the zones through its reach rule.
        CancelAiThink(g_aiThinkContext);
        const Battle& b = battles[0];
        zones->Build(b.grid, nullptr, 0, b.battleType == 4 ? 1 : b.battleType == 5 ? 2 : 0);
        char line[160];
        int at = 0;
        for (u32 i = 0; i < MoveZoneAnalysis::ProfileCount && at < 150; ++i)
            at += std::snprintf(line + at, sizeof line - static_cast<size_t>(at), " %u", zones->regions[i].regionCount);
        nn::diag::LogVerbose(1, "kivo: zone analysis regions per profile:%s", line);
        // The computer side plans its moves within the zones its units reach.
        SetAiReachRule(ZonedMoveAreaReach);
        nn::diag::LogVerbose(1, "kivo: the computer side's reach keeps to the zones");
    }
    // 7.
    battles[0].RateUnits();
    // 8.
    g_mapAmbience.SetType(spec.BattleType(), false);
    // 9.
    speedApplied = speedRequested = speedAllowed = 0;
    BuildStageRoute(battles[0]);
}

void BattleManager::SetupBattleDefault(u32 value) {
    BattleStartSpec spec;
    spec.value = static_cast<u64>(value) | (3ull << 32);
    SetupBattle(spec, nullptr, BattleStartOptions{}, false);
}

void BattleManager::SetStage(int id, const i32* param) {
    if (battles == nullptr) return;
    battles[0].stageId = id;
    battles[0].DeployUnits(g_battleSetupRecord, param);
}

void BattleManager::BuildStageRoute(Battle& battle) {
    for (auto& e : route)
        e[0] = e[1] = 0;
    const BattleSetupRecord& setup = g_battleSetupRecord;
    if (!setup.hasSnapshot || setup.snapshot.routeFlag == 0) return;
    void* work = Ov::Memory::Allocate(RouteWorkSize, 8, Ov::Memory::MS_BATTLE, "Application/Battle/BattleManager", 484);
    if (work == nullptr) return;
    const u8 type = battle.battleType;
    const int mode = type == 4 ? 1 : type == 5 ? 2 : 0;
    if (g_rules.searchRoute != nullptr) g_rules.searchRoute(battle, mode, setup.snapshot.routeCell, work, route);
    Ov::Memory::Free(work);
}

bool BattleManager::ToggleSpeed() {
    if (g_rules.speedToggleAllowed != nullptr && !g_rules.speedToggleAllowed()) return false;
    speedRequested = speedRequested != 0 ? 0 : 1;
    if (g_rules.showSpeedIndicator != nullptr) g_rules.showSpeedIndicator(speedRequested != 0);
    return true;
}

void BattleManager::ApplyBattleOptions(const BattleOptionRecord& options, u32 flags) {
    if ((flags & 1u) != 0) {
        speedRequested = options.speedToggle;
        if (g_rules.showSpeedIndicator != nullptr) g_rules.showSpeedIndicator(speedRequested != 0);
    }
    if ((flags & 2u) != 0) {
        SetBaseViewAt(view, options.view, true);
        SetZoomFraction(view, static_cast<f32>(options.zoomLevel) / 255.0f);
    }
}

void Battle::SetupStage(u8 type, const void* args) {
    // 1.
    for (u64& c : stageCounters)
        c = 0;
    for (u8& b : sixBytes)
        b = 0;
    for (BattleSideRecord& s : sides) {
        s.words[1] = 0;
        s.words[4] = 0;
    }
    // 2.
    mapSize = g_stageTerrain.mapSize;
    grid.CopyTerrain(g_stageTerrain.mapSize, g_stageTerrain.tables);
    // The map's own objects stand on their cells from the start, once per set-up.
    for (MAP_OBJECT& m : mapObjects)
        m.Reset();
    if (CreateMapObjectsFromMap(*this) != 0) RebuildUnitGrid(grid, *this);
    // 3.
    battleType = type;
    typeFollower = 0;
    // The record's rolls start where the manager's generator stands, so no two battles roll
    // alike; the manager's own sequence is left as it is.
    random = g_battleManager.randomSeed;
    if (index == 0)
        nn::diag::LogVerbose(
            1,
            "kivo: battle set up: its rolls start at %08x from the manager's generator; work block %s; growth pairs "
            "A %d/%d and B %d/%d rows; display mode %u; mark lift %.2f",
            random, g_battleManager.workBlock != nullptr ? "held" : "missing",
            listA != nullptr ? listA->first.Count() : 0, listA != nullptr ? listA->second.Count() : 0,
            listB != nullptr ? listB->first.Count() : 0, listB != nullptr ? listB->second.Count() : 0,
            g_battleHudWindows.displayMode, g_battleFlow.markLift);
    const BattleSetupRecord& setup = g_battleSetupRecord;
    endCondition = setup.hasSnapshot ? setup.snapshot.endCondition : 0;
    // The turn end's battle-end check runs by this rule; 0 leaves the battle without one.
    endState.endRule = endCondition;
    stageWord = 0;
    stageFlag = 0;
    // 4.
    stageArgs = args;
    unitCounter = 0;
    // 5. Sneak-in battles field their units themselves.
    if (g_battleManager.battleMode != 2 && g_rules.placeStageUnits != nullptr) g_rules.placeStageUnits(*this);
    // 6.
    if (g_battleManager.battleMode == 2) {
        // {0, 1, 1, 1, 0, 0, 256}: the last word's second byte set.
        flowPhase = 1;
        controlMode = BattleControlMode{0, 1, 1, 1, 0, 0, 0, 1};
    } else {
        flowPhase = 0;
        controlMode = BattleControlMode{0, 4, 4, 1, 0, 0, 0, 0};
    }
    flowExtra[0] = flowExtra[1] = 0;
    helpKind = 0;
    // 7.
    ResetBattleJobStack(*this);
}

void Battle::DeployUnits(BattleSetupRecord& setup, const i32* param) {
    // 1. A deployment starts from an unplaced list, so a battle set up again fields its stage anew.
    setup.workingWord = setup.deploymentWord;
    deployedCount = 0;
    for (StageGroupUnit& g : setup.groupUnits)
        g.placed = 0;
    // 2.
    if (setup.hasSnapshot && setup.snapshot.deploymentCount > 0) {
        int deployed = 0;
        for (int i = 0; i < 12 && deployed < setup.snapshot.deploymentCount; ++i) {
            const SortieSlot& e = setup.sortie[i];
            if (e.inUse == 0) continue;
            const i8 r = e.rosterIndex;
            if (r < 0 || r >= static_cast<i8>(ArmyRosterSlots)) continue;
            const u8 order = static_cast<u8>(unitCounter + 1 > 255 ? 255 : unitCounter + 1);
            UNIT* u = AddBattleUnit(units, g_army.roster[r].param, setup.snapshot.deploymentCells[i], 0, 1, order);
            if (u == nullptr) continue; // not counted
            ++unitCounter;
            ++deployed;
            sides[1].rosterBits[r >> 3] = static_cast<u8>(sides[1].rosterBits[r >> 3] | (1u << (r & 7)));
            u->param.rosterIndex = r;
            u->param.equipSum = static_cast<u16>(CalcUnitEquipSum(u->param));
        }
        deployedCount = deployed;
    }
    // 3.
    for (int s = 0; s < 5; ++s)
        sides[s].words[0] = setup.sideData[s];
    sides[1].money = setup.money > BattleMoneyCap ? BattleMoneyCap : setup.money;
    if (param != nullptr) setup.param = *param;
    nn::diag::LogVerbose(1, "kivo: stage enemy level %d", GetEnemyLevel(setup));
    for (u8 group = 1; group <= 3; ++group) {
        UNIT* placed[StageGroupCapacity] = {};
        const int n = PlaceGroupUnits(setup, *this, &random, group, StageGroupCapacity, placed);
        for (int i = 0; i < n; ++i)
            if (placed[i] != nullptr) ++deployedCount;
    }
    // 4.
    setup.finished = true;
}

void Battle::RateUnits() {
    i32 attackMax[RatingSides] = {1, 1, 1, 1, 1};
    i32 exposureMax[RatingSides] = {1, 1, 1, 1, 1};
    UNIT& reference = units[1];
    if (reference.inUse == 0) return;
    i32 attack[BattleUnitCount] = {};
    i32 exposure[BattleUnitCount] = {};
    auto rated = [](const UNIT& u) { return u.inUse != 0 && u.param.withdrawn == 0; };
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if (!rated(u)) continue;
        const int side = u.param.side < RatingSides ? u.param.side : 0;
        if (g_rules.actionDamage != nullptr) {
            exposure[i] =
                static_cast<i32>(Abs(g_rules.actionDamage(reference, u, ReferenceAction, ReferenceCell(reference, u))));
            attack[i] = static_cast<i32>(Abs(g_rules.actionDamage(u, reference, AttackActionOf(u), u.cell)));
        }
        if (exposure[i] > exposureMax[side]) exposureMax[side] = exposure[i];
        if (attack[i] > attackMax[side]) attackMax[side] = attack[i];
    }
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if (!rated(u)) continue;
        const int side = u.param.side < RatingSides ? u.param.side : 0;
        u.attackRating = static_cast<u8>(attack[i] * 10 / attackMax[side]);
        u.exposureRating = static_cast<u8>(exposure[i] * 10 / exposureMax[side]);
    }
}

// ---- The sample stage path ----

void BuildSetupRecordFromEntry(BattleSetupRecord& record, int stageId, u16 background) {
    record = BattleSetupRecord{};
    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
    record.hasSnapshot = stage.valid();
    if (record.hasSnapshot) {
        // The table's row is the background; the stage's byte only picks the pair in it.
        PackedCell start{};
        (void)ReadStageStartCell(background, static_cast<u16>(stageId), &start);
        record.snapshot.routeCell = start;
        record.snapshot.endCondition = stage.U8(StageColumn::endCondition);
        record.enemyLevel = stage.U8(StageColumn::enemyLevel);
        record.enemyLevelOffset = static_cast<i8>(stage.U8(StageColumn::enemyLevelOffset));
        for (u32 k = 0; k < 2; ++k)
            record.minimumForce[k] = static_cast<i8>(stage.U8(StageColumn::minimumForces + k));
    }
    g_stageResultInfo = StageResultInfo{};
    if (stage.valid()) {
        g_stageResultInfo.clearExperience = stage.U16(StageColumn::clearExperience);
        g_stageResultInfo.noPointBonus = stage.U8(StageColumn::noPointBonus);
        g_stageResultInfo.cardDropsAllowed = stage.U8(StageColumn::cardDrops);
    }
    u32 nextSortie = 0;
    // Names and stat 10 draw from a state of their own, so the stat growth on the battle's seed
    // stays as the entry records alone decide it.
    u32 drawRandom = g_battleManager.randomSeed;
    for (i32 i = 0; i < g_entryManager.Count() && record.groupUnitCount < StageGroupCapacity; ++i) {
        const u8* e = g_entryManager.Record(i);
        if (e == nullptr || e[EntryRecordColumn::group] < 1 || e[EntryRecordColumn::group] > 3) continue;
        StageGroupUnit& g = record.groupUnits[record.groupUnitCount++];
        g.group = e[EntryRecordColumn::group];
        g.kind = e[EntryRecordColumn::placement] == PlacementRandom ? PlacementRandom : PlacementFixed;
        g.weight = e[EntryRecordColumn::weight];
        g.facing = e[EntryRecordColumn::facing];
        g.cell = PackedCell{e[EntryRecordColumn::x], e[EntryRecordColumn::y]};
        // A record without a level takes the stage's enemy level, which the sortie decides: the
        // player's units come first in the entry file.
        const u8 level = static_cast<u8>(GetEnemyLevel(record));
        MakeEntryUnitParam(g.param, e, nullptr, &level, &drawRandom, &g_battleManager.randomSeed);
        nn::diag::LogVerbose(1,
                             "kivo: entry record %d made from its template: unit %u class %u level %u side %u, "
                             "hit points %u, name %u, equipment %u %u, voice sets %u %u",
                             int(i), g.param.unitId, g.param.classId, g.param.level, g.param.side, g.param.derived[0],
                             g.param.nameId, g.param.equipment.itemIds[0], g.param.equipment.itemIds[1],
                             g.param.tableColumnA, g.param.tableColumnB);
        // The player's units go in from the army through the sortie, so the battle's result
        // shares its experience among them; the rest the stage fields itself.
        const int k = record.snapshot.deploymentCount;
        if (!record.hasSnapshot || g.param.side != PlayerSide || k >= static_cast<int>(ResultFormationSlots)) continue;
        i8 r = -1;
        if (g_sortieCommitted != 0) {
            // The sortie screen chose the team: its units in placement order take the stage's
            // player cells in entry order.
            while (nextSortie < SortieUnits && g_sortieRecord.units[nextSortie].inUse == 0)
                ++nextSortie;
            if (nextSortie < SortieUnits) {
                const SORTIE_UNIT& u = g_sortieRecord.units[nextSortie++];
                ARMY_UNIT_SLOT* m = u.rosterSlot >= 0 && static_cast<u32>(u.rosterSlot) < ArmyRosterSlots &&
                                            g_army.roster[u.rosterSlot].inUse != 0
                                        ? &g_army.roster[u.rosterSlot]
                                        : nullptr;
                if (m != nullptr) {
                    ResetUnitForSortie(m->param);
                    r = m->param.rosterIndex;
                    nn::diag::LogVerbose(1,
                                         "kivo: battle set-up: sortie unit %u (roster slot %d, order %u) "
                                         "on cell (%u, %u)",
                                         unsigned(nextSortie - 1), int(r), unsigned(u.order), unsigned(g.cell.x),
                                         unsigned(g.cell.y));
                }
            }
            if (r < 0) {
                // No sortie unit left for this cell: the entry's player unit stays out.
                --record.groupUnitCount;
                continue;
            }
        } else {
            r = SortieMember(g.param, i);
        }
        if (r < 0) continue;
        record.sortie[k] = SortieSlot{1, r};
        record.snapshot.deploymentCells[k] = g.cell;
        record.snapshot.deploymentCount = k + 1;
        g_stageResultInfo.formation[k] = StageFormationSlot{1, r};
        --record.groupUnitCount;
    }
    // The committed team goes into this battle only.
    g_sortieCommitted = 0;
}

bool ReadStageTerrain(const Kivo::Platform::BgResourceProxy& map, StageTerrain& out) {
    if (!map.loaded || map.width == 0 || map.depth == 0) return false;
    out = StageTerrain{};
    out.mapSize = static_cast<u16>(map.width | (map.depth << 8));
    for (u32 z = 0; z < MapGridSize; ++z)
        for (u32 x = 0; x < MapGridSize; ++x) {
            out.tables.heights[CellIndex(x, z)] = map.heightTable[z][x];
            out.tables.attributes[CellIndex(x, z)] = map.attributeTable[z][x];
        }
    return true;
}

u32 LoadStageValuedCells(Battle& battle, int stageId) {
    std::memset(battle.cellMap, 0, sizeof battle.cellMap);
    const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
    for (u32 i = 0; stage.valid() && i < StageColumn::valuedCellCount; ++i) {
        const u32 at = StageColumn::valuedCells + 3 * i;
        const u8 value = stage.U8(at + 2);
        if (value == 0) break;
        const u8 x = stage.U8(at);
        const u8 y = stage.U8(at + 1);
        // A cell off the map would seed the card searches outside it.
        if (x >= battle.MapWidth() || y >= battle.MapHeight()) continue;
        battle.cellMap[y * MapGridSize + x] = value;
    }
    RebuildCellValueList(battle);
    return battle.cellValueCount;
}

namespace {

// The stage's events are the scene scripts' steps: the turn start's, the turn end's (which first
// settles the units taken off) and the status turn end's. Only the live battle's turns run them:
// a replay or the computer's look-ahead must not change the scene or the story.
bool StartSceneEvents(Battle& battle, u32 kind) {
    if (battle.index != 0) return false;
    switch (kind) {
    case BattleJobs::TurnStartEvents:
        return RunSceneScriptStep(1);
    case BattleJobs::TurnEndEvents:
        return RunTurnEndSceneStep();
    case BattleJobs::StatusTurnEvents:
    case BattleJobs::DamageResultEvents:
        return RunUnitSceneTriggers();
    default:
        return false;
    }
}

u8 StageEventObjectBits(const Battle&) {
    return g_stageResultInfo.cardDropsAllowed != 0 ? 1 : 0;
}

// Stage-row columns of the battle's rule hooks.
namespace StageHooks {
constexpr u32 doors = 60;    // three doors of five bytes: event object (255 none), x, y, u16 trigger variable
constexpr u32 doorBytes = 5;
constexpr u32 doorCount = 3;
} // namespace StageHooks
// Status rows: bytes 110 and 111, the stat status 88 raises and by how many points.
constexpr u32 StatusChangedStat = 110, StatusChangeAmount = 111;
// Map-object rows: byte 29 the action categories that hit the object (bits 0-7 categories 1-8,
// 7 every category), byte 30 the power it resists below.
constexpr u32 ObjectHitCategories = 29, ObjectResistance = 30;
// Rule constants 360-363: the sign-score thresholds; 364-368 their bonus points.
constexpr i64 SignThresholdConstants = 360, SignValueConstants = 364;

DataRow StageRowOf(const Battle& battle) {
    return g_battleDataManager.Table(GameDataWord::stageTable).Row(battle.stageId);
}

// The sign scores of the battle: how many of the player's fielded units carry each sign.
SignScoreTable g_signScoreTable;

void FillSignScores(const Battle& battle) {
    SignScoreTable& t = g_signScoreTable;
    t = SignScoreTable{};
    for (const UNIT& u : battle.units)
        if (u.inUse != 0 && u.param.side == 1 && (u.param.flags & 7) != 0 && t.scores[u.param.flags & 7] < 127)
            ++t.scores[u.param.flags & 7];
    for (u32 i = 0; i < 4; ++i)
        t.thresholds[i] = g_battleDataManager.Constant(SignThresholdConstants + i);
    for (u32 i = 0; i < 5; ++i)
        t.values[i] = g_battleDataManager.Constant(SignValueConstants + i);
}

bool StageDoor(u32 index, BattleJobs::EventDoor& out) {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr || index >= StageHooks::doorCount) return false;
    const DataRow stage = StageRowOf(*battle);
    const u32 at = StageHooks::doors + StageHooks::doorBytes * index;
    const u8 object = stage.U8(at);
    if (!stage.valid() || object == 255) return false;
    const u16 trigger = stage.U16(at + 3);
    out.objectNumber = object;
    out.cell = PackedCell{stage.U8(at + 1), stage.U8(at + 2)};
    out.hasTrigger = trigger != 0 ? 1 : 0;
    out.triggerSet = trigger != 0 && GetVariable(GameFlagWorkStore(), trigger) == 1 ? 1 : 0;
    out.opened = (battle->doorsOpened >> index) & 1;
    out.currentStage = 1;
    return true;
}

u32 StageDoorCount() {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr) return 0;
    const DataRow stage = StageRowOf(*battle);
    u32 n = 0;
    while (stage.valid() && n < StageHooks::doorCount && stage.U8(StageHooks::doors + StageHooks::doorBytes * n) != 255 &&
           stage.U16(StageHooks::doors + StageHooks::doorBytes * n + 3) != 0)
        ++n;
    return n;
}

void MarkStageDoorOpened(Battle& battle, u32 index) {
    if (index >= StageHooks::doorCount) return;
    battle.doorsOpened = static_cast<u8>(battle.doorsOpened | (1u << index));
    const u16 trigger = StageRowOf(battle).U16(StageHooks::doors + StageHooks::doorBytes * index + 3);
    if (trigger != 0 && battle.index == 0) SetVariable(GameFlagWorkStore(), trigger, 1);
}

// The battle state's own trigger checks: first table kind 0 the turn count reached, kind 12 the
// unit whose id is the row byte below the threshold percent of its hit points, kind 14 side
// (argument) down to the threshold's count; second table kind 1 the unit of the row byte gone.
bool BattleTriggerState(int table, const TriggerCheckEntry& entry, u8 rowByte, const TriggerStateRecord&) {
    const Battle* battle = GetCurrentBattle();
    if (battle == nullptr || entry.condition == nullptr) return false;
    const TriggerCondition& c = *entry.condition;
    const auto find = [&](u16 id) -> const UNIT* {
        for (const UNIT& u : battle->units)
            if (IsUnitOnField(&u) && GetUnitId(u.param) == id) return &u;
        return nullptr;
    };
    if (table == 1) return c.kind == 1 && find(rowByte) == nullptr;
    switch (c.kind) {
    case 0:
        return battle->turnCounter >= c.threshold;
    case 12: {
        const UNIT* u = find(rowByte);
        return u != nullptr && u->param.derived[0] != 0 && u->param.pool0 * 100u < c.threshold * u->param.derived[0];
    }
    case 14: {
        u32 n = 0;
        for (const UNIT& u : battle->units)
            if (IsUnitOnField(&u) && u.param.side == c.argument) ++n;
        return n <= c.threshold;
    }
    default:
        return false;
    }
}

// The card's drop effect (a list effect) where the card comes down.
constexpr u32 DropEffectId = 513;

void PlayEffectAt(u32 id, const Vec4& at) {
    const QsEffHandle h = EffectCreate(id, 0);
    if (h == 0) return;
    EffectSetPosition(h, at.x, at.y, at.z);
    QsEffStartParams params;
    InitEffectStartParams(params, h, 0);
    (void)EffectStart(&params);
}

} // namespace

void InstallBattleRuleHooks(Battle& battle) {
    SetStatusParamChangeRule([](UNIT_PARAM& param, const DataRow& row, bool revert) {
        const u8 k = row.U8(StatusChangedStat);
        const i32 points = row.U8(StatusChangeAmount);
        if (k > 11 || points == 0) return;
        // Stats 10 and 11 are bytes of their own; the others are kept in tenths.
        const i32 delta = (k >= 10 ? points : points * 10) * (revert ? -1 : 1);
        AddStat(param, k, delta);
        nn::diag::LogVerbose(1, "kivo: status 88 %s stat %u by %d (now %d)", revert ? "gives back" : "changes", k,
                             revert ? -points : points, GetUnitStat(param, k));
    });
    SetMapObjectHitRule([](const MAP_OBJECT& object) {
        if (object.kind == MAP_OBJECT::KindSpecial) return MapObjectHitInfo{7, 0};
        const DataRow row = g_battleDataManager.mapObjectSortTable().RowOrFirst(object.tableRow);
        return MapObjectHitInfo{row.U8(ObjectHitCategories), row.U8(ObjectResistance)};
    });
    SetDropEffectPlayer([](const Vec4& position) { PlayEffectAt(DropEffectId, position); });
    FillSignScores(battle);
    SetSignScoreTable(&g_signScoreTable);
    SetUnitPopupBarRule([](const UNIT_PARAM& param) { return static_cast<i32>(param.pool0); });
    SetTriggerStateRule(BattleTriggerState);
    InstallDefeatLineWindow();
    BattleJobs::EventDoorServices doors;
    doors.count = StageDoorCount;
    doors.door = StageDoor;
    doors.markOpened = MarkStageDoorOpened;
    BattleJobs::SetEventDoorServices(doors);
}

namespace {

void InstallStageServices() {
    SetOutcomeLootGrant(GrantBattleSpoil);
    // What a player's unit finds on the map is a spoil like the loot it collects.
    FindServices find;
    find.giveItem = [](UNIT& unit, u16 item, u32*) {
        if (unit.battle != nullptr) GrantBattleSpoil(*unit.battle, unit.param.side, item);
    };
    SetFindServices(find);
    // A spell whose row names a flag is a spoil only once the story has set that flag row.
    SpoilsList::SetFlagSource([](u16 flag) { return GetVariable(GameFlagWorkStore(), flag) != 0; });
    SetActionAllowedRule([](u8 trait, const ACTION_REF& action) { return IsActionAllowedForClass(action, trait); });
    UnitStateServices unitState;
    unitState.dropAtDefeat = HandleDefeatDrops;
    SetUnitStateServices(unitState);
    // Until the event system keeps the stage's progress, bit 0 (cards may drop) comes from
    // the stage table.
    BattleJobs::TurnEndServices turnEnd;
    turnEnd.eventObjectBits = StageEventObjectBits;
    turnEnd.startStageEvents = StartSceneEvents;
    // The pending and weather messages are lines of the battle's banner.
    turnEnd.showSystemMessage = [](Battle&, u32 row) {
        ShowLineBanner(LineBannerRequest{BattleMessageText(static_cast<i32>(row)), nullptr, SystemMessageFrames});
    };
    BattleJobs::SetTurnEndServices(turnEnd);
    // The battle's information lines go to slot 0 of the information panels.
    BattleInfoServices info;
    info.showInfo = [](const char* text, int frames, u32 flags, bool) {
        InfoWindowParam p;
        p.text = text;
        p.frames = frames;
        p.playSound = static_cast<u8>(flags & 0xFF);
        p.truncate = static_cast<u8>((flags >> 8) & 0xFF);
        ShowInfoWindow(p, 0);
    };
    SetBattleInfoServices(info);
    AwardServices award;
    award.infoWindowIdle = [] { return IsInfoWindowIdle(0); };
    award.showInfo = [](const char* text, int frames, u8 option) {
        InfoWindowParam p;
        p.text = text;
        p.frames = frames;
        p.playSound = option;
        p.truncate = 1;
        ShowInfoWindow(p, 0);
    };
    SetAwardServices(award);
    InstallBattleFlowHooks();
}

} // namespace

void ReadBattleVictory(Battle& battle) {
    // The objective row's first condition: kind 2 (rout the enemy) is victory kind 0, kind 1
    // (defeat the leader) victory kind 1; its objective units follow the condition bytes.
    constexpr u32 ObjectiveEntry = 12, FirstCondition = 78, FirstUnit = 79, SecondUnit = 81;
    constexpr int ObjectiveVariable = 100;
    battle.victoryKind = 255;
    battle.victoryUnits[0] = battle.victoryUnits[1] = 0;
    const FlagStore store = GameFlagWorkStore();
    if (store.bytes == nullptr) return;
    const i64 row = GetVariable(store, ObjectiveVariable);
    if (row < 1) return;
    const DataRow objective = g_battleDataManager.Entry(ObjectiveEntry).Row(row);
    if (!objective.valid()) return;
    const u8 condition = objective.U8(FirstCondition);
    battle.victoryKind = condition == 2 ? 0 : condition == 1 ? 1 : 255;
    battle.victoryUnits[0] = objective.U8(FirstUnit);
    battle.victoryUnits[1] = objective.U8(SecondUnit);
}

int EnterStageBattle(int stageId, u16 entryIndex, int mapId, int mapVariant) {
    BattleManager& m = g_battleManager;
    if (mapId != 0) {
        // A stage starts on a map of its own: the previous stage's layers go first.
        BgManager::ReleaseAll(0);
        // A story scene's map, with its event extras (the ground decal).
        const bool loaded = BgManager::LoadMap(mapId, mapVariant, true) == 0;
        if (!loaded || Kivo::Platform::CurrentMap == nullptr ||
            !ReadStageTerrain(*Kivo::Platform::CurrentMap, g_stageTerrain)) {
            // The file's name, where the map table gives one, is what a user can look at.
            const char* file = nullptr;
            for (u32 i = 0; i < g_bgMapFileTable.count && file == nullptr; ++i)
                if (g_bgMapFileTable.rows[i].mapId == mapId) file = g_bgMapFileTable.rows[i].fileName;
            if (file != nullptr && file[0] != '\0')
                nn::diag::LogVerbose(0, "kivo: the stage map %d (\"%s\") could not be read; the battle has no map",
                                     mapId, file);
            else
                nn::diag::LogVerbose(0, "kivo: the stage map %d could not be read; the battle has no map", mapId);
        }
    }
    if (m.initialized == 0) m.Initialize();
    if (m.battles == nullptr) return -1;
    g_entryManager.readImpl(entryIndex);
    BuildSetupRecordFromEntry(g_battleSetupRecord, stageId, static_cast<u16>(mapId));
    InstallStageServices();
    BattleStartSpec spec;
    m.SetupBattle(spec, nullptr, BattleStartOptions{}, false);
    m.SetStage(stageId, nullptr);
    // The sample stages are all of the plain kind.
    g_battleReactionEffect.Setup(0, 0);
    {
        const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
        u8 head[14] = {};
        for (u32 i = 0; i < sizeof head && stage.valid(); ++i)
            head[i] = stage.U8(i);
        i8* e = m.battles[0].elementBalance;
        CopyElementValues(e, stage.valid() ? head : nullptr);
        nn::diag::LogVerbose(1, "kivo: stage %d element values %d %d %d %d %d %d %d %d", stageId, e[0], e[1], e[2],
                             e[3], e[4], e[5], e[6], e[7]);
    }
    // The event scene's map set-up lists the placed units ahead of the map objects and items.
    m.RelinkObjects(false);
    const u32 valued = LoadStageValuedCells(m.battles[0], stageId);
    if (valued != 0) nn::diag::LogVerbose(1, "kivo: stage %d marks %u valued cells", stageId, valued);
    {
        const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
        const u8 x = stage.U8(StageColumn::objectiveCell), y = stage.U8(StageColumn::objectiveCell + 1);
        Battle& battle = m.battles[0];
        if (stage.valid() && x < battle.MapWidth() && y < battle.MapHeight()) {
            battle.objectiveCell = PackedCell{x, y};
            nn::diag::LogVerbose(1, "kivo: stage %d sends the computer side to (%u, %u)", stageId, x, y);
        }
    }
    {
        const DataRow stage = g_battleDataManager.Table(GameDataWord::stageTable).Row(stageId);
        Battle& battle = m.battles[0];
        battle.firstStrikeRule = stage.U8(StageColumn::firstStrikeRule);
        // The stage's row is the battle's current stage record (its rule bytes, the summon limit).
        g_entryManager.currentStage =
            stage.valid() && stage.available() > StageRecordLastRuleByte ? stage.data() : nullptr;
        BattleOpening& o = battle.opening;
        o.kind = stage.U8(StageColumn::openingKind);
        o.valueKind = stage.U8(StageColumn::openingValueKind);
        o.stageValue = stage.U16(StageColumn::openingValue);
        if (o.kind != 0) nn::diag::LogVerbose(1, "kivo: stage %d opens with opening kind %u", stageId, o.kind);
        // The roster's colours (slot marks) go to its units in the battle.
        RebuildRosterColours(battle, g_army);
        InstallBattleRuleHooks(battle);
    }
    SetStageChallenges(m.battles[0], stageId);
    SetStageReinforcement(m.battles[0], stageId);
    SetStageRules(m.battles[0], stageId);
    const Battle& b = m.battles[0];
    if (b.deployedCount == 0)
        nn::diag::LogVerbose(
            0, "kivo: the battle of stage %d cannot be set up: no unit is deployed (entry file %u/%u gave %d)", stageId,
            EntryFileId, entryIndex, g_entryManager.Count());
    nn::diag::LogVerbose(1, "kivo: battle set up: stage %d on a %ux%u map, %d units deployed (entry %u)", stageId,
                         b.MapWidth(), b.MapHeight(), b.deployedCount, entryIndex);
    return b.deployedCount;
}

} // namespace Kivo::Application
