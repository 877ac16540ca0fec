#include "kivo/application/battle/BattlePointer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ResponseManager.h"
#include "nn/diag/Log.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/collision/KiCollision.h"
#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Application {

BattlePointerInput g_battlePointerInput;

void SetPointerInputValue(u32 value) {
    g_battlePointerInput.optionValue = value;
}

BattlePointerControl g_battlePointer;

namespace {

constexpr f32 PointerWidth = 1920.0f, PointerHeight = 1080.0f;
constexpr f32 RayLength = 1080.0f;
constexpr i32 CursorSound = 1;
constexpr u8 PanDisplayBit = 0x8;
constexpr u8 UnreachableMark = 0x20;
constexpr i32 UnreachableColourRow = 5, UnreachableObjectRow = 6;
constexpr i32 OnTargetShape = 4;

bool IsSurface(u32 kind) {
    return (kind & (PointerHitKind::Surface | PointerHitKind::Cell | PointerHitKind::SeenThrough)) != 0;
}

bool CellInside(const MapGrid& grid, PackedCell cell) {
    return (cell.Packed() & 0x8000u) == 0 && cell.SignedX() >= 0 && cell.SignedY() >= 0 &&
           static_cast<u32>(cell.SignedX()) < grid.Width() && static_cast<u32>(cell.SignedY()) < grid.Depth();
}

bool IsBodilessMapObject(const OBJECT& object) {
    const auto& m = static_cast<const MAP_OBJECT&>(object);
    return m.kind == 0 && g_battleDataManager.mapObjectSortTable().RowOrFirst(m.tableRow).U8(4) != 0;
}

void StoreCell(i16 out[2], i32 x, i32 y) {
    out[0] = static_cast<i16>(x);
    out[1] = static_cast<i16>(y);
}

// The unit or object's cell becomes the hovered one; a new one sounds the cursor.
void TrackUnitCell(BattlePointerControl& ctrl, PackedCell cell) {
    StoreCell(ctrl.unitCell, cell.SignedX(), cell.SignedY());
    if (ctrl.unitCell[0] != ctrl.lastUnitCell[0] || ctrl.unitCell[1] != ctrl.lastUnitCell[1]) {
        StoreCell(ctrl.lastUnitCell, cell.SignedX(), cell.SignedY());
        Kivo::Framework::PlaySe(CursorSound, 0, true, 1.0f);
    }
}

u32 Delta(PackedCell from, i32 x, i32 y) {
    const i32 dx = x - from.SignedX(), dy = y - from.SignedY();
    return (static_cast<u32>(static_cast<u16>(dy)) << 16) | static_cast<u16>(dx);
}

} // namespace

HitCell CellFromHit(const PointerHit& hit, const Battle& battle) {
    HitCell c;
    c.x = static_cast<i32>(hit.point[0] + (hit.normal[0] >= 0.5f ? 0.4f : 0.0f));
    c.y = static_cast<i32>(hit.point[2] + (hit.normal[2] > 0.5f ? 0.4f : 0.0f));
    const i32 w = static_cast<i32>(battle.MapWidth()), d = static_cast<i32>(battle.MapHeight());
    c.x = std::clamp(c.x, 0, std::max(0, w - 1));
    c.y = std::clamp(c.y, 0, std::max(0, d - 1));
    const PackedCell cell{static_cast<u16>(c.x), static_cast<u16>(c.y)};
    c.valid = hit.normal[1] > 0.01f || GetCellHeight(&battle, cell) * MapHeightStep <= hit.point[1];
    return c;
}

void SortHitsByDistance(std::vector<PointerHit>& hits) {
    if (hits.size() < 2) return;
    std::stable_sort(hits.begin(), hits.end(),
                     [](const PointerHit& a, const PointerHit& b) { return a.distance < b.distance; });
}

OBJECT* GetCellObject(const MapGrid& grid, PackedCell cell) {
    return CellInside(grid, cell) ? grid.At(cell.SignedX(), cell.SignedY()).occupant : nullptr;
}

OBJECT* GetUnitAtCell(const MapGrid& grid, PackedCell cell) {
    return CellInside(grid, cell) ? grid.At(cell.SignedX(), cell.SignedY()).shown : nullptr;
}

int NearestOfFourCells(const CellChoice choices[4], PackedCell cell) {
    const Vec4 at = GridToWorld(cell.x, cell.y);
    int best = 4;
    f32 bestDistance = 0.0f;
    for (int i = 0; i < 4; ++i) {
        if (choices[i].enabled == 0) continue;
        const f32 dx = choices[i].position.x - at.x, dy = choices[i].position.y - at.y,
                  dz = choices[i].position.z - at.z;
        const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (best == 4 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool IsPointerIdle(bool ignoreFlag) {
    // This host folds the device's events into each frame's pointer block: no queue is left over.
    (void)ignoreFlag;
    return true;
}

void CapturePointer(BattlePointerControl& ctrl) {
    if (ctrl.captured != 0) return;
    ctrl.captured = 1;
    ApplyBattlePointerShape(Kivo::Framework::MouseCursorShape::Grab);
}

void ReleasePointerCapture(BattlePointerControl& ctrl) {
    if (ctrl.captured != 0) {
        ctrl.captured = 0;
        // The drawn pointer goes back under the real one.
        if (Kivo::Framework::MenuMouseCursor* cursor = Kivo::Framework::g_menuMouseCursor) {
            cursor->offsetX -= ctrl.dragX;
            cursor->offsetY -= ctrl.dragY;
        }
        ctrl.dragX = ctrl.dragY = 0.0f;
    }
    ctrl.hintShown = 0;
    ctrl.pressX = ctrl.pressY = 0.0f;
    ctrl.scrollX = ctrl.scrollY = 0.0f;
}

void EnterPanMode(BattlePointerControl& ctrl, Battle& battle) {
    if (ctrl.state == 5) return;
    ctrl.state = 5;
    battle.flags |= PanDisplayBit;
}

void LeavePanMode(BattlePointerControl& ctrl, Battle& battle) {
    if (ctrl.state == 5) battle.flags = static_cast<u8>(battle.flags & ~PanDisplayBit);
    ctrl.state = 0;
    ctrl.panEnded = 0;
    ctrl.hintShown = 0;
    ctrl.pressX = ctrl.pressY = 0.0f;
    ctrl.scrollX = ctrl.scrollY = 0.0f;
}

void IsOverActingUnit(BattlePointerControl& ctrl, const f32 pos[4]) {
    f32 s[2] = {};
    GetObjectPosition4(s, Vec4{pos[0], pos[1], pos[2], pos[3]});
    const f32 px = Kivo::Framework::g_menuInputState.pointer.x, py = Kivo::Framework::g_menuInputState.pointer.y;
    ctrl.state = s[0] - 15.0f < px && px < s[0] + 30.0f && s[1] - 100.0f < py && py < s[1] ? 4 : 0;
}

void DragCursor(BattlePointerControl& ctrl, PackedCell cell, const f32 pointer[2], f32 wx, f32 wz) {
    Vec4 p = GridToWorld(cell.x, cell.y);
    const f32 step = BattleCameraRecord().zoom * 0.05f + 0.4f;
    p.x += std::clamp(wx - p.x, -step, step);
    p.z += std::clamp(wz - p.z, -step, step);
    f32 s[2] = {};
    GetObjectPosition4(s, p);
    EdgeScrollFromCell(ctrl, cell);
    const f32 dx = (s[0] - pointer[0]) - ctrl.scrollX, dy = (s[1] - pointer[1]) - ctrl.scrollY;
    ctrl.dragX += dx;
    ctrl.dragY += dy;
    if (Kivo::Framework::MenuMouseCursor* cursor = Kivo::Framework::g_menuMouseCursor) {
        cursor->offsetX += dx;
        cursor->offsetY += dy;
    }
}

bool ProbeRoute(Battle& battle, PackedCell cell, const CellBitMap* route, int mode, const UNIT* routeUnit) {
    (void)mode;
    if (route == nullptr || !CellInside(battle.grid, cell) || !TestCellBit(*route, cell)) return false;
    if (routeUnit == nullptr || routeUnit->cell == cell) return true;
    MoveStep path[32];
    return FindUnitMovePath(battle.grid, path, 32, *routeUnit, cell, 255, nullptr, 0) != 0;
}

void ApplyBattlePointerShape(i32 n) {
    namespace Shape = Kivo::Framework::MouseCursorShape;
    Kivo::Framework::MenuMouseCursor* cursor = Kivo::Framework::g_menuMouseCursor;
    if (cursor == nullptr) return;
    if (!Shape::IsFeatureShape(cursor->requestedShape) &&
        (cursor->requestedShape == Shape::NoRequest || cursor->requestedShape < n || cursor->defaultShape != 0)) {
        cursor->requestedShape = n;
        if (cursor->currentShape != n) nn::diag::LogVerbose(1, "kivo: the battle asks the pointer for shape %d", n);
    }
    cursor->shapeHold = 0;
}

bool MenusHoldPointer() {
    const Kivo::Framework::PointerTarget t =
        Kivo::Framework::ReadPointerTarget(ks::lyt::ResponseManager::getInstance());
    return t.captured || (t.hovered && t.responds && !t.suppressed);
}

void ResetHover(BattlePointerControl& ctrl, bool keep) {
    if (keep && ctrl.hoverValid != 0) {
        ctrl.hover = 1;
        ctrl.hoverCell[0] = ctrl.lastHoverCell[0];
        ctrl.hoverCell[1] = ctrl.lastHoverCell[1];
        return;
    }
    ctrl.hoverValid = 0;
    ctrl.lastHoverCell[0] = ctrl.lastHoverCell[1] = 0;
    ctrl.hoverWord = 0;
}

bool EdgeScrollFromCell(BattlePointerControl& ctrl, PackedCell cell) {
    const BattleView& v = g_battleManager.view;
    i16 out[2] = {};
    const bool ok = ScreenEdgeOffset(v.edgeMargins[0], v.edgeMargins[1], out, cell);
    if (ok && (out[0] != 0 || out[1] != 0)) {
        ctrl.scrollX = 4.0f * out[0];
        ctrl.scrollY = -(4.0f * out[1]);
    }
    return ok;
}

void EdgeScrollStep(BattlePointerControl& ctrl) {
    if (ctrl.scrollX == 0.0f && ctrl.scrollY == 0.0f) return;
    const f32 limit = static_cast<f32>(g_battleManager.view.edgeScrollLimit);
    const f32 fx = std::clamp(ctrl.scrollX, -limit, limit), fy = std::clamp(ctrl.scrollY, -limit, limit);
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    const f32 zoom = camera.zoom != 0.0f ? camera.zoom : 1.0f;
    // A plain slide: the projected-delta pan (mode 1) measures from the record's pan points,
    // which no battle view sets, and runs away.
    StartCameraPan(camera, 0, fx * 0.25f / zoom, fy * 0.25f / zoom);
    nn::diag::LogVerbose(1, "kivo: the edge scroll pans the camera by (%.0f, %.0f); (%.0f, %.0f) left", fx, fy,
                         ctrl.scrollX - fx, ctrl.scrollY - fy);
    ctrl.scrollX -= fx;
    ctrl.scrollY -= fy;
}

u32 PickFromHits(BattlePointerControl& ctrl, Battle& battle, PackedCell cursor, const PointerPickOptions& options,
                 std::vector<PointerHit> hits, const PointerButtons& buttons, u32* firstKind) {
    ctrl.moved = ctrl.onTarget = 0;
    const bool click = buttons.click || options.confirmOnClick != 0;
    if (buttons.click && options.confirmOnClick == 0) ReleasePointerCapture(ctrl);
    SortHitsByDistance(hits);
    if (firstKind != nullptr) *firstKind = hits.empty() ? 0 : hits.front().kind;
    const bool cancel = buttons.cancel && options.confirmOnClick == 0;
    const bool drag = buttons.held && options.confirmOnClick == 0;
    const bool routed = options.surfaceOnly == 0 && options.route != nullptr;
    u32 delta = 0;
    if (hits.empty()) {
        if (cancel && options.allowCancel != 0) {
            ctrl.state = 8;
        } else if (click && options.route != nullptr) {
            ctrl.moved = 1;
        } else {
            ResetHover(ctrl, drag);
        }
    } else if (IsSurface(hits.front().kind)) {
        ctrl.hoverHeight = 0.0f;
        HitCell cell = CellFromHit(hits.front(), battle);
        if (drag && ctrl.hoverValid != 0) {
            cell = HitCell{true, ctrl.lastHoverCell[0], ctrl.lastHoverCell[1]};
        }
        if (!cell.valid) {
            ResetHover(ctrl, false);
            return 0;
        }
        const PackedCell at{static_cast<u16>(cell.x), static_cast<u16>(cell.y)};
        OBJECT* object = GetUnitAtCell(battle.grid, at);
        // A cell the terrain closes to the pointer, or a press the menus hold, moves nothing.
        const bool allowed = GetTerrainRow(battle.grid.At(at.x, at.y).attribute).U8(16) == 0 && !buttons.menusHold;
        if (cancel && options.allowCancel != 0) {
            ctrl.state = 8;
        } else if (click) {
            if (allowed) {
                ctrl.state = 1;
                delta = Delta(cursor, cell.x, cell.y);
                if (object == nullptr || object->IsUnit() == 0 || !IsUnitOnField(static_cast<UNIT*>(object))) {
                    ctrl.hover = 1;
                    StoreCell(ctrl.hoverCell, cell.x, cell.y);
                }
                if (delta == 0 && object != nullptr && object == GetUnitAtCell(battle.grid, cursor))
                    ctrl.state = object == battle.actingUnit ? 2 : 7;
            } else {
                ctrl.hover = 0;
                ctrl.moved = 1;
                ResetHover(ctrl, false);
            }
        } else if (allowed) {
            ctrl.hover = ctrl.hoverValid = 1;
            StoreCell(ctrl.hoverCell, cell.x, cell.y);
            if (ctrl.hoverCell[0] != ctrl.lastHoverCell[0] || ctrl.hoverCell[1] != ctrl.lastHoverCell[1]) {
                StoreCell(ctrl.lastHoverCell, cell.x, cell.y);
                if (!buttons.held) Kivo::Framework::PlaySe(CursorSound, 0, true, 1.0f);
            }
        } else {
            ResetHover(ctrl, drag);
        }
        if (object != nullptr && object->IsMapObject() != 0 && IsBodilessMapObject(*object))
            ctrl.hoverHeight = static_cast<f32>(object->GetHeight()) * MapHeightStep;
    } else if ((hits.front().kind & PointerHitKind::Unit) != 0) {
        ResetHover(ctrl, drag);
        const u32 slot = hits.front().index;
        if (ctrl.captured == 0 && ctrl.dragX == 0.0f && ctrl.dragY == 0.0f && slot < BattleUnitCount) {
            UNIT& unit = battle.units[slot];
            if (!routed || !ProbeRoute(battle, unit.cell, options.route, 0, options.routeUnit)) {
                if ((unit.markFlag & UnreachableMark) == 0)
                    nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d) is marked out of the route's reach", unit.slot,
                                         unit.cell.SignedX(), unit.cell.SignedY());
                unit.markFlag |= UnreachableMark;
                unit.markValue = static_cast<u32>(g_battleDataManager.Constant(UnreachableColourRow));
            }
            if (click && buttons.menusHold) return 0;
            if (cancel) {
                if (options.allowCancel != 0) ctrl.state = 8;
                return 0;
            }
            if (click) {
                delta = Delta(cursor, unit.cell.SignedX(), unit.cell.SignedY());
                if (delta == 0 && buttons.click) ctrl.state = &unit == battle.actingUnit ? 2 : 7;
            } else {
                TrackUnitCell(ctrl, unit.cell);
            }
        }
    } else {
        // A map object or a dropped item.
        ResetHover(ctrl, drag);
        const u32 index = hits.front().index;
        OBJECT* object = index < ObjectList::Capacity ? battle.objects.entries[index] : nullptr;
        if (object != nullptr) {
            if (click) {
                if (buttons.menusHold) return 0;
                ctrl.state = 2;
                delta = Delta(cursor, object->cell.SignedX(), object->cell.SignedY());
            } else if (cancel && options.allowCancel != 0) {
                ctrl.state = 8;
            } else {
                TrackUnitCell(ctrl, object->cell);
            }
            const bool refused =
                options.route != nullptr && !ProbeRoute(battle, object->cell, options.route, 0, options.routeUnit);
            if (refused && (hits.front().kind & PointerHitKind::MapObject) != 0 && object->IsMapObject() != 0) {
                auto& m = static_cast<MAP_OBJECT&>(*object);
                // The mark lasts a frame (its draw clears it): said once for each object.
                static const MAP_OBJECT* lastMarked = nullptr;
                if (lastMarked != &m)
                    nn::diag::LogVerbose(1, "kivo: map object %u at (%d, %d) is marked out of the route's reach",
                                         m.listIndex, m.cell.SignedX(), m.cell.SignedY());
                lastMarked = &m;
                m.mark = 1;
                const f32 value = g_battleDataManager.gameConstantTable().Row(UnreachableObjectRow).F32(0);
                std::memcpy(&m.markValue, &value, sizeof value);
            } else {
                ctrl.hover = 1;
                StoreCell(ctrl.hoverCell, object->cell.SignedX(), object->cell.SignedY());
            }
        }
    }
    if (routed && options.routeUnit != nullptr && delta != 0) {
        const PackedCell to{static_cast<u16>(cursor.SignedX() + static_cast<i16>(delta & 0xFFFF)),
                            static_cast<u16>(cursor.SignedY() + static_cast<i16>(delta >> 16))};
        nn::diag::LogVerbose(1, "kivo: the route of unit %u to (%d, %d) is %s", options.routeUnit->slot, to.SignedX(),
                             to.SignedY(),
                             ProbeRoute(battle, to, options.route, 0, options.routeUnit) ? "open" : "closed");
    }
    if (ctrl.hover != 0 && ctrl.hoverCell[0] == cursor.SignedX() && ctrl.hoverCell[1] == cursor.SignedY() &&
        (!routed || !ProbeRoute(battle, cursor, options.route, 0, options.routeUnit))) {
        ctrl.onTarget = 1;
        ApplyBattlePointerShape(OnTargetShape);
    }
    if (delta == 0) return 0;
    i32 dx = static_cast<i16>(delta & 0xFFFF), dy = static_cast<i16>(delta >> 16);
    const i32 w = static_cast<i32>(battle.MapWidth()), d = static_cast<i32>(battle.MapHeight());
    if (cursor.SignedX() + dx < 0 || cursor.SignedX() + dx >= w) dx = 0;
    if (cursor.SignedY() + dy < 0 || cursor.SignedY() + dy >= d) return static_cast<u16>(dx);
    return (static_cast<u32>(static_cast<u16>(dy)) << 16) | static_cast<u16>(dx);
}

std::shared_ptr<Ov::Collision::KiCollisionResult> RayTestThroughBattleCamera(Ov::Collision::KiCollision& collision,
                                                                             f32 x, f32 y, u32 mask) {
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr) return collision.RayTestFromScreen(x, y, mask);
    f32 savedView[16], savedProjection[16], view[16], projection[16];
    std::memcpy(savedView, graphics->view, sizeof savedView);
    std::memcpy(savedProjection, graphics->projection, sizeof savedProjection);
    // The ray runs from the near plane to the middle of the depth range (-1 to 0).
    BuildCameraMatrices(*GetActiveCameraRecord(), view, projection);
    graphics->SetViewMatrix(view);
    graphics->SetProjectionMatrix(projection);
    std::shared_ptr<Ov::Collision::KiCollisionResult> result = collision.RayTestFromScreen(x, y, mask);
    graphics->SetViewMatrix(savedView);
    graphics->SetProjectionMatrix(savedProjection);
    return result;
}

namespace {

// The collision world's ray test under the pointer, with the battle camera's view for the ray.
std::vector<PointerHit> PointerRayHits(f32 x, f32 y, u32 mask) {
    std::vector<PointerHit> hits;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (collision == nullptr || graphics == nullptr) return hits;
    int w = 0, h = 0;
    collision->GetScreenSize(w, h);
    const f32 px = x * (static_cast<f32>(w) / PointerWidth);
    const f32 py = y * (static_cast<f32>(h) / PointerHeight);
    const std::shared_ptr<Ov::Collision::KiCollisionResult> result =
        RayTestThroughBattleCamera(*collision, px, py, mask);
    if (result) {
        for (const Ov::Collision::CollisionHit& hit : result->hits) {
            PointerHit p;
            p.kind = hit.body != nullptr ? hit.body->group : 0;
            p.index = hit.body != nullptr ? hit.body->userValue0 : 0;
            std::copy(hit.point, hit.point + 4, p.point);
            std::copy(hit.normal, hit.normal + 4, p.normal);
            p.distance = hit.fraction * RayLength;
            if ((p.kind & mask) != 0) hits.push_back(p);
        }
    }
    return hits;
}

void GlideCursorTo(Battle& battle, PackedCell cell) {
    battle.cursorCell = cell;
    battle.glideElapsed = 0;
    battle.glideLength = 10;
    Kivo::Framework::PlaySe(CursorSound, 0, true, 1.0f);
}

// The capture's frame: the cursor goes to the cell under the pointer and the drawn pointer stays
// glued to it; near the screen's edge the camera scrolls.
bool DragStep(BattlePointerControl& ctrl, Battle& battle) {
    const Kivo::Framework::PointerBlock& p = Kivo::Framework::g_menuInputState.pointer;
    std::vector<PointerHit> hits = PointerRayHits(p.x, p.y, PointerHitKind::SurfaceMask);
    SortHitsByDistance(hits);
    bool moved = false;
    Vec4 at = GridToWorld(battle.cursorCell.x, battle.cursorCell.y);
    if (!hits.empty()) {
        const HitCell cell = CellFromHit(hits.front(), battle);
        if (cell.valid && (cell.x != battle.cursorCell.SignedX() || cell.y != battle.cursorCell.SignedY())) {
            GlideCursorTo(battle, PackedCell{static_cast<u16>(cell.x), static_cast<u16>(cell.y)});
            nn::diag::LogVerbose(1, "kivo: the pointer drags the cursor to (%d, %d)", cell.x, cell.y);
            moved = true;
        }
        at.x = hits.front().point[0];
        at.z = hits.front().point[2];
    }
    const f32 drawn[2] = {p.x + ctrl.dragX, p.y + ctrl.dragY};
    DragCursor(ctrl, battle.cursorCell, drawn, at.x, at.z);
    ApplyBattlePointerShape(Kivo::Framework::MouseCursorShape::Grab);
    EdgeScrollStep(ctrl);
    return moved;
}

// Pan mode's frame: the map follows the pointer's move since the last frame (a slide of one HUD pixel
// per four pointer pixels at zoom 1, as the edge scroll's).
void PanStep(BattlePointerControl& ctrl) {
    const Kivo::Framework::PointerBlock& p = Kivo::Framework::g_menuInputState.pointer;
    const f32 dx = ctrl.pressX - p.x, dy = ctrl.pressY - p.y;
    ctrl.pressX = p.x;
    ctrl.pressY = p.y;
    if (dx == 0.0f && dy == 0.0f) return;
    Kivo::Framework::CameraRecord& camera = BattleCameraRecord();
    const f32 zoom = camera.zoom != 0.0f ? camera.zoom : 1.0f;
    StartCameraPan(camera, 0, dx * 0.25f / zoom, dy * 0.25f / zoom);
}

} // namespace

u32 PickUnderPointer(BattlePointerControl& ctrl, Battle* battle, PackedCell cursor, const PointerPickOptions& options,
                     u32* firstKind) {
    ctrl.moved = ctrl.onTarget = 0;
    const Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    if (battle == nullptr || !IsPointerIdle(true) || in.source != Kivo::Framework::InputSourcePointer) return 0;
    if (GetMenuBlockBits(17) != 0) return 0;
    if (Ov::Collision::KiCollision::GetInstance() == nullptr || Ov::Graphics::GraphicsManager::GetInstance() == nullptr)
        return 0;
    const u32 mask = options.surfaceOnly != 0 ? PointerHitKind::SurfaceMask : PointerHitKind::EveryMask;
    std::vector<PointerHit> hits = PointerRayHits(in.pointer.x, in.pointer.y, mask);
    PointerButtons buttons;
    if ((in.pointer.trigger & Kivo::Framework::PointerButton::Left) != 0)
        nn::diag::LogVerbose(2, "kivo: the pointer's ray at (%.0f, %.0f) hits %zu bodies%s", in.pointer.x, in.pointer.y,
                             hits.size(),
                             hits.empty()                   ? ""
                             : IsSurface(hits.front().kind) ? ", the map first"
                                                            : "");
    buttons.click = (in.pointer.trigger & Kivo::Framework::PointerButton::Left) != 0;
    buttons.cancel = (in.pointer.trigger & Kivo::Framework::PointerButton::Right) != 0;
    buttons.held = (in.pointer.hold & Kivo::Framework::PointerButton::Left) != 0 && !buttons.click;
    buttons.menusHold = MenusHoldPointer();
    if (buttons.click && buttons.menusHold)
        nn::diag::LogVerbose(1, "kivo: the battle's menus hold the pointer at (%.0f, %.0f)", in.pointer.x,
                             in.pointer.y);
    return PickFromHits(ctrl, *battle, cursor, options, std::move(hits), buttons, firstKind);
}

bool MoveCursorByPointer(Battle& battle, const PointerPickOptions& options) {
    BattlePointerControl& ctrl = g_battlePointer;
    const Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    const bool pointer = in.source == Kivo::Framework::InputSourcePointer;
    const bool held = pointer && (in.pointer.hold & Kivo::Framework::PointerButton::Left) != 0;
    if (ctrl.state == 5) {
        if (held) {
            PanStep(ctrl);
            return false;
        }
        LeavePanMode(ctrl, battle);
        nn::diag::LogVerbose(1, "kivo: the pointer lets the camera go");
        return false;
    }
    if (ctrl.captured != 0) {
        if (held) return DragStep(ctrl, battle);
        ReleasePointerCapture(ctrl);
        nn::diag::LogVerbose(1, "kivo: the pointer lets the cursor go at (%d, %d)", battle.cursorCell.SignedX(),
                             battle.cursorCell.SignedY());
        return false;
    }
    const i32 before = ctrl.state;
    // Left as it is when the pick does not run (blocked menus, no pointer).
    constexpr u32 NoPick = ~0u;
    u32 kind = NoPick;
    const u32 delta = PickUnderPointer(ctrl, &battle, battle.cursorCell, options, &kind);
    bool moved = false;
    if (ctrl.state == 8) {
        ctrl.state = 0;
    } else if (delta == 0) {
        if (ctrl.state != before && (ctrl.state == 2 || ctrl.state == 7))
            nn::diag::LogVerbose(1, "kivo: the pointer confirms cell (%d, %d) under the cursor (state %d)",
                                 battle.cursorCell.SignedX(), battle.cursorCell.SignedY(), ctrl.state);
    } else {
        const i32 dx = static_cast<i16>(delta & 0xFFFF), dy = static_cast<i16>(delta >> 16);
        GlideCursorTo(battle, PackedCell{static_cast<u16>(battle.cursorCell.SignedX() + dx),
                                         static_cast<u16>(battle.cursorCell.SignedY() + dy)});
        const char* what = IsSurface(kind)                           ? "the map"
                           : (kind & PointerHitKind::Unit) != 0      ? "a unit"
                           : (kind & PointerHitKind::MapObject) != 0 ? "a map object"
                                                                     : "a dropped item";
        nn::diag::LogVerbose(1, "kivo: the pointer picks cell (%d, %d) (%s): the cursor moves by (%d, %d)",
                             battle.cursorCell.SignedX(), battle.cursorCell.SignedY(), what, dx, dy);
        moved = true;
    }
    if (!pointer) return moved;
    const bool press = (in.pointer.trigger & Kivo::Framework::PointerButton::Left) != 0;
    // Over the acting unit's sprite a press takes hold of the cursor; beside the map it takes the
    // camera.
    const i32 was = ctrl.state;
    ctrl.state = 0;
    const UNIT* acting = battle.actingUnit;
    if (acting != nullptr && IsUnitOnField(acting)) {
        const f32 pos[4] = {acting->world.x, acting->world.y, acting->world.z, acting->world.w};
        IsOverActingUnit(ctrl, pos);
        if (ctrl.state == 4 && was != 4)
            nn::diag::LogVerbose(1, "kivo: the pointer is over the acting unit %u", acting->slot);
    }
    if (!press || kind == NoPick || MenusHoldPointer()) return moved;
    if (ctrl.state == 4) {
        CapturePointer(ctrl);
        nn::diag::LogVerbose(1, "kivo: the pointer takes hold of the cursor at (%d, %d)", battle.cursorCell.SignedX(),
                             battle.cursorCell.SignedY());
    } else if (kind == 0) {
        EnterPanMode(ctrl, battle);
        ctrl.pressX = in.pointer.x;
        ctrl.pressY = in.pointer.y;
        nn::diag::LogVerbose(1, "kivo: the pointer takes the camera at (%.0f, %.0f)", in.pointer.x, in.pointer.y);
    }
    return moved;
}

} // namespace Kivo::Application
