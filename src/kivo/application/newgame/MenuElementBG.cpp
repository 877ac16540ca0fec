#include "kivo/application/newgame/MenuElementBG.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/newgame/NewGameCommon.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindowFx.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::Title {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr const char* LayoutName = "mn_element";

} // namespace

void SetWindowFxStrength(Framework::MenuWindowFx* fx, f32 strength) {
    if (fx != nullptr) fx->strength = strength;
}

void SetWindowFxColour(Framework::MenuWindowFx* fx, f32 level) {
    if (fx == nullptr) return;
    for (f32& c : fx->color)
        c = level;
}

MenuElementBG* MenuElementBG::Create() {
    auto* w = Framework::NewMenuWindow<MenuElementBG>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

int MenuElementBG::DeityImage(int element) {
    return element >= 0 && element < 6 ? ElementDeity[element] - 1 : -1;
}

u64 MenuElementBG::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        currentGod = -1;
        blurFrom = blurTo = 0.0f;
        blurFrames = blurCount = 0;
        if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), 0))
            nn::diag::LogVerbose(1, "menu: no layout %s; the deity figures are not shown", LayoutName);
        MenuWindow::SetPriority(90);
        BindPanes();
        backFx = Framework::CreateChildWindowFx(this, BlurPriority);
        SetWindowFxColour(backFx, 1.0f);
        SetBlur(0.9f);
        if (backFx != nullptr) backFx->SwitchOn();
        flags &= ~Framework::MenuWindowFlags::DestroyOnClose;
        stateFlags &= u8(~Framework::MenuWindowState::Parked);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            MenuWindow::OpenWithParam(root->root, this, nullptr);
        break;
    case Id::Destroy:
        backFx = nullptr;
        break;
    case Id::Update:
        StepFront();
        for (BackGodRecord& r : backGods)
            StepBack(r);
        if (blurCount != blurFrames) {
            blurCount = std::min(blurCount + 1, blurFrames);
            blurPower = blurFrom + (blurTo - blurFrom) * (static_cast<f32>(blurCount) / static_cast<f32>(blurFrames));
            SetWindowFxStrength(backFx, blurPower);
        }
        break;
    default:
        break;
    }
    return 0;
}

void MenuElementBG::BindPanes() {
    for (int i = 0; i < 6; ++i) {
        BackGodRecord& r = backGods[i];
        r = BackGodRecord{};
        r.owner = this;
        r.index = static_cast<u8>(i);
        r.anim = FindDrawObject(AnimPanes[i]);
        ShowDeity(FigurePanes[i], i);
        SetPaneInput(r.anim, false);
    }
    front = FrontGodRecord{};
    front.owner = this;
    for (int s = 0; s < 2; ++s) {
        front.slots[s].object = FindDrawObject(FrontSlotPanes[s]);
        SetPaneInput(front.slots[s].object, false);
    }
}

void MenuElementBG::ShowDeity(u32 imageGroup, int element) {
    MenuDrawObject* group = FindDrawObject(imageGroup);
    const int shown = DeityImage(element);
    for (int n = 0; n < 6; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "img_god_%02d", n);
        MenuDrawObject* child = group->FindChild(name);
        if (child != nullptr) child->SetVisible(n == shown, true);
    }
}

void MenuElementBG::SceneIn() {
    PlayPaneAnim(FindDrawObject(ScenePane), "SceneIn");
    for (BackGodRecord& r : backGods) {
        PlayPaneAnim(r.anim, "UpdateLoop");
        if (r.anim != nullptr && r.anim->pane != nullptr)
            ks::lyt::setPaneAnimFrame(r.anim->pane->animState, "UpdateLoop", 38.0f);
        SetPaneInput(r.anim, true);
    }
}

void MenuElementBG::PlayElementAnim(int element, const char* name) {
    if (element >= 0 && element < 6) PlayPaneAnim(backGods[element].anim, name);
}

void MenuElementBG::SelectGod(int e, bool fast) {
    if (currentGod == e) return;
    for (BackGodRecord& r : backGods) {
        r.selected = r.index == e ? 1 : 0;
        r.fast = r.index == e && fast ? 1 : 0;
    }
    currentGod = e;
    if (front.slots[front.activeSlot].god >= 0) front.changeRequested = 1;
}

void MenuElementBG::SetGodFast(int e, bool fast) {
    front.pendingGod = static_cast<i8>(e);
    front.fast = fast ? 1 : 0;
    for (BackGodRecord& r : backGods) {
        r.selected = r.index == currentGod ? 1 : 0;
        r.fast = 0;
    }
    if (e < 0 || e >= 6) return;
    BackGodRecord& r = backGods[e];
    if (r.step == 0 && r.phase == Standing) {
        StopPaneAnim(r.anim, "BackGodIn");
        PlayPaneAnim(r.anim, "BackGodOutCancel");
        r.step = 1;
        r.phase = LeavingQuickly;
        r.selected = 1;
    } else if (r.step == 1 && r.phase == Returning) {
        SetPaneAnimSpeed(r.anim, "BackGodIn", ReturnSpeedUp);
        r.outAnimation = "BackGodOut";
        PlayPaneAnim(r.anim, "BackGodOut");
        r.phase = Leaving;
        r.selected = 1;
    }
}

void MenuElementBG::SetBlur(f32 power) {
    blurPower = power;
    SetWindowFxStrength(backFx, power);
}

void MenuElementBG::ChangeBlur(f32 power, i32 frames) {
    if (frames <= 0) {
        SetBlur(power);
        blurFrames = blurCount = 0;
        return;
    }
    blurFrom = blurPower;
    blurTo = power;
    blurFrames = frames;
    blurCount = 0;
}

void MenuElementBG::SetColourScale(f32 s) {
    SetWindowFxColour(backFx, s);
}

void MenuElementBG::StepBack(BackGodRecord& r) {
    auto toReturning = [&] {
        StopPaneAnim(r.anim, "BackGodOut");
        StopPaneAnim(r.anim, "BackGodOutCancel");
        PlayPaneAnim(r.anim, "BackGodIn");
        r.phase = Returning;
    };
    if (r.step == 0 && r.phase == Away) {
        if (r.selected == 0) {
            toReturning();
            r.step = 1;
        }
    } else if (r.step == 0 && r.phase == Standing) {
        if (r.selected != 0) {
            StopPaneAnim(r.anim, "BackGodIn");
            StopPaneAnim(r.anim, "BackGodOutCancel");
            PlayPaneAnim(r.anim, "BackGodOut");
            r.outAnimation = r.fast != 0 ? "FastBackGodOut" : "BackGodOut";
            PlayPaneAnim(r.anim, r.outAnimation);
            PlayNewGameSe(68);
            r.phase = Leaving;
            r.fast = 0;
            r.step = 1;
        }
    } else if (r.step == 1 && r.phase == Leaving) {
        if (!IsPaneAnimRunning(r.anim, r.outAnimation)) {
            if (r.selected != 0) {
                r.step = 0;
                r.phase = Away;
            } else {
                toReturning();
            }
        }
    } else if (r.step == 1 && r.phase == Returning) {
        if (!IsPaneAnimRunning(r.anim, "BackGodIn")) {
            r.step = 0;
            r.phase = Standing;
        }
    } else if (r.step == 1 && r.phase == LeavingQuickly) {
        if (!IsPaneAnimRunning(r.anim, "BackGodOutCancel")) {
            r.step = 0;
            r.phase = Away;
        }
    }
}

void MenuElementBG::StepFront() {
    FrontSlot& s = front.slots[front.activeSlot];
    if (s.god == front.pendingGod || front.pendingGod == -1) {
        if (s.god >= 0 && front.changeRequested != 0) {
            front.changeRequested = 0;
            front.activeSlot ^= 1;
            SetPaneInput(s.object, true);
            if (s.phase == FrontEntering) {
                PlayPaneAnim(s.object, "FrontGodCancel");
                s.phase = FrontCancelling;
            } else {
                PlayPaneAnim(s.object, "FrontGodOut");
                s.phase = FrontLeaving;
            }
            s.busy = 1;
        }
    } else {
        s.god = front.pendingGod;
        front.pendingGod = -1;
        ShowDeity(FrontImagePanes[&s - front.slots], s.god);
        front.inAnimation = front.fast != 0 ? "FastFrontGodIn" : "FrontGodIn";
        SetPaneInput(s.object, true);
        RefreshPaneState(s.object);
        PlayPaneAnim(s.object, front.inAnimation);
        PlayPaneAnim(s.object, "UpdateLoop");
        PlayNewGameSe(69);
        s.phase = FrontEntering;
        s.busy = 1;
        front.fast = 0;
    }
    for (FrontSlot& slot : front.slots) {
        if (slot.busy == 0) continue;
        if (slot.phase == FrontEntering && !IsPaneAnimRunning(slot.object, front.inAnimation)) {
            slot.phase = FrontIdle;
            slot.busy = 0;
        } else if ((slot.phase == FrontLeaving && !IsPaneAnimRunning(slot.object, "FrontGodOut")) ||
                   (slot.phase == FrontCancelling && !IsPaneAnimRunning(slot.object, "FrontGodCancel"))) {
            slot.phase = FrontIdle;
            slot.god = -1;
            slot.busy = 0;
        }
    }
}

} // namespace Kivo::Application::Title
