#include "nn/os/MessageQueue.h"

#include <climits>

#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

void PushBack(MessageQueueType* q, uintptr_t data) {
    q->buffer[(q->head + q->count) % q->capacity] = data;
    ++q->count;
    // Peekers wait here too and take nothing, so every waiter must get a look.
    pthread_cond_broadcast(&q->notEmpty);
}

void PushFront(MessageQueueType* q, uintptr_t data) {
    q->head = (q->head + q->capacity - 1) % q->capacity;
    q->buffer[q->head] = data;
    ++q->count;
    pthread_cond_broadcast(&q->notEmpty);
}

uintptr_t PopFront(MessageQueueType* q) {
    uintptr_t v = q->buffer[q->head];
    q->head = (q->head + 1) % q->capacity;
    --q->count;
    pthread_cond_signal(&q->notFull);
    return v;
}

void WaitNotFull(MessageQueueType* q) {
    while (q->count == q->capacity)
        pthread_cond_wait(&q->notFull, &q->mutex);
}

void WaitNotEmpty(MessageQueueType* q) {
    while (q->count == 0)
        pthread_cond_wait(&q->notEmpty, &q->mutex);
}

} // namespace

void InitializeMessageQueue(MessageQueueType* queue, uintptr_t* buffer, std::size_t count) {
    if (buffer == nullptr || count == 0 || count > static_cast<std::size_t>(INT_MAX)) {
        detail::Fatal(__func__, "a message queue needs a buffer of at least one entry");
    }
    pthread_mutex_init(&queue->mutex, nullptr);
    pthread_cond_init(&queue->notEmpty, nullptr);
    pthread_cond_init(&queue->notFull, nullptr);
    queue->buffer = buffer;
    queue->capacity = static_cast<int>(count);
    queue->head = 0;
    queue->count = 0;
    queue->initialized = true;
}

void FinalizeMessageQueue(MessageQueueType* queue) {
    if (!queue->initialized) return;
    pthread_cond_destroy(&queue->notFull);
    pthread_cond_destroy(&queue->notEmpty);
    pthread_mutex_destroy(&queue->mutex);
    queue->initialized = false;
}

void SendMessageQueue(MessageQueueType* queue, uintptr_t data) {
    pthread_mutex_lock(&queue->mutex);
    WaitNotFull(queue);
    PushBack(queue, data);
    pthread_mutex_unlock(&queue->mutex);
}

bool TrySendMessageQueue(MessageQueueType* queue, uintptr_t data) {
    pthread_mutex_lock(&queue->mutex);
    bool ok = queue->count < queue->capacity;
    if (ok) PushBack(queue, data);
    pthread_mutex_unlock(&queue->mutex);
    return ok;
}

void JamMessageQueue(MessageQueueType* queue, uintptr_t data) {
    pthread_mutex_lock(&queue->mutex);
    WaitNotFull(queue);
    PushFront(queue, data);
    pthread_mutex_unlock(&queue->mutex);
}

bool TryJamMessageQueue(MessageQueueType* queue, uintptr_t data) {
    pthread_mutex_lock(&queue->mutex);
    bool ok = queue->count < queue->capacity;
    if (ok) PushFront(queue, data);
    pthread_mutex_unlock(&queue->mutex);
    return ok;
}

void ReceiveMessageQueue(uintptr_t* out, MessageQueueType* queue) {
    pthread_mutex_lock(&queue->mutex);
    WaitNotEmpty(queue);
    uintptr_t v = PopFront(queue);
    pthread_mutex_unlock(&queue->mutex);
    if (out != nullptr) *out = v;
}

bool TryReceiveMessageQueue(uintptr_t* out, MessageQueueType* queue) {
    pthread_mutex_lock(&queue->mutex);
    bool ok = queue->count > 0;
    uintptr_t v = ok ? PopFront(queue) : 0;
    pthread_mutex_unlock(&queue->mutex);
    if (ok && out != nullptr) *out = v;
    return ok;
}

void PeekMessageQueue(uintptr_t* out, const MessageQueueType* queue) {
    auto* q = const_cast<MessageQueueType*>(queue);
    pthread_mutex_lock(&q->mutex);
    WaitNotEmpty(q);
    uintptr_t v = q->buffer[q->head];
    pthread_mutex_unlock(&q->mutex);
    if (out != nullptr) *out = v;
}

bool TryPeekMessageQueue(uintptr_t* out, const MessageQueueType* queue) {
    auto* q = const_cast<MessageQueueType*>(queue);
    pthread_mutex_lock(&q->mutex);
    bool ok = q->count > 0;
    uintptr_t v = ok ? q->buffer[q->head] : 0;
    pthread_mutex_unlock(&q->mutex);
    if (ok && out != nullptr) *out = v;
    return ok;
}

} // namespace nn::os
