// Sound parameter files of any content, as each of the three kinds: the tables found and every
// label the reader hands out are read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kivo/framework/SoundData.h"

namespace {
volatile u64 g_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u64 sum = 0;
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::max_align_t> block((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
        u8* copy = reinterpret_cast<u8*>(block.data());
        if (size > 0) std::memcpy(copy, data, size);
        Kivo::Framework::SoundParamLayout layout;
        if (!Kivo::Framework::ReadSoundParamFile(copy, size, kind, &layout, nullptr)) continue;
        if (kind == 0 && layout.tables.size() == 3) {
            const auto& remap = layout.tables[2];
            const auto* pairs = static_cast<const Kivo::Framework::SoundRemapPair*>(remap.entries);
            for (i32 i = 0; pairs != nullptr && i < remap.count; ++i)
                sum += pairs[i].from + pairs[i].to;
        }
        for (const auto& [label, record] : layout.voices) {
            sum += std::strlen(label) + static_cast<u64>(record->cue);
            sum += std::strlen(reinterpret_cast<const char*>(record->label));
        }
    }
    g_sink = sum;
    return 0;
}
