#include "kivo/application/title/MasterControl.h"

#include <cstring>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/MenuResourceSlot.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::Title {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

bool MasterControl::titleSeen = false;
bool MasterControl::systemDataChecked = false;

namespace {

constexpr const char* Source = "Kivo/Application/Title/TitleMasterControl";
constexpr int FadeChannel = 2;
constexpr int CoverChannel = 4;
constexpr u32 FadeFrames = 30;

MasterControl* g_masterControl = nullptr;
// The loaded image's way over the close: a scratch copy, then one of the measured length.
u8* g_scratch = nullptr;

void StartFade(int channel, u32 colour, u32 frames) {
    Kivo::Graphics::SetScreenFade(channel, {colour, frames, Kivo::Graphics::ScreenFadeDefaultPriority});
}

bool FadesDone() {
    return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
}

bool FadeDone(int channel) {
    return Kivo::Graphics::GetScreenFadeState(channel) == 1;
}

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    return root != nullptr ? root->root : nullptr;
}

// A sub-window joins the layer tree as soon as it exists (parked until shown), so that the tree
// takes it down with everything else and the controller can tell whether it is still there.
MenuWindow* Adopt(MenuWindow* w) {
    if (w != nullptr && w->parent == nullptr && Layer0Root() != nullptr) MenuWindow::AddChild(Layer0Root(), w);
    return w;
}

Framework::MenuFocusStack& Focus() {
    return Framework::CurrentFocusStack();
}

// A tree being taken down may have deleted a sub-window already; a window made later may even
// stand at its address.
bool Gone(const MenuWindow* w, const Framework::MenuWindowRef& ref) {
    return ref.Get() != w || (w->flags & Flags::ClosedForGood) != 0;
}

} // namespace

MasterControl* MasterControl::Get() {
    return g_masterControl;
}

MasterControl* MasterControl::Create(MasterControlHost& host) {
    auto* w = Framework::NewMenuWindow<MasterControl>(host);
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

MasterControl::~MasterControl() {
    ReleaseWindows();
    host_.ReleaseTitleData();
    Framework::MenuLoadGroup::ForgetOwner(this);
    ReleaseExtraResource();
    // Only the use this controller's own load took.
    if (assetLoadState != 0) Framework::ReleaseMenuResource(titleResourceId);
    Ov::Memory::Free(savedImage);
    savedImage = nullptr;
    if (g_masterControl == this) g_masterControl = nullptr;
    // The game that the title started, or the state queued before it, goes on from here.
    RunDeferredCall();
}

u64 MasterControl::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Destroy:
        ReleaseWindows();
        break;
    case Framework::MenuLoadGroupDoneMsg:
        assetsReady = 1;
        break;
    case Id::Update:
        CheckAssets();
        Step();
        break;
    case Id::OpenStarted:
        Kivo::Graphics::SetScreenFadeAtOnce(CoverChannel, 0);
        break;
    case Id::CloseStarted:
        OnClose();
        break;
    case Id::Command:
        OnCommand(static_cast<u32>(msg.param1), msg.param2);
        break;
    default:
        break;
    }
    return 0;
}

void MasterControl::OnCreate() {
    exitMode = ExitNone;
    assetLoadState = 0;
    demoCount = 0;
    assetsReady = 0;
    // The title is where the game starts over: a call still queued from an earlier title or
    // scene (a second start of a double decide) would run when this title goes.
    if (g_deferredCalls.top < DeferredCallStack::Size)
        nn::diag::LogVerbose(1, "title: %u queued call(s) dropped", DeferredCallStack::Size - g_deferredCalls.top);
    ClearDeferredCalls();
    host_.ResetTitleScene(true);
    state = titleSeen ? LoadTitle : Advertise;
    if (host_.ActivityLaunchPending()) {
        state = ActivityLaunch;
        titleSeen = true;
    }
    if (!systemDataChecked) {
        state = SystemData;
        systemDataChecked = true;
    }
    titleResourceId = TitleResourceId;
    currentWindow = nextWindow = nullptr;
    historyTop = HistorySize;
    nn::diag::LogVerbose(1, "title: controller created in state %u", state);
}

// The title data and the two title layout resources; the load group tells (WindowMsg 3) when
// the resources have arrived. A resource the file tables do not list counts as arrived.
void MasterControl::StartAssetLoad() {
    assetLoadState = 1;
    host_.StartTitleData();
    extraResourceId = ExtraResourceId;
    Framework::MenuLoadGroup* group = Framework::MenuLoadGroup::Acquire(this);
    Framework::MenuLoadGroup::AddResource(group, titleResourceId, true, Ov::Memory::MS_MENU);
    Framework::MenuLoadGroup::AddResource(group, ExtraResourceId, true, Ov::Memory::MS_EFFMGC);
    Framework::MenuLoadGroup::Start(group);
}

void MasterControl::CheckAssets() {
    if (assetLoadState != 1 || assetsReady == 0 || !host_.TitleDataEnded()) return;
    host_.LoadTitleSoundBanks();
    assetLoadState = 2;
    nn::diag::LogVerbose(1, "title: assets loaded");
}

void MasterControl::ShowOpened(MenuWindow* window) {
    window->flags |= Flags::StopWhenClosed;
    window->SetActive(true);
    window->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    MenuWindow::Open(Layer0Root(), window, nullptr);
}

void MasterControl::ChangeWindow(MenuWindow* window, bool withFade) {
    nextWindow = window;
    if (historyTop >= HistorySize || history[historyTop].window != window) {
        if (historyTop == 0) {
            // Full: the oldest entry gives way (the flows never keep more than three).
            for (int i = HistorySize - 1; i > 0; --i)
                history[i] = history[i - 1];
        } else {
            --historyTop;
        }
    }
    history[historyTop] = {static_cast<u8>(withFade ? 1 : 0), window};
    if (!withFade) {
        if (currentWindow != nullptr) (void)MenuWindow::SoftClose(currentWindow, false);
        currentWindow = window;
        if (window != nullptr) ShowOpened(window);
        state = Running;
    } else if (currentWindow != nullptr) {
        StartFade(FadeChannel, Black, FadeFrames);
        Framework::PopMenuFocus(Focus(), currentWindow);
        state = FadedSwitch;
    } else {
        currentWindow = window;
        if (window != nullptr) ShowOpened(window);
        state = WaitFades;
    }
}

bool MasterControl::BackWindow() {
    if (historyTop >= HistorySize) return false;
    const u8 withFade = history[historyTop].withFade;
    history[historyTop] = {};
    ++historyTop;
    if (historyTop >= HistorySize) return false;
    nextWindow = history[historyTop].window;
    if (withFade != 0) {
        StartFade(FadeChannel, Black, FadeFrames);
        if (currentWindow != nullptr) Framework::PopMenuFocus(Focus(), currentWindow);
        state = FadedSwitch;
    } else {
        if (currentWindow != nullptr) (void)MenuWindow::SoftClose(currentWindow, false);
        currentWindow = nextWindow;
        if (currentWindow != nullptr) ShowOpened(currentWindow);
    }
    return true;
}

void MasterControl::CompleteFadedSwitch() {
    if (!FadesDone()) return;
    if (currentWindow != nullptr) {
        currentWindow->SetActive(false);
        MenuWindow::SetInputEnable(currentWindow, false);
        (void)MenuWindow::SoftClose(currentWindow, false);
    }
    currentWindow = nextWindow;
    if (currentWindow != nullptr) {
        ShowOpened(currentWindow);
        MenuWindow::SetInputEnable(currentWindow, true);
        Framework::PushMenuFocus(Focus(), currentWindow);
    }
    state = Running;
}

void MasterControl::OnCommand(u32 command, u64 argument) {
    switch (command) {
    case CommandClose:
        if ((flags & Flags::Open) != 0) MenuWindow::Close(this);
        if (MenuWindow::DestroyTree(this)) MenuWindow::Delete(this);
        return;
    case CommandFadeClose:
        StartFade(FadeChannel, Black, FadeFrames);
        state = WaitClose;
        break;
    case CommandTopMenuAgain:
        historyTop = HistorySize;
        if (topMenu != nullptr) {
            host_.ResetTopMenu(topMenu, 1);
            ChangeWindow(topMenu, true);
        }
        break;
    case CommandNewGameChosen:
        host_.PrefetchNewGameEffects();
        break;
    case CommandNewGameStart:
        host_.ResetForNewGame();
        if (chrMake != nullptr) {
            host_.RewindChrMake(chrMake);
            ChangeWindow(chrMake, true);
        } else {
            // Without a character-creation window the hero is the template's as it stands.
            OnCommand(CommandChrMakeDone, 0);
        }
        break;
    case CommandChrMakeDone:
        if (chrMake != nullptr) Framework::PopMenuFocus(Focus(), chrMake);
        host_.OpenCaption(2, false);
        state = OpeningCaption;
        break;
    case CommandAttract: {
        if (topMenu != nullptr) Framework::PopMenuFocus(Focus(), topMenu);
        Kivo::Graphics::SetScreenFadeAtOnce(FadeChannel, 0);
        host_.OpenCaption(1, true);
        ++demoCount;
        state = AttractCaption;
        break;
    }
    case CommandGameLoaded:
        exitMode = ExitLoaded;
        state = WaitClose;
        break;
    case CommandCredits:
        if (topMenu != nullptr) Framework::PopMenuFocus(Focus(), topMenu);
        host_.OpenCredits();
        state = Credits;
        break;
    case CommandGallery:
        if (topMenu != nullptr) Framework::PopMenuFocus(Focus(), topMenu);
        if (gallery == nullptr) {
            gallery = Adopt(host_.CreateGallery());
            galleryRef = gallery;
        }
        if (gallery != nullptr) {
            ChangeWindow(gallery, false);
            state = Gallery;
        } else {
            nn::diag::LogVerbose(1, "title: no gallery window; the top menu stays");
            if (topMenu != nullptr) {
                host_.ResetTopMenu(topMenu, 3);
                Framework::PushMenuFocus(Focus(), topMenu);
            }
        }
        break;
    case CommandQuit:
        state = Quit;
        break;
    case CommandActivityLaunch:
        if (BackWindow()) (void)BackWindow();
        state = ActivityLaunch;
        break;
    case CommandOpenLoad:
        replyWindow = reinterpret_cast<MenuWindow*>(argument);
        host_.OpenLoadWindow();
        state = LoadWindow;
        break;
    default:
        break;
    }
}

void MasterControl::Step() {
    switch (state) {
    case LoadTitle:
        if (assetLoadState == 0) StartAssetLoad();
        state = ShowTopMenu;
        break;
    case ShowTopMenu:
        if (assetLoadState != 2 || host_.SaveLoadBusy()) break;
        if (host_.ActivityLaunchPending()) {
            state = ActivityLaunch;
            break;
        }
        if (topMenu == nullptr) {
            topMenu = Adopt(host_.CreateTopMenu(this));
            topMenuRef = topMenu;
            if (topMenu != nullptr) {
                topMenu->MenuWindow::SetPriority(static_cast<u8>(TopMenuPriority));
                topMenu->transition.durationMs = 0;
            }
        }
        if (chrMake == nullptr) {
            chrMake = Adopt(host_.CreateChrMake(this));
            chrMakeRef = chrMake;
        }
        if (topMenu == nullptr) {
            nn::diag::LogVerbose(1, "title: no top menu window; the title closes");
            state = Quit;
            break;
        }
        host_.ResetTopMenu(topMenu, 0);
        ChangeWindow(topMenu, true);
        nn::diag::LogVerbose(1, "title: top menu shown");
        break;
    case FadedSwitch:
        CompleteFadedSwitch();
        break;
    case WaitFades:
        if (FadesDone()) state = Running;
        break;
    case OpeningCaption:
        if (!host_.CaptionOpen()) {
            exitMode = ExitNewGame;
            state = WaitClose;
        }
        break;
    case Quit:
        exitMode = ExitClose;
        host_.StopMusic(500);
        StartFade(FadeChannel, Black, FadeFrames);
        state = WaitClose;
        break;
    case AttractCaption:
    case Credits:
        if (state == AttractCaption ? host_.CaptionOpen() : host_.CreditsOpen()) break;
        if (currentWindow != nullptr) Framework::PopMenuFocus(Focus(), currentWindow);
        if (topMenu != nullptr) {
            host_.ResetTopMenu(topMenu, state == AttractCaption ? 0 : 2);
            ChangeWindow(topMenu, true);
        } else {
            state = Running;
        }
        break;
    case WaitMusic:
        if (host_.MusicStopped()) {
            LeaveStacks();
            state = Closed;
        }
        break;
    case Advertise:
        titleSeen = true;
        advertise = Adopt(host_.CreateAdvertise());
        advertiseRef = advertise;
        if (advertise != nullptr) {
            ChangeWindow(advertise, false);
            state = AdvertiseRunning;
        } else {
            state = host_.ActivityLaunchPending() ? ActivityLaunch : LoadTitle;
        }
        break;
    case AdvertiseRunning:
        if (!host_.AdvertiseFinished(advertise)) break;
        (void)BackWindow();
        state = host_.ActivityLaunchPending() ? ActivityLaunch : LoadTitle;
        break;
    case Gallery:
        if (!host_.GalleryFinished(gallery)) break;
        if (topMenu != nullptr) host_.ResetTopMenu(topMenu, 3);
        (void)BackWindow();
        state = Running;
        break;
    case LoadWindow: {
        const int answer = host_.PollLoadWindow();
        if (answer == 1) break;
        if (replyWindow != nullptr) replyWindow->Send(Id::Command, CommandLoadReply, answer == 3 ? 1 : 0, 0);
        state = Running;
        break;
    }
    case SystemData:
        replyWindow = nullptr;
        host_.OpenSystemDataWindow();
        state = SystemDataRunning;
        break;
    case SystemDataRunning:
        if (!host_.SystemDataDone()) break;
        host_.CloseSystemDataWindow();
        state = titleSeen ? LoadTitle : Advertise;
        if (host_.ActivityLaunchPending()) state = ActivityLaunch;
        break;
    case ActivityLaunch:
        host_.OpenContinue();
        if (assetLoadState == 0) StartAssetLoad();
        Kivo::Graphics::SetScreenFadeAtOnce(FadeChannel, 0);
        state = ActivityContinue;
        break;
    case ActivityContinue:
        if (assetLoadState == 2) StepActivityContinue();
        break;
    case ActivityNotice: {
        if (host_.ActivityLaunchPending()) host_.CloseNotice();
        const int notice = host_.NoticeState();
        if (notice < 0 || notice == 12)
            state = BackToMenu;
        else if (notice == 9)
            host_.CloseNotice();
        break;
    }
    case BackToMenu:
        if (topMenu == nullptr) {
            state = LoadTitle;
        } else {
            Kivo::Graphics::SetScreenFadeAtOnce(FadeChannel, Black);
            state = ShowTopMenu;
        }
        break;
    case WaitClose:
        if (!FadeDone(FadeChannel)) break;
        host_.ResetTitleScene(false);
        state = Closed;
        nn::diag::LogVerbose(1, "title: closing with exit mode %u", exitMode);
        MenuWindow::StartClose(this);
        break;
    default:
        break;
    }
}

void MasterControl::StepActivityContinue() {
    const int cont = host_.ContinueState();
    if (cont < 0) {
        host_.EndCurrentActivity();
        state = BackToMenu;
        return;
    }
    if (cont == 0) return;
    if (cont == 2) {
        host_.EndCurrentActivity();
        state = BackToMenu;
    } else {
        u64 capacity = 0;
        const u8* image = host_.GameImage(&capacity);
        host_.ApplyLoadedImage(image, static_cast<u32>(capacity), false);
        if (host_.ActivityMatchesSave()) {
            host_.PlayLoadedGameSounds();
            exitMode = ExitLoaded;
            state = WaitClose;
        } else {
            host_.EndCurrentActivity();
            host_.OpenActivityNotice();
            state = ActivityNotice;
        }
        host_.ClearSystemDataDirty();
    }
    host_.DestroyContinue();
    host_.AcknowledgeActivityLaunch();
}

void MasterControl::ReleaseExtraResource() {
    if (extraResourceId == 0) return;
    Framework::ReleaseMenuResource(extraResourceId);
    extraResourceId = 0;
}

void MasterControl::CloseSubWindow(MenuWindow*& window, Framework::MenuWindowRef& ref, bool keepCurrent) {
    if (window == nullptr) return;
    if (!(keepCurrent && window == currentWindow) && !Gone(window, ref)) {
        if ((window->flags & Flags::Open) != 0) (void)MenuWindow::Close(window);
        if (MenuWindow::DestroyTree(window)) MenuWindow::Delete(window);
    }
    window = nullptr;
    ref.Reset();
}

void MasterControl::ReleaseWindows() {
    CloseSubWindow(topMenu, topMenuRef, true);
    CloseSubWindow(chrMake, chrMakeRef, true);
    CloseSubWindow(advertise, advertiseRef, true);
    CloseSubWindow(gallery, galleryRef, true);
}

// The loaded image is copied out before the title data goes, since the two share the memory
// the title frees; only the measured length is kept over the close.
void MasterControl::CarryLoadedImage() {
    u64 capacity = 0;
    const u8* image = host_.GameImage(&capacity);
    const i64 end = image != nullptr ? Framework::SaveImage::EndRecordOffset(image, capacity) : -1;
    u64 used = end < 0 ? 0 : static_cast<u64>(end) + 32;
    if (used > capacity) used = capacity;
    if (used > ScratchSize) used = ScratchSize;
    if (used == 0) nn::diag::LogVerbose(1, "title: the loaded game image has no end record; nothing is carried");
    if (g_scratch == nullptr && used != 0)
        g_scratch = static_cast<u8*>(Ov::Memory::Allocate(ScratchSize, 16, Ov::Memory::MS_MENU, Source, 360));
    if (g_scratch != nullptr && used != 0) std::memcpy(g_scratch, image, used);
    host_.ReleaseGameImage();
    host_.ReleaseTitleData();
    Ov::Memory::Free(savedImage);
    savedImage = nullptr;
    savedImageSize = 0;
    if (g_scratch != nullptr && used != 0) {
        savedImage =
            static_cast<u8*>(Ov::Memory::Allocate(used, 16, static_cast<Ov::Memory::MemorySpaces>(7), Source, 371));
        if (savedImage != nullptr) {
            std::memcpy(savedImage, g_scratch, used);
            savedImageSize = static_cast<u32>(used);
        }
    }
    Ov::Memory::Free(g_scratch);
    g_scratch = nullptr;
}

void MasterControl::OnClose() {
    CloseSubWindow(topMenu, topMenuRef, false);
    CloseSubWindow(advertise, advertiseRef, false);
    CloseSubWindow(gallery, galleryRef, false);
    ReleaseExtraResource();
    if (exitMode == ExitLoaded)
        CarryLoadedImage();
    else
        host_.ReleaseTitleData();
    bool done = true;
    if (exitMode == ExitLoaded)
        done = StartLoadedGame();
    else if (exitMode == ExitNewGame)
        host_.StartNewGame(chrMake);
    // Character creation goes last: the new game reads the hero from it.
    CloseSubWindow(chrMake, chrMakeRef, false);
    if (done) LeaveStacks();
    currentWindow = nextWindow = nullptr;
}

bool MasterControl::StartLoadedGame() {
    host_.CloseLoadWindow();
    Kivo::Graphics::SetScreenFadeAtOnce(CoverChannel, Black);
    if (savedImage != nullptr) host_.ApplyLoadedImage(savedImage, savedImageSize, true);
    Ov::Memory::Free(savedImage);
    savedImage = nullptr;
    savedImageSize = 0;
    host_.QueueResumeStart();
    host_.AcknowledgeActivityLaunch();
    if (host_.ResumeMode() == 1) {
        host_.StopMusic(500);
        state = WaitMusic;
        // The close must not take the controller with it before the music has stopped.
        flags &= ~Flags::DestroyOnClose;
        return false;
    }
    return true;
}

void MasterControl::LeaveStacks() {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    Framework::RemoveFromWindowStack(Framework::g_menuSystem.modal, this, false);
    MenuWindow::SetEnable(this, false);
    flags |= Flags::ClosedForGood;
    if ((flags & Flags::Open) == 0) (void)MenuWindow::RemoveClosedChildren(this);
}

void OpenTitle() {
    if (g_masterControl != nullptr) return;
    MasterControl* w = MasterControl::Create(ProductMasterControlHost());
    if (w == nullptr) return;
    g_masterControl = w;
    w->SetActive(true);
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    MenuWindow::Open(Layer0Root(), w, nullptr);
}

} // namespace Kivo::Application::Title
