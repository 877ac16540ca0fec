#include "kivo/application/battle/MapPosition.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "ks/math/Math.h"

namespace Kivo::Application {

namespace {

Vec4 Transform(const f32 m[16], const Vec4& v) {
    Vec4 r;
    f32* out[4] = {&r.x, &r.y, &r.z, &r.w};
    for (int i = 0; i < 4; ++i)
        *out[i] = m[i] * v.x + m[4 + i] * v.y + m[8 + i] * v.z + m[12 + i] * v.w;
    return r;
}

// Rows 0-2 over row 3, as a perspective transform.
Vec4 TransformDivide(const f32 m[16], const Vec4& v) {
    const Vec4 r = Transform(m, v);
    const f32 t = 1.0f / r.w;
    return {r.x * t, r.y * t, r.z * t, t};
}

// General 4 x 4 inverse by cofactors; a singular matrix gives all zeros.
void Invert(f32 out[16], const f32 m[16]) {
    f32 inv[16];
    const f32 det = ks::math::cofactorMatrix44(inv, m);
    const f32 scale = det != 0.0f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] * scale;
}

} // namespace

int GetMapWidth() {
    return GetMapSize() & 0xFF;
}
int GetMapHeight() {
    return GetMapSize() >> 8;
}

Vec4 CellToWorldChecked(PackedCell cell, u8* valid) {
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    const bool inside = x >= 0 && x < GetMapWidth() && y >= 0 && y < GetMapHeight();
    if (valid) *valid = inside ? 1 : 0;
    return inside ? GridToWorld(static_cast<u32>(x), static_cast<u32>(y)) : Vec4{};
}

f32 CellWorldHeight(const i16 table[32][32], int x, int y) {
    return static_cast<f32>(table[y][x]) * MapHeightStep;
}

bool ProjectToHud(f32 out[2], const Vec4& pos, const f32 viewProjection[16]) {
    if (out == nullptr) return false;
    const Vec4 clip = Transform(viewProjection, pos);
    if (clip.w < 0.0f) return false; // behind the camera
    const f32 nx = clip.x / clip.w;
    const f32 ny = clip.y / clip.w;
    out[0] = (nx * 0.5f + 0.5f) * HudWidth;
    out[1] = HudHeight - (ny * 0.5f + 0.5f) * HudHeight;
    return true;
}

bool ProjectToHud(f32 out[2], const Vec4& pos) {
    return ProjectToHud(out, pos, g_battleManager.camera.viewProjection);
}

void GetObjectPosition4(f32 out[2], const Vec4& pos) {
    f32 hud[2] = {0.0f, 0.0f};
    if (!ProjectToHud(hud, pos)) hud[0] = hud[1] = 0.0f;
    out[0] = hud[0] * 4.0f;
    out[1] = hud[1] * 4.0f;
}

bool ScreenEdgeOffset(f32 marginX, f32 marginY, i16 out[2], PackedCell cell) {
    f32 hud[2];
    if (!ProjectToHud(hud, GridToWorld(cell.x, cell.y))) return false;
    const f32 x = hud[0];
    const f32 y = hud[1];
    const int d = static_cast<int>(marginX * HudWidth);
    if (x < static_cast<f32>(d)) {
        out[0] = static_cast<i16>(static_cast<int>(x - static_cast<f32>(d)));
    } else if (x > HudWidth - static_cast<f32>(d)) {
        out[0] = static_cast<i16>(static_cast<int>(x - (HudWidth - static_cast<f32>(d))));
    } else {
        out[0] = 0;
    }
    const int f = static_cast<int>(marginY * HudHeight);
    if (y < static_cast<f32>(f)) {
        out[1] = static_cast<i16>(static_cast<int>(static_cast<f32>(f) - y));
    } else if (y > HudHeight - static_cast<f32>(f)) {
        out[1] = static_cast<i16>(static_cast<int>((HudHeight - static_cast<f32>(f)) - y));
    } else {
        out[1] = 0;
    }
    return true;
}

Vec4 GetObjectRenderPosition(const OBJECT& object, int kind) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    Vec4 p = object.world;
    switch (kind) {
    case 0: {
        // The ground under the position, wherever the object has moved to.
        const i64 cx = static_cast<i64>(p.x);
        const i64 cz = static_cast<i64>(p.z);
        const Battle* b = GetCurrentBattle();
        f32 h = 0.0f;
        if (b && cx >= 0 && cz >= 0 && cx < static_cast<i64>(MapGridSize) && cz < static_cast<i64>(MapGridSize))
            h = static_cast<f32>(b->grid.cells[CellIndex(static_cast<u32>(cx), static_cast<u32>(cz))].height);
        p.y = h * MapHeightStep;
        break;
    }
    case 2:
        p.y += m.heightUnit;
        break;
    case 3:
        p.y += 3.0f * m.heightUnit;
        break;
    case 4:
        p.y += m.heightUnit * static_cast<f32>(object.GetHeight());
        break;
    case 5: {
        const int h = object.GetHeight();
        p.y += h < 2 ? m.heightUnit * 0.5f : m.heightUnit * static_cast<f32>(h - 1);
        break;
    }
    case 6: {
        const f32 o = object.display.px;
        const f32 l = object.display.py;
        p.x += o / 32.0f;
        p.z -= o / 32.0f;
        p.y -= SpritePixelScale * l;
        break;
    }
    default:
        break;
    }
    return p;
}

void ProjectMapBounds(f32 rect[4], const Vec4& a, const Vec4& b, const f32 matrix[16]) {
    const Vec4 left = TransformDivide(matrix, {a.x, a.y, b.z, 1.0f});
    const Vec4 top = TransformDivide(matrix, {a.x, b.y, a.z, 1.0f});
    const Vec4 right = TransformDivide(matrix, {b.x, a.y, a.z, 1.0f});
    const Vec4 bottom = TransformDivide(matrix, {b.x, a.y, b.z, 1.0f});
    rect[0] = left.x * 0.5f * HudWidth + HudWidth / 2;
    rect[1] = right.x * 0.5f * HudWidth + HudWidth / 2;
    rect[2] = HudHeight / 2 - top.y * 0.5f * HudHeight;
    rect[3] = HudHeight / 2 - bottom.y * 0.5f * HudHeight;
}

void MapViewSlack(f32* slackX, f32* slackY, const f32 rect[4]) {
    const f32 w = rect[1] - rect[0];
    const f32 h = rect[3] - rect[2];
    if (slackX) *slackX = 240.0f - rect[0] - (w < 256.0f ? (256.0f - w) * -0.5f + 112.0f : 112.0f);
    if (slackY) *slackY = 135.0f - rect[2] - (h < 192.0f ? (192.0f - h) * -0.5f + 104.0f : 104.0f);
}

void UnprojectToHeight(Vec4* out, const Vec4* ndc, const f32 matrix[16], f32 count, f32 height) {
    f32 inverse[16];
    Invert(inverse, matrix);
    for (int i = 0; static_cast<f32>(i) < count; ++i) {
        const Vec4& n = ndc[i];
        const Vec4 a = Transform(inverse, {n.x, n.y, 0.0f, n.w});
        const Vec4 b = Transform(inverse, {n.x, n.y, 1.0f, n.w});
        const Vec4 d{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
        const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const f32 u = length > 1.1920929e-7f ? 1.0f / length : length;
        const f32 dy = d.y * u;
        if (dy == 0.0f) continue;
        const f32 t = (a.y - height) / dy;
        out[i] = {a.x - d.x * u * t, a.y - dy * t, a.z - d.z * u * t, a.w - d.w * t};
    }
}

} // namespace Kivo::Application
