#pragma once
// The four arrows on the ground around a unit while its facing is chosen: one flat quad per
// direction half a cell out from the unit, cut from the 4 x 4 arrow atlas (dynamic texture 9):
// column = direction, row 0 for the others, rows 1-3 the chosen one's animation.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class Battle;

constexpr int DirectionArrowTexture = 9;

// The marker's animation: frame 0-2, stepped by the battle map view.
struct DirectionMarker {
    u8 frame = 0;
    u8 ticks = 0;
    void Advance();
};

// What the marker's order-table entry carries.
struct DirectionMarkerPayload {
    const DirectionMarker* marker = nullptr;
    Vec4 position;
    u8 selected = 255; // 0-3; anything else selects none
};

// The arrows at `position` with `selected` highlighted (none outside 0-3). Answers the quads
// drawn: none without frame memory.
u32 DrawArrows(const DirectionMarker& marker, Ov::Graphics::CommandContext& context, const Vec4& position, u8 selected);
// The marker's order-table callback: the arrows of the payload's marker.
void DrawDirectionMarker(Ov::Graphics::CommandContext& context, void* payload);
// The cell cursor: the panel turning under the map cursor, its turn counter stepped each frame
// it is queued.
struct CellCursor {
    u32 turn = 0;
};
struct CellCursorPayload {
    const CellCursor* cursor = nullptr;
    Vec4 position;
    u32 colour = 0xFFFFFFFFu;
    u8 highlight = 0;
};
// The cursor's order-table callback: depth value 0, mode 154 highlighted (else 152), then the
// cursor's quadrants at the payload's place and colour.
void DrawCellCursor(Ov::Graphics::CommandContext& context, void* payload);
// While the cursor state marks the cursor's cell outside computer turns, draws the cell cursor
// through its callback over the range panels (the last of the map's overlays); answers whether
// it did.
bool DrawBattleCellCursor(const Battle& battle, Ov::Graphics::CommandContext& context);

// While the cursor chooses the acting unit's facing, enters the marker around it into order
// table 7 and steps its animation; answers whether it did.
bool QueueDirectionMarker(const Battle& battle);

} // namespace Kivo::Application
