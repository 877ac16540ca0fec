#include "kivo/application/battle/job/BattleStateJob.h"

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

void* AllocateBattleJob(u64 size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BATTLE, "..\\Application/Battle/BattleJob", 42);
}

void BattleStateJob::operator delete(void* p) {
    Ov::Memory::Free(p);
}

void BattleStateJob::ResetJobs() {
    BattleManager& m = g_battleManager;
    if (m.battles == nullptr) return;
    for (int i = 0; i < BattleManager::BattleCount; ++i)
        m.battles[i].jobRoot.Release();
}

u32 BattleStateAtomicJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (state == 1 && !IsSuspended()) OnStep();
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

void BattleStateCompositeJob::Push(BattleStateJob* job) {
    if (job == nullptr) return;
    if (count >= Capacity) {
        delete job;
        return;
    }
    children[count++] = job;
}

void BattleStateCompositeJob::Release() {
    for (u32 i = 0; i < count && i < Capacity; ++i) {
        delete children[i];
        children[i] = nullptr;
    }
    count = index = state = 0;
    suspended = 0;
}

u32 BattleStateCompositeJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    RunChildren();
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

void BattleStateCompositeJob::RunChildren() {
    if (state != 1) return;
    while (index < count) {
        BattleStateJob* child = children[index];
        if (child == nullptr) {
            ++index;
            continue;
        }
        child->Update();
        if (child->IsSuspended()) {
            suspended = 1;
            return;
        }
        if (!child->IsFinished()) return;
        delete child;
        children[index] = nullptr;
        ++index;
    }
}

bool BattleStateQueueJob::Push(BattleStateJob* job) {
    if (job == nullptr) return false;
    const u32 next = (tail + 1) % Capacity;
    if (next == head) {
        delete job;
        return false;
    }
    ring[tail] = job;
    tail = next;
    return true;
}

void BattleStateQueueJob::ReleaseQueue() {
    while (head != tail) {
        delete ring[head];
        ring[head] = nullptr;
        head = (head + 1) % Capacity;
    }
    state = 0;
    suspended = 0;
}

void BattleStateQueueJob::RunQueue() {
    while (head != tail) {
        BattleStateJob* child = ring[head];
        if (child == nullptr) {
            head = (head + 1) % Capacity;
            continue;
        }
        child->Update();
        if (child->IsSuspended()) {
            suspended = 1;
            return;
        }
        if (!child->IsFinished()) return;
        delete child;
        ring[head] = nullptr;
        // The child's work emptied this queue: nothing is left to advance over.
        if (head == tail) return;
        head = (head + 1) % Capacity;
    }
}

u32 BattleStateQueueJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (state == 1) {
        if (head == tail && suspended == 0) BuildQueue();
        RunQueue();
    }
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

u32 BattleStateDoWhileJob::Update() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (state == 1) {
        RunQueue();
        if (head == tail && suspended == 0) BuildQueue();
    }
    if (IsSuspended() || !IsFinished()) return 0;
    state = 2;
    OnEnd();
    return 0;
}

BattleStateStackJob::~BattleStateStackJob() {
    delete pushed;
    pushed = nullptr;
    delete side;
    side = nullptr;
}

bool BattleStateStackJob::StepState() {
    if (state == 0) {
        OnBegin();
        state = 1;
    }
    if (state == 1) {
        if (pushed == nullptr && side == nullptr) return false;
        OnPush();
        state = 2;
        return true;
    }
    if (state == 2) {
        if (pushed != nullptr || side != nullptr) return true;
        OnPop();
        if (pushed != nullptr || side != nullptr)
            OnPush();
        else
            state = 1;
    }
    return true;
}

u32 BattleStateStackJob::Update() {
    StepState();
    if (side != nullptr) {
        side->Update();
        if (side->IsSuspended()) {
            suspended = 1;
        } else if (side->IsFinished()) {
            delete side;
            side = nullptr;
        }
    } else if (pushed != nullptr) {
        if (pushed->IsReturnRequested()) {
            SetReturnRequested(true);
            SetReturnValue(pushed->GetReturnValue());
            delete pushed;
            state = 3;
            pushed = nullptr;
            OnEnd();
        } else {
            pushed->Update();
            if (pushed->IsSuspended()) {
                suspended = 1;
            } else if (pushed->IsFinished()) {
                delete pushed;
                pushed = nullptr;
            }
        }
    } else if (state == 3) {
        state = 1;
        OnIdle();
        SetReturnRequested(false);
    } else if (state == 1) {
        OnIdle();
    }
    if (IsSuspended() || !IsFinished()) return 0;
    state = 3;
    OnEnd();
    return 0;
}

BattleStateJobDecorator::~BattleStateJobDecorator() {
    delete inner;
    inner = nullptr;
}

void ResetBattleJobStack(Battle& battle) {
    battle.jobRoot.Release();
    BattleStateJob* root = nullptr;
    if (g_battleManager.battleMode == 2)
        root = BattleStateJob::Create<BattleJobs::SneakInRootJob>(&battle);
    else
        root = BattleStateJob::Create<BattleJobs::WholeUnitUpdateJob>(&battle);
    battle.jobRoot.Push(root);
}

namespace BattleJobs {

u32 StateTraitsJobDecorator::Update() {
    const BattleControlMode* mode = GetBattleControlMode(traits);
    if (battle != nullptr && mode != nullptr) battle->controlMode = *mode;
    return BattleStateJobDecorator::Update();
}

} // namespace BattleJobs

} // namespace Kivo::Application
