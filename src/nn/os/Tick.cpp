#include "nn/os/Tick.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>

#include "nn/os/SteppedClock.h"

namespace nn::os {

namespace {

constexpr int MaxParticipants = 8;
constexpr i64 ParticipantGuardNs = 100000000;

struct SteppedClock {
    std::atomic<bool> enabled{false};
    std::atomic<i64> start{0};
    std::atomic<u64> steps{0};
    std::atomic<i64> releasedAt{0}; // the machine's tick when released; 0 while stepping
    std::mutex mutex;
    // Two wake-ups per step at most: the step wakes the participants, the last acknowledgement
    // wakes the stepping thread; neither side wakes for the other's traffic.
    std::condition_variable stepped;      // participants wait here for a new step
    std::condition_variable acknowledged; // the stepping thread waits here for the last one
    bool advancing = false;               // the stepping thread waits for acknowledgements
    bool joined[MaxParticipants] = {};
    bool woken[MaxParticipants] = {};
    u64 acknowledgedStep[MaxParticipants] = {};

    // With the mutex held.
    bool AllAcknowledged(u64 step) const {
        for (int i = 0; i < MaxParticipants; ++i)
            if (joined[i] && acknowledgedStep[i] < step) return false;
        return true;
    }
};

SteppedClock& Clock() {
    static SteppedClock clock;
    return clock;
}

i64 SteppedNanoseconds(u64 steps) {
    // Exact 60ths of a second, so the steps add up to whole seconds.
    return Clock().start.load(std::memory_order_relaxed) + static_cast<i64>(steps / 60) * 1000000000 +
           static_cast<i64>(steps % 60) * 1000000000 / 60;
}

i64 MachineNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

Tick GetSystemTick() {
    SteppedClock& c = Clock();
    if (!c.enabled.load(std::memory_order_acquire)) return Tick(MachineNanoseconds());
    const i64 stepped = SteppedNanoseconds(c.steps.load(std::memory_order_acquire));
    const i64 released = c.releasedAt.load(std::memory_order_acquire);
    return Tick(released == 0 ? stepped : stepped + (MachineNanoseconds() - released));
}

i64 GetSystemTickFrequency() {
    return 1000000000;
}

TimeSpan ConvertToTimeSpan(Tick tick) {
    return TimeSpan::FromNanoSeconds(tick.GetInt64Value());
}

Tick ConvertToTick(TimeSpan span) {
    return Tick(span.GetNanoSeconds());
}

namespace host {

void EnableSteppedClock(i64 startNanoseconds) {
    SteppedClock& c = Clock();
    c.start.store(startNanoseconds, std::memory_order_relaxed);
    c.steps.store(0, std::memory_order_relaxed);
    c.enabled.store(true, std::memory_order_release);
}

bool IsSteppedClock() {
    return Clock().enabled.load(std::memory_order_acquire);
}

u64 GetClockStep() {
    return Clock().steps.load(std::memory_order_acquire);
}

void ReleaseSteppedClock() {
    SteppedClock& c = Clock();
    if (!c.enabled.load(std::memory_order_acquire)) return;
    i64 expected = 0;
    std::lock_guard<std::mutex> lock(c.mutex);
    (void)c.releasedAt.compare_exchange_strong(expected, MachineNanoseconds(), std::memory_order_acq_rel);
    c.stepped.notify_all(); // participants now follow the machine's clock
    c.acknowledged.notify_all();
}

void AdvanceSteppedClock() {
    SteppedClock& c = Clock();
    if (!c.enabled.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(c.mutex);
    const u64 step = c.steps.fetch_add(1, std::memory_order_acq_rel) + 1;
    bool any = false;
    for (int i = 0; i < MaxParticipants; ++i)
        any = any || c.joined[i];
    if (!any) return;
    c.stepped.notify_all();
    c.advancing = true;
    // The guard only ends a wait on a participant that stopped answering.
    const bool answered = c.acknowledged.wait_for(lock, std::chrono::seconds(2), [&c, step] {
        return c.AllAcknowledged(step) || c.releasedAt.load(std::memory_order_acquire) != 0;
    });
    c.advancing = false;
    if (!answered)
        std::fprintf(stderr, "os: step %llu went on after 2 s without every clock participant\n",
                     static_cast<unsigned long long>(step));
}

int JoinSteppedClock() {
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (int i = 0; i < MaxParticipants; ++i)
        if (!c.joined[i]) {
            c.joined[i] = true;
            c.woken[i] = false;
            c.acknowledgedStep[i] = c.steps.load(std::memory_order_acquire);
            return i;
        }
    return -1;
}

void LeaveSteppedClock(int participant) {
    if (participant < 0 || participant >= MaxParticipants) return;
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.joined[participant] = false;
    if (c.advancing) c.acknowledged.notify_one();
}

u64 WaitForClockStep(int participant, u64 seen, i64 timeoutNs) {
    SteppedClock& c = Clock();
    std::unique_lock<std::mutex> lock(c.mutex);
    const bool valid = participant >= 0 && participant < MaxParticipants;
    const auto due = [&c, seen, participant, valid] {
        return c.steps.load(std::memory_order_acquire) > seen || (valid && c.woken[participant]);
    };
    // While stepping only a step or a wake ends the wait on the normal path; the guard lets a
    // participant run at the same time again when the main thread waits within a step for work
    // of the participant's that nobody woke it for.
    const bool released = c.releasedAt.load(std::memory_order_acquire) != 0;
    (void)c.stepped.wait_for(
        lock, std::chrono::nanoseconds(released ? timeoutNs : ParticipantGuardNs),
        [&c, &due, released] { return due() || (!released && c.releasedAt.load(std::memory_order_acquire) != 0); });
    if (valid) c.woken[participant] = false;
    return c.steps.load(std::memory_order_acquire);
}

void AcknowledgeClockStep(int participant, u64 step) {
    if (participant < 0 || participant >= MaxParticipants) return;
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (step > c.acknowledgedStep[participant]) c.acknowledgedStep[participant] = step;
    const u64 current = c.steps.load(std::memory_order_acquire);
    if (c.advancing && c.AllAcknowledged(current)) c.acknowledged.notify_one();
}

void WakeClockParticipants() {
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (int i = 0; i < MaxParticipants; ++i)
        if (c.joined[i]) c.woken[i] = true;
    c.stepped.notify_all();
}

} // namespace host

} // namespace nn::os
