#pragma once
#include "common/Types.h"

namespace ks::fnd {

// A reference count kept inside the object. The holder that drops the last reference
// deletes the object through its virtual destructor.
class IntrusiveRefCounter {
public:
    IntrusiveRefCounter() = default;
    virtual ~IntrusiveRefCounter() = default;

    IntrusiveRefCounter(const IntrusiveRefCounter&) = delete;
    IntrusiveRefCounter& operator=(const IntrusiveRefCounter&) = delete;

    void addReference() { ++m_refCount; }

    // Returns true when this call released the object.
    bool releaseReference() {
        if (--m_refCount == 0) {
            delete this;
            return true;
        }
        return false;
    }

    i32 getReferenceCount() const { return m_refCount; }

private:
    i32 m_refCount = 0;
};

// A holder of one reference; copies add a reference, destruction drops it.
template <class T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : m_ptr(p) {
        if (m_ptr != nullptr) m_ptr->addReference();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.m_ptr) {}
    RefPtr(RefPtr&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) {
        RefPtr(o).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        RefPtr(static_cast<RefPtr&&>(o)).swap(*this);
        return *this;
    }

    void reset() {
        T* p = m_ptr;
        m_ptr = nullptr;
        if (p != nullptr) p->releaseReference();
    }
    void swap(RefPtr& o) noexcept {
        T* t = m_ptr;
        m_ptr = o.m_ptr;
        o.m_ptr = t;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

} // namespace ks::fnd
