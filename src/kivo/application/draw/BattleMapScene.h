#pragma once
// The battle mode's map draw: the battle camera's matrices and the draw stages (the map
// background's callbacks among them), and the battle map's own drawing behind the map pass.
// The map model renderer does not exist yet; until it does, the map is drawn from the battle
// grid: one shaded top per cell at its height, with the walls down to the next lower cell.
#include "common/Types.h"
#include "kivo/application/effect/BattleMapDraw.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MapGrid;

// Cell colours: a two-tone checker, lighter with height; walls darker than tops.
u32 MapCellTopColor(u32 x, u32 z, u32 height);
u32 MapCellWallColor(u32 x, u32 z, u32 height);

// Vertices of format 0x24 (colour, then position) as a triangle list, written into `out`
// (room for `capacity` vertices): the top of every cell inside the grid's size and the walls
// where a neighbour is lower. Answers the vertex count; 0 when they do not fit.
u32 BuildMapCellVertices(const MapGrid& grid, const BattleMapMetrics& metrics, u8* out, u32 capacity);
constexpr u32 MapCellVertexStride = 16;

// The map pass's drawing for the frame's command list: the map from the grid; the markers,
// highlight and overlay have no drawing of their own yet.
class BattleMapCellDraw final : public BattleMapDrawOps {
public:
    void Bind(Ov::Graphics::CommandContext* c) { context = c; }
    void SetDrawMode(int) override {}
    void DrawMap() override;
    void DrawUnitMarker(const UNIT*, int) override {}
    void DrawRangeMarker(const UNIT*) override {}
    void DrawArea(int) override {}
    void DrawCellHighlight(PackedCell) override {}
    void RestoreDrawState() override {}
    void DrawOverlay() override {}

private:
    Ov::Graphics::CommandContext* context = nullptr;
};

// The battle camera's lens gives depth from -1 at the near plane to 1 at the far one; the
// render device clips depth to 0 .. 1, so the host halves and shifts the lens's depth row.
void KeepDepthInDeviceRange(f32 projection[16]);

// The map draw of the battle mode; the battle's draw pass follows it in the same list.
void DrawBattleMapScene(Ov::Graphics::CommandContext& context);

} // namespace Kivo::Application
