#include "sonk/engine/DelegateThread.h"

#include "nn/os/ConditionVariable.h"
#include "nn/os/Mutex.h"
#include "nn/os/Thread.h"
#include "sonk/core/SharedHolder.h"

namespace sonk {

namespace {

constexpr i32 kRingSize = 48;
constexpr std::size_t kStackSize = 64 * 1024;

struct DelegateState {
    DelegateState() {
        nn::os::InitializeMutex(&mutex, true, 0);
        nn::os::InitializeConditionVariable(&wake);
    }
    ~DelegateState() {
        nn::os::FinalizeConditionVariable(&wake);
        nn::os::FinalizeMutex(&mutex);
    }
    struct Entry {
        i32 ticket;
        DelegateJob* job;
    };
    nn::os::MutexType mutex{};
    nn::os::ConditionVariableType wake{};
    i32 readIndex = 0;
    i32 writeIndex = 0;
    i32 lastTicket = 0;
    i32 currentTicket = 0;
    DelegateJob* currentJob = nullptr;
    bool stop = false; // the stop flag, read and written under the mutex
    Entry ring[kRingSize] = {};
};

SharedHolder<DelegateState>& Holder() {
    static SharedHolder<DelegateState> holder;
    return holder;
}

struct ThreadBlock {
    nn::os::ThreadType thread{};
    bool created = false;
    alignas(nn::os::ThreadStackAlignment) u8 stack[kStackSize];
};
ThreadBlock g_thread;

struct Lock {
    explicit Lock(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Lock() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

void DelegateLoop(void*) {
    SharedRef<DelegateState> ref = Holder().Copy();
    DelegateState* s = ref.Get();
    if (s == nullptr) return;
    for (;;) {
        nn::os::LockMutex(&s->mutex);
        if (s->stop) {
            nn::os::UnlockMutex(&s->mutex);
            break;
        }
        if (s->writeIndex <= s->readIndex) {
            nn::os::WaitConditionVariable(&s->wake, &s->mutex);
            nn::os::UnlockMutex(&s->mutex);
            continue;
        }
        const DelegateState::Entry e = s->ring[s->readIndex % kRingSize];
        s->currentTicket = e.ticket;
        s->currentJob = e.job;
        const i32 taken = s->readIndex++;
        if (taken >= kRingSize - 1 && s->writeIndex >= kRingSize) {
            s->readIndex %= kRingSize;
            s->writeIndex %= kRingSize;
        }
        nn::os::UnlockMutex(&s->mutex);
        if (e.job != nullptr) e.job->Run();
        Lock lock(&s->mutex);
        s->currentTicket = 0;
        s->currentJob = nullptr;
    }
}

} // namespace

ResultCode StartDelegateThread(i32 priority, i32 coreMask) {
    if (Holder().IsSet()) return kResultSuccess;
    DelegateState* state = New<DelegateState>(kMemTagCore);
    if (state == nullptr || !Holder().Reset(state)) return kResultFailure;
    if (nn::os::CreateThread(&g_thread.thread, &DelegateLoop, nullptr, g_thread.stack, kStackSize, priority)
            .IsFailure()) {
        Holder().Reset(nullptr);
        return kResultFailure;
    }
    g_thread.created = true;
    if (coreMask != -1) nn::os::SetThreadCoreMask(&g_thread.thread, nn::os::IdealCoreDontCare, u64(coreMask));
    nn::os::SetThreadName(&g_thread.thread, "SonkDelegate");
    nn::os::StartThread(&g_thread.thread);
    return kResultSuccess;
}

ResultCode PostDelegateJob(DelegateJob* job, i32* ticket) {
    *ticket = 0;
    SharedRef<DelegateState> ref = Holder().Copy();
    if (!ref) return kResultFailure;
    DelegateState* s = ref.Get();
    Lock lock(&s->mutex);
    if (s->stop || s->writeIndex - s->readIndex >= kRingSize) return kResultFailure;
    const i32 t = s->lastTicket == -1 ? 1 : s->lastTicket + 1;
    s->lastTicket = t;
    s->ring[s->writeIndex % kRingSize] = {t, job};
    ++s->writeIndex;
    nn::os::BroadcastConditionVariable(&s->wake);
    *ticket = t;
    return kResultSuccess;
}

bool IsDelegateJobPending(i32 ticket) {
    if (ticket == 0) return false;
    SharedRef<DelegateState> ref = Holder().Copy();
    if (!ref) return false;
    DelegateState* s = ref.Get();
    Lock lock(&s->mutex);
    if (s->currentTicket == ticket) return true;
    for (i32 i = s->readIndex; i < s->writeIndex; ++i)
        if (s->ring[i % kRingSize].ticket == ticket) return true;
    return false;
}

void StopDelegateThread() {
    {
        SharedRef<DelegateState> ref = Holder().Copy();
        if (!ref) return;
        Lock lock(&ref->mutex);
        ref->stop = true;
        nn::os::BroadcastConditionVariable(&ref->wake);
    }
    if (g_thread.created) {
        nn::os::WaitThread(&g_thread.thread);
        nn::os::DestroyThread(&g_thread.thread);
        g_thread.created = false;
    }
    Holder().Reset(nullptr);
}

} // namespace sonk
