#pragma once
// The game's system save data: the option block and the fields behind it. Filled in with the
// save and load subsystem.
#include "common/Types.h"

namespace Kivo::Application {

struct SYSTEM_OPTION_DATA {
    u8 bytes[64] = {};
    void SetDefault() {
        for (u8& b : bytes)
            b = 0;
        bytes[0] = 1;
    }
};

struct SystemSaveData {
    SYSTEM_OPTION_DATA options;
    u8 block16[16] = {};
    u16 word255 = 0;
    u8 byteA = 0;
    u64 word64 = 0;
    u32 word32 = 0;
    u16 word16 = 0;
    u8 byteB = 0;
    u8 block512[512] = {};
    u8 block405[405] = {};
    char names[2][64] = {};
    u8 textLanguage = 0;
};

extern SystemSaveData* g_systemSaveData;

} // namespace Kivo::Application
