#pragma once
#include <functional>
// The cursor and scroll controller of a list: a grid of items shown through a content window
// that slides inside the list window. The content window's position is the scroll offset.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace ks::lyt {
class PaneBase;
class ButtonPane;
class ScrollPane;
} // namespace ks::lyt

namespace Kivo::Framework {

struct MenuListTableDesc {
    MenuWindow* owner = nullptr;
    i16 columns = 0;
    i16 itemsPerPage = 0;
    u16 itemWidth = 0;
    u16 itemHeight = 0;
    i32 values[2] = {}; // from the list-parameter table, 0 when not found
    ks::lyt::PaneBase* listPane = nullptr;
    i32 mode = 6;
};

class MenuDrawObject;
struct MenuInputState;
struct ChipTexture;

// What a caller fills to make a list table.
struct ListTableParams {
    enum : u8 { Passive = 0x1, TemplateDrawing = 0x2, DrivesCursor = 0x4 };
    using ItemDraw = void (*)(void* context, void* state, class MenuListTable* list, i32 index);
    // Template drawing: true asks the list to draw the draw-object set at the cell.
    using TemplateDraw = bool (*)(void* context, void* state, class MenuListTable* list, class MenuDrawObjectList* set,
                                  i32 index);

    MenuWindow* owner = nullptr;
    i32 columns = 1;
    i32 itemCount = 0;
    i32 cellWidth = 0;
    i32 cellHeight = 0;
    f32 originX = 0, originY = 0;
    ItemDraw itemDraw = nullptr;
    ks::lyt::PaneBase* listPane = nullptr;
    u8 flags = 0;
};

// List events (message 17 to the owner, code in param1, the index in param2).
namespace ListEvent {
enum : u64 {
    Navigated = 1,
    CursorMoved = 2,
    Decide = 3,
    Cancel = 4,
    PushedLeft = 5,
    PushedRight = 6,
    PreviousHalfWay = 18,
    PreviousArrived = 17
};
}

namespace ListFlag {
inline constexpr u32 HandlesInput = 0x1;
inline constexpr u32 DrivesMenuCursor = 0x2;
inline constexpr u32 TemplateDrawing = 0x4;
inline constexpr u32 WrapLeft = 0x8;
inline constexpr u32 WrapVertical = 0x10;
inline constexpr u32 CursorMirrored = 0x20;
inline constexpr u32 Sounds = 0x40;
inline constexpr u32 AskBeforeDraw = 0x80;
inline constexpr u32 ClipLifted = 0x100000;
inline constexpr u32 LinkedFollows = 0x1000000;
inline constexpr u32 VerticalShading = 0x8000000;
inline constexpr u32 NoShadow = 0x10000000;
inline constexpr u32 FollowsPane = 0x80000000u;
inline constexpr u32 EventsSuppressed = 0x40000;
inline constexpr u32 ScrolledThisFrame = 0x80000;
inline constexpr u32 CancelSound = 0x200000;
inline constexpr u32 PageScrollAnimating = 0x800000;
inline constexpr u32 WrapRight = 0x2000000;
inline constexpr u32 FollowMoves = 0x20000000;
inline constexpr u32 DrawsCells = 0x40000000;
inline constexpr u32 Created = 0x2000018u | 0x200340u;
} // namespace ListFlag

class MenuListTable {
public:
    static constexpr i32 DefaultCursorFrames = 6;

    // The update window (which owns the table) and its draw window; null without menu memory.
    static MenuListTable* Create(const ListTableParams& params);

    // The update window's procedure: destroy, per-frame cursor object, input, cursor notices,
    // the edge shading of its draw passes.
    u64 Procedure(const WindowMsg& msg);
    // The draw window's: its place each frame, the cells, the scroll's progress.
    u64 DrawProcedure(const WindowMsg& msg);

    // The visible cells through the item-draw callback, over the draw window's state and clip
    // (menu units). Template drawing holds the cursor and second-highlight cells back and
    // draws them last over a shadow.
    void DrawCells(Ov::Graphics::CommandContext& context, const MenuDrawState& state, const f32 clip[4]);
    // The two shading textures put on the ends of the visible area (message 10).
    void DrawEdgeSprites(Ov::Graphics::CommandContext& context);
    // Gradient quads over the left and right ends, or over the top and bottom where content is
    // hidden (message 24).
    void DrawEdgeFades(Ov::Graphics::CommandContext& context);
    void DrawEdgeFadesVertical(Ov::Graphics::CommandContext& context);

    void SetItemCount(i32 count);
    // The core placement with the least scrolling that shows the item: 2 when the view had to
    // scroll right to reach the column, else 1; 0 when the pointer hides the cursor. Mode 1
    // shows the list's top when the item fits there. An item size of 0 counts as one visible
    // row or column.
    i32 PlaceCursor(i32 index, i32 mode, i32 animate, i32 keepBars);
    // Under the pointer the list pane may have been dragged: its scrolled item wins.
    void SyncScrollFromPane();
    i32 SetCursorAndTop(i32 top, i32 index, bool immediate, bool keepPointer);
    // Place, scroll the draw window, send events 2, 18 and 17; whether the index changed.
    bool SetCursor(i32 index, bool immediate);
    bool MoveCursorTo(i32 top, i32 index, bool immediate);
    // What both do after placing: the scroll from (row, col), the events, the kept index.
    bool FinishCursorMove(i32 before, i16 row, i16 col, i32 index, bool immediate);
    bool SetCursorImmediate(i32 index, bool keepPointer);
    void MoveCursorBy(i32 delta);
    void MoveCursorToPrev() { MoveCursorBy(cursorHidden != 0 ? -2 : -1); }
    void SendEvent(u64 code, i32 index);
    // Event 3 with the current index; the reply picks the decide or error sound.
    u64 Decide();
    void ScrollTo(i32 kind, i32 dRow, i32 dCol);
    i32 ComputeScrollDuration(i32 kind, i32 dRow, i32 dCol) const;
    void UpdateCursor(bool noPoke, bool pointer);
    void SetCursorObject(MenuDrawObject* object);
    void SetShowCursorObject(bool show) { showCursorObject = show ? 1 : 0; }
    i32 GetTopIndex() const;
    i32 GetPageItemCount() const;
    void ClearScroll();
    // The current index: -1 while hidden (unless the index is kept).
    i32 CurrentIndex() const;
    i32 VisibleRows() const;
    // Cursor moves, decide and cancel from the frame's menu input (the list's input record).
    void TakeInput(const MenuInputState& in);
    // Where the pad's arrows take the cursor from `index` in a grid of `columns` over `count`
    // items with the table flags `flags` (its wraps): `handled` is set when an arrow was taken,
    // whether or not the cursor moves.
    static i32 NavigateGrid(const MenuInputState& in, i32 index, i32 columns, i32 count, u32 flags, bool* handled);
    // The sound switches a context menu flips around each input.
    void SetDecideSound(bool on) { decideSound = on ? 1 : 0; }
    void SetErrorSound(bool on) { errorSound = on ? 1 : 0; }
    void SetCancelSound(bool on) { flags = on ? (flags | ListFlag::CancelSound) : (flags & ~ListFlag::CancelSound); }

    // Stops when the scroll column is below 1 or the visible columns end inside the list;
    // otherwise scrolls left until the last column ends the view, keeping the cursor on its
    // item where it can. Always 1.
    int TrimScroll();
    // The list window's width over the item width, truncated.
    i32 VisibleColumns() const;
    // Writes the scroll offset into the content window when it changed, ending its eased move;
    // a layout list's scroll bars jump there too.
    void ApplyScroll();
    // Places view and cursor at once from a top index and a cursor index (-1 hides it).
    void SyncScroll(i32 top, i32 index, bool immediate);
    // Moves the layout list's scroll bars by `rows` steps back (negative: forward).
    void UpdateScrollBars(i32 rows, bool animate);
    // Brings row `row` to the top of the view (a negative row only synchronises).
    void ScrollToRow(i32 row, i32 b, bool animate);
    // The top index the layout list's scroll bars show; -1 without a list pane that has bars.
    i32 ScrollBarTopIndex() const;
    // Sets the layout list's scroll bars to the view's scroll row and column over `frames`
    // frames (0: at once).
    void ScrollListPane(i32 frames);
    // Hands a scroll duration to every list pane at or below the object's pane that has a scroll
    // pane in group `group`.
    static void SetScrollDuration(MenuDrawObject* listObject, u8 group, f32 duration);
    // Scrolls the list pane's scroll pane `group` just far enough to show item `item` (eased
    // over the cursor's frames with `animate`); nothing without that scroll pane.
    void ScrollToItem(u8 group, i32 item, bool animate);
    // The offsets every item is drawn at (a dragged row's slide).
    void SetItemOffsets(i16 x, i16 y) {
        cursorOffsetX = x;
        cursorOffsetY = y;
    }

    // Item buttons: the button pane with that name hash inside each item of the list pane. The
    // owner names it once; from then on the buttons take the pointer.
    void SetItemButtonHash(u32 hash) {
        userHash = hash;
        touchFlag = hash != 0 ? 1 : 0;
    }
    // Item `index`'s button; null without a list pane, a hash, the item or a button there.
    ks::lyt::ButtonPane* ItemButton(i32 index) const;
    // The items the list pane holds (its grid's cells); 0 without one.
    i32 ItemPaneCount() const;
    // Every item button's on/off toggle applied again to its look (at least one item).
    void ApplyToggleStates(bool refresh);
    // Puts item `index`'s button in `state` when it is in another one, its children following;
    // a hovered look (1) stays while the pointer is elsewhere. False when nothing changed.
    bool SetItemButtonState(i32 index, i32 state);
    // Under the pointer: the first enabled, shown item button the pointer touched moves the
    // cursor there (sound 101), one that was decided decides its item. Whether one was hit.
    bool TakePointerHits();

    MenuWindowWrap* listWindow = nullptr;
    MenuWindowWrap* contentWindow = nullptr;
    MenuWindow* owner = nullptr;
    ks::lyt::PaneBase* listPane = nullptr;
    u16 itemWidth = 0;
    u16 itemHeight = 0;
    i16 cursorColumn = 0;
    i16 scrollColumn = 0;
    i16 scrollRow = 0;
    i16 columnCount = 0;
    i16 itemsPerPage = 0;
    f32 values[2] = {};
    u8 viewColumns = 0;
    u8 viewRows = 0;
    i32 mode = 6;
    // Cursor, view and events.
    MenuListTable* linked = nullptr;
    ListTableParams::ItemDraw itemDraw = nullptr;
    i32 topIndex = 0;
    i32 cursorIndex = -1;
    i32 previousIndex = -1;
    i16 itemCount = 0;
    i16 rows = 0;
    i16 cursorRow = 0;
    i16 cursorOffsetX = 0, cursorOffsetY = 0;
    u16 scrollKind = 1;
    u16 inputMode = 0xFFFF;
    f32 originX = 0, originY = 0;
    i32 cursorFrames = -1;
    i32 cursorLayerMode = 0;
    i32 cursorType = 0;
    u8 cursorHidden = 0;
    u8 keepIndexWhenHidden = 0;
    u8 pointerCursor = 0;
    u8 showCursorExtras = 0;
    u8 halfCellHeight = 0;
    u8 destroyed = 0;
    u8 cursorUpdatePending = 0;
    u8 focused = 0;
    u8 pointerSelect = 0;
    u8 followOwner = 0;
    u8 decideSound = 1;
    u8 errorSound = 1;
    u32 userHash = 0;
    u8 touchFlag = 0;
    u8 suppressCursorMove = 0;
    // Cell drawing.
    ListTableParams::TemplateDraw templateDraw = nullptr;
    i32 drawOffsetX = 0, drawOffsetY = 0;
    i16 frameInsets[4] = {}; // top, bottom, left, right
    i16 cellPadX = 0, cellPadY = 0;
    u8 reverseDrawOrder = 0;
    u8 drawCursorLast = 0;
    u8 restoreItemsFromTemplate = 0;
    i32 secondHighlight = -1;
    const ChipTexture* shadeTextureA = nullptr;
    const ChipTexture* shadeTextureB = nullptr;
    MenuDrawObject* cursorObject = nullptr;
    f32 cursorBaseX = 0, cursorBaseY = 0;
    i32 cursorDelay = 0;
    u8 showCursorObject = 1, cursorOption = 0, followCursorX = 1, followCursorY = 1;
    u8 followListScroll = 0;
    u8 cursorAlpha = 255;
    u32 flags = ListFlag::Created;
    u32 flags2 = 1;
};

// Scrolls the area the least that shows cell `item` of its axis, kept between the content's
// two ends (at once with `immediate`, else eased over the area's own duration); the first cell
// shown then, or -1 for an area without a step.
i32 ComputeScrollOffset(ks::lyt::ScrollPane* area, i32 item, bool immediate);
// When the list pane's scroll area `column` (0 rows, 1 columns) exists, it is scrolled to show
// the item; otherwise nothing.
void ScrollListToItem(MenuListTable* list, u8 column, i32 item, bool immediate);

// The list window, which owns its table; the content window is its child. Both are made in
// the menu area; null when it is out.
MenuListTable* CreateMenuListTable(const MenuListTableDesc& desc);

// What a scroll pane's scrolling is computed from: the content length, the view length, the
// pane's two lengths (range = content + second - first) and the offset the pane scrolled to.
struct ScrollPaneMetrics {
    f32 content = 0;
    f32 view = 0;
    f32 firstLength = 0;
    f32 secondLength = 0;
    f32 offset = 0;
};
// The scroll value for a position in content units, the position clamped to 0 ... content.
f32 ScrollPaneValueFor(const ScrollPaneMetrics& m, f32 position);
struct ScrollPanePosition {
    f32 position = 0;
    f32 range = 0; // bounded below by -view
    f32 content = 0;
    f32 scrolled = 0; // view - offset
};
ScrollPanePosition ScrollPaneGetPosition(const ScrollPaneMetrics& m);

// The list-parameter table of the menu data: rows by package and pane name.
struct MenuListParamRow {
    const char* packageName = nullptr;
    const char* paneName = nullptr;
    i32 values[2] = {};
};
struct MenuListParamTable {
    const MenuListParamRow* rows = nullptr;
    u32 count = 0;
};
inline MenuListParamTable g_menuListParams;
// The row for that package and pane; null when none.
const MenuListParamRow* FindListParams(const char* packageName, const char* paneName);

// A picture for a list's edge shading, `texel` giving each texel's colour (packed, red lowest);
// false without a graphics device.
bool MakeShadeTexture(ChipTexture& out, u16 width, u16 height, const std::function<u32(int x, int y)>& texel);

} // namespace Kivo::Framework
