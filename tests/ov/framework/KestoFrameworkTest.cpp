#include "nn/os/Thread.h"
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ks/system/System.h"
#include "ov/framework/KestoFramework.h"
#include "ov/framework/ProgramStartup.h"
#include "ov/io/FileManager.h"
#include "ov/platform/PlatformManager.h"
#include "ov/textservice/KestoTextServiceManager.h"
#include "ov/threading/FiberManager.h"
#include "ov/threading/ThreadManager.h"
#include "ov/timer/StepTimer.h"
#include "ov/window/MainWindow.h"

using Ov::Kesto::KestoFramework;

TEST(ProgramHeap, RoundsTheFreeMemoryDownToTwoMebibytes) {
    constexpr u64 MiB = 0x100000;
    struct Case {
        i64 available;
        u64 used;
        u64 heap;
    };
    const Case cases[] = {
        {64 * MiB, 59 * MiB, 4 * MiB}, // 5 MiB free
        {64 * MiB, 63 * MiB, 0},       // below 2 MiB
        {64 * MiB, 60 * MiB, 4 * MiB},
        {64 * MiB, 64 * MiB, 0},
        {64 * MiB, 65 * MiB, 0}, // more used than available
        {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ov::ProgramHeapSize(c.available, c.used), c.heap) << c.available << " " << c.used;
}

TEST(KestoFramework, PublishesItselfAndListensToSystemEvents) {
    auto& events = ks::system::System::getInstance().getEvents();
    {
        KestoFramework framework;
        EXPECT_EQ(Ov::ViewFramework::GetInstance(), &framework);
        EXPECT_TRUE(events.hasListener(&framework));
        EXPECT_FALSE(framework.isBusyOnExit());
    }
    EXPECT_EQ(Ov::ViewFramework::GetInstance(), nullptr);
}

TEST(KestoFramework, DeferredCallsQueuedDuringARunWaitForTheNextRun) {
    KestoFramework framework;
    std::vector<int> log;
    framework.Defer([&] {
        log.push_back(1);
        framework.Defer([&] { log.push_back(3); });
    });
    framework.Defer([&] { log.push_back(2); });
    framework.RunDeferredCalls();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    framework.RunDeferredCalls();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    framework.RunDeferredCalls();
    EXPECT_EQ(log.size(), 3u);
}

TEST(KestoFramework, DeferredCallsFromOtherThreadsRunOnTheCaller) {
    KestoFramework framework;
    std::atomic<int> ran{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                framework.Defer([&] {
                    if (std::this_thread::get_id() != caller) wrongThread = true;
                    ++ran;
                });
        });
    for (auto& p : producers)
        p.join();
    framework.RunDeferredCalls();
    EXPECT_EQ(ran.load(), 200);
    EXPECT_FALSE(wrongThread.load());
}

TEST(KestoFramework, TextServiceOpensOnceClosesAndIsReleased) {
    KestoFramework framework;
    EXPECT_FALSE(framework.IsTextServiceClosed());
    EXPECT_FALSE(framework.InterruptTextService());
    EXPECT_FALSE(framework.onFocusLost());
    EXPECT_FALSE(framework.WasTextServiceInterrupted());
    framework.CloseTextService();   // none: nothing
    framework.ReleaseTextService(); // none: nothing

    ASSERT_TRUE(framework.OpenTextService());
    auto* service = static_cast<Ov::TextService::Kesto::KestoTextServiceManager*>(framework.textService.get());
    ASSERT_TRUE(framework.OpenTextService());
    EXPECT_EQ(framework.textService.get(), service);
    EXPECT_EQ(service->openCount, 1u);

    EXPECT_TRUE(framework.isAppletBlocked());
    EXPECT_TRUE(framework.WasTextServiceInterrupted());
    ASSERT_TRUE(framework.OpenTextService()); // opening again clears the interruption
    EXPECT_FALSE(framework.WasTextServiceInterrupted());

    framework.ReleaseTextService(); // not closed yet: kept
    EXPECT_TRUE(framework.textService);
    framework.CloseTextService();
    framework.CloseTextService();
    EXPECT_EQ(service->closeCount, 1u);
    EXPECT_TRUE(framework.IsTextServiceClosed());
    // The keyboard closes on its own thread; the service is released once that has finished.
    for (int i = 0; i < 5000 && !service->IsCloseFinished(); ++i) nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    ASSERT_TRUE(service->IsCloseFinished());
    framework.Update(); // finished closing: released
    EXPECT_FALSE(framework.textService);
}

TEST(KestoFramework, StartUpCreatesTheServicesAndWiresTheWindow) {
    KestoFramework framework;
    framework.StartUp();
    ASSERT_TRUE(framework.mainWindow);
    EXPECT_EQ(MainWindow::GetInstance(), framework.mainWindow.get());
    EXPECT_TRUE(framework.threadManager);
    EXPECT_EQ(Ov::Threading::ThreadManager::GetInstance(), framework.threadManager.get());
    EXPECT_EQ(Ov::Threading::FiberManager::GetInstance(), framework.fiberManager.get());
    ASSERT_TRUE(framework.fileManager);
    EXPECT_TRUE(framework.fileManager->dataRoot == "Data/");
    EXPECT_TRUE(framework.fileManager->secondRoot.empty());
    EXPECT_EQ(Ov::Platform::g_platformManager, framework.platformManager.get());
    EXPECT_TRUE(framework.stepTimer);
    for (bool present :
         {bool(framework.inputManager), bool(framework.utilities), bool(framework.codec), bool(framework.trophyManager),
          bool(framework.akwManager), bool(framework.universalDataSystemManager), bool(framework.screenShotManager),
          bool(framework.powerManager), bool(framework.callback)})
        EXPECT_TRUE(present);
    EXPECT_FALSE(framework.textService);
    EXPECT_FALSE(framework.graphicsManager); // the game's initialisation step makes it

    framework.mainWindow->rectCallback(640, 480, 1, 2);
    framework.mainWindow->sizeCallback(3, 4);
    EXPECT_EQ(framework.renderSize[0], 640u);
    EXPECT_EQ(framework.renderSize[1], 480u);
    EXPECT_EQ(framework.secondaryPair[1], 2u);
    EXPECT_EQ(framework.tertiaryPair[0], 3u);

    framework.SetWindowOption(false);
    EXPECT_EQ(framework.mainWindow->optionFlag, 0);
    framework.SetWindowTitle(L"title");
    EXPECT_EQ(framework.windowTitleSet, 1);
    bool got = false;
    framework.SetWindowCallbackB([&](bool b) { got = b; });
    framework.mainWindow->callbackD(true);
    EXPECT_TRUE(got);
    EXPECT_FALSE(framework.IsWindowStateSet());
    framework.SetDebugFlag(true);
    EXPECT_TRUE(framework.GetDebugFlag());

    char code[3] = {};
    EXPECT_TRUE(framework.GetLanguageCode(code, nullptr));
    EXPECT_EQ(code[2], '\0');
    EXPECT_FALSE(framework.GetLanguageCode(nullptr, nullptr));

    framework.mainWindow->inBackground = 1;
    framework.LoopPass();
    EXPECT_EQ(framework.suspended, 1);
    framework.mainWindow->inBackground = 0;
    framework.LoopPass();
    EXPECT_EQ(framework.suspended, 0);

    framework.Finalize();
    EXPECT_FALSE(framework.mainWindow);
    EXPECT_FALSE(framework.fileManager);
    EXPECT_FALSE(framework.stepTimer);
    EXPECT_TRUE(framework.threadManager); // released by the destructor only
    EXPECT_TRUE(framework.fiberManager);
    EXPECT_TRUE(framework.codec);
}
