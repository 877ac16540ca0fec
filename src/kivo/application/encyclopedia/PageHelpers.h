// Small routines every encyclopedia page uses: talking to the controller, finding its draw
// objects by pane hash, list rows and their children, sounds and command-row items.
#pragma once

#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "common/Types.h"

#include <functional>
#include <vector>

namespace Kivo::Framework {
class MenuContextMenu;
struct MenuInputState;
class MenuListTable;
} // namespace Kivo::Framework

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Application {
class MenuNameWindow;
}

namespace Kivo::Application::HadrelReport {

using Framework::MenuDrawObject;
using Framework::MenuListDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

// A command to the controller; nothing while it does not exist.
void SendMaster(u32 command, u64 argument = 0);

// A signed value as a window-message argument.
inline u64 Signed(i64 v) {
    return static_cast<u64>(v);
}

// The window's draw object of a pane hash (the dummy object when there is none).
Framework::MenuDrawObject* Find(const Framework::MenuWindow* w, u32 hash);
Framework::MenuDrawObject* ObjectOf(const Framework::MenuWindow* w, const ks::lyt::PaneBase* pane);

// The table behind a list draw object; null for anything else.
Framework::MenuListTable* TableOf(Framework::MenuDrawObject* list);
int ItemCount(Framework::MenuDrawObject* list);
// The draw object of a row's child pane (the dummy object when there is none).
Framework::MenuDrawObject* ItemChild(const Framework::MenuWindow* w, Framework::MenuDrawObject* list, int item,
                                     u32 hash);
// The page feeds the list its input: the list takes none itself and its window answers no pointer.
Framework::MenuListTable* MakeInert(Framework::MenuDrawObject* list);

// Loads an entry of the encyclopedia's layout, logging the page that lacks it.
void LoadEntry(Framework::MenuWindow* w, int entry, const char* what);

bool PointerMode();
// The input a window is handed with its input message, else the menus' global input.
const Framework::MenuInputState& InputOf(const Framework::MenuWindow* w);
void PlaySound(u32 id);
bool FlagRow(int row);

// A named texture of the layout resources into an image object; false without one.
bool ShowNamedTexture(Framework::MenuDrawObject* o, const char* name, bool logMissing = false);

// An enabled plain item of a command row, answering `value`.
Framework::ContextMenuInfo CommandItem(i32 row, u16 value);

// One 0.03 step of a fade toward its target.
f32 StepToward(f32 value, f32 target);

// A page's pop-up menu and its items; the page's close takes the menu down with it.
struct PageContextMenu {
    Framework::MenuContextMenu* contextMenu = nullptr;
    std::vector<Framework::ContextMenuInfo> items;
    void DropContextMenu();
    // The first `count` items up at the pointer, the menu made once; it closes itself after a
    // choice. False without a menu window.
    bool PopupAtPointer(int count, std::function<void(i16)> onSelect);
};

// The name plates over a page's buttons: the pointer on a button opens its plate (sound 101) and
// leaving the button closes it softly. The page destroys them as it goes.
struct PagePlates {
    static constexpr int Max = 3;
    struct Plate {
        MenuNameWindow* window = nullptr;
        MenuDrawObject* button = nullptr;
        MenuDrawObject* other = nullptr; // a second button that opens it
        i32 text = 0;
        u8 open = 0;
    };
    Plate plates[Max];
    int count = 0;
    // A plate named by menu text `text`, placed at the screen place of `anchor` and opened by
    // `button`'s hover; its index, -1 when there is no room or no window.
    int Add(MenuDrawObject* button, MenuDrawObject* anchor, i32 text);
    void AlsoOpenedBy(int plate, MenuDrawObject* button);
    void SetText(int plate, i32 text);
    void Open(int plate);
    void Close(int plate);
    void CloseAll();
    // Once a frame: a plate whose button the pointer has left closes.
    void Step();
    void Destroy();
};

// The list's cursor and top row, kept while another page covers the list.
void SaveListPlace(MenuDrawObject* list, i32& cursor, i32& top);

// The page's input to its list: decide gives the page the cursor row; anything else moves the
// list, and a moved cursor is given on when `reportMove`. Event 0: nothing for the page.
struct ListStep {
    u64 event = 0;
    i64 row = -1;
};
ListStep FeedList(MenuDrawObject* list, const Framework::MenuInputState& in, bool reportMove);

// The arms a text page's procedure shares: its draw pass feeds the text listener, its opening
// shows the entry and binds the back button, its close drops the pop-up menu. False for others.
template <class TextPage> bool TextPageMessage(TextPage& page, u32 id) {
    switch (id) {
    case Id::DrawPass:
        page.AttachListener();
        return true;
    case Id::OpenStarted:
        page.flags |= Flags::Active;
        MenuWindow::SetInputEnable(&page, true);
        page.OnShow();
        SendMaster(27, 10038);
        return true;
    case Id::CloseStarted:
        page.DropContextMenu();
        return true;
    default:
        return false;
    }
}

} // namespace Kivo::Application::HadrelReport
