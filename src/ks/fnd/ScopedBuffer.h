#pragma once
#include "ks/fnd/UnCopyable.h"
#include "ks/memory/Allocation.h"

namespace ks {

// Deleter that releases a block by address.
struct free_ptr {
    void operator()(void* p) const { ks::memory::free(p); }
};

} // namespace ks

namespace ks::fnd {

// Owns one buffer and releases it with the deleter when it goes.
template <class T, class Deleter = ks::free_ptr> class ScopedBuffer : private UnCopyable {
public:
    ScopedBuffer() = default;
    explicit ScopedBuffer(T* buffer) : m_buffer(buffer) {}
    virtual ~ScopedBuffer() { reset(); }

    void reset(T* buffer = nullptr) {
        T* old = m_buffer;
        m_buffer = buffer;
        if (old != nullptr) Deleter()(old);
    }
    // Gives up ownership.
    T* release() {
        T* b = m_buffer;
        m_buffer = nullptr;
        return b;
    }
    T* get() const { return m_buffer; }
    T& operator[](std::size_t i) const { return m_buffer[i]; }
    explicit operator bool() const { return m_buffer != nullptr; }

private:
    T* m_buffer = nullptr;
};

} // namespace ks::fnd
