#pragma once
// The game's system save data: the player settings that outlive a game (the option block with
// the control assignment, names, language) and the list of components told when they change.
#include "common/Types.h"
#include "kivo/application/core/KeyAssignment.h"
#include "kivo/application/core/SystemSaveDataEvent.h"

namespace Kivo::Application {

struct SYSTEM_OPTION_DATA {
    // Offsets of the bytes other components read.
    enum : int {
        Volume0 = 7,
        VoiceSetting = 11,
        VoiceOption = 12,
        PointerSpeed = 26,
        ScreenHeight = 44,
        ScreenWidth = 46,
        DefaultedBytes = 54, // bytes 0-53 have defaults; 54-309 are cleared
        ClearedEnd = 310,
        KeyBlock = 312,
    };

    u8 bytes[KeyBlock] = {};
    KeyAssignment keys;

    // Bytes 0-53 to their defaults (the voice byte by `language`), the key assignment's
    // defaults, bytes 54-309 cleared.
    void SetDefault(int language, bool confirmBackSwapped);
    u8 pointerSpeed() const { return bytes[PointerSpeed]; }
};
static_assert(sizeof(SYSTEM_OPTION_DATA) == 564);

struct SystemSaveData {
    SystemSaveDataHandlerList handlers;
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

    // Tells every registered handler that the options were applied.
    void NotifyChanged() const {
        for (SystemSaveDataEventHandler* h : handlers)
            h->OnSystemSaveDataChanged(*this);
    }
};

extern SystemSaveData* g_systemSaveData;

} // namespace Kivo::Application
