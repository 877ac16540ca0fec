#pragma once
// The game file layer, as far as the game main needs it: file table slots and their mount.
// Filled in (requests, read and decode threads) when the game file layer exists.
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/platform/FileTable.h"

namespace Kivo::Platform {

// The content directory behind "rom:/": the --data directory, or Data/ beside the executable.
std::string ContentDirectory();

class FileSystem {
public:
    static constexpr int TableSlotCount = 64;

    struct TableSlot {
        u16 flags = 0; // bit 0 loaded, bit 1 reserved, bit 3 mounted with the clear option
        i16 priority = 0;
        std::vector<u8> buffer;
        FileTableHeader header;
    };

    FileSystem();
    ~FileSystem();

    // Takes a free slot and loads "FileTable.bin" from `prefix` (the content directory when
    // null); the slot number, or -1 with the reason in LastError().
    int MountFileTable(const char* prefix);
    const std::string& LastError() const { return lastError; }
    // The file the last mount looked for.
    const std::string& LastPath() const { return lastPath; }

    u8 ready = 0;
    TableSlot tables[TableSlotCount];

private:
    std::string lastError;
    std::string lastPath;
};

extern FileSystem* g_fileSystem;

} // namespace Kivo::Platform
