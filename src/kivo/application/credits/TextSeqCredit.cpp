#include "kivo/application/credits/TextSeqCredit.h"

#include <cfloat>

#include "kivo/application/credits/CreditLayoutPanes.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/platform/FileSystem.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application::TextSeq {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;
namespace Button = Framework::MenuButton;

namespace {

constexpr int FadeChannel = 2;
constexpr u32 FadePriority = 128;
constexpr int MusicChannel = 0;
constexpr u32 ReadFlags = 0x20;
constexpr u16 ImageFileId = BGSeqDriver::FileId;
constexpr i32 TitleNavigationRow = 68;
constexpr i32 GameNavigationRow = 55;
constexpr const char* Source = "Kivo/Application/TextSeq/TextSeqCredit";

// Draw objects of the credit layout by pane name hash.
constexpr u32 PageHeaderPane = 0xAC40252Bu;
constexpr u32 PageTitlePane = 0xE7321214u;
constexpr u32 PrevButtonPane = 0xEAB7FFC7u;
constexpr u32 NextButtonPane = 0x3224B088u;
constexpr u32 CloseButtonPane = 0xDBDFF8A4u;
constexpr u32 ModeButtonPane = 0x5516106Du;
constexpr u32 PauseMarkPane = 0x9406837Au;
constexpr u32 ScrollBarPane = 0x2B3F81C9u;
constexpr u32 TitleOnlyPane = 0x0012D20Au;

TextSeqCredit* g_credit = nullptr;
CreditBrowseState g_browse;

void StartFade(u32 colour, u32 frames) {
    Kivo::Graphics::SetScreenFade(FadeChannel, {colour, frames, FadePriority});
}

bool LaunchPending() {
    auto* s = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
    return s != nullptr && s->IsActivityLaunchPending();
}

void PauseMusic(bool pause, u32 fadeMs) {
    Framework::SoundStream* s = Framework::GetSoundStream(MusicChannel);
    if (s == nullptr) return;
    s->Lock();
    if (pause)
        s->Pause(fadeMs);
    else
        s->Resume(fadeMs);
    s->Unlock();
}

f32 AlphaOf(const MenuDrawObject* o) {
    return static_cast<f32>(o->alpha) / 255.0f;
}

// The fade of a control: in when wanted and gone, out when unwanted and shown.
void FadeControl(MenuDrawObject* o, bool wanted) {
    if (o->IsDummy() || IsPaneAnimPlaying(o, "FadeIn") || IsPaneAnimPlaying(o, "FadeOut")) return;
    if (wanted && AlphaOf(o) <= 0.0f) {
        SetShown(o, true);
        PlayPaneAnim(o, "FadeIn");
        o->SetAlpha(255);
    } else if (!wanted && AlphaOf(o) >= 1.0f) {
        PlayPaneAnim(o, "FadeOut");
        o->SetAlpha(0);
    }
}

} // namespace

CreditBrowseState& SavedCreditBrowseState() {
    return g_browse;
}

TextSeqCredit::TextSeqCredit() = default;

TextSeqCredit::~TextSeqCredit() {
    Framework::StopStream(MusicChannel, 0);
    pauseWindow = nullptr; // a child: it went with the tree
    if (request_ != nullptr) {
        request_->Wait();
        request_->Release();
        request_ = nullptr;
    }
    current = incoming = outgoing = nullptr;
    while (!rolls.empty())
        rolls.pop_back();
    rollPanes.clear();
    paneFactory.reset();
    Ov::Memory::Free(blob_);
    blob_ = nullptr;
    if (g_credit == this) g_credit = nullptr;
}

TextSeqCredit* TextSeqCredit::Get() {
    return g_credit;
}

TextSeqCredit* TextSeqCredit::Create(u64 owner) {
    auto* w = Framework::NewMenuWindow<TextSeqCredit>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(owner, &create);
    w->flags |= Flags::FromFactory;
    g_credit = w;
    return w;
}

void TextSeqCredit::OnCreate() {
    state = Idle;
    const int layout = Framework::GetLayoutIdByName(LayoutName);
    if (layout < 0)
        nn::diag::LogVerbose(1, "credits: no layout %s; the rolls run without panes", LayoutName);
    else
        (void)LoadLayout(layout, 0);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    flags &= ~Flags::Active;
    pageHeader = FindByPaneHash(drawObjects, PageHeaderPane);
    pageTitle = FindByPaneHash(drawObjects, PageTitlePane);
    prevButton = FindByPaneHash(drawObjects, PrevButtonPane);
    nextButton = FindByPaneHash(drawObjects, NextButtonPane);
    closeButton = FindByPaneHash(drawObjects, CloseButtonPane);
    modeButton = FindByPaneHash(drawObjects, ModeButtonPane);
    scrollBar = FindByPaneHash(drawObjects, ScrollBarPane);
    pauseMark = FindByPaneHash(drawObjects, PauseMarkPane);
    for (MenuDrawObject* o :
         {pageHeader, FindByPaneHash(drawObjects, TitleOnlyPane), pauseMark, closeButton, modeButton, scrollBar})
        SetShown(o, false);
    for (MenuDrawObject* o : {closeButton, modeButton, scrollBar})
        o->SetAlpha(0);
    callbacks.onMenuOpened = [this] { Pause(true); };
    callbacks.onMenuClosed = [this](bool skipping) { Resume(true, skipping); };
    callbacks.onSkip = [this] { QuitNow(false); };
}

void TextSeqCredit::Reset(i32 creditType, bool runQueued, u32 runSpace, int index, bool music,
                          std::unique_ptr<CreditPaneFactory> factory) {
    Kivo::Graphics::SetScreenFade(FadeChannel, {0xFF000000u, 0, FadePriority});
    state = Loading;
    type = creditType;
    runQueuedCallbackAtEnd = runQueued ? 1 : 0;
    space = runSpace;
    loadFailed_ = false;
    using Kivo::Platform::g_fileSystem;
    request_ =
        g_fileSystem != nullptr ? g_fileSystem->Read(CreditData::FileId, static_cast<u16>(index), ReadFlags) : nullptr;
    if (request_ == nullptr) {
        loadFailed_ = true;
        nn::diag::LogVerbose(1, "credits: credit data %u/%d cannot be requested", CreditData::FileId, index);
    } else {
        request_->Setup(
            [this](unsigned long bytes) -> void* {
                Ov::Memory::Free(blob_);
                blob_ = Ov::Memory::Allocate(bytes, 16, Ov::Memory::MS_MENU, Source, 0);
                blobSize_ = blob_ != nullptr ? bytes : 0;
                return blob_;
            },
            [](void*, unsigned long) {}, Kivo::Platform::FormatZip);
    }
    playMusic = music ? 1 : 0;
    paused = 0;
    paneFactory = factory != nullptr ? std::move(factory) : MakeLayoutCreditPanes(*this);
    if (!TitleForm()) {
        pauseWindow = PauseWindow::Create(1, reinterpret_cast<u64>(this));
        if (pauseWindow != nullptr) {
            pauseWindow->callbacks = &callbacks;
            pauseWindow->Show(this);
        }
    }
}

bool TextSeqCredit::LoadEnded() {
    if (request_ == nullptr) return true;
    if (!request_->IsFinished()) return false;
    if ((request_->state.load() & (Kivo::Platform::FileFailed | Kivo::Platform::FileCancelled)) != 0)
        loadFailed_ = true;
    request_->Release();
    request_ = nullptr;
    return true;
}

TitleCredit* TextSeqCredit::TitleRoll(size_t i) const {
    return TitleForm() && i < rolls.size() ? static_cast<TitleCredit*>(rolls[i].get()) : nullptr;
}

void TextSeqCredit::StepLoading() {
    if (!LoadEnded()) return;
    if (quitRequest != QuitNone) {
        StartQuit();
        return;
    }
    if (loadFailed_ || blob_ == nullptr || !data.Open(static_cast<const u8*>(blob_), blobSize_)) {
        nn::diag::LogVerbose(1, "credits: no credits shown: %s",
                             loadFailed_ || blob_ == nullptr ? "no credit data" : data.Error().c_str());
        // Nothing to roll: the window fades back and closes.
        quitRequest = QuitRequested;
        StartQuit();
        return;
    }
    musicCue = 24;
    paneFactory->InitPanes(data, TitleForm());
    if (playMusic != 0) clock_ = std::make_unique<StreamMusicClock>();
    if (TitleForm()) {
        state = Building;
        pageStep = 0;
        return;
    }
    if (type == GameCreditsSecond) musicCue = 79;
    rollPanes.push_back(paneFactory->NewRoll(false));
    auto roll = std::make_unique<GameCredit>(data, *rollPanes.back(), clock_.get());
    roll->secondVersion = type == GameCreditsSecond ? 1 : 0;
    CreditSetupParam p;
    p.section = 1;
    p.imageBufferCount = 3;
    (void)roll->Setup(p);
    current = roll.get();
    pageIndex = 0;
    rolls.push_back(std::move(roll));
    state = Starting;
    pageStep = 0;
}

void TextSeqCredit::StepBuilding() {
    musicCue = 68;
    keepMusic = 1;
    const size_t page = rolls.size();
    rollPanes.push_back(paneFactory->NewRoll(true));
    rollPanes.back()->SetRootVisible(false);
    auto roll = std::make_unique<TitleCredit>(data, *rollPanes.back(), nullptr);
    CreditSetupParam p;
    p.section = PageSections[page];
    p.imageBufferCount = 1;
    p.resolveStrings = page == 0 ? 1 : 0;
    (void)roll->Setup(p);
    roll->ShowBackground(false);
    rolls.push_back(std::move(roll));
    if (rolls.size() < PageCount) return;
    pageIndex = std::clamp(g_browse.page, 0, PageCount - 1);
    current = rolls[static_cast<size_t>(pageIndex)].get();
    SetShown(pageHeader, true);
    SetPageTitle(pageIndex);
    pageStep = 0;
    state = Starting;
}

void TextSeqCredit::SetPageTitle(i32 page) {
    Framework::SetDrawObjectText(pageTitle, GetMenuText(PageTitles[page]));
}

void TextSeqCredit::StepStarting() {
    while (pageStep < 1000 && pageStep < static_cast<i32>(rolls.size())) {
        if (!rolls[static_cast<size_t>(pageStep)]->IsReady()) return;
        ++pageStep;
    }
    pageStep = 1000;
    rollPanes[static_cast<size_t>(pageIndex)]->SetRootVisible(true);
    if (current != nullptr) current->ShowBackground(true);
    flags |= Flags::Active;
    for (auto& r : rolls)
        r->Start();
    if (playMusic != 0 && musicCue >= 0) Framework::PlayStreamSound(MusicChannel, musicCue, 0, true);
    if (TitleForm()) {
        for (size_t i = 0; i < rolls.size(); ++i) {
            TitleCredit* r = TitleRoll(i);
            r->position = std::clamp(g_browse.scroll[i], 0.5f - r->height, 0.0f);
            r->Cull();
        }
        if (g_browse.manual != 0) {
            EnterManual();
            buttonsShown = 1;
            buttonIdle = data.Settings().idleFrames;
        } else {
            manualMode = 0;
            scrollBarShown = 0;
            for (auto& r : rolls) {
                static_cast<TitleCredit*>(r.get())->velocity = 0;
                r->holding = 0;
            }
        }
    }
    StartFade(0, FadeFrames);
    nn::diag::LogVerbose(1, "credits: %s started with %zu roll(s), music cue %d",
                         TitleForm() ? "title credits" : "game credits", rolls.size(), playMusic != 0 ? musicCue : -1);
    state = Running;
}

void TextSeqCredit::StepRunning() {
    if (keepMusic != 0 && playMusic != 0 && Framework::GetStreamState(MusicChannel) == 0)
        Framework::PlayStreamSound(MusicChannel, musicCue, 0, true);
    if (confirmOpen == 0) {
        if (LaunchPending() && quitRequest == QuitNone) quitRequest = QuitRequested;
    } else {
        const i32 s = GetConfirmWindowState();
        if (s == MenuConfirmWindow::Closed || g_confirmWindows.main == nullptr) {
            confirmOpen = 0;
            if (confirmYes != 0)
                QuitNow(true);
            else
                Resume(false, false);
        } else if (s == MenuConfirmWindow::Finished) {
            confirmYes = GetConfirmWindowCursor() == 0 ? 1 : 0;
            CloseConfirmWindow();
        }
    }
    if (quitRequest == QuitRequested && confirmOpen == 0) StartQuit();
}

void TextSeqCredit::StepFinishing() {
    for (auto& r : rolls)
        if (!r->IsFinished()) return;
    MenuFilter::Pop(0);
    if (paused != 0) {
        paused = 0;
        PauseMusic(false, 0);
        Framework::StopStream(MusicChannel, 0);
    }
    if (pauseWindow != nullptr) {
        MenuWindow::Close(pauseWindow);
        pauseWindow = nullptr;
    }
    state = Finished;
}

void TextSeqCredit::Step() {
    stepped = 1;
    StepButtonFades();
    switch (state) {
    case Idle:
        if (quitRequest == QuitCloseNow) {
            quitRequest = QuitNone;
            Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
            StartFade(0, FadeFrames);
            nn::diag::LogVerbose(1, "credits: closed");
            MenuWindow::Close(this);
        }
        break;
    case Loading:
        StepLoading();
        break;
    case Building:
        StepBuilding();
        break;
    case Starting:
        StepStarting();
        break;
    case Running:
        StepRunning();
        break;
    case FadingOut:
        if (current != nullptr) current->FadeStep();
        if (Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1) state = Finishing;
        break;
    case Finishing:
        StepFinishing();
        break;
    case Finished:
        quitRequest = QuitCloseNow;
        state = Idle;
        break;
    default:
        break;
    }
    StepPageChange();
}

void TextSeqCredit::StartQuit() {
    StartFade(0xFF000000u, FadeFrames);
    Framework::SoundStream* s = Framework::GetSoundStream(MusicChannel);
    if (playMusic == 0 && paused == 0 && s != nullptr && s->state == Framework::SoundStream::StatePlaying)
        Framework::StopStream(MusicChannel, QuitMusicFadeMs);
    if (TitleForm() && !rolls.empty()) SaveBrowseState();
    quitRequest = Quitting;
    state = FadingOut;
}

void TextSeqCredit::SaveBrowseState() {
    g_browse.page = pageIndex;
    g_browse.manual = manualMode != 0 ? 1 : 0;
    for (size_t i = 0; i < PageCount; ++i) {
        const TitleCredit* r = TitleRoll(i);
        g_browse.scroll[i] = r == nullptr || r->atEnd != 0 ? 0.0f : r->position;
    }
}

void TextSeqCredit::QuitNow(bool longFade) {
    for (auto& r : rolls)
        r->holding = 1;
    paused = 0;
    if (quitRequest == QuitNone) quitRequest = QuitRequested;
    if (longFade) {
        Framework::StopStream(MusicChannel, QuitMusicFadeMs);
    } else {
        PauseMusic(false, 0);
        Framework::StopStream(MusicChannel, 0);
    }
}

void TextSeqCredit::Pause(bool withMark) {
    if (pauseCount++ == 0) {
        paused = 1;
        if (!TitleForm()) PauseMusic(true, PauseMusicFadeMs);
    }
    if (current != nullptr) {
        current->paused = 1;
        current->Pause();
    }
    if (withMark) {
        SetShown(pauseMark, true);
        PlayPaneAnim(pauseMark, "FadeIn");
    }
}

void TextSeqCredit::Resume(bool withMark, bool skipping) {
    --pauseCount;
    if (pauseCount <= 0) {
        pauseCount = 0;
        if (!skipping) {
            paused = 0;
            if (!TitleForm()) PauseMusic(false, PauseMusicFadeMs);
            if (current != nullptr) {
                current->paused = 0;
                current->Resume();
            }
            if (withMark) PlayPaneAnim(pauseMark, "FadeOut");
        } else {
            Framework::StopStream(MusicChannel, 0);
        }
    }
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
}

void TextSeqCredit::OpenQuitConfirm() {
    ConfirmParam p;
    p.priority = 60;
    p.restoreMenuCursor = 1;
    OpenConfirmMessage(QuitQuestion, nullptr, nullptr, nullptr, &p);
    confirmOpen = 1;
    confirmYes = 0;
    Pause(false);
}

void TextSeqCredit::ChangePage(i32 page) {
    if (page == pageIndex) return;
    targetPage = page;
    if (TitleCredit* r = TitleRoll(static_cast<size_t>(pageIndex))) r->velocity = 0;
}

void TextSeqCredit::DropOutgoing() {
    if (outgoing == nullptr) return;
    outgoing->ShowBackground(false);
    outgoing->changing = 0;
    outgoing = nullptr;
}

void TextSeqCredit::StepPageChange() {
    // The incoming picture fades in over its own frames, which the page animation does not wait
    // for: the old one goes once the new one covers the screen.
    if (outgoing != nullptr && (current == nullptr || current->bgSeq.Covers())) DropOutgoing();
    if (targetPage < 0 || !TitleForm()) return;
    CreditRollPanes& in = *rollPanes[static_cast<size_t>(targetPage)];
    if (incoming == nullptr) {
        DropOutgoing();
        incoming = rolls[static_cast<size_t>(targetPage)].get();
        in.PlayRootAnim("CreditChangeIn");
        incoming->bgSeq.fadeFactor = 0.0f;
        in.SetRootVisible(true);
        incoming->ShowBackground(true);
        incoming->RaiseBackground();
        // The old picture stays whole under the new one fading in: a cross-fade, not a dip to black.
        if (current != nullptr) current->changing = 1;
        rollPanes[static_cast<size_t>(pageIndex)]->PlayRootAnim("CreditChangeOut");
        (void)Framework::PlaySe(2, 0, true, 1.0f);
        SetPageTitle(targetPage);
    }
    if (in.IsRootAnimPlaying("CreditChangeIn")) return;
    rollPanes[static_cast<size_t>(pageIndex)]->SetRootVisible(false);
    outgoing = current;
    current = incoming;
    incoming = nullptr;
    pageIndex = targetPage;
    targetPage = -1;
    nn::diag::LogVerbose(1, "credits: page %d shown", pageIndex);
    if (outgoing != nullptr && current->bgSeq.Covers()) DropOutgoing();
}

void TextSeqCredit::StepButtonFades() {
    if (!TitleForm()) return;
    FadeControl(closeButton, buttonsShown != 0);
    FadeControl(modeButton, buttonsShown != 0);
    FadeControl(scrollBar, scrollBarShown != 0);
}

void TextSeqCredit::FrameUpdate(const WindowMsg&) {
    // Nothing rolls before the run starts or once it has finished.
    if (state == Idle) return;
    for (size_t i = 0; i < rolls.size(); ++i) {
        Credit* r = rolls[i].get();
        if (r != current && r != incoming) continue;
        if (r->Update() && quitRequest == QuitNone && r == current) {
            quitRequest = QuitRequested;
            nn::diag::LogVerbose(1, "credits: the roll reached its end");
        }
        r->SyncFade(rollPanes[i]->RootAlpha());
    }
    if (stepped == 0) RefreshLayout(true);
    stepped = 0;
}

void TextSeqCredit::EnterManual() {
    manualMode = 1;
    scrollBarShown = 1;
    for (auto& r : rolls) {
        static_cast<TitleCredit*>(r.get())->velocity = 0;
        r->holding = 1;
    }
}

void TextSeqCredit::LeaveManual() {
    manualMode = 0;
    scrollBarShown = 0;
    for (auto& r : rolls) {
        static_cast<TitleCredit*>(r.get())->velocity = 0;
        r->holding = 0;
    }
}

void TextSeqCredit::AutomaticInput(const Framework::MenuInputState& in) {
    const bool pointer = in.source == Framework::InputSourcePointer;
    const bool any =
        in.hold != 0 || in.trigger != 0 || in.pointer.trigger != 0 || in.pointer.wheel != 0 || in.stick[1] != 0;
    const i32 idle = data.Settings().idleFrames;
    if (any) {
        buttonsShown = 1;
        buttonIdle = idle;
    } else if (buttonsShown != 0 && --buttonIdle <= 0) {
        buttonsShown = 0;
        scrollBarShown = 0;
    }
    bool enter = false;
    if (!pointer && (in.trigger & Button::Decide) != 0) enter = true;
    if (pointer && in.pointer.wheel != 0) enter = true;
    if (pointer && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
        // A press on a control works the control; elsewhere it takes the scroll by hand.
        if (prevButton->IsTouchInside() && !prevButton->IsDummy()) {
            ChangePage(pageIndex == 0 ? PageCount - 1 : pageIndex - 1);
        } else if (nextButton->IsTouchInside() && !nextButton->IsDummy()) {
            ChangePage((pageIndex + 1) % PageCount);
        } else if (closeButton->IsTouchInside() && !closeButton->IsDummy()) {
            (void)Framework::PlaySe(2, 0, true, 1.0f);
            OpenQuitConfirm();
            return;
        } else if (modeButton->IsTouchInside() && !modeButton->IsDummy()) {
            (void)Framework::PlaySe(2, 0, true, 1.0f);
            EnterManual();
            return;
        } else {
            enter = true;
        }
    }
    if (!enter) return;
    (void)Framework::PlaySe(2, 0, true, 1.0f);
    EnterManual();
    buttonsShown = 1;
    buttonIdle = idle;
    if (pointer)
        if (TitleCredit* r = TitleRoll(static_cast<size_t>(pageIndex))) (void)r->ManualScroll(in, true);
}

void TextSeqCredit::OnInput(const Framework::MenuInputState& in) {
    if (TitleForm() && state == Running && quitRequest == QuitNone && confirmOpen == 0) {
        if (targetPage < 0 && (in.trigger & PreviousPage) != 0) {
            ChangePage(pageIndex == 0 ? PageCount - 1 : pageIndex - 1);
        } else if (targetPage < 0 && (in.trigger & NextPage) != 0) {
            ChangePage((pageIndex + 1) % PageCount);
        } else {
            if (manualMode != 0) {
                TitleCredit* r = TitleRoll(static_cast<size_t>(pageIndex));
                if (r != nullptr && r->ManualScroll(in, false)) LeaveManual();
            } else {
                AutomaticInput(in);
            }
            const bool cancel =
                (in.trigger & Button::Cancel) != 0 || (in.source == Framework::InputSourcePointer &&
                                                       (in.pointer.trigger & Framework::PointerButton::Right) != 0);
            if (confirmOpen == 0 && cancel) {
                (void)Framework::PlaySe(3, 0, true, 1.0f);
                OpenQuitConfirm();
            } else if (confirmOpen == 0 && (in.trigger & PauseButton) != 0) {
                (void)Framework::PlaySe(2, 0, true, 1.0f);
                if (paused == 0)
                    Pause(true);
                else
                    Resume(true, false);
            }
        }
    }
    if (state == Running) RequestPointerShape(TitleForm() ? TitleNavigationRow : GameNavigationRow, 0);
    if (state == Running && quitRequest == QuitNone && pauseWindow != nullptr) pauseWindow->HandleInput(in);
}

u64 TextSeqCredit::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        break;
    case Id::Destroy:
        pauseWindow = nullptr;
        current = incoming = outgoing = nullptr;
        while (!rolls.empty())
            rolls.pop_back();
        rollPanes.clear();
        break;
    case Id::Update:
        Step();
        break;
    case Id::OpenStarted:
        if (TitleForm()) SetShown(FindByPaneHash(drawObjects, TitleOnlyPane), true);
        break;
    case Id::DrawPass:
        FrameUpdate(msg);
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnInput(input != nullptr ? *input : *Framework::GetMenuInputState());
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application::TextSeq

namespace Kivo::Application::Title {

void OpenCredits(u32 space, i32 type, bool runQueuedCallbackAtEnd, int index, bool playMusic) {
    if (TextSeq::TextSeqCredit::Get() != nullptr) return;
    TextSeq::TextSeqCredit* w = TextSeq::TextSeqCredit::Create();
    if (w == nullptr) return;
    // Reset before the open: the open's start shows the title form's own panes, so it must
    // already know the form.
    w->Reset(type, runQueuedCallbackAtEnd, space, index, playMusic);
    w->flags |= Framework::MenuWindowFlags::StopWhenClosed;
    w->SetActive(true);
    w->stateFlags &= u8(~Framework::MenuWindowState::Parked);
    Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0);
    Framework::MenuWindow::Open(root != nullptr ? root->root : nullptr, w, nullptr);
}

} // namespace Kivo::Application::Title
