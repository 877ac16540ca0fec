#pragma once
// File tables: the map from (file id, index) and from path hashes to the named files under the
// data root, with each file's size. One mounted table lives in one slot of the file layer.
#include <string>

#include "common/Types.h"

namespace Kivo::Platform {

struct FileTableHeader {
    static constexpr u32 Size = 0x44;
    static constexpr u32 HashRecordSize = 8;
    static constexpr u32 EntrySize = 24;
    static constexpr u32 RangeRecordSize = 8;

    u16 hashCount = 0;
    u16 entryCount = 0;
    u32 dataOffset = 0;
    u32 stringOffset = 0;
};

// The name the game main mounts, and the variant nothing mounts yet.
inline constexpr const char* FileTableName = "FileTable.bin";
inline constexpr const char* FileTableEdatName = "FileTable.EDAT";

// Reads the header and checks that the hash list, the entries, each entry's range records and
// the element and string offsets lie inside `size` bytes. False with the reason in `why`.
bool ParseFileTableHeader(const u8* bytes, u64 size, FileTableHeader* out, std::string* why);

// ParseFileTableHeader, then every range's elements, every element's name reference and name
// (zero-terminated inside the table) and a kind-0 size after its name: a table that passes can
// be resolved without reading outside it.
bool ValidateFileTable(const u8* bytes, u64 size, FileTableHeader* out, std::string* why);

// FNV-1 over the bytes of a path up to its zero, each byte sign-extended.
u32 FileTablePathHash(const char* path);

// Bytes per element record of a range kind (bits 29-31 of the range's element word).
u32 FileTableElementSize(u32 kind);

// One mounted table (a slot of the file layer). The section pointers point into `buffer`.
class FileTable {
public:
    enum Flags : u16 {
        FlagLoaded = 0x1,
        FlagReserved = 0x2,
        FlagEdat = 0x4,
        FlagCleared = 0x8,
    };

    struct Element {
        const char* name = nullptr;
        i32 size = 0;
    };

    struct HashRecord {
        u32 hash = 0;
        u16 fileId = 0;
        u16 index = 0;
    };

    // The slot in its empty form; frees a held buffer.
    void Clear();
    // Loads "FileTable.bin" ("FileTable.EDAT" with `edat`) from the data root, behind `prefix`
    // when one is given, through the file layer. A table that fails its checks is refused with
    // the reason in `why`; the slot is then empty.
    bool Load(const char* prefix, bool clear, bool edat, u16 priority, std::string* why = nullptr);
    // Takes a table already in memory (a copy is kept); the same checks as Load.
    bool LoadFromMemory(const u8* bytes, u64 size, bool clear, u16 priority, std::string* why = nullptr);

    // The element of (fileId, index), or false when this table does not answer: no entry for
    // the id, a disabled entry, or no range holding the index.
    bool Find(u16 fileId, u16 index, Element* out) const;
    // The hash record of a path hash among the whole hash list (slot order look-up of Open).
    bool FindHash(u32 hash, HashRecord* out) const;
    // Within the entry of fileId, the record of this file whose hash matches.
    bool FindName(u16 fileId, u32 hash, HashRecord* out) const;

    bool IsLoaded() const { return (flags & FlagLoaded) != 0; }

    u16 flags = 0;
    i16 priority = 0;
    u8* buffer = nullptr;
    u64 size = 0;
    i32 hashCount = 0;
    i32 entryCount = 0;
    const u8* hashes = nullptr;
    u8* entries = nullptr;
    const u8* ranges = nullptr;
    const u8* data = nullptr;
    const u8* strings = nullptr;

private:
    const u8* FindEntry(u16 fileId) const;
    bool Adopt(u8* bytes, u64 size, bool clear, u16 priority, std::string* why);
};

} // namespace Kivo::Platform
