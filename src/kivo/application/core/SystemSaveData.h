#pragma once
// The game's system save data: the player settings that outlive a game (the option record
// with the control assignment, the system flags, the save/load bookkeeping, the profile and
// names) and the list of components told when the options are applied. The system image
// carries it as block 1 in the stored form of Write.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/core/KeyAssignment.h"
#include "kivo/application/core/SystemSaveDataEvent.h"

namespace Kivo::Application {

// The published view framework's confirm/back exchange; false without a framework.
bool ConfirmAndBackExchanged();

struct SaveReadCursor;
struct SaveWriteStream;

struct SYSTEM_OPTION_DATA {
    // Offsets of the bytes other components read.
    enum : int {
        Volume0 = 7,
        VoiceSetting = 11,
        VoiceOption = 12,
        PointerSpeed = 26,
        DisplayMode = 28,
        MonitorIndex = 29,
        SwitchByte = 31, // the host's option switch (1 on), also the display sync
        ScaleA = 32,     // the host's two option scales, in hundredths
        ScaleB = 33,
        ScreenHeight = 44,
        ScreenWidth = 46,
        DefaultedBytes = 54, // bytes 0-53 have defaults; 54-309 (`extra`) are cleared
        // Non-zero turns the world map's equipment notices off; cleared with `extra`, so a
        // new record shows them.
        EquipNoticesOff = 56,
        ClearedEnd = 310,
        KeyBlock = 312,
    };

    u8 bytes[KeyBlock] = {};
    KEY_ASSIGN_DATA keys;

    // Bytes 0-53 to their defaults (the voice byte by the console `language`), the key
    // assignment's defaults, `extra` cleared.
    void SetDefault(int language, bool confirmBackSwapped);
    // As SetDefault, and the key block's glyph flag cleared too.
    void Reset(int language, bool confirmBackSwapped);
    // Bytes 0-43, 48-53 and both 16-bit fields; `extra` and the keys are not compared.
    bool Equals(const SYSTEM_OPTION_DATA& other) const;
    // Bytes outside the range their readers take are brought into it.
    void ClampToRanges();
    u8 pointerSpeed() const { return bytes[PointerSpeed]; }
    u16 windowHeight() const { return u16(bytes[ScreenHeight] | bytes[ScreenHeight + 1] << 8); }
    u16 windowWidth() const { return u16(bytes[ScreenWidth] | bytes[ScreenWidth + 1] << 8); }
};
static_assert(sizeof(SYSTEM_OPTION_DATA) == 564);

struct SystemSaveData {
    static constexpr u32 Version = 0x01000022;
    static constexpr u32 BlockId = 1;
    static constexpr u32 PayloadSize = 1607; // the stored form of Write
    static constexpr int NameSize = 64;
    static constexpr u32 OldestKeptVersion = 0x01000010; // older records become the defaults
    // The first versions that store each part after the options.
    static constexpr u32 ProfileSince = 0x01000001;    // the system flags
    static constexpr u32 SettingsSince = 0x01000007;   // the settings record
    static constexpr u32 MemorySince = 0x01000009;     // the memories, the slot, the first list
    static constexpr u32 ContinueSince = 0x01000017;   // the information record's continue word
    static constexpr u32 SecondListSince = 0x01000022; // the second list
    static constexpr u32 NameSince = 0x01000012;       // the profile
    static constexpr u32 NameRecordSince = 0x01000013; // the entered name
    static constexpr u32 LanguageSince = 0x01000014;   // the name's language
    // Without a stored profile the entered name is row 1 of the unit names.
    static constexpr u32 DefaultNameTableWord = 30;
    static constexpr u32 DefaultNameRow = 1;

    // Bytes 0-31: the notification list; not saved.
    SystemSaveDataHandlerList handlers;
    u8 headerReserved[8] = {};
    SYSTEM_OPTION_DATA options; // 32
    u8 systemFlags[16] = {};    // 596: 128 bits, bit n in bit n % 8 of byte n / 8
    // 612: the settings record (three bytes, then 13).
    u16 lastSaveWord = 0;
    u8 lastSaveByte = 0;
    u8 settingsField[13] = {};
    u8 pad628[4] = {};
    // 632: the information record.
    u64 continueMemory = 0;
    u16 saveSlot = 0;          // 640
    i16 saveMemoryA = -1;      // 642
    i16 saveMemoryB = -1;      // 644
    u8 saveLoadData[513] = {}; // 646: the sort byte, then two 256-byte lists
    u8 pad1159 = 0;
    // 1160: the profile (u16 tier, u16 count, 100 ids, the notice byte), its words little-endian.
    u8 profile[405] = {};
    char playerName[NameSize] = {}; // 1565: the name shown; not saved
    char nameRecord[NameSize] = {}; // 1629: the name as entered
    u8 language = 0;                // 1693: the language the name was set in
    u8 pad1694[2] = {};
    u8 dirty = 0; // 1696

    bool SystemFlag(int bit) const { return bit >= 0 && bit < 128 && (systemFlags[bit / 8] >> (bit % 8) & 1) != 0; }
    void SetSystemFlag(int bit, bool on) {
        if (bit < 0 || bit >= 128) return;
        systemFlags[bit / 8] =
            u8(on ? systemFlags[bit / 8] | 1 << (bit % 8) : systemFlags[bit / 8] & ~(1 << (bit % 8)));
    }

    // The record as the game main makes it: option defaults, save/load memories cleared with
    // -1 at 642 and 644, the profile set up, the dirty flag clear.
    void Initialize(int currentLanguage, bool confirmBackSwapped);
    // The save/load code's reset of the system data: options to their defaults, byte 612 to
    // 255, the memories and the profile cleared, the language stored, the entered name back.
    void ResetSystemData(int currentLanguage, bool confirmBackSwapped);
    // The profile block and both names cleared, the language stored; `defaultPlayerName`
    // (null when the game data is not loaded) becomes the entered and the shown name.
    void InitSystemProfile(int currentLanguage, const char* defaultPlayerName);

    // Block 1 of the system image (PayloadSize bytes); `version` is not used by the writers.
    void Write(u32 version, SaveWriteStream& out) const;
    // Reads a block stored in `version`'s form. Fields the version does not store, and those
    // a short block lacks, keep their defaults; a record older than OldestKeptVersion becomes
    // the defaults. Bytes out of range are clamped, the names end in NUL, a language above 7
    // becomes `currentLanguage`, and the shown name is the entered one when its language is
    // the current one.
    // The result: the first version of the last part the record stores (0: the options only).
    u32 Read(u32 version, SaveReadCursor& in, int currentLanguage, bool confirmBackSwapped);
    // Applies a loaded system image: the record is reset, then block 1 is read when its
    // version is at most Version. Only an image that has block 1 tells the listeners. Without
    // it (or with a damaged block walk) or with a newer version the defaults stay, a log line
    // names `fileName`, and the answer is false.
    bool ReadImage(const u8* image, u64 size, const char* fileName, int currentLanguage, bool confirmBackSwapped);
    // The default entered name (null without the game data).
    static const char* DefaultPlayerName();
    // Once the game data is in: a record with no entered name takes the default one, as the
    // entered and the shown name.
    void FillDefaultPlayerName();
    // The host's display settings from option bytes 31-33.
    void ApplyOptionsToHost() const;
    // The shown leader name: the entered one when it was entered in the current language,
    // else the game's default leader name (empty without the game data).
    void RefreshLeaderName(int currentLanguage);
    // An id an event marks towards the current tier (rows of `tiers` begin with the tier's
    // required id count). True when the tier is completed: notice bit 102 is set, the ids are
    // cleared and the tier rises (never past the last row). Ids count only while bit 101 is on
    // and bit 102 off; an id already listed counts once.
    bool AddTierProgress(const DataTable& tiers, int id);
    u16 Tier() const { return u16(profile[0] | profile[1] << 8); }
    u16 TierIdCount() const { return u16(profile[2] | profile[3] << 8); }

    // The display mode (option bytes 28 and 29 and the stored size) and the sync (byte 31)
    // to the graphics manager, after the options changed the display.
    void ApplyDisplayOptions() const;

private:
    u32 ReadProfile(u32 version, SaveReadCursor& in, int currentLanguage);

public:
    // Tells every registered handler that the options were applied.
    void NotifyChanged() const {
        for (SystemSaveDataEventHandler* h : handlers)
            h->OnSystemSaveDataChanged(*this);
    }
};

extern SystemSaveData* g_systemSaveData;

} // namespace Kivo::Application
