#pragma once
// Page-aligned memory for thread and fiber stacks in tests.
#include <cstdlib>
#include <cstring>

#include "common/Types.h"

namespace nn_test {

class TestStack {
public:
    explicit TestStack(std::size_t size, std::size_t alignment = 0x1000)
        : m_size(size), m_data(static_cast<u8*>(std::aligned_alloc(alignment, RoundUp(size, alignment)))) {
        std::memset(m_data, 0, RoundUp(size, alignment));
    }
    ~TestStack() { std::free(m_data); }
    TestStack(const TestStack&) = delete;
    TestStack& operator=(const TestStack&) = delete;

    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool Contains(const void* p) const {
        auto* b = static_cast<const u8*>(p);
        return b >= m_data && b < m_data + m_size;
    }

private:
    static std::size_t RoundUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }
    std::size_t m_size;
    u8* m_data;
};

} // namespace nn_test
