#pragma once
// The save files: a container of typed entries, each with an MD5 digest of its plain data and
// the data stored scrambled. Images are assembled in and parsed from memory (the save IO's
// work buffer); SaveFileStorage.h moves them to and from "SAVE_DATA:/".
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace Ov::IO {

// Result words of the save operations.
enum class SaveIoError : u32 {
    Success = 0,
    NotFound = 2,    // the file or storage entry does not exist
    Broken = 3,      // wrong magic, too large, a required entry missing, digest mismatch
    StorageFull = 4, // while creating or writing
    Other = 6,       // any other failure of opening, creating or writing
};

// One entry's data as passed to and from the operations. `owned` is set by the loads when they
// allocated `data`; the requester then frees it by address.
struct SaveEntryBuffer {
    void* data = nullptr;
    u32 size = 0;
    u8 owned = 0;
};

// The argument of game saves and game loads. When saving, an info entry with null `data` is
// left out and `body` is always written; a load fills `body`, `info2` and `info3`.
struct GameSaveData {
    u32 slot = 0;
    u32 capacity = 0; // the size with which a missing file is created
    SaveEntryBuffer info2;
    SaveEntryBuffer info3;
    SaveEntryBuffer info4;
    SaveEntryBuffer body;
};

struct SystemSaveData {
    u32 capacity = 0;
    u32 version = 0; // stored as the four-byte kind-0 entry
    const void* data = nullptr;
    u32 size = 0;
};

struct SystemLoadData {
    u64 reserved = 0; // left alone
    SaveEntryBuffer body;
    u8* resetFlag = nullptr; // cleared before reading when set
};

// Kinds 2, 3 and 4 of a game file; null when absent.
struct LoadGameInfoResult {
    SaveEntryBuffer* info2 = nullptr;
    SaveEntryBuffer* info3 = nullptr;
    SaveEntryBuffer* info4 = nullptr;
};

enum SaveEntryKind : u32 {
    SaveEntryKind_SystemVersion = 0,
    SaveEntryKind_Body = 1,
    SaveEntryKind_Info2 = 2,
    SaveEntryKind_Info3 = 3,
    SaveEntryKind_Info4 = 4,
};

namespace SaveFile {

inline constexpr u8 Magic[16] = {'S',  'A',  'V',  'E',  'D',  'A',  'T',  'A',
                                 0xCA, 0xE4, 0xD7, 0x3B, 0xA3, 0xEF, 0x66, 0xD0};
constexpr u32 CountOffset = 16;
constexpr u32 HeaderSize = 60; // magic, count, 40 reserved bytes
constexpr u32 EntryHeaderSize = 84;
constexpr u32 EntryTypeBase = 0x10000000;
constexpr u32 EntryKindMax = 4;
constexpr u32 FlagWritten = 1;
constexpr u32 FlagDigest = 2;
// The whole file is assembled in, or read into, the save IO's 4 MiB work buffer; entries of
// this size or more are refused.
constexpr u32 WorkBufferSize = 4u * 1024 * 1024;
constexpr u32 EntrySizeLimit = 4u * 1024 * 1024;
constexpr u32 GameSlotCount = 102;

// Entry header fields (offsets from the entry's start).
constexpr u32 EntryTypeOffset = 0;
constexpr u32 EntryFlagsOffset = 8;
constexpr u32 EntrySizeOffset = 12;
constexpr u32 EntryDistanceOffset = 16;
constexpr u32 EntryDigestOffset = 20;

// 84 + size rounded up to a multiple of 4.
constexpr u64 entryDistance(u64 size) {
    return (EntryHeaderSize + size + 3) & ~u64(3);
}

// Paths are "SAVE_DATA:/" + prefix + eight-digit number + ".SAV".
constexpr const char* MountName = "SAVE_DATA";
constexpr const char* Root = "SAVE_DATA:/";
constexpr const char* GamePrefix = "GAME-";
constexpr const char* SystemPrefix = "SYSTEM-";
constexpr u32 PathCapacity = 64;

struct Path {
    char text[PathCapacity];
};
Path makePath(const char* prefix, u32 number);
Path gamePath(u32 slot);
Path systemPath();

// A directory entry name "GAME-<decimal>...": the part between "GAME-" and the first "." must
// be a complete decimal number that fits 32 bits.
bool parseGameFileName(const char* name, u32& slot);

} // namespace SaveFile

// One entry found in an image. `data` points into the image (scrambled).
struct SaveFileEntry {
    u32 offset = 0;
    u32 type = 0;
    u32 flags = 0;
    u32 size = 0;
    u32 distance = 0;
    u8 digest[16] = {};
    const u8* data = nullptr;
};

// Assembles an image into caller memory.
class SaveFileWriter {
public:
    SaveFileWriter(u8* buffer, u32 capacity);

    // Writes the file header with a count of 0. False when the buffer cannot hold it.
    bool begin();
    // Appends one entry: header with digest, scrambled data, flags and distance; increments
    // the count. False, with nothing appended, when the entry does not fit the buffer or is at
    // least EntrySizeLimit bytes.
    bool addEntry(u32 kind, const void* data, u32 size);

    u32 getSize() const { return m_size; }
    u32 getEntryCount() const;
    // Set once any begin or addEntry failed.
    bool failed() const { return m_failed; }

private:
    u8* m_buffer;
    u32 m_capacity;
    u32 m_size = 0;
    bool m_failed = false;
};

enum class SaveFileFindResult { Found, Absent, Broken };

// Reads entries of an image of `length` bytes, never beyond them.
class SaveFileReader {
public:
    SaveFileReader(const u8* image, u64 length) : m_image(image), m_length(length) {}

    bool hasMagic() const;
    u32 getEntryCount() const;
    // Walks from the first entry over at most the entry count; a type outside the entry kinds
    // ends the walk (absent). An entry whose header or data reaches beyond the image, or
    // whose distance would not move past its header, makes the image broken.
    // `why`, when given, names the check a broken image failed.
    SaveFileFindResult find(u32 kind, SaveFileEntry& entry, const char** why = nullptr) const;
    // What is wrong with an image that has no save file's mark.
    const char* markFault() const;

    // Copies the data into `destination` (entry.size bytes), unscrambles it and checks the
    // digest. False for a null destination or a mismatch.
    static bool decode(const SaveFileEntry& entry, void* destination);

private:
    const u8* m_image;
    u64 m_length;
};

// Image assembly for the two files. Other (6) when the image would not fit `capacity`: nothing
// is written then.
SaveIoError assembleGameImage(u8* buffer, u32 capacity, const GameSaveData& game, u32& length);
SaveIoError assembleSystemImage(u8* buffer, u32 capacity, const SystemSaveData& system, u32& length);

// Parsing into buffers allocated from `pool` (alignment 16); each filled buffer has `owned`
// set and the caller frees it by address, also after a failure. Broken (3) on any failure, with
// `why` (when given) naming the check that failed.
SaveIoError parseGameImage(const u8* image, u64 length, GameSaveData& game, ks::memory::MemoryPool* pool,
                           const char** why = nullptr);
SaveIoError parseSystemImage(const u8* image, u64 length, SystemLoadData& system, ks::memory::MemoryPool* pool,
                             const char** why = nullptr);

// Kinds 2, 3 and 4 in this order, each into a buffer of `pool` (held in `storage`); `result`
// points at the kinds found. On a failure every buffer is freed and `result` is all null.
SaveIoError parseGameInfoImage(const u8* image, u64 length, SaveEntryBuffer (&storage)[3], LoadGameInfoResult& result,
                               ks::memory::MemoryPool* pool, const char** why = nullptr);
// Frees the buffers of parseGameInfoImage.
void releaseGameInfo(SaveEntryBuffer (&storage)[3]);

} // namespace Ov::IO
