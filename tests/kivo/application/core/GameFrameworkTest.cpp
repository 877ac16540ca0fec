#include "nn/os/Thread.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kivo/application/core/GameApplication.h"
#include "kivo/application/core/GameFramework.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/framework/MovieDecoder.h"
#include "nn/oe/ApplicationServices.h"
#include "kivo/platform/FileSystem.h"
#include "nn/fs/FileSystem.h"
#include "nn/host/HostOptions.h"
#include "writers/FileTableWriter.h"
#include "writers/ShpWriter.h"
#include "writers/ZipWriter.h"
#include "ov/io/FileManager.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/LayoutModule.h"
#include "ks/fw/Module.h"
#include "ks/fw/PhaseGroup.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/peripheral/LowInput.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Screen.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/Systems.h"
#include "ks/thread/ThreadPool.h"
#include "ks/util/StringUtil.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/input/InputManager.h"
#include "ov/textservice/KestoTextServiceManager.h"
#include "ov/threading/FiberManager.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"
#include "ov/timer/StepTimer.h"
#include "ov/window/MainWindow.h"

using Kivo::Application::GameFramework;

namespace {

std::vector<std::string>* g_trace = nullptr;

void Trace(const std::string& s) {
    if (g_trace != nullptr) g_trace->push_back(s);
}

// The program's start-up and shutdown around one framework object: Run's steps before the loop,
// then the shutdown that nnMain runs if Run returns.
class GameFrameworkTest : public ::testing::Test {
protected:
    // The start-up stops without a file table and the back-end's shader archive: a content folder
    // holding an empty table and an archive of a single group.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/kivo-framework-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        content = dir;
        ASSERT_EQ(::mkdir((content + "/Data").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((content + "/Data/Shaders").c_str(), 0755), 0);
        kivo::tools::ShaderArchiveSpec g;
        g.groupName = "bg";
        g.programs.push_back({"bg_vs", kivo::tools::ShpProgram{}});
        const kivo::tools::Bytes library =
            kivo::tools::customShaderLibrary("Shader.dat", {{"bg", {{kivo::tools::shaderArchive(g)}}}});
        const kivo::tools::Bytes file =
            kivo::tools::scrambledZipLocalEntry(library, kivo::tools::ZipMethod::Deflate, "sh_misc.pac");
        std::ofstream(content + "/Data/Shaders/Shader.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        ASSERT_TRUE(kivo::tools::WriteFileTableFile(content + "/FileTable.bin", kivo::tools::WriteEmptyFileTable()));
        nn::host::Options().dataDir = content;
        std::size_t cacheSize = 0;
        ASSERT_TRUE(nn::fs::QueryMountRomCacheSize(&cacheSize).IsSuccess());
        romCache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", romCache.data(), romCache.size()).IsSuccess());
    }
    static void TearDownTestSuite() {
        nn::fs::Unmount("rom");
        ::unlink((content + "/FileTable.bin").c_str());
        ::unlink((content + "/Data/Shaders/Shader.dat").c_str());
        ::rmdir((content + "/Data/Shaders").c_str());
        ::rmdir((content + "/Data").c_str());
        ::rmdir(content.c_str());
    }
    static inline std::string content;
    static inline std::vector<char> romCache;

    void SetUp() override {
        nn::host::Options().dataDir = content;
        ks::gfx::RenderDev::getInstance().setDisplaySize(1280, 720);
        framework = std::make_unique<GameFramework>();
        framework->StartUp();
    }
    void TearDown() override {
        g_trace = nullptr;
        ks::system::setSystemCallObserver(nullptr);
        framework->Finalize(); // the game's own shutdown releases its threads, semaphores and slots
        framework.reset();
        ks::fw::teardownModules();
        ks::thread::ThreadPool::getInstance().finalize();
        nn::host::Options().dataDir.clear();
    }
    Ov::Graphics::GraphicsManager& Graphics() { return *framework->graphicsManager; }

    std::unique_ptr<GameFramework> framework;
};

class RecordingModule : public ks::fw::Module {
public:
    explicit RecordingModule(GameFramework& fw) : fw(fw) {}
    void initialize() override {}
    void finalize() override {}
    void beginFrame() override { Trace("beginFrame"); }
    void update(const ks::fw::FrameUpdateContext& c) override {
        Trace("update screen " + std::to_string(fw.graphicsManager->GetScreenWidth()) + " valid " +
              std::to_string(c.valid));
    }
    void postUpdate(const ks::fw::FrameUpdateContext&) override {
        Trace("postUpdate pending " + std::to_string(fw.graphicsManager->GetPendingCount()));
    }
    void preDraw() override { Trace("preDraw accepted " + std::to_string(fw.graphicsManager->GetAcceptedCount())); }
    void draw() override { Trace("draw executing " + std::to_string(fw.graphicsManager->GetExecutingCount())); }
    void spareHook() override { Trace("spare"); }
    void syncJobs() override { Trace("syncJobs executing " + std::to_string(fw.graphicsManager->GetExecutingCount())); }
    void endFrame() override { Trace("endFrame"); }
    GameFramework& fw;
};

class RecordingTask : public ks::fw::Task {
public:
    void updatePhase(u32 phase) override { Trace("taskUpdate " + std::to_string(phase)); }
    void drawPhase(u32 phase) override { Trace("taskDraw " + std::to_string(phase)); }
};

class RecordingApplication : public Kivo::Application::GameApplication {
public:
    void Frame() override { Trace("frame"); }
};

class RecordingRequest : public Ov::Graphics::GraphicsRequest {
public:
    RecordingRequest(u32 kind, int id) : GraphicsRequest(kind), id(id) {}
    void Execute(Ov::Graphics::GraphicsManager&) override { Trace("execute " + std::to_string(id)); }
    int id;
};

} // namespace

TEST_F(GameFrameworkTest, InitialisationBringsUpModulesGraphicsCollisionAndTheGame) {
    GameFramework& fw = *framework;
    ASSERT_NE(fw.taskSystemModule, nullptr);
    ASSERT_NE(fw.inputControlModule, nullptr);
    EXPECT_EQ(fw.inputControlModule->autoUpdate, 0);
    EXPECT_EQ(fw.renderSize[0], 1280u);
    EXPECT_EQ(fw.renderSize[1], 720u);

    auto* graphics = dynamic_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(fw.graphicsManager.get());
    ASSERT_NE(graphics, nullptr);
    EXPECT_TRUE(graphics->IsInitialized());
    EXPECT_EQ(graphics->GetPool(), ks::memory::GetAreaPool(22));
    EXPECT_EQ(graphics->GetScreenWidth(), 1280);

    auto* collision = dynamic_cast<Ov::Collision::Kesto::CollisionKesto*>(fw.collision.get());
    ASSERT_NE(collision, nullptr);
    // The physics thread comes up on its own time.
    for (int i = 0; i < 5000 && !collision->IsThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(collision->IsThreadRunning());

    ks::fw::LayoutModule* layout = ks::fw::LayoutModule::getInstance();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout->getTextPaneInitializer(), nullptr);

    ASSERT_TRUE(fw.application);
    ASSERT_TRUE(fw.application->GetMainUpdateFiber());
    EXPECT_TRUE(fw.application->GetMainUpdateFiber()->name == "MainUpdate");
    EXPECT_EQ(fw.application->GetMainUpdateFiber()->stackSize, 0x100000);
    EXPECT_FALSE(fw.fiberManager->IsEmpty());
    EXPECT_EQ(fw.application->GetGameFrameCount(), 0u); // only the game main has run
}

TEST_F(GameFrameworkTest, NumberFormatTableFollowsTheGameLanguages) {
    ks::fw::LayoutModule* layout = ks::fw::LayoutModule::getInstance();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->getNumberFormatCount(), 8u);
    struct Row {
        const char* language;
        char decimal;
        char group;
        u8 digits;
        u8 from;
    };
    const Row rows[] = {{"ja", '.', ',', 3, 4},    {"en", '.', ',', 3, 4}, {"fr", ',', ' ', 3, 4},
                        {"de", ',', '.', 3, 4},    {"es", ',', ' ', 3, 5}, {"zh-cn", '.', ',', 3, 4},
                        {"zh-tw", '.', ',', 3, 4}, {"ko", '.', ',', 3, 4}};
    for (u32 i = 0; i < 8; ++i) {
        const ks::fw::NumberFormat* f = layout->getNumberFormat(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->decimalMark, rows[i].decimal) << rows[i].language;
        EXPECT_EQ(f->groupSeparator, rows[i].group) << rows[i].language;
        EXPECT_EQ(f->digitsPerGroup, rows[i].digits) << rows[i].language;
        EXPECT_EQ(f->groupFromDigits, rows[i].from) << rows[i].language;
    }
    auto format = [&](u32 language, const char* number) {
        const ks::fw::NumberFormat* f = layout->getNumberFormat(language);
        char out[32] = {};
        ks::util::NumberStringOutput o{out, sizeof out};
        ks::util::formatNumberString(&o, number, f->groupSeparator, f->decimalMark, f->digitsPerGroup,
                                     f->groupFromDigits);
        return std::string(out);
    };
    EXPECT_EQ(format(4, "1234"), "1234");
    EXPECT_EQ(format(4, "12345"), "12 345");
    EXPECT_EQ(format(1, "1234"), "1,234");
    EXPECT_EQ(format(3, "1234567"), "1.234.567");
}

TEST_F(GameFrameworkTest, FrameStepRunsItsSixteenStepsInOrder) {
    GameFramework& fw = *framework;
    std::vector<std::string> trace;
    g_trace = &trace;

    RecordingModule module(fw);
    ASSERT_TRUE(module.addToList(1));
    module.enable();
    ks::fw::PhaseGroup* group = fw.taskSystemModule->getGroup(0);
    ASSERT_NE(group, nullptr);
    RecordingTask* task = new (ks::memory::GetAreaPool(0), 16) RecordingTask();
    ASSERT_NE(task, nullptr);
    task->taskId = 77;
    task->updateMask = 1u << 2;
    task->drawMask = 1u << 1;
    ASSERT_NE(group->addTask(0, task), nullptr);
    fw.application = std::make_unique<RecordingApplication>();

    // Step 1 releases a keyboard that has finished closing, before the system update.
    ASSERT_TRUE(fw.OpenTextService());
    fw.CloseTextService();
    {
        // The keyboard closes on its own thread; wait until it has finished.
        auto* service = static_cast<Ov::TextService::Kesto::KestoTextServiceManager*>(fw.textService.get());
        for (int i = 0; i < 5000 && !service->IsCloseFinished(); ++i)
            nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
        ASSERT_TRUE(service->IsCloseFinished());
    }
    ks::system::setSystemCallObserver([](const char* system, const char* operation) {
        if (std::string(operation) == "update" && g_trace != nullptr &&
            (g_trace->empty() || g_trace->back().rfind("system", 0) != 0))
            Trace(std::string("system ") + system + " keyboard " +
                  (Ov::ViewFramework::GetInstance()->IsTextServiceClosed() ? "open" : "released"));
    });
    // Step 4 sees a new display size and resizes the back-end before the update hooks.
    ks::gfx::RenderDev::getInstance().setDisplaySize(1920, 1080);
    for (u32 kind : {2u, 2u, 1u, 2u, 2u}) {
        static int id = 0;
        Graphics().PostRequest(std::make_shared<RecordingRequest>(kind, ++id));
    }

    fw.LoopPass();
    ks::system::setSystemCallObserver(nullptr);

    const std::vector<std::string> expected = {
        "system MathSys keyboard released",
        "beginFrame",
        "update screen 1920 valid 1",
        "taskUpdate 2",
        "frame",
        "postUpdate pending 5",
        "preDraw accepted 3",
        "taskDraw 1",
        "draw executing 3",
        "execute 2",
        "execute 3",
        "execute 5",
        "syncJobs executing 0",
        "endFrame",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(fw.renderSize[0], 1920u);
    EXPECT_EQ(Kivo::Application::g_renderHeight, 1080u);
}

TEST_F(GameFrameworkTest, SystemUpdateVisitsTheSixSystemsInOrder) {
    static std::vector<std::string> systems;
    systems.clear();
    ks::system::setSystemCallObserver([](const char* system, const char* operation) {
        if (std::string(operation) == "update") systems.push_back(system);
    });
    framework->LoopPass();
    ks::system::setSystemCallObserver(nullptr);
    EXPECT_EQ(systems, (std::vector<std::string>{"MathSys", "Video", "MemorySys", "System", "TimeSys", "FileIOSys"}));
}

TEST_F(GameFrameworkTest, RenderDeviceStepDoesNothingWhenSizesAgree) {
    auto* graphics = static_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(framework->graphicsManager.get());
    framework->LoopPass();
    EXPECT_EQ(graphics->GetResizeCount(), 0u);
    // The back-end drifted from the render size: resized back.
    graphics->Resize(100, 100);
    framework->LoopPass();
    EXPECT_EQ(graphics->GetScreenWidth(), 1280);
    EXPECT_EQ(graphics->GetResizeCount(), 2u);
    // No render size yet: the check is off.
    framework->renderSize[0] = 0;
    ks::gfx::RenderDev::getInstance().setDisplaySize(640, 480);
    framework->LoopPass();
    EXPECT_EQ(graphics->GetResizeCount(), 2u);
    EXPECT_EQ(framework->renderSize[1], 720u);
}

namespace {
class CountingMaker final : public Ov::Graphics::ksGraphics::KiDrawingBatchMaker {
public:
    CountingMaker() : KiDrawingBatchMaker(Ov::Graphics::ksGraphics::BatchMakerPlain) {}
    void Make(const ks::gfx::LayerPosition& position) override {
        ++made;
        last = position;
    }
    int made = 0;
    ks::gfx::LayerPosition last;
};
} // namespace

// The frame step hands the back-end's makers over and makes them; the game's draw list runs
// each pass and leaves the texture slots on the default texture.
TEST_F(GameFrameworkTest, FrameStepMakesTheMakersRecordedBeforeItOnceAtLayer12Of128) {
    auto* graphics = static_cast<Ov::Graphics::ksGraphics::KestoGraphicsManager*>(framework->graphicsManager.get());
    CountingMaker maker;
    graphics->QueueMaker(&maker);
    framework->LoopPass();
    EXPECT_EQ(maker.made, 1);
    EXPECT_EQ(maker.last.layer, 12);
    EXPECT_EQ(maker.last.subLayer, 128);
    framework->LoopPass();
    EXPECT_EQ(maker.made, 1);
    EXPECT_EQ(graphics->GetRecordingCount() + graphics->GetPendingMakerCount() + graphics->GetRenderCount(), 0u);

    const Ov::Graphics::RenderState& state = graphics->GetRenderState();
    EXPECT_GE(state.presentCount, 2u);
    if (ks::gfx::RenderDev::getInstance().isReady()) {
        ASSERT_NE(graphics->GetDefaultTexture(), nullptr);
        EXPECT_EQ(state.textureSlots[0], graphics->GetDefaultTexture().get());
    }
    for (int i = 1; i < Ov::Graphics::TextureSlotCount; ++i)
        EXPECT_EQ(state.textureSlots[i], nullptr) << i;
}

TEST_F(GameFrameworkTest, GameFrameIsSkippedWhileSuspendedWithOneNoticePerChange) {
    GameFramework& fw = *framework;
    const Kivo::Application::SuspendRecord& record = Kivo::Application::GetSuspendRecord();
    const u32 notices = record.noticeCount;
    Kivo::Application::GameApplication& app = *fw.application;

    fw.LoopPass();
    const u32 played = app.GetPlayFrames();
    EXPECT_EQ(played, 1u);

    fw.mainWindow->inBackground = 1;
    // The pass reads the flag copied before the step: the change shows in this pass.
    fw.LoopPass();
    EXPECT_EQ(app.GetPlayFrames(), played);
    EXPECT_EQ(record.noticeCount, notices + 1);
    EXPECT_EQ(record.suspended, 1);
    EXPECT_EQ(record.soundSuspended, 1);
    fw.LoopPass();
    fw.LoopPass();
    EXPECT_EQ(app.GetPlayFrames(), played);
    EXPECT_EQ(record.noticeCount, notices + 1);

    fw.mainWindow->inBackground = 0;
    fw.LoopPass();
    EXPECT_EQ(app.GetPlayFrames(), played + 1);
    EXPECT_EQ(record.noticeCount, notices + 2);
    EXPECT_EQ(record.suspended, 0);

    // A suspension that starts and ends between two passes is never seen.
    fw.mainWindow->inBackground = 1;
    fw.mainWindow->inBackground = 0;
    fw.LoopPass();
    EXPECT_EQ(record.noticeCount, notices + 2);
}

TEST_F(GameFrameworkTest, FocusLossDuringTheSystemUpdateSkipsTheNextPass) {
    GameFramework& fw = *framework;
    Kivo::Application::GameApplication& app = *fw.application;
    ks::system::setSystemCallObserver([](const char*, const char* operation) {
        if (std::string(operation) == "update" && MainWindow::GetInstance() != nullptr)
            MainWindow::GetInstance()->inBackground = 1;
    });
    fw.LoopPass();
    ks::system::setSystemCallObserver(nullptr);
    EXPECT_EQ(app.GetPlayFrames(), 1u); // this pass still ran the game frame
    fw.LoopPass();
    EXPECT_EQ(app.GetPlayFrames(), 1u);
    EXPECT_EQ(fw.lastSuspended, 1);
}

// The host's focus change travels as the console's: a notification the system update hands to
// the window, whose flag the next pass copies; picture and sound then pause in the same pass.
TEST_F(GameFrameworkTest, AFocusChangeFromTheHostPausesTheMovieWithTheSound) {
    GameFramework& fw = *framework;
    const Kivo::Application::SuspendRecord& record = Kivo::Application::GetSuspendRecord();
    std::unique_ptr<Kivo::Framework::MovieDecoder> own;
    if (Kivo::Framework::MovieDecoder::GetInstance() == nullptr) own = std::make_unique<Kivo::Framework::MovieDecoder>();
    Kivo::Framework::MovieDecoder& movie = *Kivo::Framework::MovieDecoder::GetInstance();
    fw.LoopPass();
    ASSERT_EQ(movie.paused, 0);

    // The system update takes one notification a pass; earlier ones may still be queued.
    const auto passesUntil = [&](u8 background) {
        int passes = 0;
        while (fw.mainWindow->inBackground != background && passes < 8) {
            fw.LoopPass();
            ++passes;
        }
        return passes;
    };
    // As the program's system start-up asks for it (this fixture starts no systems).
    nn::oe::SetFocusHandlingMode(nn::oe::FocusHandlingMode_Notify);
    nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    ASSERT_LT(passesUntil(1), 8);
    EXPECT_EQ(movie.paused, 0); // not before the pass that copies the flag
    fw.LoopPass();
    EXPECT_EQ(record.soundSuspended, 1);
    EXPECT_EQ(movie.paused, 1);

    nn::oe::host::PostFocusState(nn::oe::FocusState_InFocus);
    ASSERT_LT(passesUntil(0), 8);
    fw.LoopPass();
    EXPECT_EQ(record.soundSuspended, 0);
    EXPECT_EQ(movie.paused, 0);
    nn::oe::SetFocusHandlingMode(nn::oe::FocusHandlingMode_Suspend);
}

TEST_F(GameFrameworkTest, EachFrameRunsGameUpdatesOnTheFiberWithPhysicsSteps) {
    GameFramework& fw = *framework;
    Kivo::Application::GameApplication& app = *fw.application;
    auto* input = static_cast<Ov::Input::Kesto::KestoInputManager*>(fw.inputManager.get());
    auto* collision = static_cast<Ov::Collision::Kesto::CollisionKesto*>(fw.collision.get());
    fw.singleStepTimer = 1; // exactly one update per frame, whatever the wall clock says
    for (u64 frame = 1; frame <= 5; ++frame) {
        fw.LoopPass();
        // Each game frame waits for the previous step and starts the next one on the physics
        // thread; let that step finish before the next frame so every trigger counts.
        for (int i = 0; i < 5000 && collision->GetStepCount() < frame; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(collision->GetStepCount(), frame);
    }
    EXPECT_EQ(app.GetGameFrameCount(), 5u);
    // One read before the game's start-up, then input first in every update.
    EXPECT_EQ(input->updateCount, 6u);

    // Calls deferred by the game run in the next frame.
    int deferred = 0;
    fw.Defer([&] { ++deferred; });
    fw.LoopPass();
    EXPECT_EQ(deferred, 1);
}

namespace {

// A timer that reports a set number of elapsed steps per display frame.
class FakeStepTimer : public Ov::StepTimer {
public:
    u64 ElapsedTicks() override { return 0; }
    u64 FrameTicks() override { return 0; }
    double ElapsedSeconds() override { return 0; }
    double FrameSeconds() override { return 0; }
    u64 TotalTicks() override { return 0; }
    double TotalSeconds() override { return 0; }
    u32 FrameCount() override { return 0; }
    u32 FramesPerSecond() override { return 60; }
    void SetFixedStep(bool) override {}
    void SetStepTicks(u64) override {}
    void SetStepSeconds(double) override {}
    double ToSeconds(u64) override { return 0; }
    u64 ToTicks(double) override { return 0; }
    void ResetTime() override {}
    void Tick(const std::function<void()>& update, i32 updatesPerStep, bool) override {
        for (int s = 0; s < steps; ++s)
            for (i32 i = 0; i < updatesPerStep; ++i)
                update();
    }
    int steps = 0;
};

} // namespace

TEST_F(GameFrameworkTest, ElapsedStepsGiveOneFiberPassEachWithItsOwnPhysicsWaitAndKick) {
    GameFramework& fw = *framework;
    Kivo::Application::GameApplication& app = *fw.application;
    auto* input = static_cast<Ov::Input::Kesto::KestoInputManager*>(fw.inputManager.get());
    auto* collision = static_cast<Ov::Collision::Kesto::CollisionKesto*>(fw.collision.get());
    auto timer = std::make_shared<FakeStepTimer>();
    fw.stepTimer = timer;
    for (int steps : {0, 1, 3, 0}) {
        SCOPED_TRACE(steps);
        timer->steps = steps;
        const u32 frames = app.GetGameFrameCount();
        const unsigned inputs = input->updateCount;
        const u64 physics = collision->GetStepCount();
        const u64 played = app.GetPlayFrames();
        fw.LoopPass();
        EXPECT_EQ(app.GetGameFrameCount(), frames + steps);
        EXPECT_EQ(input->updateCount, inputs + steps);
        // Each pass kicked one physics step (the next pass's wait lets it finish).
        for (int i = 0; i < 30000 && collision->GetStepCount() < physics + steps; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(collision->GetStepCount(), physics + steps);
        EXPECT_EQ(app.GetPlayFrames(), played + 1) << "the display frame counts whatever the steps";
    }

    // The play-time counter stops at its limit.
    app.SetPlayFrames(Kivo::Application::GameApplication::PlayFrameLimit - 1);
    fw.LoopPass();
    fw.LoopPass();
    EXPECT_EQ(app.GetPlayFrames(), Kivo::Application::GameApplication::PlayFrameLimit);

    // Without a fiber of its own, the game update runs the pass directly.
    Kivo::Application::GameApplication bare;
    ASSERT_FALSE(bare.GetMainUpdateFiber());
    bare.GameUpdate();
    EXPECT_EQ(bare.GetGameFrameCount(), 1u);
}

TEST_F(GameFrameworkTest, KeepAwakeRequestsExtendTheInactivityTimeFrameByFrame) {
    GameFramework& fw = *framework;
    auto timer = std::make_shared<FakeStepTimer>();
    fw.stepTimer = timer;
    auto* power = dynamic_cast<Ov::PowerManagement::Kesto::PowerManagementManagerSwitch*>(fw.powerManager.get());
    ASSERT_NE(power, nullptr);
    Kivo::Application::KeepAwakeRequest = 1;
    for (int i = 0; i < 3; ++i) {
        fw.LoopPass();
        EXPECT_EQ(power->extendFrames, Ov::PowerManagement::Kesto::PowerManagementManagerSwitch::ExtendFrameCount);
        EXPECT_EQ(power->normalInactivity, 0);
    }
    Kivo::Application::KeepAwakeRequest = 0;
    fw.LoopPass();
    fw.LoopPass();
    EXPECT_EQ(power->extendFrames, Ov::PowerManagement::Kesto::PowerManagementManagerSwitch::ExtendFrameCount - 2);
    power->extendFrames = 1;
    fw.LoopPass();
    EXPECT_EQ(power->normalInactivity, 1) << "the extension ends when the countdown runs out";
}

TEST_F(GameFrameworkTest, InputResetRequestsRestartTheControllerWaitAndTheTitleIsSetEachFrame) {
    GameFramework& fw = *framework;
    fw.stepTimer = std::make_shared<FakeStepTimer>();
    ks::peripheral::LowInput* low = ks::peripheral::LowInput::getInstance();
    ASSERT_NE(low, nullptr);
    low->shortageFrames = 7;
    fw.LoopPass();
    EXPECT_EQ(low->shortageFrames, 7u);
    Kivo::Application::InputResetRequest = 1;
    fw.LoopPass();
    Kivo::Application::InputResetRequest = 0;
    EXPECT_EQ(low->shortageFrames, 0u);
    if (fw.mainWindow) {
        EXPECT_EQ(fw.windowTitleSet, 1);
    }
}

TEST_F(GameFrameworkTest, ADataRootLongerThanTheFileLayerTakesIsNotCopied) {
    GameFramework& fw = *framework;
    const std::string before = Kivo::Platform::DataRoot();
    fw.fileManager->dataRoot = Ov::String(("/" + std::string(4094, 'd')).c_str());
    fw.application->Initialize(1280, 720); // a second start: the game main runs again
    EXPECT_EQ(Kivo::Platform::DataRoot(), before);
    EXPECT_TRUE(fw.application->GetMainUpdateFiber());
}

TEST(GameFrameworkDeathTest, FailedModuleSetUpStopsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // Nothing left in "sys": the task system module cannot be made.
            ks::memory::MemoryPool* sys = ks::memory::GetAreaPool(0);
            for (u64 size = sys->getMaxFreeSize(); size >= 16;)
                if (sys->allocate(size, 16) == nullptr) size /= 2;
            GameFramework framework;
            framework.StartUp();
        },
        "engine modules could not be set up");
}

namespace {

std::vector<std::string> g_frameSteps;

// Counts the steps the timer hands out as "timer" in the frame's step record.
class RecordingStepTimer : public FakeStepTimer {
public:
    void Tick(const std::function<void()>& update, i32 updatesPerStep, bool once) override {
        g_frameSteps.push_back("timer");
        FakeStepTimer::Tick(update, updatesPerStep, once);
    }
};

} // namespace

TEST_F(GameFrameworkTest, HousekeepingRunsBetweenTheFileLayerUpdateAndTheStepTimer) {
    GameFramework& fw = *framework;
    fw.stepTimer = std::make_shared<RecordingStepTimer>();
    Kivo::Platform::FileSystem* files = Kivo::Platform::g_fileSystem;
    ASSERT_NE(files, nullptr);
    g_frameSteps.clear();

    // A finished request whose completion runs in the file layer's update, and a deferred
    // release that comes due in this frame's housekeeping.
    Kivo::Platform::FileDesc done;
    done.SetCallback([](Kivo::Platform::FileDesc*, void*) { g_frameSteps.push_back("file"); }, nullptr);
    files->completionList = &done;
    ASSERT_TRUE(Kivo::Application::QueueDeferredRelease([](void*) { g_frameSteps.push_back("release"); }, nullptr));
    Kivo::Application::g_gameDrawFrame.deferred[Kivo::Application::g_gameDrawFrame.deferredCount - 1].frames = 2;
    // A texture slot whose load finished is released by the same step.
    Kivo::Application::g_menuResidentTextures[7].texture =
        std::shared_ptr<Ov::Graphics::Texture>(reinterpret_cast<Ov::Graphics::Texture*>(16), [](Ov::Graphics::Texture*) {});
    Kivo::Application::g_menuResidentTextures[7].loaded = 1;

    fw.LoopPass();
    EXPECT_EQ(g_frameSteps, (std::vector<std::string>{"file", "release", "timer"}));
    EXPECT_EQ(Kivo::Application::g_menuResidentTextures[7].texture, nullptr);
    EXPECT_EQ(Kivo::Application::g_gameDrawFrame.deferredCount, 0u);
}
