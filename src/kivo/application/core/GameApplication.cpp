#include "kivo/application/core/GameApplication.h"

#include <chrono>
#include <cstdio>

#include "common/WorkInFlight.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/application/core/GameHousekeeping.h"
#include "kivo/application/core/GameLaunch.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GraphicsDevice.h"
#include "nn/diag/Log.h"
#include "ov/collision/KiCollision.h"
#include "ov/framework/ViewFramework.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/input/InputManager.h"
#include "ov/io/FileManager.h"
#include "ov/platform/PlatformManager.h"
#include "ov/powermanagement/PowerManagementManagerSwitch.h"
#include "ov/threading/FiberManager.h"
#include "ov/timer/StepTimer.h"

namespace Kivo::Application {

namespace {

// One title for text language 0, one for every other language.
const wchar_t* WindowTitle(int language) {
    return language == 0 ? L"Kivo \u30bf\u30af\u30c6\u30a3\u30af\u30b9" : L"Kivo Tactics";
}

// When every display frame is one game step, a step must not begin while work the game handed
// off is still running (file reads and decodes, the background-task slots: the computer's
// think, map loads): how many steps it took would depend on the machine. Loads that wait for
// their destination are handed on here, as the frame's update would. A wait that cannot end
// (work that itself waits for this thread) gives up after a while and says so.
void WaitForHandedOffWork() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Kivo::Platform::FileSystem* files = Kivo::Platform::g_fileSystem;
    for (;;) {
        // Read before the look, so an end between the look and the wait wakes the wait.
        const u64 ends = common::WorkEndCount();
        bool busy = common::AnyWorkInFlight();
        for (int slot = 0; slot < BackgroundTaskSlots::SlotCount && !busy; ++slot)
            busy = IsBackgroundTaskRunning(slot);
        if (files != nullptr) {
            files->RunAllocations();
            busy = busy || files->WorkInFlight();
        }
        if (!busy) return;
        if (Clock::now() - start > std::chrono::seconds(20)) {
            nn::diag::LogVerbose(0, "kivo: --step-per-frame: work beside the game did not finish in 20 s; "
                                    "the frame goes on without it");
            return;
        }
        // Every kind of work looked at here signals its end; the slice only bounds the wait
        // should one end go unsignalled.
        (void)common::WaitForWorkEnd(ends, std::chrono::milliseconds(50));
    }
}

// In the console's docked mode the low-level input's controller wait restarts while the last
// input came from the keyboard or the pointer.
bool ConsoleModeWithTouchOrKeys() {
    Ov::Platform::PlatformManager* platform = Ov::Platform::g_platformManager;
    if (platform == nullptr || !platform->IsConsoleMode()) return false;
    const u16 source = Kivo::Framework::GetInputSource();
    return source == Kivo::Framework::InputSourceKeyboard || source == Kivo::Framework::InputSourcePointer;
}

} // namespace

GameApplication::~GameApplication() {
    Ov::Threading::FiberManager* fibers = Ov::Threading::FiberManager::GetInstance();
    if (mainUpdate && fibers != nullptr) fibers->RemoveFiber(mainUpdate);
}

void GameApplication::Initialize(u16 w, u16 h) {
    width = w;
    height = h;
    if (Ov::Threading::FiberManager* fibers = Ov::Threading::FiberManager::GetInstance()) {
        Ov::Threading::FiberDesc desc;
        desc.name = Ov::String("MainUpdate");
        desc.body = [this] { MainUpdateBody(); };
        desc.stackSize = MainUpdateStackSize;
        if (mainUpdate) fibers->RemoveFiber(mainUpdate);
        mainUpdate = fibers->CreateFiber(desc);
        if (mainUpdate) fibers->AddFiber(mainUpdate);
    }
    // The file layer puts the framework's root of game files in front of every name.
    if (Ov::IO::FileManager* files = Ov::IO::FileManager::GetInstance())
        if (files->dataRoot.size() <= DataRootLimit) Kivo::Platform::SetDataRootFromFramework(files->dataRoot.c_str());
    GameMainInitialize(width, height);
}

void GameApplication::GamePass() {
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    if (collision != nullptr) collision->WaitStep();
    if (GameFrame() == 1) loopEnded = 1;
    if (collision != nullptr) collision->StartStep();
    ++gameFrames;
}

void GameApplication::MainUpdateBody() {
    t_inGameFiber = true;
    for (;;) {
        GamePass();
        YieldGameFiber();
    }
}

void GameApplication::Finalize() {
    if (finalized != 0) return;
    finalized = 1;
    GameMainFinalize();
}

void GameApplication::GameUpdate() {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    if (framework != nullptr) framework->UpdateInput();
    if (loopEnded != 0) return;
    Ov::Threading::FiberManager* fibers = Ov::Threading::FiberManager::GetInstance();
    if (mainUpdate && fibers != nullptr && !fibers->IsEmpty())
        fibers->Run();
    else if (!mainUpdate)
        GamePass();
}

void GameApplication::Frame() {
    Ov::ViewFramework* framework = Ov::ViewFramework::GetInstance();
    if (framework == nullptr) return;
    if (framework->singleStepTimer != 0) WaitForHandedOffWork();
    if (Kivo::Platform::FileSystem* files = Kivo::Platform::g_fileSystem) files->Update();
    GameHousekeeping();
    if (Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance())
        manager->CollectIdleResources();
    framework->UpdatePowerManagement();
    framework->UpdateTrophies();
    framework->UpdateScreenShots();
    framework->UpdateAKW();
    framework->RunDeferredCalls();
    // Again before the step: the completions and the housekeeping may have handed off more.
    if (framework->singleStepTimer != 0) WaitForHandedOffWork();
    if (framework->stepTimer) {
        const std::function<void()> update = [this] { GameUpdate(); };
        framework->stepTimer->Tick(update, 1, framework->singleStepTimer != 0);
    }
    if (KeepAwakeRequest != 0 && framework->powerManager) framework->powerManager->ExtendInactivityTime();
    if (framework->inputManager && (InputResetRequest != 0 || ConsoleModeWithTouchOrKeys()))
        framework->inputManager->ResetControllerWait();
    GameDraw(nullptr);
    // The recorded list runs against the graphics manager with a fresh execution state.
    if (Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance()) {
        manager->PresentFrame();
        Ov::Graphics::CommandListState state;
        state.Reset();
        const Kivo::Platform::GraphicsDevice* device = Kivo::Platform::g_graphicsDevice;
        Ov::Graphics::ExecuteCommandList(state, *manager, device != nullptr ? device->GetListToExecute() : nullptr);
        // Captures of this frame take the target the frame's list left current.
        RequestGameCaptures(manager->GetRenderState().presentCount - 1);
        manager->FinishCommandList();
        if (manager->GetRenderState().presentCount == 1)
            nn::diag::LogVerbose(1, "kivo: graphics: the first frame ran the game's draw list on a %dx%d screen",
                                 manager->GetScreenWidth(), manager->GetScreenHeight());
    }
    framework->SetWindowTitle(WindowTitle(GetLanguage()));
    if (playFrames < PlayFrameLimit) ++playFrames;
    AdvanceProgressPlayFrames();
}

} // namespace Kivo::Application
