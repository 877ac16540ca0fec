#pragma once
// The game-data tables: game file 1000, index 1, kept whole in memory. The file starts with
// u32 words, word i (at byte 4i) the offset from the file start of one block; most blocks are
// sub-tables that the rest of the game reads in place.
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/ItemLevelCurves.h"
#include "kivo/application/data/LoadedBlock.h"

namespace Kivo::Application {

// Header words of the sub-tables as the game code names them.
namespace GameDataWord {
constexpr u32 itemTable = 13;
constexpr u32 abilityTable = 15;
constexpr u32 classTable = 16;
constexpr u32 classTextTable = 17;
constexpr u32 actionTable = 18;
constexpr u32 stageTable = 19;
constexpr u32 factorIndexTable = 18;
constexpr u32 statusTable = 20;
constexpr u32 unitTable = 25;
constexpr u32 abilityKindTable = 27;
constexpr u32 unitNameTable = 30;
constexpr u32 movementTable = 35;
constexpr u32 textTable = 37;
constexpr u32 graphicVariantTable = 38;
constexpr u32 mapObjectSortTable = 40;
constexpr u32 abilityCategoryTable = 41;
constexpr u32 itemCategoryTable = 43;
constexpr u32 battleMessageTable = 48;
constexpr u32 levelTable = 51;
constexpr u32 gameConstantTable = 54;
constexpr u32 factorTable = 61;
constexpr u32 triggerTable = 70;
constexpr u32 graphicTable = 76;
constexpr u32 overlayBlock = 77;
constexpr u32 equipLimitTable = 82;
constexpr u32 cardTable = 85;
constexpr u32 overlayColourTable = 90;  // u32 per row: the map cursor and marker colours
constexpr u32 movementColourTable = 91; // u32 per movement type: its move range colour
constexpr u32 affiliationTable = 92;    // a label per affiliation index: the union-name window's text
constexpr u32 specialItemTable = 93;    // a u16 item id per row: items that count as category 4
constexpr u32 motionTable = 94;         // per motion kind: the motions by aim, then by aim for a push or pull
constexpr u32 actionEffectTable = 95;   // per action row: the effect its results play and that effect's entries
constexpr u32 mapEntryTable = 96;       // {u16 map id at 0, flag byte at 14, index byte at 15}: a map's entries
constexpr u32 spriteAnimationBlock = 2;
constexpr u32 mapIconTextureBlock = 3;
constexpr u32 commonTextureBlock = 4;
constexpr u32 languageTextureBlock0 = 5; // + text language, 0-7
} // namespace GameDataWord

// A row of the graphic table as its readers see it.
struct GraphicRow {
    const char* faceName = nullptr; // label put for the %s of the face texture name
    i32 graphicNumber = -1;
    i32 overlayRecord = 0;
    i32 drawHeight = 0; // in quarter steps
};

// Two displayed texts (either may be null) and a parameter.
struct GameTextPair {
    const char* first = nullptr;
    const char* second = nullptr;
    u16 param = 0;
};
// The fields of a menu list row that its texts are chosen by.
struct ListEntry {
    u16 id = 0;
    u16 secondId = 0;
    const char* name = nullptr; // stored texts (name and help kind 3)
    const char* help = nullptr;
    int nameKind = 0;
    int helpKind = 0;
    u8 plain = 0; // 0: the full name
    u8 nameOption = 0;
};
// An affinity: two element values and the element mask.
struct AffinityEntry {
    u16 a = 0;
    u16 b = 0;
    u16 mask = 0;
};

// The two level caps (constant-table rows 259 and 260).
struct LEVEL_CAPS {
    i32 first = 0;
    i32 second = 0;
};
extern LEVEL_CAPS LevelCaps;
// The cap that unit levels are held to.
inline i32 GetCurrentLevelCap() {
    return LevelCaps.first;
}

class BATTLE_DATA_MANAGER {
public:
    static constexpr u32 HeaderWords = 97;
    static constexpr u32 CatalogueEntries = 69;
    // Header word of catalogue entry e (1-69), in the manager's order.
    static const u8 CatalogueWords[CatalogueEntries];
    static constexpr u32 SpriteAnimationSets = 25;
    static constexpr u32 TexturePackSlots = 27;

    BATTLE_DATA_MANAGER();
    ~BATTLE_DATA_MANAGER();
    BATTLE_DATA_MANAGER(const BATTLE_DATA_MANAGER&) = delete;
    BATTLE_DATA_MANAGER& operator=(const BATTLE_DATA_MANAGER&) = delete;

    static constexpr u16 FileId = 1000;
    static constexpr u16 FileIndex = 1;
    static constexpr u32 ReadFlags = 32;
    // Graphic numbers are looked up by a u16; larger ones are not indexed.
    static constexpr u32 GraphicIndexLimit = 0x10000;

    // Before the first read: drops any loaded data and the bookkeeping that came from it.
    void ResetForLoading();
    // Reads game file 1000/1 through the game file layer into the "BATTLE" area and publishes
    // it. False, with nothing loaded and the reason in *error, when the file cannot be read or
    // its header, a sub-table, a block of offsets or a label lies outside the file.
    bool Read(std::string* error = nullptr);
    // The same over bytes already in memory (copied into the "BATTLE" area).
    bool Load(const void* bytes, u64 size, std::string* error = nullptr);
    // Whether `size` bytes at `data` form a game-data file whose every header word, sub-table
    // row range, block of offsets and relocated label lies inside them; the first fault in
    // *error, naming the table.
    static bool Verify(const u8* data, u64 size, std::string* error);
    // The name of the sub-table at header word `word` ("table 42" for unnamed ones).
    static std::string TableName(u32 word);
    // One line naming every loaded sub-table and its row count.
    std::string Summary() const;
    // The header words the loader reads as sub-tables: the catalogue, the graphic table and the
    // two growth pairs.
    static const u8 TableWords[CatalogueEntries + 5];
    // Frees the file and the graphic index.
    void Release();

    bool IsLoaded() const { return loaded_ != 0; }
    const u8* FileData() const { return file_.data(); }
    u64 FileSize() const { return file_.size(); }

    // The sub-table at header word `word` (absent when the word or its table leaves the file).
    DataTable Table(u32 word) const { return word < HeaderWords ? tables_[word] : DataTable{}; }
    // Catalogue entry e (1-69).
    DataTable Entry(u32 e) const {
        return e >= 1 && e <= CatalogueEntries ? Table(CatalogueWords[e - 1]) : DataTable{};
    }

    DataTable textTable() const { return Table(GameDataWord::textTable); }
    DataTable levelTable() const { return Table(GameDataWord::levelTable); }
    DataTable abilityKindTable() const { return Table(GameDataWord::abilityKindTable); }
    DataTable abilityCategoryTable() const { return Table(GameDataWord::abilityCategoryTable); }
    DataTable itemTable() const { return Table(GameDataWord::itemTable); }
    DataTable abilityTable() const { return Table(GameDataWord::abilityTable); }
    DataTable equipLimitTable() const { return Table(GameDataWord::equipLimitTable); }
    DataTable classTable() const { return Table(GameDataWord::classTable); }
    DataTable factorIndexTable() const { return Table(GameDataWord::factorIndexTable); }
    DataTable factorTable() const { return Table(GameDataWord::factorTable); }
    DataTable statusTable() const { return Table(GameDataWord::statusTable); }
    DataTable mapObjectSortTable() const { return Table(GameDataWord::mapObjectSortTable); }
    DataTable triggerTable() const { return Table(GameDataWord::triggerTable); }
    DataTable gameConstantTable() const { return Table(GameDataWord::gameConstantTable); }
    DataTable unitTable() const { return Table(GameDataWord::unitTable); }
    DataTable overlayColourTable() const { return Table(GameDataWord::overlayColourTable); }
    DataTable movementColourTable() const { return Table(GameDataWord::movementColourTable); }
    DataTable affiliationTable() const { return Table(GameDataWord::affiliationTable); }
    DataTable motionTable() const { return Table(GameDataWord::motionTable); }
    DataTable actionEffectTable() const { return Table(GameDataWord::actionEffectTable); }
    DataTable mapEntryTable() const { return Table(GameDataWord::mapEntryTable); }
    // The displayed name of affiliation `index` (its row's label through the text manager); null
    // for a row the table lacks or one without a label.
    const char* GetAffiliationName(int index) const;

    // Unit table rows are always guarded by the row count.
    DataRow UnitRow(i64 unitId) const { return unitTable().RowOrFirst(unitId); }
    // Card type at or beyond the row count reads row 15.
    DataRow CardRow(i64 type) const;
    // Label i (0-2) of the class-text row that the class row names (u16 at 178); label 0 when
    // that one is empty. Null without the tables.
    const char* GetRowText(int classId, int i) const;
    // Displayed texts of game-data rows: a text-table row's name (label +8) or help (+16)
    // through the text manager. A computed row past the text table reads row 0.
    const char* GetActionName(u16 action) const;
    const char* GetActionText2(u16 action) const;
    // A negative kind or one past the movement table names action 0.
    const char* GetMovementActionName(int kind) const;
    const char* GetMovementActionHelp(int kind) const;
    const char* GetAbilityName(u16 ability) const;
    const char* GetAbilityHelp(u16 ability) const;
    // The second text of a skill-table row: its help.
    const char* GetTable104Text2(u16 row) const { return GetAbilityHelp(row); }
    const char* GetStatusName(u16 status) const;
    GameTextPair GetStatusTextPair(int n) const;
    const char* GetFixedName(int n) const;
    const char* GetFixedHelp(int n) const;
    const char* GetTextByIndex(int row) const;
    GameTextPair GetTextPair(int row) const;
    // GetTextByIndex on the one game-data object.
    static const char* GetText(int row);
    // A list row's name by its name kind: 0/1 the item name of the id or second id, 2 the
    // action name, 3 the stored text, 4 menu text 6263's first text; null for other kinds.
    const char* GetListEntryName(const ListEntry& entry) const;
    // The same by help kind: the item or spell help, the action help, the stored help text or
    // menu text 6263's second text.
    const char* GetListEntryHelpText(const ListEntry& entry) const;
    // The voice option of the game state: non-zero selects the second voice set.
    static u8 GetVoiceSetting();
    // Number 1 is the player's own name (the game state's); any other number the text of
    // that row of the unit name table. Null for a row the table lacks.
    static const char* GetUnitName(int number);
    // Plays `second` with the second voice set, else `first`, on the spoken-line channel.
    static void PlayVoiceCue(int first, int second);
    // Whether the menu resources know a texture or part of that name.
    static bool ResourceNameExists(const char* name);

    // The ability's level requirement for the class's group, 255 when the unit's restriction
    // group and the ability's differ (both set).
    u8 GetAbilityClassLevel(u16 unitId, int classId, u16 ability) const;
    bool IsAbilityClassAllowed(u16 unitId, int classId, u16 ability) const {
        return GetAbilityClassLevel(unitId, classId, ability) < 255;
    }
    // The affinity entry of a unit (class, unit id, flags byte).
    static const AffinityEntry AffinityTable[20];
    const AffinityEntry& GetRowDerivedData(int classId, u16 unitId, u8 flags) const;
    // 258 for side 3; else the graphic-variant row's byte +2 (side 1) or +3.
    u32 LookupKindByte(int side, u8 variantFlags) const;

    // The first i32 of constant-table row r.
    i32 Constant(i64 row) const { return gameConstantTable().Row(row).I32(0); }

    // Entry [graphic number] of the graphic index, or the default row.
    GraphicRow GetGraphicRow(u16 graphicNumber) const;
    u64 GraphicIndexSize() const { return graphicIndex_.size(); }

    // Every entry of the sprite-animation set table null (the next Read fills them).
    void ClearSpriteAnimationSets();
    // Entry n of the sprite-animation set table (null past the block's entries).
    const u8* SpriteAnimationSet(u32 n) const { return n < SpriteAnimationSets ? spriteSets_[n] : nullptr; }
    // The bytes of animation set entry n: up to the next table, block or entry of the file.
    u64 SpriteAnimationSetSize(u32 n) const { return n < SpriteAnimationSets ? spriteSetSizes_[n] : 0; }
    // The texture block of a text language; a language outside 0-7 takes language 1's.
    static int TextureLanguage(int language) { return language >= 0 && language <= 7 ? language : 1; }
    OffsetBlock LanguageTextureBlock(int language) const {
        return Block(GameDataWord::languageTextureBlock0 + static_cast<u32>(TextureLanguage(language)));
    }
    // The map icon set's two texture sources.
    OffsetBlock MapIconBlock() const { return Block(GameDataWord::mapIconTextureBlock); }
    OffsetBlock CommonTextureBlock() const { return Block(GameDataWord::commonTextureBlock); }
    OffsetBlock OverlayBlock() const { return Block(GameDataWord::overlayBlock); }

    using GrowthPair = GameDataGrowthPair;
    const GrowthPair& GrowthPairA() const { return pairA_; }
    const GrowthPair& GrowthPairB() const { return pairB_; }
    // Built from the item table and rule constants 267-270 on every load.
    const ItemLevelCurves& ItemCurves() const { return itemCurves_; }

private:
    OffsetBlock Block(u32 word) const;
    bool Publish(std::string* error);

    LoadedBlock file_;
    DataTable tables_[HeaderWords];
    std::vector<const u8*> graphicIndex_;
    const u8* spriteSets_[SpriteAnimationSets] = {};
    u64 spriteSetSizes_[SpriteAnimationSets] = {};
    GrowthPair pairA_;
    GrowthPair pairB_;
    ItemLevelCurves itemCurves_;
    u8 loaded_ = 0;
};

// The one game-data object.
extern BATTLE_DATA_MANAGER g_battleDataManager;

} // namespace Kivo::Application
