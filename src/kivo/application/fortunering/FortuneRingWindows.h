#pragma once
// The fortune ring's windows: the tree menu over the grid with its scroll window, the icons
// menu that draws one line and unit window pair per occupied cell, the command log window with
// the cell's command icons, the detail button and the log window that lists the cell's turn.
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/application/fortunering/FortuneRingLog.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct ChipTexture;
} // namespace Kivo::Framework
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class Battle;
class FortuneRingTreeMenu;
struct FortuneRingRoot;
struct FortuneRingSnapshotRecord;
struct FortuneRingCellEntry;
struct UNIT_PARAM;

inline constexpr const char* FortuneRingLayout = "mn_bt_fortune";

// What the log windows are told about a cell (window message 28 carries it).
struct FortuneRingLogEntry {
    const FortuneRingCellEntry* cell = nullptr;
    const FortuneRingSnapshotRecord* table = nullptr; // the moment's units the actor indices name
    const UNIT_PARAM* unit = nullptr;
    u8 flags = 0; // LogEntryWithoutEvents for a turn not played yet
    bool extraLine = false;
    u16 level = 0;
    int lineCount = 0;
    LogLineRecord lines[LogLineLimit];
};

// The entry of a cell: its acting unit and its turn's parsed log.
void FillLogEntry(FortuneRingLogEntry& entry, const FortuneRingCellEntry& cell, const FortuneRingRoot* ring);
// Window message 28 with the entry to a window; nothing without a window.
void SendEntryMessage(Framework::MenuWindow* window, const FortuneRingLogEntry* entry);

// The fortune icon number of an event: the fortune icon table's row for its kind and value.
u16 GetFortuneIconNumber(u8 kind, u16 value);
// The fortune icon number a row of the icon table gives, through the remap table when there is one.
u16 FortuneIconOfRow(u16 row);
// The subject a log line names: an item, an ability, the unit, or a plain wait.
const char* GetLogSubjectName(u8 kind, u16 id, const UNIT_PARAM* unit);

// The node record under a point among the icon window's node rectangles (x, y, width, height);
// -1 when none holds it.
struct FortuneRingNodeRect {
    f32 x = 0, y = 0, w = 0, h = 0;
    int record = -1;
};
int HitTestNode(const FortuneRingNodeRect* rects, int count, f32 px, f32 py);

// The draw clip of a window in the 480 x 270 menu space: coordinates off the screen fall back
// to its edges (0 for an origin, 480 or 270 for an extent).
void ClampClipRect(const f32 in[4], f32 out[4]);

class FortuneRingIconLine : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 2;
    enum Object { Connector, ConnectorLit, LinkFirst, LinkPath, Link, MarkerPlaceholder, MarkerCursor, Marker };
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetCell(const FortuneRingCellEntry* entry, f32 columnWidth);
    // The cell's marks; `cursor` when the tree's cursor is on it.
    void Show(bool cursor);

    const FortuneRingCellEntry* cell = nullptr;
    Framework::MenuDrawObject* objects[8] = {};
    Framework::MenuDrawObject* cursorMarker = nullptr;
    f32 connectorLength = 0;
    f32 connectorX = 0;
};

class FortuneRingUnit : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 3;
    enum State { None = 0, Hover = 1, Cursor = 2 };
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetCellPosition(f32 dx, f32 dy);
    void ShowState(int state);

    const FortuneRingCellEntry* cell = nullptr;
    Framework::MenuDrawObject* kindIcon = nullptr;
    Framework::MenuDrawObject* sprite = nullptr;
    Framework::MenuDrawObject* glow = nullptr;
    Framework::MenuDrawObject* ordinal = nullptr;
    Framework::MenuDrawObject* bounds = nullptr;
    // Hover, hover placeholder, cursor, cursor placeholder; then the same in the top layer.
    Framework::MenuDrawObject* frames[8] = {};
    int shownState = -1;
    bool spriteDrawn = false;
};

class FortuneRingIconsMenu : public Framework::MenuWindowWrap {
public:
    static constexpr int PairsMadeAhead = 6;
    static constexpr u16 BlinkUpdates = 24;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void Rebuild(const FortuneRingTreeMenu& tree);
    void UpdatePositions();
    // The blink step of one update: the phase toggles every 24.
    void StepBlink();

    u16 blinkCounter = 0;
    u16 blinkPhase = 0;
    u8 basePriority = 74;
    std::vector<FortuneRingIconLine*> lines;
    std::vector<FortuneRingUnit*> units;
    std::vector<u32> cellIndices;
    int pairsInUse = 0;
    u8 laidOut = 0;
    const FortuneRingTreeMenu* tree = nullptr;
    // The grid's view (menu space) and the grid origin the cells are placed from.
    f32 view[4] = {};
    f32 originX = 0, originY = 0;
    int hoverColumn = -1, hoverRow = -1;

private:
    void MakePair();
};

class FortuneRingTreeScroll : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 1;
    static constexpr u32 PaneVertical = 0xF014EDD7, PaneHorizontal = 0x70E13501;
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

class FortuneRingTreeWindow : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 0;
    static constexpr u32 PaneGrid = 0x6DD28E9B, PaneBase = 0xF4DBDF21, PaneDrag = 0xEBAEDAE2, PaneCancel = 0x35098470,
                         PaneDetail = 0x5099700B;
    static constexpr u32 PaneStrips[4] = {0xF3B61B38, 0x84B12BAE, 0x1DB87A14, 0x6ABF4A82};
    static constexpr u32 PaneCounters[4] = {0x8238A701, 0xF53F9797, 0xF252538E, 0x6B5B0234}; // 172 173 177 174
    static constexpr int BlockWords[5] = {2, 6, 12, 13, 0};
    static constexpr int BlockBit = 3;

    ~FortuneRingTreeWindow() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The four edge textures, made at the open from the strips' sizes and let go at the close.
    void CreateEdgeTextures();
    void ReleaseEdgeTextures();
    // The frame under each edge strip, copied before the tree draws over it.
    void CaptureEdges(Ov::Graphics::CommandContext& context);
    // The copies over the tree again, opaque at the grid's outer edge and clear towards its middle.
    void DrawEdges(Ov::Graphics::CommandContext& context);
    // Viewing: the cancel button's pane sits at position 4, locked, disabled and dimmed.
    void SetViewMode(bool viewing);
    void UpdateCounters(u32 capacity);
    void UpdateScroll();
    // The block bits the menu holds while open: set where the word was clear, then again
    // every update; let go at close.
    void HoldBlockBits();
    void ReleaseBlockBits();

    u8 recordedBits = 0;
    u8 open = 0;
    u8 viewMode = 0;
    std::unique_ptr<Framework::ChipTexture> edges[4];
    u8 edgesCaptured = 0;
    // Grid area (menu space) and the scroll offsets the cells are shown at.
    f32 grid[4] = {};
    f32 currentX = 0, currentY = 0;
    FortuneRingTreeMenu* tree = nullptr;
    FortuneRingTreeScroll* scroll = nullptr;
};

class SCommandLogWindow : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 5;
    static constexpr u32 PaneIcons = 0xB00EC583, PaneMarks = 0x3EC72D4A;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetEntry(const FortuneRingLogEntry& entry);
    u16 shownIcons[3] = {};
    // The unit panel of the battle log's slot: the entry's unit.
    HudPanelRequest panelRequest;
};

class DetailButtonWindow : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

class LogWindow : public Framework::MenuWindowWrap {
public:
    static constexpr int Part = 4;
    static constexpr u32 PaneArea = 0x612BC6E7, PaneMark = 0xAE7830DB, PaneName = 0x8F25A7CB, PaneClass = 0x1F9ABA5A,
                         PaneLevel = 0x006C79A3, PaneElement = 0x0701BDBA, PaneList = 0x7830F7A6, PaneBar = 0xE139A61C,
                         PaneSprite = 0x085A0329;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetEntry(const FortuneRingLogEntry* entry);
    // Over the window's layout: the unit's sprite and the joiners of the lines a unit acts on.
    void DrawOver(Ov::Graphics::CommandContext& context);
    // The pad's scroll: one line towards the start (-1) or the end (1), with sound 1; false when
    // the lines fit the view or the list is at that end already.
    bool ScrollByPad(int step);
    // Input waits until the window has finished opening.
    bool TakesInput() const { return active != 0 && framesOpen > 2; }

    // A line a unit acts on: the connector runs from its first pane to the second.
    struct LogLink {
        int line = 0;
        u32 from = 0, to = 0;
        const UNIT_PARAM* unit = nullptr;
    };
    FortuneRingLogEntry entry;
    std::vector<LogLink> links;
    bool hasEntry = false;
    int pageLines = 0;
    bool spriteDrawn = false;
    int drawnLinks = 0;
    int shownLines = 0;
    u8 active = 0;
    u8 framesOpen = 0;
};

// A window of the ring opened under menu layer 0, and closed but kept for the next open.
void OpenOnMenuLayer0(Framework::MenuWindow* w);
void SoftCloseWindow(Framework::MenuWindow* w);

// The ring's windows: made on the first open, opened over the battle while the tree is up.
struct FortuneRingWindows {
    FortuneRingTreeWindow* tree = nullptr;
    FortuneRingTreeScroll* scroll = nullptr;
    FortuneRingIconsMenu* icons = nullptr;
    SCommandLogWindow* command = nullptr;
    DetailButtonWindow* detail = nullptr;
    LogWindow* log = nullptr;
    // Unit panel position 2: the log's unit, where panel 1 stands (a status panel whose destroy
    // nobody here hears of).
    Framework::MenuWindowRef panel;
};
extern FortuneRingWindows g_fortuneRingWindows;

// The windows opened on the tree (made once), the tree in `viewMode`; false without a menu
// layer.
bool OpenFortuneRingWindows(FortuneRingTreeMenu& tree, u32 capacity, bool viewMode);
// The cursor moved: the icons follow and both log windows are told about the cursor cell.
void RefreshFortuneRingWindows(const FortuneRingTreeMenu& tree);
void OpenFortuneRingLogWindow(const FortuneRingTreeMenu& tree);
void CloseFortuneRingLogWindow();

// The pointer over the ring: a right click cancels (or closes the log window), a press in the
// grid starts a drag the grid follows, and a tap picks the node under it: the cursor cell
// confirms, another node is selected.
enum class FortuneRingTouch { None, Cancel, CloseDetail, Confirm, Selected };
FortuneRingTouch StepFortuneRingTouch(FortuneRingTreeMenu& tree, Battle* battle, bool detailShown);

} // namespace Kivo::Application
