#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "nn/os/SteppedClock.h"
#include "nn/os/Tick.h"
#include "support/ScratchDir.h"

namespace {

// A thread that follows the clock as the sound engine's update does: it runs once at each
// step's time (a little late, so a step that does not wait for it shows) and acknowledges it.
struct Participant {
    std::atomic<u64> ranAt{0};
    std::atomic<i64> tickSeen{0};
    std::atomic<int> runs{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> joined{false};
    std::thread thread;

    void Start() {
        thread = std::thread([this] {
            const int id = nn::os::host::JoinSteppedClock();
            u64 step = nn::os::host::GetClockStep();
            joined.store(true);
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                tickSeen.store(nn::os::GetSystemTick().GetInt64Value());
                ranAt.store(step);
                runs.fetch_add(1);
                nn::os::host::AcknowledgeClockStep(id, step);
                step = nn::os::host::WaitForClockStep(id, step, 5000000);
            }
            nn::os::host::LeaveSteppedClock(id);
        });
        while (!joined.load())
            std::this_thread::yield();
    }
    void Stop() {
        stop.store(true);
        nn::os::host::WakeClockParticipants();
        thread.join();
    }
};

// The stepped clock is for the whole process, so each case runs in a child of its own; what
// the child writes to stderr is kept in a file, so a step that went on by its guard shows.
void RunInChild(void (*body)(bool& ok)) {
    const std::string log = test_support::ScratchPath("stepped_clock").string() + ".log";
    auto run = [&log, body] {
        if (std::freopen(log.c_str(), "w", stderr) == nullptr) std::exit(2);
        nn::os::host::EnableSteppedClock(1000000000);
        bool ok = true;
        body(ok);
        std::fflush(stderr);
        std::ifstream in(log);
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::exit(ok && err.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    std::remove(log.c_str());
}

TEST(SteppedClockTest, EachStepWaitsUntilEveryParticipantRanAtItsTime) {
    RunInChild([](bool& ok) {
        Participant a, b;
        a.Start();
        b.Start();
        for (u64 step = 1; step <= 20; ++step) {
            nn::os::host::AdvanceSteppedClock();
            const i64 tick = nn::os::GetSystemTick().GetInt64Value();
            ok = ok && a.ranAt.load() == step && b.ranAt.load() == step;
            ok = ok && a.tickSeen.load() == tick && b.tickSeen.load() == tick;
        }
        // One leaves: the steps go on without waiting for it.
        b.Stop();
        for (u64 step = 21; step <= 25; ++step) {
            nn::os::host::AdvanceSteppedClock();
            ok = ok && a.ranAt.load() == step && b.ranAt.load() == 20;
        }
        a.Stop();
        nn::os::host::AdvanceSteppedClock(); // nobody left to wait for
        ok = ok && nn::os::host::GetClockStep() == 26;
    });
}

TEST(SteppedClockTest, WokenParticipantRunsAgainAtTheSameStep) {
    RunInChild([](bool& ok) {
        Participant a;
        a.Start();
        nn::os::host::AdvanceSteppedClock();
        const int before = a.runs.load();
        // Work handed to the participant within a step: it is woken for it, and no step is taken.
        for (int i = 0; i < 3; ++i) {
            const int target = a.runs.load() + 1;
            nn::os::host::WakeClockParticipants();
            while (a.runs.load() < target)
                std::this_thread::yield();
        }
        ok = ok && a.runs.load() >= before + 3 && a.ranAt.load() == 1 && nn::os::host::GetClockStep() == 1;
        a.Stop();
    });
}

TEST(SteppedClockTest, ReleasedClockLetsParticipantsRunAtTheMachinesPace) {
    RunInChild([](bool& ok) {
        Participant a;
        a.Start();
        nn::os::host::AdvanceSteppedClock();
        nn::os::host::ReleaseSteppedClock();
        // No step follows, yet the participant goes on running (every 5 ms) and its tick moves.
        const int runs = a.runs.load();
        const i64 tick = a.tickSeen.load();
        while (a.runs.load() < runs + 5)
            std::this_thread::yield();
        ok = ok && a.tickSeen.load() > tick && nn::os::host::GetClockStep() == 1;
        a.Stop();
    });
}

} // namespace
