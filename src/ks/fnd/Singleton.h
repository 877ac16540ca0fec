#pragma once
#include <atomic>
#include <new>

namespace ks::fnd {

enum class SingletonLifetime {
    DestroyAtExit, // the instance's destructor runs at program exit
    NeverDestroyed // the instance outlives every static destructor (used during teardown)
};

// T derives from Singleton<T> (and befriends it when its constructor is private).
// getInstance() builds the instance on first use under the thread-safe static guard and
// caches its address; later calls only read the cache.
template <class T, SingletonLifetime Lifetime = SingletonLifetime::DestroyAtExit> class Singleton {
public:
    static T& getInstance() {
        T* p = s_instance.load(std::memory_order_acquire);
        return p != nullptr ? *p : *build();
    }

    // The instance if it was built already, else null; never builds it.
    static T* peekInstance() { return s_instance.load(std::memory_order_acquire); }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static T* build() {
        if constexpr (Lifetime == SingletonLifetime::DestroyAtExit) {
            static T instance;
            s_instance.store(&instance, std::memory_order_release);
            return &instance;
        } else {
            alignas(T) static unsigned char storage[sizeof(T)];
            static T* instance = ::new (static_cast<void*>(storage)) T();
            s_instance.store(instance, std::memory_order_release);
            return instance;
        }
    }

    static inline std::atomic<T*> s_instance{nullptr};
};

// A base whose constructor publishes the object as the one instance of T and whose
// destructor withdraws it. Someone else creates and owns the object.
template <class T> class SingletonPtr {
public:
    static T* getInstance() {
        SingletonPtr* base = s_instance.load(std::memory_order_acquire);
        return base != nullptr ? static_cast<T*>(base) : nullptr;
    }

    virtual ~SingletonPtr() { s_instance.store(nullptr, std::memory_order_release); }

protected:
    // The base pointer is kept (not T*) because T is not built yet while this runs.
    SingletonPtr() { s_instance.store(this, std::memory_order_release); }

public:
    SingletonPtr(const SingletonPtr&) = delete;
    SingletonPtr& operator=(const SingletonPtr&) = delete;

private:
    static inline std::atomic<SingletonPtr*> s_instance{nullptr};
};

} // namespace ks::fnd
