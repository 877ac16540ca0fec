#pragma once
// Reading a game file by name, beside the id-and-index entry. The game file layer installs its
// reader here; until it does, every read fails. The bytes handed over are the file's packed
// entry as the layer keeps it (a zip local entry), its scrambling already undone.
#include "common/Types.h"
#include "kivo/platform/GameFileRead.h"

namespace Kivo::Application {

using BgNamedFileReader = bool (*)(const char* name, u32 flags, Kivo::Platform::GameFileAllocate allocate,
                                   Kivo::Platform::GameFileReceive receive, void* user);

inline BgNamedFileReader g_bgNamedFileReader = nullptr;

inline void SetBgNamedFileReader(BgNamedFileReader reader) { g_bgNamedFileReader = reader; }

inline bool ReadNamedGameFile(const char* name, u32 flags, Kivo::Platform::GameFileAllocate allocate,
                              Kivo::Platform::GameFileReceive receive, void* user) {
    return g_bgNamedFileReader != nullptr && name != nullptr && name[0] != '\0' &&
           g_bgNamedFileReader(name, flags, allocate, receive, user);
}

} // namespace Kivo::Application
