#include "kivo/application/title/MenuAdvertise.h"

#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TopMenu.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

namespace {

constexpr u32 Black = 0xFF000000u;
constexpr u32 NoticeFadeFrames = 6;

bool g_skipAdvertise = false;

void StartFade(u32 colour, i32 frames) {
    Kivo::Graphics::SetScreenFade(MenuAdvertise::FadeChannel,
                                  {colour, frames > 0 ? static_cast<u32>(frames) : 0u,
                                   Kivo::Graphics::ScreenFadeDefaultPriority});
}

bool FadesDone() {
    return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
}

bool ActivityLaunchPending() {
    auto* m = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
    return m != nullptr && m->IsActivityLaunchPending();
}

} // namespace

bool IsAdvertiseSkipRequested() { return g_skipAdvertise; }
void SetAdvertiseSkipRequested(bool skip) { g_skipAdvertise = skip; }

MenuAdvertise* MenuAdvertise::Create() {
    auto* w = Framework::NewMenuWindow<MenuAdvertise>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

void MenuAdvertise::OnCreate() {
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0 || !LoadLayout(layout, 0))
        nn::diag::LogVerbose(1, "advertise: no layout %s; every page ends after one frame", LayoutName);
    fadeFrames = Title::LayoutTimingFrames(this, "FadeFrame");
    skipInterval = Title::LayoutTimingFrames(this, "SkipInterval");
    advertiseFrames = Title::LayoutTimingFrames(this, "AdvertiseFrame");
    logoFrames = Title::LayoutTimingFrames(this, "LogoFrame");
    const i32 lengths[6] = {advertiseFrames, advertiseFrames, logoFrames, logoFrames, logoFrames, advertiseFrames};
    for (int i = 0; i < 6; ++i)
        pageFrames[i] = static_cast<i16>(lengths[i]);
    SetShown(FindByPaneHash(drawObjects, PageGroupPane), false);
    SetShown(FindByPaneHash(drawObjects, LastPageGroupPane), false);
    for (u32 pane : PagePanes)
        SetShown(FindByPaneHash(drawObjects, pane), false);
    noticeResult = -1;
}

void MenuAdvertise::OnShow() {
    state = 0;
    page = 0;
    counter = 0;
    StartFade(Black, 1);
    // The first two pages are shown in the first language only.
    if (GetLanguage() != 0) page = 2;
    NextPage();
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
}

void MenuAdvertise::NextPage() {
    if (page > LastPage) {
        state = Finished;
        return;
    }
    if (IsAdvertiseSkipRequested()) {
        while (page <= LastPage)
            ++page;
        state = Finished;
        return;
    }
    state = page == LastPage ? 3 : 0;
}

void MenuAdvertise::ShowPage() {
    SetShown(FindByPaneHash(drawObjects, PageGroupPane), true);
    for (int i = 0; i < 5; ++i)
        SetShown(FindByPaneHash(drawObjects, PagePanes[i]), i == page);
    nn::diag::LogVerbose(1, "advertise: page %d shows for %d frames", page, pageFrames[page]);
}

void MenuAdvertise::ShowLastPage() {
    SetShown(FindByPaneHash(drawObjects, PageGroupPane), false);
    SetShown(FindByPaneHash(drawObjects, LastPageGroupPane), true);
    SetShown(FindByPaneHash(drawObjects, LastPageShownPane), true);
    for (u32 pane : LastPageHiddenPanes)
        SetShown(FindByPaneHash(drawObjects, pane), false);
    nn::diag::LogVerbose(1, "advertise: the last page shows for %d frames", pageFrames[LastPage]);
}

bool MenuAdvertise::OpenFirstStartNotice() {
    if (g_firstStartRequested == 0) return false;
    const int language = GetLanguage();
    if (language < 2 || language > 4) {
        g_firstStartRequested = 0;
        return false;
    }
    StartFade(0, NoticeFadeFrames);
    noticeResult = -1;
    ConfirmParam p = DefaultConfirmDescription();
    p.message = GetMenuText(NoticeText, 1);
    p.labels[0] = GetMenuText(NoticeYesText, 0);
    p.labels[1] = GetMenuText(NoticeNoText, 0);
    p.windowFlag = (flags & Framework::MenuWindowFlags::AlwaysUpdated) != 0 ? 1 : 0;
    OpenConfirmWindow(&p);
    nn::diag::LogVerbose(1, "advertise: the first-start notice opens (language %d)", language);
    return true;
}

void MenuAdvertise::OnUpdate() {
    StepPages();
    // The menus draw over fade channels 0-2 here, so the pages take the channel's cover as
    // their own transparency and fade with it.
    alpha = static_cast<u8>(255u - (Kivo::Graphics::g_screenFades.currentColour[FadeChannel] >> 24));
}

void MenuAdvertise::StepPages() {
    // An activity launched from outside the game cuts the pages short.
    if (state <= 4 && ActivityLaunchPending()) {
        StartFade(Black, fadeFrames);
        state = 5;
        page = LastPage;
        nn::diag::LogVerbose(1, "advertise: an activity launch cuts the pages");
    }
    switch (state) {
    case 0:
        ShowPage();
        StartFade(0, fadeFrames);
        counter = 0;
        state = 1;
        return;
    case 1:
    case 4:
        if (!FadesDone()) return;
        if (++counter < pageFrames[page]) return;
        StartFade(Black, fadeFrames);
        state = state == 1 ? 2 : 5;
        return;
    case 2:
        if (!FadesDone()) return;
        ++page;
        NextPage();
        return;
    case 3:
        StartFade(0, fadeFrames);
        counter = 0;
        ShowLastPage();
        state = 4;
        return;
    case 5:
        if (!FadesDone()) return;
        SetActive(false);
        state = Finished;
        if (OpenFirstStartNotice()) state = 6;
        if (state == Finished) nn::diag::LogVerbose(1, "advertise: finished");
        return;
    case 6: {
        const i32 confirm = GetConfirmWindowState();
        if (g_confirmWindows.main != nullptr && confirm != MenuConfirmWindow::Closed && confirm >= 0) {
            if (confirm == MenuConfirmWindow::Finished) CloseConfirmWindow();
            if (confirm == MenuConfirmWindow::Chosen) noticeResult = static_cast<i16>(GetConfirmWindowCursor());
            return;
        }
        g_firstStartRequested = 0;
        nn::diag::LogVerbose(1, "advertise: the first-start notice closed with %d", noticeResult);
        if (noticeResult != 0) {
            StartFade(Black, NoticeFadeFrames);
            state = 8;
            return;
        }
        ShowOptionWindow(true, true, 0);
        nn::diag::LogVerbose(1, "advertise: the options window %s",
                             g_menuOptionWindow != nullptr ? "opens" : "is not there; the pages end");
        state = 7;
        return;
    }
    case 7:
        if (g_menuOptionWindow != nullptr && UpdatePendingSystemSave() == 0) return;
        nn::diag::LogVerbose(1, "advertise: the options window is done");
        // The options window's help line must not stay over the title.
        if (Framework::ReleaseMenuFocusOwner(nullptr)) nn::diag::LogVerbose(1, "advertise: the help window is let go");
        StartFade(Black, NoticeFadeFrames);
        state = 8;
        return;
    case 8:
        if (!FadesDone()) return;
        state = Finished;
        nn::diag::LogVerbose(1, "advertise: finished");
        return;
    default:
        return;
    }
}

void MenuAdvertise::OnInput() {
    if (state != 1 && state != 4) return;
    if (counter < skipInterval) return;
    const auto* own = static_cast<const Framework::MenuInputState*>(inputContext[1]);
    const Framework::MenuInputState* in = own != nullptr ? own : Framework::GetMenuInputState();
    if (in == nullptr) return;
    if ((in->trigger & 0x3u) == 0 && (in->pointer.trigger & 0x2u) == 0) return;
    counter = pageFrames[page];
    nn::diag::LogVerbose(1, "advertise: page %d skipped", page);
}

u64 MenuAdvertise::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Update:
        OnUpdate();
        break;
    case Id::OpenStarted:
        OnShow();
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::Input:
        OnInput();
        break;
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
