#include "kivo/framework/SaveLoadManager.h"

namespace Kivo::Framework {

SaveLoadManager* g_saveLoadManager = nullptr;

bool SaveLoadManager::Queue(std::unique_ptr<SaveLoadOperation> op) {
    if (!op || queued) return false;
    queued = std::move(op);
    return true;
}

void SaveLoadManager::Update() {
    ++updateCount;
    if (state == StateIdle) {
        if (!queued) return;
        resultCode = 0;
        resultDetail = 0;
        resultKind = 0;
        afterResults = 2;
        running = std::move(queued);
        running->Start();
        // The operation may have finished inside Start; its flag is then read next time.
        state = StateRunning;
        return;
    }
    if (state != StateRunning || !running) return;
    if ((running->completion.load(std::memory_order_acquire) & 1) == 0) return;
    resultCode = running->result0.load(std::memory_order_acquire);
    resultDetail = running->result1.load(std::memory_order_acquire);
    resultKind = running->result2.load(std::memory_order_acquire);
    if (resultCode == 0) {
        running->OnComplete();
        running.reset();
        state = StateIdle;
    } else {
        state = StateError;
    }
}

void SaveLoadManager::Finalize() {
    queued.reset();
    running.reset();
    state = StateIdle;
}

} // namespace Kivo::Framework
