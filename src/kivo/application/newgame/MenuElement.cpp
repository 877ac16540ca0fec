#include "kivo/application/newgame/MenuElement.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/framework/SoundStream.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Btn = Framework::MenuButton;

namespace {

constexpr const char* LayoutName = "mn_element";
constexpr const char* OpeningDelays[] = {"delaySceneIn", "delayQuestionIn", "delayBtnNextIn", "delayBtnNextInput"};
constexpr const char* NextDelays[] = {"delayBtnNextOut",      "delayQuestionOut",  "delayFarstSelGodIn",
                                      "delayFarstSelElement", "delayElement00In",  "delayElement01In",
                                      "delayElement02In",     "delayElement03In",  "delayElement04In",
                                      "delayElement05In",     "delayElementInput", "delayFarstSelGodName"};
constexpr u32 NextIds[] = {4, 5, 6, 13, 7, 8, 9, 10, 11, 12, 15, 14};

void SetButtonEnable(MenuDrawObject* o, bool on) {
    if (o != nullptr && o->pane != nullptr) o->pane->setButtonEnable(on);
}

// A button pane keeps the flag in its flag byte; other panes are left alone.
void SetButtonPaneFlag(MenuDrawObject* o, bool flag) {
    if (o != nullptr && o->pane != nullptr && o->pane->getType() == static_cast<u32>(ks::lyt::PaneType::Button))
        o->pane->setButtonEnable(flag);
}

void OnDecide(MenuDrawObject* o, std::function<void()> f) {
    if (o == nullptr || o->pane == nullptr) return;
    o->pane->onDecideCallback = {[f](unsigned long, unsigned long) { f(); }, {0, 0}};
}

void OnSelect(MenuDrawObject* o, std::function<void()> f) {
    if (o == nullptr || o->pane == nullptr) return;
    o->pane->onSelectCallback = {[f](unsigned long, unsigned long) { f(); }, {0, 0}};
}

void MoveTo(MenuDrawObject* o, MenuDrawObject* target) {
    if (o == nullptr || target == nullptr) return;
    const MenuDrawObject::Rect r = target->GetPaneRect(false);
    const MenuDrawObject::Rect own = o->GetPaneRect(false);
    o->Move(true, r.x - own.x, r.y - own.y);
}

void OpenUnderLayer0(MenuWindow* w) {
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        MenuWindow::OpenWithParam(root->root, w, nullptr);
}

} // namespace

// Timeline ----------------------------------------------------------------------------

MenuTimeline* MenuTimeline::Create(MenuTimelineOwner* owner) {
    auto* w = Framework::NewMenuWindow<MenuTimeline>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, reinterpret_cast<u64>(owner), 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

u64 MenuTimeline::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        owner = reinterpret_cast<MenuTimelineOwner*>(msg.param1);
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 2))
            nn::diag::LogVerbose(1, "menu: no layout %s; the element timeline runs without delays", LayoutName);
        timelineObject = FindDrawObject(TimelinePane);
        OpenUnderLayer0(this);
        break;
    case Id::Update:
        RunEvents();
        break;
    default:
        break;
    }
    return 0;
}

void MenuTimeline::Add(u32 id, const char* delayAnimation) {
    PlayPaneAnim(timelineObject, delayAnimation);
    events.push_back({id, delayAnimation});
}

void MenuTimeline::Remove(u32 id) {
    std::erase_if(events, [id](const Event& e) { return e.id == id; });
}

int MenuTimeline::GetValue(const char* name) const {
    return PaneAnimFrames(timelineObject, name);
}

void MenuTimeline::SetSpeed(const char* name, f32 speed) {
    SetPaneAnimSpeed(timelineObject, name, speed);
}

void MenuTimeline::RunEvents() {
    for (size_t i = 0; i < events.size();) {
        if (IsPaneAnimRunning(timelineObject, events[i].delayAnimation)) {
            ++i;
            continue;
        }
        const u32 id = events[i].id;
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
        if (owner != nullptr) owner->OnTimelineEvent(id);
    }
}

// Element window ------------------------------------------------------------------------

MenuElement* MenuElement::Create(u64 ownerValue) {
    auto* w = Framework::NewMenuWindow<MenuElement>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, ownerValue, 0};
    w->Open(ownerValue, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

u64 MenuElement::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        state = Created;
        selection = -1;
        blurFrames = blurCount = 0;
        inputEnabled = 0;
        firstGod = 1;
        background = MenuElementBG::Create();
        backgroundRef = background;
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 1))
            nn::diag::LogVerbose(1, "menu: no layout %s; the element choice takes the pad only", LayoutName);
        MenuWindow::SetPriority(88);
        BindPanes();
        timeline = MenuTimeline::Create(this);
        timelineRef = timeline;
        if (background != nullptr && timeline != nullptr) {
            background->SetBlur(static_cast<f32>(timeline->GetValue("SceneInBlurPower")) / 100.0f);
            background->SetColourScale(static_cast<f32>(timeline->GetValue("BlurColorScale")) / 100.0f);
        }
        frontFx = Framework::CreateChildWindowFx(this, static_cast<u8>(priority - 1));
        SetWindowFxColour(frontFx, 1.0f);
        frontBlur = 0.0f;
        SetWindowFxStrength(frontFx, frontBlur);
        if (frontFx != nullptr) frontFx->SwitchOn();
        break;
    case Id::Destroy:
        CloseChildren();
        break;
    case Id::Update:
        if (state < Confirm && godDelay > 0) {
            godDelay = godDelay == 1 ? 0 : godDelay - 2;
            if (godDelay <= 0 && background != nullptr && timeline != nullptr) {
                background->SelectGod(selection, firstGod != 0);
                timeline->Remove(18);
                Queue(18, "delayGodIn");
            }
        }
        if (background != nullptr && background->currentGod >= 0 && selection >= 0 &&
            background->currentGod != selection)
            background->currentGod = -1;
        if (blurCount != blurFrames) {
            blurCount = std::min(blurCount + 1, blurFrames);
            frontBlur = blurFrom + (blurTo - blurFrom) * (static_cast<f32>(blurCount) / static_cast<f32>(blurFrames));
            SetWindowFxStrength(frontFx, frontBlur);
        }
        break;
    case Id::OpenStarted:
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        for (u32 i = 0; i < 4; ++i)
            Queue(i, OpeningDelays[i]);
        PlayNewGameSe(66);
        state = Asking;
        selection = -1;
        break;
    case Id::CloseStarted:
        Framework::RemoveFromFocusStack(Framework::CurrentFocusStack(), this, false);
        CloseChildren();
        break;
    case Id::Input:
        HandleInput(WindowInput(this));
        break;
    default:
        break;
    }
    return 0;
}

void MenuElement::CloseChildren() {
    // A tree teardown may have deleted them before this window's own destroy message.
    if (background != nullptr && backgroundRef.Get() == background) MenuWindow::StartClose(background);
    if (timeline != nullptr && timelineRef.Get() == timeline) {
        // Its close runs on after this window may be gone: no queued event calls back here.
        timeline->owner = nullptr;
        timeline->events.clear();
        MenuWindow::StartClose(timeline);
    }
    background = nullptr;
    timeline = nullptr;
    frontFx = nullptr;
}

void MenuElement::BindPanes() {
    MenuDrawObject* next = FindDrawObject(NextButton);
    OnDecide(next, [this] { OnNext(); });
    SetPaneInput(next, false);
    for (int i = 0; i < 6; ++i) {
        MenuDrawObject* b = FindDrawObject(ElementButtons[i]);
        OnSelect(b, [this, i] { OnElementSelect(i); });
        OnDecide(b, [this, i] { OnElementDecide(i); });
        SetPaneInput(b, false);
    }
    for (u32 hash : {NamePlate, ElementCursor, QuestionPane, ConfirmParts[1]})
        SetPaneInput(FindDrawObject(hash), false);
    for (int i = 0; i < 2; ++i) {
        MenuDrawObject* b = FindDrawObject(ConfirmButtons[i]);
        OnDecide(b, [this, i] { OnConfirmDecide(i); });
        OnSelect(b, [this, i] { OnConfirmSelect(i); });
    }
    SetConfirmCursor(0);
}

void MenuElement::Queue(u32 id, const char* name) {
    if (timeline != nullptr) timeline->Add(id, name);
}

void MenuElement::SetQueuedSpeed(const char* const* names, int count, f32 speed) {
    if (timeline == nullptr) return;
    for (int i = 0; i < count; ++i)
        timeline->SetSpeed(names[i], speed);
}

void MenuElement::ChangeFrontBlur(f32 power, i32 frames) {
    if (frames <= 0) {
        frontBlur = power;
        SetWindowFxStrength(frontFx, power);
        blurFrames = blurCount = 0;
        return;
    }
    blurFrom = frontBlur;
    blurTo = power;
    blurFrames = frames;
    blurCount = 0;
}

void MenuElement::EnableButtons(const u32* hashes, int count) {
    for (int i = 0; i < count; ++i) {
        MenuDrawObject* b = FindDrawObject(hashes[i]);
        SetButtonEnable(b, true);
        SetButtonPaneFlag(b, true);
        // Off and on again: the hover state is taken afresh.
        SetPaneInput(b, false);
        SetPaneInput(b, true);
    }
}

void MenuElement::OnNext() {
    if (inputEnabled == 0) return;
    for (size_t i = 0; i < std::size(NextIds); ++i)
        Queue(NextIds[i], NextDelays[i]);
    SetButtonEnable(FindDrawObject(NextButton), false);
    state = Intro;
    inputEnabled = 0;
    PlayNewGameSe(71);
}

void MenuElement::SelectElement(int i) {
    if (i < 0 || i >= 6 || i == selection) return;
    godDelay = timeline != nullptr ? timeline->GetValue("delayGodSelect") : 0;
    MenuDrawObject* cursor = FindDrawObject(ElementCursor);
    MenuDrawObject* button = FindDrawObject(ElementButtons[i]);
    MoveTo(cursor, button);
    PlayPaneAnim(cursor, "AnswerSelect");
    char name[40];
    std::snprintf(name, sizeof name, "chmake_element_select_%04d_00", ElementDeity[i] - 1);
    SetImageTexture(FindDrawObject(NamePlate), name);
    if (selection >= 0) {
        MenuDrawObject* previous = FindDrawObject(ElementButtons[selection]);
        PlayPaneAnim(previous, "ElementUnSelect");
        SetPaneAnimMode(previous, "ElementSelect", 0);
    }
    StopPaneAnim(button, "ElementUnSelect");
    if (IsPaneAnimRunning(button, "ElementSelect"))
        SetPaneAnimMode(button, "ElementSelect", 1);
    else
        PlayPaneAnim(button, "ElementSelect");
    selection = i;
}

void MenuElement::OnElementSelect(int i) {
    if (state != Choice) return;
    SelectElement(i);
    PlayNewGameSe(67);
}

void MenuElement::OnElementDecide(int) {
    if (state == Choice && inputEnabled != 0) ToConfirm();
}

void MenuElement::ToConfirm() {
    PlayNewGameSe(70);
    Queue(19, "delayConfirmeIn");
    Queue(20, "delayElementDecide");
    Queue(21, "delayConfirmeInput");
    inputEnabled = 0;
    confirmCursor = 0;
    state = Confirm;
}

void MenuElement::SetConfirmCursor(int cursor) {
    MenuDrawObject* pane = FindDrawObject(ConfirmCursorPane);
    if (cursor != confirmCursor) {
        RefreshPaneState(pane);
        if (!IsPaneAnimRunning(pane, "AnswerSelect")) PlayPaneAnim(pane, "AnswerSelect");
    }
    if (cursor == confirmCursor) return;
    confirmCursor = cursor;
    MenuDrawObject* yes = FindDrawObject(ConfirmButtons[0]);
    MenuDrawObject* no = FindDrawObject(ConfirmButtons[1]);
    if (cursor == 0) MoveTo(pane, yes);
    if (cursor == 1) MoveTo(pane, no);
    StopPaneAnim(yes, cursor == 0 ? "AnswerUnSelect" : "AnswerSelect");
    PlayPaneAnim(yes, cursor == 0 ? "AnswerSelect" : "AnswerUnSelect");
    StopPaneAnim(no, cursor == 1 ? "AnswerUnSelect" : "AnswerSelect");
    PlayPaneAnim(no, cursor == 1 ? "AnswerSelect" : "AnswerUnSelect");
}

void MenuElement::OnConfirmSelect(int i) {
    if (state != Confirm) return;
    PlayNewGameSe(67);
    SetConfirmCursor(i);
}

void MenuElement::OnConfirmDecide(int i) {
    if (state != Confirm || i != confirmCursor || inputEnabled == 0) return;
    if (i == 0) {
        Decide();
        PlayNewGameSe(71);
    } else {
        CancelConfirm(true);
        PlayNewGameSe(72);
    }
}

void MenuElement::Decide() {
    MenuDrawObject* pane = FindDrawObject(ConfirmCursorPane);
    RefreshPaneState(pane);
    PlayPaneAnim(pane, "AnswerDecide");
    Queue(24, "delaySceneOut00");
    Queue(25, "delaySceneOut01");
    Queue(26, "delayAnswerOut");
    Queue(27, "delaySceneOut");
    Queue(28, "delaySceneEnd");
    if (timeline != nullptr) {
        if (background != nullptr)
            background->ChangeBlur(static_cast<f32>(timeline->GetValue("DecideBlurPower")) / 100.0f,
                                   timeline->GetValue("DecideBlurFrame"));
        ChangeFrontBlur(static_cast<f32>(timeline->GetValue("DecideFrontBlurPower")) / 100.0f,
                        timeline->GetValue("DecideFrontBlurFrame"));
    }
    inputEnabled = 0;
    state = Decided;
}

void MenuElement::CancelConfirm(bool withAnimation) {
    if (withAnimation) {
        MenuDrawObject* pane = FindDrawObject(ConfirmCursorPane);
        RefreshPaneState(pane);
        PlayPaneAnim(pane, "AnswerDecide");
    }
    Queue(22, "delayConfirmeOut");
    Queue(23, "delayElementUndecide");
    state = Choice;
}

void MenuElement::HandleInput(const Framework::MenuInputState& input) {
    if (state < Asking || state > Confirm) return;
    const bool buttons = input.source == Framework::InputSourcePad || input.source == Framework::InputSourceKeyboard;
    const bool skip = (input.trigger & Btn::Decide) != 0;
    if (state == Asking) {
        if (inputEnabled == 0) {
            if (skip && IsPaneAnimRunning(FindDrawObject(QuestionPane), "QuestionIn"))
                SetQueuedSpeed(OpeningDelays, 4, 5.0f);
        } else if ((buttons && (input.trigger & Btn::Decide) != 0) ||
                   (input.source == Framework::InputSourcePointer &&
                    (input.pointer.release & Framework::PointerButton::Left) != 0)) {
            OnNext();
        }
        return;
    }
    if (state == Intro) {
        if (skip) SetQueuedSpeed(NextDelays, static_cast<int>(std::size(NextDelays)), 5.0f);
    }
    if (!buttons || inputEnabled == 0) return;
    if (state == Intro || state == Choice) {
        if (state != Choice) return;
        int next = -1;
        if ((input.trigger & Btn::Left) != 0)
            next = selection <= 0 ? 5 : selection - 1;
        else if ((input.trigger & Btn::Right) != 0)
            next = selection >= 5 ? 0 : selection + 1;
        else if ((input.repeat & Btn::Left) != 0)
            next = selection > 0 ? selection - 1 : -1;
        else if ((input.repeat & Btn::Right) != 0)
            next = selection < 5 ? selection + 1 : -1;
        else if ((input.trigger & Btn::Decide) != 0) {
            ToConfirm();
            return;
        }
        if (next >= 0 && next != selection) {
            PlayNewGameSe(67);
            SelectElement(next);
        }
        return;
    }
    // Confirm.
    int cursor = confirmCursor;
    if ((input.trigger & Btn::Left) != 0 && confirmCursor > 0) {
        cursor = confirmCursor - 1;
    } else if ((input.trigger & Btn::Right) != 0 && confirmCursor <= 0) {
        cursor = confirmCursor < 0 ? confirmCursor + 1 : 1;
    } else if ((input.trigger & Btn::Decide) != 0) {
        if (confirmCursor == 0) {
            Decide();
            PlayNewGameSe(71);
        } else {
            CancelConfirm(true);
            PlayNewGameSe(72);
        }
        return;
    } else if ((input.trigger & Btn::Cancel) != 0) {
        PlayNewGameSe(72);
        CancelConfirm(false);
        return;
    }
    if (cursor != confirmCursor) {
        PlayNewGameSe(67);
        SetConfirmCursor(cursor);
    }
}

void MenuElement::OnTimelineEvent(u32 id) {
    MenuDrawObject* question = FindDrawObject(QuestionPane);
    MenuDrawObject* next = FindDrawObject(NextButton);
    MenuDrawObject* cursor = FindDrawObject(ElementCursor);
    MenuDrawObject* confirmPanel = FindDrawObject(ConfirmParts[2]);
    MenuElementBG* bg = background;
    switch (id) {
    case 0:
        if (bg != nullptr) bg->SceneIn();
        break;
    case 1:
        RefreshPaneState(question);
        PlayPaneAnim(question, "QuestionIn");
        SetQueuedSpeed(OpeningDelays, 4, 1.0f);
        break;
    case 2:
        RefreshPaneState(next);
        PlayPaneAnim(next, "BtnNextIn");
        break;
    case 3:
        inputEnabled = 1;
        break;
    case 4:
        StopLayoutAnim("BtnNextIn", true);
        StartLayoutAnim("BtnNextOut", true);
        break;
    case 5:
        StopPaneAnim(question, "QuestionIn");
        PlayPaneAnim(question, "QuestionOut");
        SetQueuedSpeed(NextDelays, static_cast<int>(std::size(NextDelays)), 1.0f);
        break;
    case 6:
        godDelay = timeline != nullptr ? timeline->GetValue("delayGodSelect") : 0;
        selection = 2;
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
        MenuDrawObject* b = FindDrawObject(ElementButtons[id - 7]);
        SetButtonEnable(b, false);
        SetButtonPaneFlag(b, false);
        RefreshPaneState(b);
        PlayPaneAnim(b, "ElementIn");
        if (bg != nullptr) bg->PlayElementAnim(static_cast<int>(id - 7), "ElementIn");
        break;
    }
    case 13:
        if (bg != nullptr && timeline != nullptr)
            bg->ChangeBlur(static_cast<f32>(timeline->GetValue("SelectBlurPower")) / 100.0f,
                           timeline->GetValue("SelectBlurFrame"));
        for (int i = 0; i < 6; ++i)
            PlayPaneAnim(FindDrawObject(ElementButtons[i]), i == selection ? "ElementSelect" : "ElementUnSelect");
        RefreshPaneState(cursor);
        PlayPaneAnim(cursor, "AnswerIn");
        PlayPaneAnim(cursor, "UpdateLoop");
        if (selection >= 0) MoveTo(cursor, FindDrawObject(ElementButtons[selection]));
        PlayPaneAnim(cursor, "AnswerSelect");
        break;
    case 14: {
        MenuDrawObject* plate = FindDrawObject(NamePlate);
        RefreshPaneState(plate);
        PlayPaneAnim(plate, "ElementIn");
        break;
    }
    case 15:
        EnableButtons(ElementButtons, 6);
        inputEnabled = 1;
        state = Choice;
        break;
    case 18:
        if (bg != nullptr) bg->SetGodFast(selection, firstGod != 0);
        firstGod = 0;
        break;
    case 19:
        RefreshPaneState(FindDrawObject(ConfirmParts[0]));
        RefreshPaneState(FindDrawObject(ConfirmParts[1]));
        StopPaneAnim(confirmPanel, "ConfirmeOut");
        PlayPaneAnim(confirmPanel, "ConfirmeIn");
        for (u32 hash : ConfirmButtons) {
            SetButtonEnable(FindDrawObject(hash), false);
            SetButtonPaneFlag(FindDrawObject(hash), false);
        }
        inputEnabled = 0;
        confirmCursor = -1;
        SetConfirmCursor(0);
        break;
    case 20:
        StopLayoutAnim("ElementUnDecide", true);
        if (bg != nullptr) bg->StopLayoutAnim("ElementUnDecide", true);
        StartLayoutAnim("ElementDecide", true);
        if (bg != nullptr) bg->StartLayoutAnim("ElementDecide", true);
        break;
    case 21:
        EnableButtons(ConfirmButtons, 2);
        inputEnabled = 1;
        break;
    case 22:
        StopPaneAnim(confirmPanel, "ConfirmeIn");
        PlayPaneAnim(confirmPanel, "ConfirmeOut");
        break;
    case 23:
        StopLayoutAnim("ElementDecide", true);
        if (bg != nullptr) bg->StopLayoutAnim("ElementDecide", true);
        StartLayoutAnim("ElementUnDecide", true);
        if (bg != nullptr) bg->StartLayoutAnim("ElementUnDecide", true);
        break;
    case 24:
    case 25: {
        const char* name = id == 24 ? "SceneOut00" : "SceneOut01";
        StartLayoutAnim(name, true);
        if (bg != nullptr) bg->StartLayoutAnim(name, true);
        break;
    }
    case 26:
        PlayPaneAnim(FindDrawObject(ConfirmButtons[0]), "AnswerOut");
        break;
    case 27:
        if (bg != nullptr) bg->StartLayoutAnim("SceneOut", true);
        StartNewGameFade(0xFFFFFFFFu, static_cast<u32>(timeline != nullptr ? timeline->GetValue("FadeOutFrame") : 0));
        Framework::StopStream(0, 2000);
        PlayNewGameSe(73);
        break;
    case 28:
        state = Done;
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::Title
