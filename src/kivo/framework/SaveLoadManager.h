#pragma once
// The game's save/load manager: one queued operation at a time, stepped once per game frame.
// Filled in with the save-IO operations when the save and load subsystem exists.
#include <atomic>
#include <memory>

#include "common/Types.h"

namespace Kivo::Framework {

// One save/load operation. The request's completion byte and result words belong to the
// save-IO worker, so they are read with acquire loads.
class SaveLoadOperation {
public:
    virtual ~SaveLoadOperation() = default;
    virtual void Start() = 0;
    virtual void OnComplete() {}

    std::atomic<u8> completion{0}; // bit 0: finished
    std::atomic<u32> result0{0};
    std::atomic<u64> result1{0};
    std::atomic<u32> result2{0};
};

// Enumerates the stored game data. Until the save IO is wired to it, it finishes at once
// with nothing found.
class EnumGameDataOp : public SaveLoadOperation {
public:
    void Start() override { completion.store(1, std::memory_order_release); }
    void OnComplete() override { ++completions; }
    u32 completions = 0;
};

class SaveLoadManager {
public:
    enum State : u32 { StateIdle = 0, StateRunning = 1, StateError = 2 };

    // Queues an operation; a queued or running one is replaced only when idle.
    bool Queue(std::unique_ptr<SaveLoadOperation> op);
    // State 0 starts a queued operation; state 1 takes the results once the completion flag is
    // set: a zero first result completes and deletes it, anything else enters state 2.
    void Update();
    void Finalize();
    // Whether the manager's current operation ended with an error.
    static bool HasError(const SaveLoadManager* manager) { return manager != nullptr && manager->state == StateError; }

    u32 state = StateIdle;
    u32 resultCode = 0;
    u64 resultDetail = 0;
    u32 resultKind = 0;
    u32 afterResults = 0;
    u32 updateCount = 0;
    std::unique_ptr<SaveLoadOperation> queued;
    std::unique_ptr<SaveLoadOperation> running;
};

extern SaveLoadManager* g_saveLoadManager;

} // namespace Kivo::Framework
