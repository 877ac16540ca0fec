#pragma once
#include <pthread.h>
#include "common/Types.h"

namespace nn::os {

// A bounded FIFO of pointer-sized values over caller storage.
struct MessageQueueType {
    pthread_mutex_t mutex;
    pthread_cond_t notEmpty;
    pthread_cond_t notFull;
    uintptr_t* buffer;
    int capacity;
    int head;
    int count;
    bool initialized;
};

void InitializeMessageQueue(MessageQueueType* queue, uintptr_t* buffer, std::size_t count);
void FinalizeMessageQueue(MessageQueueType* queue);
void SendMessageQueue(MessageQueueType* queue, uintptr_t data);
bool TrySendMessageQueue(MessageQueueType* queue, uintptr_t data);
void JamMessageQueue(MessageQueueType* queue, uintptr_t data); // to the front
bool TryJamMessageQueue(MessageQueueType* queue, uintptr_t data);
void ReceiveMessageQueue(uintptr_t* out, MessageQueueType* queue);
bool TryReceiveMessageQueue(uintptr_t* out, MessageQueueType* queue);
void PeekMessageQueue(uintptr_t* out, const MessageQueueType* queue);
bool TryPeekMessageQueue(uintptr_t* out, const MessageQueueType* queue);

} // namespace nn::os
