#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

#include "kivo/application/text/TextLanguage.h"

namespace Kivo::Application {

LEVEL_CAPS LevelCaps;
BATTLE_DATA_MANAGER g_battleDataManager;

const u8 BATTLE_DATA_MANAGER::CatalogueWords[CatalogueEntries] = {
    37, 36, 51, 52, 81, 29, 45, 60, 33, 34, 19, 47, 27, 41, 13, 14, 15, 43, 82, 84, 16, 25, 18,
    53, 61, 44, 20, 38, 39, 40, 28, 35, 21, 22, 23, 24, 26, 42, 46, 17, 30, 48, 49, 50, 59, 54,
    55, 56, 57, 58, 62, 63, 64, 65, 83, 66, 69, 70, 71, 72, 73, 74, 75, 78, 79, 80, 85, 88, 89};

BATTLE_DATA_MANAGER::BATTLE_DATA_MANAGER() = default;

BATTLE_DATA_MANAGER::~BATTLE_DATA_MANAGER() { Release(); }

void BATTLE_DATA_MANAGER::ResetForLoading() {
    Release();
    for (DataTable& t : tables_)
        t = DataTable{};
    for (const u8*& s : spriteSets_)
        s = nullptr;
    pairA_ = GrowthPair{};
    pairB_ = GrowthPair{};
}

bool BATTLE_DATA_MANAGER::Load(const void* bytes, u64 size) {
    ResetForLoading();
    if (!bytes || size < HeaderWords * 4) return false;
    if (!file_.Assign(bytes, size, Ov::Memory::MS_BATTLE, "Application/Battle/BattleData", 570)) return false;

    const u8* data = file_.data();
    for (u32 w = 0; w < HeaderWords; ++w)
        tables_[w] = DataTable::At(data, size, loadLE32(data + 4 * w));
    // Words 0, 1, 31, 32 are not tables; the blocks of offsets are read through Block().
    for (u32 w : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 31u, 32u, 77u})
        tables_[w] = DataTable{};

    // Graphic index: a later row with the same number replaces an earlier one.
    const DataTable graphics = Table(GameDataWord::graphicTable);
    const i64 rows = graphics.Count() > 0 ? graphics.Count() : 0;
    i32 largest = -1;
    for (i64 r = 0; r < rows; ++r) {
        const DataRow row = graphics.Row(r);
        if (!row.valid()) break;
        if (row.I32(8) > largest) largest = row.I32(8);
    }
    graphicIndex_.assign(static_cast<u64>(largest + 1), nullptr);
    for (i64 r = 0; r < rows; ++r) {
        const DataRow row = graphics.Row(r);
        if (!row.valid()) break;
        const i32 n = row.I32(8);
        if (n >= 0) graphicIndex_[static_cast<u64>(n)] = row.data();
    }

    const OffsetBlock sprites = Block(GameDataWord::spriteAnimationBlock);
    for (u32 n = 0; n < sprites.Count() && n < SpriteAnimationSets; ++n)
        spriteSets_[n] = sprites.Entry(n).data();

    pairA_.first = Table(67);
    pairA_.second = Table(68);
    pairA_.ready = 1;
    pairB_.first = Table(86);
    pairB_.second = Table(87);
    pairB_.ready = 0;

    LevelCaps.first = static_cast<i32>(gameConstantTable().Row(259).U32(0));
    LevelCaps.second = static_cast<i32>(gameConstantTable().Row(260).U32(0));
    loaded_ = 1;
    return true;
}

void BATTLE_DATA_MANAGER::Release() {
    file_.Reset();
    std::vector<const u8*>().swap(graphicIndex_);
    for (DataTable& t : tables_)
        t = DataTable{};
    for (const u8*& s : spriteSets_)
        s = nullptr;
    pairA_ = GrowthPair{};
    pairB_ = GrowthPair{};
    loaded_ = 0;
}

OffsetBlock BATTLE_DATA_MANAGER::Block(u32 word) const {
    if (file_.empty() || word >= HeaderWords) return {};
    return OffsetBlock::At(file_.data(), file_.size(), loadLE32(file_.data() + 4 * word));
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

DataRow BATTLE_DATA_MANAGER::TexturePackEntry(u32 slot, int language) const {
    if (slot < 26) return Block(GameDataWord::commonTextureBlock).Entry(slot);
    if (slot != 26) return {};
    const int lang = language >= 0 && language <= 7 ? language : 1;
    return Block(GameDataWord::languageTextureBlock0 + static_cast<u32>(lang)).Entry(0);
}

} // namespace Kivo::Application
