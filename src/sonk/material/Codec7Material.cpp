// Kept apart from the material reader so that bank registration, which names unplayable
// materials, needs only the codec-7 container.
#include "sonk/core/Memory.h"
#include "sonk/decode/HcaDecoder.h"
#include "sonk/material/MaterialView.h"

namespace sonk {

const char* RefuseCodec7Material(const DataRecord& r) {
    if (!r.Has(0, 29) || r.U8(5) != kCodecHca) return nullptr;
    const u32 headerSize = r.U16(2);
    const u64 start = u64(headerSize) + r.U32(20);
    const u32 size = r.U32(24);
    if (headerSize < 29 || start > 0xFFFFFFFFu || !r.Has(u32(start), size) || size == 0)
        return "its codec-7 data lies outside it";
    const i32 channels = r.U8(4) >= 1 && r.U8(4) <= kHcaMaxChannels ? r.U8(4) : kHcaMaxChannels;
    const i32 workSize = HcaWorkAreaSize(channels, false);
    void* work = AllocAligned(8, std::size_t(workSize), kMemTagDecoder);
    if (work == nullptr) return "no memory to check its codec-7 stream header";
    const char* why = "codec-7 decoding is not built";
    HcaDecoder* decoder = nullptr;
    const i32 created = CreateHcaDecoder(channels, false, work, workSize, &decoder);
    if (created != kHcaOk) {
        why = "codec-7 decoding is not built (no codec-7 decoder could be made to check it)";
    } else {
        i32 consumed = 0;
        const u8* data = static_cast<const u8*>(r.Data()) + start;
        const i32 length = size > 0x7FFFFFFFu ? 0x7FFFFFFF : i32(size);
        switch (SubmitHcaHeader(decoder, data, length, nullptr, 0, &consumed)) {
        case kHcaOk:
            break;
        case kHcaNeedData:
            why = "its codec-7 stream header is cut short";
            break;
        case kHcaNotHere:
            why = "its codec-7 stream header is damaged";
            break;
        default:
            why = "its codec-7 stream header is sound but asks for more than its material gives (channels, "
                  "block size) or for resolutions other than 1 to 15";
            break;
        }
        CloseHcaDecoder(decoder);
    }
    FreeAligned(work);
    return why;
}

} // namespace sonk
