#include "sonk/pool/BlockPool.h"

#include <cstring>
#include "sonk/core/Memory.h"

namespace sonk {
namespace {
struct Guard {
    explicit Guard(nn::os::MutexType* m) : mutex(m) { nn::os::LockMutex(mutex); }
    ~Guard() { nn::os::UnlockMutex(mutex); }
    nn::os::MutexType* mutex;
};

void* NextOf(void* element) {
    void* next;
    std::memcpy(&next, element, sizeof next);
    return next;
}
void SetNext(void* element, void* next) {
    std::memcpy(element, &next, sizeof next);
}
} // namespace

void BlockPool::Init() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
    m_buffer = nullptr;
    m_freeHead = nullptr;
    m_base = nullptr;
    m_stride = 0;
    m_count = 0;
    m_used = 0;
}

i32 BlockPool::Create(i32 elementSize, i32 count, i32 memoryTag, i32 alignment) {
    Guard g(&m_mutex);
    const i32 a = alignment > 8 ? alignment : 8;
    const i32 s = elementSize > 8 ? elementSize : 8;
    m_stride = (s + a - 1) / a * a;
    m_count = count;
    const std::size_t elements = count > 0 ? std::size_t(count) : 0;
    const std::size_t bytes = std::size_t(m_stride) * elements + std::size_t(a - 1);
    m_buffer = sonk::Alloc(bytes, memoryTag);
    if (m_buffer == nullptr) {
        m_freeHead = nullptr;
        m_base = nullptr;
        return -1;
    }
    std::memset(m_buffer, 0, bytes);
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(m_buffer);
    m_base = reinterpret_cast<u8*>((raw + std::uintptr_t(a - 1)) & ~std::uintptr_t(a - 1));
    m_freeHead = elements > 0 ? m_base : nullptr;
    for (std::size_t i = 0; i < elements; ++i) {
        u8* element = m_base + i * std::size_t(m_stride);
        SetNext(element, i + 1 < elements ? element + m_stride : nullptr);
    }
    return 0;
}

void* BlockPool::Alloc() {
    Guard g(&m_mutex);
    void* element = m_freeHead;
    if (element != nullptr) {
        m_freeHead = NextOf(element);
        ++m_used;
    }
    return element;
}

void BlockPool::Free(void* element) {
    if (element == nullptr) return;
    Guard g(&m_mutex);
    SetNext(element, m_freeHead);
    m_freeHead = element;
    --m_used;
}

i32 BlockPool::IndexOf(const void* element) const {
    Guard g(&m_mutex);
    if (m_stride == 0) return 0;
    return i32((static_cast<const u8*>(element) - m_base) / m_stride);
}

void BlockPool::Release() {
    Guard g(&m_mutex);
    if (m_buffer != nullptr) sonk::Free(m_buffer);
    m_buffer = nullptr;
    m_freeHead = nullptr;
}

void BlockPool::Destroy() {
    Release();
    nn::os::FinalizeMutex(&m_mutex);
}

i32 BlockPool::GetUsed() const {
    Guard g(&m_mutex);
    return m_used;
}

i32 BlockPool::CountFree() const {
    Guard g(&m_mutex);
    i32 n = 0;
    for (void* e = m_freeHead; e != nullptr; e = NextOf(e))
        ++n;
    return n;
}

} // namespace sonk
