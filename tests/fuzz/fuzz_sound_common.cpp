// Common sound files of any content: the id-range records and bank chunks the reader finds are
// read whole, and every range is walked as the sound-id look-up walks it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kivo/framework/SoundData.h"

namespace {
volatile u64 g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read in place from a 16-aligned, writable copy, as the game loads it.
    std::vector<std::max_align_t> block((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
    u8* copy = reinterpret_cast<u8*>(block.data());
    if (size > 0) std::memcpy(copy, data, size);
    Kivo::Framework::CommonSoundLayout layout;
    if (!Kivo::Framework::ReadCommonSoundFile(copy, size, &layout, nullptr)) return 0;
    u64 sum = 0;
    for (i32 i = 0; i < layout.rangeCount; ++i) {
        const Kivo::Framework::SoundRangeRecord& r = layout.ranges[i];
        sum += static_cast<u64>(r.controller) + static_cast<u64>(r.cueBase) + r.first + r.end;
    }
    for (i32 b = 0; b < layout.bankCount; ++b) {
        const auto& bank = layout.banks[b];
        const u8* p = static_cast<const u8*>(bank.image);
        for (u64 k = 0; p != nullptr && k < bank.size; ++k)
            sum += p[k];
    }
    g_sink = sum;
    return 0;
}
