#pragma once
// Command panels: a row of command buttons built from groups of entries, with an open/close
// state walk, a current cursor (group, index), a stored position and a parent/sub chain. The
// layout "mn_command_panel" gives the columns, the backdrop, the main list and the bounds; a
// panel opens it through Show and answers decisions and cancels.
#include <functional>
#include <utility>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {
class MenuNameWindow;
}

namespace Kivo::Framework {

class MenuListTable;

struct MenuInputState;

// Pane name hashes of "mn_command_panel".
namespace CommandPanelPane {
struct Column {
    u32 frame, list, cursor;
};
inline constexpr Column Columns[6] = {{0x1AD5BE0Du, 0x2D5AF8F7u, 0x3E4C4753u}, {0x647E170Eu, 0xA97DCED3u, 0x02CB84B4u},
                                      {0x13792798u, 0xA8BFA4E4u, 0xBA77E3D1u}, {0x8D1DB23Bu, 0xADF0B261u, 0x27A0DB68u},
                                      {0xFA1A82ADu, 0xAC32D856u, 0x9F1CBC0Du}, {0x6313D317u, 0xAE74660Fu, 0x8DA913E3u}};
inline constexpr u32 Backdrop = 0x3224B088u;
inline constexpr u32 MainList = 0x9406837Au;
inline constexpr u32 Bounds = 0x7D65264Fu;
inline constexpr u32 StoredA = 0x0D0FD2C0u;
inline constexpr u32 StoredB = 0xDB4715BDu;
inline constexpr u32 StoredC = 0xDC2AD1A4u;
// The six category rows: frame, list, "Open" pane, icon group, icon image, number, group (the
// name balloon's anchor), item-icon part, button and the list's cursor object.
struct CategoryRow {
    u32 frame, list, openAnim, iconGroup, iconImage, number, group, itemIcon, button, cursor;
};
inline constexpr CategoryRow CategoryRows[6] = {
    {0x1AD5BE0Du, 0x2D5AF8F7u, 0x62662406u, 0xAEF35AC2u, 0x3921834Au, 0xCE34D327u, 0xD042267Fu, 0xCF455855u,
     0xF2D93997u, 0x3E4C4753u},
    {0x647E170Eu, 0xA97DCED3u, 0x5EE1E7E1u, 0x92749925u, 0x05A640ADu, 0xF2B310C0u, 0xECC5E598u, 0xDC1792F3u,
     0xCE5EFA70u, 0x02CB84B4u},
    {0x13792798u, 0xA8BFA4E4u, 0xE65D8084u, 0x2AC8FE40u, 0xBD1A27C8u, 0x4A0F77A5u, 0x547982FDu, 0x174B4156u,
     0x76E29D15u, 0xBA77E3D1u},
    {0x8D1DB23Bu, 0xADF0B261u, 0x7B8AB83Du, 0xB71FC6F9u, 0x20CD1F71u, 0xD7D84F1Cu, 0xC9AEBA44u, 0x0A4E71EEu,
     0xEB35A5ACu, 0x27A0DB68u},
    {0xFA1A82ADu, 0xAC32D856u, 0xC336DF58u, 0x0FA3A19Cu, 0x98717814u, 0x6F642879u, 0x7112DD21u, 0xC112A24Bu,
     0x5389C2C9u, 0x9F1CBC0Du},
    {0x6313D317u, 0xAE74660Fu, 0xD18370B6u, 0x1D160E72u, 0x8AC4D7FAu, 0x7DD18797u, 0x63A772CFu, 0x4786D0E5u,
     0x413C6D27u, 0x8DA913E3u}};
inline constexpr u32 PanelFrame = 0x1414E381u;
inline constexpr u32 MeasureWide = 0x5C38B15Fu;
inline constexpr u32 MeasureCell = 0x1AD5BE0Du;
inline constexpr u32 CommandIcon = 0x7A08E256u;
inline constexpr u32 RowMarker = 0xCBEA68D7u;
inline constexpr u32 RowMarkerCompanion = 0xFE5EB71Cu;
} // namespace CommandPanelPane

struct PanelCursor {
    i32 group = 0;
    i32 index = -1;
    bool operator==(const PanelCursor&) const = default;
};

class MenuCommandPanel : public MenuWindowWrap {
public:
    enum State : u8 { Opening = 0, OpenAnim = 1, Active = 2, Closing = 3, Closed = 255 };
    // A header group and six entry columns at most.
    static constexpr int GroupCapacity = 7;
    static constexpr u8 Priority = 50;
    static constexpr const char* LayoutName = "mn_command_panel";

    MenuCommandPanel() = default;
    ~MenuCommandPanel() override;

    // Update: the open and close walk; while active, OnInput and OnUpdate.
    u64 Procedure(const WindowMsg& msg) override;
    virtual void Close(bool immediate);                                                 // 5
    virtual void Rebuild() {}                                                           // 6
    virtual void FadeOutClose() { Close(false); }                                       // 7
    virtual bool CloseNow();                                                            // 8
    virtual void Reset() {}                                                             // 9
    virtual bool OnDecide(const ContextMenuInfo& entry) { return NotifyDecide(entry); } // 10
    virtual bool OnCancel();                                                            // 11
    virtual void PlayCloseEffect();                                                     // 12
    virtual void OnDisabledDecide() {}                                                  // 13
    virtual void OnInput(const MenuInputState&) {}                                      // 14
    virtual void OnUpdate() {}                                                          // 15
    virtual bool CanAcceptInput();                                                      // 16
    virtual void CancelBySystem();                                                      // 17
    virtual void CancelChain();                                                         // 18
    virtual void GetPanelPosition(f32& outX, f32& outY);                                // 19

    // The base panel's answer to a decided entry: the decide callback, then the finish when
    // finish-on-decide is set; whether the panel is now closing.
    bool NotifyDecide(const ContextMenuInfo& entry);
    std::pair<f32, f32> GetPosition() const { return {posX, posY}; }

    // The derived panel's own buttons go with the panel's close.
    virtual void CloseButtons(bool) {}
    // The pointer test of the buttons: the entry under the pointer, index -1 for none. A panel
    // opened through Show answers from the cell under the pointer.
    virtual PanelCursor PointerEntry() const;

    void LoadPanelLayout();
    void SetVisible(bool show);
    void SetInputEnabled(bool enable, bool show);
    PanelCursor FindEntryByCommand(i32 command) const;
    PanelCursor GetPointedEntry(const MenuInputState& input) const;
    const ContextMenuInfo* GetEntry(int group, int index) const;
    void SetCursorMemory(PanelCursor c, bool placed);
    struct Bounds {
        f32 left = 0, top = 0, right = 0, bottom = 0;
    };
    Bounds GetPanelBounds() const;
    MenuDrawObject::Rect GetBackdropRect(bool update) const;
    // The backdrop's rectangle, or the window's own size without a layout.
    MenuDrawObject::Rect PanelRect() const;
    // Whether the pointer is on this panel or its sub panel (at (px, py) when a position is given).
    bool HitTestChain(const MenuInputState& input, const f32* position) const;
    bool IsPointerOverEntry() const { return PointerEntry().index >= 0; }

    // Deciding the entry at a cursor and cancelling, as the buttons' input does.
    void DecideEntry(PanelCursor at);
    void CancelInput();

    // The categories: with one group, that group is category 0 and there are no main
    // commands; with more, group 0 holds the main commands and group k + 1 is command k's row.
    int MainCommandCount() const { return groupCount > 1 ? static_cast<int>(groups[0].size()) : 0; }
    int CategoryCount() const { return groupCount > 1 ? groupCount - 1 : groupCount; }
    const std::vector<ContextMenuInfo>* CategoryItems(int category) const;
    // A category's cells: its items, at least 4 (at most 8 and at least its items for a single
    // list) so short rows keep their empty places.
    int CategoryColumns(int category) const;
    // The first cell of the category whose value matches, or -1.
    int FindItemByValue(int category, u16 value) const;
    // {category, cell} of the value over every category; the cell -1 when no category has it.
    PanelCursor FindValue(u16 value) const;
    // The pad's move between the main commands: a fresh press wraps, a repeat stops at the ends,
    // the jump modifier goes to the first or last. The new row keeps the column where it can;
    // where it cannot, the column is remembered until a row's cursor is moved by hand. Whether
    // the main cursor moved.
    bool MoveCommand(int direction, bool freshPress, bool jump);
    // A cursor moved by hand ends the column memory.
    void CheckColumnMemory();
    // A cell's choice: refused (false) for a negative place, disabled input or an empty cell; a
    // disabled item takes the disabled notice. `result` is 0 when the panel closes or was
    // answered, 2 when it stays, 1 for a disabled item.
    bool DecideCell(int cell, int category, int& result);

    // Opening through Show: the main column and the category rows built over the layout's list
    // panes, the staged "Open" animations, and the panel's own walk, input, hover and close
    // (MenuCommandPanelShow.cpp).
    void Show(const std::vector<std::vector<ContextMenuInfo>>& lists, int x, int y);
    void ShowAtPointer(const std::vector<std::vector<ContextMenuInfo>>& lists);
    // The first cell of the category whose button is hovered or latched; -1 for none.
    int FirstHoveredCell(int category) const;
    // The animated place of the "Open" pane of the cell that holds `value`; false when no cell has it.
    bool GetValueCellPosition(u16 value, f32 out[2]) const;
    void StartClose(bool noFade);
    // The end of a close: hidden, closed, the closed callback; out of the tree unless kept.
    void FinishShownClose();
    void Dismiss();
    // Destroys the name balloon and closes the panel with its sub-window.
    bool Close();
    // Chosen, cancelled and closed: the callbacks, then the close where it applies.
    virtual bool OnSelect(const ContextMenuInfo& item, int category);
    virtual void OnClosed();
    virtual bool AcceptsPadCursor();
    void OnMainHover(int command);
    void OnCellHover(int cell, int category);
    void OnPanelHoverOut();
    void ShowCellHelp(int cell, int category);
    void ShowNameBalloon(int cell, int category);
    void SelectCell(int cell, bool byPointer);
    bool HandleInput(const MenuInputState& in);
    // The current category: the main cursor's, none while it is outside the categories.
    int CurrentCategory() const;
    bool IsTop() const;
    // A cell chosen by the pad or the pointer on a panel opened through Show.
    bool DecideShownCell(int cell, int category, bool byPointer);
    void ShowDisabledText(const ContextMenuInfo& item);
    u64 ShownProcedure(const WindowMsg& msg);
    // Show's steps: the layout's panes bound once, the opening's state (false: an empty first
    // list cancelled it), the sizes, the main column, the rows, the frame and the staged opening.
    struct ShownSize {
        int shown = 1, columnsHint = 1;
        f32 w = 1, h = 1;
    };
    void BindShownLayout();
    bool StartShow(const std::vector<std::vector<ContextMenuInfo>>& lists, int px, int py);
    ShownSize MeasureShown(int mains);
    void BuildMainColumn(int mains, const ShownSize& z);
    int BuildCategoryRows(const ShownSize& z);
    void PlacePanelFrame(int mains, int widest, const ShownSize& z);
    void StageOpening(int mains, const ShownSize& z);
    void UpdateMainHighlight();
    void RefreshCursors();
    void ButtonGuide();
    void Activate();
    // MoveCommand over the tables: their cursors in, the new ones out, help and balloon shown.
    void MoveShown(int direction, bool freshPress, bool jump);
    // The pointer's place on the panel: {command, -1} on the main column, {category, cell} on a
    // row (cell -2 on an empty place), {-1, -1} off the panel. The panel tests its own cell
    // rectangles: the layout's responses do not reach the buttons inside the rows' parts panes.
    PanelCursor CellUnderPointer() const;
    // The entry group of a category's cell: category k is group k + 1 beside main commands.
    PanelCursor GroupCursor(int category, int cell) const {
        return PanelCursor{MainCommandCount() > 0 ? category + 1 : 0, cell};
    }
    // Hover in, hover moves and hover out from the pointer's place, once a frame.
    void TrackPointer();
    PanelCursor pointerCell{-1, -1};

    struct CategoryRecord {
        MenuDrawObject* frameObject = nullptr;
        MenuDrawObject* listObject = nullptr;
        MenuListTable* listTable = nullptr;
        u32 buttonHash = 0, groupHash = 0, openAnimHash = 0;
    };
    std::vector<CategoryRecord> categories;
    MenuDrawObject* panelFrame = nullptr;
    MenuDrawObject* mainFrame = nullptr;
    MenuListTable* mainTable = nullptr;
    MenuDrawObject* categoryLists[6] = {};
    Kivo::Application::MenuNameWindow* nameBalloon = nullptr;
    MenuWindow* subWindow = nullptr;
    u8 shownPanel = 0; // opened through Show
    // A panel its menu keeps and opens again: closing leaves it in the window tree, hidden, so
    // its update still runs (a confirmation it started reports after the fade-out).
    u8 keptInTree = 0;
    u8 shownLayout = 0;
    f32 wideFrameMargin = 0;
    u8 noFadeIn = 0;
    i32 restoreCategory = 0, restoreCursor = -1;
    u8 autoDecide = 0;
    u8 pointerInput = 0;
    u8 activateOnOpen = 1;
    u8 inputActive = 1;
    u8 useMenuCursor = 1;
    u8 releaseHelpOnDecide = 1;
    u8 altOpenSound = 1;
    u8 cancelClosesParents = 1;
    std::function<void(const ContextMenuInfo&, int)> onSelect;
    std::function<void()> onCancel;
    std::function<void()> onClosed;

    i32 mainCursor = 0;
    std::vector<i32> categoryCursors; // each category's cell, -1 for none
    std::vector<i32> rememberedCursors;
    i32 rememberedColumn = -1;
    u8 columnMemory = 0;
    u8 closeOnSelect = 0;

    std::vector<ContextMenuInfo> groups[GroupCapacity];
    int groupCount = 0;
    PanelCursor cursor;
    PanelCursor savedCursor;
    u8 cursorPlaced = 0;
    u8 skipFadeIn = 0;
    u8 visibleOnOpen = 1;
    u8 keepOpen = 0;
    u8 closedByte = 0;
    u8 inputEnable = 0;
    u8 layoutBound = 0;
    u8 altSound = 0;
    i32 openMode = 0;
    u8 openState = Closed;
    u8 prevState = Closed;
    f32 posX = 0, posY = 0;
    MenuCommandPanel* parentPanel = nullptr;
    MenuCommandPanel* subPanel = nullptr;
    MenuWindow* buttonWindow = nullptr; // the derived panel's button window, above it on the modal stack
    MenuDrawObject* backdrop = nullptr;
    MenuDrawObject* mainList = nullptr;
    MenuDrawObject* boundsObject = nullptr;
    u32 storedHashes[3] = {};
    std::function<void(const ContextMenuInfo&)> decideCallback;
    u8 finishOnDecide = 0;
    struct ColumnObjects {
        MenuDrawObject* frame = nullptr;
        MenuDrawObject* list = nullptr;
        MenuDrawObject* cursor = nullptr;
    } columns[6];
};

} // namespace Kivo::Framework
