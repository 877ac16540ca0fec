#pragma once
// The encyclopedia's shared data: its two data files (700/0 the main tables, 700/1 the texts)
// read once, their offsets turned into table pointers, id-to-row maps applied, and the lists of
// entries the player has opened. The world map borrows the same object while it is open.
#include <atomic>

#include "common/Types.h"
#include "kivo/application/encyclopedia/HRTable.h"
#include "kivo/application/encyclopedia/PicturePanel.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/FileCache.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application::HadrelReport {

class HRCommon {
public:
    static constexpr u16 FileId = 700;
    static constexpr int TableCount = 77;
    static constexpr int LabelTable = 33;
    static constexpr int MaxIds = 512;
    static constexpr int MaxCharacters = 192;
    static constexpr u16 NoRow = 0xFFFF;
    static constexpr u32 WorkBlockSize = 3232;
    // The game-progress bit array the seen and opened bits live in (byte offset in the record).
    static constexpr u32 ProgressBitsOffset = 13280;
    static constexpr u32 OpenedBitBase = 4160;
    static constexpr int HolderCount = 25;
    // The picture caches: 4 entries of 0x360000 bytes each in memory area 3.
    static constexpr int CacheArea = 3;
    static constexpr u32 CacheEntries = 4;
    static constexpr u32 CacheEntryBytes = 0x360000;
    // Label of the age text.
    static constexpr int AgeLabel = 111;
    static constexpr int AgeFlagRow = 2088;

    struct EntryList {
        i32 total = 0;
        i32 count = 0;
        u16 rows[MaxIds] = {};
        u16 displayNumbers[MaxIds] = {};
        u16 ids[MaxIds] = {};
        i32 seenBitBase = 0;
        i32 seenBitCount = 0;
    };
    struct CharacterList {
        i32 count = 0;
        u16 ids[MaxIds] = {};
        u16 displayNumbers[MaxIds] = {};
        const u8* records[MaxCharacters] = {};
        i32 filter = 0;
    };

    using Table = HRTable;

    // The resident object, or null.
    static HRCommon* Get() { return resident.load(std::memory_order_acquire); }
    // Makes the resident object when there is none; answers it.
    static HRCommon* Create();
    // Waits for started loads, frees everything and clears the resident pointer.
    static void Release();

    // Start the asynchronous read of file 700/0 (700/1) unless its data is already there.
    void AssetLoad();
    void TextAssetLoad();
    // Files whose parse has run (2: both in).
    i32 LoadedCount() const { return loadedCount.load(std::memory_order_acquire); }

    // The parses the completions run; public so the tables can be checked over written files.
    void ParseMain(u8* data, u64 size);
    void ParseText(u8* data, u64 size);

    // List 2, 4, 6, 7 or 8 of opened entries; other lists are refused.
    void BuildEntryList(int list);
    const EntryList* List(int list) const;
    // The characters met, in display order; raises their notice bits in the system save data.
    void BuildCharacterList();
    // Listed characters passing filter 1-7 (every listed one for 0).
    int CountCharacters(int filter) const;
    // The display number of the character at filtered position `position`; -1 for none.
    int CharacterAtPosition(int position, int filter) const;
    // Whether the character at list position `position` passes the filter.
    bool PassesFilter(int position, int filter) const;
    // The filtered position of list position `position` (-1 when it does not pass), and the
    // list position of filtered position `filtered` (-1 for none).
    int FilteredPosition(int position, int filter) const;
    int ListPosition(int filtered, int filter) const;
    // The list position of character `id`; -1 when it is not listed.
    int CharacterPosition(int id) const;

    // The text of label row `row` (the label itself when no text has it; "" without the row).
    const char* GetLabel(int row) const;
    // The text an entry record refers to (set by RefreshEntryStates); "" without one.
    const char* GetEntryRecordText(const u8* entry) const;
    // Column 0-4 of the text row that row `row` of list table 19 + `list` names (column 4 the
    // help text); null without one.
    const char* GetListText(int list, int row, int column) const;
    // The row of entry `id` (the id at byte 4) in the entry table of text kind 0-4 or 6-8; null
    // without one.
    const u8* EntryRow(int kind, int id) const;
    // The text at byte `at` (8 subtitle, 24 body, 32 title) of the text row entry `id` of a
    // kind names; null without one.
    const char* GetEntryArticleText(int kind, int id, u32 at) const;
    // The entry's picture id (byte 8), play id (byte 6) and play arguments (bytes 14 and 16).
    u16 GetEntryPicture(int kind, int id) const;
    i16 GetEntryPlayId(int kind, int id) const;
    i16 GetEntryPlayArg1(int kind, int id) const;
    i16 GetEntryPlayArg2(int kind, int id) const;
    // The seen bit of an entry of kinds 2, 4, 6, 7 and 8 (its number at byte 4, when not 0).
    void SetEntryViewed(int kind, int id) const;
    static int SeenBitBase(int kind);
    // The public list: 100 records whose state is the flag of descriptor row 1702 + id; the
    // available ones (state 2) are listed, with their two texts from menu text 12001 + id.
    static constexpr int PublicRecords = 100;
    static constexpr int PublicUnavailableLabel = 112;
    static constexpr u32 LastPublicByte = 13276;
    struct PublicRecord {
        i32 state = 0;
        const char* text1 = "";
        const char* text2 = "";
        i32 id = 0;
    };
    void BuildPublicList();
    int GetPublicCount() const { return publicCount; }
    // The list position of the last viewed public entry; 0xFFFF for none.
    int FindLastPublic() const;
    // Record `i` of the listed ones (null outside the list).
    const PublicRecord* PublicAt(int i) const;
    int GetPublicState(int i) const;
    const char* GetPublicText(int i) const;
    bool IsPublicUnread(int i) const;
    // Row `row` of the entry list table 10 + k, `bytes` long; null outside it. Tables 10-17 hold
    // condition code, not rows: they answer null.
    const u8* GetListRow(int k, int row, u32 bytes) const;
    // The game flag of row 2119 + i.
    static bool IsPublicEntryFlagSet(int i);
    // Remembers listed entry `i` as the last viewed one and clears its new mark.
    void MarkPublicViewed(int i);

    // The name and text labels of character `id`'s record (null without one).
    const char* GetEntryName(int id) const;
    const char* GetEntryText(int id) const;
    // The age text of character `id` into `out`; false when its record shows no age.
    bool FormatAge(int id, char* out, int size) const;
    // The age of character `id` from its age row (the player's own birthday for 1), today's
    // date and whether the years count; at most 999, 0 without an age.
    int AgeOf(int id) const;

    // Icon cell `cell` of the two sets of nine icon sheets (the second when `variant`) in its
    // frame (the small frame when `small`), and portrait cell `cell` of the language sheets.
    void DrawIconCell(Ov::Graphics::CommandContext& context, int cell, bool variant, bool small, f32 x, f32 y, f32 z,
                      f32 scale) const;
    void DrawPortraitCell(Ov::Graphics::CommandContext& context, int cell, bool variant, f32 x, f32 y, f32 z,
                          f32 scale) const;
    // Four vertices {u, v, colour, x, y, z} (vertex format 101) drawn as one strip.
    static void DrawColouredStrip(Ov::Graphics::CommandContext& context, const f32 pos[4][2], const i16 uv[4][2],
                                  const u32 colour[4], f32 z);

    // The image indices of a picture id in the five picture tables of the text language (the
    // first match; both 0 when none holds it). The last id asked for is remembered.
    struct PictureIndices {
        u32 localized = 0;
        u32 shared = 0;
    };
    PictureIndices FindPicture(u16 id) const;

    // The chart's entry records (table 18) from the conditions of lists 0-3: an entry once
    // available stays so (progress bit 4543 + e), bit 1 of its flags tells whether its
    // condition holds now.
    void RefreshEntryStates();
    static constexpr u32 EntryAvailableBitBase = 4543, EntryReadBitBase = 8960, OrderSlotsOffset = 12784;
    static void MarkEntryRead(int entry) { SetProgressBit(EntryReadBitBase + static_cast<u32>(entry)); }
    static bool IsEntryRead(int entry) { return ProgressBit(EntryReadBitBase + static_cast<u32>(entry)); }

    // The flag script a page runs as it shows an entry: the block for `key` (an entry id, a
    // character's list position, a song's row) of text kind 0-8. The blocks are one keyed block
    // (header word 0x7c) keyed kind * 512 + key; false when it holds none for them.
    static constexpr int FlagScriptKeys = 512;
    bool RunFlagScript(int kind, int key) const;

    // The game-progress bit n (the seen and opened bits).
    static bool ProgressBit(u32 n);
    static void SetProgressBit(u32 n);

    Table tables[TableCount];
    Table ageTable;
    u32 chartBlockOffset = 0;        // header word 0x84, for the chart page
    const u8* flagScripts = nullptr; // header word 0x7c, checked when parsed
    u32 flagScriptsSize = 0;
    u8* mainData = nullptr;
    u64 mainSize = 0;
    u8* textData = nullptr;
    u64 textSize = 0;
    std::atomic<i32> loadedCount{0};
    std::atomic<i32> pendingCount{0};
    u16 rowMap[MaxIds] = {};
    EntryList lists[5];
    CharacterList characters;
    u16* referenceCounts = nullptr;
    u8 groupCounter = 0;
    u8 assetsReady = 0;
    u8* workBlock = nullptr;
    u8 lastPublicEntry = 0;
    i32 cellSizes[3] = {};
    f32 cellSizesF[3] = {};
    MenuDynamicTexture holders[HolderCount];
    Platform::CacheSlot cacheSlots[2];
    PicturePanel panels[2];
    PublicRecord publicRecords[PublicRecords];
    u8 publicIds[128] = {};
    i32 publicCount = 0;
    i32 lastPublicId = -1;
    mutable u16 lastPictureId = 0;
    mutable PictureIndices lastPicture;

private:
    HRCommon() = default;
    ~HRCommon();
    void ClearRowMap();
    // Text offsets at bytes 8, 16, ... of each row 1.. made absolute; map[id at 0] = row.
    void MapRows(const Table& texts, int slots, bool menuText);
    // The id at byte 2 of each row 1.. of `table` becomes its row through the map.
    void ReplaceIds(const Table& table);
    void StartRead(u16 index, bool text);
    void LoadHolders(u8* data, u64 size);
    void SetFlagScripts(const u8* data, u64 size);

    static std::atomic<HRCommon*> resident;
};

} // namespace Kivo::Application::HadrelReport
