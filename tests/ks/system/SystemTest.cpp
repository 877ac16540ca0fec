#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"
#include "nn/account/Account.h"
#include "nn/oe/ApplicationServices.h"

namespace {

// Records every raised event as "<name>:<event>" into a shared log.
struct Listener : ks::system::SystemEventHandler {
    Listener(const char* n, std::vector<std::string>* log) : name(n), log(log) {}
    void note(const std::string& what) { log->push_back(std::string(name) + ":" + what); }
    bool onFocusLost() override {
        note("lost");
        return false;
    }
    bool onFocusGained() override {
        note("gained");
        return false;
    }
    bool isBusyOnExit() override {
        ++exitPolls;
        note("busy?");
        return busyPolls-- > 0;
    }
    bool onOperationModeChanged(const int& mode) override {
        note("op" + std::to_string(mode));
        return false;
    }
    bool onPerformanceModeChanged(const int& mode) override {
        note("perf" + std::to_string(mode));
        return false;
    }
    const char* name;
    std::vector<std::string>* log;
    int busyPolls = 0;
    int exitPolls = 0;
};

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys.initialize({60, 60});
        nn::oe::host::ResetState();
        sys.operationMode = nn::oe::GetOperationMode();
        sys.performanceMode = nn::oe::GetPerformanceMode();
        sys.getEvents().addListener(&a);
        sys.getEvents().addListener(&b);
    }
    void TearDown() override {
        sys.getEvents().removeListener(&a);
        sys.getEvents().removeListener(&b);
        nn::oe::host::ResetState();
    }
    ks::system::System& sys = ks::system::System::getInstance();
    std::vector<std::string> log;
    Listener a{"A", &log};
    Listener b{"B", &log};
};

TEST_F(SystemTest, OneNotificationPerFrameInArrivalOrder) {
    nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    nn::oe::host::PostResume();
    sys.update();
    EXPECT_EQ(log, (std::vector<std::string>{"A:lost", "B:lost"}));
    sys.update();
    EXPECT_EQ(log, (std::vector<std::string>{"A:lost", "B:lost", "A:gained", "B:gained"}));
    sys.update(); // nothing left
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(SystemTest, AFocusMessageReadsTheStateCurrentWhenItIsHandled) {
    // Out and back in before the next frame: both messages see the program in focus.
    nn::oe::host::PostFocusState(nn::oe::FocusState_Background);
    nn::oe::host::PostFocusState(nn::oe::FocusState_InFocus);
    sys.update();
    sys.update();
    EXPECT_EQ(log, (std::vector<std::string>{"A:gained", "B:gained", "A:gained", "B:gained"}));
}

TEST_F(SystemTest, FocusResumeAndModeMessagesReachTheirSlots) {
    struct Case {
        void (*post)();
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {[] { nn::oe::host::PostFocusState(nn::oe::FocusState_Background); }, {"A:lost", "B:lost"}},
        // Focus state 2 changes nothing.
        {[] { nn::oe::host::PostFocusState(nn::oe::FocusState_OutOfFocus); }, {}},
        {[] { nn::oe::host::PostFocusState(nn::oe::FocusState_InFocus); }, {"A:gained", "B:gained"}},
        {[] { nn::oe::host::PostResume(); }, {"A:gained", "B:gained"}},
        {[] { nn::oe::host::PostOperationMode(nn::oe::OperationMode_Handheld); }, {"A:op0", "B:op0"}},
        {[] { nn::oe::host::PostPerformanceMode(nn::oe::PerformanceMode_Normal); }, {"A:perf0", "B:perf0"}},
    };
    for (const Case& c : cases) {
        log.clear();
        c.post();
        sys.update();
        EXPECT_EQ(log, c.expected);
    }
    EXPECT_EQ(sys.operationMode, nn::oe::OperationMode_Handheld);
    EXPECT_EQ(sys.performanceMode, nn::oe::PerformanceMode_Normal);
}

TEST_F(SystemTest, ExitRequestPollsEachBusyListenerEveryMillisecondThenLeaves) {
    a.busyPolls = 3;
    sys.enterExitRequestHandling();
    EXPECT_EQ(sys.inExitHandling, 1);
    sys.leaveExitRequestHandling();
    EXPECT_EQ(sys.inExitHandling, 0);

    nn::oe::EnterExitRequestHandlingSection(); // the section is held by someone who leaves below
    sys.inExitHandling = 1;
    nn::oe::host::PostExitRequest();
    auto start = std::chrono::steady_clock::now();
    sys.update();
    auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(a.exitPolls, 4); // three busy answers, then idle
    EXPECT_EQ(b.exitPolls, 1);
    EXPECT_EQ(log.front(), "A:busy?");
    EXPECT_EQ(log.back(), "B:busy?");
    EXPECT_GE(elapsed, std::chrono::milliseconds(3));
    EXPECT_EQ(sys.inExitHandling, 0);
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
    EXPECT_TRUE(nn::oe::host::IsExitReady());
}

TEST_F(SystemTest, UnknownMessagesAreDropped) {
    nn::oe::host::PostResume();
    sys.update();
    log.clear();
    sys.update();
    EXPECT_TRUE(log.empty());
}

TEST_F(SystemTest, TheUserRecordHoldsTheOpenedUser) {
    const ks::system::System::UserRecord* user = sys.getUser();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(sys.callbackPool->contains(user));
    nn::account::Uid expected = nn::account::host::UidFromName(nn::account::host::GetLoginName());
    EXPECT_EQ(user->uid, expected);
    nn::account::Nickname nick;
    nn::account::host::NicknameFromName(&nick, nn::account::host::GetLoginName());
    EXPECT_STREQ(user->nickname.name, nick.name);
    for (unsigned char byte : user->reserved)
        EXPECT_EQ(byte, 0);

    // Initialising again replaces the record and closes the previous user.
    int open = nn::account::host::GetOpenUserCount();
    u32 allocations = sys.callbackPool->getAllocationCount();
    sys.initialize({60, 60});
    EXPECT_EQ(nn::account::host::GetOpenUserCount(), open);
    EXPECT_EQ(sys.callbackPool->getAllocationCount(), allocations);

    nn::oe::LanguageCode code = nn::oe::GetDesiredLanguage();
    EXPECT_EQ(std::memcmp(&sys.desiredLanguage, code.string, 8), 0);
}

TEST_F(SystemTest, AUserThatCannotBeOpenedLeavesZeroIdAndEmptyNickname) {
    nn::account::host::SetPreselectedUserAvailable(false);
    sys.initialize({60, 60});
    nn::account::host::SetPreselectedUserAvailable(true);
    ASSERT_NE(sys.getUser(), nullptr);
    EXPECT_EQ(sys.getUser()->uid, nn::account::InvalidUid);
    EXPECT_STREQ(sys.getUser()->nickname.name, "");
    sys.initialize({60, 60});
    EXPECT_NE(sys.getUser()->uid, nn::account::InvalidUid);
}

TEST_F(SystemTest, ListenerNodesComeFromTheCallbackPool) {
    EXPECT_STREQ(sys.callbackPool->getName(), "system callback pool");
    EXPECT_EQ(sys.callbackPool->getSize(), ks::system::System::CallbackPoolMemorySize - ks::memory::PoolObjectSize);
    u32 before = sys.callbackPool->getAllocationCount();
    Listener c("C", &log);
    sys.getEvents().addListener(&c);
    sys.getEvents().addListener(&c);
    EXPECT_EQ(sys.callbackPool->getAllocationCount(), before + 1);
    sys.getEvents().removeListener(&c);
    EXPECT_EQ(sys.callbackPool->getAllocationCount(), before);
}

} // namespace
