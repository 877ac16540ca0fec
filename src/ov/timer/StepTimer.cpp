#include "ov/timer/StepTimer.h"

#include "nn/os/Tick.h"

namespace Ov {

u64 StepTimerImpl::SystemClock() {
    return static_cast<u64>(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetNanoSeconds());
}

StepTimerImpl::StepTimerImpl() : StepTimerImpl(&StepTimerImpl::SystemClock) {}

StepTimerImpl::StepTimerImpl(Clock c) : clock(c) {
    lastTime = clock();
}

void StepTimerImpl::ResetTime() {
    lastTime = clock();
    leftoverTicks = 0;
    framesPerSecond = 0;
    framesThisSecond = 0;
    secondCounter = 0;
}

void StepTimerImpl::RunStep(const std::function<void()>& update, i32 updatesPerStep) {
    stepTicks = stepLength;
    totalTicks += stepLength;
    leftoverTicks -= stepLength;
    ++frameCount;
    for (i32 i = 0; i < updatesPerStep; ++i)
        update();
}

void StepTimerImpl::Tick(const std::function<void()>& update, i32 updatesPerStep, bool singleStep) {
    const u64 now = clock();
    const u64 delta = now - lastTime;
    lastTime = now;
    secondCounter += delta;

    frameTicks = delta > maxDelta ? maxDelta : delta;
    u64 elapsed = frameTicks;
    if (singleStep) {
        leftoverTicks = 0;
        elapsed = stepLength;
    }
    const u32 countBefore = frameCount;

    if (fixedStep != 0) {
        const u64 difference = elapsed > stepLength ? elapsed - stepLength : stepLength - elapsed;
        if (difference < tickRate / 4000) elapsed = stepLength;
        leftoverTicks += elapsed;
        // Every tick runs at least one step.
        if (leftoverTicks < stepLength) leftoverTicks = stepLength;
        // A zero step length would never leave the loop.
        if (stepLength != 0) {
            do {
                RunStep(update, updatesPerStep);
            } while (leftoverTicks >= stepLength);
        }
    } else {
        totalTicks += elapsed;
        leftoverTicks = 0;
        stepTicks = elapsed;
        ++frameCount;
        for (i32 i = 0; i < updatesPerStep; ++i)
            update();
    }

    if (frameCount != countBefore) ++framesThisSecond;
    if (secondCounter >= tickRate) {
        framesPerSecond = framesThisSecond;
        framesThisSecond = 0;
        secondCounter %= tickRate;
    }
}

} // namespace Ov
