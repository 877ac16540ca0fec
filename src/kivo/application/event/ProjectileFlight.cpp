#include "kivo/application/event/ProjectileFlight.h"

#include <algorithm>
#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/graphics/OrderTable.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

#include <map>

namespace Kivo::Application {

namespace {

constexpr f32 Pi = 3.14159265358979f;
constexpr f32 TraceStep = 0.15f;
constexpr f32 FallLimit = -2.0f;
constexpr f32 HitRadius = 0.4f;
constexpr f32 WallHeight = -33.0f;
constexpr i32 TraceStepLimit = 200000;
constexpr u32 ProjectileOrderTable = 5;

struct KindRow {
    i32 fadeStart;
    i32 second;
    i32 lastBounce;
};
constexpr KindRow KindTable[ProjectileKinds] = {{15, 10, 25}, {15, 10, 25}, {15, 10, 25}, {20, 10, 30}, {15, 10, 25}};

const KindRow& KindOf(const ProjectileFlight& f) {
    return KindTable[f.kind >= 0 && static_cast<u32>(f.kind) < ProjectileKinds ? f.kind : 0];
}

f32 Radians(f32 degrees) {
    return degrees * Pi / 180.0f;
}

struct CellView {
    bool onMap = false;
    f32 surface = 0.0f; // world height of the ground
    bool wall = false;
    OBJECT* object = nullptr;
};

PackedCell CellOf(const Vec4& p) {
    const f32 x = std::floor(p.x / g_battleMapMetrics.cellWidth);
    const f32 z = std::floor(p.z / g_battleMapMetrics.cellDepth);
    return PackedCell{static_cast<u16>(static_cast<i16>(x)), static_cast<u16>(static_cast<i16>(z))};
}

bool OnMap(const Battle* battle, PackedCell c) {
    const i32 x = c.SignedX(), y = c.SignedY();
    if (x < 0 || y < 0) {
        return false;
    }
    if (battle == nullptr) {
        return x < static_cast<i32>(MapGridSize) && y < static_cast<i32>(MapGridSize);
    }
    return battle->InsideMap(x, y);
}

// What a path finds on a cell: the ground, a wall, the object standing there.
CellView ViewCell(const Battle* battle, PackedCell c) {
    CellView v;
    v.onMap = OnMap(battle, c);
    if (!v.onMap) {
        v.wall = true;
        v.surface = WallHeight * MapHeightStep;
        return v;
    }
    if (battle == nullptr) {
        return v;
    }
    const BattleGridCell& cell = battle->grid.At(c.x, c.y);
    v.surface = static_cast<f32>(cell.height) * MapHeightStep;
    const DataRow row = GetTerrainRow(cell.attribute);
    if (row.valid()) {
        if (row.U8(15) != 0) {
            v.surface -= MapHeightStep;
        }
        v.wall = row.U8(16) != 0 || row.U8(28) != 0;
    }
    OBJECT* o = GetOccupantAtCell(battle->grid, c);
    if (o == nullptr) {
        o = cell.shown;
    }
    // Dropped items lie flat: a path passes over them.
    if (o != nullptr && o->IsDropItem() == 0) {
        v.object = o;
    }
    return v;
}

bool BlocksMovement(const OBJECT& o) {
    return o.IsUnit() == 0;
}

Vec4 TargetPoint(const ProjectileRequest& r) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    Vec4 p;
    p.x = m.cellWidth * static_cast<f32>(r.targetX) + m.cellWidth * 0.5f;
    p.z = m.cellDepth * static_cast<f32>(r.targetY) + m.cellDepth * 0.5f;
    const PackedCell c{static_cast<u16>(r.targetX), static_cast<u16>(r.targetY)};
    if (r.targetHeightSet != 0) {
        p.y = r.targetHeight;
    } else {
        const CellView v = ViewCell(r.battle, c);
        p.y = v.onMap ? v.surface : 0.0f;
        if (v.object != nullptr && v.object->IsUnit() != 0) {
            p.y = v.object->GetDisplayPosition().y;
        }
    }
    p.w = 1.0f;
    return p;
}

f32 HorizontalDistance(const Vec4& a, const Vec4& b) {
    const f32 dx = b.x - a.x, dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

f32 ArcHeightAt(f32 v, f32 thetaDeg, f32 d) {
    const f32 c = std::cos(Radians(thetaDeg));
    if (c <= 1e-6f) {
        return -1e30f;
    }
    const f32 t = d / (v * c);
    return v * std::sin(Radians(thetaDeg)) * t - 4.903325f * t * t;
}

void StoreEnd(ProjectileFlight& f, const Vec4& end, f32 t, bool objectHit) {
    f.target = end;
    f.flightTime = t;
    if (objectHit) {
        f.flags = static_cast<u16>(f.flags | ProjectileFlag::HitObject);
    } else {
        f.flags = static_cast<u16>(f.flags & ~ProjectileFlag::HitObject);
    }
    f.previous = Vec4{end.x - f.start.x, end.y - f.start.y, end.z - f.start.z, 0.0f};
    if ((f.traceFlags & ProjectileTraceFlag::Straight) != 0 && t > 0.0f) {
        f.verticalSpeed = (end.y - f.start.y) / t;
    }
}

i32 TryArc(ProjectileTrace& result, ProjectileRequest& request, f32 v, f32 thetaDeg) {
    ProjectileFlight& f = *request.flight;
    f.verticalSpeed = v * std::sin(Radians(thetaDeg));
    f.horizontalSpeed = v * std::cos(Radians(thetaDeg));
    f.gravity = ProjectileGravity;
    f.range = 255;
    f.traceFlags = static_cast<u8>(f.traceFlags & ~ProjectileTraceFlag::Straight);
    f.speedFactor = request.speedFactor;
    return TraceProjectile(result, request);
}

void PanToFollow(const ProjectileFlight& f) {
    if (f.battle == nullptr) {
        return;
    }
    f32 x = 0.0f, y = 0.0f;
    const Vec4 at{f.position.x + f.drawOffset.x, f.position.y + f.drawOffset.y, f.position.z + f.drawOffset.z, 1.0f};
    if (!ProjectToHudScaled(&x, &y, at, 1.0f)) {
        return;
    }
    const f32 ex = x < 140.0f ? x - 140.0f : x > 340.0f ? x - 340.0f : 0.0f;
    const f32 ey = y < 85.0f ? y - 85.0f : y > 185.0f ? y - 185.0f : 0.0f;
    if (std::fabs(ex) < 0.5f && std::fabs(ey) < 0.5f) {
        return;
    }
    // A plain slide: the projected-delta pan (mode 1) measures from pan points no battle view sets.
    StartCameraPan(BattleCameraRecord(), 0, ex, ey);
}

Vec4 FlatUnit(const Vec4& v) {
    const f32 l = std::sqrt(v.x * v.x + v.z * v.z);
    if (l <= 0.0f) {
        return {};
    }
    return {v.x / l, 0.0f, v.z / l, 0.0f};
}

void Advance(ProjectileFlight& f) {
    const f32 share = f.flightTime > 0.0f ? f.elapsed / f.flightTime : 1.0f;
    const Vec4 d{f.target.x - f.start.x, 0.0f, f.target.z - f.start.z, 0.0f};
    f.position.x = f.start.x + d.x * share;
    f.position.z = f.start.z + d.z * share;
    if ((f.traceFlags & ProjectileTraceFlag::Straight) != 0) {
        f.position.y = f.start.y + (f.target.y - f.start.y) * share;
    } else {
        f.position.y = f.start.y + f.verticalSpeed * f.elapsed - f.gravity * 0.5f * f.elapsed * f.elapsed;
    }
    f.position.w = 1.0f;
    f32 pivot = 1.0f - share;
    if (f.kind == 3) {
        pivot = share;
    }
    f.drawOffset = Vec4{f.spinPivot.x * pivot, f.spinPivot.y * pivot, f.spinPivot.z * pivot, 0.0f};
}

f32 NormaliseAngle(f32 a) {
    return std::fmod(a, 360.0f);
}

void Bounce(ProjectileFlight& f) {
    const KindRow& k = KindOf(f);
    const Vec4 dir = FlatUnit(f.previous);
    const i32 n = f.bounces;
    switch (f.kind) {
    case 0: {
        const i32 steps = n == 1 ? 1 : n == 2 ? 2 : n == 4 ? 3 : n == 8 ? 4 : 0;
        if (steps != 0) {
            const f32 s = static_cast<f32>(steps) * MapHeightStep;
            f.drawOffset = Vec4{dir.x * s, 0.0f, dir.z * s, 0.0f};
        }
        break;
    }
    case 1: {
        const f32 left = 1.0f - static_cast<f32>(n) / static_cast<f32>(k.lastBounce);
        f.drawOffset = Vec4{dir.x * 0.05f * static_cast<f32>(n), left * MapHeightStep * 0.5f,
                            dir.z * 0.05f * static_cast<f32>(n), 0.0f};
        f.spinAngle = NormaliseAngle(f.spinAngle - 6.0f * f.spinSpeed * static_cast<f32>(n));
        break;
    }
    case 2:
        f.bounces += 2; // three frames a step
        break;
    case 3:
        if ((f.flags & 0x38) == 8) {
            f.spinAngle = -135.0f;
        }
        break;
    case 4: {
        const f32 m = 1.0f - static_cast<f32>(n) / static_cast<f32>(k.lastBounce);
        const f32 h = (1.0f - m * m) * 2.0f * MapHeightStep * 0.25f;
        f.drawOffset = Vec4{dir.x * h, 0.0f, dir.z * h, 0.0f};
        break;
    }
    default:
        break;
    }
}

i32 StepOnce(ProjectileFlight& f) {
    const f32 g = f.speedFactor / 60.0f;
    Advance(f);
    if (f.state == ProjectileState::Flying) {
        f32 angle = -45.0f - 360.0f * f.spinSpeed * f.elapsed;
        if (f.kind == 3 && f.flightTime > 0.0f) {
            angle += f.elapsed / f.flightTime * f.spinRate;
        }
        f.spinAngle = NormaliseAngle(angle);
        f.flags = static_cast<u16>(f.flags | ProjectileFlag::Moving);
        ++f.frameCounter;
    }
    const KindRow& k = KindOf(f);
    if (f.elapsed >= f.flightTime) {
        if (f.state == ProjectileState::Flying) {
            f.state = (f.flags & ProjectileFlag::HitObject) != 0 ? ProjectileState::BouncingAfterObject
                                                                 : ProjectileState::Bouncing;
        }
        if (f.state != ProjectileState::Finished) {
            ++f.bounces;
            Bounce(f);
            if (f.bounces >= k.lastBounce) {
                f.state = ProjectileState::Finished;
                f.flags = static_cast<u16>(f.flags & ~ProjectileFlag::Moving);
            }
        }
    }
    if (f.bounces > k.fadeStart && k.lastBounce > k.fadeStart) {
        const i32 left = std::max(0, k.lastBounce - f.bounces);
        f.alpha = static_cast<u8>(left * 255 / (k.lastBounce - k.fadeStart));
    } else if ((f.flags & ProjectileFlag::FadeAtEnd) != 0 && f.flightTime > 0.0f && f.elapsed > f.flightTime * 0.85f) {
        const f32 share = (f.flightTime - f.elapsed) / (f.flightTime * 0.15f);
        f.alpha = static_cast<u8>(std::clamp(share, 0.0f, 1.0f) * 255.0f);
    }
    if (f.state == ProjectileState::Flying) {
        f.elapsed = std::min(f.elapsed + g, f.flightTime);
    }
    return f.state;
}

// The quad of the flying icon, turned by its spin, and its shadow on the ground below.
struct ProjectileDrawEntry {
    Vec4 at;
    Vec4 ground;
    f32 angle = 0.0f;
    u8 alpha = 255;
    u16 icon[2] = {};
};

struct QuadVertex {
    f32 u, v, x, y, z;
};

constexpr i32 QuadPrimitive = 34;
constexpr i32 TexturedFormat = 0x22;
constexpr i32 BlendFlag = 0x80;
constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr f32 IconHalf = 0.22f;

} // namespace

Ov::Graphics::Texture* ProjectileIconTexture(const u16 icon[2]) {
    static std::map<u32, GaugeImage> images;
    const u32 key = (static_cast<u32>(icon[1]) << 16) | icon[0];
    auto found = images.find(key);
    if (found == images.end()) {
        GaugeImage image = LayoutTextureImage(GetItemIconName(icon));
        if (!image.Valid()) {
            return nullptr;
        }
        found = images.emplace(key, std::move(image)).first;
    }
    return found->second.texture.get();
}

namespace {

void DrawQuad(Ov::Graphics::CommandContext& list, const QuadVertex (&corners)[4], u32 colour,
              Ov::Graphics::Texture* texture) {
    auto* v = reinterpret_cast<QuadVertex*>(list.AllocateRaw(4 * sizeof(QuadVertex)));
    if (v == nullptr) {
        return;
    }
    for (u32 k = 0; k < 4; ++k) {
        v[k] = corners[k];
    }
    list.SetMatrix(Identity);
    list.PushTextureSlot(0, texture);
    list.SetStateFlag(BlendFlag, true);
    list.SetColor(colour);
    list.SetState2A(TexturedFormat);
    list.SetVertexData(v);
    list.Draw(QuadPrimitive, 4);
    list.SetColor(0xFFFFFFFFu);
    list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
}

void DrawProjectile(Ov::Graphics::CommandContext& list, void* data) {
    const ProjectileDrawEntry& e = *static_cast<const ProjectileDrawEntry*>(data);
    Ov::Graphics::Texture* texture = ProjectileIconTexture(e.icon);
    if (texture == nullptr) {
        return;
    }
    const Vec4& r = g_spriteViewBasis.right;
    const Vec4& u = g_spriteViewBasis.up;
    const f32 c = std::cos(Radians(e.angle)), s = std::sin(Radians(e.angle));
    constexpr f32 Square[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    QuadVertex icon[4];
    QuadVertex shadow[4];
    for (u32 k = 0; k < 4; ++k) {
        const f32 a = (Square[k][0] * c - Square[k][1] * s) * IconHalf;
        const f32 b = (Square[k][0] * s + Square[k][1] * c) * IconHalf;
        const f32 tu = Square[k][0] > 0 ? 1.0f : 0.0f, tv = Square[k][1] > 0 ? 0.0f : 1.0f;
        icon[k] =
            QuadVertex{tu, tv, e.at.x + r.x * a + u.x * b, e.at.y + r.y * a + u.y * b, e.at.z + r.z * a + u.z * b};
        shadow[k] = QuadVertex{tu, tv, e.ground.x + Square[k][0] * IconHalf * 0.7f, e.ground.y + 0.02f,
                               e.ground.z + Square[k][1] * IconHalf * 0.7f};
    }
    list.SetState13(0, 0);
    DrawQuad(list, shadow, static_cast<u32>(e.alpha / 3) << 24, texture);
    DrawQuad(list, icon, (static_cast<u32>(e.alpha) << 24) | 0xFFFFFFu, texture);
    list.SetState13(1, 1);
}

} // namespace

void InitProjectileRequest(ProjectileRequest& request, Battle* battle, u32 packedTarget, UNIT* shooter,
                           const Vec4& start, bool stopAtObject, const u16 icon[2], u8 range, f32 speedFactor,
                           ProjectileFlight* flight) {
    request = ProjectileRequest{};
    request.start = start;
    request.targetX = static_cast<i16>(packedTarget & 0xFFFF);
    request.targetY = static_cast<i16>(packedTarget >> 16);
    request.shooter = shooter;
    request.battle = battle;
    request.flight = flight;
    request.stopAtObject = stopAtObject ? 1 : 0;
    if (icon != nullptr) {
        request.icon[0] = icon[0];
        request.icon[1] = icon[1];
    }
    request.range = range;
    request.speedFactor = speedFactor;
}

void ProjectileHeightOf(const OBJECT& object, f32& height, f32& step) {
    const int h = object.GetHeight();
    const f32 classes = h < 1 ? 0.25f : h == 1 ? 0.5f : static_cast<f32>(h - 1);
    step = g_battleMapMetrics.heightUnit;
    height = classes * step;
}

bool IsAlly(const Battle*, const UNIT& a, const UNIT& b) {
    return GetUnitRelation(a, b) == 0;
}

f32 ArcRange(u8 range, f32 dx, f32 dz) {
    const f32 r = static_cast<f32>(range);
    const f32 a = std::atan2(std::fabs(dz), std::fabs(dx));
    const f32 s = std::sin(a), c = std::cos(a);
    if (std::fabs(s) < 1e-6f || std::fabs(c) < 1e-6f) {
        return r;
    }
    const f32 t = std::tan(a);
    const f32 x = r / (t + 1.0f);
    const f32 l = std::sqrt(x * x + (x * t) * (x * t));
    return l + (r - l) / 2.0f;
}

i32 TraceProjectile(ProjectileTrace& result, ProjectileRequest& request) {
    result = ProjectileTrace{};
    if (request.flight == nullptr) {
        return result.result;
    }
    ProjectileFlight& f = *request.flight;
    const Vec4 target = TargetPoint(request);
    const PackedCell targetCell{static_cast<u16>(request.targetX), static_cast<u16>(request.targetY)};
    const Vec4 flat{target.x - f.start.x, 0.0f, target.z - f.start.z, 0.0f};
    const Vec4 unit = FlatUnit(flat);
    f.direction = Vec4{unit.x * f.horizontalSpeed, 0.0f, unit.z * f.horizontalSpeed, 0.0f};
    const PackedCell startCell = CellOf(f.start);
    // Without speed or distance the path has nowhere to go: it ends where it starts.
    const f32 speed0 = std::sqrt(f.horizontalSpeed * f.horizontalSpeed + f.verticalSpeed * f.verticalSpeed);
    if (speed0 <= 0.0f || (unit.x == 0.0f && unit.z == 0.0f)) {
        result.result = startCell == targetCell ? TraceResult::Target : TraceResult::Missed;
        result.position = f.start;
        StoreEnd(f, f.start, 0.0f, false);
        return result.result;
    }
    PackedCell remembered = startCell;
    CellView view = ViewCell(request.battle, startCell);
    bool passedFirst = false;
    f32 t = 0.0f;
    for (i32 n = 0; n < TraceStepLimit; ++n) {
        const Vec4 p{f.start.x + f.direction.x * t, f.start.y + f.verticalSpeed * t - t * (f.gravity * 0.5f * t),
                     f.start.z + f.direction.z * t, 1.0f};
        if (p.y < FallLimit) {
            result.result = TraceResult::Missed;
            result.position = p;
            break;
        }
        const PackedCell c = CellOf(p);
        if (!(c == remembered)) {
            remembered = c;
            const i32 distance =
                std::abs(c.SignedX() - startCell.SignedX()) + std::abs(c.SignedY() - startCell.SignedY());
            if (distance >= f.range) {
                f.traceFlags = static_cast<u8>(f.traceFlags | ProjectileTraceFlag::OutOfRange);
                result.result = TraceResult::Missed;
                result.position = p;
                break;
            }
            view = ViewCell(request.battle, c);
            if (view.object != nullptr && request.stopAtObject != 0 && !passedFirst) {
                passedFirst = true;
                view.object = nullptr;
            }
        }
        f32 top = view.surface;
        f32 objectBottom = 0.0f;
        if (view.object != nullptr) {
            f32 h = 0.0f, step = 0.0f;
            ProjectileHeightOf(*view.object, h, step);
            objectBottom = view.object->world.y;
            f32 objectTop = objectBottom + h;
            if ((f.traceFlags & ProjectileTraceFlag::Straight) != 0) {
                objectTop += step * (BlocksMovement(*view.object) ? 2.0f : 1.0f);
            }
            top = std::max(top, objectTop);
        }
        if (p.y <= top) {
            if (view.object != nullptr && objectBottom < p.y) {
                const f32 dx = view.object->world.x - p.x, dz = view.object->world.z - p.z;
                if (std::sqrt(dx * dx + dz * dz) < HitRadius) {
                    const OBJECT& o = *view.object;
                    const UNIT* shooter = request.shooter;
                    if (o.cell == targetCell) {
                        result.result = TraceResult::Target;
                    } else if (BlocksMovement(o)) {
                        result.result = TraceResult::Blocker;
                    } else if (shooter != nullptr && o.IsUnit() != 0 &&
                               IsAlly(request.battle, *shooter, static_cast<const UNIT&>(o))) {
                        result.result = TraceResult::Ally;
                    } else {
                        result.result = TraceResult::Object;
                    }
                    result.hit = view.object;
                    f32 h = 0.0f, step = 0.0f;
                    ProjectileHeightOf(o, h, step);
                    result.position = Vec4{o.world.x, o.world.y + h, o.world.z, 1.0f};
                    StoreEnd(f, result.position, t, true);
                    return result.result;
                }
            }
            if (p.y <= view.surface) {
                result.result = TraceResult::Ground;
                result.landed = !view.wall && p.y >= view.surface - 0.3f;
                result.position = p;
                StoreEnd(f, p, t, false);
                return result.result;
            }
        }
        const f32 vy = f.verticalSpeed - f.gravity * t;
        t += TraceStep / std::sqrt(f.horizontalSpeed * f.horizontalSpeed + vy * vy);
    }
    StoreEnd(f, result.position, t, false);
    return result.result;
}

i32 SolveStraightShot(ProjectileTrace& result, ProjectileRequest& request) {
    ProjectileFlight& f = *request.flight;
    const f32 speed = request.speedFactor > 0.0f ? static_cast<f32>(request.range) * request.speedFactor
                                                 : static_cast<f32>(request.range);
    const Vec4 target = TargetPoint(request);
    const f32 pitch = std::atan2(target.y - f.start.y, HorizontalDistance(f.start, target));
    f.verticalSpeed = speed * std::sin(pitch);
    f.horizontalSpeed = speed * std::cos(pitch);
    f.gravity = 0.0f;
    f.flightTime = 0.0f;
    f.range = request.range;
    f.traceFlags = static_cast<u8>(f.traceFlags | ProjectileTraceFlag::Straight);
    f.speedFactor = 1.0f;
    return TraceProjectile(result, request);
}

i32 SolveArcShot(ProjectileTrace& result, ProjectileRequest& request) {
    ProjectileFlight& f = *request.flight;
    const Vec4 target = TargetPoint(request);
    const f32 d = HorizontalDistance(f.start, target);
    const f32 dy = target.y - f.start.y;
    const f32 line = std::floor(std::atan2(dy, d) * 180.0f / Pi);
    const f32 r = ArcRange(request.range, target.x - f.start.x, target.z - f.start.z);
    const f32 v = std::sqrt(2.0f * (r * ProjectileGravity * 0.5f));
    // The lowest angle up to 45 degrees whose arc reaches the target's height.
    f32 low = -1000.0f;
    if (line < 45.0f) {
        for (f32 a = line; a <= 45.0f; a += 0.1f) {
            if (ArcHeightAt(v, a, d) >= dy) {
                low = a;
                break;
            }
        }
    }
    // The highest angle that still reaches: a 5-degree scan down, then a bisection.
    f32 high = 45.0f;
    for (i32 a = 90; a >= static_cast<i32>(line) && a >= 0; a -= 5) {
        const f32 h = ArcHeightAt(v, static_cast<f32>(a), d);
        if (h >= dy && h > WallHeight) {
            f32 lo = static_cast<f32>(a), hi = std::min(90.0f, lo + 5.0f);
            while (hi - lo > 0.001f) {
                const f32 mid = (lo + hi) / 2.0f;
                if (ArcHeightAt(v, mid, d) >= dy) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            high = lo;
            break;
        }
    }
    const f32 first = low > -1000.0f ? low : 45.0f;
    const Vec4 start = f.start;
    const u8 flags = f.traceFlags;
    const i32 got = TryArc(result, request, v, first);
    if (got == TraceResult::Target || high == first) {
        return got;
    }
    f.start = start;
    f.traceFlags = flags;
    return TryArc(result, request, v, high);
}

void PrecomputeFlight(ProjectileFlight& flight) {
    ProjectileFlight copy = flight;
    copy.battle = nullptr; // the copy moves no camera
    StepProjectile(copy, true);
    const i32 frames = std::max(copy.frameCounter, 1);
    flight.frameBudget = frames;
    flight.frameCounter = 0;
    if (flight.kind == 3) {
        flight.spinAngle = -135.0f - std::fmod(-45.0f - 360.0f * flight.spinSpeed * flight.flightTime, 360.0f);
    }
    f32 turn = std::fmod(225.0f - copy.spinAngle, 360.0f);
    if (turn < 0.0f) {
        turn += 360.0f;
    }
    flight.spinRate = turn / static_cast<f32>(frames);
}

i32 StepProjectile(ProjectileFlight& flight, bool quick) {
    if (quick) {
        // A flight without time lands on its first frame; the limit guards a broken record.
        for (i32 n = 0; n < 100000; ++n) {
            if (StepOnce(flight) != ProjectileState::Flying) {
                break;
            }
        }
        return flight.state;
    }
    const i32 state = StepOnce(flight);
    PanToFollow(flight);
    if (state == ProjectileState::Flying && (flight.flags & ProjectileFlag::HitObject) != 0) {
        const i32 at = std::max(flight.frameBudget - 8, 1);
        if (flight.frameCounter == at) {
            return ProjectileState::Landing;
        }
    }
    return state;
}

Vec4 SampleTrajectory(const TrajectoryCurve& c, f32 t) {
    const f32 s = t * c.speed;
    return Vec4{c.start.x + c.direction.x * t, c.start.y + s * c.verticalSpeed - c.gravity / 2.0f * s * s,
                c.start.z + c.direction.z * t, 1.0f};
}

void CopyTrajectory(TrajectoryCurve& curve, const ProjectileFlight& flight) {
    curve.start = flight.start;
    curve.direction = flight.direction;
    curve.speed = flight.speedFactor;
    curve.gravity = flight.gravity;
    curve.verticalSpeed = flight.verticalSpeed;
}

bool QueueProjectileDraw(const ProjectileFlight& flight) {
    if ((flight.flags & ProjectileFlag::Moving) == 0 || flight.flightTime <= 0.0f) {
        return false;
    }
    Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(ProjectileOrderTable);
    if (table == nullptr) {
        return false;
    }
    ProjectileDrawEntry e;
    e.at = Vec4{flight.position.x + flight.drawOffset.x, flight.position.y + flight.drawOffset.y,
                flight.position.z + flight.drawOffset.z, 1.0f};
    const CellView ground = ViewCell(flight.battle, CellOf(e.at));
    e.ground = Vec4{e.at.x, ground.onMap ? ground.surface : 0.0f, e.at.z, 1.0f};
    e.angle = flight.spinAngle;
    e.alpha = flight.alpha;
    e.icon[0] = flight.icon[0];
    e.icon[1] = flight.icon[1];
    const Kivo::Graphics::OrderTablePosition at{e.at.x, e.at.y, e.at.z};
    return table->AddEntry(DrawProjectile, &e, sizeof e, &at, 0, 0, 0.0f);
}

} // namespace Kivo::Application
