#pragma once
// Waiting for the first of several events. A holder links one event into a multi-wait; the
// wait answers a holder whose event is signalled, without clearing it.
#include <pthread.h>

#include "common/Types.h"
#include "nn/TimeSpan.h"
#include "nn/os/Event.h"

namespace nn::os {

struct MultiWaitHolderType {
    EventType* event;
    uintptr_t userData;
    MultiWaitType* owner;
    MultiWaitHolderType* next;
};

struct MultiWaitType {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    MultiWaitHolderType* head;
    bool initialized;
};

void InitializeMultiWait(MultiWaitType* multiWait);
// Every holder must be unlinked first.
void FinalizeMultiWait(MultiWaitType* multiWait);
void InitializeMultiWaitHolder(MultiWaitHolderType* holder, EventType* event);
void FinalizeMultiWaitHolder(MultiWaitHolderType* holder);
void SetMultiWaitHolderUserData(MultiWaitHolderType* holder, uintptr_t userData);
uintptr_t GetMultiWaitHolderUserData(const MultiWaitHolderType* holder);
// An event is linked into at most EventType::MaxMultiWaits multi-waits at a time.
void LinkMultiWaitHolder(MultiWaitType* multiWait, MultiWaitHolderType* holder);
// Once it returns no signal of the holder's event reaches the multi-wait any more.
void UnlinkMultiWaitHolder(MultiWaitHolderType* holder);
// The first linked holder (in link order) whose event is signalled.
MultiWaitHolderType* WaitAny(MultiWaitType* multiWait);
MultiWaitHolderType* TryWaitAny(MultiWaitType* multiWait);
// Null on timeout.
MultiWaitHolderType* TimedWaitAny(MultiWaitType* multiWait, TimeSpan timeout);

} // namespace nn::os
