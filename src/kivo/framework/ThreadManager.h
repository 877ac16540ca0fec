#pragma once
// The game thread manager: threads for the game layer through the framework's thread manager.
#include <memory>

#include "common/Types.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Framework {

// The body of a game thread: it receives the size and address of its own copy of the argument
// (0 and none when it has none).
using ThreadEntry = int (*)(unsigned size, const void* argument);

// A game thread's description: Init, SetName, then entry, priority and stack size.
struct ThreadDesc {
    char name[32];
    ThreadEntry entry;
    u32 priority;  // the framework's scale
    u32 stackSize; // bytes
    u64 reserved[2];

    // Every field zero.
    void Init();
    // "base number" when numbered, else base; cut to fit the name.
    void SetName(const char* base, bool numbered, int number);
};

class ThreadManager {
public:
    // A thread (not yet running) whose body calls the description's entry with the argument
    // that StartThread copies; null without an entry or a framework manager.
    static std::shared_ptr<Ov::Threading::Thread> CreateThread(const ThreadDesc& desc);
    static std::shared_ptr<Ov::Threading::Thread> CreateThread(const char* name, ThreadEntry entry, i32 priority = 0,
                                                               i32 stackSize = 0);
    // With `arg`, copies `size` bytes of it into the thread's own storage (so the caller may
    // pass a local); without, the storage stays as it was. Then starts the thread. False when
    // there is no thread or no entry.
    static bool StartThread(const std::shared_ptr<Ov::Threading::Thread>& thread, unsigned size, const void* arg);
    // The framework manager's yield, or the host's when there is none.
    static void Yield();
    static void Sleep(u32 milliseconds);
};

} // namespace Kivo::Framework
