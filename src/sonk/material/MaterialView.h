#pragma once
// One material of a bank's "mtrl" chunk: the header {-, u16 header size, channels, codec,
// u16 material index, u32 rate, u32 loop start, u32 loop end, u32 data offset from the header's
// end, u32 data size, descrambling byte}, the codec extension and the encoded data.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"

namespace sonk {

enum MaterialCodec : u8 {
    kCodecPcm16 = 1,
    kCodecMsAdpcm = 2,
    kCodecHca = 7,
    kCodecOpus = 8,
};

struct MaterialInfo {
    DataRecord record;
    u16 headerSize = 0;
    u8 channels = 0;
    u8 codec = 0;
    u16 index = 0;
    u32 sampleRate = 0;
    u32 loopStart = 0, loopEnd = 0;
    u32 dataStart = 0; // from the record's start
    u32 dataSize = 0;
    u8 descramble = 0;
    // ADPCM
    i32 blockAlign = 0;
    i32 samplesPerBlock = 0;

    bool Loops() const { return loopStart < loopEnd; }
    DataRecord Extension() const { return record.At(headerSize); }
    // Sample frames of the data.
    u32 FrameCount() const;
};

// False, saying why, for a header or extension that does not hold, a layout no player can
// decode, or data that lies outside the record. Codec 7 is refused: its decoding is not built.
// When dataPresent is false (a streamed material's header) the data range is not checked.
bool ReadMaterial(const DataRecord& record, MaterialInfo* out, const char** why = nullptr, bool dataPresent = true);

// Why a codec-7 material of a bank in memory cannot play: its stream header (at the start of
// its data) goes through a codec-7 decoder, which names a damaged one; a sound one still
// cannot be decoded. Null for a material of another codec.
const char* RefuseCodec7Material(const DataRecord& record);

} // namespace sonk
