#pragma once
// The framework's factory of threads, semaphores and events, and the objects it makes. One
// manager exists; the framework creates it and it publishes itself for the game.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"
#include "ov/util/BasicString.h"

namespace Ov::Threading {

struct EventDesc {
    Ov::String name;
    u8 flag = 0; // kept in the event; nothing reads it
};

struct SemaphoreDesc {
    Ov::String name;
    u32 initialCount = 0;
    u32 maxCount = 0;
};

struct ThreadDesc {
    Ov::String name;
    std::function<void()> body;
    u32 coreMask = 0;  // 0: every available core but core 0
    i32 priority = 0;  // framework scale; 0 or less: the default
    i32 stackSize = 0; // bytes; 0 or less: 16 KiB
    std::vector<u8> argument;
    u64 entry = 0; // the game layer keeps its entry function here
};

class Event {
public:
    explicit Event(const EventDesc& desc) : name(desc.name), flag(desc.flag) {}
    virtual ~Event() = default;
    virtual void Clear() = 0;
    virtual void Set(bool on) = 0;
    virtual void Wait() = 0;

    Ov::String name;
    u8 flag;
};

class Semaphore {
public:
    explicit Semaphore(const Ov::String& n) : name(n) {}
    virtual ~Semaphore() = default;
    virtual void Release() = 0;
    virtual void Acquire() = 0;

    Ov::String name;
};

class Thread {
public:
    explicit Thread(const ThreadDesc& desc)
        : name(desc.name), body(desc.body), coreMask(desc.coreMask), priority(desc.priority), stackSize(desc.stackSize),
          argument(desc.argument), entry(desc.entry) {}
    virtual ~Thread() = default;
    virtual void Start() = 0;
    virtual void Join() = 0;
    virtual bool IsStarted() = 0;

    Ov::String name;
    std::function<void()> body;
    u32 coreMask;
    i32 priority;
    i32 stackSize;
    std::vector<u8> argument;
    u64 entry;
};

// Created by the game layer, never by the manager.
class Mutex {
public:
    explicit Mutex(const Ov::String& n) : name(n) {}
    Ov::String name;
    std::mutex mutex;
};

class ThreadManager {
public:
    ThreadManager() = default;
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;
    virtual ~ThreadManager();

    virtual std::shared_ptr<Event> CreateEvent(const EventDesc& desc) = 0;
    virtual std::shared_ptr<Semaphore> CreateSemaphore(const SemaphoreDesc& desc) = 0;
    virtual std::shared_ptr<Thread> CreateThread(const ThreadDesc& desc) = 0;
    virtual int Yield();
    virtual void Sleep(u32 milliseconds);

    // The published manager, or null.
    static ThreadManager* GetInstance() { return s_instance; }

protected:
    static ThreadManager* s_instance;
};

// Sleeps through the published manager; does nothing while there is none.
void Sleep(u32 milliseconds);

} // namespace Ov::Threading
