#include "ks/fw/PhaseGroup.h"

#include <new>

#include "ks/fw/TaskDataBase.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

namespace {

PhaseGroup* g_defaultGroup = nullptr;

constexpr u64 ArrayHeaderSize = 16; // keeps the elements 16-byte aligned behind the count

void unlink(TaskEntryList& list, TaskNode* node) {
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list.first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list.last = node->prev;
    node->prev = node->next = nullptr;
    --list.count;
}

} // namespace

void* Task::operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept {
    return ks::memory::allocateInPool(pool, size, alignment);
}

void Task::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

void Task::operator delete(void* ptr, ks::memory::MemoryPool*, unsigned int) noexcept {
    ks::memory::free(ptr);
}

void TaskNode::release() {
    released = 0;
    delete task;
    task = nullptr;
}

PhaseGroup::~PhaseGroup() {
    if (g_defaultGroup == this) g_defaultGroup = nullptr;
    releaseLists();
}

void PhaseGroup::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

bool PhaseGroup::initialize(ks::fnd::TaskDataBase* db, ks::memory::MemoryPool* memoryPool, u32 lists, u32 updatePhases,
                            u32 drawPhases) {
    releaseLists();
    if (db == nullptr || memoryPool == nullptr) return false;
    if (lists > MaxEntryLists) lists = MaxEntryLists;
    void* block = memoryPool->allocate(ArrayHeaderSize + u64(lists) * sizeof(TaskEntryList), 16);
    if (block == nullptr) return false;
    *static_cast<u64*>(block) = lists;
    entryListBlock = block;
    entryLists = reinterpret_cast<TaskEntryList*>(static_cast<u8*>(block) + ArrayHeaderSize);
    for (u32 i = 0; i < lists; ++i)
        ::new (&entryLists[i]) TaskEntryList{};
    entryListCount = lists;
    updatePhaseCount = updatePhases < MaxPhases ? updatePhases : MaxPhases;
    drawPhaseCount = drawPhases < MaxPhases ? drawPhases : MaxPhases;
    dataBase = db;
    pool = memoryPool;
    return true;
}

TaskNode* PhaseGroup::addTask(u32 listIndex, Task* task) {
    if (task == nullptr || listIndex >= entryListCount || dataBase == nullptr) return nullptr;
    if (dataBase->find(task->taskId) != nullptr) return nullptr;
    void* memory = pool->allocate(sizeof(TaskNode), 16);
    if (memory == nullptr) return nullptr;
    if (dataBase->add(task->taskId) == nullptr) {
        pool->free(memory);
        return nullptr;
    }
    auto* node = ::new (memory) TaskNode{};
    node->task = task;
    TaskEntryList& list = entryLists[listIndex];
    node->prev = list.last;
    if (list.last != nullptr)
        list.last->next = node;
    else
        list.first = node;
    list.last = node;
    ++list.count;
    return node;
}

void PhaseGroup::setPaused(u32 listIndex, bool paused) {
    if (listIndex < entryListCount) entryLists[listIndex].paused = paused ? 1 : 0;
}

void PhaseGroup::updatePass() {
    for (u32 phase = 0; phase < updatePhaseCount; ++phase) {
        const u32 bit = 1u << phase;
        for (u32 i = 0; i < entryListCount; ++i) {
            if (entryLists[i].paused) continue;
            for (TaskNode* node = entryLists[i].first; node != nullptr;) {
                TaskNode* next = node->next;
                if (!node->removed && (node->task->updateMask & bit)) node->task->updatePhase(phase);
                node = next;
            }
        }
    }
}

void PhaseGroup::drawPass(u32 phaseMask) {
    for (u32 phase = 0; phase < drawPhaseCount; ++phase) {
        const u32 bit = 1u << phase;
        if (!(phaseMask & bit)) continue;
        for (u32 i = 0; i < entryListCount; ++i) {
            for (TaskNode* node = entryLists[i].first; node != nullptr;) {
                TaskNode* next = node->next;
                if ((node->task->drawMask & bit) && !node->removed) node->task->drawPhase(phase);
                node = next;
            }
        }
    }
    removeMarkedNodes();
}

void PhaseGroup::removeMarkedNodes() {
    for (u32 i = 0; i < entryListCount; ++i) {
        TaskEntryList& list = entryLists[i];
        for (TaskNode* node = list.first; node != nullptr;) {
            TaskNode* next = node->next;
            if (node->removed) {
                unlink(list, node);
                if (node->task != nullptr && dataBase != nullptr) dataBase->remove(node->task->taskId);
                node->prev = releasedLast;
                if (releasedLast != nullptr)
                    releasedLast->next = node;
                else
                    releasedFirst = node;
                releasedLast = node;
                node->released = 1;
                ++releasedCount;
            }
            node = next;
        }
    }
}

void PhaseGroup::releaseNodes() {
    for (TaskNode* node = releasedFirst; node != nullptr;) {
        TaskNode* next = node->next;
        node->release();
        // Nothing else refers to a released node; keeping it would leak one node per task.
        pool->free(node);
        node = next;
    }
    releasedFirst = releasedLast = nullptr;
}

void PhaseGroup::clear() {
    removeMarkedNodes();
    for (u32 i = 0; i < entryListCount; ++i)
        for (TaskNode* node = entryLists[i].first; node != nullptr; node = node->next)
            node->removed = 1;
}

void PhaseGroup::releaseLists() {
    // The group clearing leaves the last nodes marked in their lists; a second removal moves them
    // out too, so every task the group still owns is released rather than lost.
    clear();
    removeMarkedNodes();
    releaseNodes();
    if (entryListBlock != nullptr) pool->free(entryListBlock);
    entryListBlock = nullptr;
    entryLists = nullptr;
    entryListCount = 0;
}

PhaseGroup* getDefaultPhaseGroup() {
    return g_defaultGroup;
}
void setDefaultPhaseGroup(PhaseGroup* group) {
    g_defaultGroup = group;
}

} // namespace ks::fw
