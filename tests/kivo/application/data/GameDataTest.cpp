#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuResourceManager.h"
#include "support/PlainGraphicsManager.h"
#include "ks/gfx/BtxImage.h"
#include "ks/util/LittleEndian.h"
#include "writers/BtxWriter.h"
#include "writers/MenuPackWriter.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::GameDataWriter;
using kivo::tools::offsetBlock;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;

namespace {

class GameDataManagerTest : public kivo_test::GameDataTest {};

std::string Str(const char* s) {
    return s ? std::string(s) : std::string("<null>");
}
u32 Get32(const Bytes& b, u64 at) {
    return ks::util::loadLE32(b.data() + at);
}

TEST_F(GameDataManagerTest, LoadRefusesBytesShorterThanTheHeader) {
    const Bytes bytes = GameDataWriter().build();
    EXPECT_FALSE(g_battleDataManager.Load(bytes.data(), BATTLE_DATA_MANAGER::HeaderWords * 4 - 1));
    EXPECT_FALSE(g_battleDataManager.IsLoaded());
    EXPECT_FALSE(g_battleDataManager.Load(nullptr, 1000));
    EXPECT_TRUE(g_battleDataManager.Load(bytes.data(), bytes.size()));
    EXPECT_TRUE(g_battleDataManager.IsLoaded());
    g_battleDataManager.Release();
    EXPECT_FALSE(g_battleDataManager.IsLoaded());
    EXPECT_FALSE(g_battleDataManager.itemTable().present());
}

TEST_F(GameDataManagerTest, EveryCatalogueTableHasARowZero) {
    LoadGameData(GameDataWriter());
    for (u32 e = 1; e <= BATTLE_DATA_MANAGER::CatalogueEntries; ++e) {
        SCOPED_TRACE(e);
        const DataTable t = g_battleDataManager.Entry(e);
        ASSERT_TRUE(t.present());
        EXPECT_TRUE(t.Row(0).valid());
        EXPECT_EQ(t.Row(12345).U32(0), 0u);
    }
    EXPECT_FALSE(g_battleDataManager.Entry(0).present());
    EXPECT_FALSE(g_battleDataManager.Entry(70).present());
}

TEST_F(GameDataManagerTest, TablesAreFoundByTheirHeaderWords) {
    GameDataWriter w;
    w.table(13, 152).setU8(5, 2, 42);         // item table
    w.table(15, 64).setU16(7, 42, 1005);      // ability table
    w.table(16, 200).setU8(3, 95, 1);         // class table
    w.table(20, 128).setU8(4, 19, 1);         // status table
    w.table(54, 4).setI32(302, 0, -7);        // constant table
    w.table(37, 24).setLabel(9, 8, "name_9"); // text table
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    EXPECT_EQ(d.itemTable().Row(5).U8(2), 42);
    EXPECT_EQ(d.abilityTable().Row(7).U16(42), 1005);
    EXPECT_EQ(d.classTable().Row(3).U8(95), 1);
    EXPECT_EQ(d.statusTable().Row(4).U8(19), 1);
    EXPECT_EQ(d.Constant(302), -7);
    EXPECT_EQ(Str(d.textTable().Row(9).Label(8)), "name_9");
}

TEST_F(GameDataManagerTest, AnAffiliationIsNamedByItsRowsLabelAndAMissingRowHasNoName) {
    GameDataWriter w;
    auto& affiliations = w.table(GameDataWord::affiliationTable, 8);
    affiliations.setLabel(0, 0, "AFFILIATION_A");
    affiliations.setLabel(2, 0, "AFFILIATION_C");
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    EXPECT_EQ(Str(d.GetAffiliationName(0)), "AFFILIATION_A");
    EXPECT_EQ(Str(d.GetAffiliationName(2)), "AFFILIATION_C");
    EXPECT_EQ(d.GetAffiliationName(1), nullptr) << "a row without a label";
    EXPECT_EQ(d.GetAffiliationName(3), nullptr) << "past the table";
    EXPECT_EQ(d.GetAffiliationName(-1), nullptr);
}

TEST_F(GameDataManagerTest, RowLookUpConventions) {
    GameDataWriter w;
    auto& units = w.table(25, 8);
    units.setU8(0, 0, 100);
    units.setU8(2, 0, 102);
    auto& cards = w.table(85, 8);
    for (u32 r = 0; r < 16; ++r)
        cards.setU16(r, 0, static_cast<u16>(500 + r));
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    struct Case {
        i64 index;
        u8 unit;
    };
    for (const Case c : {Case{2, 102}, Case{3, 100}, Case{1000, 100}, Case{-1, 100}})
        EXPECT_EQ(d.UnitRow(c.index).U8(0), c.unit) << c.index;
    EXPECT_EQ(d.CardRow(3).U16(0), 503);
    EXPECT_EQ(d.CardRow(16).U16(0), 515);
    EXPECT_EQ(d.CardRow(1000).U16(0), 515);
}

// Every damage is refused with the file and the failing table named, and nothing stays loaded.
TEST_F(GameDataManagerTest, DamagedFilesAreRefusedNamingTheTable) {
    GameDataWriter w;
    w.table(13, 152).setU8(1, 2, 9);
    w.table(37, 24).setLabel(2, 8, "name_2");
    w.table(54, 4).setI32(3, 0, 77);
    const Bytes good = w.build();
    const u32 items = Get32(good, 4 * 13);
    const u32 texts = Get32(good, 4 * 37);
    const u32 constants = Get32(good, 4 * 54);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(200); }, "shorter than its 97-word header"},
        {"truncated rows", [&](Bytes& b) { b.resize(constants + 16 + 8); },
         "constant table (word 54): 4 rows of 4 bytes run past the end"},
        {"header past the end", [&](Bytes& b) { kivo::tools::putU32(b, 4 * 16, static_cast<u32>(b.size() - 8)); },
         "class table (word 16): header at"},
        {"offset far outside", [](Bytes& b) { kivo::tools::putU32(b, 4 * 25, 0xFFFFFFF0u); }, "unit table (word 25)"},
        {"row count past the end", [&](Bytes& b) { kivo::tools::putU32(b, items + 4, 1000000); },
         "item table (word 13): 1000000 rows of 152 bytes run past the end"},
        {"negative stride", [&](Bytes& b) { kivo::tools::putU32(b, items + 12, 0xFFFFFF00u); },
         "item table (word 13): negative row offset or stride"},
        {"label outside",
         [&](Bytes& b) { kivo::tools::putU32(b, texts + Get32(b, texts + 8) + 2 * 24 + 8, 0x7FFFFFF0u); },
         "text table (word 37): row 2 +8 points outside the file"},
        {"block count", [](Bytes& b) { kivo::tools::putU32(b, Get32(b, 4 * 2) + 4, 0x10000000u); },
         "block of offsets at word 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(g_battleDataManager.Load(bytes.data(), bytes.size(), &error));
        EXPECT_NE(error.find("game data file 1000/1: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(g_battleDataManager.IsLoaded());
        EXPECT_FALSE(g_battleDataManager.itemTable().present());
    }
    std::string error;
    ASSERT_TRUE(g_battleDataManager.Load(good.data(), good.size(), &error)) << error;
    // Fields past the end of a row read zero; the rows themselves are inside the file.
    EXPECT_EQ(g_battleDataManager.Constant(3), 77);
    EXPECT_EQ(g_battleDataManager.gameConstantTable().Row(3).U64(1u << 30), 0u);

    // An index whose offset overflows reads nothing, rather than wrapping into the file.
    const DataTable constantTable = g_battleDataManager.gameConstantTable();
    EXPECT_FALSE(constantTable.Row(INT64_MAX / 2).valid());
    EXPECT_FALSE(constantTable.Row(INT64_MIN / 3).valid());
    EXPECT_FALSE(constantTable.Row((i64(1) << 62) + 3).valid());
}

TEST_F(GameDataManagerTest, RelocatedLabelsPointIntoTheLoadedFile) {
    GameDataWriter w;
    w.table(17, 32).setLabel(1, 24, "class_third");
    w.table(30, 8).setLabel(3, 0, "unit_3");
    w.table(37, 24).setLabel(5, 16, "help_5");
    w.table(48, 16).setLabel(1, 8, "message_b");
    w.table(50, 8).setLabel(22, 0, "label_22");
    w.table(76, 24).setLabel(1, 0, "face_1");
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    const struct {
        u32 word;
        i64 row;
        u32 at;
        const char* text;
    } labels[] = {{17, 1, 24, "class_third"}, {30, 3, 0, "unit_3"},    {37, 5, 16, "help_5"},
                  {48, 1, 8, "message_b"},    {50, 22, 0, "label_22"}, {76, 1, 0, "face_1"}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.word);
        const char* p = d.Table(l.word).Row(l.row).Label(l.at);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, l.text);
        EXPECT_GE(reinterpret_cast<const u8*>(p), d.FileData());
        EXPECT_LT(reinterpret_cast<const u8*>(p), d.FileData() + d.FileSize());
    }
}

TEST_F(GameDataManagerTest, SummaryNamesEveryTableWithItsRowCount) {
    GameDataWriter w;
    w.table(25, 84).ensureRows(7);
    w.table(37, 24).ensureRows(12);
    LoadGameData(w);
    const std::string line = g_battleDataManager.Summary();
    EXPECT_NE(line.find("text table 12,"), std::string::npos) << line;
    EXPECT_NE(line.find("unit table 7,"), std::string::npos) << line;
    EXPECT_NE(line.find("table 87 1"), std::string::npos) << line;
}

TEST_F(GameDataManagerTest, GraphicIndexTakesTheLastRowOfANumber) {
    GameDataWriter w;
    auto& g = w.table(76, 24);
    struct Row {
        const char* face;
        i32 number;
        i32 height;
    };
    // A number beyond what a u16 look-up reaches is not indexed (the index stays small).
    const Row rows[] = {{"a", 4, 1}, {"b", 2, 2}, {"c", 4, 3}, {"d", -1, 4}, {"e", 0x7FFFFFFF, 5}};
    for (u32 i = 0; i < 5; ++i) {
        g.setLabel(i, 0, rows[i].face);
        g.setI32(i, 8, rows[i].number);
        g.setI32(i, 16, rows[i].height);
    }
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    EXPECT_EQ(d.GraphicIndexSize(), 5u);
    EXPECT_EQ(Str(d.GetGraphicRow(4).faceName), "c");
    EXPECT_EQ(d.GetGraphicRow(4).drawHeight, 3);
    EXPECT_EQ(Str(d.GetGraphicRow(2).faceName), "b");
    for (u16 missing : {u16(0), u16(3), u16(5), u16(60000)}) {
        const GraphicRow r = d.GetGraphicRow(missing);
        EXPECT_EQ(r.graphicNumber, -1) << missing;
        EXPECT_EQ(r.faceName, nullptr);
        EXPECT_EQ(r.drawHeight, 0);
    }
}

TEST_F(GameDataManagerTest, AGraphicTableWithAStrideOfZeroIndexesRowZeroOnce) {
    // Every row is row 0, however many the table counts: the index is made from it once.
    GameDataWriter same;
    auto& s = same.table(76, 24);
    s.setI32(0, 8, 3);
    Bytes bytes = same.build();
    const DataTable t = DataTable::At(bytes.data(), bytes.size(), ks::util::loadLE32(bytes.data() + 4 * 76));
    ASSERT_TRUE(t.present());
    const u64 at = static_cast<u64>(t.base() - bytes.data());
    kivo::tools::putU32(bytes, at + 4, 0x7FFFFFFF);
    kivo::tools::putU32(bytes, at + 12, 0);
    ASSERT_TRUE(g_battleDataManager.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(g_battleDataManager.GraphicIndexSize(), 4u);
    EXPECT_EQ(g_battleDataManager.GetGraphicRow(3).graphicNumber, 3);
}

TEST_F(GameDataManagerTest, GraphicTableWithoutRowsGivesAnEmptyIndex) {
    GameDataWriter w;
    w.table(76, 24).setCount(0);
    LoadGameData(w);
    EXPECT_EQ(g_battleDataManager.GraphicIndexSize(), 0u);
    EXPECT_EQ(g_battleDataManager.GetGraphicRow(0).graphicNumber, -1);
}

TEST_F(GameDataManagerTest, BlocksOfOffsetsFeedSpriteSetsAndTextureSlots) {
    GameDataWriter w;
    std::vector<Bytes> sprites;
    for (u8 i = 0; i < 30; ++i)
        sprites.push_back(Bytes{i, 0xAA});
    w.setBlock(2, offsetBlock(sprites));
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    for (u32 n = 0; n < 25; ++n)
        ASSERT_NE(d.SpriteAnimationSet(n), nullptr);
    EXPECT_EQ(d.SpriteAnimationSet(24)[0], 24);
    EXPECT_EQ(d.SpriteAnimationSet(25), nullptr);
}

// A set the entry lacks must not be read from what follows it: here a texture's bytes that,
// read as set 15, would be a motion of 60000 ticks that a collapse would wait out.
TEST_F(GameDataManagerTest, AnAnimationSetEndsWhereTheNextBlockBegins) {
    SpriteAnimWriter anim;
    SpriteAnimMotion still;
    still.length = 8;
    still.commands.push_back({});
    anim.setMotion(0, 0, still);
    anim.addCell({0, {{-8, -16, 16, 16, 0, 0}}});
    const Bytes set = anim.build();
    auto build = [&](const Bytes& texture) {
        GameDataWriter w;
        w.setBlock(2, offsetBlock({set}));
        w.setBlock(3, offsetBlock({texture}));
        return w;
    };
    Bytes texture(512, 0);
    std::memcpy(texture.data(), "TXTR", 4);
    LoadGameData(build(texture));
    const u8* file = g_battleDataManager.FileData();
    const u8* entry = g_battleDataManager.SpriteAnimationSet(0);
    ASSERT_NE(entry, nullptr);
    const u8* found = static_cast<const u8*>(memmem(file, g_battleDataManager.FileSize(), "TXTR", 4));
    ASSERT_NE(found, nullptr);
    const u64 textureAt = static_cast<u64>(found - entry);
    const u64 size = g_battleDataManager.SpriteAnimationSetSize(0);
    EXPECT_GE(size, set.size());
    EXPECT_LT(size, textureAt) << "the entry ends before the next block's header";

    // Set 15's motion 2 word, and the motion it names, inside the texture.
    const u64 word = 16 + 16 * 15 + 4 * 2;
    const u64 record = word + 16;
    ASSERT_GT(word, textureAt);
    kivo::tools::putU32(texture, word - textureAt, static_cast<u32>(record << 1));
    kivo::tools::putU32(texture, record - textureAt, 60000u << 16);
    LoadGameData(build(texture));
    UnitSpriteAnim a;
    a.SetData(g_battleDataManager.SpriteAnimationSet(0), g_battleDataManager.SpriteAnimationSetSize(0));
    a.SetMotion(15, 2, true);
    a.Step(UnitSpriteAnim::EmptyMotionTicks + 1);
    EXPECT_NE(a.flags & UnitSpriteAnim::FlagEnded, 0) << "no set 15: only the empty motion's wait";
    UnitSpriteAnim unbounded;
    const u8* e = g_battleDataManager.SpriteAnimationSet(0);
    unbounded.SetData(e, static_cast<u64>(g_battleDataManager.FileData() + g_battleDataManager.FileSize() - e));
    unbounded.SetMotion(15, 2, true);
    EXPECT_EQ(unbounded.MotionLength(), 60000) << "the fixture's texture does read as a motion";
}

// The texture blocks land in the menu resources' 27 slots: the first 26 language-independent
// entries in slots 0-25 (one entry a pack of two textures), the language's sheet in slot 26; a
// language of 8 or more takes language 1's sheet.
TEST_F(GameDataManagerTest, TextureBlocksLandInTheTexturePackSlots) {
    kivo::test::PlainGraphicsManager graphics; // the textures come from it
    Kivo::Framework::MenuResourceManager menu;
    Kivo::Framework::g_menuResourceManager = &menu;
    auto texture = [](const std::string& name, u8 shade) {
        return kivo::tools::btxFromRgba(name, 2, 2, Bytes(16, shade));
    };
    std::vector<Bytes> common;
    for (u8 i = 0; i < 30; ++i)
        common.push_back(texture("common_" + std::to_string(i), i));
    common[3] = kivo::tools::menuPack({texture("pack_a", 101), texture("pack_b", 102)});
    common[5] = Bytes{'n', 'o', 'n', 'e'}; // neither a BTX image nor a pack: the slot stays empty
    // The shade of a texture's first texel; its byte count is the image's, neither cut short nor
    // run on into the next entry.
    auto shade = [](const MenuDynamicTexture* t) {
        ks::gfx::BtxImage image;
        EXPECT_TRUE(image.parse(t->texture->Pixels(), t->texture->size, nullptr));
        return image.levelCount() > 0 ? image.levelData(0)[0] : -1;
    };
    struct Case {
        int language;
        int sheet; // -1: none
    } cases[] = {{1, 110}, {3, 130}, {9, 110}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        GameDataWriter w;
        w.setBlock(4, offsetBlock(common));
        w.setBlock(5 + 1, offsetBlock({texture("sheet_1", 110), texture("sheet_1b", 111)}));
        w.setBlock(5 + 3, offsetBlock({texture("sheet_3", 130)}));
        SetLanguage(c.language);
        LoadGameData(w);
        for (int slot = 0; slot < 26; ++slot) {
            const auto& s = menu.SlotAt(slot);
            if (slot == 5) {
                EXPECT_EQ(s.resource, nullptr);
                continue;
            }
            ASSERT_NE(TexturePackTexture(s, 0), nullptr) << slot;
            const u32 count = slot == 3 ? 2 : 1;
            EXPECT_EQ(TexturePackTextureCount(s), count) << slot;
            EXPECT_EQ(shade(TexturePackTexture(s, 0)), slot == 3 ? 101 : slot) << slot;
            if (slot != 3) {
                EXPECT_EQ(TexturePackTexture(s, 0)->texture->size, common[slot].size()) << slot;
            }
        }
        EXPECT_EQ(shade(TexturePackTexture(menu.SlotAt(3), 1)), 102);
        const auto& sheet = menu.SlotAt(Kivo::Framework::MenuResourceManager::CommonSlot);
        if (c.sheet < 0) {
            EXPECT_EQ(sheet.resource, nullptr) << "language 0 has no sheet here, and entry 26 does not move up";
        } else {
            ASSERT_EQ(TexturePackTextureCount(sheet), 1u);
            EXPECT_EQ(shade(TexturePackTexture(sheet, 0)), c.sheet);
        }
    }
    Kivo::Framework::g_menuResourceManager = nullptr;
}

TEST_F(GameDataManagerTest, LevelCapsComeFromConstantRows259And260) {
    GameDataWriter w;
    w.table(54, 4).setI32(259, 0, 50);
    w.table(54, 4).setI32(260, 0, 99);
    LoadGameData(w);
    EXPECT_EQ(LevelCaps.first, 50);
    EXPECT_EQ(LevelCaps.second, 99);
    EXPECT_EQ(GetCurrentLevelCap(), 50);
    EXPECT_EQ(g_battleDataManager.GrowthPairA().ready, 1);
    EXPECT_EQ(g_battleDataManager.GrowthPairB().ready, 0);
}

} // namespace
