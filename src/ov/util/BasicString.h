#pragma once
// The framework's string: short texts live inside the object, longer ones in a block of the
// string's memory area (capacity rounded up to 16 bytes). Allocation never throws: when the
// area has no block the string keeps what it had.
#include <cstring>
#include <string_view>

#include "common/Types.h"
#include "ov/memory/Memory.h"

namespace Ov {

template <class CharT, Memory::MemorySpaces Area> class BasicString {
public:
    using value_type = CharT;
    // Units held inline, not counting the terminator (22 for char).
    static constexpr u32 InlineCapacity = 23 / sizeof(CharT) - 1;

    BasicString() { m_inline[0] = 0; }
    BasicString(const CharT* text) : BasicString() {
        if (text != nullptr) append(text, lengthOf(text));
    }
    BasicString(const CharT* text, u32 length) : BasicString() { append(text, length); }
    explicit BasicString(std::basic_string_view<CharT> text) : BasicString() {
        append(text.data(), static_cast<u32>(text.size()));
    }
    BasicString(const BasicString& other) : BasicString() { append(other.data(), other.size()); }
    BasicString(BasicString&& other) noexcept : BasicString() { takeFrom(other); }
    ~BasicString() { release(); }

    BasicString& operator=(const BasicString& other) {
        if (this != &other) {
            clear();
            append(other.data(), other.size());
        }
        return *this;
    }
    BasicString& operator=(BasicString&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }

    const CharT* data() const { return m_heap != nullptr ? m_heap : m_inline; }
    CharT* data() { return m_heap != nullptr ? m_heap : m_inline; }
    const CharT* c_str() const { return data(); }
    u32 size() const { return m_size; }
    u32 length() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Units that fit without growing, not counting the terminator.
    u32 capacity() const { return m_heap != nullptr ? m_heapCapacity - 1 : InlineCapacity; }
    bool isInline() const { return m_heap == nullptr; }
    std::basic_string_view<CharT> view() const { return {data(), m_size}; }
    CharT operator[](u32 i) const { return data()[i]; }

    void clear() {
        m_size = 0;
        data()[0] = 0;
    }

    // False when the area could not give the block; the string is then unchanged.
    bool reserve(u32 units) {
        if (units <= capacity()) return true;
        const u64 bytes = (static_cast<u64>(units + 1) * sizeof(CharT) + 15) & ~u64(15);
        void* block = Memory::Allocate(bytes, 16, Area, __FILE__, __LINE__);
        if (block == nullptr) return false;
        CharT* fresh = static_cast<CharT*>(block);
        std::memcpy(fresh, data(), (m_size + 1) * sizeof(CharT));
        if (m_heap != nullptr) Memory::Free(m_heap);
        m_heap = fresh;
        m_heapCapacity = static_cast<u32>(bytes / sizeof(CharT));
        return true;
    }

    bool append(const CharT* text, u32 count) {
        if (count == 0) return true;
        if (!reserve(grownCapacity(m_size + count))) return false;
        CharT* d = data();
        std::memmove(d + m_size, text, count * sizeof(CharT));
        m_size += count;
        d[m_size] = 0;
        return true;
    }
    bool append(const CharT* text) { return append(text, lengthOf(text)); }
    bool push_back(CharT c) { return append(&c, 1); }
    BasicString& operator+=(CharT c) {
        push_back(c);
        return *this;
    }
    BasicString& operator+=(const CharT* text) {
        append(text);
        return *this;
    }

    friend bool operator==(const BasicString& a, const BasicString& b) { return a.view() == b.view(); }
    friend bool operator==(const BasicString& a, const CharT* b) {
        return a.view() == std::basic_string_view<CharT>(b);
    }

private:
    static u32 lengthOf(const CharT* text) {
        u32 n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }

    // Grow geometrically once on the heap so appends one unit at a time stay linear.
    u32 grownCapacity(u32 needed) const {
        if (needed <= capacity() || m_heap == nullptr) return needed;
        const u32 doubled = capacity() * 2;
        return doubled > needed ? doubled : needed;
    }

    void release() {
        if (m_heap != nullptr) Memory::Free(m_heap);
        m_heap = nullptr;
        m_heapCapacity = 0;
        m_size = 0;
        m_inline[0] = 0;
    }

    void takeFrom(BasicString& other) {
        m_size = other.m_size;
        if (other.m_heap != nullptr) {
            m_heap = other.m_heap;
            m_heapCapacity = other.m_heapCapacity;
            other.m_heap = nullptr;
            other.m_heapCapacity = 0;
        } else {
            std::memcpy(m_inline, other.m_inline, sizeof m_inline);
        }
        other.m_size = 0;
        other.m_inline[0] = 0;
    }

    CharT* m_heap = nullptr;
    u32 m_heapCapacity = 0; // units of the heap block, terminator included
    u32 m_size = 0;
    CharT m_inline[InlineCapacity + 1];
};

// Framework strings take their storage from area 0 "sys" (a negative area id).
constexpr Memory::MemorySpaces StringArea = static_cast<Memory::MemorySpaces>(-2);
using String = BasicString<char, StringArea>;
using U32String = BasicString<char32_t, StringArea>;

} // namespace Ov
