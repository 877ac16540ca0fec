#pragma once
#include "nn/Result.h"

namespace nn::os {

// Failures reported by the host's OS services (module 3).
constexpr int ResultModuleOs = 3;
constexpr Result ResultInvalidParameter() {
    return Result(ResultModuleOs, 1);
}
constexpr Result ResultInvalidAlignment() {
    return Result(ResultModuleOs, 2);
}
constexpr Result ResultOutOfMemory() {
    return Result(ResultModuleOs, 3);
}
constexpr Result ResultOutOfResource() {
    return Result(ResultModuleOs, 4);
}

} // namespace nn::os
