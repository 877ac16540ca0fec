#include "kivo/application/event/EventActorTable.h"

#include <cmath>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

EventActorTable g_eventActorTable;

namespace {

constexpr u8 Opposite[4] = {2, 3, 0, 1};
constexpr u8 Next[4] = {1, 2, 3, 0};
constexpr u8 Previous[4] = {3, 0, 1, 2};

OBJECT* ListedObject(const Battle* battle, int handle) {
    if (battle == nullptr || handle < 0 || static_cast<u32>(handle) >= battle->objects.count) return nullptr;
    return battle->objects.entries[handle];
}

u16 CellCode(int x, int y) {
    return static_cast<u16>(((x + 16) << 6) | (y + 16));
}
int CodeX(u16 code) {
    return (code >> 6) - 16;
}
int CodeY(u16 code) {
    return (code & 0x3F) - 16;
}

// The cell under a world position.
ActorCell CellOfWorld(const Vec4& w) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    return {static_cast<i16>(static_cast<int>(w.x / m.cellWidth)),
            static_cast<i16>(static_cast<int>(w.z / m.cellDepth))};
}

Vec4 CellCentre(int x, int y) {
    if (x < 0 || y < 0 || x >= static_cast<int>(MapGridSize) || y >= static_cast<int>(MapGridSize)) {
        const BattleMapMetrics& m = g_battleMapMetrics;
        return {m.cellWidth * (static_cast<f32>(x) + 0.5f), 0.0f, m.cellDepth * (static_cast<f32>(y) + 0.5f), 1.0f};
    }
    Vec4 v = GridToWorld(static_cast<u32>(x), static_cast<u32>(y));
    v.w = 1.0f;
    return v;
}

int DirectionToCell(const OBJECT& o, int x, int y) {
    const int dx = x - o.cell.SignedX();
    const int dy = y - o.cell.SignedY();
    if (dx == 0 && dy == 0) return o.facing;
    if (std::abs(dx) >= std::abs(dy)) return dx > 0 ? 0 : 2;
    return dy > 0 ? 1 : 3;
}

int StepDirection(int px, int py, int qx, int qy, int current) {
    if (qx < px) return 2;
    if (qx > px) return 0;
    if (qy < py) return 3;
    if (qy > py) return 1;
    return current;
}

bool IsDown(const OBJECT* o) {
    const UNIT* u = dynamic_cast<const UNIT*>(o);
    return u != nullptr && u->param.withdrawn != 0;
}

} // namespace

void EventActorTable::InitSlots() {
    for (EventActorSlot& s : slots)
        s.Init();
}

OBJECT* EventActorTable::ObjectOf(const EventActorSlot& slot) const {
    return ListedObject(GetCurrentBattle(), slot.handle);
}

UNIT* EventActorTable::UnitOf(const EventActorSlot& slot) const {
    if (slot.kind != EventActorUnit && slot.kind != EventActorBattleUnit) return nullptr;
    return dynamic_cast<UNIT*>(ObjectOf(slot));
}

EventActorSlot* EventActorTable::FindById(int id) {
    for (EventActorSlot& s : slots) {
        if (s.kind == EventActorBattleUnit) {
            const UNIT* unit = dynamic_cast<const UNIT*>(ObjectOf(s));
            if (unit != nullptr && static_cast<i16>(GetUnitId(unit->param)) == static_cast<i16>(id)) return &s;
        } else if (s.actorId == id) {
            return &s;
        }
    }
    return nullptr;
}

int EventActorTable::HandleOf(int id) {
    const EventActorSlot* s = FindById(id);
    return s != nullptr ? s->handle : -1;
}

EventActorSlot* EventActorTable::FindByHandle(int handle) {
    if (handle < 0) return nullptr;
    for (EventActorSlot& s : slots)
        if (s.handle == handle) return &s;
    return nullptr;
}

int EventActorTable::RegisterBattleUnits(Battle& battle, bool keepPoses) {
    int bound = 0;
    for (UNIT& unit : battle.units) {
        if (unit.inUse == 0) continue;
        const int handle = unit.listIndex;
        if (ListedObject(&battle, handle) != &unit || FindByHandle(handle) != nullptr) continue;
        EventActorSlot* free = nullptr;
        for (EventActorSlot& s : slots) {
            if (s.handle < 0) {
                free = &s;
                break;
            }
        }
        if (free == nullptr) break;
        free->handle = static_cast<EventActorHandle>(handle);
        free->kind = EventActorBattleUnit;
        free->flags |= EventActorFlags::Active;
        if (!keepPoses) RecordDeployment(unit.slot, unit.param);
        ++bound;
    }
    return bound;
}

void EventActorTable::SetActorId(int handle, int id) {
    if (EventActorSlot* s = FindByHandle(handle)) s->actorId = static_cast<i16>(id);
}

void EventActorTable::SetPortrait(int handle, int picture) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr) return;
    s->portrait = static_cast<i16>(picture);
    if (picture < 0) s->flags |= EventActorFlags::NoPortrait;
}

void EventActorTable::Release(int handle) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr) return;
    s->flags &= static_cast<u16>(~EventActorFlags::Active);
    if (s->kind != EventActorBattleUnit)
        if (OBJECT* o = ObjectOf(*s)) o->inUse = 0;
    s->actorId = -1;
    ReleasePaletteBinding(*s);
}

int EventActorTable::FindCurrentUnitActor() {
    const Battle* battle = GetCurrentBattle();
    const UNIT* current = battle != nullptr ? battle->currentUnit : nullptr;
    if (current == nullptr) return -1;
    for (const EventActorSlot& s : slots)
        if (s.IsActive() && s.kind == EventActorBattleUnit && ObjectOf(s) == current) return s.handle;
    return -1;
}

void EventActorTable::BeginScene(bool keepPoses) {
    placementApplied = 1;
    Setup(false);
    if (!keepPoses) ResetDeploymentList();
    Battle* battle = GetCurrentBattle();
    const int bound = battle != nullptr ? RegisterBattleUnits(*battle, keepPoses) : 0;
    restoreFacing = 0;
    fadePending = 0;
    SaveAllPoses();
    nn::diag::LogVerbose(1, "event: the scene binds %d battle units as actors", bound);
}

void EventActorTable::DeactivateAll(bool keepBattleUnits) {
    for (EventActorSlot& s : slots) {
        s.flags &= static_cast<u16>(~EventActorFlags::Active);
        if (keepBattleUnits && s.kind == EventActorBattleUnit) continue;
        if (s.handle >= 0)
            if (OBJECT* o = ObjectOf(s)) o->inUse = 0;
        s.ReleaseAnimation();
        ReleasePaletteBinding(s);
    }
    placementApplied = 0;
}

void EventActorTable::SaveAllPoses() {
    for (EventActorSlot& s : slots) {
        if (!s.IsActive()) continue;
        const OBJECT* o = ObjectOf(s);
        if (o == nullptr) continue;
        s.savedX = static_cast<u8>(o->cell.x);
        s.savedY = static_cast<u8>(o->cell.y);
        s.savedFacing = o->facing;
    }
}

void EventActorTable::SettleBattleUnits() {
    for (EventActorSlot& s : slots) {
        if (!s.IsActive() || s.kind != EventActorBattleUnit) continue;
        OBJECT* o = ObjectOf(s);
        if (o == nullptr) continue;
        if (restoreFacing != 0 && s.savedFacing != o->facing) TurnTo(s.handle, s.savedFacing);
        DefaultMotion(s);
        ResyncCell(s);
    }
}

namespace {

// The value of a running fade {start, target, counter, frames}: computed in float over the
// unsigned bytes and truncated.
u8 FadeValue(const u8 (&f)[4]) {
    if (f[3] == 0) return f[1];
    const f32 v = static_cast<f32>(f[0]) +
                  static_cast<f32>(f[2]) * (static_cast<f32>(f[1]) - static_cast<f32>(f[0])) / static_cast<f32>(f[3]);
    return static_cast<u8>(v);
}

} // namespace

void EventActorTable::FadeAlpha(int handle, u8 target, u8 frames) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr && s->kind != EventActorObject ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    s->alphaFade[0] = o->display.alpha;
    s->alphaFade[1] = target;
    s->alphaFade[2] = 0;
    s->alphaFade[3] = frames;
    if (frames == 0) {
        s->flags &= static_cast<u16>(~EventActorFlags::AlphaFade);
        o->display.alpha = target;
        return;
    }
    s->flags |= EventActorFlags::AlphaFade;
    nn::diag::LogVerbose(1, "event: actor %d fades from alpha %u to %u over %u frames", int(handle),
                         unsigned(s->alphaFade[0]), unsigned(target), unsigned(frames));
}

void EventActorTable::StepFade(EventActorSlot& s, u8 (&fade)[4], u16 flag, bool alpha) {
    if (flag != 0) {
        if (fade[2] < fade[3])
            ++fade[2];
        else
            s.flags &= static_cast<u16>(~flag);
    }
    const u8 v = FadeValue(fade);
    OBJECT* o = ObjectOf(s);
    if (o == nullptr) return;
    if (alpha) {
        o->display.alpha = v;
    } else if (s.kind == EventActorObject) {
        EventObject* eo = static_cast<EventObject*>(o);
        eo->brightness[0] = eo->brightness[1] = v;
    } else {
        // A unit's brightness is the grey level of its first tint.
        const u32 grey = static_cast<u32>(v);
        o->display.colors[0] = (o->display.colors[0] & 0xFF000000u) | grey | (grey << 8) | (grey << 16);
    }
}

void EventActorTable::UpdateAll() {
    for (EventActorSlot& s : slots) {
        if (!s.IsActive()) continue;
        UNIT* unit = UnitOf(s);
        // 1. A dead or vanish performance ends when the unit is idle again.
        if ((s.flags & (EventActorFlags::DeadRunning | EventActorFlags::Vanishing)) != 0 &&
            (unit == nullptr || unit->IsStateIdle() || unit->perform == nullptr)) {
            if ((s.flags & EventActorFlags::Vanishing) != 0 && unit != nullptr) unit->inUse = 0;
            s.flags &= static_cast<u16>(~(EventActorFlags::DeadRunning | EventActorFlags::Vanishing));
        }
        // 2. A one-shot motion ends with its display motion or when the unit left.
        if ((s.flags & EventActorFlags::OneShot) != 0) {
            ResyncCell(s);
            if (unit == nullptr || unit->inUse == 0 || (unit->display.flags & UnitSpriteAnim::FlagEnded) != 0) {
                s.flags &= static_cast<u16>(~EventActorFlags::OneShot);
                EndEffectMotion(s);
            }
        }
        TurnUpdate(s);
        if (s.kind != EventActorObject) WalkUpdate(s);
        if ((s.flags & EventActorFlags::AlphaFade) != 0) StepFade(s, s.alphaFade, EventActorFlags::AlphaFade, true);
        if ((s.flags & EventActorFlags::BrightnessFade) != 0)
            StepFade(s, s.brightnessFade, EventActorFlags::BrightnessFade, false);
    }
}

void EventActorTable::PlaceAtCell(int handle, f32 x, f32 y) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    const i32 cx = static_cast<i32>(x);
    const i32 cy = static_cast<i32>(y);
    o->SetGridPosition(PackedCell::FromPacked(static_cast<u32>(cx & 0xFFFF) | (static_cast<u32>(cy & 0xFF) << 16)));
}

void EventActorTable::MoveBy(int handle, f32 dx, f32 dy, f32 dz) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    o->world.x += dx;
    o->world.y += dy;
    o->world.z += dz;
}

void EventActorTable::TurnTo(int handle, int facing) {
    EventActorSlot* s = FindByHandle(handle);
    OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr) return;
    s->flags &= static_cast<u16>(~EventActorFlags::TurnNext);
    o->SetDirection(static_cast<u8>(facing & 3));
}

void EventActorTable::QuarterTurn(EventActorSlot& s) {
    OBJECT* o = ObjectOf(s);
    if (o == nullptr) return;
    const u8 f = o->facing & 3;
    o->SetDirection((s.flags & EventActorFlags::TurnNext) != 0 ? Next[f] : Previous[f]);
}

void EventActorTable::StartTurn(EventActorSlot& s, int target, int delay, bool otherWay) {
    OBJECT* o = ObjectOf(s);
    if (o == nullptr) return;
    s.flags |= EventActorFlags::Turning;
    s.flags &= static_cast<u16>(~EventActorFlags::TurnNext);
    if (otherWay) s.flags |= EventActorFlags::TurnNext;
    s.turnTarget = static_cast<u8>(target & 3);
    s.turnDelay = static_cast<u8>(delay);
    // Only a half turn with a delay shows its middle facing; a quarter turn is made at once.
    if (delay != 0 && s.turnTarget == Opposite[o->facing & 3]) {
        QuarterTurn(s);
        return;
    }
    s.turnDelay = 0;
    TurnTo(s.handle, s.turnTarget);
    s.flags &= static_cast<u16>(~EventActorFlags::Turning);
}

void EventActorTable::TurnUpdate(EventActorSlot& s) {
    if ((s.flags & EventActorFlags::Turning) == 0) return;
    if (s.turnDelay > 0) {
        --s.turnDelay;
        return;
    }
    QuarterTurn(s);
    s.flags &= static_cast<u16>(~(EventActorFlags::Turning | EventActorFlags::TurnNext));
}

void EventActorTable::TurnAround(int handle, int delay, bool otherWay) {
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o != nullptr) StartTurn(*s, Opposite[o->facing & 3], delay, otherWay);
}

void EventActorTable::TurnToCell(int handle, int delay, int x, int y) {
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o != nullptr) StartTurn(*s, DirectionToCell(*o, x, y), delay, false);
}

void EventActorTable::TurnToActor(int handle, int delay, int other) {
    EventActorSlot* s = FindByHandle(handle);
    EventActorSlot* t = FindByHandle(other);
    const OBJECT* to = t != nullptr ? ObjectOf(*t) : nullptr;
    if (s == nullptr || to == nullptr) return;
    TurnToCell(handle, delay, to->cell.SignedX(), to->cell.SignedY());
}

void EventActorTable::TurnAllToFacing(int facing, int delay) {
    for (EventActorSlot& s : slots)
        if (s.IsActive() && !IsDown(ObjectOf(s))) StartTurn(s, facing, delay, false);
}

void EventActorTable::TurnAllToCell(int x, int y, int delay) {
    for (EventActorSlot& s : slots) {
        const OBJECT* o = s.IsActive() ? ObjectOf(s) : nullptr;
        if (o != nullptr && !IsDown(o)) StartTurn(s, DirectionToCell(*o, x, y), delay, false);
    }
}

void EventActorTable::TurnSideToCell(int sideMask, int x, int y, int delay) {
    for (EventActorSlot& s : slots) {
        if (!s.IsActive() || s.kind != EventActorBattleUnit) continue;
        const UNIT* u = UnitOf(s);
        if (u == nullptr || IsDown(u)) continue;
        const int side = u->team + 1;
        if (side < 1 || side > 3 || (sideMask & (1 << (side - 1))) == 0) continue;
        StartTurn(s, DirectionToCell(*u, x, y), delay, false);
    }
}

void EventActorTable::TurnAllToActor(int handle, int delay) {
    EventActorSlot* t = FindByHandle(handle);
    const OBJECT* to = t != nullptr ? ObjectOf(*t) : nullptr;
    if (to == nullptr) return;
    for (EventActorSlot& s : slots) {
        const OBJECT* o = s.IsActive() && &s != t ? ObjectOf(s) : nullptr;
        if (o != nullptr && !IsDown(o))
            StartTurn(s, DirectionToCell(*o, to->cell.SignedX(), to->cell.SignedY()), delay, false);
    }
}

int EventActorTable::CellLevel(int x, int y, bool* gap) const {
    if (gap != nullptr) *gap = false;
    const Battle* battle = GetCurrentBattle();
    const u16 size = GetMapSize();
    if (battle == nullptr || static_cast<u32>(x) >= (size & 0xFFu) || static_cast<u32>(y) >= (size >> 8u)) return 0;
    // A cell the map background gives no kind is closed: nobody walks onto it.
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map != nullptr && map->loaded && map->IsCellBlocked(x, y)) return 0;
    const BattleGridCell& c = battle->Cell(static_cast<u32>(x), static_cast<u32>(y));
    const int height = c.height;
    if (c.occupant != nullptr && c.occupant->IsMapObject() != 0) return height + 3;
    const DataRow row = GetTerrainRow(c.attribute);
    if (row.valid() && (row.U8(path.column) & 0x80) != 0) {
        if (gap != nullptr) *gap = true;
        return row.U8(15) != 0 ? height - 1 : height;
    }
    return height;
}

bool EventActorTable::CanStep(int x, int y, int level, int dx, int dy, int* toX, int* toY) const {
    const int qx = x + dx, qy = y + dy;
    if (qx < -16 || qx > 46 || qy < -16 || qy > 46) return false;
    *toX = qx;
    *toY = qy;
    if (path.ignoreTerrain != 0) return true;
    bool gap = false;
    const int d = CellLevel(qx, qy, &gap);
    if (!gap) return d == level || (d < level && level - d <= 3) || (d > level && d - level <= 2);
    // A gap is jumped: the step lands beyond it.
    const int q2x = qx + dx, q2y = qy + dy;
    const int e = CellLevel(q2x, q2y, nullptr);
    if (e <= level && d < level && e >= d && level >= 3 && e >= level - 3) {
        *toX = q2x;
        *toY = q2y;
        return true;
    }
    return false;
}

bool EventActorTable::SearchPath(int sx, int sy, int gx, int gy, int column, bool ignoreTerrain) {
    ActorPathWork& w = path;
    std::memset(w.visited, 0xFF, sizeof w.visited);
    std::memset(w.parent, 0, sizeof w.parent);
    std::memset(w.queue, 0, sizeof w.queue);
    w.head = w.tail = 0;
    if (sx < -16 || sx > 47 || sy < -16 || sy > 47 || gx < -16 || gx > 47 || gy < -16 || gy > 47) return false;
    w.start = CellCode(sx, sy);
    w.goal = CellCode(gx, gy);
    w.visited[w.start] = w.start;
    w.queue[w.tail++] = w.start;
    w.visited[w.goal] = w.goal;
    w.column = static_cast<u8>(column);
    w.ignoreTerrain = ignoreTerrain ? 1 : 0;
    static constexpr int Dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    while (w.head != w.tail) {
        const u16 current = w.queue[w.head++];
        const int x = CodeX(current), y = CodeY(current);
        const int level = CellLevel(x, y, nullptr);
        for (const auto& d : Dirs) {
            int nx = 0, ny = 0;
            if (!CanStep(x, y, level, d[0], d[1], &nx, &ny)) continue;
            if (nx < -16 || nx > 47 || ny < -16 || ny > 47) continue;
            const u16 n = CellCode(nx, ny);
            if (w.visited[n] == 0xFFFF) {
                w.visited[n] = n;
                w.parent[n] = current;
                w.queue[w.tail++] = n;
                if (w.tail > ActorPathWork::QueueSize - 1) return false;
            }
            if (n == w.goal) {
                w.parent[w.goal] = current;
                return true;
            }
        }
    }
    return false;
}

void EventActorTable::AppendPath(EventActorSlot& s) const {
    // The parents lead from the goal back to the start: walk them backwards into a buffer.
    u16 chain[ActorPathWork::CodeCount];
    int n = 0;
    for (u16 c = path.goal; c != path.start && n < ActorPathWork::CodeCount; c = path.parent[c])
        chain[n++] = c;
    for (int i = n - 1; i >= 0; --i) {
        if (s.waypointCount > EventActorSlot::MaxWaypoints - 1) break;
        MoveStep& m = s.waypoints[s.waypointCount++];
        m = MoveStep{static_cast<i16>(CodeX(chain[i])), static_cast<i16>(CodeY(chain[i])), 0, 0};
    }
}

void EventActorTable::PlanPath(EventActorSlot& s, int fromX, int fromY, int toX, int toY, bool flying) {
    if (s.walkTargetCount <= 7) s.walkTargets[s.walkTargetCount++] = {static_cast<i16>(toX), static_cast<i16>(toY)};
    int column = flying ? 5 : 1;
    if (s.kind == EventActorBattleUnit)
        if (const UNIT* u = UnitOf(s)) {
            const int kind = GetUnitMoveKind(*u) & 0xFF;
            if (kind != 0) column = kind;
        }
    int px = fromX, py = fromY;
    for (int i = 0; i < s.walkTargetCount; ++i) {
        const ActorCell t = s.walkTargets[i];
        if (SearchPath(px, py, t.x, t.y, column, flying)) AppendPath(s);
        px = t.x;
        py = t.y;
    }
}

void EventActorTable::ClearWalk(EventActorSlot& s) {
    s.walkState = WalkIdle;
    for (MoveStep& m : s.waypoints)
        m = MoveStep{};
    for (ActorCell& c : s.walkTargets)
        c = ActorCell{};
    s.waypointCount = 0;
    s.walkTargetCount = 0;
    s.walkDelay = 0;
    s.finalFacing = 0;
}

int EventActorTable::LastStepDirection(const EventActorSlot& s) const {
    const OBJECT* o = ObjectOf(s);
    const int current = o != nullptr ? o->facing : 0;
    if (s.waypointCount == 0) return current;
    const MoveStep& last = s.waypoints[s.waypointCount - 1];
    if (s.waypointCount == 1)
        return o != nullptr ? StepDirection(o->cell.SignedX(), o->cell.SignedY(), last.x, last.y, current) : current;
    const MoveStep& before = s.waypoints[s.waypointCount - 2];
    return StepDirection(before.x, before.y, last.x, last.y, current);
}

void EventActorTable::StartWalk(EventActorSlot& s, int speed) {
    if (s.kind == EventActorObject) return;
    // Speeds outside the table take its nearest end.
    speed = speed < 0 ? 0 : (speed > 7 ? 7 : speed);
    s.speed = ActorSpeedTable[speed];
    s.walkState = WalkPathPrepared;
    const MoveStep& last = s.waypoints[s.waypointCount - 1];
    s.targetPosition = CellCentre(last.x, last.y);
    s.finalFacing = static_cast<u8>(LastStepDirection(s));
}

void EventActorTable::FinishWalk(EventActorSlot& s) {
    if (s.waypointCount == 0) return;
    const MoveStep last = s.waypoints[s.waypointCount - 1];
    const int facing = LastStepDirection(s);
    PlaceAtCell(s.handle, last.x, last.y);
    if (OBJECT* o = ObjectOf(s)) o->SetDirection(static_cast<u8>(facing));
    ClearWalk(s);
}

constexpr u8 FlyingWalkClass = 1;

void EventActorTable::WalkToWith(int handle, int x, int y, int speed, bool instant, bool flying, bool marked,
                                 bool near) {
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr || s->kind == EventActorObject) return;
    // A flying walk puts an event unit into the flying class first.
    if (flying && s->kind == EventActorUnit && s->actorId >= 1 && s->actorId <= 511) {
        if (UNIT* u = UnitOf(*s)) {
            u->param.classId = FlyingWalkClass;
            RecalcUnitParam(u->param);
            CalcUnitGraphicId(u->param);
            nn::diag::LogVerbose(1, "event: actor %d takes class %u for its flying walk", handle,
                                 unsigned(FlyingWalkClass));
        }
    }
    s->flags &= static_cast<u16>(~EventActorFlags::OneShot);
    s->waypoints[0].fly = 0;
    PlanPath(*s, o->cell.SignedX(), o->cell.SignedY(), x, y, flying);
    if (marked) s->waypoints[0].fly = 1;
    if (s->waypointCount == 0) {
        ClearWalk(*s);
        return;
    }
    if (instant)
        FinishWalk(*s);
    else
        StartWalk(*s, speed);
    if (!near) return;
    // Stop short of cells other actors stand on.
    auto held = [&](const MoveStep& m) {
        for (const EventActorSlot& other : slots) {
            if (&other == s || !other.IsActive()) continue;
            const OBJECT* oo = ObjectOf(other);
            if (oo != nullptr && oo->cell.SignedX() == m.x && oo->cell.SignedY() == m.y) return true;
        }
        return false;
    };
    while (s->waypointCount > 0 && held(s->waypoints[s->waypointCount - 1]))
        --s->waypointCount;
    if (s->waypointCount == 0)
        ClearWalk(*s);
    else if (instant)
        FinishWalk(*s);
}

void EventActorTable::WalkTo(int handle, int x, int y, int speed, bool instant) {
    WalkToWith(handle, x, y, speed, instant, false, false, false);
}

void EventActorTable::WalkToMarked(int handle, int x, int y, int speed, bool instant) {
    WalkToWith(handle, x, y, speed, instant, true, true, false);
}

void EventActorTable::WalkToNear(int handle, int x, int y, int speed, bool flyAndFinish) {
    WalkToWith(handle, x, y, speed, flyAndFinish, flyAndFinish, false, true);
}

void EventActorTable::WalkAlong(int handle, int cells, int speed, bool instant, bool alongY, bool marked) {
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr || cells == 0 || s->kind == EventActorObject) return;
    s->flags &= static_cast<u16>(~EventActorFlags::OneShot);
    s->waypoints[0].fly = 0;
    int x = o->cell.SignedX(), y = o->cell.SignedY();
    const int step = cells > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(cells); ++i) {
        (alongY ? y : x) += step;
        bool skipped = false;
        for (int k = 0; k < s->skipCellCount; ++k)
            skipped = skipped || (s->skipCells[k].x == x && s->skipCells[k].y == y);
        if (skipped || s->waypointCount > EventActorSlot::MaxWaypoints - 1) continue;
        s->waypoints[s->waypointCount++] = MoveStep{static_cast<i16>(x), static_cast<i16>(y), 0, 0};
    }
    if (marked) s->waypoints[0].fly = 1;
    if (s->waypointCount == 0) {
        ClearWalk(*s);
        return;
    }
    if (instant)
        FinishWalk(*s);
    else
        StartWalk(*s, speed);
}

void EventActorTable::WalkAlongX(int handle, int cells, int speed, bool instant) {
    WalkAlong(handle, cells, speed, instant, false, false);
}
void EventActorTable::WalkAlongY(int handle, int cells, int speed, bool instant) {
    WalkAlong(handle, cells, speed, instant, true, false);
}
void EventActorTable::WalkAlongXMarked(int handle, int cells, int speed, bool instant) {
    WalkAlong(handle, cells, speed, instant, false, true);
}
void EventActorTable::WalkAlongYMarked(int handle, int cells, int speed, bool instant) {
    WalkAlong(handle, cells, speed, instant, true, true);
}

void EventActorTable::MoveToCellTimed(int handle, int frames, bool walkMotion, f32 x, f32 y) {
    (void)walkMotion;
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr || s->kind == EventActorObject) return;
    s->targetPosition = CellCentre(static_cast<int>(x), static_cast<int>(y));
    s->finalFacing = o->facing;
    const f32 dx = s->targetPosition.x - o->world.x, dy = s->targetPosition.y - o->world.y,
              dz = s->targetPosition.z - o->world.z;
    const f32 distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    f32 speed = frames < 1 ? distance : distance / static_cast<f32>(frames) * 0.5f;
    s->speed = speed > 0.0001f ? speed : 0.0001f;
    s->walkState = WalkLinePrepared;
}

bool EventActorTable::PollWalkCell(int handle, int x, int y, bool leaving) {
    EventActorSlot* s = FindByHandle(handle);
    const OBJECT* o = s != nullptr ? ObjectOf(*s) : nullptr;
    if (o == nullptr || s->kind == EventActorObject) return true;
    const ActorCell c = CellOfWorld(o->world);
    const bool at = c.x == x && c.y == y;
    if (leaving) return !at || s->walkState == WalkIdle;
    return at || s->walkState == WalkIdle;
}

void EventActorTable::AddMoveTarget(int handle, int x, int y) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr || s->walkTargetCount >= EventActorSlot::MaxWalkTargets) return;
    s->walkTargets[s->walkTargetCount++] = {static_cast<i16>(x), static_cast<i16>(y)};
}

void EventActorTable::AddSkipCell(int handle, int x, int y) {
    EventActorSlot* s = FindByHandle(handle);
    if (s == nullptr || s->skipCellCount >= EventActorSlot::MaxSkipCells) return;
    s->skipCells[s->skipCellCount++] = {static_cast<i16>(x), static_cast<i16>(y)};
}

void EventActorTable::SetWalkDelay(int handle, int frames) {
    if (EventActorSlot* s = FindByHandle(handle)) s->walkDelay = static_cast<i16>(frames);
}

bool EventActorTable::AnyWalking() const {
    for (const EventActorSlot& s : slots)
        if (s.IsActive() && s.walkState != WalkIdle) return true;
    return false;
}

void EventActorTable::WalkUpdate(EventActorSlot& s) {
    UNIT* unit = UnitOf(s);
    switch (s.walkState) {
    case WalkPathPrepared:
    case WalkLinePrepared:
        if (s.walkDelay > 0) {
            --s.walkDelay;
            return;
        }
        if (unit == nullptr) {
            ClearWalk(s);
            return;
        }
        if (s.walkState == WalkPathPrepared) {
            if (s.waypointCount == 0) {
                ClearWalk(s);
                return;
            }
            MoveParams move;
            move.steps = s.waypoints;
            move.count = s.waypointCount;
            move.speed = s.speed;
            const u16 kind = GetUnitMoveKind(*unit);
            move.moveKind = static_cast<u8>(kind & 0xFF);
            move.moveKindHigh = static_cast<u8>(kind >> 8);
            unit->SetPerform(PerformMove, &move);
            s.walkState = WalkPathRunning;
            const MoveStep& last = s.waypoints[s.waypointCount - 1];
            nn::diag::LogVerbose(1, "event: actor %d walks from (%d, %d) to (%d, %d), %u cells", s.handle,
                                 unit->cell.SignedX(), unit->cell.SignedY(), last.x, last.y, s.waypointCount);
        } else {
            LineMoveParams line;
            line.target = s.targetPosition;
            line.speed = s.speed;
            unit->SetPerform(PerformLineMove, &line);
            s.walkState = WalkLineRunning;
        }
        return;
    case WalkLineRunning:
    case WalkPathRunning:
        if (unit == nullptr || unit->inUse == 0 || unit->IsStateIdle()) {
            if (unit != nullptr && s.walkState == WalkPathRunning)
                nn::diag::LogVerbose(1, "event: actor %d stops at (%d, %d) facing %u", s.handle, unit->cell.SignedX(),
                                     unit->cell.SignedY(), unit->facing);
            if (unit != nullptr && s.walkState == WalkLineRunning) ResyncCell(s);
            ClearWalk(s);
        }
        return;
    default:
        return;
    }
}

void EventActorTable::ResyncCell(EventActorSlot& s) {
    OBJECT* o = ObjectOf(s);
    if (o == nullptr) return;
    const ActorCell c = CellOfWorld(o->world);
    if (c.x != o->cell.SignedX() || c.y != o->cell.SignedY()) PlaceAtCell(s.handle, c.x, c.y);
}

} // namespace Kivo::Application
