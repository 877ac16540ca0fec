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

} // namespace movie
