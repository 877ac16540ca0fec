#pragma once
// Tasks and the phase groups that run them. A group holds entry lists of task nodes; the
// update pass runs every update phase over every list that is not paused, the draw pass every
// enabled draw phase over every list. Removing a task only marks its node; the draw pass moves
// marked nodes to the group's released list and the end of the frame releases their tasks, so
// a task may remove itself or another task while the passes run.
#include <cstddef>

#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::fnd {
class TaskDataBase;
}

namespace ks::fw {

class Task {
public:
    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Deleting a task is its release; tasks live in memory pools.
    virtual ~Task() = default;
    virtual void updatePhase(u32 phase) = 0;
    virtual void drawPhase(u32 phase) = 0;

    // Tasks live in memory pools: `new (pool, alignment) T(...)` is null when the pool has no room.
    static void* operator new(std::size_t size, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;
    static void operator delete(void* ptr);
    static void operator delete(void* ptr, ks::memory::MemoryPool* pool, unsigned int alignment) noexcept;

    u32 taskId = 0;     // the id of the task's record in the task data base
    u32 updateMask = 0; // bit n: runs in update phase n
    u32 drawMask = 0;   // bit n: runs in draw phase n
};

struct TaskNode {
    Task* task = nullptr;
    TaskNode* prev = nullptr;
    TaskNode* next = nullptr;
    u8 released = 0; // set while the node waits in the released list
    u8 removed = 0;  // set to remove the task; the passes skip it

    void requestRemove() { removed = 1; }
    // Clears `released`, deletes the task (if any) and forgets it; the links stay.
    void release();
};

struct TaskEntryList {
    TaskNode* first = nullptr;
    TaskNode* last = nullptr;
    u32 count = 0;
    u8 paused = 0; // the update pass skips a paused list; the draw pass does not
};

class PhaseGroup {
public:
    // Entry lists are told apart by the low 8 bits of their index.
    static constexpr u32 MaxEntryLists = 256;
    // Phase n is bit n of a 32-bit mask.
    static constexpr u32 MaxPhases = 32;

    PhaseGroup() = default;
    PhaseGroup(const PhaseGroup&) = delete;
    PhaseGroup& operator=(const PhaseGroup&) = delete;
    // Releases every task still held, then the nodes and the entry lists.
    ~PhaseGroup();

    static void operator delete(void* ptr);

    // Makes `entryListCount` empty lists (16-byte aligned, from `pool`); counts above the limits
    // are cut to them. False when the lists cannot be allocated or a pointer is missing.
    bool initialize(ks::fnd::TaskDataBase* dataBase, ks::memory::MemoryPool* pool, u32 entryListCount,
                    u32 updatePhaseCount, u32 drawPhaseCount);

    // Links a node for `task` at the end of list `listIndex` and stores a record under its
    // `taskId`. Null (and nothing changed; the caller keeps the task) when the list does not
    // exist, the id is stored already, the data base is full or the pool is exhausted. On
    // success the group owns the task.
    TaskNode* addTask(u32 listIndex, Task* task);
    void setPaused(u32 listIndex, bool paused);

    // First pass: every update phase, in order, over every list that is not paused.
    void updatePass();
    // Second pass: every draw phase enabled in `phaseMask` over every list, then the removal of
    // marked nodes.
    void drawPass(u32 phaseMask);
    // Moves every marked node to the released list and drops its task's record.
    void removeMarkedNodes();
    // End of frame: releases the task of every released node and frees the node.
    void releaseNodes();
    // Removal step, then marks every node still listed, so the next passes skip it.
    void clear();

    u32 getUpdatePhaseCount() const { return updatePhaseCount; }
    u32 getDrawPhaseCount() const { return drawPhaseCount; }
    u32 getEntryListCount() const { return entryListCount; }
    const TaskEntryList* getEntryList(u32 index) const { return index < entryListCount ? &entryLists[index] : nullptr; }
    const TaskNode* getReleasedFirst() const { return releasedFirst; }
    u32 getReleasedCount() const { return releasedCount; }
    ks::fnd::TaskDataBase* getDataBase() const { return dataBase; }

private:
    void releaseLists();

    u32 updatePhaseCount = 0;
    u32 drawPhaseCount = 0;
    u32 entryListCount = 0;
    void* entryListBlock = nullptr; // the 64-bit count, then the lists
    TaskEntryList* entryLists = nullptr;
    TaskNode* releasedFirst = nullptr;
    TaskNode* releasedLast = nullptr;
    u32 releasedCount = 0; // nodes ever released
    ks::fnd::TaskDataBase* dataBase = nullptr;
    ks::memory::MemoryPool* pool = nullptr;
};

// The first group of the task system, published while it exists.
PhaseGroup* getDefaultPhaseGroup();
void setDefaultPhaseGroup(PhaseGroup* group);

} // namespace ks::fw
