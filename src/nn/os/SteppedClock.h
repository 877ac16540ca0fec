#pragma once
// The host's clock when every display frame is one game step (--step-per-frame): the system
// tick then advances by exactly one 60 Hz step per game step from a fixed start, so whatever
// reads it (the step timer, the sound engine's update, seeds) sees the same times on any
// machine. Threads that follow the clock (the sound engine's update) take part in each step:
// the step waits until each has run once at the new time.
#include "common/Types.h"

namespace nn::os::host {

// Puts the system tick on the stepped clock, starting at `startNanoseconds`. Called once by
// the host before anything reads the tick.
void EnableSteppedClock(i64 startNanoseconds);
bool IsSteppedClock();
// The steps taken so far.
u64 GetClockStep();
// At the run's end: from here on the tick moves on with the machine's clock as well, so what
// ends at exit (sounds fading out, banks unloading) is not held by a clock that no step will
// move again. The step count, and so the calendar, stays where it is.
void ReleaseSteppedClock();

// One game step: the tick moves on by a 60th of a second, then the call waits (2 s at most)
// until every participant has acknowledged the new step.
void AdvanceSteppedClock();

// A thread that follows the clock: it waits for a step after `seen` (or `timeoutNs`), runs its
// update at the new time and acknowledges the step it ran at.
int JoinSteppedClock();
void LeaveSteppedClock(int participant);
u64 WaitForClockStep(int participant, u64 seen, i64 timeoutNs);
void AcknowledgeClockStep(int participant, u64 step);

} // namespace nn::os::host
