#pragma once
// The codec-7 decoder's container: library registration, the work area the caller provides,
// header acceptance, block intake, the skip and length window and the decode states. The
// block decoding itself (bit-stream unpacking, dequantisation and the inverse transform) is
// not built: a decode call on an accepted block answers kHcaUnsupported, and the engine refuses
// codec-7 materials before they reach a decoder.
#include "common/Types.h"

namespace sonk {

enum HcaResult : i32 {
    kHcaOk = 0,
    kHcaBadArgument = 1,   // null decoder or inconsistent arguments
    kHcaBadCount = 2,      // channel count (create) or output request (decode)
    kHcaNoLibrary = 5,     // no registration yet
    kHcaNoHeader = 6,      // no header accepted yet
    kHcaWorkArea = 7,      // no work area, or too small
    kHcaLayout = 8,        // the layout passes the work area's end
    kHcaNeedData = 9,      // more bytes are needed
    kHcaNotHere = 10,      // not a header or block here: skip the consumed count
    kHcaUnsupported = 11,  // a valid header this decoder cannot decode
};

constexpr i32 kHcaMaxChannels = 16;
constexpr i32 kHcaSubframeSamples = 128;

struct HcaStreamInfo {
    i32 channels = 0;
    i32 sampleRate = 0;
    u32 blockCount = 0;
    u16 muteHead = 0, muteTail = 0;
    u32 loopStartBlock = 0, loopEndBlock = 0;
    u16 loopValueA = 0, loopValueB = 1024;
    u16 headerSize = 0, blockSize = 0;
    u8 minResolution = 0, maxResolution = 0;
    u8 totalBands = 0, baseBands = 0, stereoBands = 0, bandsPerGroup = 0, groupCount = 0;
    u8 trackCount = 1, channelConfig = 0;
    u16 cipherType = 0;
    f32 volume = 1.0f;
};

struct HcaDecoder;

// The first registration initialises the library; a release leaves it usable.
void RegisterHcaLibrary();
void ReleaseHcaLibrary();
bool HcaLibraryRegistered();

// 376 + c x 1824 bytes, plus c x 1576 unless compact; 0 for a channel count outside 1-16.
i32 HcaWorkAreaSize(i32 channels, bool compact);

i32 CreateHcaDecoder(i32 channels, bool compact, void* workArea, i32 workAreaSize, HcaDecoder** out);
// Clears and detaches every channel's extra buffer.
i32 CloseHcaDecoder(HcaDecoder* decoder);

// The header or block may wrap a ring buffer: first piece, then second. consumed is set for
// results 0 and 10 (and 0 otherwise).
i32 SubmitHcaHeader(HcaDecoder* decoder, const u8* first, i32 firstLength, const u8* second, i32 secondLength,
                    i32* consumed);
i32 SubmitHcaBlock(HcaDecoder* decoder, const u8* first, i32 firstLength, const u8* second, i32 secondLength,
                   i32* consumed);

// One subframe step. Without a block (or once the output window is used up) it writes nothing
// and answers 0; an accepted block answers kHcaUnsupported and leaves decoder and outputs alone.
i32 DecodeHca(HcaDecoder* decoder, f32* const* outputs, i32 outputCount, i32 capacity, i32* written);

// Samples to skip before output starts and samples to output; both 0 or more.
i32 SetHcaWindow(HcaDecoder* decoder, i64 skip, i64 length);

i32 GetHcaBlockInfo(const HcaDecoder* decoder, u32* blockCount, u16* muteHead, u16* muteTail);
i32 GetHcaLoopInfo(const HcaDecoder* decoder, u32* loopStartBlock, u16* loopValueA, u32* loopEndBlock,
                   u16* loopValueB);
// The whole header as accepted; 6 before.
i32 GetHcaStreamInfo(const HcaDecoder* decoder, HcaStreamInfo* out);

// No samples left to output and the block used up.
bool HcaFinished(const HcaDecoder* decoder);
// No block, or the block used up.
bool HcaNeedsBlock(const HcaDecoder* decoder);
// 0 no block, 1 block accepted, 2-9 subframe (state - 2) next, 11 block used up; -1 for null.
i32 HcaDecodeState(const HcaDecoder* decoder);

} // namespace sonk
