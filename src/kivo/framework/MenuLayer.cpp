#include "kivo/framework/MenuLayer.h"

#include "kivo/framework/MenuInputLayer.h"

#include "kivo/application/math/GameMath.h"
#include "kivo/framework/LytGlobalEventHandler.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayoutInstance.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Kivo::Framework {

MenuSystem g_menuSystem;

namespace {

using namespace MenuWindowFlags;

// The layer roots keep their layer index and take no other message.
u64 RootProcedure(MenuWindow* w, const WindowMsg& msg) {
    if (msg.id != WindowMsgId::Create) return 0;
    if (w->workBuffer != nullptr) std::memcpy(w->workBuffer, &msg.param1, 4);
    w->flags |= Enabled | Active;
    w->flags |= 0x30;
    if (ks::lyt::Instance* instance = w->GetLayoutInstance())
        if (ks::lyt::RootPane* root = instance->getRootPane()) {
            ks::lyt::SetPaneInputEnable(*root, true);
            if (ks::lyt::PaneBase* first = root->getFirstChild()) ks::lyt::SetPaneInputEnable(*first, true);
        }
    return 0;
}

template <int N> void CollapseDuplicates(MenuWindow* (&entries)[N], i32& count) {
    i32 out = 0;
    for (i32 i = 0; i < count; ++i)
        if (out == 0 || entries[out - 1] != entries[i]) entries[out++] = entries[i];
    for (i32 i = out; i < count; ++i)
        entries[i] = nullptr;
    count = out;
}

template <int N> void RemoveEntries(MenuWindow* (&entries)[N], i32& count, MenuWindow* w, bool topmostOnly) {
    for (i32 i = count - 1; i >= 0; --i) {
        if (entries[i] != w) continue;
        for (i32 j = i; j + 1 < count; ++j)
            entries[j] = entries[j + 1];
        entries[--count] = nullptr;
        if (topmostOnly) break;
    }
    CollapseDuplicates(entries, count);
}

template <int N> void AppendDroppingOldest(MenuWindow* (&entries)[N], i32& count, MenuWindow* w) {
    if (count >= N) {
        for (i32 i = 0; i + 1 < N; ++i)
            entries[i] = entries[i + 1];
        count = N - 1;
    }
    entries[count++] = w;
}

void DeliverInput(MenuWindow* v, const WindowMsg& msg) {
    v->inputContext[1] = &g_menuInputState;
    FeedLayoutInput(v);
    v->Send(msg);
    v->inputContext[1] = nullptr;
}

void DeliverInputToHolder(MenuWindow* v, const WindowMsg& msg) {
    DeliverInput(v, msg);
    v->inputContext[0] = nullptr;
}

void LoseFocus(MenuWindow* old, MenuWindow* taker) {
    old->Send(WindowMsgId::FocusLost, reinterpret_cast<u64>(taker));
    old->flags &= ~HasFocus;
    old->ResetLayoutPointerInput();
}

void ResetFocusWindowPointer() {
    if (MenuWindow* focus = CurrentFocusStack().focus) focus->ResetLayoutPointerInput();
}

void GainFocus(MenuWindow* w, u64 how) {
    w->Send(WindowMsgId::FocusGained, how);
    w->flags |= HasFocus;
}

} // namespace

MenuFocusStack& CurrentFocusStack() {
    const u8 layer = g_menuSystem.currentLayer;
    return g_menuSystem.focus[layer < 3 ? layer : 0];
}

MenuInputState* GetMenuInputState() {
    return &g_menuInputState;
}

MenuInputState* GetMenuGlobalState() {
    return &g_menuInputState;
}

void InitMenuSystem() {
    SetUpMenuState();
    MenuSystem& s = g_menuSystem;
    g_menuInputState = MenuInputState{};
    s.visitParity = 0;
    s.updating = 0;
    s.currentLayer = 0;
    s.firstDraw = 1;
    s.controllerState = 0;
    s.initialized = 1;
    g_menuViews = MakeMenuViewTransforms();
    for (int i = 0; i < 3; ++i) {
        s.focus[i] = MenuFocusStack{};
        s.inputWindows[i] = MenuInputWindowList{};
        s.contextWindows[i] = MenuContextWindowList{};
    }
    s.modal = MenuModalStack{};
    // The interface sounds join the layouts' global responses once.
    RegisterLytGlobalEventHandler();
    for (int i = 0; i < 4; ++i) {
        s.roots[i] = MenuLayerRoot{};
        s.frameCounters[i] = 0;
        MenuWindow* root = NewMenuWindow<MenuWindow>();
        if (root == nullptr) continue;
        const MenuWindowArg arg{0, u64(i), 0};
        root->Initialize(4, &RootProcedure, &arg);
        // A root holds its layer's windows and never sorts among windows itself.
        root->priority = 1;
        s.roots[i].root = root;
        s.roots[i].layer = i;
    }
}

void ShutdownMenuSystem() {
    ReleaseMenuState();
    for (MenuLayerRoot& r : g_menuSystem.roots) {
        MenuWindow* root = r.root;
        r.root = nullptr;
        if (root == nullptr) continue;
        if (MenuWindow::DestroyTree(root)) MenuWindow::Delete(root);
    }
    g_menuSystem = MenuSystem{};
    ReleaseMenuDrawList();
}

void ResetMenuLayers() {
    MenuSystem& s = g_menuSystem;
    for (MenuLayerRoot& r : s.roots) {
        MenuWindow* root = r.root;
        if (root == nullptr || !MenuWindow::Close(root)) continue; // a root that refuses stays
        root->Send(WindowMsgId::Destroy);
        if (MenuWindow::DestroyTree(root)) MenuWindow::Delete(root);
        r.root = nullptr;
    }
    s.visitParity = 0;
    s.updating = 0;
    CurrentFocusStack() = MenuFocusStack{};
    s.modal = MenuModalStack{};
    s.inputWindows[s.currentLayer < 3 ? s.currentLayer : 0] = MenuInputWindowList{};
    ClearLayoutInstances();
}

MenuLayerRoot* GetMenuRootWindow(int layer) {
    return layer >= 0 && layer < 4 ? &g_menuSystem.roots[layer] : nullptr;
}

void OpenUnderMenuRoot(MenuWindow* w) {
    if (w == nullptr) return;
    (void)MenuWindow::Open(g_menuSystem.roots[0].root, w, nullptr);
}

void VisitMenuWindowTree(MenuWindow* window, const WindowMsg* msg) {
    if (window == nullptr) return;
    window->Send(*msg);
    for (MenuWindow* c = window->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        VisitMenuWindowTree(c, msg);
        c = next;
    }
}

void UpdateMenuLayer(int layer, bool withInput, bool hold) {
    if (layer < 0 || layer > 3) return;
    MenuSystem& s = g_menuSystem;
    s.currentLayer = u8(layer);
    s.currentFrame = ++s.frameCounters[layer];
    MenuLayerRoot& l3 = s.roots[3];
    if (l3.root != nullptr) {
        s.visitParity = l3.parity;
        UpdateLayerWindows(l3, false, false);
        MenuWindow::UpdateTransition(l3.root);
        l3.parity = s.visitParity;
    }
    if (withInput) {
        // The pane under the pointer is found afresh by this frame's layouts.
        if (ks::lyt::ResponseManager* responses = ks::lyt::ResponseManager::getInstance())
            responses->setHoveredPane(nullptr, 0);
        UpdateInputDeviceMode();
        DispatchMenuInput(hold);
    }
    MenuLayerRoot& l = s.roots[layer];
    if (l.root == nullptr) return;
    s.visitParity = l.parity;
    UpdateLayerWindows(l, withInput, hold);
    MenuWindow::UpdateTransition(l.root);
    l.parity = s.visitParity;
}

namespace {

constexpr f32 MenuPerPointerUnit = 480.0f / 1920.0f;

struct LayerWalk {
    u8 parity;
    bool inputPass;
    bool hold;
    bool refresh;
    i32 px, py;
};

// Visits an unvisited window and its subtree; answers the sibling to visit next, read after the
// window's update so that a window attached meanwhile is visited too.
MenuWindow* VisitForUpdate(MenuWindow* w, const LayerWalk& k) {
    if (w->visitParity == k.parity) return w->nextSibling;
    const bool closed = (w->flags & ClosedForGood) != 0;
    if (closed && ((w->flags & AlwaysUpdated) != 0 || !k.hold)) {
        MenuWindow* next = w->nextSibling;
        if (MenuWindow::DestroyTree(w)) MenuWindow::Delete(w);
        return next;
    }
    w->hover = 0;
    if ((w->flags & Active) != 0)
        w->hover =
            f32(k.px) >= w->x && f32(k.px) < w->x + w->width && f32(k.py) >= w->y && f32(k.py) < w->y + w->height;
    w->flags |= Updated;
    if ((w->flags & UpdateEachFrame) != 0 && ((w->flags & AlwaysUpdated) != 0 || !k.hold)) {
        if (k.refresh) w->ApplyDeviceVisibility();
        // The draw objects step their moves and fades before the procedure sees the frame.
        if (w->drawObjects != nullptr) w->drawObjects->Update();
        w->Send(WindowMsgId::Update, k.inputPass ? 1 : 0);
        MenuWindow::ComputeDrawState(w->drawState, w);
        StepWindowLayout(w);
    }
    w->visitParity = k.parity;
    for (MenuWindow* c = w->firstChild; c != nullptr;)
        c = VisitForUpdate(c, k);
    return w->nextSibling;
}

} // namespace

namespace {

u32 MixOpacity(u32 a, u32 b) {
    return (a * b * 129u) >> 15;
}

constexpr f32 MenuWidth = 480.0f, MenuHeight = 270.0f;

void Translation(f32 out[16], f32 x, f32 y) {
    for (int i = 0; i < 16; ++i)
        out[i] = i % 5 == 0 ? 1.0f : 0.0f;
    out[12] = x;
    out[13] = y;
}

// The window's own transform of the menu space: scale, then the three rotations, about its
// centre moved by the pivot offset.
void OwnTransform(f32 out[16], const MenuDrawState& s) {
    const f32 cx = s.x + s.width * 0.5f, cy = s.y + s.height * 0.5f;
    f32 inner[16];
    Translation(inner, 0, 0);
    if ((s.flags & 2) != 0) ScaleMatrixRows(inner, s.scaleX, s.scaleY, 1.0f);
    if ((s.flags & 4) != 0) Kivo::Application::RotateMatrixYaw(inner, inner, s.extra[0]);
    if ((s.flags & 8) != 0) Kivo::Application::RotateMatrixPitch(inner, inner, s.extra[1]);
    if ((s.flags & 16) != 0) Kivo::Application::RotateMatrixRoll(inner, inner, s.extra[2]);
    f32 toCentre[16], fromCentre[16];
    const bool pivot = (s.flags & 1) != 0;
    Translation(toCentre, cx + (pivot ? s.shiftX : 0.0f), cy + (pivot ? s.shiftY : 0.0f));
    Translation(fromCentre, -cx, -cy);
    ks::math::mulMatrix44(out, toCentre, inner);
    ks::math::mulMatrix44(out, out, fromCentre);
}

// a ∩ b as {x, y, w, h}; an empty intersection is the zero rectangle.
void Intersect(f32 out[4], const f32 a[4], const f32 b[4]) {
    const f32 x0 = std::max(a[0], b[0]), y0 = std::max(a[1], b[1]);
    const f32 x1 = std::min(a[0] + a[2], b[0] + b[2]), y1 = std::min(a[1] + a[3], b[1] + b[3]);
    if (x1 <= x0 || y1 <= y0) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x1 - x0;
    out[3] = y1 - y0;
}

void PushScissor(Ov::Graphics::CommandContext& context, const f32 r[4], bool clip) {
    if (!clip) {
        context.PushVec4(0, 0, MenuWidth, MenuHeight);
        return;
    }
    const f32 x0 = std::clamp(r[0], 0.0f, MenuWidth), y0 = std::clamp(r[1], 0.0f, MenuHeight);
    const f32 x1 = std::clamp(r[0] + r[2], 0.0f, MenuWidth), y1 = std::clamp(r[1] + r[3], 0.0f, MenuHeight);
    context.PushVec4(x0, y0, x1 - x0, y1 - y0);
}

void SetLayoutRootOpacity(MenuWindow* w, u32 opacity) {
    ks::lyt::Instance* instance = w->GetLayoutInstance();
    if (instance == nullptr || instance->getRootPane() == nullptr) return;
    instance->getRootPane()->getParam()->getData().color[3] = static_cast<f32>(opacity) / 255.0f;
}

} // namespace

u32 WindowOpacity(const MenuWindow* w) {
    if (w == nullptr) return 255;
    if (w->parent == nullptr) return w->drawState.alpha;
    return MixOpacity(WindowOpacity(w->parent), w->drawState.alpha);
}

int CountTransitioningWindows(const MenuWindow* w) {
    if (w == nullptr) return 0;
    int n = 0;
    if ((w->flags & Enabled) != 0) {
        n += (w->flags & Transition) != 0 ? 1 : 0;
        const u8 state = w->transition.state;
        if (state == MenuWindowAnim::Opening || state == MenuWindowAnim::Closing) ++n;
    }
    for (const MenuWindow* c = w->firstChild; c != nullptr; c = c->nextSibling)
        n += CountTransitioningWindows(c);
    return n;
}

// A window is drawn while it is open and enabled and not closed for good; so is its subtree.
void DrawWindowTree(MenuWindow* w, Ov::Graphics::CommandContext& context, const MenuDrawMessages& messages,
                    const f32 parentMatrix[16]) {
    if ((w->flags & (Open | Enabled)) != (Open | Enabled) || (w->flags & ClosedForGood) != 0) return;
    MenuWindowDrawRecord record;
    w->drawRecord = &record;
    w->deferredLayout = 0;
    if (g_menuFreshLayer != 0) ++g_menuFreshLayerWindows;
    const MenuDrawState& state = w->drawState;
    const MenuWindowDrawRecord* p = w->parent != nullptr ? w->parent->drawRecord : nullptr;
    record.screenX = state.x;
    record.screenY = state.y;
    const f32 own[4] = {state.x, state.y, state.width, state.height};
    if (p == nullptr) {
        // A layer root: its rectangle is cleared, so its children clip to the menu space.
        if (own[2] > 0 && own[3] > 0) {
            std::memcpy(record.clip, own, sizeof own);
        } else {
            record.clip[2] = MenuWidth;
            record.clip[3] = MenuHeight;
        }
        record.opacity[0] = 255;
        record.opacity[1] = w->alpha;
        std::memcpy(record.matrix, parentMatrix, sizeof record.matrix);
        record.transformed = 0;
    } else {
        record.opacity[0] = MixOpacity(p->opacity[0], state.alpha);
        record.opacity[1] = MixOpacity(w->colorLevel, p->opacity[1]);
        SetLayoutRootOpacity(w, record.opacity[0]);
        record.clipMode = static_cast<u8>(1 + (w->parent->clipsChildren != 0 ? 1 : 0) + (w->clipSelf != 0 ? 1 : 0));
        const bool transforms = (state.flags & 0x1F) != 0;
        if (transforms) {
            f32 local[16];
            OwnTransform(local, state);
            ks::math::mulMatrix44(record.matrix, p->matrix, local);
            --record.clipMode;
        } else {
            std::memcpy(record.matrix, p->matrix, sizeof record.matrix);
        }
        record.transformed = transforms || p->transformed != 0 ? 1 : 0;
        f32 clip[4];
        if (w->clipRect[2] > 0 && w->clipRect[3] > 0) {
            const f32 mine[4] = {w->clipRect[0] + state.x, w->clipRect[1] + state.y, w->clipRect[2], w->clipRect[3]};
            Intersect(clip, p->clip, mine);
        } else {
            std::memcpy(clip, p->clip, sizeof clip);
        }
        Intersect(record.clip, clip, own);
    }
    ks::math::mulMatrix44(record.world, g_menuViews.identity, record.matrix);

    w->Send(messages.preDraw);
    PushScissor(context, record.clip, record.clipMode == 3);
    w->Send(messages.draw);
    if (w->layoutAfterChildren != 0 && w->GetLayoutInstance() != nullptr)
        w->deferredLayout = 1;
    else
        NoteWindowLayoutDrawn(w, context);
    // After the procedure's own drawing, the record objects record their sprites; under a wholly
    // transparent parent they have nothing to show.
    if (w->drawObjects != nullptr && record.opacity[0] != 0) {
        MenuDrawState drawn = state;
        drawn.alpha = record.opacity[0];
        drawn.brightness = record.opacity[1];
        // Record objects lie relative to their window: its place is their screen transform,
        // after whatever the window and its parents turn or scale.
        f32 place[16];
        Translation(place, std::trunc(state.x), std::trunc(state.y));
        f32 turned[16];
        if (record.transformed != 0) ks::math::mulMatrix44(turned, record.world, place);
        if (drawn.matrix == nullptr) drawn.matrix = record.transformed != 0 ? turned : place;
        w->drawObjects->Draw(context, drawn);
    }
    for (MenuWindow* c = w->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        DrawWindowTree(c, context, messages, record.matrix);
        c = next;
    }
    if ((w->flags & PostDraw) != 0) w->Send(messages.postDraw);
    if (w->deferredLayout != 0) {
        PushScissor(context, record.clip, record.clipMode == 3);
        NoteWindowLayoutDrawn(w, context);
        w->deferredLayout = 0;
    }
    w->drawRecord = nullptr;
}

void DrawMenuLayer(Ov::Graphics::CommandContext& context, MenuLayerRoot& layer, bool firstDraw) {
    // The layer's state, restored when the layer ends: alpha test over a reference of 5/255,
    // the plain blend, windows recorded in the 480 by 270 menu space in tree order, no depth test.
    static constexpr f32 none[4] = {0, 0, 0, 0};
    context.PushStateMask(32);
    context.SetStateFlag(16 | 256 | 2, false);
    context.SetStateFlag(4 | 128, true);
    context.SetTexture(4, none, none);
    context.PushColor(5.0f / 255.0f);
    context.PushVec4(0, 0, MenuWidth, MenuHeight);
    context.SetStateFlag(32, true);
    context.SetState13(0, 0);
    const MenuDrawMessages messages{
        {WindowMsgId::DrawPass, 0, 0, reinterpret_cast<u64>(&context)},
        {WindowMsgId::Draw, 0, 0, reinterpret_cast<u64>(&context)},
        {WindowMsgId::LateDrawPass, 0, 0, reinterpret_cast<u64>(&context)},
    };
    UseMenuSpaceLens(context);
    if (firstDraw) {
        g_menuFreshLayer = 1;
        g_menuFreshLayerWindows = 0;
        if (CountTransitioningWindows(layer.root) != 0) g_menuFreshLayer = 0;
    }
    const bool fresh = g_menuFreshLayer != 0;
    if (layer.root != nullptr) DrawWindowTree(layer.root, context, messages, g_menuViews.identity);
    if (firstDraw)
        nn::diag::LogVerbose(1, "menu: the first menu draw: layer %d %s", layer.layer,
                             fresh ? "drawn fresh" : "drawn with windows in transition");
    g_menuFreshLayer = 0;
    context.PushVec4(0, 0, MenuWidth, MenuHeight);
    context.PopStateMask();
}

void DrawMenuLayers(Ov::Graphics::CommandContext& context) {
    const bool first = g_menuSystem.firstDraw != 0;
    g_menuSystem.firstDraw = 0;
    for (MenuLayerRoot& r : g_menuSystem.roots)
        DrawMenuLayer(context, r, first && &r == &g_menuSystem.roots[0]);
    // Whatever draws after the menus takes the screen camera's last lens.
    UseLayoutLens(context);
    context.SetState13(1, 1);
}

f32* ScaleMatrixRows(f32 m[16], f32 a, f32 b, f32 c) {
    for (int col = 0; col < 4; ++col) {
        m[4 * col] *= a;
        m[4 * col + 1] *= b;
        m[4 * col + 2] *= c;
    }
    return m;
}

void BuildMenuProjection(f32 out[16], const f32 v[8]) {
    for (int i = 0; i < 16; ++i)
        out[i] = 0.0f;
    out[0] = v[2];
    out[5] = v[5];
    out[10] = v[6] != 0.0f ? v[1] / v[6] : 0.0f;
    out[15] = v[7];
}

MenuViewTransforms MakeMenuViewTransforms() {
    MenuViewTransforms t{};
    const f32* v = MenuProjectionValues;
    Translation(t.identity, 0, 0);
    // diag(1/240, -1/135, 0, 1): the menu space flipped onto -1..1, every sprite at depth 0.
    Translation(t.screenScale, 0, 0);
    t.screenScale[5] = -1.0f;
    t.screenScale[10] = 0.0f;
    ScaleMatrixRows(t.screenScale, 1.0f / v[3], 1.0f / v[4], 1.0f);
    Translation(t.screenOffset, -v[3], -v[4]);
    f32 pair[16], built[16];
    Translation(pair, 0, 0);
    pair[11] = v[0];
    pair[15] = v[7];
    BuildMenuProjection(built, v);
    ks::math::mulMatrix44(t.projection, pair, built);
    for (auto& vector : t.vectors) {
        vector[0] = vector[1] = vector[2] = 0.0f;
        vector[3] = 1.0f;
    }
    ks::math::mulMatrix44(t.lens, t.screenScale, t.screenOffset);
    ks::math::mulMatrix44(t.lens, t.projection, t.lens);
    return t;
}

void UseMenuSpaceLens(Ov::Graphics::CommandContext& context) {
    context.PushMatrixA(g_menuViews.lens);
    context.PushMatrixB(g_menuViews.identity);
    context.SetMatrix(g_menuViews.identity);
}

void UseLayoutLens(Ov::Graphics::CommandContext& context) {
    static constexpr f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    context.PushMatrixA(identity);
    context.PushMatrixB(identity);
    context.SetMatrix(identity);
}

void DrawMenuWindows(Ov::Graphics::CommandContext& context) {
    DrawMenuLayers(context);
}

void UpdateLayerWindows(MenuLayerRoot& layer, bool inputPass, bool hold) {
    MenuSystem& s = g_menuSystem;
    if (Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance()) {
        const MenuInputState& in = g_menuInputState;
        Ov::Graphics::GraphicsManager::PointerSummary& p = graphics->pointerSummary;
        p.x = in.pointer.x * MenuPerPointerUnit;
        p.y = in.pointer.y * MenuPerPointerUnit;
        p.wheel = in.pointer.wheel;
        p.kind = in.source == InputSourcePad ? 0 : in.source == 1 ? 5 : in.source == InputSourcePointer ? 4 : 0;
        p.isPointer = in.source == InputSourcePointer ? 1 : 0;
        for (int b = 0; b < 4; ++b)
            p.buttons[b] = (in.pointer.hold >> b) & 1u;
    }
    s.visitParity ^= 1;
    s.updating = 1;
    const LayerWalk k{s.visitParity, inputPass, hold, g_menuInputState.sourceChanged != 0 || s.deviceRefresh != 0,
                      // Windows lie in the 480 by 270 menu space; the pointer in its 1920 by 1080 space.
                      i32(g_menuInputState.pointer.x * MenuPerPointerUnit),
                      i32(g_menuInputState.pointer.y * MenuPerPointerUnit)};
    if (layer.root != nullptr) VisitForUpdate(layer.root, k);
    s.updating = 0;
}

void UpdateInputDeviceMode() {
    MenuSystem& s = g_menuSystem;
    const u16 src = g_menuInputState.source;
    const u8 old = s.inputMode;
    u8 mode = old;
    u8 glyph = s.glyphMode;
    switch (old) {
    case 0:
        if (src == 1)
            mode = 2, glyph = 2;
        else if (src == 0 || src == 2)
            mode = 1, glyph = 1;
        break;
    case 1:
        if (src == 1)
            mode = 2, glyph = 2;
        else if (src == 2)
            mode = 3;
        break;
    case 2:
        if (src == 0)
            mode = 1, glyph = 1;
        else if (src == 2)
            mode = 3;
        break;
    case 3:
        if (src == 0)
            mode = 1, glyph = 1;
        else if (src == 1)
            mode = 2, glyph = 2;
        break;
    default:
        break;
    }
    s.glyphMode = glyph;
    if (mode == old) return;
    s.inputMode = mode;
    const WindowMsg msg{WindowMsgId::InputDeviceChanged, mode, old, 0};
    for (MenuLayerRoot& r : s.roots)
        VisitMenuWindowTree(r.root, &msg);
}

void DispatchMenuInput(bool) {
    MenuSystem& s = g_menuSystem;
    MenuFocusStack& f = CurrentFocusStack();
    MenuModalStack& m = s.modal;
    if (g_menuInputState.source <= 1 && f.rememberedFocus != nullptr && f.rememberedFocus != f.focus)
        PushMenuFocus(f, f.rememberedFocus);
    MenuWindow* focus = f.focus;
    MenuWindow* target = m.count != 0 && m.top != nullptr ? m.top : focus;

    WindowMsg msg{WindowMsgId::Input, 0, 0, 0};
    bool blocked = false;
    for (MenuWindow* w = target; w != nullptr; w = w->parent) {
        if ((w->flags & (Active | InputCapable | AcceptsInput)) != (Active | InputCapable | AcceptsInput)) {
            blocked = true;
            break;
        }
        const bool onModal = (w->stateFlags & MenuWindowState::OnModalStack) != 0;
        if (m.skipFrames > 0) {
            if (onModal) {
                --m.skipFrames;
                return;
            }
            if (f.skipFrames > 0) {
                --f.skipFrames;
                return;
            }
        } else if (!onModal && f.skipFrames > 0) {
            --f.skipFrames;
            return;
        }
        if ((w->flags & Transition) != 0) {
            msg.id = WindowMsgId::InputAnimating;
            break;
        }
    }

    bool modalUp = m.count != 0;
    bool modalDelivered = false;
    if (modalUp) {
        if (m.top == nullptr) {
            modalDelivered = false;
        } else if (blocked || m.skipFrames != 0) {
            modalDelivered = true;
        } else {
            DeliverInputToHolder(m.top, msg);
            modalDelivered = true;
            if (m.count == 0) modalUp = false;
        }
        if (modalUp) {
            // Below a dialog no layout keeps a pointer it saw before.
            if (f.focus != nullptr && (f.focus->stateFlags & MenuWindowState::OnModalStack) == 0)
                f.focus->ResetLayoutPointerInput();
            const MenuInputWindowList& in = s.inputWindows[s.currentLayer < 3 ? s.currentLayer : 0];
            for (i32 i = 0; i < in.count; ++i)
                if (in.entries[i] != nullptr && in.entries[i] != f.focus) in.entries[i]->ResetLayoutPointerInput();
        }
    }
    if (!modalUp) {
        if (m.skipFocusOnce != 0) {
            m.skipFocusOnce = 0;
        } else {
            focus = f.focus;
            if (focus != nullptr && !blocked && f.skipFrames == 0) DeliverInputToHolder(focus, msg);
            MenuInputWindowList& in = s.inputWindows[s.currentLayer < 3 ? s.currentLayer : 0];
            for (i32 i = 0; i < in.count; ++i)
                if (in.entries[i] != nullptr && in.entries[i] != focus) DeliverInput(in.entries[i], msg);
        }
    }
    MenuContextWindowList& ctx = s.contextWindows[s.currentLayer < 3 ? s.currentLayer : 0];
    for (i32 i = 0; i < ctx.count; ++i) {
        MenuWindow* e = ctx.entries[i];
        if (e == nullptr) continue;
        if (modalDelivered && e == m.top) continue;
        if (!modalUp && e == f.focus) continue;
        DeliverInput(e, msg);
    }
}

void PushMenuFocus(MenuFocusStack& f, MenuWindow* w) {
    if (w == nullptr || f.focus == w) return;
    AppendDroppingOldest(f.entries, f.count, w);
    MenuWindow* old = f.focus;
    f.focus = f.rememberedFocus = w;
    if (old != nullptr) LoseFocus(old, w);
    GainFocus(w, 1);
    RefreshActiveState();
}

void PopMenuFocus(MenuFocusStack& f, MenuWindow* w) {
    if (w == nullptr) return;
    if (f.focus == w) {
        if (f.count > 0) f.entries[--f.count] = nullptr;
        MenuWindow* r = f.count > 0 ? f.entries[f.count - 1] : nullptr;
        f.focus = f.rememberedFocus = r;
        LoseFocus(w, r);
        if (r != nullptr) {
            GainFocus(r, 2);
            f.skipFrames = 3;
            KeepMenuCursorShown(5); // the cursor outlives the frames a focus change takes
        }
        RefreshActiveState();
    } else {
        RemoveFromFocusStack(f, w, true);
    }
    for (MenuWindow* c = w->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        PopMenuFocus(f, c);
        c = next;
    }
}

void RemoveFromFocusStack(MenuFocusStack& f, MenuWindow* w, bool topmostOnly) {
    RemoveEntries(f.entries, f.count, w, topmostOnly);
}

void RemoveFromWindowStack(MenuModalStack& m, MenuWindow* w, bool topmostOnly) {
    RemoveEntries(m.entries, m.count, w, topmostOnly);
}

void PushModalWindow(MenuModalStack& m, MenuWindow* w) {
    if (w == nullptr) return;
    w->stateFlags |= MenuWindowState::OnModalStack;
    if (m.top == w) return;
    bool present = false;
    for (i32 i = 0; i < m.count; ++i)
        present = present || m.entries[i] == w;
    if (!present) AppendDroppingOldest(m.entries, m.count, w);
    ResetFocusWindowPointer();
    if (m.top != nullptr) LoseFocus(m.top, w);
    GainFocus(w, 1);
    m.top = w;
    RefreshActiveState();
}

void RemoveModalWindow(MenuModalStack& m, MenuWindow* w) {
    if (w == nullptr) return;
    w->stateFlags &= ~MenuWindowState::OnModalStack;
    if (m.count != 0 && m.top == w) {
        m.entries[--m.count] = nullptr;
        CurrentFocusStack().skipFrames = 3;
        MenuWindow* next = nullptr;
        if (m.count == 0)
            m.skipFocusOnce = 1;
        else
            next = m.entries[m.count - 1];
        SetModalTop(m, next, true);
    } else {
        RemoveFromWindowStack(m, w, true);
    }
    // The press that closed the dialog is not seen again by the window below.
    MenuInputState& in = g_menuInputState;
    in.trigger &= ~in.hold;
    in.repeat &= ~in.hold;
    in.pointer.trigger &= ~in.pointer.hold;
    for (MenuWindow* c = w->firstChild; c != nullptr;) {
        MenuWindow* next = c->nextSibling;
        RemoveModalWindow(m, c);
        c = next;
    }
    if (m.skipFocusOnce != 0 && CurrentFocusStack().focus != nullptr)
        CurrentFocusStack().focus->Send(WindowMsgId::FocusGained, 2);
}

void SetModalTop(MenuModalStack& m, MenuWindow* w, bool returning) {
    ResetFocusWindowPointer();
    if (m.count != 0 && m.top != nullptr && m.top != w) LoseFocus(m.top, w);
    if (w != nullptr) {
        GainFocus(w, returning ? 2 : 1);
        m.top = w;
        if (returning) m.skipFrames = 3;
    } else {
        m.top = nullptr;
    }
    RefreshActiveState();
}

void AddInputWindow(MenuWindow* w) {
    MenuInputWindowList& l = g_menuSystem.inputWindows[g_menuSystem.currentLayer < 3 ? g_menuSystem.currentLayer : 0];
    for (i32 i = 0; i < l.count; ++i)
        if (l.entries[i] == w) return;
    if (l.count < 32) l.entries[l.count++] = w;
}

void RemoveInputWindow(MenuWindow* w) {
    RemoveWindowFromList(g_menuSystem.inputWindows[g_menuSystem.currentLayer < 3 ? g_menuSystem.currentLayer : 0], w);
}

void RegisterContextWindow(MenuWindow* w) {
    MenuContextWindowList& l =
        g_menuSystem.contextWindows[g_menuSystem.currentLayer < 3 ? g_menuSystem.currentLayer : 0];
    for (i32 i = 0; i < l.count; ++i)
        if (l.entries[i] == w) return;
    if (l.count < 16) l.entries[l.count++] = w;
}

template <int N> void RemoveWindowFromList(MenuWindowList<N>& list, MenuWindow* w) {
    RemoveEntries(list.entries, list.count, w, true);
}
template void RemoveWindowFromList<32>(MenuWindowList<32>&, MenuWindow*);
template void RemoveWindowFromList<16>(MenuWindowList<16>&, MenuWindow*);

void (*g_popupWindowListChanged)(bool empty) = nullptr;

bool IsPopupWindow(const MenuWindow* w) {
    const MenuPopupWindowList& l = g_menuSystem.popups;
    for (i32 i = 0; i < l.count; ++i)
        if (l.entries[i] == w) return true;
    return false;
}

void UpdatePopupWindowList(MenuWindow* w, bool remove) {
    MenuPopupWindowList& l = g_menuSystem.popups;
    if (remove) {
        RemoveEntries(l.entries, l.count, w, false);
    } else if (w != nullptr && !IsPopupWindow(w) &&
               l.count < static_cast<i32>(sizeof l.entries / sizeof l.entries[0])) {
        // One entry a window: a second add would outlive the one remove its close makes.
        l.entries[l.count++] = w;
    }
    if (l.count != 0)
        g_menuSystem.controllerState |= MenuControllerMessageShown;
    else
        g_menuSystem.controllerState &= ~MenuControllerMessageShown;
    if (g_popupWindowListChanged != nullptr) g_popupWindowListChanged(l.count == 0);
}

const u32* GetMenuControllerState() {
    return g_menuSystem.initialized != 0 ? &g_menuSystem.controllerState : nullptr;
}

void ForgetMenuWindow(MenuWindow* w) {
    MenuSystem& s = g_menuSystem;
    if (IsPopupWindow(w)) UpdatePopupWindowList(w, true);
    for (int i = 0; i < 3; ++i) {
        MenuFocusStack& f = s.focus[i];
        if (f.focus == w) f.focus = nullptr;
        if (f.rememberedFocus == w) f.rememberedFocus = nullptr;
        RemoveEntries(f.entries, f.count, w, false);
        RemoveEntries(s.inputWindows[i].entries, s.inputWindows[i].count, w, false);
        RemoveEntries(s.contextWindows[i].entries, s.contextWindows[i].count, w, false);
    }
    if (s.modal.top == w) s.modal.top = nullptr;
    RemoveEntries(s.modal.entries, s.modal.count, w, false);
    if (g_menuCursor != nullptr && g_menuCursor != w) g_menuCursor->Forget(w);
}

} // namespace Kivo::Framework
