#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/PageHelpers.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/HRCommonWork.h"
#include "kivo/application/menu/MenuBgPicture.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace {

constexpr u32 FramePaneHash = 0x752DF76Cu;
constexpr int BlockWord = 15;
constexpr int MusicCue = 23;
constexpr int FadeChannel = 2, SceneFadeChannel = 4;
constexpr u32 Black = 0xFF000000u;
constexpr u32 FadePriority = 128;
constexpr int FadeFrames = 30;
// The progress record's byte of the sections whose notice has been shown.
constexpr u32 NoticeByte = 14088;
constexpr i32 CommandKinds[MasterControl::CommandKinds] = {1, 2, 3, 4, 5, 6, 7, 9, 8, 10};

MasterControl* g_resident = nullptr;

template <class T> T* MakeWindow() {
    auto* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->MenuWindowWrap::Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

void DestroyWindow(MenuWindow*& w) {
    MenuWindow* window = w;
    w = nullptr;
    if (window == nullptr || (window->flags & Flags::ClosedForGood) != 0) return;
    if ((window->flags & Flags::Open) != 0) (void)MenuWindow::Close(window);
    if (MenuWindow::DestroyTree(window)) MenuWindow::Delete(window);
}

template <class T> void DestroyTyped(T*& w) {
    MenuWindow* window = w;
    w = nullptr;
    DestroyWindow(window);
}

// Under the controller when it is its child, else under layer root 0.
void OpenOnLayer0(MenuWindow* w) {
    if (w == nullptr) return;
    w->SetActive(true);
    MenuWindow::SetInputEnable(w, true);
    w->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    MenuWindow* parent = w->parent != nullptr ? w->parent : root != nullptr ? root->root : nullptr;
    MenuWindow::Open(parent, w, nullptr);
}

void ClosePage(MenuWindow* w, const char* anim) {
    if (w == nullptr || (w->flags & Flags::ClosedForGood) != 0) return;
    if (anim != nullptr) w->SetCloseAnimName(anim);
    MenuWindow::SetInputEnable(w, false);
    (void)MenuWindow::SoftClose(w, false);
}

bool FadeChannelFree(int channel) {
    return Kivo::Graphics::g_screenFades.channels[channel].priority <= FadePriority;
}

void SetAlpha(MenuWindow* w, i32 alpha) {
    if (w == nullptr) return;
    w->alpha = static_cast<u8>(std::clamp(alpha, 0, 255));
}

// The command list's title box is a window of its own on the menu layer.
void ShowListTitle(MenuCommand* list, bool on) {
    if (list != nullptr && list->title != nullptr) list->title->Show(on);
}

void Activate(MenuWindow* w, bool on) {
    if (w == nullptr) return;
    w->SetActive(on);
    MenuWindow::SetInputEnable(w, on);
}

} // namespace

int TextKindOf(int entryCode) {
    return (entryCode >> 12) & 0xF;
}

int TextPageHeader(int kind) {
    static constexpr int Headers[9] = {11, 2, 2, 0, 3, 4, 0, 10, 9};
    return kind >= 0 && kind <= 8 ? Headers[kind] : 0;
}

MasterControl* MasterControl::Get() {
    return g_resident;
}

bool OpenMasterControl() {
    if (MasterControl* m = MasterControl::Get()) {
        if (FadeChannelFree(FadeChannel)) Kivo::Graphics::SetScreenFadeAtOnce(FadeChannel, Black, FadePriority);
        m->state = 2;
        m->nextState = 8;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: resumes");
        return true;
    }
    HRCommon* shared = HRCommon::Create();
    if (shared != nullptr) {
        shared->AssetLoad();
        shared->TextAssetLoad();
    }
    (void)AcquireHRCommonWork();
    MasterControl* m = MakeWindow<MasterControl>();
    if (m == nullptr) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: no room for the controller");
        return false;
    }
    g_resident = m;
    m->flags |= Flags::StopWhenClosed;
    m->stateFlags &= static_cast<u8>(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    const bool opened = MenuWindow::Open(root != nullptr ? root->root : nullptr, m, nullptr);
    nn::diag::LogVerbose(0, "kivo: encyclopedia: opens (shared files in: %d)", shared != nullptr ? shared->LoadedCount() : 0);
    return opened;
}

MasterControl::~MasterControl() {
    DestroyChildren();
    HRCommon::Release();
    ReleaseHRCommonWork();
    if (g_resident == this) g_resident = nullptr;
    ResetBgPictureFx();
    nn::diag::LogVerbose(0, "kivo: encyclopedia: closed");
    if (g_deferredCalls.top < DeferredCallStack::Size) RunDeferredCall();
}

u64 MasterControl::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        Create();
        break;
    case Id::Destroy:
        Framework::RemoveInputWindow(this);
        Detach();
        // The children went before this message (the tree destroys them first), the command
        // window with them: nothing of theirs may be touched here.
        commandWindow = savedCommandWindow = nullptr;
        for (Page*& p : pages) p = nullptr;
        front = nullptr;
        achievement = nullptr;
        currentPage = targetPage = nullptr;
        break;
    case Id::Update:
        if (Top() == nullptr) {
            HRCommon* shared = HRCommon::Get();
            if (shared == nullptr || shared->assetsReady == 0) break;
            if (!LoadLayout(LayoutId, 0)) nn::diag::LogVerbose(0, "kivo: encyclopedia: no layout %d", LayoutId);
            SetPriority(90);
            frameObject = FindDrawObject(FramePaneHash);
            SetShown(frameObject, true);
            Build();
            break;
        }
        FrameStep();
        break;
    case Id::CloseStarted:
        Framework::StopStream(0, 0);
        if (commandWindow != nullptr) CloseCommand(commandWindow, commandWindow->cursorRow, false, true);
        Detach();
        Framework::RemoveInputWindow(this);
        break;
    case CommandMsg:
        return OnCommand(msg);
    case CommandEventMsg:
        switch (msg.param1) {
        case CommandCode::CursorMoving:
            break;
        case CommandCode::Decide: {
            MenuHelp::Close();
            const int row = commandWindow != nullptr ? commandWindow->cursorRow : -1;
            if (row < 0 || row >= commandItemCount) return DecideRefuse;
            const i32 kind = commandItemKinds[row];
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the command list decides kind %d", kind);
            (void)Send(CommandMsg, static_cast<u64>(kind), 0);
            return DecideClose;
        }
        case CommandCode::Cancel:
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the command list is cancelled");
            Exit();
            break;
        case CommandCode::Button6Alt:
            if (currentPage == Top() && Top() != nullptr) {
                Top()->SetActive(true, 0, true);
                Top()->RefreshCounters(false);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void MasterControl::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    pointerMode = Framework::GetMenuInputState()->source == Framework::InputSourcePointer ? 1 : 0;
}

void MasterControl::Create() {
    Framework::PlayStreamSound(0, MusicCue, 0, true);
    state = 0;
    closing = 0;
    currentPage = nullptr;
    pageNumber = 1;
    UpdateSystemButton();
    unblockCountdown = -1;
    targetPage = nullptr;
    poolsWantedReleased = 0;
    notices[0] = notices[1] = notices[2] = 0;
    stackIndex = StackSize;
    poolsReleased = 0;
}

void MasterControl::Build() {
    // Field order; the priorities and transitions follow the pages' table.
    pages[0] = MakeWindow<TopMenu>();
    pages[1] = MakeWindow<ChartMenu>();
    pages[2] = MakeWindow<EventPlayerMenu>();
    pages[3] = MakeWindow<PublicListMenu>();
    pages[4] = MakeWindow<ChrInfoMenu>();
    pages[5] = MakeWindow<DivaMenu>();
    pages[6] = MakeWindow<MoviePlayerMenu>();
    pages[7] = MakeWindow<TextWindowMenu>();
    pages[8] = MakeWindow<TextWindowChrMenu>();
    pages[9] = MakeWindow<ReputationMenu>();
    for (Page* p : pages)
        if (p != nullptr) MenuWindow::AddChild(this, p);
    MenuSystemButton::OpenFor(0, this);
    Framework::AddInputWindow(this);
    SetShown(frameObject, true);
    RefreshLayout(false);
    StartLayoutAnim("MenuWindowOpen", false);

    front = MakeWindow<FrontMenu>();
    if (front != nullptr) {
        MenuWindow::AddChild(this, front);
        front->SetPriority(87);
    }
    static constexpr u8 Priorities[PageCount] = {87, 89, 88, 88, 88, 88, 88, 88, 88, 88};
    // The list, character, song and reputation pages close as soon as a switch begins.
    static constexpr bool Hooked[PageCount] = {false, false, false, true, true, true, false, false, false, true};
    for (int i = 0; i < PageCount; ++i) {
        if (pages[i] == nullptr) continue;
        pages[i]->SetPriority(Priorities[i]);
        pages[i]->transitionMode = Hooked[i] ? 2u : 0u;
        // Hidden until pushed: a page with a layout would draw over the page shown.
        if (i != 0) ClosePage(pages[i], nullptr);
    }
    achievement = MakeWindow<TopMenuAchievement>();
    if (achievement != nullptr) {
        MenuWindow::AddChild(this, achievement);
        achievement->SetPriority(86);
        // Hidden until the top page's completion rows take the focus.
        ClosePage(achievement, nullptr);
    }
    if (ChartMenu* chart = PageAt<ChartMenu>(1)) chart->frame = frameObject;
    if (front != nullptr) {
        OpenOnLayer0(front);
        front->headerShown = 0;
    }
    alphaTarget = 255;
    alpha = 0;
    state = 1;
    if (Top() != nullptr) Top()->Setup();
    BuildCommandItems();
    commandWindow = CreateMenuCommand(nullptr, this);
    if (commandWindow != nullptr) {
        MenuWindow::AddChild(this, commandWindow);
        commandInfo = MenuCommandOpenInfo{};
        commandInfo.styleFlags = MenuCommand::DefaultStyle;
        commandInfo.owner = this;
        commandInfo.rows = commandItems;
        commandInfo.rowCount = static_cast<u16>(commandItemCount);
        commandInfo.displayedRows = static_cast<u16>(commandItemCount);
    }
    SetActive(true);
    MenuWindow::SetInputEnable(this, true);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    flags |= Flags::CursorOwned;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: built: %d pages, %d commands", PageCount, commandItemCount);
}

void MasterControl::BuildCommandItems() {
    commandItemCount = 0;
    const bool opened[3] = {FlagRow(1175), FlagRow(1176), FlagRow(1177)};
    GAME_PROGRESS_RECORD& progress = GetProgressRecord();
    u8* noticeBits = NoticeByte < sizeof(GAME_PROGRESS_RECORD) ? reinterpret_cast<u8*>(&progress) + NoticeByte : nullptr;
    for (int i = 0; i < CommandKinds; ++i) {
        const i32 kind = ::Kivo::Application::HadrelReport::CommandKinds[i];
        if (kind >= 5 && kind <= 7) {
            const int section = kind - 5;
            if (!opened[section]) continue;
            if (noticeBits != nullptr && (*noticeBits >> section & 1) == 0) {
                *noticeBits = static_cast<u8>(*noticeBits | 1u << section);
                notices[section] = 1;
                noticesPending = 1;
            }
        }
        i32 row = 259 + i;
        if (kind == 1 && IsTimeTravelEnabled()) row = 269;
        if (kind == 8) row = 268;
        if (kind == 9) row = 267;
        if (kind == 10) row = 415;
        Framework::ContextMenuInfo& item = commandItems[commandItemCount++];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, row);
        MenuCommandRow r;
        if (GetMenuCommandRow(row, r)) item.SetIconName(GetIconPartsName(r.iconRow));
        commandItemKinds[commandItemCount - 1] = kind;
        item.value = row;
        item.enabled = 1;
    }
}

void MasterControl::OpenCommandList() {
    if (commandWindow == nullptr) return;
    commandWindow->flags |= Flags::AcceptsInput;
    if (commandWindow->live == 0) commandWindow->OpenWithParam(commandInfo, false);
    savedCommandWindow = commandWindow;
}

// Taken down by the menu framework once its frame's messages are through: the controller may
// not delete itself while its own message runs.
void MasterControl::DestroySelf() {
    if ((flags & Flags::ClosedForGood) != 0) return;
    MenuWindow::SetEnable(this, false);
    flags |= Flags::ClosedForGood;
    if ((flags & Flags::Open) == 0) MenuWindow::RemoveClosedChildren(this);
}

void MasterControl::DestroyCommandWindow() {
    if (commandWindow != nullptr) commandWindow->ForgetRows();
    DestroyTyped(commandWindow);
    savedCommandWindow = nullptr;
}

void MasterControl::DestroyChildren() {
    for (Page*& p : pages)
        DestroyTyped(p);
    DestroyTyped(front);
    DestroyTyped(achievement);
    currentPage = targetPage = nullptr;
}

void MasterControl::Detach() {
    MenuHelp::Close();
    MenuSystemButton::Close(this, false);
    Framework::HideMenuCursor();
}

u32 MasterControl::PageNumberOf(const MenuWindow* w) const {
    if (w == nullptr) return Top() == nullptr ? 1 : 0;
    static constexpr int Fields[PageCount] = {0, 1, 3, 4, 9, 5, 7, 8, 6, 2};
    for (int n = 0; n < PageCount; ++n)
        if (pages[Fields[n]] == w) return static_cast<u32>(n + 1);
    return 0;
}

void MasterControl::UpdateSystemButton() {
    MenuSystemButton* button = MenuSystemButton::Get();
    if (button == nullptr) return;
    const bool on = !(pointerMode != 0 && currentPage != Top()) && GetMenuBlockBits(BlockWord) == 0;
    if (on)
        button->systemFlags |= MenuSystemButton::FlagUsable;
    else
        button->systemFlags &= ~MenuSystemButton::FlagUsable;
}

void MasterControl::SetPageBlock(int kind, int delay) {
    switch (kind) {
    case 1:
    case 3:
        SetMenuBlockBit(kind == 1 ? 4 : 3, BlockWord);
        unblockCountdown = -1;
        break;
    case 0:
    case 2:
        if (delay <= 0) {
            ClearMenuBlockBit(kind == 0 ? 4 : 3, BlockWord);
            unblockCountdown = -1;
        } else {
            unblockCountdown = delay;
        }
        break;
    default:
        return;
    }
    UpdateSystemButton();
}

void MasterControl::Exit() {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    Framework::StopStream(0, 1000);
    Kivo::Graphics::SetScreenFade(FadeChannel, {Black, FadeFrames, FadePriority});
    SetPageBlock(2, -1);
    SetPageBlock(1, -1);
    closing = 1;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: leaving");
}

void MasterControl::OnSystemButton() {
    switch (pageNumber) {
    case 1:
    case 9:
    case 10:
        FrontMenu::Back();
        break;
    case 0:
        break;
    default:
        if (currentPage != nullptr) currentPage->Back();
        break;
    }
}

void MasterControl::FrameStep() {
    const u8 pointer = Framework::GetMenuInputState()->source == Framework::InputSourcePointer ? 1 : 0;
    if (pointer != pointerMode) {
        pointerMode = pointer;
        UpdateSystemButton();
    }
    if (unblockCountdown > 0 && --unblockCountdown == 0) SetPageBlock(0, -1);
    RunState();
    if ((flags & Flags::ClosedForGood) != 0) return; // closed in state 7
    for (Platform::CacheSlot* slot : PictureCaches()) ++slot->clock;
    if (state != 0 && alpha != alphaTarget) {
        if (alpha > alphaTarget)
            alpha = alpha <= 16 ? 0 : alpha - 16;
        else
            alpha = alpha > 238 ? 255 : alpha + 16;
        if (currentPage != nullptr) (void)currentPage->Send(CommandMsg, 40, static_cast<u64>(alpha));
    }
    if (state != 0) {
        SetAlpha(commandWindow, alpha);
        if (front != nullptr) front->alpha = alpha;
    }
    if (closing != 0 && Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1) {
        closing = 0;
        state = 4;
        nextState = 7;
    }
}

void MasterControl::RunState() {
    HRCommon* shared = HRCommon::Get();
    const i32 loaded = shared != nullptr ? shared->LoadedCount() : 0;
    switch (state) {
    case 1:
        if (loaded != 2) break;
        // The scene that handed over left the screen black; the intro shows the pages.
        if (FadeChannelFree(SceneFadeChannel)) Kivo::Graphics::SetScreenFade(SceneFadeChannel, {0, 16, FadePriority});
        introWait = 0;
        state = 2;
        nextState = 6;
        break;
    case 2:
        if (g_deferredCallFlag == 1) {
            state = nextState;
        } else {
            g_deferredCallFlag = 1;
            state = 3;
        }
        break;
    case 3:
    case 5:
        state = nextState;
        break;
    case 4:
        if (g_deferredCallFlag != 0) {
            g_deferredCallFlag = 0;
            state = 5;
        } else {
            state = nextState;
        }
        break;
    case 6: {
        const i32 before = introWait;
        introWait = std::min(introWait + 16, 255);
        if (before <= 238) break;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: state 6: the top page opens");
        (void)PushPage(0, false, true, false, Top());
        if (noticesPending != 0 && commandWindow != nullptr) {
            commandWindow->flags &= ~Flags::AcceptsInput;
            commandWindow->ResetLayoutPointerInput();
        }
        OpenCommandList();
        break;
    }
    case 7:
        SetPageBlock(2, -1);
        SetPageBlock(1, -1);
        state = 0;
        MenuSystemButton::Close(this, false);
        nn::diag::LogVerbose(0, "kivo: encyclopedia: state 7: the controller goes");
        DestroySelf();
        break;
    case 8:
        StepResume();
        break;
    case 9:
        StepNotices();
        break;
    case 10: {
        const i32 s = GetConfirmWindowState();
        if (s == 12 || s < 0) {
            state = 9;
        } else if (s == 9) {
            CloseConfirmWindow();
        }
        break;
    }
    case 11: {
        if (noticesPending != 0) {
            state = 9;
            noticesPending = 0;
            noticeDelay = FadeFrames;
            break;
        }
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        // The pointer's second button asks the page for its menu, as cancel asks for its back.
        if (in->source == Framework::InputSourcePointer && (in->pointer.click & Framework::PointerButton::Right) != 0 &&
            currentPage == targetPage && currentPage != nullptr && currentPage != Top()) {
            nn::diag::LogVerbose(0, "kivo: encyclopedia: the pointer asks page %u for its menu", PageNumberOf(currentPage));
            (void)currentPage->Send(CommandMsg, 38, 0);
            break;
        }
        const u32 cancel = Framework::MenuButton::Cancel;
        const bool pressed = ((in->trigger | in->repeat) & cancel) != 0 && (in->release & cancel) == 0;
        if (!pressed || currentPage != targetPage) break;
        if (currentPage == Top()) {
            if (closing == 0 && commandWindow != nullptr && commandWindow->live != 0) (void)commandWindow->Cancel();
        } else if (currentPage != nullptr) {
            (void)currentPage->Send(CommandMsg, 39, 0);
        }
        break;
    }
    case 12:
    case 13:
    case 14:
    case 16:
        StepSwitch();
        break;
    case 15:
        if (g_deferredCalls.top < DeferredCallStack::Size) RunDeferredCall();
        if (FadeChannelFree(SceneFadeChannel)) Kivo::Graphics::SetScreenFadeAtOnce(SceneFadeChannel, Black, FadePriority);
        // The scene's channel holds the black now; the menu's own black would hide the scene's
        // fade-in, and the resume makes it black again at once.
        if (FadeChannelFree(FadeChannel)) Kivo::Graphics::SetScreenFadeAtOnce(FadeChannel, 0, FadePriority);
        state = 0;
        break;
    default:
        break;
    }
    static i32 lastLogged = -1;
    if (state != lastLogged) {
        nn::diag::LogVerbose(1, "kivo: encyclopedia: state %d", state);
        lastLogged = state;
    }
}

void MasterControl::StepNotices() {
    if (noticeDelay > 0) {
        --noticeDelay;
        return;
    }
    static constexpr int Labels[3] = {108, 109, 110};
    for (int i = 0; i < 3; ++i) {
        if (notices[i] == 0) continue;
        notices[i] = 0;
        (void)Framework::PlaySe(23, 0, true, 1.0f);
        HRCommon* shared = HRCommon::Get();
        const char* text = shared != nullptr ? shared->GetLabel(Labels[i]) : "";
        ConfirmParam p = DefaultConfirmDescription();
        SetConfirmTexts(&p, text, 0, 60);
        OpenConfirmWindow(&p);
        nn::diag::LogVerbose(0, "kivo: encyclopedia: notice %d: %s", Labels[i], text);
        state = 10;
        return;
    }
    if (commandWindow != nullptr) commandWindow->flags |= Flags::AcceptsInput;
    state = 11;
}

void MasterControl::StepResume() {
    HRCommon* shared = HRCommon::Get();
    if (shared == nullptr || shared->LoadedCount() != 2) return;
    Framework::PlayStreamSound(0, MusicCue, 0, true);
    Activate(front, true);
    Activate(this, true);
    Activate(commandWindow, true);
    ShowListTitle(commandWindow, true);
    if (front != nullptr) front->headerShown = 0;
    (void)PopPage();
    if (FadeChannelFree(FadeChannel)) Kivo::Graphics::SetScreenFade(FadeChannel, {0, FadeFrames, FadePriority});
    SetPageBlock(0, FadeFrames);
    MenuSystemButton::OpenFor(0, this);
    state = 11;
}

void MasterControl::StepSwitch() {
    switch (state) {
    case 12: {
        const StackEntry& top = stack[std::min(stackIndex, StackSize - 1)];
        if (currentPage != nullptr) {
            if ((currentPage->transitionMode & 2) == 0)
                ClosePage(currentPage, (top.flags & HeaderShown) != 0 ? "MenuWindowClose" : "ChangePageClose");
        }
        switchWait = 1;
        if (front != nullptr && front->layoutSlot >= 0) {
            front->StartLayoutAnim("ChangePageClose", false);
            switchWait = std::max(Framework::GetLayoutAnimFrames(FindByPaneHash(front->drawObjects, 0), "ChangePageClose"), 0) + 1;
        }
        if (poolsWantedReleased != poolsReleased) {
            poolsReleased = poolsWantedReleased;
            state = poolsReleased == 1 ? 13 : 14;
        } else {
            state = 14;
        }
        break;
    }
    case 13: {
        for (Platform::CacheSlot* slot : PictureCaches())
            if (slot->block != nullptr && !slot->FreeBlock()) return;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the picture pools are freed");
        state = 14;
        break;
    }
    case 14:
        if (switchWait-- > 0) break;
        SetCurrent(targetPage);
        if (currentPage != nullptr) {
            OpenPage(currentPage);
            if (currentPage != Top()) Framework::PushMenuFocus(Framework::CurrentFocusStack(), currentPage);
        }
        state = 16;
        if (front != nullptr && front->layoutSlot >= 0) front->StartLayoutAnim("ChangePageOpen", false);
        break;
    case 16:
        if (closing == 0 && currentPage != pages[2] && currentPage != pages[6]) SetPageBlock(0, -1);
        state = 11;
        nn::diag::LogVerbose(0, "kivo: encyclopedia: page %u shown, idle", pageNumber);
        break;
    default:
        break;
    }
}

void MasterControl::SetCurrent(Page* page) {
    currentPage = page;
    pageNumber = PageNumberOf(page);
    UpdateSystemButton();
}

void MasterControl::OpenPage(Page* page) {
    page->flags |= Flags::StopWhenClosed;
    OpenOnLayer0(page);
}

void MasterControl::StartPageClose(Page* page) {
    if (page == nullptr || (page->flags & Flags::ClosedForGood) != 0) return;
    ClosePage(page, nullptr);
}

// The shared data's two picture caches and the work record's two pools: the controller steps
// their clocks and frees them around the player pages.
std::vector<Platform::CacheSlot*> MasterControl::PictureCaches() {
    std::vector<Platform::CacheSlot*> out;
    if (HRCommon* shared = HRCommon::Get())
        for (Platform::CacheSlot& slot : shared->cacheSlots) out.push_back(&slot);
    if (HRCommonWork* work = GetHRCommonWork())
        for (Platform::CacheSlot& slot : work->pools) out.push_back(&slot);
    return out;
}

void MasterControl::ReallocatePools() {
    for (Platform::CacheSlot* slot : PictureCaches())
        if (slot->block == nullptr && slot->entrySize != 0) (void)slot->Recreate();
    nn::diag::LogVerbose(0, "kivo: encyclopedia: the picture pools are set up again");
}

void MasterControl::FrontAfterEntry(const StackEntry& e, bool textPage) {
    if (front == nullptr) return;
    const bool shown = textPage || (e.flags & HeaderShown) != 0;
    front->headerAlphaTarget = shown ? 255 : 0;
    front->headerShown = shown ? 1 : 0;
    front->SetHeader(e.header, (e.flags & HeaderPicture) != 0);
}

void MasterControl::SwitchTo(Page* window) {
    targetPage = window;
    if (currentPage == nullptr) {
        state = 16;
        SetCurrent(window);
        if (window != nullptr) OpenPage(window);
        return;
    }
    BeginSwitch();
}

// The shown page lets go; the switch states close it and open the target.
void MasterControl::BeginSwitch() {
    SetPageBlock(1, -1);
    state = 12;
    SetAlpha(currentPage, 255);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), currentPage);
    if ((currentPage->transitionMode & 2) != 0) StartPageClose(currentPage);
}

bool MasterControl::PushPage(int header, bool releasePools, bool headerShown, bool frontPictureHidden, Page* window) {
    if (window == nullptr) return false;
    if (stackIndex <= 0) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the page stack is full; page %u is not pushed", PageNumberOf(window));
        return false;
    }
    StackEntry& e = stack[--stackIndex];
    e.code = -1;
    e.flags = static_cast<u8>(Switch | HeaderPicture | (headerShown ? HeaderShown : 0) |
                              (frontPictureHidden ? NoFrontPicture : 0) | (releasePools ? ReleasePools : 0));
    e.header = header;
    e.window = window;
    FrontAfterEntry(e, false);
    poolsWantedReleased = releasePools ? 1 : 0;
    if (poolsWantedReleased == 0 && poolsReleased != 0) ReallocatePools();
    if (front != nullptr) front->frontPicture = frontPictureHidden ? 0 : 1;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: page %u pushed (depth %d)", PageNumberOf(window), StackDepth());
    SwitchTo(window);
    return true;
}

bool MasterControl::PushTextPage(int entryCode, bool keepList) {
    const int kind = TextKindOf(entryCode);
    if (stackIndex <= 0) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: the page stack is full; text entry %#x is not pushed", entryCode);
        return false;
    }
    Page* window = OpenTextWindow(entryCode, keepList);
    if (window == nullptr) {
        nn::diag::LogVerbose(0, "kivo: encyclopedia: text entry %#x (kind %d) has no text window", entryCode, kind);
        return false;
    }
    StackEntry& e = stack[--stackIndex];
    e.code = entryCode;
    e.flags = keepList ? 31 : 25;
    e.header = TextPageHeader(kind);
    e.window = window;
    FrontAfterEntry(e, true);
    poolsWantedReleased = 0;
    if (poolsReleased != 0) ReallocatePools();
    if (front != nullptr) front->frontPicture = 0;
    nn::diag::LogVerbose(0, "kivo: encyclopedia: text page %u pushed for entry %#x (depth %d)", PageNumberOf(window),
                         entryCode, StackDepth());
    SwitchTo(window);
    return true;
}

bool MasterControl::PopPage() {
    if (stackIndex >= StackSize) return false;
    const u8 removedFlags = stack[stackIndex].flags;
    stack[stackIndex] = StackEntry{};
    ++stackIndex;
    if (stackIndex == StackSize) return false;
    StackEntry& e = stack[stackIndex];
    targetPage = e.window;
    FrontAfterEntry(e, false);
    poolsWantedReleased = (e.flags & ReleasePools) != 0 ? 1 : 0;
    if (poolsWantedReleased == 0 && poolsReleased != 0) {
        poolsReleased = 0;
        ReallocatePools();
    }
    if (targetPage != nullptr) (void)targetPage->Send(CommandMsg, 32, 0);
    if (e.code != -1) (void)OpenTextWindow(e.code, (e.flags & KeepList) != 0);
    if (front != nullptr) front->frontPicture = (e.flags & NoFrontPicture) != 0 ? 0 : 1;
    if (pendingArgument != -1 && targetPage != nullptr) {
        (void)targetPage->Send(CommandMsg, 22, static_cast<u64>(pendingArgument));
        pendingArgument = -1;
    }
    nn::diag::LogVerbose(0, "kivo: encyclopedia: back to page %u (depth %d)", PageNumberOf(targetPage), StackDepth());
    if (currentPage != nullptr) {
        if ((removedFlags & Switch) != 0) {
            BeginSwitch();
        } else {
            StartPageClose(currentPage);
            SetCurrent(targetPage);
            if (targetPage != nullptr) OpenPage(targetPage);
        }
        return true;
    }
    SetCurrent(targetPage);
    if (targetPage != nullptr) {
        OpenPage(targetPage);
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), targetPage);
    }
    return true;
}

Page* MasterControl::OpenTextWindow(int entryCode, bool keepList) {
    const int kind = TextKindOf(entryCode);
    const int id = entryCode & ~0x1F000;
    const bool runScript = (entryCode & 0x10000) == 0;
    auto list = [keepList](int l) { return keepList ? l : -1; };
    TextWindowMenu* text = PageAt<TextWindowMenu>(7);
    if (kind == 5) {
        TextWindowChrMenu* chr = PageAt<TextWindowChrMenu>(8);
        if (chr != nullptr) {
            chr->ResetNavigation();
            chr->SetEntry(id);
            chr->RestartText();
        }
        return chr;
    }
    if (text == nullptr) return nullptr;
    switch (kind) {
    case 0: text->SetKind(0, 1, -1); text->SetPictureMode(0); break;
    case 1: text->SetKind(1, 0, -1); text->SetPictureMode(3); break;
    case 2: text->SetKind(2, 0, list(2)); text->SetPictureMode(1); break;
    case 3: text->SetKind(3, 1, -1); text->SetPictureMode(0); break;
    case 4: text->SetKind(4, 0, list(4)); text->SetPictureMode(0); break;
    case 7: text->SetKind(7, 1, list(7)); text->SetPictureMode(2); text->SetPictureAnimSlot(0); break;
    case 8: text->SetKind(8, 1, list(8)); text->SetPictureMode(2); text->SetPictureAnimSlot(1); break;
    default: return nullptr;
    }
    text->SetEntry(id, runScript);
    return text;
}

} // namespace Kivo::Application::HadrelReport

namespace Kivo::Application::HadrelReport {

namespace {


void TextAction() {
    if (MasterControl* m = MasterControl::Get())
        if (auto* t = m->PageAt<TextWindowMenu>(7)) t->DoAction();
}
void SongPlay() {
    if (MasterControl* m = MasterControl::Get())
        if (auto* d = m->PageAt<DivaMenu>(5)) d->PlayCurrent();
}
void SongPause() {
    if (MasterControl* m = MasterControl::Get())
        if (auto* d = m->PageAt<DivaMenu>(5)) d->PauseFromGuide();
}
void BackAction() {
    if (MasterControl* m = MasterControl::Get()) m->OnSystemButton();
}

FrontMenu::Action ButtonAction(u64 argument) {
    switch (argument) {
    case 1:
    case 10024: return TextAction;
    case 2: return SongPlay;
    case 10023: return SongPause;
    case 10038: return BackAction;
    default: return FrontMenu::Nothing;
    }
}

} // namespace

u64 MasterControl::OnCommand(const WindowMsg& msg) {
    const u32 command = static_cast<u32>(msg.param1);
    const u64 arg = msg.param2;
    if (command == 14 && arg != 0) {
        // The event replay hands its scene's three words, not a value.
        const auto* v = reinterpret_cast<const u16*>(arg);
        nn::diag::LogVerbose(1, "kivo: encyclopedia: command 14 (event %d %d %u)", static_cast<i16>(v[0]),
                             static_cast<i16>(v[1]), v[2]);
    } else {
        nn::diag::LogVerbose(1, "kivo: encyclopedia: command %u (%lld)", command, static_cast<long long>(arg));
    }
    switch (command) {
    case 0:
        DestroySelf();
        return 0;
    case 10:
        if (commandWindow != nullptr) {
            commandWindow->flags &= ~Flags::AcceptsInput;
            commandWindow->ResetLayoutPointerInput();
        }
        FrontMenu::Back();
        return 2;
    case 15:
    case 16:
        MenuHelp::Close();
        return 0;
    default:
        break;
    }
    if (command <= 14)
        OpenPageCommand(command, arg);
    else if (command <= 19)
        LeaveCommand(command);
    else
        FrontCommand(command, arg);
    return 0;
}

// Commands 1-14: a page opens.
void MasterControl::OpenPageCommand(u32 command, u64 arg) {
    switch (command) {
    case 1:
        if (auto* p = PageAt<ChartMenu>(1)) p->Open(31);
        (void)PushPage(1, false, true, true, pages[1]);
        break;
    case 2:
    case 3:
    case 6:
    case 8:
    case 9: {
        static constexpr int Kinds[10] = {0, 0, 0, 1, 0, 0, 2, 0, 4, 5};
        static constexpr int Headers[10] = {0, 0, 2, 3, 0, 0, 5, 0, 10, 9};
        if (auto* p = PageAt<PublicListMenu>(3)) p->Open(Kinds[command]);
        (void)PushPage(Headers[command], false, true, false, pages[3]);
        break;
    }
    case 4:
        if (auto* p = PageAt<ChrInfoMenu>(4)) {
            p->BindBackButton();
            p->Open();
        }
        (void)PushPage(4, false, true, false, pages[4]);
        break;
    case 5:
        (void)PushPage(7, false, true, false, pages[9]);
        break;
    case 7: {
        const bool flag = GetVariable(GameFlagWorkStore(), 2087) != 0;
        if (auto* p = PageAt<DivaMenu>(5)) p->Open(flag);
        (void)PushPage(6, false, true, flag, pages[5]);
        break;
    }
    case 11:
    case 12:
        (void)PushTextPage(static_cast<int>(arg), command == 12);
        break;
    case 13:
        Framework::StopStream(0, 1000);
        if (auto* p = PageAt<MoviePlayerMenu>(6)) p->SetMovie(static_cast<u16>(arg));
        (void)PushPage(0, true, false, true, pages[6]);
        MenuSystemButton::Close(this, false);
        break;
    case 14: {
        const auto* v = reinterpret_cast<const u16*>(arg);
        Framework::StopStream(0, 1000);
        if (auto* p = PageAt<EventPlayerMenu>(2); p != nullptr && v != nullptr)
            p->SetEvent(static_cast<i16>(v[0]), static_cast<i16>(v[1]), v[2]);
        (void)PushPage(0, true, false, true, pages[2]);
        MenuSystemButton::Close(this, false);
        break;
    }
    default:
        break;
    }
}

// Commands 17-19: the page goes back, the encyclopedia closes or a page leaves for a scene.
void MasterControl::LeaveCommand(u32 command) {
    switch (command) {
    case 17:
        if (!PopPage()) {
            Exit();
        } else if (stackIndex == StackSize - 1 && commandWindow != nullptr) {
            OpenCommandList();
        }
        break;
    case 18:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        Kivo::Graphics::SetScreenFade(FadeChannel, {Black, FadeFrames, FadePriority});
        SetPageBlock(2, -1);
        SetPageBlock(1, -1);
        closing = 1;
        break;
    case 19:
        if (currentPage != nullptr) StartPageClose(currentPage);
        currentPage = nullptr;
        pageNumber = PageNumberOf(nullptr) == 1 && Top() != nullptr ? 0 : PageNumberOf(nullptr);
        UpdateSystemButton();
        Activate(front, false);
        if (front != nullptr) front->SetButtonCallback(0, FrontMenu::Nothing), front->SetButtonCallback(1, FrontMenu::Nothing);
        Activate(commandWindow, false);
        // The command list's title box stays on the menu layer over the scene: it is hidden with
        // the list while the scene plays and shown again when the encyclopedia resumes.
        SetAlpha(commandWindow, 0);
        ShowListTitle(commandWindow, false);
        Activate(this, false);
        state = 4;
        nextState = 15;
        break;
    default:
        break;
    }
}

// Commands 20-37: the pages' input, the front page's counter and buttons, the system button,
// the page stack's code and the achievement overlay.
void MasterControl::FrontCommand(u32 command, u64 arg) {
    switch (command) {
    case 20:
        Activate(commandWindow, false);
        Activate(front, false);
        if (front != nullptr) front->SetButtonCallback(0, FrontMenu::Nothing), front->SetButtonCallback(1, FrontMenu::Nothing);
        flags &= ~(Flags::AcceptsInput | Flags::Active);
        ResetLayoutPointerInput();
        MenuWindow::SetInputEnable(this, false);
        break;
    case 21:
        Activate(commandWindow, true);
        Activate(front, true);
        flags |= Flags::AcceptsInput | Flags::Active;
        MenuWindow::SetInputEnable(this, true);
        MenuSystemButton::OpenFor(0, this);
        break;
    case 22:
        pendingArgument = static_cast<i32>(arg);
        break;
    case 23:
        if (front != nullptr) front->SetCounter(static_cast<i32>(arg));
        break;
    case 24:
        if (front != nullptr) front->Operation24();
        break;
    case 25:
        if (front != nullptr) front->Operation25();
        break;
    case 26:
    case 27:
        if (front != nullptr) front->SetButtonCallback(command == 26 ? 0 : 1, ButtonAction(arg));
        break;
    case 28:
        if (front != nullptr) front->SetButtonCallback(0, FrontMenu::Nothing), front->SetButtonCallback(1, FrontMenu::Nothing);
        break;
    case 29:
        alphaTarget = arg != 0 ? 255 : 0;
        if (arg != 0)
            MenuSystemButton::OpenFor(0, this);
        else
            MenuSystemButton::Close(this, false);
        break;
    case 30:
        Activate(commandWindow, false);
        Activate(front, false);
        break;
    case 31:
        if (stackIndex < StackSize)
            stack[stackIndex].code = (stack[stackIndex].code & 0x1F000) + static_cast<i32>(arg);
        break;
    case 33:
        SetPageBlock(arg == 0 ? 3 : 2, -1);
        break;
    case 34:
        if (static_cast<i64>(arg) >= 0 && achievement != nullptr) {
            OpenOnLayer0(achievement);
            achievement->SetMode(static_cast<int>(arg));
            if (Top() != nullptr) Top()->RefreshCounters(false);
        }
        break;
    case 35:
        ClosePage(achievement, nullptr);
        if (Top() != nullptr) Top()->RefreshCounters(true);
        if (pointerMode == 0)
            Framework::HideMenuCursor();
        else
            MenuHelp::Close();
        break;
    case 36:
        if (static_cast<i64>(arg) >= 0 && achievement != nullptr) achievement->SetMode(static_cast<int>(arg));
        break;
    case 37:
        if (closing == 0 && commandWindow != nullptr) (void)commandWindow->Cancel();
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application::HadrelReport
