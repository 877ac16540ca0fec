// Small routines every encyclopedia page uses: talking to the controller, finding its draw
// objects by pane hash, list rows and their children, sounds and command-row items.
#pragma once

#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "common/Types.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Application::HadrelReport {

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

} // namespace Kivo::Application::HadrelReport
