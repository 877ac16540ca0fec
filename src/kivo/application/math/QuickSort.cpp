#include "kivo/application/math/QuickSort.h"

#include <cstring>

namespace Kivo::Application {

namespace {

void SwapBytes(u8* a, u8* b, u32 size) {
    for (u32 i = 0; i < size; ++i) {
        const u8 t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

} // namespace

void QuickSort(QuickSortWork& work, void* base, u32 size, u32 count, SortCompare compare) {
    if (count < 2 || size == 0) return;
    u8* a = static_cast<u8*>(base);
    auto at = [a, size](i64 i) { return a + static_cast<u64>(i) * size; };
    i64 lo = 0;
    i64 hi = static_cast<i64>(count) - 1;
    u32 pending = 0;
    for (;;) {
        while (hi - lo > 10) {
            // The pivot is a position, not a value: swaps that move elements through it change
            // what the rest of the pass compares against.
            const u8* pivot = at((lo + hi) / 2);
            i64 i = lo;
            i64 j = hi;
            for (;;) {
                // The bounds only matter for a comparison that is not a consistent order.
                while (i < hi && compare(at(i), pivot) < 0)
                    ++i;
                while (j > lo && compare(pivot, at(j)) < 0)
                    --j;
                if (i >= j) break;
                SwapBytes(at(i), at(j), size);
                ++i;
                --j;
            }
            const i64 leftLo = lo, leftHi = i - 1;
            const i64 rightLo = j + 1, rightHi = hi;
            const i64 left = leftHi - leftLo + 1;
            const i64 right = rightHi - rightLo + 1;
            // Defer the larger part (the right one on a tie); go on with the smaller.
            const bool deferRight = right >= left;
            const i64 bigLo = deferRight ? rightLo : leftLo, bigHi = deferRight ? rightHi : leftHi;
            if (bigHi - bigLo + 1 >= 11 && pending < QuickSortWork::PendingRanges) {
                work.starts[pending] = static_cast<i32>(bigLo);
                work.ends[pending] = static_cast<i32>(bigHi);
                ++pending;
            }
            lo = deferRight ? leftLo : rightLo;
            hi = deferRight ? leftHi : rightHi;
        }
        if (pending == 0) break;
        --pending;
        lo = work.starts[pending];
        hi = work.ends[pending];
    }
    // Insertion pass: stable for equal elements.
    u8* temp = work.temporary;
    for (i64 k = 1; k < static_cast<i64>(count); ++k) {
        std::memcpy(temp, at(k), size);
        i64 m = k;
        while (m > 0 && compare(temp, at(m - 1)) < 0) {
            std::memcpy(at(m), at(m - 1), size);
            --m;
        }
        std::memcpy(at(m), temp, size);
    }
}

} // namespace Kivo::Application
