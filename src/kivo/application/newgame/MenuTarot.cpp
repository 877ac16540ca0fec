#include "kivo/application/newgame/MenuTarot.h"

#include <algorithm>

#include "kivo/application/newgame/ChrMakeListener.h"
#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Btn = Framework::MenuButton;

namespace {

constexpr const char* LayoutName = "mn_tarot";

void PlayTitleSe(int index) {
    if (TitleCommon* common = TitleCommon::Get()) common->PlayBankSe(index);
}

Framework::MenuContextWindowList& ContextList() {
    const u8 layer = Framework::g_menuSystem.currentLayer < 3 ? Framework::g_menuSystem.currentLayer : 0;
    return Framework::g_menuSystem.contextWindows[layer];
}

} // namespace

MenuTarot* MenuTarot::Create() {
    auto* w = Framework::NewMenuWindow<MenuTarot>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

MenuTarot::~MenuTarot() {
    listener = nullptr;
    MenuWindow::SoftClose(this, false);
}

u64 MenuTarot::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        listener = nullptr;
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
            nn::diag::LogVerbose(1, "menu: no layout %s; the tarot answers take the pad only", LayoutName);
        BindPanes();
        break;
    case Id::OpenStarted: {
        Framework::MenuContextWindowList& list = ContextList();
        bool listed = false;
        for (int i = 0; i < list.count; ++i)
            listed = listed || list.entries[i] == this;
        if (!listed && list.count < 16) list.entries[list.count++] = this;
        // The close after an answer turned the buttons' responses off.
        if (drawObjects != nullptr && drawObjects->root != nullptr) drawObjects->root->setResponseEnable(true);
        answer = 1;
        inputEnabled = 1;
        break;
    }
    case Id::CloseStarted:
        Framework::RemoveWindowFromList(ContextList(), this);
        break;
    case Id::Input:
        HandleInput(WindowInput(this));
        break;
    default:
        break;
    }
    return 0;
}

void MenuTarot::BindPanes() {
    for (int i = 0; i < 3; ++i) {
        Framework::MenuDrawObject* b = FindDrawObject(AnswerButtons[i]);
        const Framework::MenuDrawObject::Rect r = b->GetPaneRect(true);
        buttonCentres[i] = {r.x + r.w / 2, r.y + r.h / 2};
        if (b->pane == nullptr) continue;
        b->pane->onDecideCallback = {[this](unsigned long, unsigned long i) { OnButtonDecide(static_cast<int>(i)); },
                                     {0, static_cast<unsigned long>(i)}};
        b->pane->onSelectCallback = {[this](unsigned long, unsigned long i) { OnButtonSelect(static_cast<int>(i)); },
                                     {0, static_cast<unsigned long>(i)}};
        b->pane->setResponseEnable(true);
    }
}

void MenuTarot::Enable(bool on) {
    inputEnabled = on ? 1 : 0;
    MenuWindow::SetEnable(this, on);
    for (u32 hash : AnswerButtons) {
        Framework::MenuDrawObject* b = FindDrawObject(hash);
        if (b->pane != nullptr) b->pane->setButtonEnable(on);
    }
}

int MenuTarot::HitTest(f32 px, f32 py) const {
    for (int i = 0; i < 3; ++i) {
        const Framework::MenuDrawObject::Rect r = FindDrawObject(AnswerButtons[i])->GetPaneRect(false);
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) return i;
    }
    return -1;
}

void MenuTarot::OnButtonSelect(int i) {
    if (inputEnabled == 0 || answer == i) return;
    answer = i;
    PlayTitleSe(1);
    if (listener != nullptr) listener->OnAnswerSelect(answer);
}

void MenuTarot::OnButtonDecide(int i) {
    if (inputEnabled == 0 || answer != i) return;
    PlayTitleSe(2);
    if (listener != nullptr) listener->OnAnswerDecide(answer);
    CloseSelf();
}

void MenuTarot::CloseSelf() {
    if ((flags & Framework::MenuWindowFlags::ClosedForGood) != 0) return;
    // Closed for this card only: the window opens again for the next one.
    flags &= ~Framework::MenuWindowFlags::DestroyOnClose;
    SetActive(false);
    if (MenuWindow::StartWindowAnim(transition, this)) {
        flags |= Framework::MenuWindowFlags::Transition;
        Send(Id::CloseStarted);
    }
    if (drawObjects != nullptr && drawObjects->root != nullptr) drawObjects->root->setResponseEnable(false);
}

void MenuTarot::HandleInput(const Framework::MenuInputState& input) {
    if (inputEnabled == 0 || input.source == Framework::InputSourcePointer) return;
    int next = answer;
    if ((input.trigger & Btn::Left) != 0) {
        next = answer >= 3 ? 2 : std::max(answer - 1, 0);
    } else if ((input.trigger & Btn::Right) != 0) {
        next = answer < -1 ? 0 : std::min(answer + 1, 2);
    } else if ((input.trigger & Btn::Decide) != 0) {
        OnButtonDecide(answer);
        return;
    }
    if (next == answer) return;
    answer = next;
    PlayTitleSe(1);
    if (listener != nullptr) listener->OnAnswerSelect(answer);
}

} // namespace Kivo::Application::Title
