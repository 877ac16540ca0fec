#pragma once
// The host's multimedia library: a container extractor and its data types over FFmpeg, with
// the calls and results the movie player relies on. Every allocation of the library itself
// goes through the allocator callbacks set with SetAllocator; none are set at start.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"

namespace nn::os {
struct EventType;
}

namespace movie {

enum Status : i32 {
    Status_Success = 0,
    Status_InvalidState = 0x1000,
    Status_OutOfMemory = 0x1002,
    Status_EndOfStream = 0x1008,
    Status_NullArgument = 0x100b,
    Status_TrackOutOfRange = 0x3000,
    Status_NoExtractor = 0x3003,
    Status_Unsupported = 0x4000,
    Status_ReadError = 0x4001,
};

// Sample flag of the last sample of a stream.
constexpr u32 BufferFlag_EndOfStream = 4;

using AllocateCallback = void* (*)(std::size_t size, std::size_t alignment, void* userData);
using FreeCallback = void (*)(void* block, void* userData);
using ReallocateCallback = void* (*)(void* block, std::size_t size, void* userData);

// Registers the allocator of the library; four nulls take it away again. Without one every
// allocation of the library fails.
void SetAllocator(AllocateCallback allocate, FreeCallback free, ReallocateCallback reallocate, void* userData);
bool HasAllocator();
void* Allocate(std::size_t size, std::size_t alignment);
void Free(void* block);
void* Reallocate(void* block, std::size_t size);

// The threads of the library may only run on these cores; advisory on the host.
void SetCoreMask(u64 mask);
u64 GetCoreMask();
int GetThreadPriority();

// How the library reads a movie: the caller's files, at any offset, from any thread.
class ClientStreamReader {
public:
    virtual ~ClientStreamReader() = default;
    virtual bool Open(const char* path, void** outHandle) = 0;
    // Bytes read, 0 on any failure.
    virtual u64 Read(void* handle, i64 offset, void* buffer, u64 length) = 0;
    virtual bool Close(void* handle) = 0;
    virtual void GetSize(void* handle, i64* outSize) = 0;
};

// Named values describing a track or a decoded frame.
class MediaData {
public:
    void SetInt32(const char* key, i32 value);
    void SetInt64(const char* key, i64 value);
    void SetString(const char* key, const std::string& value);
    void SetBytes(const char* key, std::vector<u8> value);
    bool FindInt32(const char* key, i32* out) const;
    bool FindInt64(const char* key, i64* out) const;
    bool FindString(const char* key, std::string* out) const;
    bool FindBytes(const char* key, std::vector<u8>* out) const;
    void Clear();

private:
    std::map<std::string, i64> ints_;
    std::map<std::string, std::string> strings_;
    std::map<std::string, std::vector<u8>> bytes_;
};

// A window on memory the caller owns: data in [Offset(), Offset() + Size()) of the capacity.
class Buffer {
public:
    void SetDataAndCapacity(void* data, u64 capacity);
    void SetRange(u64 offset, u64 size);
    u8* Data() const { return data_; }
    u64 Capacity() const { return capacity_; }
    u64 Offset() const { return offset_; }
    u64 Size() const { return size_; }

private:
    u8* data_ = nullptr;
    u64 capacity_ = 0;
    u64 offset_ = 0;
    u64 size_ = 0;
};

enum ContainerType : i32 {
    ContainerType_None = 0,
    ContainerType_Mp4 = 1,
    ContainerType_Matroska = 2,
    ContainerType_WebM = 3,
};

// The container a path names by its extension (from its last '.', compared lower-cased).
ContainerType ContainerTypeOf(const char* path);

// The mime type of a track: "video/avc", "video/x-vnd.on2.vp8", "video/x-vnd.on2.vp9", or
// another "video/..." / "audio/..." name the player does not play.
// Track formats carry "mime", "durationUs", and for video "width", "height" and "frame-rate";
// "codec-config" holds what a decoder of the track needs.
class Extractor {
public:
    explicit Extractor(ContainerType type);
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
    ~Extractor();

    // Opens `path` through `reader`, which must outlive the extractor (it closes the file when it
    // goes); Status_Unsupported for container type 0, or when the
    // file is not of the container type it was created for.
    Status SetDataSource(ClientStreamReader* reader, const char* path);
    Status GetTrackCount(i32* out) const;
    Status GetTrackConfiguration(i32 index, MediaData* out) const;
    // Only samples of selected tracks are handed out.
    Status SelectTrack(i32 index);
    // The track of the current sample; Status_EndOfStream past the last one.
    Status GetSampleTrackIndex(i32* out);
    // Copies the current sample to the buffer's start and sets its range; a sample larger than
    // the buffer gives Status_OutOfMemory and an empty range.
    Status Read(Buffer* buffer);
    // Microseconds.
    Status GetSampleTime(i64* out);
    Status Advance();

    struct State;

private:
    ContainerType type_;
    State* s_ = nullptr;
};

enum DecoderType : i32 {
    DecoderType_Avc = 1,
    DecoderType_Vp8 = 2,
    DecoderType_Vp9 = 3,
};

// Decoded frames come as NV12: a luma plane, then the interleaved chroma plane of half the
// size, at the offsets and the stride the output buffer's format gives ("nv12-y-offset",
// "nv12-y-stride", "nv12-uv-offset", "nv12-colorspace" 0 = BT.601).
constexpr i32 DecoderOutputFormat_Nv12 = 4;
// Decoded frames are copied out of the decoder into the caller's memory.
constexpr i32 DecoderMode_Copy = 1;

// Decodes one video track on a thread of its own. Compressed samples go into its input
// buffers, decoded frames come out of its output buffers; it signals the registered events
// when an input buffer frees up, when a frame is ready, when the frame format is first known
// or changes, and on a decoding error. A sample with BufferFlag_EndOfStream drains the
// decoder; an empty output buffer with that flag follows the last frame.
class Decoder {
public:
    static constexpr i32 InputBufferCount = 4;
    static constexpr i32 OutputBufferCount = 4;
    static constexpr u64 InputBufferSize = 1u << 20;

    Decoder(i32 type, i32 outputFormat, i32 mode, int priority);
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder();

    Status RegisterClientEvents(nn::os::EventType* inputAvailable, nn::os::EventType* outputAvailable,
                                nn::os::EventType* formatChanged, nn::os::EventType* error);
    // Takes a track format of the extractor ("codec-config", "width", "height", "frame-rate").
    Status Configure(const MediaData& format);
    Status Start();
    Status Stop();
    // "width", "height", "frame-rate" once the first frame decoded; before, the track's.
    Status GetOutputFormat(MediaData* out);

    // A free input buffer; `remaining` more are free. Status_EndOfStream when none is.
    Status AcquireInputBufferIndex(i32* index, i32* remaining);
    Status GetInputBuffer(i32 index, Buffer* out);
    Status SendInputBufferForDecode(i32 index, u64 offset, u64 size, i64 timeUs, u32 flags);

    // The oldest ready output buffer; `remaining` more are ready. Status_EndOfStream when none is.
    Status AcquireOutputBufferIndex(i32* index, i64* timeUs, u32* flags, i32* remaining);
    Status GetOutputBufferFormat(i32 index, MediaData* out);
    // Copies the frame into `out` (its capacity at least the frame's bytes) and sets its range.
    Status GetOutputBuffer(i32 index, Buffer* out);
    Status ReleaseOutputBufferIndex(i32 index);

    struct State;

private:
    State* s_ = nullptr;
};

} // namespace movie
