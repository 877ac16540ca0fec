#pragma once
// Command panels: a row of command buttons built from groups of entries, with an open/close
// state walk, a current cursor (group, index), a stored position and a parent/sub chain. The
// layout "mn_command_panel" gives the columns, the backdrop, the main list and the bounds; a
// derived panel draws its buttons (CreateButtons) and answers decisions and cancels.
#include <functional>
#include <utility>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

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
    virtual bool OnCancel() { return true; }                                            // 11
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

    // The buttons of the groups: drawn by the derived panel.
    virtual void CreateButtons() {}
    virtual void CloseButtons(bool) {}
    // The pointer test of the buttons: the entry under the pointer, index -1 for none.
    virtual PanelCursor PointerEntry() const { return PanelCursor{}; }

    void LoadPanelLayout();
    void BuildPanel(const std::vector<ContextMenuInfo>* groups, int groupCount, f32 px, f32 py);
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
    u8 builtByte = 0;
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
