#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuDataManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SoundEffects.h"
#include "ks/lyt/ButtonPane.h"
#include "kivo/platform/TextScan.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuTextDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Flags = Framework::MenuWindowFlags;

namespace {

char g_sharedText[HelpTextCapacity];

constexpr u32 CutLimit = HelpTextCapacity - 1; // a kept character ends before this byte

bool Blocked() {
    return MenuBlockFlags[HelpBlockWord] != 0;
}

void ResetClipAnims(MenuDrawObject* clip) {
    if (clip != nullptr && clip->pane != nullptr) clip->pane->animState.clear();
}

void StartClipAnim(MenuDrawObject* clip, const char* name) {
    if (clip == nullptr || clip->pane == nullptr) return;
    ks::lyt::resetPaneTreeState(clip->pane->animState);
    ks::lyt::startPaneAnim(clip->pane->animState, name, -1, 2, 0.0f, 1.0f);
}

void SetShown(MenuDrawObject* o, bool visible) {
    if (o != nullptr) o->SetVisible(visible, true);
}

} // namespace

u32 CutHelpText(const char* text, char* out) {
    if (text == nullptr) text = "";
    const u64 length = std::strlen(text);
    if (length + 1 < HelpTextCapacity) {
        std::memcpy(out, text, length + 1);
        return static_cast<u32>(length);
    }
    // The kept length counts from the text's first byte, label included, so the copy always
    // ends on a character boundary.
    const u8* lengths = Platform::GetControlCodeLengthTable();
    const char* p = Platform::SkipTextHeader(text);
    u64 kept = static_cast<u64>(p - text);
    if (kept >= CutLimit) kept = 0; // a label longer than the buffer keeps nothing
    while (*p != '\0') {
        if (Platform::IsMarker(p, Platform::SubstitutionMarkerA) ||
            Platform::IsMarker(p, Platform::SubstitutionMarkerB)) {
            if (p[Platform::MarkerLength] == '\0') break;
            p += Platform::MarkerLength + 1;
            continue;
        }
        if (Platform::IsMarker(p, Platform::ControlMarker)) {
            const char* code = p + Platform::MarkerLength;
            if (*code == '\0') break;
            const u32 n = Platform::ControlCodeLength(static_cast<u8>(*code), lengths);
            if (!Platform::HasBytes(code, n)) break;
            p = code + n;
            continue;
        }
        u32 cp = 0;
        u64 n = 0;
        Platform::DecodeUtf8Char(&cp, &n, p);
        if (n == 0) n = 1; // a byte that cannot lead is kept as one byte
        const u64 end = static_cast<u64>(p - text) + n;
        if (end >= CutLimit) break;
        kept = end;
        p += n;
    }
    std::memcpy(out, text, kept);
    out[kept] = '\0';
    return static_cast<u32>(kept);
}

MenuHelp::MenuHelp() {
    for (int k = 0; k < HelpKindCount; ++k) {
        frame[k] = text[k] = scrollMarker[k] = overflowMarker[k] = clip[k] = &Framework::DummyDrawObject();
    }
    icon = &Framework::DummyDrawObject();
}

MenuHelp::~MenuHelp() {
    // The menus must not release or read an owner through a window that is gone.
    if (Framework::GetMenuFocusObject() == &shared) Framework::SetMenuFocusObject(nullptr);
}

MenuTextDrawObject* MenuHelp::Text() const {
    return dynamic_cast<MenuTextDrawObject*>(text[kind < HelpKindCount ? kind : 0]);
}

void MenuHelp::BindDrawObjects() {
    for (int k = 0; k < HelpKindCount; ++k) {
        const HelpPaneHashes& h = HelpPanes[k == 2 ? 1 : 0];
        frame[k] = Framework::FindDrawObjectByPaneHash(drawObjects, h.frame);
        text[k] = Framework::FindDrawObjectByPaneHash(drawObjects, h.text);
        scrollMarker[k] = Framework::FindDrawObjectByPaneHash(drawObjects, h.scrollMarker);
        overflowMarker[k] = Framework::FindDrawObjectByPaneHash(drawObjects, h.overflowMarker);
        clip[k] = Framework::FindDrawObjectByPaneHash(drawObjects, h.clip);
    }
    icon = Framework::FindDrawObjectByPaneHash(drawObjects, HelpIconPane);
    MenuDrawObject* t = text[0];
    baseX = t->pane != nullptr ? t->paneX : static_cast<i32>(t->offsetX + static_cast<f32>(t->x));
}

i32 MenuHelp::Room() const {
    const MenuDrawObject* c = clip[kind];
    const i32 avail = static_cast<i32>(c->w - static_cast<f32>(textOriginX));
    return static_cast<i32>(static_cast<f32>(avail) - text[kind]->x);
}

void MenuHelp::Layout() {
    for (int k = 0; k < HelpKindCount; ++k) {
        SetShown(frame[k], false);
        SetShown(text[k], false);
        SetShown(scrollMarker[k], false);
        SetShown(overflowMarker[k], false);
    }
    SetShown(frame[kind], true);
    SetShown(text[kind], true);
    if (textWidth - endMargin > Room()) {
        needsScroll = 1;
        SetShown(overflowMarker[kind], true);
    }
    ResetClipAnims(clip[kind]);
    textOriginX = static_cast<i32>(text[kind]->x);
    // The icon tells the kinds apart.
    if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(icon)) {
        char name[64];
        std::snprintf(name, sizeof name, "com_parts00_com_parts00_helpicon_%d", static_cast<int>(kind));
        image->SetTextureId(FindIconTextureId(name));
    }
}

void MenuHelp::ResetScroll() {
    MenuTextDrawObject* t = Text();
    if (t != nullptr && t->text.state != nullptr) {
        textWidth = t->text.state->width;
        endMargin = t->text.state->hangWidth;
    } else {
        textWidth = 0;
        endMargin = 0;
    }
    waitCounter = g_helpScrollTiming.startWait;
    needsScroll = 0;
    scrollOffset = 0;
    scrollState = WaitStart;
    if (textWidth - endMargin > Room()) needsScroll = 1;
}

void MenuHelp::ApplyText(const char* shown, u8 option) {
    // SetText hands the window's own copy back in.
    if (shown != textCopy) std::memmove(textCopy, shown, std::strlen(shown) + 1);
    textPointer = shown;
    if (MenuTextDrawObject* t = Text()) {
        if (t->text.state == nullptr) t->text.Reset();
        t->text.SetText(shown, 3, t->fontIndex);
        if (t->text.state != nullptr) {
            t->text.state->stylePreset = option;
            t->text.Interpret(nullptr);
        }
        // The pane draws the text, so it takes the laid-out text too.
        Framework::ShowDrawObjectPage(t, 0, -1);
    }
    ResetScroll();
}

void MenuHelp::ApplyFormat(const u64* values, const bool* isString, int count) {
    MenuTextDrawObject* t = Text();
    if (t == nullptr) return;
    if (t->text.state == nullptr) t->text.Reset();
    Platform::TextState* s = t->text.state;
    if (s == nullptr) return;
    int strings = 0;
    for (int i = 0; i < 4; ++i) {
        if (i >= count) {
            s->args[i] = 0;
        } else if (!isString[i]) {
            s->args[i] = values[i];
        } else if (strings < 4) {
            argTexts[strings] = {};
            argTexts[strings].form0 = reinterpret_cast<const char*>(values[i]);
            s->args[i] = reinterpret_cast<u64>(&argTexts[strings++]);
        }
    }
    t->text.Update(nullptr);
    Framework::ShowDrawObjectPage(t, 0, -1);
    ResetScroll();
}

void MenuHelp::SetHelpTextFormat(const char* format, ...) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    MenuTextDrawObject* t = w->Text();
    if (t == nullptr) return;
    if (t->text.state == nullptr) t->text.Reset();
    Platform::TextState* s = t->text.state;
    if (s == nullptr) return;
    // The slots and their kinds are known once the text has been laid out; a slot the new text
    // leaves unused must not keep the previous text's kind, or a number would be read as a string.
    std::memset(s->argKinds, 1, sizeof s->argKinds);
    t->text.Setup(format, 3, t->fontIndex, nullptr);
    u64 values[4] = {};
    bool isString[4] = {};
    const int count = s->argCount < 4 ? s->argCount : 4;
    std::va_list list;
    va_start(list, format);
    for (int i = 0; i < count; ++i) {
        isString[i] = s->argKinds[i] != 1;
        values[i] = isString[i] ? reinterpret_cast<u64>(va_arg(list, const char*))
                                : static_cast<u64>(static_cast<u32>(va_arg(list, int)));
    }
    va_end(list);
    w->textPointer = format;
    w->ApplyFormat(values, isString, count);
}

void MenuHelp::SetHelpFormat(void* o, u32 k, const char* t, u64 argument, bool sound) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    Present(w, o, k, sound);
    w->shared.pending = -1;
    MenuTextDrawObject* text = w->Text();
    if (text != nullptr) {
        if (text->text.state == nullptr) text->text.Reset();
        if (text->text.state != nullptr) {
            std::memset(text->text.state->argKinds, 1, sizeof text->text.state->argKinds);
            text->text.Setup(t, 3, text->fontIndex, nullptr);
            const bool isString = text->text.state->argKinds[0] != 1;
            w->textPointer = t;
            w->ApplyFormat(&argument, &isString, text->text.state->argCount > 0 ? 1 : 0);
        }
    }
    w->Layout();
    w->Show(g_helpOpenWithParam != 0);
}

void MenuHelp::Show(bool withParam) {
    if (Blocked()) return;
    if (kind == 2 && playSound != 0) Framework::PlaySeVolume(4, 0, 1.0f);
    flags |= Flags::StopWhenClosed | Flags::Active;
    shared.released = 0;
    MenuWindow* root = Framework::GetMenuRootWindow(0)->root;
    if (withParam)
        MenuWindow::OpenWithParam(root, this, nullptr);
    else
        MenuWindow::Open(root, this, nullptr);
}

void MenuHelp::CloseSequence() {
    if ((flags & Flags::ClosedForGood) != 0) return;
    flags &= ~(Flags::DestroyOnClose | Flags::Active);
    if (MenuWindow::StartWindowAnim(transition, this)) {
        flags |= Flags::Transition;
        Send(Framework::WindowMsgId::CloseStarted);
    }
}

void MenuHelp::Step() {
    if (Blocked()) {
        CloseSequence();
        shared.busy = 1;
        return;
    }
    if (updateEnabled == 0) return;
    if (shared.pending != -1) {
        if (--shared.pending <= 0) {
            CloseSequence();
            shared.busy = 1;
            return;
        }
    }
    if (shared.busy != 0) return;
    if (shared.released != 0) {
        CloseSequence();
        shared.busy = 1;
        return;
    }
    const MenuDrawObject* c = clip[kind];
    const i32 avail = static_cast<i32>(c->w - static_cast<f32>(textOriginX));
    const i32 room = static_cast<i32>(static_cast<f32>(avail) - text[kind]->x);
    if (textWidth - endMargin > room) needsScroll = 1;
    if (needsScroll == 0) return;
    const HelpScrollTiming& tm = g_helpScrollTiming;
    switch (scrollState) {
    case WaitStart:
        --waitCounter;
        if (waitCounter == tm.animCue) StartClipAnim(clip[kind], "HelpScrollStart");
        if (waitCounter <= 0) {
            scrollState = Scrolling;
            SetShown(scrollMarker[kind], true);
            SetShown(overflowMarker[kind], true);
        }
        break;
    case Scrolling: {
        scrollOffset -= tm.scrollSpeed;
        const i32 t = scrollOffset / 100;
        if ((textWidth - avail + t) * tm.scrollSpeed / 100 <= tm.animCue) StartClipAnim(clip[kind], "HelpScrollEnd");
        if (textWidth + t < avail) {
            scrollState = WaitEnd;
            waitCounter = tm.endWait;
            nn::diag::LogVerbose(1, "help: the line of %d scrolled to its end (%d)", textWidth, t);
        }
        break;
    }
    case WaitEnd:
        if (--waitCounter <= 0) {
            scrollState = Reset;
            StartClipAnim(clip[kind], "HelpScrollReset");
            waitCounter = tm.resetLength;
        }
        break;
    default:
        --waitCounter;
        if (waitCounter == tm.resetLength - tm.resetJump) scrollOffset = 0;
        if (waitCounter <= 0) {
            scrollState = WaitStart;
            waitCounter = tm.startWait;
            nn::diag::LogVerbose(1, "help: the line of %d starts over", textWidth);
        }
        break;
    }
    MenuDrawObject* t = text[kind];
    t->Move(false, static_cast<f32>(baseX + scrollOffset / 100) - t->x, 0.0f);
}

u64 MenuHelp::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        // The help panes of "mn_common" (fixed layout 0), variant 1; without it the look-ups
        // answer the shared dummy.
        (void)LoadLayout(0, 1);
        BindDrawObjects();
        kind = 0;
        Layout();
        SetPriority(GetPriority());
        flags &= ~Flags::Enabled;
        flags |= Flags::StopWhenClosed;
        MenuWindow::AddChild(Framework::GetMenuRootWindow(0)->root, this);
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    case Framework::WindowMsgId::OpenStarted:
        shared.released = 0;
        shared.busy = 0;
        break;
    case Framework::WindowMsgId::CloseFinished:
        shared.released = 1;
        break;
    case Framework::WindowMsgId::Command:
        if (msg.param2 == PointerCommand) PointAt(reinterpret_cast<const Framework::MenuCursorRequest*>(msg.param1));
        else if (msg.param2 == RefreshCommand) Refresh();
        break;
    default:
        break;
    }
    return 0;
}

void MenuHelp::PointAt(const Framework::MenuCursorRequest* r) {
    Framework::MenuCursor* cursor = Framework::g_menuCursor;
    if (r == nullptr) {
        if (cursor != nullptr && pointerOwner != nullptr)
            (void)cursor->Send(Framework::WindowMsgId::Command, reinterpret_cast<u64>(pointerOwner),
                               Framework::MenuCursorCommand::Release);
        pointerOwner = nullptr;
        pointerX = pointerY = -1;
        return;
    }
    if (r->owner != pointerOwner || r->x != pointerX || r->y != pointerY)
        nn::diag::LogVerbose(0, "kivo: help: the help pointer points at (%d, %d)%s", static_cast<int>(r->x),
                             static_cast<int>(r->y), cursor != nullptr ? "" : " (no menu cursor)");
    pointerOwner = r->owner;
    pointerX = r->x;
    pointerY = r->y;
    if (cursor != nullptr)
        (void)cursor->Send(Framework::WindowMsgId::Command, reinterpret_cast<u64>(r),
                           Framework::MenuCursorCommand::Place);
}

void MenuHelp::Refresh() {
    MenuTextDrawObject* t = Text();
    const u8 option = t != nullptr && t->text.state != nullptr ? t->text.state->stylePreset : 255;
    ApplyText(textCopy, option);
    Layout();
    nn::diag::LogVerbose(0, "kivo: help: the help line \"%s\" is laid out again (%d wide, %s)", textCopy, textWidth,
                         needsScroll != 0 ? "it scrolls" : "it fits");
}

void LoadHelpScrollTiming() {
    // Rows 58-62 of the menu constants; a table without them keeps the built-in timing.
    constexpr i32 FirstRow = 58, LastRow = 62;
    if (MenuDataManager::Section(MenuConstantsWord).Count() <= LastRow) return;
    HelpScrollTiming& t = g_helpScrollTiming;
    t.scrollSpeed = static_cast<i32>(MenuDataManager::Constant(FirstRow));
    t.startWait = static_cast<u16>(MenuDataManager::Constant(FirstRow + 1));
    t.endWait = static_cast<u16>(MenuDataManager::Constant(FirstRow + 2));
    t.animCue = static_cast<u16>(MenuDataManager::Constant(FirstRow + 3));
    t.resetJump = static_cast<u16>(MenuDataManager::Constant(FirstRow + 4));
}

void MenuHelp::CreateAll() {
    if (g_helpWindows.main != nullptr) return;
    LoadHelpScrollTiming();
    MenuHelp* mainWindow = Framework::NewMenuWindow<MenuHelp>();
    MenuHelpSystemMenu* systemWindow = Framework::NewMenuWindow<MenuHelpSystemMenu>();
    if (mainWindow == nullptr || systemWindow == nullptr) {
        if (mainWindow != nullptr) MenuWindow::Delete(mainWindow);
        if (systemWindow != nullptr) MenuWindow::Delete(systemWindow);
        return;
    }
    for (MenuHelp* w : {mainWindow, static_cast<MenuHelp*>(systemWindow)}) {
        w->Open(0, nullptr);
        w->flags |= Flags::FromFactory;
    }
    g_helpWindows = {mainWindow, systemWindow, mainWindow};
    Framework::SetMenuFocusObject(&mainWindow->shared);
}

void MenuHelp::DestroyAll() {
    if (g_helpWindows.main != nullptr) MenuWindow::Destroy(g_helpWindows.main);
    if (g_helpWindows.systemMenu != nullptr) MenuWindow::Destroy(g_helpWindows.systemMenu);
    g_helpWindows = {};
    Framework::SetMenuFocusObject(nullptr);
}

MenuHelp* MenuHelp::GetCurrent() {
    return g_helpWindows.current;
}

void MenuHelp::Present(MenuHelp* w, void* o, u32 k, bool sound) {
    w->shared.owner = o;
    w->playSound = sound ? 1 : 0;
    w->kind = k < HelpKindCount ? k : 0;
    w->Layout();
}

void MenuHelp::SetText(void* o, u32 k, const char* t, u8 option, bool sound) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    Present(w, o, k, sound);
    w->shared.pending = -1;
    // The caller's text goes through the same cut as every other help text.
    CutHelpText(t, w->textCopy);
    w->ApplyText(w->textCopy, option);
    w->Layout();
    w->Show(g_helpOpenWithParam != 0);
}

void MenuHelp::SetHelpTimed(void* o, u32 k, const char* t, i32 frames, u8 option, bool sound) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    Present(w, o, k, sound);
    w->shared.pending = frames;
    SetHelpText(t, option);
    w->Layout();
    w->Show(g_helpOpenWithParam != 0);
}

void MenuHelp::SetHelp(void* o, u32 k, const char* t, u8 option, bool sound) {
    SetHelpTimed(o, k, t, -1, option, sound);
}

void MenuHelp::SetHelpText(const char* t, u8 option) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    CutHelpText(t, g_sharedText);
    w->ApplyText(g_sharedText, option);
}

void MenuHelp::Close() {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    if (!w->shared.IsIdle()) return;
    w->flags &= ~Flags::Active;
    w->CloseSequence();
    w->shared.owner = nullptr;
}

void MenuHelp::Release(void* o) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return;
    if (o == nullptr || o == w->shared.owner) Close();
}

u8 MenuHelp::GetText(char* out) {
    MenuHelp* w = GetCurrent();
    if (w == nullptr) return 0;
    std::memcpy(out, w->textCopy, HelpTextCapacity);
    MenuTextDrawObject* t = w->Text();
    return t != nullptr && t->text.state != nullptr ? t->text.state->stylePreset : 0;
}

void MenuHelp::UseSystemMenuHelp() {
    HelpWindows& g = g_helpWindows;
    if (g.systemMenu == nullptr || g.current == g.systemMenu) return;
    if (g.current != nullptr) (void)g.current->shared.Release(nullptr);
    g.current = g.systemMenu;
    Framework::SetMenuFocusObject(&g.current->shared);
}

void MenuHelp::UseMainHelp() {
    HelpWindows& g = g_helpWindows;
    if (g.systemMenu == nullptr || g.current != g.systemMenu) return;
    (void)g.current->shared.Release(nullptr);
    g.current = g.main;
    Framework::SetMenuFocusObject(&g.current->shared);
}

void MenuHelp::SetKeepUpdating(bool on) {
    for (MenuHelp* w : {g_helpWindows.main, static_cast<MenuHelp*>(g_helpWindows.systemMenu)}) {
        if (w == nullptr) continue;
        w->flags = on ? (w->flags | Flags::AlwaysUpdated) : (w->flags & ~Flags::AlwaysUpdated);
    }
}

bool MenuHelp::IsHidden() {
    MenuHelp* w = GetCurrent();
    return w == nullptr || w->shared.released != 0;
}

void MenuHelp::SetReleaseCountdown(i32 frames) {
    if (MenuHelp* w = GetCurrent()) w->shared.pending = frames;
}

bool MenuHelp::IsWarningKind() {
    MenuHelp* w = GetCurrent();
    return w != nullptr && w->kind == 2 && w->shared.pending > 0;
}

void SetHelpWindowsEnabled(bool enabled) {
    for (MenuHelp* w : {g_helpWindows.main, static_cast<MenuHelp*>(g_helpWindows.systemMenu)})
        if (w != nullptr) w->updateEnabled = enabled ? 1 : 0;
}

} // namespace Kivo::Application
