#pragma once
// The game thread manager: threads for the game layer through the framework's thread manager.
#include <memory>

#include "common/Types.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Framework {

// The body of a game thread: it receives the size and address of its own copy of the argument.
using ThreadEntry = int (*)(unsigned size, const void* argument);

class ThreadManager {
public:
    // A thread named `name` whose body calls `entry` with the argument that StartThread copies.
    static std::shared_ptr<Ov::Threading::Thread> CreateThread(const char* name, ThreadEntry entry, i32 priority = 0,
                                                               i32 stackSize = 0);
    // Copies `size` argument bytes into the thread's own storage, so the caller may pass a
    // local, then starts the thread. False when there is no thread or no framework manager.
    static bool StartThread(const std::shared_ptr<Ov::Threading::Thread>& thread, unsigned size, const void* arg);
    // The framework manager's yield, or the host's when there is none.
    static void Yield();
    static void Sleep(u32 milliseconds);
};

} // namespace Kivo::Framework
