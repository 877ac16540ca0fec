#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ov/threading/KestoFiberManager.h"

using namespace Ov::Threading;

namespace {

std::shared_ptr<Fiber> MakeLoopingFiber(FiberManager& manager, const char* name, std::vector<std::string>& log) {
    FiberDesc desc;
    desc.name = Ov::String(name);
    desc.stackSize = 64 * 1024;
    std::string label(name);
    desc.body = [&manager, &log, label] {
        for (int turn = 0;; ++turn) {
            log.push_back(label + std::to_string(turn));
            manager.Yield();
        }
    };
    return manager.CreateFiber(desc);
}

} // namespace

TEST(FiberManager, RunOnEmptyListReturnsAtOnce) {
    Kesto::KestoFiberManager manager;
    EXPECT_EQ(FiberManager::GetInstance(), &manager);
    EXPECT_TRUE(manager.IsEmpty());
    manager.Run();
    EXPECT_EQ(manager.GetCurrentIndex(), 0u);
}

TEST(FiberManager, SingleFiberResumesAfterItsYield) {
    Kesto::KestoFiberManager manager;
    std::vector<std::string> log;
    auto fiber = MakeLoopingFiber(manager, "A", log);
    ASSERT_TRUE(fiber);
    manager.AddFiber(fiber);
    EXPECT_FALSE(manager.IsEmpty());
    manager.Run();
    EXPECT_EQ(log, (std::vector<std::string>{"A0"}));
    manager.Run();
    manager.Run();
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "A1", "A2"}));
}

TEST(FiberManager, EachRunGivesEveryFiberOneTurnInListOrder) {
    Kesto::KestoFiberManager manager;
    std::vector<std::string> log;
    auto a = MakeLoopingFiber(manager, "A", log);
    auto b = MakeLoopingFiber(manager, "B", log);
    auto c = MakeLoopingFiber(manager, "C", log);
    manager.AddFiber(a);
    manager.AddFiber(b);
    manager.AddFiber(c);
    for (int pass = 0; pass < 3; ++pass) {
        manager.Run();
        log.push_back("|");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "B0", "C0", "|", "A1", "B1", "C1", "|", "A2", "B2", "C2", "|"}));
}

TEST(FiberManager, RemoveKeepsTheOthersInOrder) {
    Kesto::KestoFiberManager manager;
    std::vector<std::string> log;
    auto a = MakeLoopingFiber(manager, "A", log);
    auto b = MakeLoopingFiber(manager, "B", log);
    auto stranger = MakeLoopingFiber(manager, "X", log);
    manager.AddFiber(a);
    manager.AddFiber(b);
    manager.RemoveFiber(stranger); // not in the list: nothing
    manager.Run();
    manager.RemoveFiber(a);
    manager.Run();
    EXPECT_EQ(log, (std::vector<std::string>{"A0", "B0", "B1"}));
    manager.RemoveFiber(b);
    EXPECT_TRUE(manager.IsEmpty());
}

TEST(FiberManager, FiberWithoutBodyIsCreatedButNotRun) {
    Kesto::KestoFiberManager manager;
    FiberDesc desc;
    desc.name = Ov::String("empty");
    auto fiber = manager.CreateFiber(desc);
    ASSERT_TRUE(fiber);
    EXPECT_TRUE(static_cast<Kesto::KestoFiber*>(fiber.get())->IsValid());
    EXPECT_EQ(fiber->stackSize, 0);
}
