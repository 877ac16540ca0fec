#pragma once
#include <pthread.h>
#include "nn/TimeSpan.h"

namespace nn::os {

enum EventClearMode {
    EventClearMode_ManualClear = 0,
    EventClearMode_AutoClear = 1, // a successful wait resets the event
};

struct MultiWaitType;

struct EventType {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    bool signaled;
    int clearMode;
    bool initialized;
    // The multi-waits a holder of this event is linked into, woken by each signal.
    static constexpr int MaxMultiWaits = 4;
    MultiWaitType* multiWaits[MaxMultiWaits];
};

void InitializeEvent(EventType* event, bool initiallySignaled, EventClearMode clearMode);
void FinalizeEvent(EventType* event);
void SignalEvent(EventType* event);
void WaitEvent(EventType* event);
bool TryWaitEvent(EventType* event);
bool TimedWaitEvent(EventType* event, TimeSpan timeout);
void ClearEvent(EventType* event);

// A system event is an event that the platform signals; on the host it is an ordinary event.
using SystemEventType = EventType;
void WaitSystemEvent(SystemEventType* event);
bool TryWaitSystemEvent(SystemEventType* event);

} // namespace nn::os
