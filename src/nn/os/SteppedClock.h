#pragma once
// The host's clock when every display frame is one game step (--step-per-frame): the system
// tick then advances by exactly one 60 Hz step per game step from a fixed start, so whatever
// reads it (the step timer, the sound engine's update, seeds) sees the same times on any
// machine. Threads that follow the clock (the sound engine's update) take part in each step:
// the step waits until each has run once at the new time. Nothing wakes on a timer while the
// steps go on: each step wakes the participants once and the last acknowledgement wakes the step.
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

// One game step: the tick moves on by a 60th of a second, then the call waits until every
// participant has acknowledged the new step (a participant silent for 2 s is reported and the
// step goes on without it).
void AdvanceSteppedClock();

// A thread that follows the clock: it waits for a step after `seen`, runs its update at the new
// time and acknowledges the step it ran at. The wait also ends when the participant is woken
// (WakeClockParticipants) and, as a guard, after 100 ms; once the clock is released it follows
// the machine's pace: `timeoutNs` at most.
int JoinSteppedClock();
void LeaveSteppedClock(int participant);
u64 WaitForClockStep(int participant, u64 seen, i64 timeoutNs);
void AcknowledgeClockStep(int participant, u64 step);
// Lets every participant's wait end at once, as when the main thread waits within a step for
// work only a participant does, or a participant is to stop.
void WakeClockParticipants();

} // namespace nn::os::host
