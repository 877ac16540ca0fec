#pragma once
// The one entry through which game code reads a game file by id and index. The game file layer
// installs its reader here while it exists; without it every read fails and callers take their
// empty path.
#include "common/Types.h"

namespace Kivo::Platform {

struct GameFileRequest {
    u16 fileId = 0;
    u16 index = 0;
    u32 flags = 0;
    // The block format of the file (1 zip local entry, 2 LZ4 block, 0 raw bytes): the game's
    // packed files are zip entries.
    int format = 1;
};

// Called once with the file's size; answers the destination, or null to refuse the read.
using GameFileAllocate = void* (*)(u64 size, void* user);
// Called once the bytes are in the destination.
using GameFileReceive = void (*)(void* data, u64 size, void* user);
// Reads synchronously; true when the bytes were delivered.
using GameFileReader = bool (*)(const GameFileRequest& request, GameFileAllocate allocate, GameFileReceive receive,
                                void* user);

inline GameFileReader g_gameFileReader = nullptr;

inline void SetGameFileReader(GameFileReader reader) {
    g_gameFileReader = reader;
}

inline bool ReadGameFile(const GameFileRequest& request, GameFileAllocate allocate, GameFileReceive receive,
                         void* user) {
    return g_gameFileReader != nullptr && g_gameFileReader(request, allocate, receive, user);
}

// Reading a game file by name, beside the id-and-index entry. The bytes handed over are the
// file's packed entry as the layer keeps it (a zip local entry), its scrambling already undone.
using NamedGameFileReader = bool (*)(const char* name, u32 flags, GameFileAllocate allocate, GameFileReceive receive,
                                     void* user);

inline NamedGameFileReader g_namedGameFileReader = nullptr;

inline void SetNamedGameFileReader(NamedGameFileReader reader) {
    g_namedGameFileReader = reader;
}

// False without a reader or a name.
inline bool ReadNamedGameFile(const char* name, u32 flags, GameFileAllocate allocate, GameFileReceive receive,
                              void* user) {
    return g_namedGameFileReader != nullptr && name != nullptr && name[0] != '\0' &&
           g_namedGameFileReader(name, flags, allocate, receive, user);
}

} // namespace Kivo::Platform
