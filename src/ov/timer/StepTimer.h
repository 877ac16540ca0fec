#pragma once
// The fixed-step timer: once per display frame it decides how many game updates run.
#include <functional>

#include "common/Types.h"

namespace Ov {

class StepTimer {
public:
    virtual ~StepTimer() = default;
    virtual u64 ElapsedTicks() = 0;
    virtual u64 FrameTicks() = 0;
    virtual double ElapsedSeconds() = 0;
    virtual double FrameSeconds() = 0;
    virtual u64 TotalTicks() = 0;
    virtual double TotalSeconds() = 0;
    virtual u32 FrameCount() = 0;
    virtual u32 FramesPerSecond() = 0;
    virtual void SetFixedStep(bool fixed) = 0;
    virtual void SetStepTicks(u64 ticks) = 0;
    virtual void SetStepSeconds(double seconds) = 0;
    virtual double ToSeconds(u64 ticks) = 0;
    virtual u64 ToTicks(double seconds) = 0;
    virtual void ResetTime() = 0;
    virtual void Tick(const std::function<void()>& update, i32 updatesPerStep, bool singleStep) = 0;
};

// Ticks are nanoseconds.
class StepTimerImpl : public StepTimer {
public:
    // Where the current time comes from; the platform's system tick unless a test gives one.
    using Clock = u64 (*)();

    StepTimerImpl();
    explicit StepTimerImpl(Clock clock);

    u64 ElapsedTicks() override { return stepTicks; }
    u64 FrameTicks() override { return frameTicks; }
    double ElapsedSeconds() override { return ToSeconds(stepTicks); }
    double FrameSeconds() override { return ToSeconds(frameTicks); }
    u64 TotalTicks() override { return totalTicks; }
    double TotalSeconds() override { return ToSeconds(totalTicks); }
    u32 FrameCount() override { return frameCount; }
    u32 FramesPerSecond() override { return framesPerSecond; }
    void SetFixedStep(bool fixed) override { fixedStep = fixed ? 1 : 0; }
    void SetStepTicks(u64 ticks) override { stepLength = ticks; }
    void SetStepSeconds(double seconds) override { stepLength = ToTicks(seconds); }
    double ToSeconds(u64 ticks) override { return static_cast<double>(ticks) / static_cast<double>(tickRate); }
    u64 ToTicks(double seconds) override { return static_cast<u64>(seconds * static_cast<double>(tickRate)); }
    void ResetTime() override;
    void Tick(const std::function<void()>& update, i32 updatesPerStep, bool singleStep) override;

    u64 LeftoverTicks() const { return leftoverTicks; }
    static u64 SystemClock();

private:
    void RunStep(const std::function<void()>& update, i32 updatesPerStep);

    Clock clock;
    u64 maxDelta = 100000000;
    u64 lastTime = 0;
    u64 stepTicks = 0;
    u64 frameTicks = 0;
    u64 totalTicks = 0;
    u64 leftoverTicks = 0;
    u32 frameCount = 0;
    u32 framesPerSecond = 0;
    u32 framesThisSecond = 0;
    u64 secondCounter = 0;
    u8 fixedStep = 1;
    u64 tickRate = 1000000000;
    u64 stepLength = 1000000000 / 60;
};

} // namespace Ov
