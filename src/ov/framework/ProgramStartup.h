#pragma once
// Sizes used by the program entry.
#include "common/Types.h"

namespace Ov {

// The C heap's block.
constexpr u64 CHeapBlockSize = 0x1000000;

// The process heap: what is available beyond what is used, rounded down to 2 MiB. Nothing when
// more is used than is available.
constexpr u64 ProgramHeapSize(i64 totalAvailable, u64 totalUsed) {
    if (totalAvailable <= 0 || static_cast<u64>(totalAvailable) <= totalUsed) return 0;
    return (static_cast<u64>(totalAvailable) - totalUsed) & ~u64(0x1FFFFF);
}

} // namespace Ov
