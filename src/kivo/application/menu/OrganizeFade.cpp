#include "kivo/application/menu/OrganizeFade.h"

#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

OrganizeFade* g_organizeFade = nullptr;
constexpr const char* AnimNames[2] = {"ConditionIn", "ConditionOut"};
constexpr u32 WaitDoneMessage = 0x10002u;
constexpr u8 FadePriority = 10;
constexpr int CoverChannel = 2;

} // namespace

OrganizeFade::~OrganizeFade() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    if (g_organizeFade == this) g_organizeFade = nullptr;
}

OrganizeFade* OrganizeFade::Instance() {
    return g_organizeFade;
}

OrganizeFade* OrganizeFade::Make() {
    // A window already on its way out is left to go; a new one takes its place.
    if (g_organizeFade != nullptr && g_organizeFade->removing == 0) return g_organizeFade;
    auto* w = Framework::NewMenuWindow<OrganizeFade>();
    if (w == nullptr) return nullptr;
    g_organizeFade = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void OrganizeFade::Create() {
    (void)Make();
}

void OrganizeFade::Start(i32 dir, i32 value) {
    current = cover;
    mode = value;
    state = dir == In ? Started : Playing;
    direction = dir;
    SetShown(cover, true);
    PlayPaneAnim(cover, AnimNames[dir]);
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    nn::diag::LogVerbose(1, "kivo: organize: the fade plays %s", AnimNames[dir]);
}

void OrganizeFade::Show(i32 mode) {
    if (OrganizeFade* w = Make()) w->Start(In, mode);
}

void OrganizeFade::Hide(i32 mode) {
    if (OrganizeFade* w = Make()) w->Start(Out, mode);
}

bool OrganizeFade::IsFinished() {
    return g_organizeFade == nullptr || g_organizeFade->state == Finished;
}

void OrganizeFade::CloseNow() {
    OrganizeFade* w = g_organizeFade;
    if (w == nullptr || w->removing != 0) return;
    w->transition.level = 0.0f;
    w->transition.progress = 0.0f;
    w->removing = 1;
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
    Framework::MenuWindow::StartClose(w);
}

void OrganizeFade::Wait(Waiter* waiter) {
    if (g_organizeFade != nullptr && waiter != nullptr) g_organizeFade->waiting.push_back(waiter);
}

void OrganizeFade::OnCreate() {
    // Without the layout every pane is the shared empty object: nothing starts, so a fade ends on
    // its next update.
    if (!LoadLayout(Framework::GetLayoutIdByName(LayoutName), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s; the organize fade has no cover", LayoutName);
    frame = FindByPaneHash(drawObjects, FramePane);
    cover = FindByPaneHash(drawObjects, CoverPane);
    current = cover;
    SetShown(frame, true);
    SetShown(cover, false);
    SetOpenAnimName("");
    SetCloseAnimName("");
    SetPriority(FadePriority);
    transition.level = 0.0f;
    transition.progress = 0.0f;
    stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::OpenWithParam(root->root, this, nullptr);
    flags |= Framework::MenuWindowFlags::Active;
}

void OrganizeFade::Step() {
    switch (state) {
    case Started:
        // The screen under the cover comes clear at once, unless a stronger request holds it.
        Kivo::Graphics::SetScreenFadeAtOnce(CoverChannel, 0, Kivo::Graphics::ScreenFadeDefaultPriority);
        state = Playing;
        break;
    case Playing: {
        if (IsPaneAnimPlaying(current, AnimNames[direction])) break;
        state = Finished;
        for (Waiter* w : waiting) {
            w->message = WaitDoneMessage;
            w->result = direction == In ? 1 : 2;
            w->counter = 0;
        }
        waiting.clear();
        nn::diag::LogVerbose(1, "kivo: organize: the fade ends (%s)", direction == In ? "cover gone" : "covered");
        if (direction == In && removing == 0 && (flags & Framework::MenuWindowFlags::ClosedForGood) == 0) {
            removing = 1;
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
            (void)Framework::MenuWindow::Close(this);
        }
        break;
    }
    default:
        break;
    }
}

u64 OrganizeFade::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate();
        break;
    case Framework::WindowMsgId::Update:
        Step();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
