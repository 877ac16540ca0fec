#include "kivo/application/menu/MenuConfirmWindow.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FormatText.h"
#include "kivo/platform/TextScan.h"
#include "nn/diag/Log.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/TextPane.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuInputState;
using Framework::MenuWindow;
using Framework::MenuWindowArg;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
namespace Button = Framework::MenuButton;
namespace Pointer = Framework::PointerButton;

namespace {

constexpr const char* Source = "Application/Menu/MenuConfirmWindow";
constexpr const char* LayoutName = "mn_commonwin_confirm";
constexpr u8 CaptionCode = 0x9A;
constexpr i32 ClockLimit = 0x7FFFFFFF;
constexpr int ReflowArea = 15;
constexpr int BlockWord = 7;
constexpr u32 BlockBit = 1u << 6;
constexpr u32 ListEventCursor = 2, ListEventDecide = 3, ListEventCancel = 4;
constexpr f32 ListRightEdge = 1905.0f;
constexpr f32 OffScreen = 32760.0f;
constexpr i32 GuideRowCancel = 60;
constexpr i32 SeOpen = 23, SeClose = 28, SeTyping = 5, SePage = 24, SePointerCancel = 3;

namespace Pane {
constexpr u32 Frame = 0xFA005713u;
constexpr u32 Marker0[3] = {0x8D076785u, 0x3854745Bu, 0x483E80D4u};
constexpr u32 Marker1[2] = {0x0012D20Au, 0xA15D25E1u};
constexpr u32 Message[2] = {0x4F5344CDu, 0x9E7647A9u};
constexpr u32 Caption[2] = {0xD65A1577u, 0xE971773Fu};
constexpr u32 ChoiceAnchor = 0xAF86ADD3u;
constexpr u32 Anchor2 = 0x647E170Eu;
constexpr u32 BackArrow = 0x7A08E256u;
constexpr u32 ForwardArrow = 0xEAB7FFC7u;
constexpr u32 CountDownFrame = 0x2B3F81C9u;
constexpr u32 CountDownNumber = 0xB55B146Au;
constexpr u32 Second = 0x7715E29Cu;
constexpr u32 List = 0x8A707622u;
constexpr u32 Cursor = 0xD8819D45u;
// The label of a choice row (pane 21 of each list item).
constexpr u32 ChoiceLabel = 0xFD7746B4u;
} // namespace Pane

// Frames of the three open kinds; the filter fades in over 16 x that many sixteenths.
constexpr u32 OpenKindFrames[3] = {16, 10, 22};
const char* const OpenAnimNames[3] = {"WindowOpen", "WindowOpenAccent", "WindowOpenSlow"};
const char EmptyLabel[] = "";
char g_messageBuffer[512];

i32 AddClock(i32 clock, i32 add) {
    return clock > ClockLimit - add ? ClockLimit : clock + add;
}

void PlaySe(i32 id) {
    Framework::PlaySe(id, 0, false, 1.0f);
}

Platform::TextObject* TextOf(MenuDrawObject* o) {
    auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(o);
    return t != nullptr ? &t->text : nullptr;
}

u8 FontOf(MenuDrawObject* o, u8 fallback) {
    auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(o);
    return t != nullptr ? t->fontIndex : fallback;
}

void SetObjectText(MenuDrawObject* o, const char* text) {
    Framework::SetDrawObjectText(o, text);
}

bool PointerInside(const MenuDrawObject* o, const MenuInputState& in) {
    if (o == nullptr || o->IsDummy()) return false;
    const f32 px = in.pointer.x, py = in.pointer.y;
    return px >= o->x && py >= o->y && px < o->x + o->w && py < o->y + o->h;
}

MenuWindow* LayerRoot(int layer) {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(layer);
    return r != nullptr ? r->root : nullptr;
}

} // namespace

bool MenuConfirmListener::OnControlCode(u8 code, Platform::TextEventContext* context) {
    if (code != CaptionCode || context == nullptr || context->position == nullptr) return false;
    if (*context->position == '\0') return false; // cut short by the text's end
    type = Platform::ArgByte(context->position) - 1u;
    return false;
}

void ReadMenuCursorRect(f32 (&rect)[4]) {
    const MenuWindow* c = Framework::g_menuCursor;
    if (c == nullptr) return;
    rect[0] = c->x;
    rect[1] = c->y;
    rect[2] = c->width;
    rect[3] = c->height;
}

void WriteMenuCursorRect(const f32 (&rect)[4]) {
    MenuWindow* c = Framework::g_menuCursor;
    if (c == nullptr) return;
    c->x = rect[0];
    c->y = rect[1];
    c->width = rect[2];
    c->height = rect[3];
}

// The choice list.

void ConfirmChoiceList::Cancel() {
    if (cancelGivesMinusOne != 0) {
        result = cursor = -1;
    } else {
        cursor = cancelIndex;
    }
}

void ConfirmChoiceList::TakeInput(const MenuInputState& in) {
    if (owner == nullptr || count <= 0) return;
    const u32 pressed = in.trigger | in.repeat;
    i32 moved = cursor;
    if ((pressed & Button::Up) != 0) moved = cursor <= 0 ? count - 1 : cursor - 1;
    if ((pressed & Button::Down) != 0) moved = cursor >= count - 1 ? 0 : cursor + 1;
    if (moved != cursor) owner->Send(Id::ListEvent, ListEventCursor, static_cast<u64>(moved));
    if (in.source == Framework::InputSourcePointer) return; // the item buttons answer the pointer
    if (in.decideKind == Framework::DecideDecide)
        owner->Send(Id::ListEvent, ListEventDecide, static_cast<u64>(cursor));
    else if (in.decideKind == Framework::DecideCancel)
        owner->Send(Id::ListEvent, ListEventCancel, static_cast<u64>(cursor));
}

// The window.

MenuConfirmWindow::MenuConfirmWindow() {
    MenuDrawObject* dummy = &Framework::DummyDrawObject();
    frame = choiceAnchor = anchorPane = backArrow = forwardArrow = countDownFrame = countDownNumber = secondPane =
        dummy;
    for (auto& o : marker0)
        o = dummy;
    for (auto& o : marker1)
        o = dummy;
    for (int i = 0; i < 2; ++i)
        messagePane[i] = captionPane[i] = dummy;
    ownMessage.fontIndex = 1;
}

MenuConfirmWindow::~MenuConfirmWindow() {
    if (g_confirmWindows.main == this) {
        g_confirmWindows.main = nullptr;
        g_confirmWindows.open = 0;
    }
    if (g_confirmWindows.saveLoad == this) g_confirmWindows.saveLoad = nullptr;
    if (reflowBuffer != nullptr) Ov::Memory::Free(reflowBuffer);
    reflowBuffer = nullptr;
    ReleaseChoiceList();
}

void MenuConfirmWindow::ReleaseChoiceList() {
    if (choiceList == nullptr) return;
    choiceList->~ConfirmChoiceList();
    Ov::Memory::Free(choiceList);
    choiceList = nullptr;
}

void MenuConfirmWindow::BindDrawObjects() {
    frame = FindByPaneHash(drawObjects, Pane::Frame);
    for (int i = 0; i < 3; ++i)
        marker0[i] = FindByPaneHash(drawObjects, Pane::Marker0[i]);
    for (int i = 0; i < 2; ++i) {
        marker1[i] = FindByPaneHash(drawObjects, Pane::Marker1[i]);
        messagePane[i] = FindByPaneHash(drawObjects, Pane::Message[i]);
        captionPane[i] = FindByPaneHash(drawObjects, Pane::Caption[i]);
    }
    choiceAnchor = FindByPaneHash(drawObjects, Pane::ChoiceAnchor);
    anchorPane = FindByPaneHash(drawObjects, Pane::Anchor2);
    backArrow = FindByPaneHash(drawObjects, Pane::BackArrow);
    forwardArrow = FindByPaneHash(drawObjects, Pane::ForwardArrow);
    countDownFrame = FindByPaneHash(drawObjects, Pane::CountDownFrame);
    countDownNumber = FindByPaneHash(drawObjects, Pane::CountDownNumber);
    secondPane = FindByPaneHash(drawObjects, Pane::Second);
}

void MenuConfirmWindow::ShowPanes() {
    MenuDrawObject* message = messagePane[param.style == 1 ? 1 : 0];
    const Platform::TextObject* t = MessageText();
    if (t == &ownMessage.text || t->state == nullptr) return;
    const i32 shownPage = page < 0 ? 0 : page;
    const i32 glyphs = param.message == nullptr ? 0 : revealSpeed != 0 ? t->state->glyphLimit : -1;
    if (glyphs != paneGlyphs || shownPage != panePage) {
        paneGlyphs = glyphs;
        panePage = shownPage;
        Framework::ShowDrawObjectPage(message, shownPage, glyphs);
    }
    ConfirmChoiceList* l = choiceList;
    auto* list = l != nullptr ? dynamic_cast<Framework::MenuListDrawObject*>(l->list) : nullptr;
    if (list == nullptr) return;
    const i32 count = listActive != 0 ? l->count : 0;
    // The rows are the list's items, built from the template child pane, not the template itself.
    auto* grid = dynamic_cast<ks::lyt::ListPane*>(list->pane);
    const u32 rows = grid != nullptr ? grid->getDrawListCount() : 0;
    if (count != paneChoices) {
        paneChoices = count;
        for (u32 row = 0; row < rows; ++row) {
            ks::lyt::PaneBase* item = grid->getDrawList()[row];
            const bool used = static_cast<i32>(row) < count;
            if (item->getParam() != nullptr) item->getParam()->getData().hidden = used ? 0 : 1;
            if (!used) continue;
            if (auto* label = dynamic_cast<ks::lyt::TextPane*>(list->FindItemChild(row, Pane::ChoiceLabel)))
                label->setText(l->labels != nullptr && l->labels[row] != nullptr ? l->labels[row] : "");
        }
    }
    if (count > 0 && l->cursor != paneCursor && l->cursor >= 0 && l->cursor < count) {
        paneCursor = l->cursor;
        ks::lyt::PaneBase* first = rows != 0 ? grid->getDrawList()[0] : nullptr;
        const f32 rowHeight =
            first != nullptr && first->getParam() != nullptr ? first->getParam()->getData().size[1] : 0;
        l->cursorObject->ResetPosition(true);
        l->cursorObject->Move(true, 0, rowHeight * static_cast<f32>(l->cursor));
    }
}

Platform::TextObject* MenuConfirmWindow::MessageText() {
    Platform::TextObject* t = TextOf(messagePane[param.style == 1 ? 1 : 0]);
    return t != nullptr ? t : &ownMessage.text;
}

i32 MenuConfirmWindow::PageCount() {
    const Platform::TextObject* t = MessageText();
    if (param.message == nullptr || t->state == nullptr || t->state->pageCount == 0) return 1;
    return t->state->pageCount;
}

i32 MenuConfirmWindow::PageChars(i32 p) {
    const Platform::TextObject* t = MessageText();
    if (param.message == nullptr || t->state == nullptr || p < 0 || p >= PageCount()) return 0;
    return t->GetPage(p).glyphs;
}

void MenuConfirmWindow::ShowPage(i32 p) {
    page = p;
    Platform::TextObject* t = MessageText();
    if (t->state != nullptr && p >= 0 && p < PageCount()) t->state->currentPage = static_cast<u8>(p);
}

void MenuConfirmWindow::ApplyParam(const ConfirmParam& record) {
    param = record;
    ConfirmParam& r = param;
    if (r.systemStyle != 0) {
        r.restoreMenuCursor = 1;
        r.sound = 0;
        r.listOffsetX = r.listOffsetY = 32760;
        r.cancelGivesMinusOne = 1;
        r.listFlag = 1;
        r.labels[0] = EmptyLabel;
    }
    frame->ResetSize();
    choiceAnchor->ResetSize();
    anchorPane->ResetSize();
    noChoices = 1;
    for (const char* label : r.labels)
        if (label != nullptr) noChoices = 0;

    // The caption code is read while the message is laid out once in the style-0 pane.
    MenuConfirmListener listener;
    r.style = 0;
    Platform::TextObject* probe = TextOf(messagePane[0]);
    if (probe == nullptr) probe = &ownMessage.text;
    if (probe->state == nullptr) probe->Reset();
    probe->SetText(r.message != nullptr ? r.message : "", 3, FontOf(messagePane[0], ownMessage.fontIndex));
    if (probe->state != nullptr) {
        probe->state->maxLinesPerPage = 0xFF;
        probe->Interpret(&listener);
    }
    switch (static_cast<i32>(listener.type)) {
    case -1:
        captionEntry = !noChoices && r.systemStyle == 0 ? CaptionQuestion : CaptionNotice;
        break;
    case 0:
        captionEntry = CaptionStyle1;
        r.style = 1;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        captionEntry = CaptionStyle1 + static_cast<i32>(listener.type);
        break;
    default:
        break;
    }
    r.caption = GetMenuText(captionEntry);

    const int s = r.style == 1 ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        SetShown(marker0[i], s == 0 && i == 0);
    for (int i = 0; i < 2; ++i)
        SetShown(marker1[i], s == 1 && i == 0);
    SetShown(messagePane[1 - s], false);
    SetShown(captionPane[1 - s], false);
    SetObjectText(captionPane[s], r.caption);
    SetShown(captionPane[s], true);

    Platform::TextObject* text = MessageText();
    if (text->state == nullptr) text->Reset();
    text->SetText(r.message != nullptr ? r.message : "", 3, FontOf(messagePane[s], ownMessage.fontIndex));
    if (text->state != nullptr) {
        for (int i = 0; i < 4; ++i) {
            if (r.argPtr[i] != nullptr) {
                text->state->args[i] = reinterpret_cast<u64>(r.argPtr[i]);
                text->state->argKinds[i] = 0;
            } else {
                text->state->args[i] = static_cast<u64>(static_cast<i64>(r.argInt[i]));
                text->state->argKinds[i] = 1;
            }
        }
        text->state->argCount = 4;
    }
    // Laid out from a copy in which every automatic break is explicit, so the pages keep
    // their breaks when the text is set again (a device change).
    if (reflowBuffer != nullptr) Ov::Memory::Free(reflowBuffer);
    reflowBuffer = nullptr;
    if (r.message != nullptr) {
        const u64 size = std::strlen(r.message) * 2 + 1024;
        reflowBuffer = static_cast<char*>(
            Ov::Memory::Allocate(size, 16, static_cast<Ov::Memory::MemorySpaces>(ReflowArea), Source, 1));
        if (reflowBuffer != nullptr) {
            reflowBuffer[0] = '\0';
            text->Interpret(nullptr, reflowBuffer, size);
            text->SetText(reflowBuffer, 3, text->state != nullptr ? text->state->fontSlot : ownMessage.fontIndex);
        }
    }
    text->Interpret(nullptr);
    ShowPage(0);
    SetShown(messagePane[s], true);

    if (r.message != nullptr) {
        openAnimKind = r.openAnimKind;
        drawHookMode = 2;
    } else {
        drawHookMode = 0;
    }
    openAnimName = OpenAnimNames[openAnimKind == 1 || openAnimKind == 2 ? openAnimKind : 0];
    closeAnimName = "WindowClose";

    // Taller for more than two lines, then centred on y 540 when it reaches further below.
    u32 lines = 0;
    if (r.message != nullptr && text->state != nullptr)
        for (i32 p = 0; p < PageCount(); ++p)
            if (text->GetPage(p).lines + 1u > lines) lines = text->GetPage(p).lines + 1u; // breaks on the page
    const f32 extra = (static_cast<f32>(lines) - 2.0f) * static_cast<f32>(text->LineHeight());
    if (extra > 0) {
        frame->h += extra;
        choiceAnchor->Move(true, 0, extra);
        forwardArrow->Move(true, 0, extra);
    }
    const f32 above = 540.0f - frame->y;
    const f32 below = frame->y + frame->h - 540.0f;
    if (below > above) {
        const f32 d = -(below - above) / 2.0f;
        for (MenuDrawObject* o : {frame, choiceAnchor, backArrow, forwardArrow})
            o->Move(true, 0, d);
    }
    flags = (flags & ~Flags::AlwaysUpdated) | (r.windowFlag != 0 ? Flags::AlwaysUpdated : 0);
}

void MenuConfirmWindow::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    Platform::TextObject* text = MessageText();
    if (text->state == nullptr || (text->state->flags & Platform::TextFlagDeviceIcon) == 0 || reflowBuffer == nullptr)
        return;
    const i32 shown = page;
    text->SetText(reflowBuffer, 3, text->state->fontSlot);
    text->Interpret(nullptr);
    ShowPage(shown < 0 ? 0 : shown);
}

void MenuConfirmWindow::OpenChoiceList() {
    ConfirmChoiceList* l = choiceList;
    if (l == nullptr || listActive != 0 || noChoices != 0) return;
    l->labels = param.labels;
    l->cursor = l->cancelIndex = param.defaultCursor;
    l->result = ConfirmChoiceList::Waiting;
    l->count = 0;
    for (const char* label : param.labels)
        if (label != nullptr) ++l->count;
    l->openAnim = openAnimName;
    l->pendingAnim = openAnimName;
    if (l->table != nullptr && l->table->listWindow != nullptr) {
        const f32 itemHeight = l->table->itemHeight;
        l->table->listWindow->height = static_cast<f32>(l->count) * itemHeight;
        if (l->count > 2) {
            const f32 grow = static_cast<f32>(l->count - 2) * itemHeight;
            frame->h += grow;
        }
    }
    SetShown(l->cursorObject, true);
    PlayPaneAnim(l->cursorObject, l->pendingAnim);
    l->cancelAllowed = param.cancelAllowed;
    l->cancelSelectsIndex = param.cancelSelectsIndex;
    if (l->table != nullptr && l->table->listWindow != nullptr) {
        MenuWindow* lw = l->table->listWindow;
        if (PageChars(page < 0 ? 0 : page) != 0) {
            f32 lx = choiceAnchor->x;
            if (lx + lw->width >= ListRightEdge) lx = ListRightEdge - 1.0f - lw->width;
            MenuWindow::SetScreenPosition(lw, static_cast<int>(lx), static_cast<int>(choiceAnchor->y));
        }
        MenuWindow::SetScreenPosition(lw, static_cast<int>(lw->x) + 4 * param.listOffsetX,
                                      static_cast<int>(lw->y) + 4 * param.listOffsetY);
        lw->flags = (lw->flags & ~Flags::AlwaysUpdated) | (param.windowFlag != 0 ? Flags::AlwaysUpdated : 0);
    }
    l->cancelGivesMinusOne = param.cancelGivesMinusOne;
    inputDelay = param.inputDelay;
    listActive = 1;
}

void MenuConfirmWindow::TypingSound() {
    if (soundEnabled == 0) {
        soundCounter = 0;
        return;
    }
    const i32 before = soundCounter--;
    if (before <= 0) {
        PlaySe(SeTyping);
        soundCounter = 2;
    }
}

void MenuConfirmWindow::OnOpen() {
    MenuBlockFlags[BlockWord] |= BlockBit;
    SetHelpWindowsEnabled(false);
    state = Opening;
    result = param.defaultCursor;
    listActive = 0;
    busy = 1;
    opening = 1;
    closing = 0;
    inputDelay = 0;
    revealClock = 0;
    page = furthestPage = 0;
    SetShown(messagePane[param.style == 1 ? 1 : 0], false);
    SetShown(backArrow, false);
    SetShown(forwardArrow, false);
    soundCounter = 0;
    soundEnabled = 1;
    if (param.dim != 0) {
        const u32 kind = openAnimKind >= 0 && openAnimKind < 3 ? static_cast<u32>(openAnimKind) : 0;
        dimHeld = MenuFilter::Push(16 * OpenKindFrames[kind], priority + 1u, param.dimAlpha) ? 1 : 0;
        // Behind a screen fade the dimming shows at once.
        if (Graphics::GetScreenFadeState(Graphics::ScreenFadeAllChannels) != 1)
            if (MenuFilter* f = MenuFilter::Get()) f->fadeCounter = f->fadeLength;
    }
    if (param.message == nullptr) {
        SetShown(frame, false);
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    } else {
        PlayPaneAnim(frame, openAnimName);
        if (PageCount() == 1 && noChoices == 0) OpenChoiceList();
        if (param.noModalAtOpen == 0) Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    }
    if (param.sound != 0) PlaySe(SeOpen);
    if (param.countDown != 0) PlayPaneAnim(countDownFrame, openAnimName);
    SetShown(countDownFrame, param.countDown != 0);
}

void MenuConfirmWindow::OnUpdate() {
    if (backArrowTimer != 0 && --backArrowTimer == 0) SetShown(backArrow, false);
    if (forwardArrowTimer != 0 && --forwardArrowTimer == 0) SetShown(forwardArrow, false);
    if (busy != 0) {
        if (opening != 0) {
            if (!IsPaneAnimPlaying(frame, openAnimName)) {
                busy = opening = 0;
                drawHookMode = param.message != nullptr ? 2 : 0;
                SetShown(messagePane[param.style == 1 ? 1 : 0], true);
                TypingSound();
                reviewing = 0;
            }
        } else if (closing != 0) {
            MenuDrawObject* on = messagePane[param.style == 1 ? 1 : 0]->IsVisible() || choiceList == nullptr
                                     ? frame
                                     : choiceList->cursorObject;
            if (!IsPaneAnimPlaying(on, closeAnimName)) busy = 0;
        }
    }
    ConfirmChoiceList* l = choiceList;
    if (listActive != 0 && l != nullptr && l->listReady == 0 && !IsPaneAnimPlaying(l->cursorObject, l->pendingAnim)) {
        l->tableFlags |= 0x3;
        l->listReady = 1;
        // The list's own cursor stands in for the shared one, which goes out of sight.
        if (l->keepMenuCursor == 0) WriteMenuCursorRect({OffScreen, OffScreen, 1.0f, 1.0f});
    }
    RequestPointerShape(listActive != 0 && l != nullptr && l->cancelAllowed != 0 ? GuideRowCancel : 0, 0);
    if (state == Typing) TypingSound();
    if (state == Finished || state == Closing || state == Closed || busy != 0) return;

    revealClock = AddClock(revealClock, 16);
    const i32 p = page >= 0 ? page : (MessageText()->state != nullptr ? MessageText()->state->currentPage : 0);
    const i32 chars = PageChars(p);
    if (chars != 0 && revealSpeed != 0 && revealClock / revealSpeed < chars) {
        state = Typing;
    } else if (p < PageCount() - 1) {
        state = MorePages;
    } else if (state == Chosen) {
        state = Finished;
    } else if (state == Choosing) {
        result = l != nullptr ? l->result : -1;
        if (result != ConfirmChoiceList::Waiting) state = Chosen;
    } else if (noChoices != 0) {
        state = LastPage;
    } else {
        OpenChoiceList();
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        state = Choosing;
    }

    if (param.countDown != 0) {
        const i32 left = param.countDownLimit - revealClock;
        i32 seconds = left / 1000;
        if (left < 1000) {
            if (l != nullptr && listActive != 0) l->Cancel();
            seconds = 0;
        }
        if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(countDownNumber)) n->SetValue(seconds);
    }

    if (reviewing != 0) {
        SetShown(backArrow, page > 0);
        SetShown(forwardArrow, page != furthestPage);
    } else {
        SetShown(backArrow, false);
        SetShown(forwardArrow, false);
    }
}

void MenuConfirmWindow::StepReview(const MenuInputState& in) {
    auto back = [&] {
        if (page >= 1) {
            ShowPage(page - 1);
            PlaySe(SePage);
        }
    };
    auto forward = [&] {
        if (page < PageCount() - 1 && page < furthestPage) {
            ShowPage(page + 1);
            PlaySe(SePage);
        }
    };
    if (in.source == Framework::InputSourcePointer) {
        if (arrowTapped == 1) forward();
        if (arrowTapped == 2) back();
        arrowTapped = 0;
        if (in.pointer.wheel < 0) forward();
        if (in.pointer.wheel > 0) back();
        if ((in.pointer.release & Pointer::Left) != 0 && !PointerInside(backArrow, in) &&
            !PointerInside(forwardArrow, in)) {
            ShowPage(furthestPage);
            reviewing = 0;
        }
        return;
    }
    if ((in.hold & Button::Modifier) != 0) {
        revealClock = ClockLimit;
        if ((in.trigger & Button::Up) != 0) back();
        if ((in.trigger & Button::Down) != 0) forward();
    } else {
        ShowPage(furthestPage);
        reviewing = 0;
    }
}

void MenuConfirmWindow::OnInput() {
    if (busy != 0 || state == Finished || state == Closing || state == Closed) return;
    if (inputDelay > 0) {
        --inputDelay;
        return;
    }
    const MenuInputState& in = *Framework::GetMenuInputState();
    const bool pointer = in.source == Framework::InputSourcePointer;
    ConfirmChoiceList* l = choiceList;
    if (state == Choosing && listActive != 0 && l != nullptr && l->listReady != 0) {
        l->TakeInput(in);
        if (pointer) {
            if ((in.pointer.release & Pointer::Left) != 0 && l->tapOutsideCancels != 0) l->Cancel();
            if ((in.pointer.release & Pointer::Right) != 0 && l->cancelAllowed != 0) {
                PlaySe(SePointerCancel);
                if (l->cancelSelectsIndex != 0)
                    l->Cancel();
                else
                    l->result = l->cursor = 1;
            }
        }
    }
    if (reviewing != 0) {
        const i32 before = page;
        StepReview(in);
        // A tap outside both arrows on an unchanged page goes on as ordinary input.
        if (!(pointer && reviewing == 0 && page == before)) return;
    }
    const bool decide = (pointer && (in.pointer.release & Pointer::Left) != 0) || (in.decideKind & 1) != 0;
    if (state == LastPage && decide) {
        state = Finished;
    } else if (state == MorePages && decide) {
        if (page < PageCount() - 1) {
            ShowPage(page + 1);
            furthestPage = page;
            soundCounter = 0;
            TypingSound();
            revealClock = 0;
        }
    } else if (state == Typing && decide) {
        revealClock = ClockLimit;
    }
    if (furthestPage >= 1 && reviewing == 0) {
        const bool start = pointer ? (in.pointer.hold & Pointer::Left) != 0 && PointerInside(frame, in) &&
                                         (in.pointer.release & Pointer::Left) == 0
                                   : (in.hold & Button::Modifier) != 0;
        if (start) {
            reviewing = 1;
            revealClock = ClockLimit;
        }
    }
}

void MenuConfirmWindow::OnClose() {
    if (param.sound != 0 && noChoices != 0) PlaySe(SeClose);
    MenuDrawObject* text = messagePane[param.style == 1 ? 1 : 0];
    SetShown(text, false);
    PlayPaneAnim(frame, closeAnimName);
    if (listActive != 0 && choiceList != nullptr) PlayPaneAnim(choiceList->cursorObject, closeAnimName);
    if (param.countDown != 0) PlayPaneAnim(countDownFrame, closeAnimName);
    SetShown(backArrow, false);
    SetShown(forwardArrow, false);
    busy = 1;
    opening = 0;
    closing = 1;
    state = Closing;
    if (dimHeld != 0) {
        dimHeld = 0;
        // A first answer that keeps the dimming hands the level over to the dialog's owner.
        if (!(param.keepDimOnFirst != 0 && result == 0)) MenuFilter::Pop(0);
    }
}

u64 MenuConfirmWindow::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create: {
        ReadMenuCursorRect(savedCursorRect);
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
            nn::diag::LogVerbose(2, "menu: no layout %s; the dialog runs without its panes", LayoutName);
        BindDrawObjects();
        revealSpeed = 0;
        void* block =
            Ov::Memory::Allocate(sizeof(ConfirmChoiceList), alignof(ConfirmChoiceList), Ov::Memory::MS_MENU, Source, 2);
        if (block != nullptr) {
            choiceList = new (block) ConfirmChoiceList();
            choiceList->owner = this;
            choiceList->list = FindByPaneHash(drawObjects, Pane::List);
            if (auto* lo = dynamic_cast<Framework::MenuListDrawObject*>(choiceList->list))
                choiceList->table = lo->table;
            choiceList->cursorObject = FindByPaneHash(drawObjects, Pane::Cursor);
            choiceList->context = menuLayer;
        }
        const auto* record = reinterpret_cast<const ConfirmParam*>(msg.param1);
        ApplyParam(record != nullptr ? *record : ConfirmParam{});
        MenuWindow::SetPriority(param.priority);
        if (choiceList != nullptr) {
            choiceList->tableFlags = param.listFlag != 0 ? 0x80000u : 0;
            if (param.systemStyle != 0) {
                choiceList->keepMenuCursor = 0;
                choiceList->tapOutsideCancels = 1;
            }
        }
        if (param.relativePosition != 0)
            MenuWindow::SetScreenPosition(this, param.x + param.dx - static_cast<int>(frame->x),
                                          param.y + param.dy - static_cast<int>(frame->y));
        else
            MenuWindow::SetScreenPosition(this, param.x, param.y);
        break;
    }
    case Id::Destroy:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        // Destroyed before its close ended: what the open took must not outlive the dialog, or
        // the screen stays dimmed and the menus blocked.
        if (dimHeld != 0) {
            dimHeld = 0;
            MenuFilter::Pop(0);
        }
        if (state != Closed && state != Created) {
            SetHelpWindowsEnabled(true);
            MenuBlockFlags[BlockWord] &= ~BlockBit;
        }
        if (param.restoreMenuCursor != 0) WriteMenuCursorRect(savedCursorRect);
        ReleaseChoiceList();
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::OpenStarted:
        OnOpen();
        break;
    case Id::CloseStarted:
        OnClose();
        break;
    case Id::CloseFinished:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        state = Closed;
        SetHelpWindowsEnabled(true);
        MenuBlockFlags[BlockWord] &= ~BlockBit;
        break;
    case Id::DrawPass: {
        Platform::TextObject* t = MessageText();
        if (revealSpeed != 0 && t->state != nullptr) {
            const i32 shown = revealClock / revealSpeed;
            t->state->glyphLimit = static_cast<i16>(shown > 0x7FFF ? 0x7FFF : shown);
        }
        ShowPanes();
        break;
    }
    case Id::Input:
        OnInput();
        break;
    case Id::ListEvent:
        if (listActive == 0 || choiceList == nullptr) break;
        if (msg.param1 == ListEventCancel) {
            choiceList->Cancel();
        } else if (msg.param1 == ListEventDecide) {
            choiceList->result = choiceList->cursor = static_cast<i32>(msg.param2);
        } else if (msg.param1 == ListEventCursor) {
            choiceList->cursor = static_cast<i32>(msg.param2);
        }
        break;
    default:
        break;
    }
    return 0;
}

// The opening functions.

namespace {

MenuConfirmWindow* CreateConfirm(const ConfirmParam* record, int layer) {
    MenuConfirmWindow* w = Framework::NewMenuWindow<MenuConfirmWindow>();
    if (w == nullptr) return nullptr;
    w->menuLayer = layer;
    const MenuWindowArg create{Id::Create, reinterpret_cast<u64>(record), 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

void OpenOn(MenuConfirmWindow* w, int layer) {
    w->menuLayer = layer;
    if (w->choiceList != nullptr) w->choiceList->context = layer;
    w->stateFlags &= ~Framework::MenuWindowState::Parked;
    MenuWindow::Open(LayerRoot(layer), w, nullptr);
}

} // namespace

void OpenConfirmWindow(const ConfirmParam* record) {
    ConfirmWindows& g = g_confirmWindows;
    g.open = 1;
    if (g.main == nullptr) g.main = CreateConfirm(record, 0);
    if (g.main == nullptr) {
        g.open = 0;
        return;
    }
    OpenOn(g.main, 0);
    Framework::UpdatePopupWindowList(g.main, false);
}

void OpenConfirmMessage(int textId, const void* first, const void* second, const void* third,
                        const ConfirmParam* base) {
    ConfirmParam r = base != nullptr ? *base : ConfirmParam{};
    // Ids outside the table read entry 0.
    const char* text = GetMenuText(textId >= -999 && textId <= 19999 ? textId : 0);
    if (first != nullptr) {
        Platform::FormatText(g_messageBuffer, sizeof g_messageBuffer, text, first, second, third);
        text = g_messageBuffer;
    }
    r.message = text;
    r.labels[0] = GetMenuText(6001);
    r.labels[1] = GetMenuText(6002);
    r.defaultCursor = GetConfirmTextOption(textId);
    r.cancelGivesMinusOne = 1;
    r.sound = 1;
    g_confirmWindows.savedCursor = -1;
    OpenConfirmWindow(&r);
}

namespace {

// The answer label a row of the label table names; menu data without that row keeps the usual
// answers.
i32 AnswerLabel(i32 row, i32 usual) {
    const DataTable labels = MenuDataManager::Section(MenuConfirmLabelWord);
    const u32 id = row >= 0 && row < labels.Count() ? labels.Row(row).U32(0) : 0;
    return id != 0 && id < static_cast<u32>(MenuTextIdLimit) ? static_cast<i32>(id) : usual;
}

} // namespace

const char* GetConfirmAnswerLabel(int which) {
    return which == 0 ? GetMenuText(AnswerLabel(ConfirmYesLabelRow, 6001))
                      : GetMenuText(AnswerLabel(ConfirmNoLabelRow, 6002));
}

void SetConfirmTexts(ConfirmParam* record, const char* message, u8 option, int priority) {
    if (record == nullptr) return;
    record->message = message;
    record->labels[0] = GetConfirmAnswerLabel(0);
    record->labels[1] = GetConfirmAnswerLabel(1);
    record->defaultCursor = option;
    record->cancelGivesMinusOne = 1;
    record->listFlag = 1;
    record->sound = 1;
    record->priority = static_cast<u8>(priority);
}

void FillConfirmDescription(ConfirmParam* record, int textId, int priority) {
    const i32 id = textId >= -999 && textId <= 19999 ? textId : 0;
    // The question is the entry's second text; entries that hold one label carry it first.
    const char* message = GetMenuText(id, 1);
    if (message == nullptr || *message == '\0') message = GetMenuText(id);
    SetConfirmTexts(record, message, GetConfirmTextOption(textId), priority);
}

ConfirmParam DefaultConfirmDescription() {
    ConfirmParam r{};
    r.inputDelay = 6;
    r.openAnimKind = 0;
    r.dim = 1;
    r.dimAlpha = 127;
    r.priority = 60;
    r.cancelAllowed = 1;
    r.cancelSelectsIndex = 1;
    return r;
}

void OpenConfirmWindowDefault(int textId, int priority) {
    ConfirmParam r = DefaultConfirmDescription();
    FillConfirmDescription(&r, textId, priority);
    OpenConfirmWindow(&r);
}

u8 GetConfirmTextOption(int textId) {
    return GetMenuTextOption(textId);
}

void CloseConfirmWindow() {
    ConfirmWindows& g = g_confirmWindows;
    if (g.open == 0) return;
    g.open = 0;
    if (g.main == nullptr) return;
    Framework::UpdatePopupWindowList(g.main, true);
    MenuWindow::StartClose(g.main);
}

i32 GetConfirmWindowState() {
    return g_confirmWindows.main != nullptr ? g_confirmWindows.main->state : MenuConfirmWindow::Closed;
}

i32 GetConfirmWindowCursor() {
    return g_confirmWindows.main != nullptr ? g_confirmWindows.main->result : -1;
}

bool ConfirmWindowPending(i32& answer) {
    const i32 s = GetConfirmWindowState();
    if (g_confirmWindows.main == nullptr || s == MenuConfirmWindow::Closed) return false;
    if (s == MenuConfirmWindow::Finished || s == MenuConfirmWindow::Chosen) {
        answer = GetConfirmWindowCursor();
        CloseConfirmWindow();
    }
    return true;
}

i32 GetConfirmWindowCursorSaved() {
    g_confirmWindows.savedCursor = GetConfirmWindowCursor();
    return g_confirmWindows.savedCursor;
}

void DestroyConfirmWindow() {
    ConfirmWindows& g = g_confirmWindows;
    g.open = 0;
    MenuConfirmWindow* w = g.main;
    g.main = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

void OpenSaveLoadConfirmWindow(const ConfirmParam* record) {
    ConfirmWindows& g = g_confirmWindows;
    if (g.saveLoad == nullptr) g.saveLoad = CreateConfirm(record, 2);
    if (g.saveLoad != nullptr) OpenOn(g.saveLoad, 2);
}

void CloseSaveLoadConfirmWindow() {
    if (g_confirmWindows.saveLoad != nullptr) MenuWindow::StartClose(g_confirmWindows.saveLoad);
}

void DestroySaveLoadConfirmWindow() {
    MenuConfirmWindow* w = g_confirmWindows.saveLoad;
    g_confirmWindows.saveLoad = nullptr;
    if (w != nullptr) MenuWindow::Destroy(w);
}

} // namespace Kivo::Application
