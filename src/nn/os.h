#pragma once
// The console OS services the program uses, over POSIX on the host.
#include "nn/os/ConditionVariable.h"
#include "nn/os/CoreMapping.h"
#include "nn/os/Event.h"
#include "nn/os/Fiber.h"
#include "nn/os/Memory.h"
#include "nn/os/MessageQueue.h"
#include "nn/os/Mutex.h"
#include "nn/os/Results.h"
#include "nn/os/Semaphore.h"
#include "nn/os/Thread.h"
#include "nn/os/Tick.h"
#include "nn/os/TimerEvent.h"
