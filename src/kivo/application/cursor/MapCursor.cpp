#include "kivo/application/cursor/MapCursor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kivo/application/battle/BattlePointer.h"
#include "ov/collision/KiCollision.h"

namespace Kivo::Application {

BattleCursorView g_battleCursorView;
MenuCursorLink g_menuCursorLink;

namespace {

constexpr int NeighbourDx[4] = {0, 0, -1, 1};
constexpr int NeighbourDy[4] = {1, -1, 0, 0};

// World position from a hit on `hitCell`: the hit's place within the cell, at the cell's top.
void WorldFromHit(const Battle* battle, PackedCell hitCell, f32 hx, f32 hz, f32 world[4]) {
    const Vec4 ground = GridToWorld(hitCell.x, hitCell.y);
    const Vec4 top = GetCellTopPosition(battle, hitCell);
    world[0] = hx - ground.x + top.x;
    world[1] = top.y;
    world[2] = hz - ground.z + top.z;
    world[3] = top.w;
}

i32 Truncate(f32 v) { return static_cast<i32>(v); }

} // namespace

void CommitCursorCell(MapCursorRecord& cursor, PackedCell cell) {
    (void)cursor;
    g_battleCursorView.committed = cell;
    ++g_battleCursorView.commitCount;
}

void StepCursorToNeighbour(MapCursorRecord& cursor, int direction) {
    (void)cursor;
    g_battleCursorView.lastNeighbourStep = direction;
    ++g_battleCursorView.neighbourSteps;
}

void ScrollCameraToCursor(const Vec4& cursorPosition) {
    BattleCursorView& v = g_battleCursorView;
    v.cameraTarget.x += cursorPosition.x - v.cursorReference.x;
    v.cameraTarget.y += cursorPosition.y - v.cursorReference.y;
    v.cameraTarget.z += cursorPosition.z - v.cursorReference.z;
    v.cursorReference = cursorPosition;
}

void MoveCamera(f32 dx, f32 dz) {
    g_battleCursorView.cameraTarget.x += dx;
    g_battleCursorView.cameraTarget.z += dz;
}

void PickMapCell(MapCursorRecord& cursor, const Battle* context, const f32 pointer[2], PackedCell& cell,
                 f32 world[4]) {
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision == nullptr) return;

    // The current cell and its four neighbours.
    PackedCell neighbours[4];
    for (int i = 0; i < 4; ++i)
        neighbours[i] = PackedCell{static_cast<u16>(cell.x + NeighbourDx[i]), static_cast<u16>(cell.y + NeighbourDy[i])};

    int w = 0, h = 0;
    collision->GetScreenSize(w, h);
    f32 px = (pointer[0] + cursor.offsetA[0] + cursor.offsetB[0]) * (static_cast<f32>(w) / LayoutWidth);
    f32 py = (pointer[1] + cursor.offsetA[1] + cursor.offsetB[1]) * (static_cast<f32>(h) / LayoutHeight);
    px = std::clamp(px, 0.0f, LayoutWidth);
    py = std::clamp(py, 0.0f, LayoutHeight);

    bool remembered = false;
    f32 hitPoint[2] = {};
    const u32 cellMask = g_battleCursorView.layeredBodies ? MapLayeredCellBodyMask : MapCellBodyMask;
    bool kept = false;
    {
        // Through the battle camera: between draws the graphics manager holds the last draw list's view.
        const std::shared_ptr<Ov::Collision::KiCollisionResult> result =
            RayTestThroughBattleCamera(*collision, px, py, cellMask);
        if (result) {
            for (const Ov::Collision::CollisionHit& hit : result->hits) {
                const u16 tx = static_cast<u16>(Truncate(hit.point[0]) & 0xFFFF);
                const u16 tz = static_cast<u16>(Truncate(hit.point[2]) & 0xFFFF);
                if (tx != cell.x || tz != cell.y) continue;
                WorldFromHit(context, cell, hit.point[0], hit.point[2], world);
                CommitCursorCell(cursor, cell);
                hitPoint[0] = hit.point[0];
                hitPoint[1] = hit.point[2];
                remembered = kept = true;
                break;
            }
        }
    }

    if (!kept) {
        const std::shared_ptr<Ov::Collision::KiCollisionResult> ground =
            RayTestThroughBattleCamera(*collision, px, py, MapGroundBodyMask);
        if (ground && !ground->hits.empty()) {
            const Ov::Collision::CollisionHit& hit = ground->hits.front();
            f32 hx = hit.point[0];
            f32 hz = hit.point[2];
            hitPoint[0] = hx;
            hitPoint[1] = hz;
            remembered = true;
            const i32 ix = Truncate(hx < 0.0f ? hx - 1.0f : hx);
            const i32 iz = Truncate(hz < 0.0f ? hz - 1.0f : hz);
            const u16 size = GetMapSize();
            const i32 width = size & 0xFF;
            const i32 height = size >> 8;
            if (width > 0 && height > 0) {
                // Negative cells are off the map like those past the far edges.
                if (ix >= 0 && iz >= 0 && ix < width && iz < height) {
                    const PackedCell hitCell{static_cast<u16>(ix), static_cast<u16>(iz)};
                    for (int i = 0; i < 4; ++i) {
                        if (neighbours[i] != hitCell) continue;
                        StepCursorToNeighbour(cursor, i);
                        cell = hitCell;
                        break;
                    }
                    WorldFromHit(context, hitCell, hx, hz, world);
                } else {
                    const f32 fw = static_cast<f32>(width);
                    const f32 fh = static_cast<f32>(height);
                    f32 cx = std::clamp(hx, 0.0f, fw);
                    f32 cz = std::clamp(hz, 0.0f, fh);
                    // A point on an edge is moved just inside, so its cell is on the map.
                    if (cx >= fw) cx = fw - MapEdgeInset;
                    else if (cx <= 0.0f && hx < 0.0f) cx = MapEdgeInset;
                    if (cz >= fh) cz = fh - MapEdgeInset;
                    else if (cz <= 0.0f && hz < 0.0f) cz = MapEdgeInset;
                    cell = PackedCell{static_cast<u16>(Truncate(cx)), static_cast<u16>(Truncate(cz))};
                    WorldFromHit(context, cell, cx, cz, world);
                    ScrollCameraToCursor(Vec4{world[0], world[1], world[2], world[3]});
                    g_battleCursorView.cameraMoved = 1;
                    g_menuCursorLink.cameraMoved = 1;
                    CommitCursorCell(cursor, cell);
                }
            }
        }
    }

    MenuCursorLink& menu = g_menuCursorLink;
    if (remembered && (menu.pendingCameraOffset[0] != 0.0f || menu.pendingCameraOffset[1] != 0.0f)) {
        const Vec4 at = GridToWorld(cell.x, cell.y);
        const f32 dx = hitPoint[0] - at.x;
        const f32 dz = hitPoint[1] - at.z;
        const f32 distance = std::sqrt(dx * dx + dz * dz);
        if (distance > 1.0f || distance < 0.4f + 0.05f * g_battleCursorView.zoom) {
            MoveCamera(menu.pendingCameraOffset[0], menu.pendingCameraOffset[1]);
            g_battleCursorView.cameraMoved = 1;
            menu.cameraMoved = 1;
            cursor.offsetA[0] -= menu.pendingCameraOffset[0];
            cursor.offsetA[1] -= menu.pendingCameraOffset[1];
            menu.pendingCameraOffset[0] = 0.0f;
            menu.pendingCameraOffset[1] = 0.0f;
        }
    }

    menu.target.valid = 1;
    menu.target.x = world[0];
    menu.target.z = world[2];
    menu.target.height = GetCellHeight(context, cell);
    menu.target.scale = 1.0f;
    menu.target.own[0] = cursor.own[0];
    menu.target.own[1] = cursor.own[1];
}

} // namespace Kivo::Application
