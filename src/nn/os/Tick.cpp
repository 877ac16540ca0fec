#include "nn/os/Tick.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "nn/os/SteppedClock.h"

namespace nn::os {

namespace {

constexpr int MaxParticipants = 8;

struct SteppedClock {
    std::atomic<bool> enabled{false};
    std::atomic<i64> start{0};
    std::atomic<u64> steps{0};
    std::atomic<i64> releasedAt{0}; // the machine's tick when released; 0 while stepping
    std::mutex mutex;
    std::condition_variable changed;
    bool joined[MaxParticipants] = {};
    u64 acknowledged[MaxParticipants] = {};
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
    (void)c.releasedAt.compare_exchange_strong(expected, MachineNanoseconds(), std::memory_order_acq_rel);
}

void AdvanceSteppedClock() {
    SteppedClock& c = Clock();
    if (!c.enabled.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(c.mutex);
    const u64 step = c.steps.fetch_add(1, std::memory_order_acq_rel) + 1;
    c.changed.notify_all();
    (void)c.changed.wait_for(lock, std::chrono::seconds(2), [&c, step] {
        for (int i = 0; i < MaxParticipants; ++i)
            if (c.joined[i] && c.acknowledged[i] < step) return false;
        return true;
    });
}

int JoinSteppedClock() {
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (int i = 0; i < MaxParticipants; ++i)
        if (!c.joined[i]) {
            c.joined[i] = true;
            c.acknowledged[i] = c.steps.load(std::memory_order_acquire);
            return i;
        }
    return -1;
}

void LeaveSteppedClock(int participant) {
    if (participant < 0 || participant >= MaxParticipants) return;
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.joined[participant] = false;
    c.changed.notify_all();
}

u64 WaitForClockStep(int participant, u64 seen, i64 timeoutNs) {
    SteppedClock& c = Clock();
    std::unique_lock<std::mutex> lock(c.mutex);
    (void)participant;
    (void)c.changed.wait_for(lock, std::chrono::nanoseconds(timeoutNs),
                             [&c, seen] { return c.steps.load(std::memory_order_acquire) > seen; });
    return c.steps.load(std::memory_order_acquire);
}

void AcknowledgeClockStep(int participant, u64 step) {
    if (participant < 0 || participant >= MaxParticipants) return;
    SteppedClock& c = Clock();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (step > c.acknowledged[participant]) c.acknowledged[participant] = step;
    c.changed.notify_all();
}

} // namespace host

} // namespace nn::os
