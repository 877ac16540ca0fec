#pragma once
// The organize lists' sort dialog: the criteria of one sort kind in their stored priority order.
// The player picks a criterion up and drops it at another place; the order is stored at once and
// the owner sorts its list by it once the player has finished (state 2) and the dialog is closed.
#include <functional>

#include "common/Types.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct ORDER_LISTS;

// The hold and slide rules of the dialog's rows, apart from the window.
struct SortDialogEntry {
    const char* text = "";
    u8 slideState = 0; // 0 at rest, 1 sliding, 2 held
    i32 slideStart = 0;
    i16 x = 0, y = 0;
    i16 slideOrigin = 0;
    u8 visible = 1;
};

struct SortDialogModel {
    static constexpr int Capacity = 10;
    enum State : u8 { Browsing = 0, Holding = 1, Finished = 2 };

    int kind = 0;
    int count = 0;
    int cursor = 0;
    int heldIndex = -1;
    int pickOrigin = -1, pickPosition = -1;
    u8 state = Browsing;
    i16 rowHeight = 60;
    SortDialogEntry entries[Capacity];

    // The entries from the kind's stored order, all at rest.
    void Reset(ORDER_LISTS& block);
    // Decide on position p: picks it up, or drops the held criterion there (stored when it moved).
    // Answers the sound (49 pick, 50 drop, 0 none).
    i32 Decide(ORDER_LISTS& block, int p, i32 now);
    // Cancel: a hold is dropped unstored (answers 3 through the volume call), else the dialog
    // finishes. Answers the sound (3) or 0 once finished.
    i32 Cancel(ORDER_LISTS& block);
    // The held criterion carried to `to`: the entries passed slide a row towards their new place.
    void MoveHeld(int to, i32 now);
    // One update of each entry's slide: the sine ease over 6 frames.
    void StepSlides(i32 now);
};

// The window that carries a criterion under the pointer while it is dragged.
class OrganizeSortItemDragDrop : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 3;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Shows `text` with its row's top at layout height `y`, or hides the row.
    void Place(const char* text, f32 y);
    void Conceal();

    Framework::MenuDrawObject* back = nullptr;
    Framework::MenuDrawObject* text = nullptr;
    f32 backY = 0, textY = 0;
};

class OrganizeSort : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
public:
    static constexpr const char* LayoutName = "mn_organize_dialogs";
    static constexpr int LayoutPart = 1;

    ~OrganizeSort() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButtonDecide() override {}

    void Refresh();
    u8 State() const { return model.state; }

    SortDialogModel model;
    u8 modal = 0;
    i32 helpCountdown = 2;

private:
    void OnCreate(int kind);
    void TakeInput();
    void MoveCursor(int delta);
    // The pointer-shape row the dialog asks for on this update.
    i32 ShapeRowNow() const;
    void LogOrder(const char* when) const;
    Framework::MenuDrawObject* RowChild(int row, u32 id) const;
    // The row under a pointer position: -1 outside the list.
    int RowAt(f32 x, f32 y) const;
    // The pointer's part of the input: choosing rows, and dragging a criterion to another place.
    void TakePointer(const Framework::MenuInputState& in);
    void DropPointerDrag(bool cancelled);

    Framework::MenuDrawObject* listObject = nullptr;
    Framework::MenuDrawObject* finishButton = nullptr;
    OrganizeSortItemDragDrop* dragWindow = nullptr;
    u8 touchDrag = 0;
    u8 scrollState = 0; // 0 none, 1 up, 2 down, 3 beside the list
    f32 repeatTimer = 0;
    i32 shapeRow = -1; // the pointer-shape row asked for last
    f32 grabOffset = 0;
    f32 homeX[4] = {}, homeY[4] = {};
};

extern OrganizeSort* OrganizeSortInstance;
// Pushes input mode 60 and opens the dialog of sort kind `kind` over layer 0 (made on first use).
OrganizeSort* OpenPopupWindow7(int kind);
// Closes the dialog: off the modal stack with flag bit 0, the input mode popped, the instance
// forgotten (the window tree deletes it).
void ClosePopupWindow7(int flag);

// The organize list's view chooser: a context menu whose choice goes to one callback (the item's
// id); with a close threshold of 2 or more a choice also closes it.
class OrganizeSortParamContextMenu : public Framework::MenuContextMenu {
public:
    ~OrganizeSortParamContextMenu() override;
    // Off the stacks and hidden at once; whether either reported it.
    bool Close() override;
    bool OnSelect(u16 id) override;
    // Out of the input and the focus, and fading out.
    void Dismiss() override;
    void Hook1() override {}
    void Hook2() override {}

    std::function<void(u16)> selectCallback;
    u8 option = 0;
    u8 closeThreshold = 2;
};
OrganizeSortParamContextMenu* CreateOrganizeSortParamContextMenu(u64 owner, const Framework::MenuWindowArg* arg);

} // namespace Kivo::Application
