#pragma once
// One save image in memory: a 64-byte header whose first word is the format version, then
// numbered blocks, each framed by a 16-byte header and a trailing guard, then an end record.
// The game and the system save each keep one; the save IO copies the finished image.
#include "common/Types.h"

namespace Kivo::Application {
struct SaveWriteStream;
}

namespace Kivo::Framework {

namespace SaveImage {
constexpr u32 HeaderSize = 64;
constexpr u32 BlockHeaderSize = 16;
constexpr u32 EndId = 0xFFFF;
constexpr u32 EndRecordSize = 16;
constexpr u32 EndMark = 0xDEADBEEF;
constexpr u64 Align4(u64 v) {
    return (v + 3) & ~u64(3);
}

// Where a walk over an image's blocks ended.
struct Block {
    const u8* payload = nullptr; // null when the block is absent
    u32 length = 0;              // payload bytes + 4 (the trailing guard)
    u32 guard = 0;
};
// Finds block `id` in the `size` bytes of `image`. A header, length or block that runs past
// the image, or an image without an end record, sets *damaged (when given); the block is
// then absent. The walk never leaves the image.
Block Find(const u8* image, u64 size, u32 id, bool* damaged = nullptr);
// Offset of the end record, or -1 when the walk runs past the image first.
i64 EndRecordOffset(const u8* image, u64 size);
// The next block guard: the running sum of one rand() per block, shared by every image.
u32 NextGuard();
} // namespace SaveImage

class SaveDataBase {
public:
    explicit SaveDataBase(u32 version) : formatVersion(version) {}
    SaveDataBase(const SaveDataBase&) = delete;
    SaveDataBase& operator=(const SaveDataBase&) = delete;
    ~SaveDataBase() { Release(); }

    // (Re)allocates a zeroed image of `capacity` bytes in `mainArea` with the version in its
    // header and the write position after it. The spare buffer is allocated only for an area
    // other than 20 and a non-zero size. False when an allocation fails (nothing is kept).
    bool Setup(const char* name, int mainArea, u32 capacity, int spareArea, u32 spareSize);
    // A stream from the write position to the end of the buffer.
    Kivo::Application::SaveWriteStream OpenStream();
    // Pads the stream to a 4-aligned image offset and opens block `id` there.
    void BeginChunk(u32 id, Kivo::Application::SaveWriteStream& stream);
    // Appends the guard copy, stores the length and moves the write position to the cursor.
    void EndChunk(Kivo::Application::SaveWriteStream& stream);
    // Pads to 4 and appends the end record at the write position.
    void WriteEndMark();
    // The payload of block `id` or null; `length` gets payload + 4. Bounded by the buffer.
    const u8* FindChunk(u32 id, u32* length, u32* guard) const;
    // Offset of the end record + 32; 0 when the image has no end record inside its buffer.
    u32 GetUsedSize() const;
    // Frees both buffers and clears every field but the version.
    void Release();
    // Takes a loaded image allocated with Ov::Memory::Allocate; the object frees it.
    void Adopt(void* buffer, u64 size);
    // The version word of the image's header, 0 without an image.
    u32 ImageVersion() const;

    u64 capacity = 0;
    u8* image = nullptr;
    u8* writePosition = nullptr;
    u8* openBlockHeader = nullptr;
    u64 openBlockStart = 0;
    u32 formatVersion = 0;
    void* mainBuffer = nullptr;
    void* spareBuffer = nullptr;
    u32 spareArea = 0;
    u32 spareSize = 0;
};

// The system image object, created at start-up.
extern SaveDataBase* g_systemSaveImage;

} // namespace Kivo::Framework
