#include "kivo/framework/ThreadManager.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace Kivo::Framework {

void ThreadDesc::Init() {
    std::memset(this, 0, sizeof *this);
}

void ThreadDesc::SetName(const char* base, bool numbered, int number) {
    if (base == nullptr) base = "";
    if (numbered)
        std::snprintf(name, sizeof name, "%s %d", base, number);
    else
        std::snprintf(name, sizeof name, "%s", base);
}

std::shared_ptr<Ov::Threading::Thread> ThreadManager::CreateThread(const ThreadDesc& desc) {
    return CreateThread(desc.name, desc.entry, static_cast<i32>(desc.priority), static_cast<i32>(desc.stackSize));
}

std::shared_ptr<Ov::Threading::Thread> ThreadManager::CreateThread(const char* name, ThreadEntry entry, i32 priority,
                                                                   i32 stackSize) {
    Ov::Threading::ThreadManager* manager = Ov::Threading::ThreadManager::GetInstance();
    if (manager == nullptr || entry == nullptr) return nullptr;
    Ov::Threading::ThreadDesc desc;
    desc.name = Ov::String(name);
    desc.priority = priority;
    desc.stackSize = stackSize;
    desc.coreMask = 0;
    desc.entry = reinterpret_cast<u64>(entry);
    return manager->CreateThread(desc);
}

bool ThreadManager::StartThread(const std::shared_ptr<Ov::Threading::Thread>& thread, unsigned size, const void* arg) {
    if (!thread || thread->entry == 0) return false;
    // A thread that ran before is joined first so that its start can be repeated.
    if (thread->IsStarted()) thread->Join();
    if (arg != nullptr) {
        thread->argument.assign(size, 0);
        if (size != 0) std::memcpy(thread->argument.data(), arg, size);
    }
    const ThreadEntry entry = reinterpret_cast<ThreadEntry>(thread->entry);
    Ov::Threading::Thread* raw = thread.get();
    // The body gets the thread's own copy: its size and address, or 0 and none.
    thread->body = [entry, raw] {
        const unsigned n = static_cast<unsigned>(raw->argument.size());
        entry(n, n != 0 ? raw->argument.data() : nullptr);
    };
    thread->Start();
    return true;
}

void ThreadManager::Yield() {
    Ov::Threading::ThreadManager* manager = Ov::Threading::ThreadManager::GetInstance();
    if (manager != nullptr)
        manager->Yield();
    else
        std::this_thread::yield();
}

void ThreadManager::Sleep(u32 milliseconds) {
    Ov::Threading::ThreadManager* manager = Ov::Threading::ThreadManager::GetInstance();
    if (manager != nullptr)
        manager->Sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Kivo::Framework
