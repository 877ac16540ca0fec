#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/battle/MapIconSet.h"

#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/SoundStream.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

LEVEL_CAPS LevelCaps;
BATTLE_DATA_MANAGER g_battleDataManager;

const u8 BATTLE_DATA_MANAGER::CatalogueWords[CatalogueEntries] = {
    37, 36, 51, 52, 81, 29, 45, 60, 33, 34, 19, 47, 27, 41, 13, 14, 15, 43, 82, 84, 16, 25, 18,
    53, 61, 44, 20, 38, 39, 40, 28, 35, 21, 22, 23, 24, 26, 42, 46, 17, 30, 48, 49, 50, 59, 54,
    55, 56, 57, 58, 62, 63, 64, 65, 83, 66, 69, 70, 71, 72, 73, 74, 75, 78, 79, 80, 85, 88, 89};

const u8 BATTLE_DATA_MANAGER::TableWords[CatalogueEntries + 5] = {
    37, 36, 51, 52, 81, 29, 45, 60, 33, 34, 19, 47, 27, 41, 13, 14, 15, 43, 82, 84, 16, 25, 18, 53, 61,
    44, 20, 38, 39, 40, 28, 35, 21, 22, 23, 24, 26, 42, 46, 17, 30, 48, 49, 50, 59, 54, 55, 56, 57, 58,
    62, 63, 64, 65, 83, 66, 69, 70, 71, 72, 73, 74, 75, 78, 79, 80, 85, 88, 89, 76, 67, 68, 86, 87};

namespace {

constexpr const char* GameDataFileName = "game data file 1000/1";

struct NamedWord {
    u8 word;
    const char* name;
};

constexpr NamedWord TableNames[] = {
    {13, "item table"},
    {14, "table 14"},
    {15, "spell table"},
    {16, "class table"},
    {17, "class-text table"},
    {18, "action table"},
    {19, "stage table"},
    {20, "status table"},
    {22, "effect formula table"},
    {25, "unit table"},
    {27, "ability table"},
    {28, "terrain table"},
    {30, "unit name table"},
    {35, "movement table"},
    {36, "battle constant table"},
    {37, "text table"},
    {38, "graphic variant table"},
    {39, "colour set table"},
    {40, "map object table"},
    {41, "trait table"},
    {43, "item category table"},
    {44, "item effect table"},
    {47, "start-cell table"},
    {48, "battle message table"},
    {51, "level point table"},
    {52, "share weight table"},
    {53, "class-action matrix"},
    {54, "constant table"},
    {57, "point bonus table"},
    {58, "boost row table"},
    {60, "path point table"},
    {61, "action kind table"},
    {63, "grade table"},
    {64, "action grade table"},
    {66, "item upgrade table"},
    {69, "reward-list table"},
    {70, "challenge table"},
    {71, "condition table"},
    {72, "reward table"},
    {74, "spell-set table"},
    {75, "spell-family table"},
    {76, "graphic table"},
    {78, "overlay set table"},
    {80, "step table"},
    {81, "twelve-column table"},
    {82, "stat cap table"},
    {83, "item shadow table"},
    {85, "card table"},
    {88, "camera parameter table"},
    {89, "display-offset table"},
    {90, "overlay colour table"},
    {91, "movement colour table"},
    {92, "affiliation table"},
    {93, "special-item table"},
    {96, "map entry table"},
};

// The 64-bit row fields that hold offsets of labels (or other data) from the sub-table start.
struct RelocatedFields {
    u8 word;
    u8 count;
    u8 at[3];
};
constexpr RelocatedFields Relocated[] = {
    {17, 3, {8, 16, 24}}, {37, 2, {8, 16, 0}}, {30, 1, {0, 0, 0}}, {48, 2, {0, 8, 0}},
    {49, 1, {0, 0, 0}},   {50, 1, {0, 0, 0}},  {79, 1, {0, 0, 0}}, {76, 1, {0, 0, 0}},
};

// Blocks of offsets: sprite-animation sets, map icons, the texture blocks and the overlay records.
constexpr u8 BlockWords[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 77};

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = std::string(GameDataFileName) + ": " + what;
    return false;
}

} // namespace

std::string BATTLE_DATA_MANAGER::TableName(u32 word) {
    for (const NamedWord& n : TableNames)
        if (n.word == word) return std::string(n.name) + " (word " + std::to_string(word) + ")";
    return "table " + std::to_string(word) + " (word " + std::to_string(word) + ")";
}

bool BATTLE_DATA_MANAGER::Verify(const u8* data, u64 size, std::string* error) {
    if (!data || size < HeaderWords * 4)
        return Fail(error, "holds " + std::to_string(size) + " bytes, shorter than its " + std::to_string(HeaderWords) +
                               "-word header");
    for (u8 word : TableWords) {
        const u64 at = loadLE32(data + 4 * word);
        if (at > size || size - at < sizeof(GAME_DATA_SUBTABLE))
            return Fail(error, TableName(word) + ": header at " + std::to_string(at) + " lies outside the file");
        const u8* base = data + at;
        const u64 room = size - at;
        const u64 count = loadLE32(base + 4);
        const i64 row0 = static_cast<i32>(loadLE32(base + 8));
        const i64 stride = static_cast<i32>(loadLE32(base + 12));
        if (row0 < 0 || stride < 0) return Fail(error, TableName(word) + ": negative row offset or stride");
        // count < 2^32 and stride < 2^31: the product stays well inside 64 bits.
        if (static_cast<u64>(row0) > room || count * static_cast<u64>(stride) > room - static_cast<u64>(row0))
            return Fail(error, TableName(word) + ": " + std::to_string(count) + " rows of " + std::to_string(stride) +
                                   " bytes run past the end of the file");
        for (const RelocatedFields& f : Relocated) {
            if (f.word != word) continue;
            const DataTable table = DataTable::At(data, size, at);
            // With a stride of 0 every row is row 0; otherwise the rows fit in the file, which
            // bounds the walk.
            const u64 distinct = stride == 0 && count > 1 ? 1 : count;
            for (u64 r = 0; r < distinct; ++r) {
                const DataRow row = table.Row(static_cast<i64>(r));
                for (u32 i = 0; i < f.count; ++i) {
                    const u64 target = row.U64(f.at[i]);
                    if (target >= room)
                        return Fail(error, TableName(word) + ": row " + std::to_string(r) + " +" +
                                               std::to_string(f.at[i]) + " points outside the file");
                }
            }
        }
    }
    for (u8 word : BlockWords) {
        const u64 at = loadLE32(data + 4 * word);
        if (at > size || size - at < 8)
            return Fail(error, "block of offsets at word " + std::to_string(word) + " lies outside the file");
        const u64 room = size - at;
        const u64 count = loadLE32(data + at + 4);
        if (count > (room - 8) / 4)
            return Fail(error, "block of offsets at word " + std::to_string(word) + ": " + std::to_string(count) +
                                   " entries run past the end of the file");
        for (u64 i = 0; i < count; ++i)
            if (loadLE32(data + at + 8 + 4 * i) >= room)
                return Fail(error, "block of offsets at word " + std::to_string(word) + ": entry " + std::to_string(i) +
                                       " lies outside the file");
    }
    return true;
}

BATTLE_DATA_MANAGER::BATTLE_DATA_MANAGER() = default;

BATTLE_DATA_MANAGER::~BATTLE_DATA_MANAGER() {
    Release();
}

void BATTLE_DATA_MANAGER::ClearSpriteAnimationSets() {
    for (const u8*& s : spriteSets_)
        s = nullptr;
    for (u64& n : spriteSetSizes_)
        n = 0;
}

void BATTLE_DATA_MANAGER::ResetForLoading() {
    Release();
    for (DataTable& t : tables_)
        t = DataTable{};
    for (const u8*& s : spriteSets_)
        s = nullptr;
    for (u64& n : spriteSetSizes_)
        n = 0;
    pairA_ = GrowthPair{};
    pairB_ = GrowthPair{};
}

namespace {

struct ReadTarget {
    LoadedBlock* file;
    u64 received = 0;
    bool refused = false;
};

void* AllocateGameData(u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    void* block = t->file->Allocate(size, Ov::Memory::MS_BATTLE, "Application/Battle/BattleData", 570);
    if (!block) t->refused = true;
    return block;
}

void ReceiveGameData(void* data, u64 size, void* user) {
    auto* t = static_cast<ReadTarget*>(user);
    t->received = data == t->file->data() ? size : 0;
}

} // namespace

bool BATTLE_DATA_MANAGER::Read(std::string* error) {
    ResetForLoading();
    ReadTarget target{&file_};
    const bool read =
        Kivo::Platform::ReadGameFile({FileId, FileIndex, ReadFlags, 1}, AllocateGameData, ReceiveGameData, &target);
    if (!read || target.received == 0) {
        const bool refused = target.refused;
        file_.Reset();
        return Fail(error, refused ? "no room for it in the \"BATTLE\" area" : "could not be read");
    }
    file_.Shrink(target.received);
    return Publish(error);
}

bool BATTLE_DATA_MANAGER::Load(const void* bytes, u64 size, std::string* error) {
    ResetForLoading();
    if (!bytes || size < HeaderWords * 4) return Verify(nullptr, size, error);
    if (!file_.Assign(bytes, size, Ov::Memory::MS_BATTLE, "Application/Battle/BattleData", 570))
        return Fail(error, "no room for it in the \"BATTLE\" area");
    return Publish(error);
}

bool BATTLE_DATA_MANAGER::Publish(std::string* error) {
    const u64 size = file_.size();
    if (!Verify(file_.data(), size, error)) {
        file_.Reset();
        return false;
    }
    const u8* data = file_.data();
    for (u32 w = 0; w < HeaderWords; ++w)
        tables_[w] = DataTable::At(data, size, loadLE32(data + 4 * w));
    // Words 0, 1, 31, 32 are not tables; the blocks of offsets are read through Block().
    for (u32 w : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 31u, 32u, 77u})
        tables_[w] = DataTable{};

    // Graphic index: a later row with the same number replaces an earlier one. With a stride
    // of 0 every row is row 0, however many the table counts.
    const DataTable graphics = Table(GameDataWord::graphicTable);
    i64 rows = graphics.Count() > 0 ? graphics.Count() : 0;
    if (graphics.Stride() == 0 && rows > 1) rows = 1;
    i32 largest = -1;
    for (i64 r = 0; r < rows; ++r) {
        const DataRow row = graphics.Row(r);
        if (!row.valid()) break;
        const i32 n = row.I32(8);
        if (n > largest && static_cast<u32>(n) < GraphicIndexLimit) largest = n;
    }
    graphicIndex_.assign(static_cast<u64>(largest + 1), nullptr);
    for (i64 r = 0; r < rows; ++r) {
        const DataRow row = graphics.Row(r);
        if (!row.valid()) break;
        const i32 n = row.I32(8);
        if (n >= 0 && n <= largest) graphicIndex_[static_cast<u64>(n)] = row.data();
    }

    // The shared texture packs go to the menu resources' slots (none without them, as in tools).
    if (Kivo::Framework::g_menuResourceManager != nullptr)
        LoadGameDataTexturePacks(*this, *Kivo::Framework::g_menuResourceManager, GetLanguage());
    if (MapIconSet* icons = g_mapIconSet) {
        icons->SetSources(MapIconBlock(), CommonTextureBlock());
        nn::diag::LogVerbose(1, "kivo: map icons: %u icon entries, %u texture entries", MapIconBlock().Count(),
                             CommonTextureBlock().Count());
    }

    const OffsetBlock sprites = Block(GameDataWord::spriteAnimationBlock);
    // An animation set's reader must not run on into what follows it (a texture, say, whose
    // bytes would read as motions): each entry ends where the next thing the file places begins.
    std::vector<const u8*> starts;
    for (u32 w = 0; w < HeaderWords; ++w) {
        const u32 at = loadLE32(data + 4 * w);
        if (at != 0 && at < size) starts.push_back(data + at);
    }
    for (u32 n = 0; n < sprites.Count(); ++n)
        if (const u8* e = sprites.Entry(n).data()) starts.push_back(e);
    for (u32 n = 0; n < sprites.Count() && n < SpriteAnimationSets; ++n) {
        const u8* e = sprites.Entry(n).data();
        if (e == nullptr) continue;
        const u8* end = data + size;
        for (const u8* s : starts)
            if (s > e && s < end) end = s;
        spriteSets_[n] = e;
        spriteSetSizes_[n] = static_cast<u64>(end - e);
    }

    pairA_.first = Table(67);
    pairA_.second = Table(68);
    pairA_.ready = 1;
    pairB_.first = Table(86);
    pairB_.second = Table(87);
    pairB_.ready = 0;

    LevelCaps.first = static_cast<i32>(gameConstantTable().Row(259).U32(0));
    LevelCaps.second = static_cast<i32>(gameConstantTable().Row(260).U32(0));
    BuildItemLevelCurves(*this, itemCurves_);
    loaded_ = 1;
    return true;
}

std::string BATTLE_DATA_MANAGER::Summary() const {
    std::string out = std::to_string(FileSize()) + " bytes;";
    for (u8 word : TableWords) {
        const DataTable t = Table(word);
        std::string name = TableName(word);
        name = name.substr(0, name.find(" (word"));
        out += " " + name + " " + std::to_string(static_cast<u32>(t.Count())) + (word == 87 ? "" : ",");
    }
    return out;
}

void BATTLE_DATA_MANAGER::Release() {
    ReleasePaletteAnimation(g_paletteAnimation);
    // The map icons read their blocks out of this file: they go with it.
    if (MapIconSet* icons = g_mapIconSet) icons->SetSources(OffsetBlock{}, OffsetBlock{});
    file_.Reset();
    std::vector<const u8*>().swap(graphicIndex_);
    for (DataTable& t : tables_)
        t = DataTable{};
    for (const u8*& s : spriteSets_)
        s = nullptr;
    for (u64& n : spriteSetSizes_)
        n = 0;
    pairA_ = GrowthPair{};
    pairB_ = GrowthPair{};
    itemCurves_ = ItemLevelCurves{};
    loaded_ = 0;
}

OffsetBlock BATTLE_DATA_MANAGER::Block(u32 word) const {
    if (file_.empty() || word >= HeaderWords) return {};
    return OffsetBlock::At(file_.data(), file_.size(), loadLE32(file_.data() + 4 * word));
}

const char* BATTLE_DATA_MANAGER::GetRowText(int classId, int i) const {
    constexpr u32 ClassTextRow = 178;
    constexpr u32 FirstLabel = 8;
    const DataRow row =
        Table(GameDataWord::classTextTable).RowOrFirst(classTable().RowOrFirst(classId).U16(ClassTextRow));
    const char* text = i >= 0 && i <= 2 ? row.Label(FirstLabel + 8 * static_cast<u32>(i)) : nullptr;
    if (text == nullptr || text[0] == '\0') text = row.Label(FirstLabel);
    return text;
}

DataRow BATTLE_DATA_MANAGER::CardRow(i64 type) const {
    const DataTable cards = Table(GameDataWord::cardTable);
    if (type < 0 || type >= static_cast<i64>(static_cast<u32>(cards.Count()))) return cards.Row(15);
    return cards.Row(type);
}

GraphicRow BATTLE_DATA_MANAGER::GetGraphicRow(u16 graphicNumber) const {
    GraphicRow out;
    if (graphicNumber >= graphicIndex_.size() || !graphicIndex_[graphicNumber]) return out;
    const DataTable graphics = Table(GameDataWord::graphicTable);
    const DataRow row(graphicIndex_[graphicNumber], graphics.end(), graphics.base());
    out.faceName = row.Label(0);
    out.graphicNumber = row.I32(8);
    out.overlayRecord = row.I32(12);
    out.drawHeight = row.I32(16);
    return out;
}

namespace {

constexpr u32 NameLabel = 8;
constexpr u32 HelpLabel = 16;
constexpr i64 ActionTextBase = 761;
constexpr i64 AbilityTextBase = 1663;
constexpr i64 StatusTextBase = 3195;
constexpr i64 FixedTextBase = 3672;

const char* Displayed(const char* label) {
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label, false) : label;
}

} // namespace

const AffinityEntry BATTLE_DATA_MANAGER::AffinityTable[20] = {
    {0, 0, 0x0000}, {1, 1, 0x0002}, {2, 2, 0x0004}, {3, 3, 0x0008}, {4, 4, 0x0010}, {5, 5, 0x0020}, {6, 6, 0x0040},
    {7, 7, 0x0080}, {8, 8, 0x0100}, {9, 9, 0x0200}, {6, 6, 0x0042}, {2, 2, 0x0044}, {3, 3, 0x0048}, {4, 4, 0x0050},
    {5, 5, 0x0060}, {6, 6, 0x0040}, {7, 7, 0x00C0}, {8, 8, 0x0140}, {9, 9, 0x0240}, {5, 5, 0x0020}};

const char* BATTLE_DATA_MANAGER::GetTextByIndex(int row) const {
    return Displayed(textTable().RowOrFirst(row).Label(HelpLabel));
}

const char* BATTLE_DATA_MANAGER::GetAffiliationName(int index) const {
    const DataRow row = affiliationTable().Row(index);
    // Offset 0 is the table's own start: a row that names no label.
    return row.valid() && row.U64(0) != 0 ? Displayed(row.Label(0)) : nullptr;
}

const char* BATTLE_DATA_MANAGER::GetText(int row) {
    return g_battleDataManager.GetTextByIndex(row);
}

const char* BATTLE_DATA_MANAGER::GetUnitName(int number) {
    if (number == 1) return g_systemSaveData != nullptr ? g_systemSaveData->playerName : nullptr;
    // The table is read by row number only when the row exists: a number from a damaged save
    // must not read past it.
    const DataTable names = g_battleDataManager.Table(GameDataWord::unitNameTable);
    if (number < 0 || number >= names.Count()) return nullptr;
    // A row between the named ones holds no label (offset 0 is the table's own start).
    const DataRow row = names.Row(number);
    if (!row.valid() || row.U64(0) == 0) return nullptr;
    const char* label = row.Label(0);
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label) : label;
}

namespace {
constexpr i32 ListEntryMenuText = 6263;
}

const char* BATTLE_DATA_MANAGER::GetListEntryName(const ListEntry& entry) const {
    switch (entry.nameKind) {
    // The item name rule has one form (custom names from the player's army): the plain flag and
    // the name option choose nothing in it.
    case 0:
        return Kivo::Application::GetItemName(entry.id, true, false);
    case 1:
        return Kivo::Application::GetItemName(entry.secondId, true, false);
    case 2:
        return GetActionName(entry.id);
    case 3:
        return entry.name;
    case 4:
        return GetMenuText(ListEntryMenuText, 0);
    default:
        return nullptr;
    }
}

const char* BATTLE_DATA_MANAGER::GetListEntryHelpText(const ListEntry& entry) const {
    switch (entry.helpKind) {
    case 0:
    case 1:
        // Spell ids read their help row from the spell row; GetItemText keeps that rule.
        return GetItemText(GetItemRecords(), entry.helpKind == 0 ? entry.id : entry.secondId);
    case 2:
        return GetActionText2(entry.id);
    case 3:
        return entry.help;
    case 4:
        return GetMenuText(ListEntryMenuText, 1);
    default:
        return nullptr;
    }
}

u8 BATTLE_DATA_MANAGER::GetVoiceSetting() {
    return Kivo::Application::GetVoiceSetting();
}

void BATTLE_DATA_MANAGER::PlayVoiceCue(int first, int second) {
    Framework::PlayStreamSound(1, GetVoiceSetting() != 0 ? second : first, 0, true);
}

bool BATTLE_DATA_MANAGER::ResourceNameExists(const char* name) {
    return name != nullptr && Framework::FindResourceIdByName(ks::lyt::ResourceManager::getInstance(), name) != -1;
}

GameTextPair BATTLE_DATA_MANAGER::GetTextPair(int row) const {
    const DataRow r = textTable().RowOrFirst(row);
    return {Displayed(r.Label(NameLabel)), Displayed(r.Label(HelpLabel)), 0};
}

const char* BATTLE_DATA_MANAGER::GetActionName(u16 action) const {
    const u16 n = Table(GameDataWord::actionTable).RowOrFirst(action).U16(148);
    return Displayed(textTable().RowOrFirst(ActionTextBase + n).Label(NameLabel));
}

const char* BATTLE_DATA_MANAGER::GetActionText2(u16 action) const {
    const u16 n = Table(GameDataWord::actionTable).RowOrFirst(action).U16(22);
    return Displayed(textTable().RowOrFirst(ActionTextBase + n).Label(HelpLabel));
}

const char* BATTLE_DATA_MANAGER::GetMovementActionName(int kind) const {
    const DataTable moves = Table(GameDataWord::movementTable);
    if (kind < 0 || kind >= static_cast<i64>(static_cast<u32>(moves.Count()))) return GetActionName(0);
    return GetActionName(moves.Row(kind).U16(2));
}

const char* BATTLE_DATA_MANAGER::GetMovementActionHelp(int kind) const {
    const DataTable moves = Table(GameDataWord::movementTable);
    if (kind < 0 || kind >= static_cast<i64>(static_cast<u32>(moves.Count()))) return GetActionText2(0);
    return GetActionText2(moves.Row(kind).U16(2));
}

const char* BATTLE_DATA_MANAGER::GetAbilityName(u16 ability) const {
    const u16 n = abilityKindTable().RowOrFirst(ability).U16(90);
    return Displayed(textTable().RowOrFirst(AbilityTextBase + n).Label(NameLabel));
}

const char* BATTLE_DATA_MANAGER::GetAbilityHelp(u16 ability) const {
    const u16 n = abilityKindTable().RowOrFirst(ability).U16(92);
    return Displayed(textTable().RowOrFirst(AbilityTextBase + n).Label(HelpLabel));
}

const char* BATTLE_DATA_MANAGER::GetStatusName(u16 status) const {
    const u16 n = statusTable().RowOrFirst(status).U16(118);
    return Displayed(textTable().RowOrFirst(StatusTextBase + n).Label(NameLabel));
}

GameTextPair BATTLE_DATA_MANAGER::GetStatusTextPair(int n) const {
    return GetTextPair(static_cast<int>(StatusTextBase) + n);
}

const char* BATTLE_DATA_MANAGER::GetFixedName(int n) const {
    return Displayed(textTable().RowOrFirst(FixedTextBase + n).Label(NameLabel));
}

const char* BATTLE_DATA_MANAGER::GetFixedHelp(int n) const {
    return Displayed(textTable().RowOrFirst(FixedTextBase + n).Label(HelpLabel));
}

u8 BATTLE_DATA_MANAGER::GetAbilityClassLevel(u16 unitId, int classId, u16 ability) const {
    const u8 group = classTable().RowOrFirst(classId).U8(83);
    const u8 restriction = UnitRow(unitId).U8(83);
    const DataRow row = abilityKindTable().RowOrFirst(ability);
    const u8 own = row.U8(101);
    if (restriction != 0 && own != 0 && restriction != own) return 255;
    return row.U8(16 + group);
}

const AffinityEntry& BATTLE_DATA_MANAGER::GetRowDerivedData(int classId, u16 unitId, u8 flags) const {
    if (classId == 18) return AffinityTable[19];
    const u8 b = UnitRow(unitId).U8(2);
    if (b > 9) return AffinityTable[0];
    if ((flags & 0x20) == 0) return AffinityTable[b];
    return AffinityTable[b == 0 ? 0 : 9 + b];
}

u32 BATTLE_DATA_MANAGER::LookupKindByte(int side, u8 variantFlags) const {
    constexpr u32 GenericKind = 258;
    if (side == 3) return GenericKind;
    const DataRow row = Table(GameDataWord::graphicVariantTable).RowOrFirst(variantFlags & 0x1F);
    return row.U8(side == 1 ? 2 : 3);
}

} // namespace Kivo::Application
