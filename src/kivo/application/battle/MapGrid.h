#pragma once
// The battle map grid: per cell the object standing on it, the object shown on it and the
// cell's height and attribute copied from the map background; and the panel animation
// counters that the panel drawing reads every frame.
#include <memory>

#include "common/Types.h"
#include "kivo/application/battle/MapRegion.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class OBJECT;
struct ObjectList;

struct BattleGridCell {
    OBJECT* occupant = nullptr; // blocks the cell
    OBJECT* shown = nullptr;    // the occupant, else the non-blocking object with the lowest list index
    u8 height = 0;              // low byte of the background's cell height
    u8 attribute = 0;           // low byte of the background's cell attribute
    u8 reserved[6] = {};

    // The shown object exists and is a map object.
    bool HasMapObject() const;
};

// The map background's two cell tables, 32 x 32 signed 16-bit values, row-major. The map
// background resource fills them when a map is loaded.
struct MapTerrainTables {
    i16 heights[MapCellCount] = {};
    i16 attributes[MapCellCount] = {};
};

class MapGrid {
public:
    // Every cell to its start state, then the cell area and the size cleared.
    void Initialize() { Clear(); }
    void Clear();
    // Stores `mapSize` (width | depth << 8) and copies the low bytes of every cell's height and
    // attribute, whatever the map size.
    void CopyTerrain(u16 mapSize, const MapTerrainTables& terrain);
    // Rebuilds occupant and shown of the cells inside the size from the object list, walked
    // from its last entry to its first.
    void Rebuild(const ObjectList& objects);

    u32 Width() const { return size & 0xFF; }
    u32 Depth() const { return size >> 8; }
    BattleGridCell& At(u32 x, u32 y) { return cells[CellIndex(x & 31, y & 31)]; }
    const BattleGridCell& At(u32 x, u32 y) const { return cells[CellIndex(x & 31, y & 31)]; }

    BattleGridCell cells[MapCellCount];
    u16 size = 0;
};

// The panel counters: a texture scroll, an 11-step cycle of 6 frames a step and a 5-step cycle
// of 4 frames a step.
struct PanelAnimCounters {
    f32 scroll = 0.0f;
    u8 frameA = 0;
    u8 stepA = 0; // 0-10, the six-row sequence
    u8 frameB = 0;
    u8 stepB = 0;   // 0-7, the five-row sequence
    u8 animate = 1; // off: the panels stand still
};

// A pre-recorded cell outline: one draw-command list of four line segments.
struct PanelOutline {
    struct Vertex {
        u32 color;
        f32 x, y, z;
    };
    Vertex vertices[8];
    std::shared_ptr<Ov::Graphics::CommandContext> commands;
};

class PanelRender {
public:
    static constexpr int OutlineCount = 16;
    static constexpr u32 EdgeColor = 0xFF000000u; // an outlined edge
    static constexpr u32 PlainColor = 0xFF404040u;

    // Counters to 0, the sixteen outlines recorded, the two display constants copied.
    static void Initialize();
    static void Release();
    static void StepCounters();
    // The outline for the edge bits (bit 0: x = -0.5, 1: x = 0.5, 2: z = -0.5, 3: z = 0.5).
    static const PanelOutline* Outline(u32 edges);

    static PanelAnimCounters counters;
    // Battle constant rows 7 and 8, read by the panel drawing.
    static u32 displayConstants[2];
};

} // namespace Kivo::Application
