#include "kivo/application/title/TopMenu.h"

#include <string>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/title/TitleCommon.h"
#include "kivo/application/title/TitleMovie.h"
#include "kivo/framework/HostVideoDecoder.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/graphics/ScreenFade.h"
#include "nn/host/HostOptions.h"
#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Kivo::Application::Title {

using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

namespace {

constexpr int FadeChannel = 2;
constexpr int MusicChannel = 0;
constexpr int GalleryFlag = 101;

const char* EntryName(u32 entry) {
    switch (entry) {
    case EntryNewGame:
        return "new game";
    case EntryLoad:
        return "load";
    case EntryContinue:
        return "continue";
    case EntryCredits:
        return "credits";
    case EntryOptions:
        return "options";
    case EntryGallery:
        return "gallery";
    default:
        return "?";
    }
}

} // namespace

// TitleBG -----------------------------------------------------------------------

TitleBG* TitleBG::Create() {
    auto* w = Framework::NewMenuWindow<TitleBG>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(0, &create);
    w->flags |= Flags::FromFactory;
    return w;
}

u64 TitleBG::Procedure(const WindowMsg& msg) {
    if (msg.id != Id::Update) return 0;
    // The timed parts of the title back count down once it has started.
    for (i32* delay : {&loopDelay, &oneShotDelay, &loop2Delay})
        if (*delay > 0) --*delay;
    return 0;
}

void TitleBG::Start(bool skip) {
    shown = 1;
    loopDelay = oneShotDelay = loop2Delay = 0;
    nn::host::LogVerbose(1, "title: background started%s", skip ? " (skipped to its end)" : "");
}

void TitleBG::In() {
    shown = 1;
    nn::host::LogVerbose(1, "title: background in");
}

// The top menu's host -------------------------------------------------------------

class TopMenu::Host final : public TopMenuHost {
public:
    explicit Host(TopMenu& menu) : menu_(menu) {}

    void StartFade(u32 colour, i32 frames) override {
        Kivo::Graphics::SetScreenFade(FadeChannel, {colour, static_cast<u32>(frames < 0 ? 0 : frames),
                                                    Kivo::Graphics::ScreenFadeDefaultPriority});
    }
    bool FadeFinished() override { return Kivo::Graphics::GetScreenFadeState(FadeChannel) == 1; }
    bool AllFadesFinished() override {
        return Kivo::Graphics::GetScreenFadeState(Kivo::Graphics::ScreenFadeAllChannels) == 1;
    }
    // The title layouts of this host carry no timing animations: every timing is absent.
    i32 MenuFrames(const char*) override { return 0; }
    i32 BackgroundFrames(const char*) override { return 0; }
    void PlayMusic(int cue) override { Framework::PlayStreamSound(MusicChannel, cue, 0, false); }
    void StopMusic(u32 fadeMs) override { Framework::StopStreamMusic(Framework::GetSoundStream(MusicChannel), fadeMs); }
    bool MusicStopped() override {
        return Framework::GetStreamMusicState(Framework::GetSoundStream(MusicChannel)) == 0;
    }
    bool MusicSlotsEmpty() override { return true; }
    void PlaySe(i32 id) override { (void)Framework::PlaySe(id, 0, true, 1.0f); }
    void PlayTitleBankSe() override {
        if (const TitleCommon* c = TitleCommon::Get()) c->PlayBankSe(0);
    }
    void SendCommand(u32 command, u64 param) override {
        auto* owner = reinterpret_cast<MenuWindow*>(menu_.owner);
        const u64 argument = param != 0 ? reinterpret_cast<u64>(&menu_) : 0;
        nn::host::LogVerbose(1, "title: top menu sends command %u", command);
        if (owner != nullptr) owner->Send(Id::Command, command, argument, 0);
    }
    bool ActivityLaunchPending() override {
        auto* s = Ov::UniversalDataSystem::Kesto::KestoUniversalDataSystemManager::GetInstance();
        return s != nullptr && s->IsActivityLaunchPending();
    }
    void PlayTitleMovie() override {
        if (Framework::MovieDecoder::GetInstance() == nullptr) return;
        const int language = GetLanguage();
        const u16 index = static_cast<u16>(OpeningMovieBase + (language >= 0 && language < 8 ? language : 0));
        PrepareMovie(MovieSpace, Framework::MovieFileId, index);
        StartMovie();
        movieFrames_ = 0;
        nn::host::LogVerbose(1, "title: opening movie %u started", index);
    }
    int UpdateMovie() override {
        const int status = Title::UpdateMovie();
        if (status == MoviePlaying) ++movieFrames_;
        if (status == MovieAtEnd && !endLogged_) {
            endLogged_ = true;
            nn::host::LogVerbose(1, "title: opening movie ended after %u frames at %u ms", movieFrames_,
                                 GetMoviePosition());
        }
        if (status == MovieStoppedDone && !stopLogged_) {
            stopLogged_ = true;
            nn::host::LogVerbose(1, "title: opening movie stopped");
        }
        return status;
    }
    bool MovieStopped() override { return IsMovieStopped(); }
    bool MovieBusy() override { return IsMovieBusy(); }
    u32 MoviePositionMs() override { return GetMoviePosition(); }
    void StopMovie(u32 fadeMs) override { Title::StopMovie(fadeMs); }
    void BackgroundStart(bool skip) override {
        if (menu_.background != nullptr) menu_.background->Start(skip);
    }
    void BackgroundIn() override {
        if (menu_.background != nullptr) menu_.background->In();
    }
    void ShowMenu(bool shown) override {
        if (!shown) return;
        const TopMenuList& list = menu_.flow_.list;
        std::string names;
        for (u32 i = 0; i < list.count; ++i)
            names += std::string(i == 0 ? "" : ", ") + EntryName(list.commands[i]);
        nn::host::LogVerbose(1, "title: menu shows %s", names.c_str());
    }
    // The save/load window of the title answers through the controller's reply; the menu comes
    // back once the window has closed.
    void OpenLoadWindowHidden() override {}
    int PollLoadWindow() override { return g_menuSaveLoadManager != nullptr ? g_menuSaveLoadManager->Poll() : 0; }
    void OpenContinue() override {
        if (g_menuSaveLoadContinueManager != nullptr) OpenContinueWindow(g_menuSaveLoadContinueManager, true, true);
    }
    int PollContinue() override {
        const ContinueWindow* w =
            g_menuSaveLoadContinueManager != nullptr ? g_menuSaveLoadContinueManager->window : nullptr;
        if (w == nullptr) return -1;
        if (w->state != ContinueWindow::Done) return 0;
        return w->loaded != 0 ? 1 : 2;
    }
    void ShowOptions() override { nn::host::LogVerbose(1, "title: no options window; the menu stays"); }
    bool OptionsOpen() override { return false; }

private:
    TopMenu& menu_;
    u32 movieFrames_ = 0;
    bool endLogged_ = false;
    bool stopLogged_ = false;
};

// TopMenu --------------------------------------------------------------------------

TopMenu::TopMenu() : host_(new Host(*this)), flow_(*host_) {}

TopMenu::~TopMenu() {
    delete host_;
}

TopMenu* TopMenu::Create(MenuWindow* owner) {
    auto* w = Framework::NewMenuWindow<TopMenu>();
    if (w == nullptr) return nullptr;
    const Framework::MenuWindowArg create{Id::Create, 0, 0};
    w->Open(reinterpret_cast<u64>(owner), &create);
    w->flags |= Flags::FromFactory;
    return w;
}

void TopMenu::Reset(u32 type) {
    TitleSaves saves;
    if (g_menuSaveLoadManager != nullptr) saves = TitleSavesOf(g_menuSaveLoadManager->slots);
    const bool gallery = g_systemSaveData != nullptr && g_systemSaveData->SystemFlag(GalleryFlag);
    flow_.Reset(type, saves, gallery);
    SetActive(false);
}

u64 TopMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        // The background is a child: it shows and goes with the top menu.
        background = TitleBG::Create();
        if (background != nullptr) {
            background->stateFlags &= u8(~Framework::MenuWindowState::Parked);
            MenuWindow::Open(this, background, nullptr);
        }
        break;
    case Id::Destroy:
        background = nullptr;
        break;
    case Id::Update:
        flow_.Step();
        // The host decoder presents on this thread: the movie steps with the frame.
        flow_.MovieStep();
        break;
    case Id::OpenStarted:
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        break;
    case Id::Input: {
        const auto* input = static_cast<const Framework::MenuInputState*>(inputContext[1]);
        OnInput(input != nullptr ? *input : *Framework::GetMenuGlobalState());
        break;
    }
    case Id::Command:
        if (msg.param1 == CommandLoadReply) flow_.OnReply(msg.param2);
        break;
    default:
        break;
    }
    return 0;
}

void TopMenu::OnInput(const Framework::MenuInputState& input) {
    const bool press =
        (input.trigger & (Framework::MenuButton::Decide | Framework::MenuButton::Cancel)) != 0 ||
        (input.pointer.trigger & (Framework::PointerButton::Left | Framework::PointerButton::Right)) != 0;
    if (press) flow_.OnPress();
    if (flow_.mode != TopMenuFlow::ModeMenu || flow_.phase != 11 || flow_.list.count == 0) return;
    const i32 count = static_cast<i32>(flow_.list.count);
    if ((input.repeat & Framework::MenuButton::Up) != 0 || (input.repeat & Framework::MenuButton::Down) != 0) {
        const i32 step = (input.repeat & Framework::MenuButton::Up) != 0 ? -1 : 1;
        flow_.cursorIndex = (flow_.cursorIndex + step + count) % count;
        flow_.OnCursorMoved();
        (void)Framework::PlaySe(101, 0, true, 1.0f);
    } else if ((input.trigger & Framework::MenuButton::Decide) != 0) {
        flow_.OnDecide(flow_.cursorIndex);
    }
}

} // namespace Kivo::Application::Title
