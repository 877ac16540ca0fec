#pragma once
#include <pthread.h>
#include "nn/TimeSpan.h"
#include "nn/os/Mutex.h"

namespace nn::os {

struct ConditionVariableType {
    pthread_cond_t handle;
    bool initialized;
};

enum class ConditionVariableStatus { Timeout = 0, NoTimeout = 1 };

void InitializeConditionVariable(ConditionVariableType* cv);
void FinalizeConditionVariable(ConditionVariableType* cv);
void SignalConditionVariable(ConditionVariableType* cv);
void BroadcastConditionVariable(ConditionVariableType* cv);
// The mutex must be held once (not recursively) by the caller.
void WaitConditionVariable(ConditionVariableType* cv, MutexType* mutex);
ConditionVariableStatus TimedWaitConditionVariable(ConditionVariableType* cv, MutexType* mutex, TimeSpan timeout);

} // namespace nn::os
