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
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/collision/KiCollision.h"
#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Application {

BattlePointerControl g_battlePointer;

namespace {

constexpr f32 PointerWidth = 1920.0f, PointerHeight = 1080.0f;
constexpr f32 RayLength = 1080.0f;
constexpr i32 CursorSound = 1;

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

void ReleasePointerCapture(BattlePointerControl& ctrl) {
    ctrl.captured = 0;
    ctrl.hintShown = 0;
    ctrl.pressX = ctrl.pressY = 0.0f;
    ctrl.scrollX = ctrl.scrollY = 0.0f;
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
    StartCameraPan(camera, 1, fx * 0.25f / zoom, fy * 0.25f / zoom);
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
    u32 delta = 0;
    if (hits.empty()) {
        if (cancel && options.allowCancel != 0) {
            ctrl.state = 8;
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
        if (cancel && options.allowCancel != 0) {
            ctrl.state = 8;
        } else if (click) {
            ctrl.state = 1;
            delta = Delta(cursor, cell.x, cell.y);
            if (object == nullptr || object->IsUnit() == 0 || !IsUnitOnField(static_cast<UNIT*>(object))) {
                ctrl.hover = 1;
                StoreCell(ctrl.hoverCell, cell.x, cell.y);
            }
            if (delta == 0 && object != nullptr && object == GetUnitAtCell(battle.grid, cursor))
                ctrl.state = object == battle.actingUnit ? 2 : 7;
        } else {
            ctrl.hover = ctrl.hoverValid = 1;
            StoreCell(ctrl.hoverCell, cell.x, cell.y);
            if (ctrl.hoverCell[0] != ctrl.lastHoverCell[0] || ctrl.hoverCell[1] != ctrl.lastHoverCell[1]) {
                StoreCell(ctrl.lastHoverCell, cell.x, cell.y);
                if (!buttons.held) Kivo::Framework::PlaySe(CursorSound, 0, true, 1.0f);
            }
        }
        if (object != nullptr && object->IsMapObject() != 0 && IsBodilessMapObject(*object))
            ctrl.hoverHeight = static_cast<f32>(object->GetHeight()) * MapHeightStep;
    } else if ((hits.front().kind & PointerHitKind::Unit) != 0) {
        ResetHover(ctrl, drag);
        const u32 slot = hits.front().index;
        if (ctrl.captured == 0 && ctrl.dragX == 0.0f && ctrl.dragY == 0.0f && slot < BattleUnitCount) {
            const UNIT& unit = battle.units[slot];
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
                ctrl.state = 2;
                delta = Delta(cursor, object->cell.SignedX(), object->cell.SignedY());
            } else if (cancel && options.allowCancel != 0) {
                ctrl.state = 8;
            } else {
                TrackUnitCell(ctrl, object->cell);
                ctrl.hover = 1;
                StoreCell(ctrl.hoverCell, object->cell.SignedX(), object->cell.SignedY());
            }
        }
    }
    if (ctrl.hover != 0 && ctrl.hoverCell[0] == cursor.SignedX() && ctrl.hoverCell[1] == cursor.SignedY())
        ctrl.onTarget = 1;
    if (delta == 0) return 0;
    i32 dx = static_cast<i16>(delta & 0xFFFF), dy = static_cast<i16>(delta >> 16);
    const i32 w = static_cast<i32>(battle.MapWidth()), d = static_cast<i32>(battle.MapHeight());
    if (cursor.SignedX() + dx < 0 || cursor.SignedX() + dx >= w) dx = 0;
    if (cursor.SignedY() + dy < 0 || cursor.SignedY() + dy >= d) return static_cast<u16>(dx);
    return (static_cast<u32>(static_cast<u16>(dy)) << 16) | static_cast<u16>(dx);
}

u32 PickUnderPointer(BattlePointerControl& ctrl, Battle* battle, PackedCell cursor, const PointerPickOptions& options,
                     u32* firstKind) {
    ctrl.moved = ctrl.onTarget = 0;
    const Kivo::Framework::MenuInputState& in = Kivo::Framework::g_menuInputState;
    if (battle == nullptr || !IsPointerIdle(true) || in.source != Kivo::Framework::InputSourcePointer) return 0;
    if (GetMenuBlockBits(17) != 0) return 0;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision == nullptr) return 0;
    int w = 0, h = 0;
    collision->GetScreenSize(w, h);
    const f32 px = in.pointer.x * (static_cast<f32>(w) / PointerWidth);
    const f32 py = in.pointer.y * (static_cast<f32>(h) / PointerHeight);
    const u32 mask = options.surfaceOnly != 0 ? PointerHitKind::SurfaceMask : PointerHitKind::EveryMask;
    std::vector<PointerHit> hits;
    // The screen ray is unprojected with the graphics manager's matrices: for the pick they are
    // the battle camera's, and then they are put back.
    Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr) return 0;
    f32 savedView[16], savedProjection[16], view[16], projection[16];
    std::memcpy(savedView, graphics->view, sizeof savedView);
    std::memcpy(savedProjection, graphics->projection, sizeof savedProjection);
    // The ray runs from the near plane to the middle of the depth range (-1 to 0).
    BuildCameraMatrices(*GetActiveCameraRecord(), view, projection);
    graphics->SetViewMatrix(view);
    graphics->SetProjectionMatrix(projection);
    const std::shared_ptr<Ov::Collision::KiCollisionResult>& result = collision->RayTestFromScreen(px, py, mask);
    graphics->SetViewMatrix(savedView);
    graphics->SetProjectionMatrix(savedProjection);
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
    PointerButtons buttons;
    if ((in.pointer.trigger & Kivo::Framework::PointerButton::Left) != 0)
        nn::diag::LogVerbose(2, "kivo: the pointer's ray at (%.0f, %.0f) hits %zu bodies%s", in.pointer.x, in.pointer.y,
                             hits.size(), hits.empty() ? "" : IsSurface(hits.front().kind) ? ", the map first" : "");
    buttons.click = (in.pointer.trigger & Kivo::Framework::PointerButton::Left) != 0;
    buttons.cancel = (in.pointer.trigger & Kivo::Framework::PointerButton::Right) != 0;
    buttons.held = (in.pointer.hold & Kivo::Framework::PointerButton::Left) != 0 && !buttons.click;
    return PickFromHits(ctrl, *battle, cursor, options, std::move(hits), buttons, firstKind);
}

bool MoveCursorByPointer(Battle& battle) {
    BattlePointerControl& ctrl = g_battlePointer;
    const i32 before = ctrl.state;
    u32 kind = 0;
    const u32 delta = PickUnderPointer(ctrl, &battle, battle.cursorCell, PointerPickOptions{}, &kind);
    if (ctrl.state == 8) {
        ctrl.state = 0;
        return false;
    }
    if (delta == 0) {
        if (ctrl.state != before && ctrl.state != 0)
            nn::diag::LogVerbose(1, "kivo: the pointer confirms cell (%d, %d) under the cursor (state %d)",
                                 battle.cursorCell.SignedX(), battle.cursorCell.SignedY(), ctrl.state);
        return false;
    }
    const i32 dx = static_cast<i16>(delta & 0xFFFF), dy = static_cast<i16>(delta >> 16);
    battle.cursorCell = PackedCell{static_cast<u16>(battle.cursorCell.SignedX() + dx),
                                   static_cast<u16>(battle.cursorCell.SignedY() + dy)};
    battle.glideElapsed = 0;
    battle.glideLength = 10;
    Kivo::Framework::PlaySe(CursorSound, 0, true, 1.0f);
    const char* what = IsSurface(kind)                             ? "the map"
                       : (kind & PointerHitKind::Unit) != 0      ? "a unit"
                       : (kind & PointerHitKind::MapObject) != 0 ? "a map object"
                                                                 : "a dropped item";
    nn::diag::LogVerbose(1, "kivo: the pointer picks cell (%d, %d) (%s): the cursor moves by (%d, %d)",
                         battle.cursorCell.SignedX(), battle.cursorCell.SignedY(), what, dx, dy);
    ctrl.state = 0;
    return true;
}

} // namespace Kivo::Application
