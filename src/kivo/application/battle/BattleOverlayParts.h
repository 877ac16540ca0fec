#pragma once
// The battle map's overlay parts: the rotating cursor panel under the map cursor and the
// coloured panels with their outline over the cells a unit may move to or aim at, drawn into
// the battle-map pass once the map is down.
#include "common/Types.h"
#include "kivo/application/effect/BattleMapDraw.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct CellBitMap;

// Colours (0xAABBGGRR) the game data holds no row for: the target range and the outline.
constexpr u32 TargetRangeColour = 0xB04050FFu;
constexpr u32 RangeOutlineColour = 0xFFFFFFFFu;
// The overlay colour row of the map cursor's panel.
constexpr u32 CursorColourRow = 9;
// Row `row` of the game data's overlay colours; white without the table.
u32 GetOverlayColour(u32 row);
// The move range colour of a unit's movement type; white without the table.
u32 GetMoveRangeColour(const UNIT& unit);
constexpr f32 OverlayLift = 0.02f; // above the ground, so the panels do not fight it for depth

// The first word of the running control mode's row: what the cursor is choosing.
enum BattleCursorMode : u32 { CursorFree = 1, CursorMove = 2, CursorFacing = 3, CursorRange = 4 };

// Up to `capacity` cells whose bit is set, in row order. Answers the count.
i32 CollectMarkedCells(const CellBitMap& map, PackedCell* out, i32 capacity);

// The cursor panel: four quadrants of one cell turning about `position`, `turn` hundredths of a
// turn on, with a highlight pass over them when asked. Nothing without frame memory.
void DrawCursorQuads(Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour, bool highlight, u32 turn);

// The cursor panel under the map cursor in its overlay colour while the cursor state marks the
// cell, outside computer turns; answers whether it drew.
bool DrawCursorPanel(const Battle& battle, Ov::Graphics::CommandContext& list, u32 turn);

// Border lines of the set's cells on the sides whose neighbour is not in the set.
void DrawCellOutline(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                     f32 heightOffset);

// The move range (kind 0 panels, depth written) with its outline.
void DrawMoveRange(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour);

class BattleOverlayParts final : public BattleMapDrawOps {
public:
    void BindList(Ov::Graphics::CommandContext& list) override { list_ = &list; }

    void SetDrawMode(int) override {}
    // The range of the running step, then the cursor panel.
    void DrawMap() override;
    void DrawUnitMarker(const UNIT*, int) override {}
    void DrawRangeMarker(const UNIT*) override {}
    void DrawArea(int) override {}
    void DrawCellHighlight(PackedCell) override {}
    void RestoreDrawState() override {}
    void DrawOverlay() override {}

private:
    Ov::Graphics::CommandContext* list_ = nullptr;
    u32 turn_ = 0;
};

// Points the battle-map pass at the overlay parts.
void InstallBattleMapOverlays();

} // namespace Kivo::Application
