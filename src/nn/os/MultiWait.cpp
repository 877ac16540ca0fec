#include "nn/os/MultiWait.h"

#include <mutex>

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace detail {

std::mutex& MultiWaitLinks() {
    static std::mutex links;
    return links;
}

void WakeMultiWait(MultiWaitType* multiWait) {
    pthread_mutex_lock(&multiWait->mutex);
    pthread_cond_broadcast(&multiWait->cond);
    pthread_mutex_unlock(&multiWait->mutex);
}

} // namespace detail

namespace {

// With the multi-wait's mutex held.
MultiWaitHolderType* FirstSignalled(MultiWaitType* multiWait) {
    for (MultiWaitHolderType* h = multiWait->head; h != nullptr; h = h->next) {
        pthread_mutex_lock(&h->event->mutex);
        const bool signalled = h->event->signaled;
        pthread_mutex_unlock(&h->event->mutex);
        if (signalled) return h;
    }
    return nullptr;
}

} // namespace

void InitializeMultiWait(MultiWaitType* multiWait) {
    pthread_mutex_init(&multiWait->mutex, nullptr);
    detail::InitializeMonotonicCond(&multiWait->cond);
    multiWait->head = nullptr;
    multiWait->initialized = true;
}

void FinalizeMultiWait(MultiWaitType* multiWait) {
    if (!multiWait->initialized) return;
    if (multiWait->head != nullptr) detail::Fatal("FinalizeMultiWait", "holders are still linked");
    pthread_cond_destroy(&multiWait->cond);
    pthread_mutex_destroy(&multiWait->mutex);
    multiWait->initialized = false;
}

void InitializeMultiWaitHolder(MultiWaitHolderType* holder, EventType* event) {
    holder->event = event;
    holder->userData = 0;
    holder->owner = nullptr;
    holder->next = nullptr;
}

void FinalizeMultiWaitHolder(MultiWaitHolderType* holder) {
    if (holder->owner != nullptr) UnlinkMultiWaitHolder(holder);
    holder->event = nullptr;
}

void SetMultiWaitHolderUserData(MultiWaitHolderType* holder, uintptr_t userData) {
    holder->userData = userData;
}

uintptr_t GetMultiWaitHolderUserData(const MultiWaitHolderType* holder) {
    return holder->userData;
}

void LinkMultiWaitHolder(MultiWaitType* multiWait, MultiWaitHolderType* holder) {
    if (holder->owner != nullptr || holder->event == nullptr)
        detail::Fatal("LinkMultiWaitHolder", "the holder is linked already or has no event");
    std::lock_guard<std::mutex> links(detail::MultiWaitLinks());
    pthread_mutex_lock(&multiWait->mutex);
    MultiWaitHolderType** at = &multiWait->head;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = holder;
    holder->next = nullptr;
    holder->owner = multiWait;
    pthread_mutex_unlock(&multiWait->mutex);
    EventType* e = holder->event;
    pthread_mutex_lock(&e->mutex);
    bool placed = false;
    for (MultiWaitType*& w : e->multiWaits) {
        if (w == multiWait) placed = true;
        if (!placed && w == nullptr) {
            w = multiWait;
            placed = true;
        }
    }
    pthread_mutex_unlock(&e->mutex);
    if (!placed) detail::Fatal("LinkMultiWaitHolder", "the event is in too many multi-waits");
}

void UnlinkMultiWaitHolder(MultiWaitHolderType* holder) {
    MultiWaitType* multiWait = holder->owner;
    if (multiWait == nullptr) return;
    std::lock_guard<std::mutex> links(detail::MultiWaitLinks());
    pthread_mutex_lock(&multiWait->mutex);
    bool stillUsed = false;
    for (MultiWaitHolderType** at = &multiWait->head; *at != nullptr;) {
        if (*at == holder) {
            *at = holder->next;
            continue;
        }
        if ((*at)->event == holder->event) stillUsed = true;
        at = &(*at)->next;
    }
    pthread_mutex_unlock(&multiWait->mutex);
    holder->owner = nullptr;
    holder->next = nullptr;
    if (stillUsed) return;
    EventType* e = holder->event;
    pthread_mutex_lock(&e->mutex);
    for (MultiWaitType*& w : e->multiWaits)
        if (w == multiWait) w = nullptr;
    pthread_mutex_unlock(&e->mutex);
}

MultiWaitHolderType* WaitAny(MultiWaitType* multiWait) {
    pthread_mutex_lock(&multiWait->mutex);
    MultiWaitHolderType* h = nullptr;
    while ((h = FirstSignalled(multiWait)) == nullptr)
        pthread_cond_wait(&multiWait->cond, &multiWait->mutex);
    pthread_mutex_unlock(&multiWait->mutex);
    return h;
}

MultiWaitHolderType* TryWaitAny(MultiWaitType* multiWait) {
    pthread_mutex_lock(&multiWait->mutex);
    MultiWaitHolderType* h = FirstSignalled(multiWait);
    pthread_mutex_unlock(&multiWait->mutex);
    return h;
}

MultiWaitHolderType* TimedWaitAny(MultiWaitType* multiWait, TimeSpan timeout) {
    const i64 deadline = detail::DeadlineAfter(timeout.GetNanoSeconds());
    pthread_mutex_lock(&multiWait->mutex);
    MultiWaitHolderType* h = nullptr;
    while ((h = FirstSignalled(multiWait)) == nullptr)
        if (!detail::WaitUntil(&multiWait->cond, &multiWait->mutex, deadline)) {
            h = FirstSignalled(multiWait);
            break;
        }
    pthread_mutex_unlock(&multiWait->mutex);
    return h;
}

} // namespace nn::os
