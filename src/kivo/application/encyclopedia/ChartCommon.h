#pragma once
// The encyclopedia's story chart: entry nodes on a plane, joined by orthogonal links and grouped
// into regions, read in place from the chart block of the main data file. The model decides
// which nodes show, where the cursor starts and goes, the link routes and the cursor's glide;
// the chart page draws it and feeds it input.
#include "common/Types.h"
#include "kivo/application/encyclopedia/HRTable.h"

namespace Kivo::Application {
class MenuDynamicTexture;
}

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application::HadrelReport {

// Node kinds of the block; 0, 3 and 6 can hold the cursor.
namespace ChartKind {
constexpr u16 Entry = 0, Junction = 1, TravelPoint = 3, RegionHead = 6;
} // namespace ChartKind

// Link word bits: the low 12 the target node.
namespace ChartLink {
constexpr u16 TargetMask = 0x0FFF, BothShown = 0x1000, HorizontalFirst = 0x2000, TwoBends = 0x4000, None = 0x8000;
} // namespace ChartLink

struct ChartNodeState {
    i32 visibility = 0; // 0 hidden, 1 dimmed, 2 shown
    i16 pop = 0;
    u16 onScreen = 0;
    f32 x = 0.0f, y = 0.0f;
    f32 screenX = 0.0f, screenY = 0.0f;
    f32 iconSize = 1.0f;
    f32 scale = 1.0f;
};

struct ChartRegion {
    i32 label = -1; // -1 hidden
    f32 minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    i32 head = -1;
    u8 copied[4] = {};
    i32 visible = 0;
};

// What the chart keeps between visits for the whole run (not saved): the revealed pattern it was
// last shown with, and the zoom, cursor and scroll that go with it.
struct ChartMemory {
    static constexpr int PatternBytes = 1920;
    u8 pattern[PatternBytes] = {};
    u32 nodeCount = 0;
    f32 zoom = 0.5f;
    i32 cursor = -1;
    f32 viewX = 0.0f, viewY = 0.0f;
};
ChartMemory& GetChartMemory();

struct ChartPoint {
    f32 x = 0.0f, y = 0.0f;
};

struct ChartRect {
    f32 x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

// Travel is offered only while the game flag of descriptor row 1174 is set.
bool IsTimeTravelEnabled();

class ChartCommon {
public:
    static constexpr int MaxNodes = ChartMemory::PatternBytes;
    static constexpr int MaxTravelPoints = 4;
    static constexpr int MaxJunctions = 192;
    static constexpr u32 HeaderBytes = 16, RegionBytes = 32, NodeBytes = 64, EntryBytes = 24;
    static constexpr u16 NoEntry = 0xFFFF, NoTarget = 0xFFFF;
    // Screen space of the chart: 480 x 270 around (240, 135).
    static constexpr f32 CentreX = 240.0f, CentreY = 135.0f;

    ChartCommon() = default;
    ~ChartCommon() { Release(0); }
    ChartCommon(const ChartCommon&) = delete;
    ChartCommon& operator=(const ChartCommon&) = delete;

    void InitTextureSlots();
    void Reset(int page);
    // Part `part` of the shared data's main file (31 is the chart); an unknown part is an empty
    // chart.
    void Setup(int part);
    // The chart from a block of `size` bytes and an entry table of 24-byte records.
    void Setup(const u8* block, u64 size, const HRTable& entryTable);
    void Release(int page);
    bool AllocateStates(u32 count);
    void SetView(f32 x, f32 y) {
        viewX = x;
        viewY = y;
    }
    void UpdateLayout(bool pop, bool pick, f32 px, f32 py);
    ChartRect GetRegionBox(int region) const;
    // One cursor step (0 up, 1 right, 2 down, 3 left); true only when the node's own direction
    // target was taken.
    bool MoveCursor(int direction, f32 cx, f32 cy, f32 atZoom);
    static f32 DirectionalDistance(int direction, const f32 box[4], f32 cx, f32 cy, f32 x, f32 y);
    i32 StepRegion(int direction, bool wrap);
    bool JumpToRegion(int region, bool wrap);
    // The route of a link from `source` in screen space: 0-4 points.
    int GetLinkRoute(const ChartNodeState& source, u16 link, ChartPoint out[4]) const;
    bool BuildLinkPath(i32 oldNode, bool unused = true);
    bool SetStraightPath(f32 x0, f32 y0, f32 x1, f32 y1);
    bool StepGlide(f32& x, f32& y, f32 seconds);
    void SortTravelPoints(i32 region, i32 cursorNode);

    // The route points where links bend or meet, on screen (at most 192), then the directions
    // the drawn links leave each one in (bits 1 up, 2 right, 4 down, 8 left).
    int CollectJunctions();
    void MarkJunctions();
    void DrawJunctions(Ov::Graphics::CommandContext& c) const;
    void DrawLinks(Ov::Graphics::CommandContext& c) const;
    // A link is drawn unless it waits for both its ends to be shown.
    bool LinkDrawn(u32 node, u16 link) const;
    // The marker cell of a connection mask (orientation and u of the link texture); false for
    // ends and straight pass-throughs.
    static bool JunctionMarker(u32 mask, i32& orientation, f32& u);

    // The block's fields of node `i` (none or 0 outside the chart).
    u16 EntryOf(u32 i) const;
    u16 KindOf(u32 i) const;
    i32 RegionOf(u32 i) const;
    u16 LinkOf(u32 i, int k) const;
    i32 LinkTarget(u16 link) const;
    i32 DirectionTarget(u32 i, int direction) const;
    const u8* EntryRecord(u16 entry) const;
    static bool Selectable(u16 kind) {
        return kind == ChartKind::Entry || kind == ChartKind::TravelPoint || kind == ChartKind::RegionHead;
    }
    bool SelectableNode(u32 i) const { return i < nodeCount && Selectable(KindOf(i)); }

    const MenuDynamicTexture* textureSlots[25] = {};
    u32 pageFlags = 0;
    const u8* header = nullptr;
    ChartRegion* regions = nullptr;
    const u8* nodes = nullptr;
    ChartNodeState* states = nullptr;
    u32 regionCount = 0;
    u32 nodeCount = 0;
    u32 pageIndex = 0;
    f32 viewX = 0.0f, viewY = 0.0f;
    f32 zoom = 0.5f;
    i32 cursor = -1;
    i32 previousCursor = -1;
    i32 currentRegion = -1;
    f32 cursorX = 0.0f, cursorY = 0.0f;
    struct Junction {
        f32 x = 0.0f, y = 0.0f;
        u32 mask = 0;
    };
    Junction junctions[MaxJunctions];
    i32 junctionCount = 0;
    f32 bounds[4] = {}; // min x, max x, min y, max y
    u8 travelEnabled = 0;
    i32 cursorRegion = 0;
    f32 cursorXCopy = 0.0f;
    i32 cursorTravelPosition = -1;
    struct TravelPoint {
        f32 x = 0.0f;
        i32 node = -1;
    };
    TravelPoint travelPoints[MaxTravelPoints];
    ChartPoint glide[4];
    i32 glideCount = 0;
    f32 glideProgress = 1.0f;
    u8 glideReverse = 0;
    // The icon sizes of character icons and of the others (the shared data's, 1 without it).
    f32 characterIconSize = 1.0f, otherIconSize = 1.0f;

private:
    // Every drawn link's route on screen (two points or more): visit(link, points, count).
    template <class Visit> void ForEachDrawnRoute(Visit&& visit) const;
    HRTable entries;
    void PlaceCursor(i32 node);
};

} // namespace Kivo::Application::HadrelReport
