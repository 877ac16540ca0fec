// The title controller over the real menu layers and screen fades, with sub-windows and game
// services of the test's own: the first title of a run, new game, load, continue through an
// activity launch, the plain close, the window history and the loaded image carried over the
// close.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/core/GameLaunch.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/title/MasterControl.h"
#include "kivo/application/title/TopMenu.h"
#include "kivo/framework/MenuWindowFx.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace {

using namespace Kivo::Application::Title;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::WindowMsg;
using MC = MasterControl;

class FakeWindow final : public Kivo::Framework::MenuWindowWrap {
public:
    explicit FakeWindow(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == Kivo::Framework::WindowMsgId::Command)
            log_->push_back(name_ + " reply " + std::to_string(msg.param1) + "/" + std::to_string(msg.param2));
        return 0;
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class FakeHost final : public MasterControlHost {
public:
    MenuWindow* Make(const char* name) {
        auto* w = Kivo::Framework::NewMenuWindow<FakeWindow>(&log, name);
        const Kivo::Framework::MenuWindowArg create{Kivo::Framework::WindowMsgId::Create, 0, 0};
        w->Open(0, &create);
        return w;
    }
    void Note(std::string s) { log.push_back(std::move(s)); }

    MenuWindow* CreateTopMenu(MenuWindow*) override { return topMenu = Make("top"); }
    void ResetTopMenu(MenuWindow*, u32 type) override { Note("reset top " + std::to_string(type)); }
    MenuWindow* CreateChrMake(MenuWindow*) override { return chrMake = Make("chr"); }
    void RewindChrMake(MenuWindow*) override { Note("rewind chr"); }
    MenuWindow* CreateAdvertise() override {
        Note("advertise");
        return advertise = Make("ad");
    }
    bool AdvertiseFinished(MenuWindow*) override { return advertiseDone; }
    MenuWindow* CreateGallery() override { return nullptr; }
    bool GalleryFinished(MenuWindow*) override { return true; }
    void OpenCaption(u16 caption, bool attract) override {
        Note("caption " + std::to_string(caption) + (attract ? " attract" : ""));
        captionOpen = true;
    }
    bool CaptionOpen() override { return captionOpen; }
    void OpenCredits() override { Note("credits"); }
    bool CreditsOpen() override { return false; }
    void StartTitleData() override { Note("title data"); }
    bool TitleDataEnded() override { return true; }
    void LoadTitleSoundBanks() override { Note("banks"); }
    void ReleaseTitleData() override { ++released; }
    bool SaveLoadBusy() override { return false; }
    void OpenLoadWindow() override { Note("load window"); }
    int PollLoadWindow() override { return loadAnswer; }
    void CloseLoadWindow() override { Note("load window closed"); }
    void OpenSystemDataWindow() override { Note("system data"); }
    bool SystemDataDone() override { return true; }
    void CloseSystemDataWindow() override {}
    bool ActivityLaunchPending() override { return launchPending; }
    void OpenContinue() override { Note("continue"); }
    int ContinueState() override { return continueState; }
    void DestroyContinue() override { Note("continue gone"); }
    void EndCurrentActivity() override { Note("activity ended"); }
    bool ActivityMatchesSave() override { return matches; }
    void AcknowledgeActivityLaunch() override { launchPending = false; }
    void PlayLoadedGameSounds() override { Note("loaded sounds"); }
    void OpenActivityNotice() override {
        Note("notice");
        noticeState = 0;
    }
    int NoticeState() override { return noticeState; }
    void CloseNotice() override { noticeState = -1; }
    void ClearSystemDataDirty() override {}
    void StopMusic(u32 ms) override {
        Note("music stop " + std::to_string(ms));
        musicStopped = false;
    }
    bool MusicStopped() override { return musicStopped; }
    void PrefetchNewGameEffects() override { Note("prefetch"); }
    void ResetForNewGame() override { Note("reset game"); }
    void StartNewGame(MenuWindow* chr) override { Note(chr == chrMake ? "new game from chr" : "new game"); }
    void ApplyLoadedImage(const u8* image, u32 size, bool sync) override {
        Note("apply " + std::to_string(size) + (sync ? " sync" : ""));
        applied.assign(image, image + size);
    }
    int ResumeMode() override { return resumeMode; }
    void QueueResumeStart() override { Note("resume start"); }
    const u8* GameImage(u64* capacity) override {
        *capacity = image.capacity;
        return image.image;
    }
    void ReleaseGameImage() override { image.Release(); }
    void ResetTitleScene(bool) override {}

    std::vector<std::string> log;
    MenuWindow* topMenu = nullptr;
    MenuWindow* chrMake = nullptr;
    MenuWindow* advertise = nullptr;
    bool advertiseDone = false;
    bool captionOpen = false;
    int loadAnswer = 1;
    bool launchPending = false;
    int continueState = 0;
    bool matches = true;
    int noticeState = -1;
    bool musicStopped = true;
    int resumeMode = 2;
    int released = 0;
    std::vector<u8> applied;
    Kivo::Framework::SaveDataBase image{0x81000102};
};

class MasterControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        Kivo::Framework::InitMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        MC::titleSeen = true;
        MC::systemDataChecked = true;
    }
    void TearDown() override {
        Kivo::Framework::ShutdownMenuSystem();
        Kivo::Graphics::ResetScreenFades();
        MC::titleSeen = MC::systemDataChecked = false;
    }
    MC* Open() {
        MC* w = MC::Create(host);
        w->SetActive(true);
        w->stateFlags &= u8(~Kivo::Framework::MenuWindowState::Parked);
        MenuWindow::Open(Kivo::Framework::GetMenuRootWindow(0)->root, w, nullptr);
        return w;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Kivo::Framework::UpdateMenuLayer(0, false, false);
            Kivo::Graphics::UpdateScreenFades(Kivo::Graphics::ScreenFadeAllChannels);
        }
    }
    // To the running top menu of a later title.
    MC* ToTopMenu() {
        MC* w = Open();
        EXPECT_EQ(w->state, MC::LoadTitle);
        Frames(3);
        EXPECT_EQ(w->currentWindow, host.topMenu);
        EXPECT_EQ(w->state, MC::Running);
        return w;
    }
    bool Logged(const std::string& s) const {
        for (const std::string& l : host.log)
            if (l == s) return true;
        return false;
    }

    FakeHost host;
};

TEST_F(MasterControlTest, FirstTitleShowsSystemDataThenAdvertiseThenTheTopMenu) {
    MC::titleSeen = MC::systemDataChecked = false;
    MC* w = Open();
    EXPECT_EQ(w->state, MC::SystemData);
    EXPECT_TRUE(MC::systemDataChecked);
    Frames(3);
    EXPECT_EQ(w->state, MC::AdvertiseRunning);
    EXPECT_TRUE(MC::titleSeen);
    EXPECT_EQ(w->currentWindow, host.advertise);
    host.advertiseDone = true;
    Frames(1);
    EXPECT_EQ(w->state, MC::LoadTitle);
    Frames(2);
    // The advertise pages stay on screen until the faded switch to the top menu closes them.
    EXPECT_EQ(w->state, MC::FadedSwitch);
    Frames(31);
    EXPECT_EQ(w->state, MC::Running);
    EXPECT_EQ(w->currentWindow, host.topMenu);
    EXPECT_EQ(host.log, (std::vector<std::string>{"system data", "advertise", "title data", "banks", "reset top 0"}));
}

TEST_F(MasterControlTest, NewGameEndsWithTheHeroAndTheQueuedStart) {
    MC* w = ToTopMenu();
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandNewGameChosen);
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandNewGameStart);
    EXPECT_EQ(w->state, MC::FadedSwitch);
    Frames(32);
    EXPECT_EQ(w->currentWindow, host.chrMake);
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandChrMakeDone);
    EXPECT_EQ(w->state, MC::OpeningCaption);
    Frames(5);
    EXPECT_EQ(w->state, MC::OpeningCaption) << "waits for the caption";
    host.captionOpen = false;
    Frames(1);
    EXPECT_EQ(w->exitMode, MC::ExitNewGame);
    EXPECT_EQ(w->state, MC::WaitClose);
    Frames(3);
    EXPECT_EQ(host.log, (std::vector<std::string>{"title data", "banks", "reset top 0", "prefetch", "reset game",
                                                  "rewind chr", "caption 2", "new game from chr"}));
    EXPECT_GE(host.released, 1) << "the title data goes with the close";
}

// A start left queued by an earlier title (a double decide queued two) must not run when the
// next title goes: the title starts from an empty deferred-call stack.
TEST_F(MasterControlTest, OpeningTheTitleDropsCallsLeftQueued) {
    namespace App = Kivo::Application;
    App::g_deferredCalls = App::DeferredCallStack{};
    App::g_gameStateSwitch = App::GameStateSwitchState{};
    for (int i = 0; i < 2; ++i)
        if (i32* data = App::PushDeferredCall(App::SetGameStateDeferred, -1)) data[0] = 1;
    ASSERT_EQ(App::g_deferredCalls.top, App::DeferredCallStack::Size - 2);
    MC* w = Open();
    EXPECT_EQ(App::g_deferredCalls.top, App::DeferredCallStack::Size);
    // The title's own start is the only one its destructor runs.
    if (i32* data = App::PushDeferredCall(App::SetGameStateDeferred, -1)) data[0] = 2;
    w->Send(Kivo::Framework::WindowMsgId::Command, 0); // closes and deletes the controller at once
    EXPECT_EQ(App::g_gameStateSwitch.sceneKind, 2u);
    App::g_gameStateSwitch = App::GameStateSwitchState{};
    App::RunDeferredCall();
    EXPECT_EQ(App::g_gameStateSwitch.sceneKind, 0u) << "nothing was left behind";
    App::g_deferredCalls = App::DeferredCallStack{};
}

// A new game starts from an empty army and cleared flags, whatever an earlier game left.
TEST_F(MasterControlTest, TheNewGameResetEmptiesTheArmyAndTheFlags) {
    namespace App = Kivo::Application;
    App::g_army.money = 1234;
    App::g_army.roster[3].param.unitId = 77;
    App::g_gameFlagWork.flags[10] = 0xFF;
    App::g_battleManager.earnedChallenges[4] = 0x21;
    App::g_battleManager.clearedStages[0] = 0x02;
    Kivo::Application::Title::ResetForNewGame();
    EXPECT_EQ(App::g_army.money, 0u);
    EXPECT_EQ(App::g_army.roster[3].param.unitId, 0u);
    EXPECT_EQ(App::g_gameFlagWork.flags[10], 0u);
    EXPECT_EQ(App::g_battleManager.earnedChallenges[4], 0u) << "the challenges met belong to the earlier game";
    EXPECT_EQ(App::g_battleManager.clearedStages[0], 0u) << "so do the stages it cleared";
}

TEST_F(MasterControlTest, LoadRepliesThenCarriesTheImageOverTheClose) {
    ASSERT_TRUE(host.image.Setup("SaveData", Ov::Memory::MS_SAVELOAD, 4096, 18, 0));
    Kivo::Application::SaveWriteStream s = host.image.OpenStream();
    host.image.BeginChunk(5, s);
    s.U32(0xA5A5A5A5u);
    host.image.EndChunk(s);
    host.image.WriteEndMark();
    const u32 used = host.image.GetUsedSize();
    const std::vector<u8> expected(host.image.image, host.image.image + used);
    host.resumeMode = 1;

    MC* w = ToTopMenu();
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandOpenLoad, reinterpret_cast<u64>(host.topMenu));
    EXPECT_EQ(w->state, MC::LoadWindow);
    Frames(2);
    EXPECT_EQ(w->state, MC::LoadWindow) << "the load window is busy";
    host.loadAnswer = 3;
    Frames(1);
    EXPECT_EQ(w->state, MC::Running);
    EXPECT_TRUE(Logged("top reply 15/1"));
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandGameLoaded);
    Frames(2);
    EXPECT_EQ(host.applied, expected) << "the measured image, copied before the game image was released";
    EXPECT_EQ(host.image.image, nullptr);
    EXPECT_TRUE(Logged("resume start"));
    // Resume mode 1: the controller stays until the title music has stopped.
    EXPECT_EQ(w->state, MC::WaitMusic);
    EXPECT_TRUE(Logged("music stop 500"));
    host.musicStopped = true;
    const int released = host.released;
    Frames(3);
    EXPECT_GT(host.released, released) << "the controller is gone";
}

TEST_F(MasterControlTest, LoadWithoutAGameRepliesZero) {
    MC* w = ToTopMenu();
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandOpenLoad, reinterpret_cast<u64>(host.topMenu));
    host.loadAnswer = 0;
    Frames(1);
    EXPECT_TRUE(Logged("top reply 15/0"));
    EXPECT_EQ(w->exitMode, MC::ExitNone);
}

TEST_F(MasterControlTest, QuitClosesWithoutAnExitAction) {
    MC* w = ToTopMenu();
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandQuit);
    Frames(1);
    EXPECT_EQ(w->exitMode, MC::ExitClose);
    EXPECT_EQ(w->state, MC::WaitClose);
    Frames(40);
    EXPECT_TRUE(Logged("music stop 500"));
    EXPECT_FALSE(Logged("new game"));
    EXPECT_FALSE(Logged("resume start"));
}

TEST_F(MasterControlTest, HistoryKeepsOneEntryPerWindowAndEmptiesOnCommand3) {
    MC* w = ToTopMenu();
    EXPECT_EQ(w->historyTop, 7u);
    w->ChangeWindow(host.topMenu, false);
    EXPECT_EQ(w->historyTop, 7u) << "the window already on top adds nothing";
    MenuWindow* other = host.Make("other");
    w->ChangeWindow(other, false);
    EXPECT_EQ(w->historyTop, 6u);
    EXPECT_TRUE(w->BackWindow());
    EXPECT_EQ(w->currentWindow, host.topMenu);
    EXPECT_FALSE(w->BackWindow()) << "nothing under the top menu";
    EXPECT_EQ(w->historyTop, 8u);
    EXPECT_EQ(w->currentWindow, host.topMenu) << "an empty history changes no window";
    w->ChangeWindow(host.topMenu, false);
    w->ChangeWindow(other, false);
    Frames(2);
    EXPECT_EQ(w->currentWindow, other);
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandTopMenuAgain);
    EXPECT_EQ(w->historyTop, 7u);
    Frames(32);
    EXPECT_EQ(w->currentWindow, host.topMenu);
    EXPECT_FALSE(w->BackWindow()) << "command 3 emptied the history";
}

TEST_F(MasterControlTest, AttractCaptionBringsTheTopMenuBack) {
    MC* w = ToTopMenu();
    // The attract's channel is left as the fades' at-once entry leaves it, nothing written beside.
    namespace G = Kivo::Graphics;
    const G::ScreenFadeTable before = G::g_screenFades;
    G::SetScreenFadeAtOnce(2, 0);
    const G::ScreenFadeChannel expected = G::g_screenFades.channels[2];
    G::g_screenFades = before;
    w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandAttract);
    const G::ScreenFadeChannel& got = G::g_screenFades.channels[2];
    EXPECT_EQ(std::tie(got.targetColour, got.duration, got.priority, got.elapsed, got.state),
              std::tie(expected.targetColour, expected.duration, expected.priority, expected.elapsed,
                       expected.state));
    EXPECT_EQ(w->state, MC::AttractCaption);
    EXPECT_EQ(w->demoCount, 1u);
    host.captionOpen = false;
    Frames(1);
    EXPECT_EQ(w->state, MC::FadedSwitch);
    Frames(32);
    EXPECT_EQ(w->state, MC::Running);
    EXPECT_EQ(w->currentWindow, host.topMenu);
    EXPECT_TRUE(Logged("caption 1 attract"));
    EXPECT_EQ(host.log.back(), "reset top 0");
}

struct LaunchCase {
    const char* name;
    int continueState;
    bool matches;
    u32 exitMode;
    std::vector<std::string> log;
};

TEST_F(MasterControlTest, ActivityLaunchTable) {
    const LaunchCase cases[] = {
        {"loads the matching save",
         1,
         true,
         MC::ExitLoaded,
         {"continue", "title data", "banks", "apply 0", "loaded sounds", "continue gone"}},
        {"a save of another stage",
         1,
         false,
         MC::ExitNone,
         {"continue", "title data", "banks", "apply 0", "activity ended", "notice", "continue gone", "reset top 0"}},
        {"nothing loaded",
         2,
         true,
         MC::ExitNone,
         {"continue", "title data", "banks", "activity ended", "continue gone", "reset top 0"}},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.log.clear();
        host.topMenu = nullptr;
        host.launchPending = true;
        host.continueState = c.continueState;
        host.matches = c.matches;
        MC* w = Open();
        EXPECT_EQ(w->state, MC::ActivityLaunch);
        Frames(1);
        EXPECT_EQ(w->state, MC::ActivityContinue);
        Frames(1);
        if (c.exitMode == MC::ExitLoaded) {
            EXPECT_EQ(w->state, MC::WaitClose);
        } else {
            if (!c.matches) {
                EXPECT_EQ(w->state, MC::ActivityNotice);
                host.noticeState = 12;
                Frames(1);
            }
            EXPECT_EQ(w->state, MC::BackToMenu);
            Frames(3);
            EXPECT_EQ(w->currentWindow, host.topMenu);
        }
        EXPECT_EQ(w->exitMode, c.exitMode);
        EXPECT_FALSE(host.launchPending) << "the launch is acknowledged";
        EXPECT_EQ(host.log, c.log);
        w->Send(Kivo::Framework::WindowMsgId::Command, MC::CommandClose);
    }
}

// The title back owns its afterimage: a child one below it, off until the back starts, then on
// with a fresh picture each time it starts or comes in.
TEST_F(MasterControlTest, TheTitleBackSwitchesItsWindowEffectOnWhenItStarts) {
    TitleBG* bg = TitleBG::Create();
    ASSERT_NE(bg, nullptr);
    Kivo::Framework::MenuWindowFx* fx = bg->blurWindow;
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->parent, bg);
    EXPECT_EQ(fx->priority, TitleBG::Priority - 1);
    EXPECT_EQ(fx->mode, 0);
    EXPECT_FLOAT_EQ(fx->strength, 0.0f) << "no \"BlurPower\" in the layout";
    EXPECT_FLOAT_EQ(fx->color[0], 1.0f) << "no \"BlurScale\" keeps the picture's colour";
    bg->Start(false);
    EXPECT_EQ(fx->mode, Kivo::Framework::MenuWindowFx::ModeOn);
    fx->captured = 1;
    bg->In();
    EXPECT_EQ(fx->captured, 0);
    fx->captured = 1;
    bg->Start(true);
    EXPECT_EQ(fx->captured, 0);
    EXPECT_TRUE(MenuWindow::DestroyTree(bg));
    MenuWindow::Delete(bg);
}

// The scene draw reads the shared camera: the title starts from the scene camera of the camera
// globals (no turn, zoom 1, distance 1000: a parallel view of the layout's extent), whatever the
// game before it left there, and its close leaves it alone.
TEST(TitleSceneTest, EnteringTheTitleResetsTheSharedSceneView) {
    using Kivo::Application::g_gameCamera;
    for (f32& v : g_gameCamera.view)
        v = 7.0f;
    for (f32& v : g_gameCamera.projection)
        v = 3.0f;
    Kivo::Application::g_battleManager.camera.a = 5;
    Kivo::Application::g_battleManager.camera.scale = 3.0f;
    ProductMasterControlHost().ResetTitleScene(false);
    EXPECT_EQ(g_gameCamera.view[1], 7.0f);
    ProductMasterControlHost().ResetTitleScene(true);
    EXPECT_EQ(Kivo::Application::g_battleManager.camera.a, 0);
    EXPECT_EQ(Kivo::Application::g_battleManager.camera.scale, 1.0f);
    EXPECT_EQ(Kivo::Application::g_battleManager.camera.farDistance, 1000.0f);
    for (int i = 0; i < 16; ++i) {
        const f32 view = i == 14 ? -1000.0f : (i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(g_gameCamera.view[i], view) << i;
    }
    const f32 halfWidth = Kivo::Application::SpritePixelScale * 240.0f;
    const f32 halfHeight = Kivo::Application::SpritePixelScale * 135.0f;
    EXPECT_FLOAT_EQ(g_gameCamera.projection[0], 1.0f / halfWidth);
    EXPECT_FLOAT_EQ(g_gameCamera.projection[5], 1.0f / halfHeight);
    EXPECT_EQ(g_gameCamera.projection[11], 0.0f) << "a parallel view";
    EXPECT_EQ(g_gameCamera.projection[15], 1.0f);
    Kivo::Application::g_battleManager.camera = {};
    Kivo::Application::ResetViewRecord(g_gameCamera, 2.0f);
    EXPECT_EQ(g_gameCamera.view[0], 2.0f);
    EXPECT_EQ(g_gameCamera.view[5], 2.0f);
    EXPECT_EQ(g_gameCamera.view[10], 2.0f);
    EXPECT_EQ(g_gameCamera.view[15], 1.0f);
    g_gameCamera = {};
}

// The creation skip comes with the launch record, not a command line; its notice is a level-1
// line of the diagnostic log.
TEST(TitleLaunchTest, TheCreationSkipFromTheLaunchRecordLogsAtLevelOne) {
    Kivo::Application::GameLaunchOptions launch;
    launch.skipCreation = true;
    Kivo::Application::SetGameLaunchOptions(launch);
    Kivo::Application::ApplyGameLaunchOptions();
    for (int level : {0, 1}) {
        nn::diag::SetLogLevel(level);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ProductMasterControlHost().CreateChrMake(nullptr), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, level == 0 ? "" : "title: character creation skipped; a new game takes the template hero\n");
    }
    nn::diag::SetLogLevel(0);
    Kivo::Application::SetGameLaunchOptions({});
    Kivo::Application::ApplyGameLaunchOptions();
}

} // namespace
