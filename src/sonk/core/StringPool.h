#pragma once
#include "common/Types.h"
#include "nn/os/Mutex.h"

namespace sonk {

// Copies of the names that commands carry, from the game threads that post them to the update
// thread that releases them after the command ran.
class CommandStringPool {
public:
    static constexpr u32 kTextSize = 256; // 255 characters and the terminator

    CommandStringPool();
    ~CommandStringPool();
    CommandStringPool(const CommandStringPool&) = delete;
    CommandStringPool& operator=(const CommandStringPool&) = delete;

    // Pointer to the pool's copy (cut to 255 characters), or null when no node can be had.
    const char* Store(const char* name);
    // A pointer that is not a copy in use changes nothing.
    void Release(const char* text);

private:
    struct Node {
        char text[kTextSize];
        Node* next;
    };

    nn::os::MutexType m_mutex{};
    Node* m_used = nullptr;
    Node* m_free = nullptr;
};

// The published pool.
i32 CreateCommandStringPool();
void DestroyCommandStringPool();
const char* StoreCommandString(const char* name);
void ReleaseCommandString(const char* text);

} // namespace sonk
