#include "nn/os/TimerEvent.h"

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

// Brings the timer up to `now` (mutex held): an expiry that has passed signals the event.
// A periodic timer stays on its grid first + k·period, so late waiters never add drift;
// expiries missed while nobody waited fold into one signal.
void Advance(TimerEventType* t, i64 now) {
    if (!t->running || now < t->nextFireNs) return;
    t->signaled = true;
    if (t->periodic) {
        i64 missed = (now - t->nextFireNs) / t->periodNs;
        t->nextFireNs += (missed + 1) * t->periodNs;
    } else {
        t->running = false;
    }
}

void Consume(TimerEventType* t) {
    if (t->clearMode == EventClearMode_AutoClear) t->signaled = false;
}

void Start(TimerEventType* t, TimeSpan first, TimeSpan interval, bool periodic) {
    i64 firstNs = first.GetNanoSeconds();
    i64 periodNs = interval.GetNanoSeconds();
    pthread_mutex_lock(&t->mutex);
    t->nextFireNs = detail::DeadlineAfter(firstNs < 0 ? 0 : firstNs);
    // A period of zero would never leave the first expiry; such a timer fires once.
    t->periodic = periodic && periodNs > 0;
    t->periodNs = t->periodic ? periodNs : 0;
    t->running = true;
    pthread_cond_broadcast(&t->cond);
    pthread_mutex_unlock(&t->mutex);
}

} // namespace

void InitializeTimerEvent(TimerEventType* event, EventClearMode clearMode) {
    pthread_mutex_init(&event->mutex, nullptr);
    detail::InitializeMonotonicCond(&event->cond);
    event->signaled = false;
    event->clearMode = clearMode;
    event->running = false;
    event->periodic = false;
    event->nextFireNs = 0;
    event->periodNs = 0;
    event->initialized = true;
}

void FinalizeTimerEvent(TimerEventType* event) {
    if (!event->initialized) return;
    pthread_cond_destroy(&event->cond);
    pthread_mutex_destroy(&event->mutex);
    event->initialized = false;
}

void StartOneShotTimerEvent(TimerEventType* event, TimeSpan first) {
    Start(event, first, TimeSpan(), false);
}

void StartPeriodicTimerEvent(TimerEventType* event, TimeSpan first, TimeSpan interval) {
    Start(event, first, interval, true);
}

void StopTimerEvent(TimerEventType* event) {
    pthread_mutex_lock(&event->mutex);
    Advance(event, detail::MonotonicNowNs());
    event->running = false;
    pthread_cond_broadcast(&event->cond);
    pthread_mutex_unlock(&event->mutex);
}

void WaitTimerEvent(TimerEventType* event) {
    pthread_mutex_lock(&event->mutex);
    for (;;) {
        Advance(event, detail::MonotonicNowNs());
        if (event->signaled) break;
        if (event->running) {
            detail::WaitUntil(&event->cond, &event->mutex, event->nextFireNs);
        } else {
            pthread_cond_wait(&event->cond, &event->mutex);
        }
    }
    Consume(event);
    pthread_mutex_unlock(&event->mutex);
}

bool TryWaitTimerEvent(TimerEventType* event) {
    pthread_mutex_lock(&event->mutex);
    Advance(event, detail::MonotonicNowNs());
    bool ok = event->signaled;
    if (ok) Consume(event);
    pthread_mutex_unlock(&event->mutex);
    return ok;
}

void SignalTimerEvent(TimerEventType* event) {
    pthread_mutex_lock(&event->mutex);
    event->signaled = true;
    pthread_cond_broadcast(&event->cond);
    pthread_mutex_unlock(&event->mutex);
}

void ClearTimerEvent(TimerEventType* event) {
    pthread_mutex_lock(&event->mutex);
    Advance(event, detail::MonotonicNowNs());
    event->signaled = false;
    pthread_mutex_unlock(&event->mutex);
}

} // namespace nn::os
