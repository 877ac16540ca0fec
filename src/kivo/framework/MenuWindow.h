#pragma once
// Menu windows: the nodes of the four menu layer trees. Every event reaches a window as a
// message passed to its procedure; game windows switch over the message id.
#include "common/Types.h"

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ks::lyt {
class Instance;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Framework {

struct WindowMsg {
    u32 id = 0;
    u64 param1 = 0;
    u64 param2 = 0;
    u64 param3 = 0;
};

// Ids the framework itself sends. Game windows add ids of their own above these.
namespace WindowMsgId {
enum : u32 {
    Create = 1,
    Destroy = 2,
    Update = 4,
    Draw = 5,
    OpenStarted = 6,
    CloseStarted = 7,
    OpenFinished = 8,
    CloseFinished = 9,
    DrawPass = 10,
    Activated = 11,
    Deactivated = 12,
    Input = 13,
    InputAnimating = 14,
    FocusGained = 15,
    FocusLost = 16,
    ListEvent = 17,
    CellClipQuery = 18,
    MoveProgress = 19,
    FadeFinished1 = 22,
    FadeFinished2 = 23,
    LateDrawPass = 24,
    InputDeviceChanged = 25,
    CursorHalfWay = 26,
    CursorArrived = 27,
    Command = 28,
};
} // namespace WindowMsgId

namespace MenuWindowFlags {
inline constexpr u32 Updated = 0x1;
inline constexpr u32 Active = 0x2;
inline constexpr u32 Enabled = 0x4;
inline constexpr u32 UpdateEachFrame = 0x8;
inline constexpr u32 LayerRoot = 0x10;
inline constexpr u32 Open = 0x20;
inline constexpr u32 HasFocus = 0x40;
inline constexpr u32 InputCapable = 0x80;
inline constexpr u32 Transition = 0x100;
inline constexpr u32 ListEdgeShading = 0x200;
// The same bit asks for the post-draw message once the window's children are drawn.
inline constexpr u32 PostDraw = 0x200;
inline constexpr u32 CursorOwned = 0x400;
inline constexpr u32 ClosedForGood = 0x800;
inline constexpr u32 DestroyOnClose = 0x1000;
inline constexpr u32 StopWhenClosed = 0x2000;
inline constexpr u32 FromFactory = 0x4000;
inline constexpr u32 AlwaysUpdated = 0x8000;
inline constexpr u32 AcceptsInput = 0x10000;
inline constexpr u32 LayoutPointer = 0x40000;
} // namespace MenuWindowFlags

namespace MenuWindowState {
enum : u8 { Parked = 0x2, OnModalStack = 0x4 };
} // namespace MenuWindowState

class MenuWindow;
struct MenuDrawState;
class MenuDrawObjectList;
class MenuDrawObject;

using MenuWindowProc = u64 (*)(MenuWindow* window, const WindowMsg& msg);
using MenuDrawStateFn = void (*)(MenuDrawState& state, MenuWindow* window, f32 level);

// The open/close transition and the move use the same record; each reads its own fields.
struct MenuWindowAnim {
    enum : u16 { KindSlide = 0x1, KindCustom = 0x2, KindFade = 0x8000 };
    enum : u8 { None = 0, Opened = 1, Closed = 2, Opening = 3, Closing = 4 };

    u32 duration = 0;
    u32 startFrame = 0;
    f32 progress = 0.0f;
    std::string openName;
    std::string closeName;
    // Transition.
    u16 kind = 0;
    u16 durationMs = 0;
    i16 slideX = 0;
    i16 slideY = 0;
    MenuDrawStateFn custom = nullptr;
    // Move.
    i32 x0 = 0;
    i32 y0 = 0;
    i32 dx = 0;
    i32 dy = 0;
    u8 state = 0; // transition: None..Closing; move: ease kind
    u8 direction = 0;
    u8 reverse = 0;
    f32 level = 0.0f;
};

struct MenuDrawState {
    f32 x = 0, y = 0, width = 0, height = 0;
    u64 reserved = 0;
    f32 width2 = 0, height2 = 0;
    u32 alpha = 255;
    MenuWindow* window = nullptr;
    f32 shiftX = 0, shiftY = 0;
    f32 scaleX = 1, scaleY = 1;
    f32 extra[3] = {};
    u32 flags = 0;
    // What draw objects record with: the brightness factor beside `alpha` (0-255 each), the
    // colour state (packed, red lowest) and the screen transform of the window (null: none).
    u32 brightness = 255;
    u32 color = 0xFFFFFFFFu;
    u32 color2 = 0xFFFFFFFFu;
    const f32* matrix = nullptr;
    // The scissor the state draws under (menu units; null: the whole menu space) and how often
    // a draw has lifted it.
    const f32* clip = nullptr;
    i32 clipSuspend = 0;
};

// Lifts the state's clip (the first lift opens the scissor to the whole menu space) or, with
// `resume`, puts it back once every lift is undone.
void SuspendClip(MenuDrawState& state, Ov::Graphics::CommandContext& context, bool resume);

// What a window's children read while it is drawn: its transform of the menu space (its own
// about its centre after its parent's), that transform as the world sees it, its clip rectangle
// and screen place (menu units), the pair of opacities it hands on and its clip mode.
struct MenuWindowDrawRecord {
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 clip[4] = {};
    f32 screenX = 0, screenY = 0;
    u32 opacity[2] = {255, 255};
    u8 transformed = 0;
    u8 clipMode = 1;
};

// Any record whose second and third words are passed on as param1 and param2.
struct MenuWindowArg {
    u64 head = 0;
    u64 param1 = 0;
    u64 param2 = 0;
};

class MenuWindow {
public:
    MenuWindow();
    virtual ~MenuWindow();
    // Whether a window is still alive (made and not yet destroyed): for a window that keeps a
    // pointer to another one outside the tree, whose owner may have gone first. Compares the
    // pointer only; it never reads the window.
    static bool IsLive(const MenuWindow* w);
    // The serial of the live window at that address; 0 when none lives there.
    static u64 LiveSerial(const MenuWindow* w);
    // How many windows are alive.
    static u64 LiveCount();
    virtual void OnInputDeviceChanged(const WindowMsg& msg);
    virtual void SetTaggedDrawObjectsVisible(bool visible, int tag);

    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;
    // Windows live in the menu memory area (NewMenuWindow); deleting one gives its block back to
    // the pool that holds it.
    static void operator delete(void* p);

    void Initialize(int workBufferSize, MenuWindowProc proc, const MenuWindowArg* arg);
    // Delivers through the procedure; a window without one ignores every message.
    u64 Send(const WindowMsg& msg);
    u64 Send(u32 id, u64 p1 = 0, u64 p2 = 0, u64 p3 = 0) { return Send(WindowMsg{id, p1, p2, p3}); }

    void SetOpenAnimName(const char* name) { transition.openName = name; }
    void SetCloseAnimName(const char* name) { transition.closeName = name; }
    void SetCloseAnim(const char* name) { transition.closeName = name != nullptr ? name : "MenuWindowClose"; }
    void SetInputAccept(bool accept);
    // The hide flag is flag 0x10000, the window's input switch: a window that is done with its
    // input clears it (the layout instances here keep no offsets to clear with it).
    void SetHideFlag(bool set) { SetInputAccept(set); }
    void SetPriority(u8 p);
    // Draw objects the window keeps up to date, by kind: kind-0 texts are laid out again when the
    // window opens or its input device changes (their button glyphs follow the device). An
    // entry keeps its kind unless that kind is 1. The list goes with the window's draw objects.
    void RegisterDrawObject(MenuDrawObject* drawObject, const int* kind);
    void RelayoutRegisteredTexts();
    // Panes tagged for an input device shown or hidden for the current input source: 1001 all
    // but the pad, then 1002 the pointer only, or else 1003 all but the pointer.
    void ApplyDeviceVisibility();
    // The layout's pointer record back to no pointer; nothing without a layout.
    void ResetLayoutPointerInput();

    // Tree.
    static void AddChild(MenuWindow* parent, MenuWindow* child);
    static void RemoveChild(MenuWindow* parent, MenuWindow* child);
    static void SetOpenTree(MenuWindow* window);
    // Opening and closing.
    static bool Open(MenuWindow* root, MenuWindow* window, const MenuWindowArg* param);
    static void OpenWithParam(MenuWindow* root, MenuWindow* window, const MenuWindowArg* param);
    static bool StartTransition(MenuWindow* window, const MenuWindowArg* param, bool open);
    static bool StartWindowAnim(MenuWindowAnim& transition, MenuWindow* window);
    static void StartClose(MenuWindow* window);
    static int SoftClose(MenuWindow* window, bool destroy);
    static int Hide(MenuWindow* window, bool immediate);
    static bool Close(MenuWindow* window);
    static void Destroy(MenuWindow* window);
    // For a teardown: closes the window, and deletes it at once when no tree holds it (a closed
    // window outside every tree is reached by no later removal).
    static void DestroyAtTeardown(MenuWindow* window);
    static bool DestroyTree(MenuWindow* window);
    static void Delete(MenuWindow* window);
    static bool RemoveClosedChildren(MenuWindow* window);
    // Opens the window again under layer 0's root; the open's result. The focus looks follow and
    // a running layout takes its current state again.
    static bool ReopenOnLayer0(MenuWindow* window, const MenuWindowArg* param);
    static void ReopenOnLayer1(MenuWindow* window);
    static void ReopenOnLayer2(MenuWindow* window, const MenuWindowArg* param);
    static void OpenOnLayer2(MenuWindow* window, const MenuWindowArg* param);
    // Activation.
    static void SetEnable(MenuWindow* window, bool enable);
    static void ActivateTree(MenuWindow* window, const WindowMsg& msg);
    static void SetInputEnable(MenuWindow* window, bool enable);
    // Per frame.
    static bool UpdateTransition(MenuWindow* window);
    static bool ComputeDrawState(MenuDrawState& state, MenuWindow* window);
    static void StartMove(MenuWindowAnim& move, MenuWindow* window, int x, int y, int durationMs, int ease);
    static void SetScreenPosition(MenuWindow* window, int x, int y);

    u32 transitionState() const { return transition.state; }

    // Position and size; a layout's root pane follows when any of them differs from it.
    void SetRect(int x, int y, int w, int h);
    // The layout's root pane placed at (px, py), marked for re-layout only when it moves;
    // nothing without a layout.
    void PlaceLayoutRoot(f32 px, f32 py);

    // Flag 0x2, and input on the layout's root pane to match.
    void SetActive(bool active);
    // The layout drawn or not (its instance's hidden flag); nothing without a layout.
    void SetLayoutShown(bool shown);
    bool IsLayoutShown() const;
    // The layout's input: its panes take the pointer only while its root takes input. Switching
    // it off drops the pointer the layout had; nothing without a layout.
    void SetLayoutInput(bool on);
    bool LayoutTakesInput() const;
    // Layout animations by name on the root pane tree (tree) or the root pane alone; nothing
    // without a layout.
    void StartLayoutAnim(const char* name, bool tree);
    int PlayLayoutAnim(const char* name, bool tree);
    bool HasAnim(const char* name, bool tree) const;
    // The longest animation of that name over the layout's panes; -1 when none has it (or
    // there is no layout).
    f32 GetLayoutAnimLength(const char* name) const;
    // The named animation of the layout's tree set to `frame`.
    void SetLayoutAnimFrame(const char* name, f32 frame);
    void StopLayoutAnim(const char* name, bool tree);
    // The layout's automatic animations (those marked to play by themselves) started from their
    // beginning on every pane: what a window does as it opens.
    void startAutoAnim();
    // The named animation started again at `rate` on every pane of this window's layout that has
    // it, then on the child windows' layouts, depth first.
    void RestartAnimTree(const char* name, f32 rate);
    // The draw state again and the layout's animations evaluated at once.
    void RefreshLayout(bool resetTimeStep);

    // Builds a layout instance of menu layout `layoutId` (the resource manager's table) keeping
    // root child `arg` when the root has several (its variants), and one draw object per pane;
    // the window takes the root pane's place and size. A missing id or a
    // full instance table leaves the window without a layout (false).
    bool LoadLayout(int layoutId, int arg);
    // The loaded layout's instance; null without one or once the instance is gone.
    ks::lyt::Instance* GetLayoutInstance() const;
    // The file of that name (exactly, by its name hash) in the ARC archive the window's layout was
    // built from; null without a layout, for a layout that is not an archive, or when absent.
    const void* FindLayoutArchiveFile(const char* name, u32* size = nullptr) const;
    void ReleaseLayout();

    // The draw object of the pane with that name hash; the shared dummy on a miss.
    static MenuDrawObject* FindDrawObject(const MenuDrawObjectList* list, u32 hash);
    MenuDrawObject* FindDrawObject(u32 hash) const { return FindDrawObject(drawObjects, hash); }

    // Each window made gets its own serial (never 0), so a reference can tell it from a later
    // window at the same address.
    const u64 serial;
    MenuWindowAnim transition;
    MenuWindowAnim move;
    f32 x = 0, y = 0, width = 480, height = 270;
    MenuWindow* nextSibling = nullptr;
    MenuWindow* prevSibling = nullptr;
    MenuWindow* firstChild = nullptr;
    MenuWindow* lastChild = nullptr;
    i32 childCount = 0;
    MenuWindow* parent = nullptr;
    MenuWindowProc procedure = nullptr;
    void* workBuffer = nullptr;
    const void* inputContext[2] = {};
    u8 alpha = 255;
    u8 colorLevel = 255;
    u8 priority = 90;
    u8 visitParity = 0;
    u8 lastTransitionMsg = 0;
    u8 stateFlags = MenuWindowState::Parked;
    u32 flags = MenuWindowFlags::AcceptsInput;
    MenuDrawState drawState;
    u8 hover = 0;
    // The window's draw objects, built from its layout or its parts data; released with it.
    MenuDrawObjectList* drawObjects = nullptr;
    // The handle of the layout instance LoadLayout registered: slot -1 without one.
    i32 layoutSlot = -1;
    u32 layoutSerial = 0;
    // Drawing: the window scissored to its clip rectangle (relative to the window, menu units;
    // an empty one is the window's own), its children asking for the same, its layout drawn over
    // its children, and the draw record its children read while it is drawn.
    u8 clipSelf = 0;
    u8 clipsChildren = 0;
    u8 layoutAfterChildren = 0;
    u8 deferredLayout = 0;
    f32 clipRect[4] = {};
    const MenuWindowDrawRecord* drawRecord = nullptr;
    std::map<MenuDrawObject*, i32> registeredDrawObjects;
    // Something the window owns and deletes with itself.
    struct Extension {
        virtual ~Extension() = default;
    };
    std::unique_ptr<Extension> extension;

private:
    bool LoadLayoutPanes(int layoutId, int arg);
    void insertByPriority(MenuWindow* child);
    void unlink(MenuWindow* child);
};

// Run by the layout load once the window's draw objects exist: its self-updating texts are laid
// out and registered (kind 0), and so are its panes tagged 2010 (kind 1). A button named in the
// window kind's decoration rows (the menu data's named entries) takes the row's label (child
// tagged 2002), icon (2001, through the icon table) and second label (2003).
void DecorateWindowButtons(MenuWindow* window);
// The window kind of a layout: the pack of ids 0-18, or the pack a later layout's name begins
// with; "none" for neither.
const char* WindowKindName(int layoutId);

// The named animation started on (set to `frame` in) the layout of the window and of every window
// below it, children in list order, depth first.
void StartAnimInWindowTree(MenuWindow* window, const char* name);
void StopAnimInWindowTree(MenuWindow* window, const char* name);
void SetAnimFrameInWindowTree(MenuWindow* window, const char* name, f32 frame);

// A checked reference to a window kept outside its tree: it answers null once that window is
// destroyed, even when a new window has taken its address.
struct MenuWindowRef {
    MenuWindow* window = nullptr;
    u64 serial = 0;

    MenuWindowRef() = default;
    MenuWindowRef(MenuWindow* w) : window(w), serial(w != nullptr ? w->serial : 0) {}
    MenuWindow* Get() const { return window != nullptr && MenuWindow::LiveSerial(window) == serial ? window : nullptr; }
    template <class T> T* As() const { return static_cast<T*>(Get()); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = MenuWindowRef{}; }
};

// Windows taken off the screen for a while (not drawn, no input) and given back later, each only
// while it still lives and is still open.
class MenuWindowPutAway {
public:
    // False for a window that is missing or not shown. A held window shown again goes again.
    bool Add(MenuWindow* w);
    bool Holds(const MenuWindow* w) const;
    bool Empty() const { return entries.empty(); }
    void RestoreAll();
    // Forgets the windows without giving them back (they are going with their screen).
    void Clear() { entries.clear(); }

private:
    struct Entry {
        MenuWindowRef ref;
        bool hadInput = false;
    };
    std::vector<Entry> entries;
};

class MenuWindowWrap : public MenuWindow {
public:
    MenuWindowWrap() = default;
    virtual u64 Procedure(const WindowMsg& msg) = 0;

    void Open(u64 ownerValue, const MenuWindowArg* arg);
    static u64 DefaultProcedure(MenuWindow* window, const WindowMsg& msg);

    i32 pendingFadeNotice = 0;
    u64 owner = 0;
};

namespace MenuUtil {
// The focused look of one window's layout: its window panes tagged 4000 swap their frame
// images ("bt_parts06"/"bt_parts05" focused, "bt_parts02"/"bt_parts_03" not), its buttons
// tagged 1001 take the pad highlight unless the focus lies on a modal window above them.
void UpdateActiveState(MenuWindow& window, MenuWindow* focus);
} // namespace MenuUtil

// Allocates a window in the menu memory area and constructs it; null when the area is out.
void* AllocateMenuWindow(u64 size, u64 alignment);
template <class T, class... Args> T* NewMenuWindow(Args&&... args) {
    void* block = AllocateMenuWindow(sizeof(T), alignof(T) > 8 ? 16 : 8);
    if (block == nullptr) return nullptr;
    T* w = new (block) T(static_cast<Args&&>(args)...);
    return w;
}

} // namespace Kivo::Framework
