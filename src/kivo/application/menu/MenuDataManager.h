#pragma once
// The menu data: file 500/10241, read once at start-up and kept, with the second menu file
// 500/10243 and the class-face file 500/10256 (loaded on demand). The file starts with u32
// offsets of its sections (word i at byte 4 i); the sections are sub-tables read in place.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

inline constexpr u16 MenuSecondFileIndex = 10243;
inline constexpr u16 MenuClassFaceFileIndex = 10256;
inline constexpr u32 MenuNamedEntryWord = 22;
inline constexpr u32 MenuDialogueVoiceWord = 29;
inline constexpr u32 MenuDialogueRemapWord = 30;
inline constexpr u32 MenuDayTableWord = 35;
// The step notice table the story's step start reads.
inline constexpr u32 MenuStepNoticeWord = 25;
// The section of the menu constants (first u32 of each row).
inline constexpr u32 MenuConstantsWord = 40;
// The colour table: one colour a row (first u32, red in the low byte); rows 43-45 the interface
// colours, 2k + 5 and 2k + 6 the colours of unit kind k.
inline constexpr u32 MenuColourTableWord = 36;
// The colour-set table: a packed u32 a row, four 8-bit indices into the colour table (the colour
// code of a text's four colour slots).
inline constexpr u32 MenuColourSetWord = 38;
// The confirm window's answer labels (rows 35 and 36: menu text ids), a table of its own beside
// the constants, whose rows 35 and 36 are timings of the organize screens.
inline constexpr u32 MenuConfirmLabelWord = 47;
// A block of its own form, not a sub-table: the class change's sprite sets (count, length, then
// the sets' offsets). Kept by its offset.
inline constexpr u32 MenuClassChangeAnimationWord = 46;
inline constexpr u32 MenuSectionArrayFirstWord = 41;
inline constexpr u32 MenuSectionArrayCount = 43;
inline constexpr u32 MenuDataLastWord = 91;
inline constexpr i32 MenuCharacterSetTexts[2] = {19049, 19050};
inline constexpr int MenuPaletteSlotCount = 105;

// A text's code point range: the line-break lists of the text interpreter.
struct MenuCharacterSet {
    const char* text = nullptr;
    u32 lowest = 0xFFFFFFFFu;
    u32 highest = 0;
};

extern MenuCharacterSet g_menuCharacterSets[2];

// Records the text (after its tag) and the lowest and highest code point in it; control codes
// U+F8FD-U+F8FF are skipped with their arguments.
void ScanCharacterSet(MenuCharacterSet& set, const char* text);

enum MenuClassFaceState : u8 {
    MenuClassFaceNone = 0,
    MenuClassFaceLoading = 1,
    MenuClassFaceLoaded = 2,
};

class MenuDataManager {
public:
    // Loads the menu data once and sets up its sections, the name map, the character sets and
    // the second file; false when the file is missing (every menu text is then empty).
    static bool Read();
    // Installs a menu data file held elsewhere (the bytes outlive the install, a zero byte
    // follows them): the same set-up as Read without the file layer.
    static void Install(const u8* file, u64 size);
    // Starts the class-face load while the file is absent.
    static void ReadClassFace();
    static void ReleaseClassFace();
    // Frees both files and the class-face file, drops the name map and releases the palette
    // slots the menus took.
    static void Release();

    static bool IsLoaded();
    static const u8* File(u64* size);
    static const u8* SecondFile(u64* size);
    static const u8* ClassFaceFile(u64* size);
    static u8 ClassFaceState();

    // The section at header word 2-91; empty when the word or its rows lie outside the file.
    static DataTable Section(u32 word);
    // Section i (0-42) of the array of words 41-83.
    static DataTable ArraySection(u32 i);
    // The block at a word that holds one (the class change's animation): its bytes to the end of
    // the file, or null.
    static const u8* Block(u32 word, u64* size);
    // The row of the named-entry table for (menu name, entry name); -1 when none.
    static i32 FindNamedEntry(const char* menuName, const char* entryName);
    static u32 NamedEntryMenuCount();
    // The first u32 of a row of the constants section (0 for a missing row).
    static u32 Constant(i32 row);
    // The first u32 of a row of the colour table (0 for a missing row).
    static u32 Colour(i32 row);
    // The colour code of a row of the colour-set table; false for a missing row.
    static bool ColourSet(i32 row, u32& code);
    // Byte +1 of row min(day, count - 1) of the day table.
    static u8 DayValue(i32 day);
    // The palette-slot table Release gives back (-1: none).
    static i16* PaletteSlots();
};

// The system-dialogue voice cue of a label ("...SYSTEM_DIALOGUE_SHOPnn..."), 0 for none; the
// random state advances only when there is a candidate. The voice option picks the cue set.
u16 PickSystemDialogueVoice(u32* randomState, const char* label, int kind);
u16 PickSystemDialogueVoice(u32* randomState, const char* label, int kind, bool voiceOn);

} // namespace Kivo::Application
