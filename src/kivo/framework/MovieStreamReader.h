#pragma once
// How the multimedia library reaches the game: it reads the movie file through a
// StreamReader, and it allocates through the one live Allocator, from the memory area "movie".
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/Types.h"
#include "nn/movie/Movie.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

// Serves one open file at a time: every call after Open checks the handle against its own.
class StreamReader final : public movie::ClientStreamReader {
public:
    StreamReader() = default;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader() override;

    bool Open(const char* path, void** outHandle) override;
    u64 Read(void* handle, i64 offset, void* buffer, u64 length) override;
    bool Close(void* handle) override;
    void GetSize(void* handle, i64* outSize) override;

private:
    struct Handle;
    Handle* handle_ = nullptr;
    i64 size_ = 0;
};

// At most one is live; while it lives the library allocates through it.
class Allocator {
public:
    Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;
    virtual ~Allocator();

    virtual void* Reallocate(void* block, u64 size) = 0;
    virtual void* Allocate(u64 size, u64 alignment) = 0;
    virtual void Free(void* block) = 0;

    static Allocator* GetInstance();
};

// The library's allocator over a memory area (the movie decoder uses "movie").
class SystemMemoryAllocator final : public Allocator {
public:
    explicit SystemMemoryAllocator(Ov::Memory::MemorySpaces area) : area(area) {}
    ~SystemMemoryAllocator() override;

    void* Allocate(u64 size, u64 alignment) override;
    void Free(void* block) override;
    // A failed reallocation keeps the old block (the library still owns it) and gives null.
    void* Reallocate(void* block, u64 size) override;

    Ov::Memory::MemorySpaces area;

private:
    // The pools do not tell a block's size, so the sizes of the blocks handed out are kept.
    std::mutex sizesLock_;
    std::unordered_map<void*, u64> sizes_;
};

// The video track of a movie file as the player picks it: the first "video/" track, of a type
// it plays (`videoType` 1 AVC, 2 VP8, 3 VP9).
struct MovieVideoTrack {
    i32 trackCount = 0;
    i32 track = -1;
    i32 videoType = 0;
    std::string mime;
    i32 width = 0;
    i32 height = 0;
    i32 frameRate = 0;
    i64 durationUs = 0;
};

// The player's video type of a mime type (compared case-insensitively), 0 for none it plays.
i32 MovieVideoTypeOf(const std::string& mime);

// Opens `path` ("rom:/" and the content path) through the library with a reader of its own:
// Status_NullArgument without a path, Status_Unsupported for a container the extension does
// not name or a file without a video track of a type the player plays, Status_TrackOutOfRange
// for a file without tracks. Needs the library's allocator.
movie::Status FindMovieVideoTrack(const char* path, MovieVideoTrack* out);

} // namespace Kivo::Framework
