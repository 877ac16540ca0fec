#pragma once
// The battle map's overlay parts: the rotating cursor panel under the map cursor and the
// coloured panels with their outline over the cells a unit may move to or aim at, drawn into
// the battle-map pass once the map is down.
#include "common/Types.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/effect/BattleMapDraw.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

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

struct CellCursor;
// The cell cursor's quadrants at `position`, turned by the cursor's counter.
void DrawCellCursorAt(const CellCursor& cursor, Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour,
                      bool highlight);
// Where the cursor panel stands: over the map cursor's cell while the cursor state marks the
// cell, outside computer turns; false when it is not shown.
bool CellCursorPlace(const Battle& battle, Vec4& position);

// Border lines of the set's cells on the sides whose neighbour is not in the set.
void DrawCellOutline(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                     f32 heightOffset);

// The same, a side counting as shared only when its neighbour's bit is set in `filter` too.
void DrawCellOutlineFiltered(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour,
                             f32 heightOffset, const CellBitMap& filter);

// Single panels over a unit's surroundings: its adjacency shape (kind 2, grey; nothing for shape
// 0) and its directed area in its facing (kind 1; nothing for an area of 0). The shape and area
// values are the unit model's, handed in.
constexpr u32 UnitAreaColour = 0xFF808080u;
void DrawUnitArea(Ov::Graphics::CommandContext& list, const Battle& battle, const UNIT& unit, i32 shape);
void DrawUnitReach(Ov::Graphics::CommandContext& list, const Battle& battle, const UNIT& unit, i32 area, u32 colour);
// The listed cells whose bit is set in `marks`, each outlined as a single kind-1 panel (the panel
// renderer's full outline).
constexpr u32 FullOutline = 15;
void DrawMarkedCells(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, const CellBitMap& marks);
// A set of cells shown as one: kind 0 panels in the set's colour and its outline against its own
// cells.
struct PanelSet {
    u8 visible = 0;
    u32 colour = 0xFFFFFFFFu;
    CellBitMap cells;
};
void DrawPanelSet(Ov::Graphics::CommandContext& list, const PanelSet& set);

// The move range (kind 0 panels, depth written) with its outline.
void DrawMoveRange(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour);

// The overlay texture `id` of the battle (2 the cell marker, 23-25 the unit markers, ...): the
// common menu texture "bt_overlay_NN"; null when the packs hold none, so the draw is plain.
Ov::Graphics::Texture* GetOverlayTexture(u32 id);
// The overlay texture of a cell panel's kind: 0 the strip (8), 1 six rows (18), 2 five rows (17),
// 3 the whole picture (6); other kinds the strip.
u32 GetPanelTextureId(u32 kind);

// A marker of order table 7: where it stands, the facing it shows and how it is drawn.
enum MapMarkerKind : u32 { TargetMarker = 0, CursorMarker = 1, UnitMarkerKind = 2, CellMarkerKind = 3 };
struct MapMarkerEntry {
    Vec4 position;
    u32 facing = 0;
    u32 colour = 0xFFFFFFFFu;
    u32 kind = 0;
    i32 style = -1;
    u32 reserved[4] = {};
};
static_assert(sizeof(MapMarkerEntry) == 48);
constexpr u32 MarkerOrderTable = 7;
constexpr u32 UnitMarkerColour = 0xFF808080u;

// Entries of order table 7; false when the table is full or missing.
bool QueueTargetMarker(const UNIT& unit);
bool QueueCursorMarker(const Vec4& position, u32 colour);
bool QueueMarker(const MapMarkerEntry& entry);
// Camera-facing markers at `position`: the unit marker of style 0-2 (textures 23-25) and the
// cell marker (texture 2) in `colour`.
void DrawUnitMarker(Ov::Graphics::CommandContext& list, const Vec4& position, i32 style);
void DrawCellMarker(Ov::Graphics::CommandContext& list, const Vec4& position, u32 colour);

// What the cursor indicator queued this frame.
struct CursorIndicatorResult {
    bool drawn = false;
    u32 indicatorKind = 0;
    bool target = false; // the marker over the selected unit
    bool cursor = false; // the cursor's colour marker
    i32 style = -1;      // below 0 the cell marker, else the unit marker's style
    u32 colour = 0;      // the cursor marker's colour
};
// The markers of the running control mode's indicator kind at the cursor cell (or over the
// selected unit), queued on order table 7 so they sort with the battle's objects.
CursorIndicatorResult DrawCursorIndicator(const Battle& battle);
// The running battle's cursor indicator, before the draw pass walks the order tables; a
// change of what it shows is logged.
void QueueBattleCursorIndicator();

class BattleOverlayParts final : public BattleMapDrawOps {
public:
    void BindList(Ov::Graphics::CommandContext& list) override { list_ = &list; }

    // The range of the running step, then the cursor panel.
    void DrawMap() override;
    // The unit's marker of `style` over its cell.
    void DrawUnitMarker(const UNIT* unit, int style) override;
    // The cells next to the unit, in the unit-area colour.
    void DrawRangeMarker(const UNIT* unit) override;
    // The move area (the acting unit's selectable cells in its movement colour) or the attack
    // area (the range cells in the target colour).
    void DrawArea(int area) override;
    // The cell marker over the cell in the highlight colour (overlay row 11).
    void DrawCellHighlight(PackedCell cell) override;

private:
    Ov::Graphics::CommandContext* list_ = nullptr;
    u32 turn_ = 0;
};

// Points the battle-map pass at the overlay parts.
void InstallBattleMapOverlays();

} // namespace Kivo::Application
