#include "kivo/application/draw/DirectionMarker.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleOverlayParts.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr u32 DirectionMarkerTable = 7;
constexpr i32 CellCursorMode = 152, CellCursorHighlightMode = 154, DoubledTexelsFlag = 0x10;
constexpr u32 QuadFloats = 4 * 5; // four {u, v, x, y, z}
constexpr i32 FloatUvPosition = 0x22;
constexpr i32 StripPrimitive = 4;
// The chosen arrow's animation moves on every this many frames.
constexpr u8 FrameTicks = 8;
constexpr f32 Directions[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}; // x, z

} // namespace

void DirectionMarker::Advance() {
    if (++ticks < FrameTicks) return;
    ticks = 0;
    frame = frame >= 2 ? 0 : static_cast<u8>(frame + 1);
}

u32 DrawArrows(const DirectionMarker& marker, Ov::Graphics::CommandContext& context, const Vec4& position,
               u8 selected) {
    auto* v = static_cast<f32*>(Kivo::Platform::LinearAlloc(context, 4 * QuadFloats * sizeof(f32)));
    if (v == nullptr) return 0;
    // The vertices are in world space, under the battle camera's view and projection.
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.SetMatrix(Identity);
    (void)BindMenuDynamicTexture(context, DirectionArrowTexture, 0);
    context.SetStateFlag(16, false);
    context.SetColor(0xFFFFFFFFu);
    context.SetState2A(FloatUvPosition);
    context.SetStateFlag(8, true);
    context.SetStateFlag(2, false);
    context.SetStateFlag(256, false);
    static constexpr f32 Zero[4] = {};
    context.SetTexture(4, Zero, Zero);
    const f32 frameRow = static_cast<f32>((marker.frame > 2 ? 2 : marker.frame) + 1) * 0.25f;
    for (u32 d = 0; d < 4; ++d) {
        f32* q = v + d * QuadFloats;
        const f32 cx = position.x + 0.5f * Directions[d][0], cy = position.y, cz = position.z + 0.5f * Directions[d][1];
        const f32 ut = static_cast<f32>(d) * 0.25f, vt = d == selected ? frameRow : 0.0f;
        const f32 corners[4][4] = {{ut, vt, -0.5f, -0.5f},
                                   {ut + 0.25f, vt, 0.5f, -0.5f},
                                   {ut, vt + 0.25f, -0.5f, 0.5f},
                                   {ut + 0.25f, vt + 0.25f, 0.5f, 0.5f}};
        for (u32 k = 0; k < 4; ++k) {
            f32* out = q + 5 * k;
            out[0] = corners[k][0];
            out[1] = corners[k][1];
            out[2] = cx + corners[k][2];
            out[3] = cy;
            out[4] = cz + corners[k][3];
        }
        context.SetVertexData(q);
        context.Draw(StripPrimitive, 4);
    }
    return 4;
}

void DrawDirectionMarker(Ov::Graphics::CommandContext& context, void* payload) {
    const auto& p = *static_cast<const DirectionMarkerPayload*>(payload);
    if (p.marker != nullptr) DrawArrows(*p.marker, context, p.position, p.selected);
}

void DrawCellCursor(Ov::Graphics::CommandContext& context, void* payload) {
    const auto& p = *static_cast<const CellCursorPayload*>(payload);
    if (p.cursor == nullptr) return;
    context.SetDepthValue(0);
    context.SetMode(p.highlight != 0 ? CellCursorHighlightMode : CellCursorMode);
    // The cursor picture is stored at full strength: no doubling of its texels.
    context.SetStateFlag(DoubledTexelsFlag, false);
    // The vertices are in world space, under the battle camera's view and projection.
    static constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.SetMatrix(Identity);
    DrawCellCursorAt(*p.cursor, context, p.position, p.colour, p.highlight != 0);
}

bool DrawBattleCellCursor(const Battle& battle, Ov::Graphics::CommandContext& context) {
    static CellCursor cursor;
    CellCursorPayload p;
    if (!CellCursorPlace(battle, p.position)) return false;
    ++cursor.turn;
    p.cursor = &cursor;
    p.colour = GetOverlayColour(CursorColourRow);
    p.highlight = 1;
    DrawCellCursor(context, &p);
    return true;
}

bool QueueDirectionMarker(const Battle& battle) {
    static DirectionMarker marker;
    static i32 shownUnit = -1, shownFacing = -1;
    const UNIT* unit = battle.actingUnit;
    if (battle.controlMode.w0 != CursorFacing || unit == nullptr || battle.computerControlled != 0) {
        shownUnit = shownFacing = -1;
        return false;
    }
    Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(DirectionMarkerTable);
    if (table == nullptr) return false;
    marker.Advance();
    DirectionMarkerPayload p;
    p.marker = &marker;
    // Just above the ground, so the map's faces do not cover the arrows.
    p.position = Vec4{unit->world.x, unit->world.y + OverlayLift, unit->world.z, 1.0f};
    p.selected = unit->facing;
    const Kivo::Graphics::OrderTablePosition at{p.position.x, p.position.y, p.position.z};
    if (!table->AddEntry(DrawDirectionMarker, &p, sizeof p, &at, 0, 0, 0.0f)) return false;
    if (shownUnit != unit->slot || shownFacing != unit->facing) {
        shownUnit = unit->slot;
        shownFacing = unit->facing;
        nn::diag::LogVerbose(1, "battle map: direction marker around unit %u at (%d, %d), facing %u%s", unit->slot,
                             unit->cell.SignedX(), unit->cell.SignedY(), unit->facing,
                             GetDynamicTexture(DirectionArrowTexture) != nullptr ? "" : " (no arrow atlas)");
    }
    return true;
}

} // namespace Kivo::Application
