#include "kivo/application/battle/BattleOverlayParts.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapOverlays.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr i32 QuadPrimitive = 34;
constexpr i32 LinePrimitive = 1;
constexpr i32 TexturedFormat = 0x22; // f32 u, v, then f32 x, y, z
constexpr i32 ColouredFormat = 0x24; // a colour word, then f32 x, y, z
constexpr i32 BlendFlag = 0x80;
constexpr i32 CellCapacity = 1024;

struct LineVertex {
    u32 colour;
    f32 x, y, z;
};
static_assert(sizeof(LineVertex) == 16);

BattleOverlayParts g_overlayParts;

} // namespace

u32 GetOverlayColour(u32 row) {
    const DataTable table = g_battleDataManager.overlayColourTable();
    return table.present() ? table.RowOrFirst(row).U32(0) : 0xFFFFFFFFu;
}

u32 GetMoveRangeColour(const UNIT& unit) {
    const DataTable table = g_battleDataManager.movementColourTable();
    return table.present() ? table.RowOrFirst(GetUnitMoveKind(unit) & 0xFF).U32(0) : 0xFFFFFFFFu;
}

i32 CollectMarkedCells(const CellBitMap& map, PackedCell* out, i32 capacity) {
    i32 n = 0;
    for (u32 i = 0; i < 1024 && n < capacity; ++i)
        if (((map.bytes[i >> 3] >> (i & 7)) & 1) != 0) out[n++] = CellIndexToPos(i);
    return n;
}

void DrawCursorQuads(Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour, bool highlight, u32 turn) {
    auto* v = reinterpret_cast<PanelVertex*>(list.AllocateRaw(16 * sizeof(PanelVertex)));
    if (v == nullptr) return;
    const f32 angle = (0.25f - 0.01f * static_cast<f32>(turn % 100)) * 6.2831853f;
    const f32 c = std::cos(angle) * 0.25f, s = std::sin(angle) * 0.25f;
    // Each quadrant runs from the centre to its corner, two units out before the quarter scale.
    constexpr f32 Corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (u32 q = 0; q < 4; ++q) {
        const f32 sx = (q & 1) != 0 ? 1.0f : -1.0f, sz = (q >> 1) != 0 ? 1.0f : -1.0f;
        const f32 u0 = static_cast<f32>(q & 1) * 0.5f, v0 = static_cast<f32>(q >> 1) * 0.5f;
        for (u32 k = 0; k < 4; ++k) {
            const f32 dx = sx * Corners[k][0], dz = sz * Corners[k][1];
            PanelVertex& o = v[4 * q + k];
            o.u = u0 + Corners[k][0] * 0.25f;
            o.v = v0 + Corners[k][1] * 0.25f;
            o.x = position.x + dx * c - dz * s;
            o.y = position.y;
            o.z = position.z + dx * s + dz * c;
        }
    }
    // The panel writes no depth: the unit standing on the cell draws over it.
    list.SetStateFlag(BlendFlag, true);
    list.SetState13(1, 0);
    list.SetColor(colour);
    list.SetState2A(TexturedFormat);
    list.SetVertexData(v);
    list.Draw(QuadPrimitive, 16);
    if (highlight) {
        // A faint white pass over the same quadrants lifts the panel off the ground.
        list.SetColor(0x4DFFFFFFu);
        list.Draw(QuadPrimitive, 16);
    }
    list.SetColor(0xFFFFFFFFu);
    list.SetState13(1, 1);
}

void DrawCellOutline(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                     f32 heightOffset) {
    if (cells == nullptr || count <= 0) return;
    CellBitMap set;
    for (i32 i = 0; i < count; ++i)
        SetCellBit(set, cells[i], true);
    auto* v = reinterpret_cast<LineVertex*>(list.AllocateRaw(static_cast<u64>(count) * 8 * sizeof(LineVertex)));
    if (v == nullptr) return;
    i32 n = 0;
    for (i32 i = 0; i < count; ++i) {
        const i32 cx = cells[i].SignedX(), cy = cells[i].SignedY();
        const f32 y = GetCellTerrainHeight(cx, cy) + heightOffset;
        const f32 x0 = static_cast<f32>(cx), z0 = static_cast<f32>(cy), x1 = x0 + 1, z1 = z0 + 1;
        auto open = [&](i32 x, i32 z) {
            return x < 0 || z < 0 || !TestCellBit(set, PackedCell{static_cast<u16>(x), static_cast<u16>(z)});
        };
        auto edge = [&](f32 ax, f32 az, f32 bx, f32 bz) {
            v[n++] = LineVertex{colour, ax, y, az};
            v[n++] = LineVertex{colour, bx, y, bz};
        };
        if (open(cx - 1, cy)) edge(x0, z0, x0, z1);
        if (open(cx + 1, cy)) edge(x1, z0, x1, z1);
        if (open(cx, cy - 1)) edge(x0, z0, x1, z0);
        if (open(cx, cy + 1)) edge(x0, z1, x1, z1);
    }
    if (n == 0) return;
    list.SetState13(1, 0);
    list.SetState2A(ColouredFormat);
    list.SetVertexData(v);
    list.Draw(LinePrimitive, n);
    list.SetState13(1, 1);
}

void DrawMoveRange(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour) {
    if (count <= 0) return;
    list.SetStateFlag(BlendFlag, true);
    DrawCellPanels(list, cells, count, colour, true, 0, OverlayLift, nullptr);
    DrawCellOutline(list, cells, count, RangeOutlineColour, OverlayLift);
}

bool DrawCursorPanel(const Battle& battle, Ov::Graphics::CommandContext& list, u32 turn) {
    // The panel shows while the cursor state marks its cell (its second bit), not in a computer turn.
    if ((battle.cursorFlags & 2) == 0 || battle.computerControlled != 0) return false;
    const PackedCell at = battle.cursorCell;
    Vec4 p = GridToWorld(at.x, at.y);
    p.y = GetCellTerrainHeight(at.SignedX(), at.SignedY()) + 2 * OverlayLift;
    DrawCursorQuads(list, p, GetOverlayColour(CursorColourRow), true, turn);
    return true;
}

void BattleOverlayParts::DrawMap() {
    Battle* battle = GetCurrentBattle();
    if (list_ == nullptr || battle == nullptr) return;
    Ov::Graphics::CommandContext& list = *list_;
    // The overlays stand in the world the map was drawn in, whatever the models left behind.
    f32 view[16], projection[16];
    if (!GetBattleSceneMatrices(view, projection)) return;
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    list.PushMatrixA(projection);
    list.PushMatrixB(view);
    list.SetMatrix(Identity);
    ++turn_;
    const u32 mode = battle->controlMode.w0;
    if (mode == CursorMove || mode == CursorRange) {
        static PackedCell cells[CellCapacity];
        const CellBitMap& map = mode == CursorMove ? battle->player.selectable : battle->player.range;
        const i32 n = CollectMarkedCells(map, cells, CellCapacity);
        u32 colour = TargetRangeColour;
        if (mode == CursorMove && battle->actingUnit != nullptr) {
            colour = GetMoveRangeColour(*battle->actingUnit);
            static u32 logged = 0;
            if (colour != logged) {
                logged = colour;
                nn::diag::LogVerbose(1, "battle map: move range of unit %u (movement type %u) in colour %08x",
                                     battle->actingUnit->slot, GetUnitMoveKind(*battle->actingUnit) & 0xFF, colour);
            }
        }
        DrawMoveRange(list, cells, n, colour);
    }
    DrawCursorPanel(*battle, list, turn_);
}

void InstallBattleMapOverlays() {
    g_battleMapDrawParts = &g_overlayParts;
}

} // namespace Kivo::Application
