#pragma once
#include <pthread.h>
#include "common/Types.h"
#include "nn/TimeSpan.h"
#include "nn/os/Event.h"

namespace nn::os {

struct TimerEventType {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signaled;
    int clearMode;
    bool initialized;
    bool running;
    bool periodic;
    i64 nextFireNs; // CLOCK_MONOTONIC time of the next expiry
    i64 periodNs;
};

void InitializeTimerEvent(TimerEventType* event, EventClearMode clearMode);
void FinalizeTimerEvent(TimerEventType* event);
void StartOneShotTimerEvent(TimerEventType* event, TimeSpan first);
void StartPeriodicTimerEvent(TimerEventType* event, TimeSpan first, TimeSpan interval);
void StopTimerEvent(TimerEventType* event);
void WaitTimerEvent(TimerEventType* event);
bool TryWaitTimerEvent(TimerEventType* event);
void SignalTimerEvent(TimerEventType* event);
void ClearTimerEvent(TimerEventType* event);

} // namespace nn::os
