#pragma once
// Context menus: the small pop-up list of commands a screen opens at a position. The menu owns
// its layout "mn_command_menu", builds one row per item, sizes and places itself in the safe
// area, takes pad and pointer input while it is the top modal window, shows each item's help
// line and reports a choice, a cancel and the end of its closing through three callbacks.
// Menus nest: a sub-menu points at its parent, which points down at it.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

class MenuDrawObject;
class MenuListTable;
class MenuTextDrawObject;
struct MenuInputState;

// Pane name hashes of "mn_command_menu".
namespace ContextMenuPane {
inline constexpr u32 List = 0x6DD28E9Bu;
inline constexpr u32 Frame = 0x83DCEFB7u;
inline constexpr u32 Frame2 = 0x077F1613u;
inline constexpr u32 CloseButton = 0xC4E2FC2Bu;
inline constexpr u32 Title = 0x1AD5BE0Du;
inline constexpr u32 ListCursor = 0x8EDB3AC3u;
inline constexpr u32 SafeArea = 0xCBEA68D7u;
inline constexpr u32 SafeAreaBattle = 0xEE1CB326u;
inline constexpr u32 MinWidth = 0x9DB0CF51u;
inline constexpr u32 MaxWidth = 0xEAB7FFC7u;
inline constexpr u32 LeftMargin = 0xE301B3ECu;
inline constexpr u32 LeftGap = 0x5C38B15Fu;
inline constexpr u32 IconGap = 0x0D0FD2C0u;
inline constexpr u32 BorderLeft = 0x3224B088u;
inline constexpr u32 BorderRight = 0xAB2DE132u;
inline constexpr u32 ArrowGap = 0xAC40252Bu;
inline constexpr u32 NumberGap = 0x424E4407u;
inline constexpr u32 FrameExtra = 0xB236D073u;
inline constexpr u32 HiddenOnBuild = 0x84B12BAEu;
inline constexpr u32 Icon = 0x6ABF4A82u;
inline constexpr u32 IconFrame = 0xC531E0E5u;
inline constexpr u32 Label = 0x8D076785u;
inline constexpr u32 SubLabel = 0xF7078267u;
inline constexpr u32 Arrow = 0xF3ACCE86u;
inline constexpr u32 Number = 0xFA1A82ADu;
inline constexpr u32 Marker1 = 0xD2F15996u;
inline constexpr u32 Marker2 = 0xA5F66900u;
inline constexpr u32 MarkerFrame = 0x77F25AB1u;
inline constexpr u32 NoNumber = 0x0798AE3Eu;
inline constexpr u32 MarkGroup = 0x9E91FF84u;
inline constexpr u32 RowBackground = 0x4523801Eu;
inline constexpr u32 RowButton = 0x4F5344CDu;
inline constexpr u32 RowHighlight = 0xD8819D45u;
} // namespace ContextMenuPane

class MenuContextMenu : public MenuWindowWrap {
public:
    enum State : u8 { Opening = 0, FadingIn = 1, Active = 2, Closing = 3, Closed = 255 };
    static constexpr u16 DefaultMaxRows = 13;
    static constexpr int SubMenuOverlap = 16;
    static constexpr const char* LayoutName = "mn_command_menu";

    MenuContextMenu();
    ~MenuContextMenu() override;

    void OnInputDeviceChanged(const WindowMsg& msg) override;
    u64 Procedure(const WindowMsg& msg) override;
    virtual void StartClose(bool noFade);
    virtual void Hook1() {}
    virtual void Dismiss();
    // Removes the menu and its sub-window at once; false for a window that was open.
    virtual bool Close();
    virtual void Hook2() {}
    // Whether the menu is closing after the choice.
    virtual bool OnSelect(u16 value);
    virtual void OnCancel();
    virtual void OnClosed();
    virtual void OnDisabledItem(int) {}
    virtual void OnInputHandled(const MenuInputState&) {}
    virtual void OnActiveUpdate() {}
    virtual bool AcceptsPadCursor();
    virtual void CancelByButton();
    virtual void CancelChain();

    // Shows the items at (x, y); a count of 0 or below cancels.
    void Popup(const ContextMenuInfo* items, i16 count, i32 x, i32 y);
    template <class F> static void SetCallback(std::function<void(i16)>& slot, F&& f) { slot = std::forward<F>(f); }
    template <class F> static void SetCallback(std::function<void()>& slot, F&& f) { slot = std::forward<F>(f); }
    void SetTitle(const char* text);
    void SetActive(bool active);
    bool UpdateItemHover(int row);
    bool DecideByIndex(int index, bool byPointer);
    void ShowItemHelp(int index, bool onlyWhenPointerInside);
    void SelectRow(int row, bool showHelp);
    void PlaceBesideItem(i32 position[2], u16 value, bool touchClamp, bool fullWidth);
    void CancelByPointer();
    // The rows from the items: copies, widths from the measuring panes, callbacks.
    void createMenuList(const ContextMenuInfo* items, i16 count);
    f32 GetDrawObjectWidth(u32 hash) const;
    void SetSubLabel(MenuDrawObject* object, u16 padTextId, u16 pointerTextId);

    // The chain and list operations the battle action menus share.
    // Sets the cancel-seen byte of every menu above this one (not of this one).
    void MarkChain(bool on);
    // The first list entry whose button is pressed; -1 for none.
    int GetPressedEntryIndex() const;
    // Copies the item at `index` into `out`; false (nothing copied) outside the items.
    bool CopyEntry(ContextMenuInfo* out, int index) const;
    // Takes the input off every list entry's mark group.
    void ResetEntryPanes();
    // Selects the entry under the list cursor again.
    void ReselectCursorEntry();
    // The row the next open puts the cursor on (its page scrolled to the top), and whether the
    // open decides that row at once.
    void SetOpenCursor(i32 item, bool immediate);
    void SetInputAndActive(bool on);

    // The row callbacks.
    void OnItemHoverIn(int row);
    void OnItemHoverOut(int row);
    void OnListPointerLeave();
    void OnCloseDecide();

    struct ListPosition {
        i32 top = 0;
        i32 cursor = -1;
    };
    // The list's top row and cursor; (0, -1) without a list.
    ListPosition GetListPosition() const;
    // Keeps the scroll bars on the list's scroll row; the cursor rectangle goes to the menu cursor.
    void UpdateScrollBarsFromList();

    // The window the modal stack and the focus make the input's receiver.
    static MenuWindow* TopWindow();
    bool IsTop() const { return TopWindow() == this; }
    // The button guide's test: true without pointer input.
    bool IsUnderPointer() const;
    // Whether the pointer is on the button of the row of item `id` (edges inside); true for an
    // id no row has or a row without a button (MenuContextMenuItems.cpp).
    bool IsPointerOnItem(i16 id) const;

    MenuListTable* list = nullptr;
    MenuDrawObject* listObject = nullptr;
    MenuDrawObject* frameObject = nullptr;
    MenuDrawObject* closeButton = nullptr;
    std::vector<ContextMenuInfo> items;
    MenuWindow* subWindow = nullptr;
    MenuContextMenu* parentMenu = nullptr;
    u16 maxRows = DefaultMaxRows;
    i32 posX = 0, posY = 0;
    i32 selectedIndex = -1;
    u8 skipNextInput = 0;
    u8 state = Closed;
    u8 prevState = Closed;
    u8 layoutLoaded = 0;
    u8 noFadeIn = 0;
    i32 restoreTop = 0, restoreCursor = -1;
    u8 autoDecide = 0;
    u8 activateOnOpen = 1;
    u8 inputEnabled = 1;
    u8 hoverSound = 1;
    // 1 for a menu that keeps its place while another menu is pending: a tap outside it only
    // cancels when nothing is pending, and the close-all request leaves it alone. The battle's
    // action menus set it; it also picks their safe area and their quiet open.
    i32 holdOnOutside = 0;
    u8 inputActive = 1;
    u8 useMenuCursor = 1;
    u8 releaseHelpOnDecide = 1;
    u8 altOpenSound = 1;
    u8 cancelClosesParents = 1;
    u16 lastDeviceMode = 0xFFFF;
    u8 closeOnSelect = 0;
    u8 cancelSeen = 0;
    // Set at the pop-up when the list pane has scroll panes whose bars follow the list.
    u8 scrollBars = 0;
    // The scroll row the bars were last placed for.
    i32 scrollTop = 0;
    // Where the list stood when the menu began to close, for its owner to open it there again.
    i32 closedTop = 0, closedCursor = -1;
    std::function<void(i16)> onSelect;
    std::function<void()> onCancel;
    std::function<void()> onClosed;

protected:
    void LoadLayout();
    void SetState(u8 s);
    void Update();
    void TakeInput(const WindowMsg& msg);
    void Place();
    void UpdateButtonGuide();
    void FinishClose();
    void DeactivateChain();
    void SetRowButtonStates(int row);
    void ShowDisabledText(const ContextMenuInfo& item);
    bool RowValid(int row) const { return row >= 0 && static_cast<size_t>(row) < items.size(); }
    MenuDrawObject* RowChild(int row, u32 hash) const;
    f32 RowPitch() const;
};

// True while one of the system-button window's quick-menu buttons is shown and pressed; false
// while that window does not exist.
bool AnyQuickMenuOpen();

// The factory: a context menu in the menu area, opened as a window of `owner` with the create
// argument and marked factory-made; null without memory.
MenuContextMenu* CreateContextMenuWindow(u64 owner, const MenuWindowArg* createArg);

} // namespace Kivo::Framework
