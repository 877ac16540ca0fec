#include "nn/os/Event.h"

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
}

void FinalizeEvent(EventType* event) {
    if (!event->initialized) return;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    event->initialized = false;
}

void SignalEvent(EventType* event) {
    pthread_mutex_lock(&event->mutex);
    event->signaled = true;
    // An auto-clear event is consumed by one waiter, so waking more would only make them spin.
    if (event->clearMode == EventClearMode_AutoClear) {
        pthread_cond_signal(&event->cond);
    } else {
        pthread_cond_broadcast(&event->cond);
    }
    pthread_mutex_unlock(&event->mutex);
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
