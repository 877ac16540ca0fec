#include "ks/text/TextObject.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text {

TextObject::~TextObject() {
    if (m_entries != nullptr) m_pool->free(m_entries);
}

void TextObject::operator delete(void* p) {
    ks::memory::free(p);
}

TextEntry* TextObject::append() {
    if (m_count == m_capacity) {
        const u32 capacity = m_capacity == 0 ? 32 : m_capacity * 2;
        void* block = m_pool != nullptr ? m_pool->allocate(u64{capacity} * sizeof(TextEntry), 8) : nullptr;
        if (block == nullptr) {
            truncated = true;
            return nullptr;
        }
        if (m_count != 0) std::memcpy(block, m_entries, u64{m_count} * sizeof(TextEntry));
        if (m_entries != nullptr) m_pool->free(m_entries);
        m_entries = static_cast<TextEntry*>(block);
        m_capacity = capacity;
    }
    return ::new (&m_entries[m_count++]) TextEntry();
}

} // namespace ks::text
