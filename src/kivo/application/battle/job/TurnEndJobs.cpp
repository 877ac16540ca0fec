#include "kivo/application/battle/job/TurnEndJobs.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleJobs {

namespace {
constexpr u32 BattleOverPhase = 22;
constexpr i32 BattleOverControlRow = 22;
constexpr u32 SettledState = 8;
constexpr u16 HeroCharacter = 1;
constexpr u8 PlayerKind = 1;
constexpr u8 EnemyKind = 2;
constexpr u8 SecondEnemyKind = 3;
constexpr u16 FlashFrames = 15;
constexpr i64 WeatherPeriodConstant = 6;
constexpr u8 WeatherHeldMode = 2;
constexpr u32 WeatherMessageRow = 15;
constexpr u8 DropAiVariantFlag = 0x40;

TurnEndServices g_services;
WeatherChanceSource g_weatherChances = nullptr;

bool OnField(const UNIT& u) {
    return u.inUse != 0 && u.param.withdrawn == 0;
}

u32 CountAbleUnits(const Battle& battle, bool (*ofKind)(const Battle&, const UNIT&)) {
    u32 n = 0;
    for (const UNIT& u : battle.units)
        if (OnField(u) && IsUnitAbleToAct(&u) && ofKind(battle, u)) ++n;
    return n;
}

bool IsPlayerUnit(const Battle&, const UNIT& u) {
    return u.unitKind == PlayerKind;
}
bool IsEnemyUnit(const Battle& battle, const UNIT& u) {
    return u.unitKind == EnemyKind || (battle.ruleSetup.extraEnemyKind != 0 && u.unitKind == SecondEnemyKind);
}

bool PlayerHasLost(const Battle& battle) {
    if (CountAbleUnits(battle, IsPlayerUnit) == 0) return true;
    for (const UNIT& u : battle.units) {
        if (GetUnitId(u.param) != HeroCharacter) continue;
        const bool out = u.inUse == 0 || u.param.withdrawn != 0;
        // The alive byte of the unit record is its remaining lives.
        return out && (battle.ruleSetup.heroMustSurvive == 1 || u.param.templateMarker == 0);
    }
    return false;
}

void ClaimGoal(Battle& battle) {
    if (g_services.updateBonusTasks != nullptr) g_services.updateBonusTasks(battle);
    if (battle.actingUnit != nullptr && g_services.claimGoalDrop != nullptr)
        g_services.claimGoalDrop(battle, *battle.actingUnit);
}

void StartVictory(Battle& battle, u32 argument) {
    battle.endState.endArgument = static_cast<u8>(argument);
    if (g_services.startVictory != nullptr) g_services.startVictory(battle, argument);
}

void ReleaseFinishedObjects(Battle& battle) {
    if (g_services.releaseFinishedObjects != nullptr) g_services.releaseFinishedObjects(battle);
}
} // namespace

void SetTurnEndServices(const TurnEndServices& services) {
    g_services = services;
}

void ShowPendingSystemMessage(Battle& battle) {
    const u32 message = battle.endState.pendingMessage;
    if (message == 0) return;
    battle.endState.pendingMessage = 0;
    if (g_services.showSystemMessage != nullptr) g_services.showSystemMessage(battle, message);
}

BattleEnd CheckBattleEnd(Battle& battle) {
    BattleEndState& s = battle.endState;
    if (s.kind != 0 || s.endRule == 0) return BattleEnd::None;
    BattleEnd end;
    if (!PlayerHasLost(battle)) {
        if (CountAbleUnits(battle, IsEnemyUnit) != 0) return BattleEnd::None;
        ClaimGoal(battle);
        StartVictory(battle, 0);
        end = BattleEnd::Victory;
    } else {
        if (CountAbleUnits(battle, IsEnemyUnit) == 0) ClaimGoal(battle);
        if (g_battleManager.battleMode == 1) {
            StartVictory(battle, 1); // the battle ends without a game over
        } else if (g_services.startDefeat != nullptr) {
            g_services.startDefeat(battle);
        }
        end = BattleEnd::Defeat;
    }
    s.phase = BattleOverPhase;
    s.ended = static_cast<u8>(end);
    if (const BattleControlMode* row = GetBattleControlMode(BattleOverControlRow)) battle.controlMode = *row;
    return end;
}

void TurnEndCheckBattleEndJob::OnBegin() {
    const BattleEnd end = CheckBattleEnd(*battle);
    if (end == BattleEnd::None) return;
    // A victory freezes the tree; a defeat leaves it running, so a rewind can go on from it.
    halt = end == BattleEnd::Defeat ? 0 : 1;
}

bool IsUnitFalling(const UNIT& unit) {
    const u32 state = unit.pendingState[0];
    return unit.inUse != 0 && state != 0 && state != SettledState;
}

void SearchDeadJob::BuildQueue() {
    if (done != 0) return;
    ReleaseFinishedObjects(*battle);
    ShowPendingSystemMessage(*battle);
    for (UNIT& u : battle->units) {
        if (!IsUnitFalling(u)) continue;
        if (battle->noCamera == 0) Push(Create<LookUnitPosJob>(battle, &u, 0));
        Push(Create<DeadUnitJob>(battle, random, &u));
        return;
    }
    done = 1;
}

void DeadUnitJob::OnBegin() {
    const u32 state = unit->pendingState[0];
    const u32 mayDrop = (unit->param.variantFlags & DropAiVariantFlag) != 0 ? 0 : 1;
    ChangeState(*unit, state, mayDrop, DefeatLineFlag(*unit, state), 1, 0);
    // The state is played: the unit no longer counts as falling.
    unit->pendingState[0] = 0;
}

bool DeadUnitJob::IsFinished() {
    return unit->inUse == 0 || unit->perform == nullptr || unit->IsStateIdle();
}

void DeadUnitJob::OnEnd() {
    ReleaseFinishedObjects(*battle);
    ShowPendingSystemMessage(*battle);
}

bool StartStageEvents(Battle& battle, u32 kind) {
    return g_services.startStageEvents != nullptr && g_services.startStageEvents(battle, kind);
}

void RefreshEventObjectBits(Battle& battle) {
    if (g_services.eventObjectBits == nullptr) return;
    const u8 bits = g_services.eventObjectBits(battle);
    if (bits != battle.eventObjectBits) battle.eventObjectsChanged = 1;
    battle.eventObjectBits = bits;
}

namespace {
constexpr i32 EventSettleFrames = 3;
void CountDownAfterEvents(i32& countdown) {
    if (countdown > 0 && g_eventScriptBusy == 0) --countdown;
}
} // namespace

void TurnEndEventJob::OnBegin() {
    StartStageEvents(*battle, TurnEndEvents);
    countdown = EventSettleFrames;
}

void TurnEndEventJob::OnStep() {
    CountDownAfterEvents(countdown);
}

void AttackTurnEventJob::OnBegin() {
    countdown = 0;
    // The scene's links from the unit whose turn this is are used up first.
    if (battle->index == 0) (void)ApplyUnitLinks(battle->actingUnit);
    if (survives != nullptr && *survives != 0 && StartStageEvents(*battle, TurnStartEvents))
        countdown = EventSettleFrames;
}

void AttackTurnEventJob::OnStep() {
    CountDownAfterEvents(countdown);
}

void AttackTurnEventJob::OnEnd() {
    RefreshEventObjectBits(*battle);
}

void TurnEndRewindJob::OnBegin() {
    battle->rewindTurnEnded = 1;
}

void TurnEndBonusTaskUpdateJob::OnBegin() {
    if (g_services.updateBonusTasks != nullptr) g_services.updateBonusTasks(*battle);
}

void StatusTurnEndJob::OnBegin() {
    ReleaseFinishedObjects(*battle);
    ShowPendingSystemMessage(*battle);
    StartStageEvents(*battle, StatusTurnEvents);
    battle->endState.endCheckRequest = 1;
}

void UnitFlashJob::OnBegin() {
    unit->flash.remaining = FlashFrames;
    unit->flash.total = FlashFrames;
}

bool UnitFlashJob::IsFinished() {
    return unit->flash.remaining == 0;
}

void SetWeatherChanceSource(WeatherChanceSource source) {
    g_weatherChances = source;
}

u32 WeatherChanceRow(u32 era) {
    switch (era) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

i32 DrawWeatherStep(u32* random, const u8 row[2]) {
    const i32 c = static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % 100);
    if (c < row[0]) return -1;
    if (c < 100 - row[1]) return 1;
    return 0;
}

void StepBattleWeather(Battle& b, u32* random) {
    Battle* battle = &b;
    BattleEndState& s = battle->endState;
    if (s.weatherMode == WeatherHeldMode || battle->ruleSetup.fixedWeather == 1) {
        battle->tickCounter = 0;
        return;
    }
    const i32 period = g_battleDataManager.Constant(WeatherPeriodConstant);
    if (static_cast<i32>(battle->tickCounter) < period) return;
    battle->tickCounter = static_cast<u16>(battle->tickCounter - period);
    u8 row[2] = {0, 100}; // without the table: always stays
    const u32 chanceRow = WeatherChanceRow(s.era);
    if (g_weatherChances != nullptr && !g_weatherChances(chanceRow, row)) {
        row[0] = 0;
        row[1] = 100;
    }
    u32 peek = random != nullptr ? *random : 0;
    const u32 draw = random != nullptr ? BattleRandom(&peek) % 100 : 0;
    const i32 step = DrawWeatherStep(random, row);
    i32 level = s.weatherLevel + step;
    level = level < 1 ? 1 : level > 5 ? 5 : level;
    // A copy the computer side prepares a turn on steps its weather without a word.
    const bool live = battle->index == 0;
    if (live)
        nn::diag::LogVerbose(1, "kivo: weather step: row %u (down %u%%, stay %u%%), draw %u: level %d -> %d", chanceRow,
                             row[0], row[1], draw, s.weatherLevel, level);
    s.weatherLevel = static_cast<i8>(level);
    if (s.weatherType != level) {
        s.weatherType = static_cast<u8>(level);
        if (live && s.weatherMessage != 0 && g_services.showSystemMessage != nullptr)
            g_services.showSystemMessage(*battle, WeatherMessageRow);
    }
}

void UpdateWeatherJob::OnBegin() {
    StepBattleWeather(*battle, random);
}

void AfterPickBuffCardJob::OnBegin() {
    AfterCardPickup(unit->param.ring);
}

} // namespace Kivo::Application::BattleJobs
