#pragma once
// The game's general in-place sort: partitioning with an explicit stack of pending ranges while
// a range holds more than 11 elements, then one insertion pass over the whole array.
#include "common/Types.h"

namespace Kivo::Application {

// Negative: the first element sorts before the second.
using SortCompare = int (*)(const void* a, const void* b);

// Twelve range starts, twelve range ends, then room for one element (the temporary).
struct QuickSortWork {
    static constexpr u32 PendingRanges = 12;
    i32 starts[PendingRanges];
    i32 ends[PendingRanges];
    u8* temporary;
};

// Sorts `count` elements of `size` bytes at `base`; `work.temporary` holds `size` bytes. Lists
// of fewer than 45,056 elements never need more than the twelve pending ranges; a longer one
// that would is finished by the insertion pass.
void QuickSort(QuickSortWork& work, void* base, u32 size, u32 count, SortCompare compare);

} // namespace Kivo::Application
