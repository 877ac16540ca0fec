#include "kivo/application/battle/CommandHandlers.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

namespace {
constexpr f32 MenuLeft = 96.0f;
constexpr f32 MenuRight = 1824.0f;
constexpr f32 MenuTop = 54.0f;
constexpr f32 MenuBottom = 1027.0f;
constexpr f32 DefaultMenuX = 1040.0f;
constexpr f32 DefaultMenuY = 480.0f;
constexpr f32 HudToScreen = 4.0f;
constexpr f32 HeadShift = 80.0f;
} // namespace

bool IsFacingStep(u16 controlFlags) {
    return (controlFlags & 0x3) == 0x3 && (controlFlags & 0xC) != 0;
}

u8 CommandActionKind(i32 commandId) {
    switch (commandId) {
    case 5:
        return 4;
    case 6:
    case 7:
    case 8:
    case 9:
    case 19:
    case 26:
    case 27:
        return 3;
    case 10:
    case 11:
    case 21:
    case 22:
    case 23:
        return 2;
    case 12:
    case 20:
        return 5;
    default:
        return 0;
    }
}

void ClampMenuPosition(f32& x, f32& y, f32 width, f32 height) {
    if (x < MenuLeft) x = MenuLeft;
    if (x + width > MenuRight) x = MenuRight - width;
    if (y < MenuTop) y = MenuTop;
    if (y + height >= MenuBottom) y = MenuBottom - 1.0f - height;
}

void GetCommandMenuPosition(const CommandMenuPlacement& p, f32 out[2]) {
    if (p.pointerInput && (p.controlFlags & (ControlFlag::NoMenuAfterAction | ControlFlag::PointerPlaced)) == 0) {
        out[0] = p.pointer[0];
        out[1] = p.pointer[1];
        ClampMenuPosition(out[0], out[1], p.menuSize[0], p.menuSize[1]);
        return;
    }
    if (p.unit != nullptr) {
        Vec4 head = p.unit->world;
        head.w = 1.0f;
        head.y += static_cast<f32>(p.unit->GetHeight()) * MapHeightStep;
        f32 hud[2];
        if (ProjectToHud(hud, head)) {
            out[0] = hud[0] * HudToScreen + HeadShift;
            out[1] = hud[1] * HudToScreen;
        } else {
            out[0] = HeadShift;
            out[1] = 0.0f;
        }
        return;
    }
    if (p.menuKind == 3 && p.hasMapPoint && p.mapPoint[0] >= 0.0f && p.mapPoint[1] >= 0.0f) {
        out[0] = p.mapPoint[0] * HudToScreen + HeadShift;
        out[1] = p.mapPoint[1] * HudToScreen;
        return;
    }
    out[0] = DefaultMenuX;
    out[1] = DefaultMenuY;
}

u8 FacingFromPad(const DirectionalInput& input, u8 view, bool reverseCursor, u8 current) {
    const bool swapped = CursorAxesSwapped(view, reverseCursor);
    if (input.up != 0) return swapped ? 2 : 3;
    if (input.down != 0) return swapped ? 0 : 1;
    if (input.left != 0) return swapped ? 1 : 2;
    if (input.right != 0) return swapped ? 3 : 0;
    return current;
}

i32 FacingFromPointer(const f32 head[2], const f32 pointer[2], u8 view, i32 heightOffset) {
    const f32 g = head[0], h = head[1];
    const f32 b = pointer[0] * 0.25f, c = pointer[1] * 0.25f;
    if (view == 0) {
        const f32 l = h + (heightOffset == 1 ? 0.0f : 4.0f * static_cast<f32>(heightOffset));
        if (b >= g && c <= l) return 3;
        if (b <= g && c <= l) return 2;
        if (b >= g && c >= l) return 0;
        if (b <= g && c >= l) return 1;
        return -1;
    }
    if (g == 0.0f) return -1;
    const f32 l = b * h / g;
    const f32 m = (h / g) * (2.0f * g - b);
    const bool left = b <= g && l <= c && c <= 2.0f * h - l;
    const bool right = b > g && m <= c && c <= 2.0f * h - m;
    if (view == 1) {
        if (left) return 2;
        if (right) return 0;
        if (c < h) return 3;
        if (c > h) return 1;
        return -1;
    }
    if (view == 2) {
        if (left) return 1;
        if (right) return 3;
        if (c < h) return 2;
        if (c > h) return 0;
    }
    return -1;
}

void BuildNeighbourTeleportArea(const Battle& battle, const UNIT& mover, const UNIT& target, CellBitMap& out) {
    out = CellBitMap{};
    const u32 mode = g_battleManager.battleMode;
    const u32 variant = mode == 4 ? 1 : mode == 5 ? 2 : 0;
    const u16 moveWord = GetUnitMoveKind(mover);
    for (int d = 0; d < 4; ++d) {
        const PackedCell step = GetDirectionOffset(d);
        const i32 x = target.cell.SignedX() + static_cast<i16>(step.x);
        const i32 y = target.cell.SignedY() + static_cast<i16>(step.y);
        if (!battle.InsideMap(x, y)) continue;
        const PackedCell cell{static_cast<u16>(x), static_cast<u16>(y)};
        const OBJECT* occupant = battle.Cell(cell.x, cell.y).occupant;
        if (occupant != nullptr && occupant->IsUnit()) continue;
        const i32 kind = GetUnitTerrainAt(mover, cell);
        if (GetTerrainMoveCost(moveWord, static_cast<u32>(kind), variant) == -1) continue;
        SetCellBit(out, cell, true);
    }
}

} // namespace Kivo::Application
