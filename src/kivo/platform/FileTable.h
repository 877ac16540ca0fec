#pragma once
// The file table's header: which sections a table file holds and whether they fit in it.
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

// The name the game main mounts.
inline constexpr const char* FileTableName = "FileTable.bin";

// Reads the header and checks that the hash list, the entries, each entry's range records and
// the element and string offsets lie inside `size` bytes. False with the reason in `why`.
bool ParseFileTableHeader(const u8* bytes, u64 size, FileTableHeader* out, std::string* why);

} // namespace Kivo::Platform
