#include "kivo/application/unit/UnitVisuals.h"
#include "kivo/application/battle/PerformWork.h"
#include "kivo/application/battle/MovePerformances.h"

#include "kivo/application/battle/DropItems.h"

#include "kivo/application/battle/DropPlacement.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ov/collision/KiCollision.h"

namespace Kivo::Application {

u8 g_eventScriptBusy = 0;

namespace {

constexpr i64 SpeedUpFactorRow = 195;
constexpr i64 SpeedUpStepRow = 196;
constexpr int SplashSound = 2013;
constexpr int VanishOutSound = 2014;
constexpr int VanishInSound = 2015;
constexpr u32 TerrainFlyable = 28;
constexpr f32 Pi = 3.14159265358979f;

UnitStepSoundPlayer g_stepSoundPlayer = nullptr;
FindServices g_findServices;
constexpr u8 FindSearchAnim = 19;
constexpr u8 FindPickAnim = 18;
constexpr u8 EffectCueSignal = 0x40;
constexpr u8 DropKindItem = 0;
constexpr u8 DropKindChest = 1;
constexpr u8 DropKindCard = 2;
CameraUpAxisQuery g_upAxisQuery = nullptr;

static_assert(sizeof(MoveWork) <= sizeof(UNIT::performWork));
static_assert(sizeof(TeleportWork) <= sizeof(UNIT::performWork));
static_assert(sizeof(LineMoveParams) <= sizeof(UNIT::performWork));
static_assert(sizeof(FindWork) <= sizeof(UNIT::performWork));

bool SpeedUp() {
    return g_battleManager.speedApplied != 0;
}
f32 SpeedFactor() {
    return SpeedUp() ? static_cast<f32>(g_battleDataManager.Constant(SpeedUpFactorRow)) / 10.0f : 1.0f;
}
u32 FrameStep() {
    if (!SpeedUp()) return 1;
    const u32 step = static_cast<u32>(g_battleDataManager.Constant(SpeedUpStepRow)) & 0xFF;
    return step != 0 ? step : 1;
}
f32 UpAxis() {
    return g_upAxisQuery != nullptr ? g_upAxisQuery() : 1.0f;
}

void SetAnimationIfChanged(UNIT& unit, u8 animation) {
    SetAnimationSetIfChanged(unit, animation);
}

PackedCell StepCell(const MoveStep& s) {
    return PackedCell{static_cast<u16>(s.x), static_cast<u16>(s.y)};
}

DataRow TerrainRowOf(const Battle* battle, PackedCell cell) {
    if (battle == nullptr || !battle->InsideMap(cell.SignedX(), cell.SignedY())) return GetTerrainRow(0);
    return GetTerrainRow(battle->Cell(cell.x, cell.y).attribute);
}
bool IsWaterCell(const Battle* battle, PackedCell cell) {
    return TerrainRowOf(battle, cell).U8(TerrainColumn::sinking) != 0;
}

void PlayStepSoundOf(const UNIT& unit, int request) {
    if (request == 3) {
        PlayUnitCue(unit, SplashSound);
        return;
    }
    if (g_stepSoundPlayer != nullptr && (unit.actionFlags & 0x10) == 0) g_stepSoundPlayer(unit, request);
}

// The footstep of a landing step; `checkEvent` makes it wait for the event scripts too.
void LandingRequest(UNIT& unit, MoveWork& w, bool checkEvent) {
    if (w.index + 1 >= w.count) return;
    if (checkEvent && g_eventScriptBusy != 0) return;
    const MoveStep& s = w.steps[w.index];
    if (s.ontoUnit != 0)
        w.stepSound = 1;
    else if (IsWaterCell(unit.battle, StepCell(s)))
        w.stepSound = w.moveKindHigh == 9 ? 3 : 2;
    else
        w.stepSound = 1;
}

void SplashAtArrival(UNIT& unit, const MoveWork& w) {
    const MoveStep& s = w.steps[w.index];
    if (s.ontoUnit == 0 && IsWaterCell(unit.battle, StepCell(s))) PlayUnitCue(unit, SplashSound);
}

Vec4 Lerp(const Vec4& a, const Vec4& b, f32 t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// `target` moved `back` toward the mover horizontally, w halfway.
Vec4 PullBack(const Vec4& from, const Vec4& target, f32 back) {
    Vec4 m = target;
    const f32 dx = target.x - from.x;
    const f32 dz = target.z - from.z;
    const f32 len = std::sqrt(dx * dx + dz * dz);
    if (len > 1e-6f) {
        m.x -= dx / len * back;
        m.z -= dz / len * back;
    }
    m.w = (from.w + target.w) * 0.5f;
    return m;
}

// Moves the whole position (x, y, z) by `step` toward `to`; true once there.
bool MoveToward3(Vec4& p, const Vec4& to, f32 step) {
    const f32 dx = to.x - p.x, dy = to.y - p.y, dz = to.z - p.z;
    const f32 len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len <= step) {
        p.x = to.x;
        p.y = to.y;
        p.z = to.z;
        return true;
    }
    p.x += dx / len * step;
    p.y += dy / len * step;
    p.z += dz / len * step;
    return false;
}

u8 FlightClassRow(const UNIT& unit) {
    const u8 own = g_battleDataManager.UnitRow(unit.param.unitId).U8(48);
    if (own != 0) return own;
    return g_battleDataManager.classTable().RowOrFirst(unit.classRow).U8(78);
}

// A sprite without animation data, or whose motion has ended, has nothing to wait for.
bool TookOff(const UNIT& unit) {
    return unit.display.data == nullptr || (unit.display.signals & 0x08) != 0 ||
           (unit.display.flags & UnitSpriteAnim::FlagEnded) != 0;
}

void FaceStep(UNIT& unit, const MoveStep& s) {
    unit.SetDirection(GetDirectionTo(unit.cell, StepCell(s), unit.facing));
}

void BeginStep(UNIT& unit, MoveWork& w) {
    const MoveStep& s = w.steps[w.index];
    const PackedCell cell = StepCell(s);
    w.start = unit.world;
    w.target = GridToWorld(cell.x, cell.y);
    i32 newHeight;
    const OBJECT* other = nullptr;
    if (s.ontoUnit != 0 && unit.battle != nullptr && unit.battle->InsideMap(s.x, s.y))
        other = unit.battle->Cell(cell.x, cell.y).occupant;
    if (s.ontoUnit != 0 && other != nullptr && other->IsUnit()) {
        const UNIT& below = static_cast<const UNIT&>(*other);
        const i32 base = GetStandHeightHere(below);
        const i32 body = below.GetHeight();
        newHeight = base + body;
        w.target.y = MapHeightStep * static_cast<f32>(base) + MapHeightStep * static_cast<f32>(body) * 0.7f;
    } else {
        newHeight = GetStandHeight(unit, cell);
        w.target.y = MapHeightStep * static_cast<f32>(newHeight);
    }
    w.heightDiff = static_cast<i8>(newHeight - w.height);

    if (w.moveKind != 4) {
        u8 facing = unit.facing;
        if (cell.SignedX() > unit.cell.SignedX()) facing = 0;
        if (cell.SignedX() < unit.cell.SignedX()) facing = 2;
        if (cell.SignedY() > unit.cell.SignedY()) facing = 1;
        if (cell.SignedY() < unit.cell.SignedY()) facing = 3;
        unit.SetDirection(facing);
    }

    const i32 dx = std::abs(cell.SignedX() - unit.cell.SignedX());
    const i32 dy = std::abs(cell.SignedY() - unit.cell.SignedY());
    const bool afterOnto = w.index > 0 && w.steps[w.index - 1].ontoUnit != 0;
    w.phase = 0;
    if (w.moveKind == 6) {
        w.stepKind = StepGlide;
    } else if (w.moveKind == 4) {
        w.stepKind = StepVanish;
    } else if (s.fly != 0) {
        w.stepKind = StepFly;
        w.phase = 11;
        SetUnitAnimation(unit, 5);
        unit.display.Queue(FlightClassRow(unit) == 5 ? 8 : 2);
    } else if (dx == 2 || dy == 2) {
        w.stepKind = StepJump;
    } else if (w.heightDiff >= 2) {
        w.stepKind = StepClimb;
        w.phase = 1;
        SetUnitAnimation(unit, 5);
        unit.display.Queue(6);
        w.mid = PullBack(unit.world, w.target, 0.5f);
    } else if (s.ontoUnit != 0 || afterOnto) {
        w.stepKind = StepHop;
    } else if (w.heightDiff == 1) {
        w.stepKind = StepUp;
    } else if (w.heightDiff < 0) {
        w.stepKind = StepDown;
    } else {
        w.stepKind = StepWalk;
    }
}

// The last phase of a jump or flight: a slowing glide (when `glide`) that snaps onto the target
// after frame 13.
bool SlideToRest(UNIT& unit, MoveWork& w, f32 f, bool glide) {
    if (glide) {
        w.velocity *= 0.95f;
        unit.MoveTowards(w.target, f * w.velocity);
    }
    if (w.frame > 13) {
        unit.world.x = w.target.x;
        unit.world.z = w.target.z;
        return true;
    }
    return false;
}

bool StepWalkKind(UNIT& unit, MoveWork& w, f32 f) {
    if (w.phase == 0) {
        SetAnimationIfChanged(unit, w.speed > 0.03f ? 2 : 21);
        w.cellReached = 1;
        w.phase = 2;
        return false;
    }
    if (!unit.MoveTowards(w.target, f * w.speed)) return false;
    SplashAtArrival(unit, w);
    return true;
}

bool StepClimbKind(UNIT& unit, MoveWork& w, f32 f) {
    switch (w.phase) {
    case 1:
        if (w.frame > 7) {
            w.velocity = 0.1f;
            w.phase = 4;
        }
        return false;
    case 4: {
        unit.world.y += w.velocity;
        w.velocity += 0.01f;
        const f32 top = w.target.y - 2.0f * MapHeightStep;
        if (unit.world.y > top) {
            unit.world.y = top;
            w.velocity = 0.05f;
            w.phase = 5;
        }
        return false;
    }
    case 5:
        unit.world.y = std::min(unit.world.y + 0.1f * f, w.target.y);
        if (unit.MoveTowards(w.mid, f * w.velocity)) {
            w.cellReached = 1;
            w.phase = 7;
        }
        return false;
    case 7:
        if (unit.MoveTowards(w.target, f * w.velocity)) {
            LandingRequest(unit, w, false);
            SetUnitAnimation(unit, 20);
            w.phase = 13;
            w.frame = 0;
        }
        return false;
    default:
        return w.frame >= 8;
    }
}

bool StepJumpKind(UNIT& unit, MoveWork& w, f32 f) {
    switch (w.phase) {
    case 0:
        w.mid = PullBack(unit.world, w.target, 0.5f);
        w.start = unit.world;
        SetUnitAnimation(unit, 6);
        w.phase = 5;
        return false;
    case 5: {
        const f32 c = static_cast<f32>(std::min<u32>(w.frame, 20));
        unit.world = Lerp(w.start, w.mid, 0.05f * c);
        unit.world.y += std::sin(c / 20.0f * Pi);
        if (w.frame > 19) {
            w.cellReached = 1;
            LandingRequest(unit, w, false);
            w.frame = 0;
            w.velocity = 0.075f;
            SetUnitAnimation(unit, 7);
            w.phase = 7;
        }
        return false;
    }
    default:
        return SlideToRest(unit, w, f, true);
    }
}

bool StepUpKind(UNIT& unit, MoveWork& w, f32 f) {
    const bool fast = w.speed >= 0.1f;
    switch (w.phase) {
    case 0:
        SetAnimationIfChanged(unit, fast ? 3 : 21);
        w.phase = 8;
        return false;
    case 8:
        unit.MoveTowards(w.target, f * (fast ? 0.1f : 0.03f));
        if (w.frame > (fast ? 1 : 5)) w.phase = 5;
        return false;
    case 5:
        unit.MoveTowards(w.target, f * (fast ? 0.05f : 0.015f));
        unit.world.y += fast ? f * 0.16f : 0.05f;
        if (unit.world.y >= w.target.y) {
            LandingRequest(unit, w, true);
            unit.world.y = w.target.y;
            w.cellReached = 1;
            w.phase = 2;
        }
        return false;
    default:
        if (!unit.MoveTowards(w.target, f * (fast ? 0.1f : 0.03f))) return false;
        if (fast) SplashAtArrival(unit, w);
        return true;
    }
}

bool StepDownKind(UNIT& unit, MoveWork& w, f32 f) {
    const bool fast = w.speed >= 0.1f;
    switch (w.phase) {
    case 0:
        SetAnimationIfChanged(unit, 4);
        w.phase = 8;
        return false;
    case 8:
        unit.MoveTowards(w.target, f * (fast ? 0.1f : 0.03f));
        if (w.frame >= (fast ? 5 : 25)) {
            w.fallSpeed = 0.0f;
            w.phase = 5;
        }
        return false;
    case 5:
        unit.MoveTowards(w.target, f * (fast ? 0.05f : 0.015f));
        w.fallSpeed += fast ? f * 0.04f : 0.04f;
        unit.world.y -= w.fallSpeed;
        if (unit.world.y <= w.target.y) {
            unit.world.y = w.target.y;
            w.cellReached = 1;
            LandingRequest(unit, w, true);
            if (w.heightDiff <= -3) {
                SetUnitAnimation(unit, 7);
                w.phase = 7;
                w.frame = 0; // the landing pose holds for its own 8 frames
            } else {
                w.phase = 2;
            }
        }
        return false;
    case 7:
        if (w.frame >= 8) w.phase = 2;
        return false;
    case 2:
        if (unit.MoveTowards(w.target, f * (fast ? 0.1f : 0.03f))) {
            SplashAtArrival(unit, w);
            w.phase = 13;
            w.frame = 0;
        }
        return false;
    default:
        return w.frame >= 4;
    }
}

f32 FlightHeight() {
    return 1.3f * UpAxis();
}

void LandingSetUp(MoveWork& w) {
    w.cellReached = 1;
    w.velocity = 0.075f;
    w.phase = 10;
}

bool StepFlyKind(UNIT& unit, MoveWork& w, f32 f) {
    const f32 h = FlightHeight();
    switch (w.phase) {
    case 11: {
        const MoveStep& last = w.steps[w.count - 1];
        const PackedCell lastCell = StepCell(last);
        w.target = GridToWorld(lastCell.x, lastCell.y);
        const i32 lastHeight = GetStandHeight(unit, lastCell);
        w.target.y = MapHeightStep * static_cast<f32>(lastHeight);
        const f32 dx = w.target.x - unit.world.x, dz = w.target.z - unit.world.z;
        const i32 n = static_cast<i32>(std::sqrt(dx * dx + dz * dz) / 0.4f);
        w.flyBlocked = 0;
        f32 highest = w.target.y;
        for (i32 k = 1; k <= n; ++k) {
            const f32 t = static_cast<f32>(k) / static_cast<f32>(n);
            const f32 px = unit.world.x + dx * t, pz = unit.world.z + dz * t;
            for (const f32 ox : {-0.4f, 0.4f})
                for (const f32 oz : {-0.4f, 0.4f}) {
                    const PackedCell c{static_cast<u16>(static_cast<i32>(px + ox)),
                                       static_cast<u16>(static_cast<i32>(pz + oz))};
                    if (TerrainRowOf(unit.battle, c).U8(TerrainFlyable) == 0) w.flyBlocked = 1;
                }
            highest = std::max(highest, GetCellTerrainHeight(static_cast<i32>(px), static_cast<i32>(pz)));
        }
        w.start = unit.world;
        if (w.flyBlocked == 0) {
            w.mid = w.target;
            w.mid.x = (unit.world.x + w.target.x) * 0.5f;
            w.mid.z = (unit.world.z + w.target.z) * 0.5f;
            w.mid.w = (unit.world.w + w.target.w) * 0.5f;
            w.cruiseHeight = highest;
            w.index = static_cast<u8>(w.count - 1);
            // The flight lands on the last cell: the height it adds is that of the whole path.
            w.heightDiff = static_cast<i8>(lastHeight - w.height);
        } else {
            w.mid = w.target;
            f32 top = w.target.y;
            for (u32 i = w.index; i < w.count; ++i)
                top = std::max(top, GetCellTerrainHeight(w.steps[i].x, w.steps[i].y));
            w.cruiseHeight = top;
        }
        w.phase = 1;
        return false;
    }
    case 1:
        if (TookOff(unit)) w.phase = 9;
        return false;
    case 9: {
        unit.flightShadow = 26;
        const f32 dx = w.target.x - unit.world.x, dz = w.target.z - unit.world.z;
        const f32 len = std::sqrt(dx * dx + dz * dz);
        if (len > 1e-6f) {
            const f32 ux = dx / len, uz = dz / len;
            const f32 ahead = GetCellTerrainHeight(static_cast<i32>(unit.world.x + ux * 0.4f),
                                                   static_cast<i32>(unit.world.z + uz * 0.4f));
            if (ahead < unit.world.y) {
                unit.world.x += 0.01f * f * ux;
                unit.world.z += 0.01f * f * uz;
            }
        }
        unit.world.y += 0.1f * f * UpAxis();
        if (unit.world.y >= h + w.cruiseHeight) {
            w.start = unit.world;
            if (w.flyBlocked == 0) {
                Vec4 high = w.target;
                high.y += h;
                const f32 ex = high.x - unit.world.x, ey = high.y - unit.world.y, ez = high.z - unit.world.z;
                w.flyDistance = std::sqrt(ex * ex + ey * ey + ez * ez);
                const f32 per = w.speed * 0.8f;
                const i32 frames = per > 0.0f ? static_cast<i32>(w.flyDistance / per) : 1;
                w.flyFrames = static_cast<u8>(std::clamp(frames, 1, 255));
                w.flown = 0.0f;
                w.bob = 0.0f;
                w.phase = 2;
            } else {
                FaceStep(unit, w.steps[w.index]);
                w.phase = 3;
            }
            w.frame = 0;
        }
        return false;
    }
    case 2: {
        unit.world.y -= w.bob;
        const f32 s = f * w.speed * 0.8f;
        Vec4 high = w.target;
        high.y += h;
        const f32 ex = high.x - unit.world.x, ey = high.y - unit.world.y, ez = high.z - unit.world.z;
        if (std::sqrt(ex * ex + ey * ey + ez * ez) > s && s > 0.0f) {
            MoveToward3(unit.world, high, s);
            if (w.flyDistance > w.flown) {
                w.bob = std::sin(w.flown / w.flyDistance * Pi) * std::min(1.0f, static_cast<f32>(w.flyFrames) / 30.0f);
                unit.world.y += w.bob;
                w.flown += s;
            } else {
                w.bob = 0.0f;
            }
            const PackedCell under{static_cast<u16>(static_cast<i32>(unit.world.x)),
                                   static_cast<u16>(static_cast<i32>(unit.world.z))};
            if (unit.world.y < h + GetStandPosition(unit, under).y) unit.world.y += 0.1f;
        } else {
            unit.world.x = high.x;
            unit.world.y = high.y;
            unit.world.z = high.z;
            LandingSetUp(w);
        }
        return false;
    }
    case 3: {
        const MoveStep& s = w.steps[w.index];
        Vec4 point = GridToWorld(StepCell(s).x, StepCell(s).y);
        point.y = std::max(h + GetStandPosition(unit, StepCell(s)).y, unit.world.y);
        const f32 step = f * w.speed * 0.7f;
        if (MoveToward3(unit.world, point, step > 0.0f ? step : 0.01f)) {
            if (w.index + 1 < w.count) {
                FaceStep(unit, w.steps[w.index + 1]);
                ++w.index;
            } else {
                LandingSetUp(w);
            }
        }
        return false;
    }
    case 10: {
        const f32 t = unit.world.y - w.target.y - 1.0f;
        if (t < 1.0f) unit.flightShadow = static_cast<u8>(std::max(t, 0.0f) * 26.0f);
        unit.world.y -= 0.05f * f * UpAxis();
        if (unit.world.y < w.target.y) {
            LandingRequest(unit, w, true);
            w.frame = 0;
            unit.world.y = w.target.y;
            SetUnitAnimation(unit, 7);
            w.phase = 7;
        }
        return false;
    }
    default:
        return SlideToRest(unit, w, f, w.flyBlocked == 0);
    }
}

bool StepVanishKind(UNIT& unit, MoveWork& w, f32) {
    switch (w.phase) {
    case 0: {
        w.index = static_cast<u8>(w.count - 1);
        const PackedCell c = StepCell(w.steps[w.index]);
        w.target = GridToWorld(c.x, c.y);
        const i32 height = GetStandHeight(unit, c);
        w.target.y = MapHeightStep * static_cast<f32>(height);
        w.heightDiff = static_cast<i8>(height - w.height);
        PlayUnitCue(unit, VanishOutSound);
        w.phase = 11;
        return false;
    }
    case 11:
        unit.display.alpha = static_cast<u8>(255 - std::min<u32>(w.frame, 20) * 255 / 20);
        if (w.frame >= 20) {
            PlayUnitCue(unit, VanishInSound);
            unit.world = w.target;
            w.cellReached = 1;
            w.phase = 12;
            w.frame = 0;
        }
        return false;
    default:
        unit.display.alpha = static_cast<u8>(std::min<u32>(w.frame, 20) * 255 / 20);
        return w.frame >= 20;
    }
}

bool StepGlideKind(UNIT& unit, MoveWork& w, f32 f) {
    if (w.phase == 0) {
        SetAnimationIfChanged(unit, 2);
        if (w.target.y < unit.world.y) {
            f32 top = w.target.y;
            for (u32 i = w.index; i < w.count; ++i)
                top = std::max(top, GetStandPosition(unit, StepCell(w.steps[i])).y);
            w.target.y = std::min(top, unit.world.y);
        }
        w.phase = 2;
        return false;
    }
    Vec4 d{w.target.x - unit.world.x, w.target.y - unit.world.y, w.target.z - unit.world.z, w.target.w - unit.world.w};
    if (GetCellTerrainHeight(static_cast<i32>(unit.world.x), static_cast<i32>(unit.world.z)) > w.target.y) d.y = 0.0f;
    const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len <= 0.05f) {
        unit.world = w.target;
        w.cellReached = 1;
        w.frame = 0;
        return true;
    }
    const f32 s = 0.05f * f / len;
    unit.world.x += d.x * s;
    unit.world.y += d.y * s;
    unit.world.z += d.z * s;
    unit.world.w += d.w * 0.05f * f;
    return false;
}

bool StepHopKind(UNIT& unit, MoveWork& w, f32) {
    switch (w.phase) {
    case 0:
        w.start = unit.world;
        SetUnitAnimation(unit, 6);
        w.phase = 5;
        return false;
    case 5: {
        const f32 c = static_cast<f32>(std::min<u32>(w.frame, 15));
        unit.world = Lerp(w.start, w.target, c / 15.0f);
        unit.world.y += 0.5f * std::sin(c / 15.0f * Pi);
        if (w.frame > 14) {
            w.cellReached = 1;
            LandingRequest(unit, w, false);
            SetUnitAnimation(unit, 7);
            w.phase = 7;
            w.frame = 0;
        }
        return false;
    }
    default:
        if (w.frame > 9 || SpeedUp()) {
            unit.world.x = w.target.x;
            unit.world.z = w.target.z;
            return true;
        }
        return false;
    }
}

bool IsMoving(const OBJECT& object) {
    if (!object.IsUnit()) return false;
    const PERFORM* p = static_cast<const UNIT&>(object).perform;
    return p != nullptr && (p->kind == PerformMove || p->kind == PerformLineMove || p->kind == PerformTeleportMove);
}

} // namespace

void SetUnitStepSoundPlayer(UnitStepSoundPlayer player) {
    g_stepSoundPlayer = player;
}

void SetCameraUpAxisQuery(CameraUpAxisQuery query) {
    g_upAxisQuery = query;
}

u8 GetDirectionTo(PackedCell from, PackedCell to, u8 fallback) {
    const i32 dx = to.SignedX() - from.SignedX();
    const i32 dy = to.SignedY() - from.SignedY();
    if (dx == 0 && dy == 0) return fallback;
    if (std::abs(dx) > std::abs(dy)) return dx > 0 ? 0 : 2;
    return dy > 0 ? 1 : 3;
}

f32 GetCellTerrainHeight(i32 x, i32 y) {
    return static_cast<f32>(GetMapCellHeight(x, y)) * MapHeightStep;
}

void MarkDropItemAtCell(DROP_ITEM* items, PackedCell cell) {
    if (items == nullptr) return;
    if (DROP_ITEM* d = FindDropItemAt(items, cell)) d->covered = 1;
}

void RemoveObjectCollision(std::shared_ptr<Ov::Collision::KiCollisionBody>& body) {
    if (!body) return;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision != nullptr) collision->RemoveBody(std::shared_ptr<Ov::Collision::KiCollisionBody>(body));
    body.reset();
}

void PERFORM_MOVE::Begin(UNIT& unit, const void* params) {
    MoveWork& w = PerformWork<MoveWork>(unit);
    const MoveParams* p = static_cast<const MoveParams*>(params);
    if (p == nullptr || p->steps == nullptr || p->count == 0) {
        // Nothing to walk: the unit stays where it is.
        w.count = 0;
        return;
    }
    w.steps = p->steps;
    w.count = p->count;
    w.speed = p->speed;
    w.moveKind = p->moveKind;
    w.moveKindHigh = p->moveKindHigh;
    w.index = 0;
    w.frame = 0;
    w.cellReached = 0;
    w.stepSound = 0;
    w.height = static_cast<i8>(GetStandHeightHere(unit));
    w.savedOpacity = unit.display.alpha;
    BeginStep(unit, w);
}

void PERFORM_MOVE::End(UNIT& unit) {
    MoveWork& w = PerformWork<MoveWork>(unit);
    if (w.count != 0) unit.display.alpha = w.savedOpacity;
    unit.flightShadow = 0;
    if (unit.battle != nullptr) MarkDropItemAtCell(unit.battle->dropItems, unit.cell);
}

void PERFORM_MOVE::Update(UNIT& unit) {
    MoveWork& w = PerformWork<MoveWork>(unit);
    if (w.count == 0 || w.steps == nullptr) {
        unit.SetPerform(PerformIdle, nullptr);
        return;
    }
    const f32 f = SpeedFactor();
    using StepRunner = bool (*)(UNIT&, MoveWork&, f32);
    static constexpr StepRunner Runners[] = {StepWalkKind, StepClimbKind,  StepJumpKind,  StepUpKind, StepDownKind,
                                             StepFlyKind,  StepVanishKind, StepGlideKind, StepHopKind};
    const bool done = Runners[w.stepKind < 9 ? w.stepKind : static_cast<u8>(StepHop)](unit, w, f);

    if (w.cellReached != 0) {
        const MoveStep& s = w.steps[w.index];
        unit.cell = StepCell(s);
        if (s.ontoUnit == 0 && w.index + 1 < w.count && unit.battle != nullptr && unit.battle->InsideMap(s.x, s.y)) {
            OBJECT* other = unit.battle->Cell(unit.cell.x, unit.cell.y).occupant;
            if (other != nullptr && other != &unit && !IsMoving(*other)) other->StartNudge(unit.facing);
        }
        w.cellReached = 0;
    }

    bool finished = false;
    if (done) {
        w.height = static_cast<i8>(w.height + w.heightDiff);
        ++w.index;
        if (w.index < w.count) {
            BeginStep(unit, w);
            w.frame = 0;
        } else {
            if (g_eventScriptBusy == 0) w.stepSound = 4;
            finished = true;
        }
    } else {
        w.frame = static_cast<u8>(std::min<u32>(w.frame + FrameStep(), 255));
    }

    if (w.stepSound != 0) PlayStepSoundOf(unit, w.stepSound);
    w.stepSound = 0;
    if (finished) unit.SetPerform(PerformIdle, nullptr);
}

void PERFORM_LINE_MOVE::Begin(UNIT& unit, const void* params) {
    LineMoveParams& w = PerformWork<LineMoveParams>(unit);
    if (params != nullptr) w = *static_cast<const LineMoveParams*>(params);
}

void PERFORM_LINE_MOVE::Update(UNIT& unit) {
    const LineMoveParams w = PerformWork<LineMoveParams>(unit);
    const Vec4 d{w.target.x - unit.world.x, w.target.y - unit.world.y, w.target.z - unit.world.z,
                 w.target.w - unit.world.w};
    const f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const bool arrived = len <= w.speed;
    if (arrived) {
        unit.world = w.target;
    } else {
        const f32 s = w.speed / len;
        unit.world.x += d.x * s;
        unit.world.y += d.y * s;
        unit.world.z += d.z * s;
        unit.world.w += d.w * s;
        const f32 ground = GetCellTerrainHeight(static_cast<i32>(unit.world.x), static_cast<i32>(unit.world.z));
        if (unit.world.y < ground) unit.world.y = ground;
    }
    unit.cell =
        PackedCell{static_cast<u16>(static_cast<i32>(unit.world.x)), static_cast<u16>(static_cast<i32>(unit.world.z))};
    if (arrived) unit.SetPerform(PerformIdle, nullptr);
}

void PERFORM_TELEPORT_MOVE::Begin(UNIT& unit, const void* params) {
    TeleportWork& w = PerformWork<TeleportWork>(unit);
    const PackedCell cell = params != nullptr ? *static_cast<const PackedCell*>(params) : unit.cell;
    w.x = static_cast<i16>(cell.x);
    w.y = static_cast<i16>(cell.y);
    w.target = GridToWorld(cell.x, cell.y);
    w.target.y = GetStandPosition(unit, cell).y;
    w.frame = 0;
    w.phase = 0;
}

void PERFORM_TELEPORT_MOVE::Update(UNIT& unit) {
    TeleportWork& w = PerformWork<TeleportWork>(unit);
    const bool fast = SpeedUp();
    switch (w.phase) {
    case 0:
        PlayUnitCue(unit, VanishOutSound);
        w.phase = 1;
        [[fallthrough]];
    case 1:
        unit.display.alpha = static_cast<u8>(255 - std::min(w.frame, 20) * 255 / 20);
        if (w.frame > 19 || fast) {
            PlayUnitCue(unit, VanishInSound);
            unit.world = w.target;
            w.frame = 0;
            w.phase = 2;
        }
        break;
    case 2:
        if (w.frame > 19 || fast) {
            w.frame = 0;
            w.phase = 3;
        }
        break;
    default:
        if (fast || w.frame >= 10) {
            unit.display.alpha = 255;
            unit.SetGridPosition(PackedCell{static_cast<u16>(w.x), static_cast<u16>(w.y)});
            unit.SetPerform(PerformIdle, nullptr);
            return;
        }
        unit.display.alpha = static_cast<u8>(w.frame * 255 / 10);
        break;
    }
    w.frame += 1;
}

void SetFindServices(const FindServices& services) {
    g_findServices = services;
}

void GiveFoundItem(UNIT& unit, u16 item, u32* random) {
    if (g_findServices.giveItem != nullptr) g_findServices.giveItem(unit, item, random);
}

namespace {
DROP_ITEM* FoundDrop(UNIT& unit, const FindWork& w) {
    if (unit.battle == nullptr || w.objectIndex < 0 || w.objectIndex >= DropItemCount) return nullptr;
    return &unit.battle->dropItems[w.objectIndex];
}
bool MotionDone(const UNIT& unit) {
    return unit.display.data == nullptr || (unit.display.flags & UnitSpriteAnim::FlagEnded) != 0;
}
} // namespace

void PERFORM_FIND::Begin(UNIT& unit, const void* params) {
    FindWork& w = PerformWork<FindWork>(unit);
    const FindParams p = params != nullptr ? *static_cast<const FindParams*>(params) : FindParams{};
    w.mode = p.mode;
    w.itemId = p.itemId;
    w.objectIndex = p.objectIndex;
    w.random = p.random;
    w.phase = 0;
    w.frame = 0;
    w.effect = 0;
    if (w.mode == 0) {
        unit.display.SetMotion(FindSearchAnim, static_cast<i8>(unit.display.direction & 3), true);
        return;
    }
    DROP_ITEM* d = FoundDrop(unit, w);
    if (d == nullptr) return;
    if (d->displayKind == DropKindItem || d->displayKind == DropKindCard) {
        SetUnitAnimation(unit, FindPickAnim);
        d->SetInUse(0, &unit);
    } else if (d->displayKind == DropKindChest) {
        SetUnitAnimation(unit, FindSearchAnim);
        d->covered = 0;
        // The chest opens toward the finder.
        d->display.direction = static_cast<u8>(unit.facing & 3);
        d->SetChestOpen();
    }
}

void PERFORM_FIND::Update(UNIT& unit) {
    FindWork& w = PerformWork<FindWork>(unit);
    DROP_ITEM* d = FoundDrop(unit, w);
    switch (w.phase) {
    case 0: {
        if ((unit.display.signals & EffectCueSignal) != 0 && w.effect == 0) {
            w.effect = 1;
            if (g_findServices.playEffect != nullptr) {
                Vec4 at = unit.world;
                at.y += 3.0f * MapHeightStep;
                g_findServices.playEffect(at);
            }
        }
        if (!MotionDone(unit)) return;
        if (w.mode == 0 || d == nullptr) {
            unit.SetPerform(PerformIdle, nullptr);
            return;
        }
        if (d->displayKind == DropKindItem) {
            if (g_findServices.giveItem != nullptr) g_findServices.giveItem(unit, d->itemId, w.random);
            w.phase = 2;
            return;
        }
        if (d->displayKind == DropKindCard) {
            ApplyCardToUnit(*d, unit, w.random);
        } else if (d->displayKind == DropKindChest && g_findServices.openItemWindow != nullptr) {
            g_findServices.openItemWindow(unit, *d);
        }
        w.phase = 1;
        return;
    }
    case 1:
        if (g_findServices.itemWindowBusy != nullptr && g_findServices.itemWindowBusy()) return;
        if (d != nullptr) d->SetInUse(0, &unit);
        unit.SetPerform(PerformIdle, nullptr);
        return;
    default:
        if (w.frame >= 60) {
            unit.SetPerform(PerformIdle, nullptr);
            return;
        }
        w.frame = static_cast<i8>(std::min<u32>(static_cast<u32>(w.frame) + FrameStep(), 60));
        return;
    }
}

void PlayUnitStepSound(const UNIT& unit, int request) {
    PlayStepSoundOf(unit, request);
}

u8 FlightClassOf(const UNIT& unit) {
    return FlightClassRow(unit);
}

} // namespace Kivo::Application
