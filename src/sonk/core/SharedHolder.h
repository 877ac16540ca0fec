#pragma once
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/core/Memory.h"

namespace sonk {

template <typename T> class SharedHolder;

// A counted reference copied out of a holder; dropping it releases the reference.
template <typename T> class SharedRef {
public:
    SharedRef() = default;
    SharedRef(const SharedRef&) = delete;
    SharedRef& operator=(const SharedRef&) = delete;
    SharedRef(SharedRef&& o) noexcept : m_holder(o.m_holder), m_object(o.m_object), m_count(o.m_count) {
        o.m_holder = nullptr;
        o.m_object = nullptr;
        o.m_count = nullptr;
    }
    SharedRef& operator=(SharedRef&& o) noexcept {
        if (this != &o) {
            Reset();
            m_holder = o.m_holder;
            m_object = o.m_object;
            m_count = o.m_count;
            o.m_holder = nullptr;
            o.m_object = nullptr;
            o.m_count = nullptr;
        }
        return *this;
    }
    ~SharedRef() { Reset(); }

    void Reset();
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    friend class SharedHolder<T>;
    SharedHolder<T>* m_holder = nullptr;
    T* m_object = nullptr;
    u32* m_count = nullptr;
};

// Publishes one engine manager: the object with a reference count in its own engine block,
// guarded by a recursive mutex. The last reference deletes the object.
template <typename T> class SharedHolder {
public:
    SharedHolder() { nn::os::InitializeMutex(&m_mutex, true, 0); }
    SharedHolder(const SharedHolder&) = delete;
    SharedHolder& operator=(const SharedHolder&) = delete;
    ~SharedHolder() {
        nn::os::LockMutex(&m_mutex);
        DropLocked(m_object, m_count);
        m_object = nullptr;
        m_count = nullptr;
        nn::os::UnlockMutex(&m_mutex);
        nn::os::FinalizeMutex(&m_mutex);
    }

    // Drops the holder's reference to the old object and holds the new one with a count of 1.
    // Returns false, deleting the object, when its count block cannot be had.
    bool Reset(T* object) {
        nn::os::LockMutex(&m_mutex);
        DropLocked(m_object, m_count);
        m_object = nullptr;
        m_count = nullptr;
        nn::os::UnlockMutex(&m_mutex);
        if (object == nullptr) return true;
        auto* count = static_cast<u32*>(Alloc(sizeof(u32), kMemTagCore));
        if (count == nullptr) {
            Delete(object);
            return false;
        }
        *count = 1;
        nn::os::LockMutex(&m_mutex);
        m_object = object;
        m_count = count;
        nn::os::UnlockMutex(&m_mutex);
        return true;
    }

    SharedRef<T> Copy() {
        SharedRef<T> ref;
        nn::os::LockMutex(&m_mutex);
        if (m_object != nullptr) {
            ++*m_count;
            ref.m_holder = this;
            ref.m_object = m_object;
            ref.m_count = m_count;
        }
        nn::os::UnlockMutex(&m_mutex);
        return ref;
    }

    bool IsSet() {
        nn::os::LockMutex(&m_mutex);
        const bool set = m_object != nullptr;
        nn::os::UnlockMutex(&m_mutex);
        return set;
    }

private:
    friend class SharedRef<T>;

    // Caller holds the mutex.
    static void DropLocked(T* object, u32* count) {
        if (count == nullptr) return;
        if (--*count == 0) {
            Delete(object);
            Free(count);
        }
    }

    void ReleaseRef(T* object, u32* count) {
        nn::os::LockMutex(&m_mutex);
        DropLocked(object, count);
        nn::os::UnlockMutex(&m_mutex);
    }

    nn::os::MutexType m_mutex{};
    T* m_object = nullptr;
    u32* m_count = nullptr;
};

template <typename T> void SharedRef<T>::Reset() {
    if (m_holder != nullptr) m_holder->ReleaseRef(m_object, m_count);
    m_holder = nullptr;
    m_object = nullptr;
    m_count = nullptr;
}

} // namespace sonk
