#pragma once
// Opus materials and the six decoders of "SonkDecodeThread": a voice takes a decoder, queues
// blocks of packets into it, reads interleaved 16-bit PCM out of it and hands it back. The
// decoder handles the stream's pre-skip and a sample-exact loop with a short cross-fade.
#include "common/Types.h"
#include "sonk/config/ConfigRecord.h"
#include "sonk/core/ResultCode.h"

namespace sonk {

// The material record: its header and the codec block it points to.
struct OpusMaterial {
    u32 codecOffset;
    u32 layoutChannels;
    u32 loopStart;
    u32 loopEnd;
    u32 channels;
    i32 frameSize; // bytes of one frame behind its 8-byte packet header
    u32 sampleRate;
    i32 preSkip;

    bool Loops() const { return loopStart < loopEnd; }
    i32 FrameSamples() const;                          // F: samples in 20 ms
    i32 DecodedFrameBytes() const;                     // P = F x channels x 2
    i32 PacketStride() const { return frameSize + 8; } // S
};

// False, saying why, for a record whose fields lie outside it or whose frame size, channel
// count or rate libopus cannot decode.
bool ReadOpusMaterial(const DataRecord& record, OpusMaterial* out, const char** why = nullptr);

// Told when the decoder is done with a queued block.
class OpusDecoderOwner {
public:
    virtual ~OpusDecoderOwner() = default;
    virtual void OnInputConsumed(u64 value) = 0;
};

enum OpusInputFlags : u32 {
    kOpusInputLoopRestart = 1, // the block starts at the loop-restart packet
    kOpusInputLast = 4,        // the stream's last block
};

enum OpusDecoderState : i32 {
    kOpusFree = 0,
    kOpusRunning = 1,
    kOpusStalled = 2,
    kOpusDraining = 3,
    kOpusInputFinished = 4,
    kOpusReleasing = 5,
};

struct OpusDecoderSlot;
inline constexpr i32 kOpusDecoderCount = 6;

ResultCode StartDecodeThread(i32 priority, i32 coreMask);
void StopDecodeThread();
bool IsDecodeThreadRunning();

ResultCode AcquireOpusDecoder(OpusDecoderSlot** out, const DataRecord& material, OpusDecoderOwner* owner);
// Before any input: the data will begin at the packet GetOpusStartOffset gives for `sample`,
// and decoding is to be heard from `sample` on (one packet of the decoder's warm-up ahead).
// How many more blocks QueueOpusInput takes now (0 to 2).
i32 GetOpusInputRoom(OpusDecoderSlot* decoder);
ResultCode StartOpusAt(OpusDecoderSlot* decoder, u32 sample);
i64 GetOpusStartOffset(const OpusMaterial& material, u32 sample);
ResultCode QueueOpusInput(OpusDecoderSlot* decoder, const void* data, u32 size, u32 flags, u64 value);
// Bytes written; ended reports that the stream is over.
i32 ReadOpusPcm(OpusDecoderSlot* decoder, void* destination, i32 bytes, bool* ended);
void ReleaseOpusDecoder(OpusDecoderSlot* decoder);
i32 GetOpusDecoderState(const OpusDecoderSlot* decoder);

i32 GetOpusPacketSize(const OpusMaterial& material);
// Byte offset of the packet the data is fed again from at each loop; -1 without a loop.
i64 GetOpusLoopOffset(const OpusMaterial& material);

} // namespace sonk
