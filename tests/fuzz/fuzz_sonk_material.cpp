// Materials of any content: the header and codec extension reader, then for an ADPCM material
// its blocks through the decoder as a material player hands them over, buffer after buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sonk/material/MaterialView.h"
#include "sonk/material/MsAdpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sonk::DataRecord record(data, static_cast<u32>(size));
    sonk::MaterialInfo info;
    const char* why = nullptr;
    // A streamed header leaves its data out.
    sonk::ReadMaterial(record, &info, &why, false);
    if (!sonk::ReadMaterial(record, &info, &why) || info.codec != sonk::kCodecMsAdpcm) return 0;
    info.FrameCount();
    std::vector<i16> out(std::size_t(info.samplesPerBlock) * info.channels * 2);
    const u8* src = record.Data() + info.dataStart;
    i32 left = static_cast<i32>(info.dataSize);
    while (left > 0) {
        i32 used = 0;
        const i32 n = sonk::DecodeMsAdpcm(src, left, out.data(), static_cast<i32>(out.size() * 2), info.blockAlign,
                                          info.channels, &used);
        if (n <= 0 || used <= 0) break;
        src += used;
        left -= used;
    }
    return 0;
}
