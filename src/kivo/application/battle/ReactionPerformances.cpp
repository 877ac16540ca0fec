#include "kivo/application/battle/PerformWork.h"
#include "kivo/application/battle/ReactionPerformances.h"

#include "kivo/application/battle/DropPlacement.h"

#include <algorithm>
#include <new>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

static_assert(sizeof(ReactionWork) <= sizeof(UNIT::performWork));

constexpr u8 WaitFrames = 30;
constexpr u8 LongWaitFrames = 120;
constexpr u8 AnimHeavyHit = 11;
constexpr u8 AnimLightHit = 12;
constexpr u8 AnimLand = 7;
constexpr u8 AnimTurn = 9;
constexpr u8 AnimReaction = 14;
constexpr u8 AnimListen = 20;
constexpr u8 AnimGuardLevel = 28;
constexpr u8 AnimGuardHigher = 29;
constexpr u8 AnimGuardLower = 30;
constexpr f32 HeavyHitShare = 0.3f;
constexpr f32 RecoilShare = 0.6f;
constexpr f32 PushSpeed = 0.18f;
constexpr f32 PushDrag = 0.95f;
constexpr f32 EdgeDrop = 3.0f;
constexpr i64 SpeedUpFactorRow = 195;
constexpr int ReappearSound = 2015;
constexpr int HardLandingSound = 2016;
constexpr u8 HiddenUnitKind = 4;
constexpr u16 NoDropVariantFlag = 0x40;
constexpr int FootstepA = 1;
constexpr int FootstepB = 2;

ReactionSpeechWindow g_speech;

void SetOpacity(UNIT& unit, i32 alpha) {
    alpha = std::clamp(alpha, 0, 255);
    for (u32& c : unit.display.colors)
        c = (c & 0x00FFFFFFu) | static_cast<u32>(alpha) << 24;
}

f32 MaxHp(const UNIT& unit) {
    return static_cast<f32>(unit.param.derived[0]);
}

void HitAnimation(UNIT& unit, i32 amount) {
    if (!MayShowHitReactions(unit)) return;
    SetUnitAnimation(unit, static_cast<f32>(amount) > HeavyHitShare * MaxHp(unit) ? AnimHeavyHit : AnimLightHit);
}

void PlainHit(UNIT& unit, const ReactionParams& p) {
    unit.motionFlags = static_cast<u8>(unit.motionFlags & ~1u);
    HitAnimation(unit, p.amount);
    const u8 direction = p.source != nullptr ? GetDirectionTo(p.source->cell, unit.cell, unit.facing) : 0;
    const f32 hp = MaxHp(unit);
    // A unit without hit points to measure against recoils fully.
    const f32 s = hp > 0.0f ? std::min(1.0f, static_cast<f32>(p.amount) / (RecoilShare * hp)) : 1.0f;
    unit.StartBounce(direction, s);
}

void TurnToward(UNIT& unit, const OBJECT* source) {
    if (source == nullptr) return;
    unit.SetDirection(GetDirectionTo(unit.cell, source->cell, unit.facing));
}

void Guard(UNIT& unit, const ReactionParams& p) {
    u8 animation = AnimGuardLevel;
    if (p.source != nullptr) {
        const int own = GetMapCellHeight(unit.cell.SignedX(), unit.cell.SignedY());
        const int other = GetMapCellHeight(p.source->cell.SignedX(), p.source->cell.SignedY());
        animation = other > own ? AnimGuardHigher : other < own ? AnimGuardLower : AnimGuardLevel;
    }
    if (p.kind != ReactionKind::GuardNoTurn) TurnToward(unit, p.source);
    SetUnitAnimation(unit, animation);
}

void SetDropCovered(Battle* battle, PackedCell cell, u8 covered) {
    if (battle == nullptr) return;
    if (DROP_ITEM* d = FindDropItemAt(battle->dropItems, cell)) d->covered = covered;
}

f32 StandY(const UNIT& unit, PackedCell cell) {
    return static_cast<f32>(GetStandHeight(unit, cell)) * MapHeightStep;
}

PackedCell Destination(const ReactionWork& w) {
    return PackedCell{static_cast<u16>(w.destX), static_cast<u16>(w.destY)};
}

void PushStart(UNIT& unit, ReactionWork& w, const ReactionParams& p) {
    unit.motionFlags |= 1u;
    HitAnimation(unit, p.amount);
    w.state = 1;
    w.pushPhase = 0;
    w.pushDir = p.pushDir;
    w.fallDamage = static_cast<u16>(p.fallDamage);
    w.destX = p.destination.SignedX();
    w.destY = p.destination.SignedY();
    w.target = GridToWorld(p.destination.x, p.destination.y);
    w.target.y = StandY(unit, p.destination);
    if (p.kind == ReactionKind::PushOffEdge || p.kind == ReactionKind::PushLift) {
        w.target.y = GetCellTerrainHeight(unit.cell.SignedX(), unit.cell.SignedY()) - EdgeDrop;
        w.falls = 1;
    }
    SetDropCovered(unit.battle, unit.cell, 0);
    w.speed = PushSpeed;
}

void HurtByFall(UNIT& unit, u16 amount) {
    const u64 r = ApplyDamage(unit, amount, nullptr);
    PostHudPopupMessage(&unit, 1, static_cast<u32>(r & 0xFFFFFFFFu), 1);
}

bool LandsInWater(const UNIT& unit, const ReactionWork& w) {
    const PackedCell d = Destination(w);
    return unit.battle != nullptr && w.target.y < GetCellTerrainHeight(w.destX, w.destY) &&
           IsSinkingCell(unit.battle->grid, d);
}

// The fall of a push; true once landed. `ended` is set when the landing ends the push.
bool Fall(UNIT& unit, ReactionWork& w, bool& ended) {
    if (unit.world.y > w.target.y) {
        w.riseSpeed -= 0.03f;
        unit.world.y += w.riseSpeed;
        return false;
    }
    unit.world.y = w.target.y;
    switch (w.kind) {
    case ReactionKind::Push:
        if (LandsInWater(unit, w)) PlayUnitStepSound(unit, FootstepB);
        if (!MayShowHitReactions(unit)) {
            ended = true;
            break;
        }
        SetUnitAnimation(unit, AnimLand);
        w.landWait = 4;
        w.pushPhase = 3;
        break;
    case ReactionKind::PushHard:
        if (LandsInWater(unit, w))
            PlayUnitStepSound(unit, FootstepB);
        else
            PlayUnitCue(unit, HardLandingSound);
        HurtByFall(unit, w.fallDamage);
        w.pushFrames = 0;
        w.pushPhase = 2;
        break;
    case ReactionKind::PushOffEdge:
        w.falls = 0;
        break;
    case ReactionKind::PushLift:
        if (unit.unitKind == HiddenUnitKind) {
            SetOpacity(unit, 0);
            w.pushPhase = 9;
            break;
        }
        unit.SetDirection(static_cast<u8>((w.pushDir + 2) % 4));
        SetUnitAnimation(unit, FlightClassOf(unit) == 5 ? 8 : 2);
        w.pushPhase = 4;
        break;
    default:
        break;
    }
    return true;
}

// One frame of a push; true when it has ended.
bool PushUpdate(UNIT& unit, ReactionWork& w) {
    const f32 f =
        g_battleManager.speedApplied != 0 ? static_cast<f32>(g_battleDataManager.Constant(SpeedUpFactorRow)) : 1.0f;
    const PackedCell dest = Destination(w);
    const f32 h = StandY(unit, dest);
    const u8 phase = w.pushPhase;
    bool ended = false;
    // The slide toward the destination; it goes on through the landing phases when the fall
    // ends first (else the push would wait for a move nothing finishes).
    const auto slide = [&] {
        if (w.moving == 0) return;
        w.speed *= PushDrag;
        if (unit.MoveTowards(w.target, f * w.speed)) {
            unit.cell = dest;
            w.moving = 0;
            SetDropCovered(unit.battle, dest, 1);
        }
    };
    switch (phase) {
    case 0:
        w.pushFrames = 0;
        w.moving = 1;
        if (GetStandHeight(unit, dest) < GetStandHeightHere(unit)) w.falls = 1;
        w.pushPhase = w.kind == ReactionKind::PushWall ? 10 : 1;
        break;
    case 1:
        if (w.falls != 0 && w.pushFrames > 7) Fall(unit, w, ended);
        slide();
        break;
    case 2:
        slide();
        if (w.pushFrames >= 20) w.falls = 0;
        break;
    case 3:
        slide();
        if (w.soundDone == 0) {
            PlayUnitStepSound(unit, FootstepA);
            w.soundDone = 1;
        }
        if (w.pushFrames >= w.landWait) w.falls = 0;
        break;
    case 4:
        w.riseSpeed += 0.025f;
        if (w.riseSpeed >= 0.0f) {
            w.riseSpeed = 0.0f;
            w.pushPhase = 5;
        }
        unit.world.y += w.riseSpeed;
        break;
    case 5:
        w.riseSpeed = std::min(w.riseSpeed + 0.006f, 0.2f);
        unit.world.y += w.riseSpeed;
        if (unit.world.y > h) w.pushPhase = 6;
        break;
    case 6: {
        w.riseSpeed -= 0.015f;
        if (unit.world.y + w.riseSpeed > h) {
            unit.world.y += w.riseSpeed;
        } else {
            unit.world.y = h;
            unit.cell = dest;
            SetUnitAnimation(unit, AnimLand);
            w.landWait = 6;
            w.pushPhase = 3;
        }
        Vec4 to = GridToWorld(dest.x, dest.y);
        to.y = unit.world.y;
        unit.MoveTowards(to, f * 0.04f);
        break;
    }
    case 8:
        SetOpacity(unit, w.pushFrames * 255 / 20);
        if (w.pushFrames >= 20) ended = true;
        break;
    case 9:
        SetOpacity(unit, 0);
        if (w.pushFrames >= 60) {
            unit.SetGridPosition(dest);
            PlayUnitCue(unit, ReappearSound);
            w.pushPhase = 8;
        }
        break;
    case 10:
        w.speed *= PushDrag;
        if (unit.MoveTowards(w.target, f * w.speed)) {
            HurtByFall(unit, w.fallDamage);
            w.pushPhase = 11;
        }
        break;
    case 11: {
        Vec4 to = GridToWorld(dest.x, dest.y);
        to.y = unit.world.y;
        if (unit.MoveTowards(to, f * w.speed)) {
            unit.cell = dest;
            if (w.pushFrames >= 30) ended = true;
        }
        break;
    }
    default:
        break;
    }
    w.pushFrames = w.pushPhase == phase ? w.pushFrames + 1 : 0;
    return ended || (w.moving == 0 && w.pushFrames >= 30 && w.falls == 0);
}

void Finish(UNIT& unit) {
    // A fatal hit waited for the reaction: the defeat starts now (or is parked while locked).
    const u32 state = unit.pendingState[0];
    if (state == 2 || (state >= 4 && state <= 7)) {
        const u32 a = state == 2 && (unit.param.variantFlags & NoDropVariantFlag) == 0 ? 1 : 0;
        ChangeState(unit, state, a, DefeatLineFlag(unit, state), 1, 0);
        return;
    }
    unit.SetPerform(PerformIdle, nullptr);
}

bool MessagesSuppressed(const UNIT& unit) {
    return unit.battle != nullptr && unit.battle->messageSuppression != 0;
}

void OpenSpeech(UNIT& unit, ReactionWork& w, const char* text) {
    SetUnitAnimation(unit, AnimListen);
    w.state = 2;
    if (MessagesSuppressed(unit) || g_speech.open == nullptr) return;
    w.window = g_speech.open(unit, text) ? 1 : 0;
}

} // namespace

bool MayShowHitReactions(const UNIT& unit) {
    return !unit.HasStatus(0) && !unit.HasStatus(2) && !unit.HasStatus(11) && !unit.HasStatus(14);
}

void SetReactionSpeechWindow(const ReactionSpeechWindow& window) {
    g_speech = window;
}

void PERFORM_REACTION::Begin(UNIT& unit, const void* params) {
    const ReactionParams p = params != nullptr ? *static_cast<const ReactionParams*>(params) : ReactionParams{};
    ReactionWork& w = *new (unit.performWork) ReactionWork{};
    w.waitFrames = WaitFrames;
    w.kind = p.kind;
    w.startX = unit.cell.SignedX();
    w.startY = unit.cell.SignedY();
    w.tag = p.tag;
    switch (p.kind) {
    case ReactionKind::Hit:
        PlainHit(unit, p);
        break;
    case ReactionKind::Push:
    case ReactionKind::PushHard:
    case ReactionKind::PushOffEdge:
    case ReactionKind::PushLift:
    case ReactionKind::PushWall:
        if (unit.battle == nullptr || !unit.battle->InsideMap(p.destination.SignedX(), p.destination.SignedY())) {
            w.kind = ReactionKind::Hit;
            PlainHit(unit, p);
            break;
        }
        PushStart(unit, w, p);
        break;
    case ReactionKind::Guard:
    case ReactionKind::GuardNoTurn:
    case ReactionKind::GuardShield:
        Guard(unit, p);
        break;
    case ReactionKind::Turn:
    case ReactionKind::Turn + 1:
        TurnToward(unit, p.source);
        SetUnitAnimation(unit, AnimTurn);
        break;
    case ReactionKind::Cancel:
        unit.SetPerform(PerformIdle, nullptr);
        return;
    case ReactionKind::Animation:
        SetUnitAnimation(unit, AnimReaction);
        w.state = 3;
        break;
    case ReactionKind::LongWait:
        SetUnitAnimation(unit, AnimListen);
        w.waitFrames = LongWaitFrames;
        break;
    case ReactionKind::BattleMessage:
        OpenSpeech(unit, w, nullptr);
        break;
    case ReactionKind::Line:
        OpenSpeech(unit, w, p.text);
        break;
    default:
        break;
    }
}

void PERFORM_REACTION::Update(UNIT& unit) {
    ReactionWork& w = PerformWork<ReactionWork>(unit);
    switch (w.state) {
    case 0:
        if (++w.waited >= w.waitFrames) Finish(unit);
        return;
    case 1:
        if (!PushUpdate(unit, w)) return;
        unit.motionFlags = static_cast<u8>(unit.motionFlags & ~1u);
        Finish(unit);
        return;
    case 2:
        if (w.window != 0) {
            if (g_speech.closed != nullptr && !g_speech.closed(unit)) return;
            if (g_speech.release != nullptr) g_speech.release(unit);
            w.window = 0;
        }
        Finish(unit);
        return;
    default:
        if (IsUnitMotionFinished(unit)) Finish(unit);
        return;
    }
}

void PERFORM_REACTION::End(UNIT& unit) {
    ReactionWork& w = PerformWork<ReactionWork>(unit);
    unit.overlay = ObjectDisplay{};
    if (w.window != 0 && g_speech.release != nullptr) g_speech.release(unit);
    w.window = 0;
}

} // namespace Kivo::Application
