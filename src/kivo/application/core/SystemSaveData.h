#pragma once
// The game's system save data: the player settings that outlive a game (the option block with
// the control assignment, save/load memories, the profile, names, language) and the list of
// components told when the options are applied. Offsets are the record's own: the save form
// is the record from offset 32 on.
#include <vector>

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
    // As SetDefault, and the key block's flag word cleared too.
    void Reset(int language, bool confirmBackSwapped);
    // Bytes outside the range their readers take are brought into it.
    void ClampToRanges();
    u8 pointerSpeed() const { return bytes[PointerSpeed]; }
};
static_assert(sizeof(SYSTEM_OPTION_DATA) == 564);

struct SystemSaveData {
    static constexpr u32 SaveFormOffset = 32;
    static constexpr u32 RecordEnd = 1697;
    static constexpr u32 RecordFormSize = RecordEnd - SaveFormOffset;
    static constexpr u32 SaveFormSize = 4 + RecordFormSize; // the version word, then the record
    static constexpr u32 Version = 0x01000022;
    static constexpr int NameSize = 64;

    // Bytes 0-31: the notification list; not saved.
    SystemSaveDataHandlerList handlers;
    u8 headerReserved[8] = {};
    SYSTEM_OPTION_DATA options; // 32
    u8 saveLoadMemoryA[8] = {}; // 596
    u8 saveLoadMemoryB[4] = {}; // 604
    u8 titleMenuByte = 0;       // 608
    u8 pad609[3] = {};
    u16 lastSaveWord = 0; // 612
    u8 lastSaveByte = 0;  // 614
    u8 pad615[17] = {};
    u8 continueMemory[8] = {}; // 632
    u16 saveSlot = 0;          // 640
    i16 saveMemoryA = -1;      // 642
    i16 saveMemoryB = -1;      // 644
    u8 saveLoadData[513] = {}; // 646
    u8 pad1159 = 0;
    u8 profile[405] = {};            // 1160
    char playerName[NameSize] = {};  // 1565
    char defaultName[NameSize] = {}; // 1629
    u8 language = 0;                 // 1693
    u8 pad1694[2] = {};
    u8 changed = 0; // 1696

    // The record as the game main makes it: option defaults, save/load memories cleared with
    // -1 at 642 and 644, the profile set up, the changed flag clear.
    void Initialize(int currentLanguage, bool confirmBackSwapped);
    // The save/load code's reset of the system data: options to their defaults, byte 612 to
    // 255, the memories and the profile cleared, the language stored, the default name back.
    void ResetSystemData(int currentLanguage, bool confirmBackSwapped);
    // The profile block and both names cleared, the language stored; `defaultPlayerName`
    // (null when the game data is not loaded) becomes the default and the player name.
    void InitSystemProfile(int currentLanguage, const char* defaultPlayerName);

    // The save form: the version word, then bytes 32-1696 with explicit little-endian words.
    std::vector<u8> WriteSaveForm() const;
    // Takes a save form read from `fileName`. A size or version that does not match gives the
    // defaults and a log line naming the file (false); bytes out of range are clamped, both
    // names end in NUL, a language above 7 becomes `currentLanguage`.
    bool ReadSaveForm(const u8* data, u64 size, const char* fileName, int currentLanguage, bool confirmBackSwapped);

    // Tells every registered handler that the options were applied.
    void NotifyChanged() const {
        for (SystemSaveDataEventHandler* h : handlers)
            h->OnSystemSaveDataChanged(*this);
    }
};

extern SystemSaveData* g_systemSaveData;

} // namespace Kivo::Application
