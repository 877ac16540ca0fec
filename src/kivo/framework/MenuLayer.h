#pragma once
// The four menu layers, their focus stacks, input and context window lists, the global modal
// stack and the per-frame update that decides which window gets the frame's input.
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
namespace ksGraphics {
class KestoGraphicsManager;
}
} // namespace Ov::Graphics

namespace Kivo::Framework {

struct MenuFocusStack {
    MenuWindow* focus = nullptr;
    MenuWindow* entries[16] = {};
    MenuWindow* rememberedFocus = nullptr;
    i32 count = 0;
    i8 skipFrames = 0;
};

template <int N> struct MenuWindowList {
    MenuWindow* entries[N] = {};
    i32 count = 0;
};
using MenuInputWindowList = MenuWindowList<32>;
using MenuContextWindowList = MenuWindowList<16>;
using MenuPopupWindowList = MenuWindowList<32>;

struct MenuModalStack {
    MenuWindow* top = nullptr;
    MenuWindow* entries[16] = {};
    i32 count = 0;
    i32 skipFrames = 0;
    u8 skipFocusOnce = 0;
};

struct MenuLayerRoot {
    MenuWindow* root = nullptr;
    i32 layer = 0;
    u8 parity = 0;
};

struct MenuSystem {
    MenuLayerRoot roots[4];
    u32 frameCounters[4] = {};
    u32 currentFrame = 0;
    u8 currentLayer = 0;
    u8 visitParity = 0;
    u8 updating = 0;
    u8 inputMode = 0; // 0 initial, 1 pad, 2 second device, 3 pointer
    u8 glyphMode = 0; // 1 pad, 2 second device
    u8 deviceRefresh = 0;
    MenuFocusStack focus[3];
    MenuInputWindowList inputWindows[3];
    MenuContextWindowList contextWindows[3];
    MenuModalStack modal;
    MenuPopupWindowList popups; // windows that cover the system buttons while shown
    u8 firstDraw = 1;           // the next draw is the first since the start-up
    // The controller's state word: 0x10 while a pop-up window (a message) is listed.
    u32 controllerState = 0;
    u8 initialized = 0;
};
// The menu controller's state word; null before the menu system is set up.
const u32* GetMenuControllerState();
constexpr u32 MenuControllerMessageShown = 0x10;

extern MenuSystem g_menuSystem;

// The focus record of the current input layer.
MenuFocusStack& CurrentFocusStack();

void InitMenuSystem();
// The frame's menu input record, which windows without one of their own read.
MenuInputState* GetMenuInputState();
// The same record under the name the menus know it by.
MenuInputState* GetMenuGlobalState();
// Deletes the four layer trees and empties every record.
void ShutdownMenuSystem();
// Each layer root that closes at once is destroyed with its tree (one that refuses stays), the
// focus, modal and input records of the current layer are emptied and every layout instance
// goes.
void ResetMenuLayers();
MenuLayerRoot* GetMenuRootWindow(int layer);
// Opens a window as a child of menu layer 0's root; a null window is left alone.
void OpenUnderMenuRoot(MenuWindow* w);
void VisitMenuWindowTree(MenuWindow* window, const WindowMsg* msg);

void UpdateMenuLayer(int layer, bool withInput, bool hold);
// The three messages each drawn window takes (param3 the command context): before it draws (10),
// its drawing (5) and, for windows that ask for it (flag 0x200), after its children (24).
struct MenuDrawMessages {
    WindowMsg preDraw, draw, postDraw;
};
// One window and its subtree in tree order; a window not shown skips its subtree. Each window
// composes its transform, opacities and clip rectangle with its parent's draw record; a window
// without a parent starts from `parentMatrix`.
void DrawWindowTree(MenuWindow* window, Ov::Graphics::CommandContext& context, const MenuDrawMessages& messages,
                    const f32 parentMatrix[16]);
// For the window and everything below it: each window with flag 0x2 adds its transition flag,
// and 1 more while its transition opens or closes.
int CountTransitioningWindows(const MenuWindow* window);

// The menu's view transforms: the screen scale and offset that take the 480 by 270 menu space
// onto -1..1, an identity (the view and the roots' parent matrix) and the projection; the lens
// the menus draw through is projection x scale x offset.
struct MenuViewTransforms {
    f32 screenScale[16];
    f32 screenOffset[16];
    f32 identity[16];
    f32 projection[16];
    f32 vectors[4][4];
    f32 lens[16];
};
MenuViewTransforms MakeMenuViewTransforms();
inline MenuViewTransforms g_menuViews = MakeMenuViewTransforms();
// Multiplies rows 0, 1 and 2 of a column-major matrix by a, b and c; answers m.
f32* ScaleMatrixRows(f32 m[16], f32 a, f32 b, f32 c);
// The menu's projection values: the depth pair's first value, the depth step, the x scale, the
// half width and half height of the menu space (which the screen scale divides by), the y scale,
// the depth range and w.
inline constexpr f32 MenuProjectionValues[8] = {4096.0f, 1.0f, 1.0f, 240.0f, 135.0f, 1.0f, 16777215.0f, 1.0f};
// x and y by their scales, depth by one step over the range, w as given.
void BuildMenuProjection(f32 out[16], const f32 values[8]);

// Set while the first menu draw of the program draws a layer with no window in transition; the
// count of windows drawn meanwhile is its companion.
inline u8 g_menuFreshLayer = 0;
inline u32 g_menuFreshLayerWindows = 0;
// One layer: its drawing state, then its window tree; `firstDraw` for the program's first.
void DrawMenuLayer(Ov::Graphics::CommandContext& context, MenuLayerRoot& layer, bool firstDraw = false);
// The opacity a window is shown with: its own (with its transition) under its parents'; 255 for
// a layer root.
u32 WindowOpacity(const MenuWindow* w);
// The frame's menu drawing: layers 0 to 3 in turn, then the lens back for what draws after.
void DrawMenuLayers(Ov::Graphics::CommandContext& context);
void DrawMenuWindows(Ov::Graphics::CommandContext& context);
void UpdateLayerWindows(MenuLayerRoot& layer, bool inputPass, bool hold);
// A window's own layout (MenuWindow::LoadLayout): stepped with the window's frame, its alpha
// from the window's draw state; noted when the window draws, and the noted layouts queued with
// the graphics manager once the menus have drawn.
void StepWindowLayout(MenuWindow* w);
// A drawn window's layout is recorded where the window draws (a layout draw between its
// procedure's sprites and its record objects'), so windows keep their tree order either way.
void NoteWindowLayoutDrawn(const MenuWindow* w, Ov::Graphics::CommandContext& context);
// The frame's menus go into a list of their own over `target`; it runs after the screen's
// layouts (the title's among them), so the menus lie over them. `underMenus`, when given, is
// called with the list first: what it records sees the whole picture but no menu. `besideMenus`,
// when given, is called with the list just before the menus and again just after them (`after`
// true), so what it draws lies over the screen's layouts, and then over the menus as well.
using MenuListHook = void (*)(Ov::Graphics::CommandContext& context, bool after);
void RecordMenuWindows(Ov::Graphics::Texture* target,
                       void (*underMenus)(void* object, Ov::Graphics::CommandContext& commands,
                                          Ov::Graphics::Texture* screen) = nullptr,
                       void* object = nullptr, MenuListHook besideMenus = nullptr);
void QueueMenuWindowLayouts(Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics);
void ReleaseMenuDrawList();
// The lens of the menu space (480 by 270) and the one layouts are drawn through.
void UseMenuSpaceLens(Ov::Graphics::CommandContext& context);
void UseLayoutLens(Ov::Graphics::CommandContext& context);
void UpdateInputDeviceMode();
void DispatchMenuInput(bool hold);
// The window's layout takes the frame's pointer when the window asks for it (flag 0x40000) and
// the pointer is the input source; otherwise it sees no pointer.
void FeedLayoutInput(MenuWindow* w);

void PushMenuFocus(MenuFocusStack& f, MenuWindow* w);
void PopMenuFocus(MenuFocusStack& f, MenuWindow* w);
void RemoveFromFocusStack(MenuFocusStack& f, MenuWindow* w, bool topmostOnly);
void PushModalWindow(MenuModalStack& m, MenuWindow* w);
void RemoveModalWindow(MenuModalStack& m, MenuWindow* w);
void SetModalTop(MenuModalStack& m, MenuWindow* w, bool returning);
void RemoveFromWindowStack(MenuModalStack& m, MenuWindow* w, bool topmostOnly);
void AddInputWindow(MenuWindow* w);
void RemoveInputWindow(MenuWindow* w);
void RegisterContextWindow(MenuWindow* w);
template <int N> void RemoveWindowFromList(MenuWindowList<N>& list, MenuWindow* w);
void RefreshActiveState();

// Appends the window to the pop-up window list (once; a full list keeps what it has), or takes
// out every occurrence; then tells the listener whether the list is now empty.
void UpdatePopupWindowList(MenuWindow* w, bool remove);
bool IsPopupWindow(const MenuWindow* w);
// The resident system-button window follows the list through this (null: nobody listens).
extern void (*g_popupWindowListChanged)(bool empty);

// The window system's part of a window's end: no record may keep pointing at it.
void ForgetMenuWindow(MenuWindow* w);

} // namespace Kivo::Framework
