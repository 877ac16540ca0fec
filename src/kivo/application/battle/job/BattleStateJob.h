#pragma once
// The battle flow's job tree: every step of a battle is a job that its parent updates once per
// frame along the running path. A parent deletes a finished child at once and moves on in the
// same frame; a suspended child freezes the whole path up to the root.
#include <new>
#include <utility>

#include "common/Types.h"

namespace Kivo::Application {

class Battle;

// One block of the "BATTLE" area for a job, 16-byte aligned; null when the area is full.
void* AllocateBattleJob(u64 size);

class BattleStateJob {
public:
    virtual ~BattleStateJob() = default;
    // Run one frame. The result carries no meaning.
    virtual u32 Update() = 0;
    virtual bool IsFinished() = 0;
    virtual bool IsSuspended() = 0;

    // Jobs live in the battle area and go back to it through their deleting destructor.
    static void operator delete(void* p);

    // Builds a job in the battle area; null when the area is full (every push skips null).
    template <class T, class... Args> static T* Create(Args&&... args) {
        void* p = AllocateBattleJob(sizeof(T));
        if (p == nullptr) return nullptr;
        return ::new (p) T(std::forward<Args>(args)...);
    }

    // The battle teardown: every record's job tree released.
    static void ResetJobs();
    // Clears the battle-state slots and frees their buffers.
    static void ResetSlots();

protected:
    BattleStateJob() = default;
    BattleStateJob(const BattleStateJob&) = delete;
    BattleStateJob& operator=(const BattleStateJob&) = delete;
};

// The leaf: OnBegin and the first OnStep run in the same frame.
class BattleStateAtomicJob : public BattleStateJob {
public:
    u32 Update() override;
    bool IsSuspended() override { return false; }
    virtual void OnBegin() {}
    virtual void OnStep() {}
    virtual void OnEnd() {}

    u32 state = 0; // 0 not started, 1 running, 2 done
};

// Owned children run one after another; a builder pushes at most 16.
class BattleStateCompositeJob : public BattleStateJob {
public:
    static constexpr u32 Capacity = 16;

    BattleStateCompositeJob() = default;
    ~BattleStateCompositeJob() override { Release(); }
    u32 Update() override;
    bool IsFinished() override { return index >= count; }
    bool IsSuspended() override { return suspended != 0; }
    virtual void OnBegin() {}
    virtual void OnEnd() {}

    // Skips a null job. A push beyond the 16 children is refused and the child destroyed, so a
    // faulty builder cannot overrun the list.
    void Push(BattleStateJob* job);
    // Deletes every child and returns to the empty, unstarted form.
    void Release();

    BattleStateJob* children[Capacity] = {};
    u32 count = 0;
    u32 index = 0;
    u32 state = 0;
    u8 suspended = 0;

protected:
    void RunChildren();
};

// A ring of children that the job fills itself; at most 15 wait at once.
class BattleStateQueueJob : public BattleStateJob {
public:
    static constexpr u32 Capacity = 16;

    BattleStateQueueJob() = default;
    ~BattleStateQueueJob() override { ReleaseQueue(); }
    u32 Update() override;
    bool IsFinished() override { return head == tail; }
    bool IsSuspended() override { return suspended != 0; }
    virtual void BuildQueue() {}
    virtual void OnBegin() {}
    virtual void OnEnd() {}

    // False when the ring is full: the child is destroyed. A null job is skipped.
    bool Push(BattleStateJob* job);
    void ReleaseQueue();

    BattleStateJob* ring[Capacity] = {};
    u32 head = 0;
    u32 tail = 0;
    u32 state = 0;
    u8 suspended = 0;

protected:
    void RunQueue();
};

// Runs the ring first and refills it when it has drained; ends on the first frame whose
// BuildQueue leaves the ring empty.
class BattleStateDoWhileJob : public BattleStateQueueJob {
public:
    u32 Update() override;
};

// One state of a pushdown automaton: a state pushed on top runs until it asks to return, and
// its return value is handed down.
class BattleStateStackJob : public BattleStateJob {
public:
    BattleStateStackJob() = default;
    ~BattleStateStackJob() override;
    u32 Update() override;
    bool IsSuspended() override { return suspended != 0; }
    virtual bool IsReturnRequested() = 0;
    virtual void SetReturnRequested(bool) {}
    virtual u16 GetReturnValue() { return 0xFFFF; }
    virtual void SetReturnValue(u16) {}
    virtual void OnBegin() {}
    virtual void OnEnd() {}
    virtual void OnPush() {}
    virtual void OnPop() {}
    virtual void OnIdle() {}

    u32 state = 0; // 0 not started, 1 idle, 2 covered, 3 returning or finished
    BattleStateStackJob* pushed = nullptr;
    BattleStateJob* side = nullptr;
    u8 suspended = 0;

private:
    bool StepState();
};

class BattleStateJobDecorator : public BattleStateJob {
public:
    explicit BattleStateJobDecorator(BattleStateJob* inner) : inner(inner) {}
    ~BattleStateJobDecorator() override;
    // A decorator whose inner job could not be allocated has nothing to run and is finished.
    u32 Update() override { return inner ? inner->Update() : 0; }
    bool IsFinished() override { return inner ? inner->IsFinished() : true; }
    bool IsSuspended() override { return inner ? inner->IsSuspended() : false; }

    BattleStateJob* inner = nullptr;
};

// Empties the battle's job root and pushes the root job of the manager's battle mode.
void ResetBattleJobStack(Battle& battle);

} // namespace Kivo::Application
