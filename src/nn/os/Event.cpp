#include "nn/os/Event.h"

#include <mutex>

#include "nn/os/MultiWait.h"
#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

// Called with the mutex held after the event was seen signalled.
void Consume(EventType* event) {
    if (event->clearMode == EventClearMode_AutoClear) event->signaled = false;
}

} // namespace

void InitializeEvent(EventType* event, bool initiallySignaled, EventClearMode clearMode) {
    pthread_mutex_init(&event->mutex, nullptr);
    detail::InitializeMonotonicCond(&event->cond);
    event->signaled = initiallySignaled;
    event->clearMode = clearMode;
    event->initialized = true;
    for (MultiWaitType*& w : event->multiWaits)
        w = nullptr;
}

void FinalizeEvent(EventType* event) {
    if (!event->initialized) return;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    event->initialized = false;
}

void SignalEvent(EventType* event) {
    MultiWaitType* waits[EventType::MaxMultiWaits];
    pthread_mutex_lock(&event->mutex);
    event->signaled = true;
    // An auto-clear event is consumed by one waiter, so waking more would only make them spin.
    if (event->clearMode == EventClearMode_AutoClear) {
        pthread_cond_signal(&event->cond);
    } else {
        pthread_cond_broadcast(&event->cond);
    }
    bool linked = false;
    for (MultiWaitType* w : event->multiWaits)
        linked = linked || w != nullptr;
    pthread_mutex_unlock(&event->mutex);
    if (!linked) return;
    // Outside the event's mutex, as a multi-wait takes its own mutex first, then the events';
    // under the links' lock, so a multi-wait unlinked from the event is never woken after.
    std::lock_guard<std::mutex> links(detail::MultiWaitLinks());
    pthread_mutex_lock(&event->mutex);
    for (int i = 0; i < EventType::MaxMultiWaits; ++i)
        waits[i] = event->multiWaits[i];
    pthread_mutex_unlock(&event->mutex);
    for (MultiWaitType* w : waits)
        if (w != nullptr) detail::WakeMultiWait(w);
}

void WaitEvent(EventType* event) {
    pthread_mutex_lock(&event->mutex);
    while (!event->signaled)
        pthread_cond_wait(&event->cond, &event->mutex);
    Consume(event);
    pthread_mutex_unlock(&event->mutex);
}

bool TryWaitEvent(EventType* event) {
    pthread_mutex_lock(&event->mutex);
    bool ok = event->signaled;
    if (ok) Consume(event);
    pthread_mutex_unlock(&event->mutex);
    return ok;
}

bool TimedWaitEvent(EventType* event, TimeSpan timeout) {
    i64 deadline = detail::DeadlineAfter(timeout.GetNanoSeconds());
    pthread_mutex_lock(&event->mutex);
    while (!event->signaled) {
        if (!detail::WaitUntil(&event->cond, &event->mutex, deadline)) break;
    }
    bool ok = event->signaled;
    if (ok) Consume(event);
    pthread_mutex_unlock(&event->mutex);
    return ok;
}

void ClearEvent(EventType* event) {
    pthread_mutex_lock(&event->mutex);
    event->signaled = false;
    pthread_mutex_unlock(&event->mutex);
}

void WaitSystemEvent(SystemEventType* event) {
    WaitEvent(event);
}

bool TryWaitSystemEvent(SystemEventType* event) {
    return TryWaitEvent(event);
}

} // namespace nn::os
