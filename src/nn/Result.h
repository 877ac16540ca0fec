#pragma once
#include "common/Types.h"

namespace nn {

// A platform result: module in the low 9 bits, description above it. 0 is success.
class Result {
public:
    constexpr Result() = default;
    constexpr explicit Result(u32 raw) : m_raw(raw) {}
    constexpr Result(int module, int description)
        : m_raw(static_cast<u32>(module & 0x1FF) | (static_cast<u32>(description) << 9)) {}

    constexpr bool IsSuccess() const { return m_raw == 0; }
    constexpr bool IsFailure() const { return m_raw != 0; }
    constexpr int GetModule() const { return static_cast<int>(m_raw & 0x1FF); }
    constexpr int GetDescription() const { return static_cast<int>(m_raw >> 9); }
    constexpr u32 GetInnerValueForDebug() const { return m_raw; }
    constexpr bool operator==(const Result& o) const { return m_raw == o.m_raw; }

private:
    u32 m_raw = 0;
};

constexpr Result ResultSuccess() { return Result(); }

} // namespace nn
