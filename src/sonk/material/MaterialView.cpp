#include "sonk/material/MaterialView.h"

#include "sonk/decode/OpusDecoderPool.h"
#include "sonk/material/MsAdpcm.h"

namespace sonk {
namespace {

bool Fail(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

} // namespace

u32 MaterialInfo::FrameCount() const {
    if (channels == 0) return 0;
    if (codec == kCodecPcm16) return dataSize / (u32(channels) * 2u);
    if (codec == kCodecMsAdpcm && blockAlign > 0) return dataSize / u32(blockAlign) * u32(samplesPerBlock);
    return 0;
}

bool ReadMaterial(const DataRecord& r, MaterialInfo* out, const char** why, bool dataPresent) {
    *out = MaterialInfo{};
    if (!r.Has(0, 29)) return Fail(why, "the material header is cut short");
    out->record = r;
    out->headerSize = r.U16(2);
    out->channels = r.U8(4);
    out->codec = r.U8(5);
    out->index = r.U16(6);
    out->sampleRate = r.U32(8);
    out->loopStart = r.U32(12);
    out->loopEnd = r.U32(16);
    out->dataSize = r.U32(24);
    out->descramble = r.U8(28);
    if (out->headerSize < 29 || !r.Has(0, out->headerSize)) return Fail(why, "the material header size is wrong");
    if (out->channels < 1 || out->channels > 8) return Fail(why, "the material has no channels or more than 8");
    if (out->sampleRate < 1000 || out->sampleRate > 192000)
        return Fail(why, "the material's sample rate is not usable");
    const u64 start = u64(out->headerSize) + r.U32(20);
    if (start > 0xFFFFFFFFu) return Fail(why, "the material's data lies outside it");
    out->dataStart = u32(start);
    if (dataPresent && !r.Has(out->dataStart, out->dataSize)) return Fail(why, "the material's data lies outside it");
    switch (out->codec) {
    case kCodecPcm16:
        if (out->Loops() && out->loopEnd >= out->FrameCount() && dataPresent)
            return Fail(why, "the material's loop ends past its data");
        return true;
    case kCodecMsAdpcm: {
        const DataRecord ext = out->Extension();
        if (!ext.Has(0, 16)) return Fail(why, "the ADPCM extension is cut short");
        out->blockAlign = ext.U16(4);
        out->samplesPerBlock = MsAdpcmSamplesPerBlock(out->blockAlign, out->channels);
        // A block without samples would divide every position by zero.
        if (out->samplesPerBlock < 2 || out->blockAlign < 7 * out->channels ||
            ((out->samplesPerBlock - 2) * out->channels) % 2 != 0)
            return Fail(why, "the ADPCM block holds no samples");
        if (out->Loops() && out->loopEnd >= out->FrameCount() && dataPresent)
            return Fail(why, "the material's loop ends past its data");
        return true;
    }
    case kCodecHca:
        return Fail(why, "codec-7 decoding is not built");
    case kCodecOpus: {
        OpusMaterial opus;
        if (!ReadOpusMaterial(r, &opus, why)) return false;
        return true;
    }
    default:
        return Fail(why, "the material's codec is unknown");
    }
}

} // namespace sonk
