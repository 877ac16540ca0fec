#include "sonk/core/CommandQueue.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "sonk/core/EngineState.h"
#include "sonk/core/Memory.h"
#include "sonk/core/SharedHolder.h"

namespace sonk {

namespace {

// A singly linked list whose nodes come from its own fixed pool.
struct RecordList {
    struct Node {
        CommandRecord* record;
        Node* next;
    };

    Node* pool = nullptr;
    Node* spare = nullptr;
    Node* head = nullptr;
    Node* tail = nullptr;
    i32 count = 0;

    bool Create(i32 capacity) {
        pool = NewArray<Node>(static_cast<u64>(capacity), kMemTagCore);
        if (pool == nullptr) return false;
        for (i32 i = capacity - 1; i >= 0; --i) {
            pool[i].next = spare;
            spare = &pool[i];
        }
        return true;
    }
    void Destroy() {
        DeleteArray(pool);
        pool = spare = head = tail = nullptr;
        count = 0;
    }
    bool PushBack(CommandRecord* record) {
        Node* node = spare;
        if (node == nullptr) return false;
        spare = node->next;
        node->record = record;
        node->next = nullptr;
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return true;
    }
    CommandRecord* PopFront() {
        Node* node = head;
        if (node == nullptr) return nullptr;
        head = node->next;
        if (head == nullptr) tail = nullptr;
        --count;
        CommandRecord* record = node->record;
        node->record = nullptr;
        node->next = spare;
        spare = node;
        return record;
    }
};

// The queue's recursive lock, held by a producer from acquire to submit.
class QueueMutex {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

struct OverflowNode {
    OverflowNode* prev;
    OverflowNode* next;
    CommandRecord* record;
};

class CommandQueue {
public:
    CommandQueue() = default;
    ~CommandQueue() {
        while (overflowHead != nullptr) {
            OverflowNode* node = overflowHead;
            overflowHead = node->next;
            Free(node->record);
            FreeAligned(node);
        }
        freeRecords.Destroy();
        pending.Destroy();
        Free(records);
    }

    bool Create(i32 count) {
        capacity = count;
        records =
            static_cast<CommandRecord*>(Alloc(sizeof(CommandRecord) * static_cast<std::size_t>(count), kMemTagCore));
        if (records == nullptr) return false;
        std::memset(static_cast<void*>(records), 0, sizeof(CommandRecord) * static_cast<std::size_t>(count));
        if (!freeRecords.Create(count) || !pending.Create(count)) return false;
        for (i32 i = 0; i < count; ++i)
            freeRecords.PushBack(&records[i]);
        return true;
    }

    i32 capacity = 0;
    CommandRecord* records = nullptr;
    RecordList freeRecords;
    RecordList pending;
    OverflowNode* overflowHead = nullptr;
    OverflowNode* overflowTail = nullptr;
    i32 overflowCount = 0;
    QueueMutex mutex;
};

SharedHolder<CommandQueue> g_queue;
// The engine's own reference to the queue, which the producers and the update thread use. The
// queue is released only after the update thread has stopped and no game thread posts.
SharedRef<CommandQueue> g_engineRef;
std::atomic<CommandQueue*> g_engineQueue{nullptr};

} // namespace

i32 CreateCommandQueue(i32 capacity) {
    if (g_queue.IsSet()) return 0;
    if (capacity < 0) return -1;
    CommandQueue* queue = New<CommandQueue>(kMemTagCore);
    if (queue == nullptr) return -1;
    if (!queue->Create(capacity)) {
        Delete(queue);
        return -1;
    }
    if (!g_queue.Reset(queue)) return -1;
    g_engineRef = g_queue.Copy();
    g_engineQueue.store(g_engineRef.Get(), std::memory_order_release);
    return 0;
}

void ReleaseCommandQueue() {
    g_engineQueue.store(nullptr, std::memory_order_release);
    g_engineRef.Reset();
    g_queue.Reset(nullptr);
}

bool HasCommandQueue() {
    return g_queue.IsSet();
}

ResultCode AcquireCommand(CommandRecord** out) {
    if (!IsInitialized()) return kResultNotInitialized;
    CommandQueue* queue = g_engineQueue.load(std::memory_order_acquire);
    if (queue == nullptr) return kResultFailure;
    queue->mutex.Lock();
    if (CommandRecord* record = queue->freeRecords.PopFront()) {
        *out = record;
        return kResultSuccess;
    }
    auto* record = static_cast<CommandRecord*>(Alloc(sizeof(CommandRecord), kMemTagCore));
    if (record == nullptr) {
        queue->mutex.Unlock();
        return kResultOutOfMemory;
    }
    auto* node = New<OverflowNode>(kMemTagCore);
    if (node == nullptr) {
        // Without its node the record could never be drained.
        Free(record);
        queue->mutex.Unlock();
        return kResultOutOfMemory;
    }
    std::memset(static_cast<void*>(record), 0, sizeof(CommandRecord));
    record->heap = 1;
    node->record = record;
    node->next = nullptr;
    node->prev = queue->overflowTail;
    if (queue->overflowTail != nullptr)
        queue->overflowTail->next = node;
    else
        queue->overflowHead = node;
    queue->overflowTail = node;
    ++queue->overflowCount;
    *out = record;
    return kResultSuccess;
}

ResultCode SubmitCommand(CommandRecord* record) {
    CommandQueue* queue = g_engineQueue.load(std::memory_order_acquire);
    if (queue == nullptr) return kResultFailure;
    ResultCode result = kResultSuccess;
    if (record->heap == 0 && !queue->pending.PushBack(record)) result = kResultNoPendingNode;
    queue->mutex.Unlock();
    return result;
}

i32 TakeQueuedCommand(CommandRecord** out) {
    CommandQueue* queue = g_engineQueue.load(std::memory_order_acquire);
    if (queue == nullptr) return -1;
    queue->mutex.Lock();
    CommandRecord* record = queue->pending.PopFront();
    if (record == nullptr && queue->overflowHead != nullptr) {
        OverflowNode* node = queue->overflowHead;
        queue->overflowHead = node->next;
        if (queue->overflowHead != nullptr)
            queue->overflowHead->prev = nullptr;
        else
            queue->overflowTail = nullptr;
        --queue->overflowCount;
        record = node->record;
        FreeAligned(node);
    }
    queue->mutex.Unlock();
    *out = record;
    return record != nullptr ? 1 : 0;
}

void RecycleCommand(CommandRecord* record) {
    if (record == nullptr) return;
    if (record->heap != 0) {
        Free(record);
        return;
    }
    CommandQueue* queue = g_engineQueue.load(std::memory_order_acquire);
    if (queue == nullptr) return;
    queue->mutex.Lock();
    queue->freeRecords.PushBack(record);
    queue->mutex.Unlock();
}

ResultCode AcquireCommandB(CommandRecord**) {
    return kResultNotInitialized;
}

ResultCode SubmitCommandB(CommandRecord*) {
    return kResultFailure;
}

} // namespace sonk
