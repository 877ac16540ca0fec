#pragma once
// "SonkDelegate": runs the work that must not run on the update thread (the reads of streaming
// banks, which call the game's stream reader), one job at a time in posting order.
#include "common/Types.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

// A job's Run does the work; the delegate thread neither owns nor deletes it.
class DelegateJob {
public:
    virtual ~DelegateJob() = default;
    virtual void Run() = 0;
};

// 0; nothing changes when the thread runs already. -1 when the state or thread cannot be had.
ResultCode StartDelegateThread(i32 priority, i32 coreMask);
// 0 and the job's ticket, or -1 and ticket 0 when 48 jobs are pending or the thread is not
// running.
ResultCode PostDelegateJob(DelegateJob* job, i32* ticket);
// True while the job of the ticket waits or runs; false for ticket 0.
bool IsDelegateJobPending(i32 ticket);
// Ends the thread after the job that runs; jobs still pending are never run.
void StopDelegateThread();

} // namespace sonk
