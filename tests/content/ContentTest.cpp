// The sample content built from content/ and read back through the game's own readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/ContentBuilder.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/data/ITEM_ID.h"
#include "support/PlainGraphicsManager.h"
#include "ov/graphics/PixelTexture.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/event/ScriptImage.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"
#include "kivo/application/hud/STATUS_ICON_STRIP.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/credits/BGSeqDriver.h"
#include "kivo/application/credits/CreditData.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"
#include "kivo/application/unitgraphics/UnitGraphicsSupport.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuSaveLoadWindows.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuResourceSlot.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/Resource.h"
#include "ks/lyt/ResourceManager.h"
#include "support/RegisteredPool.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/FormatText.h"
#include "kivo/platform/FileTable.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/font/BitmapFontData.h"
#include "ks/gfx/BtxImage.h"
#include "ks/util/LittleEndian.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/memory/Memory.h"
#include "ov/threading/KestoThreadManager.h"
#include "ov/zip/Zip.h"
#include "writers/VariableTableWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace Kivo::Application;
using kivo::content::BuildError;
using kivo::tools::Bytes;

const std::string kSource = KIVO_CONTENT_SOURCE_DIR;
// The first map of the sample content.
const char* const kMapName = "map/meadow.map";

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = ReadAll(e.path());
    return out;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kivo-content-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

u32 Le32(const Bytes& b, u64 at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<u32>(b[at + 3]) << 24);
}
u16 Le16(const Bytes& b, u64 at) {
    return static_cast<u16>(b[at] | (b[at + 1] << 8));
}

// The name of (file id, index) in a file table of kind-5 ranges, as the file layer resolves
// it: the file's entry, the range holding the index, the element's name in the string pool.
std::string ResolveName(const Bytes& table, u16 fileId, u16 index, u32* size) {
    const u32 hashes = Le16(table, 2), entries = Le16(table, 4);
    const u32 data = Le32(table, 8), strings = Le32(table, 12);
    const u64 entriesAt = 0x44 + 8ull * hashes, rangesAt = entriesAt + 24ull * entries;
    for (u32 e = 0; e < entries; ++e) {
        const u64 at = entriesAt + 24ull * e;
        if (Le16(table, at) != fileId || table[at + 8] != 0) continue;
        for (u32 r = 0; r < Le16(table, at + 10); ++r) {
            const u64 range = rangesAt + Le32(table, at + 16) + 8ull * r;
            const u16 first = Le16(table, range), count = Le16(table, range + 2);
            const u32 element = Le32(table, range + 4);
            if (index < first || index >= first + count || (element >> 29) != 5) continue;
            const u64 el = data + (element & 0x1FFFFFFF) + 8ull * (index - first);
            *size = Le32(table, el + 4);
            return reinterpret_cast<const char*>(table.data() + strings + 8ull * Le32(table, el));
        }
    }
    return {};
}

// The content built once into a temporary directory, read by the game's readers.
class ContentTest : public unitgraphics_test::UnitGraphicsTest {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir();
        out = dir->path / "Data";
        kivo::content::BuildContent(kSource, out.string());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // The game file layer over the built directory: its table mounted, its reads installed.
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        table = ReadAll(out / "FileTable.bin");
        Kivo::Platform::SetDataRoot((out.string() + "/").c_str());
        void* block = Ov::Memory::Allocate(sizeof(Kivo::Platform::FileSystem), 16, Ov::Memory::MS_FILESYSTEM,
                                           "Kivo/Platform/Common/File/FileSystem", 95);
        ASSERT_NE(block, nullptr);
        files = ::new (block) Kivo::Platform::FileSystem();
        ASSERT_GE(files->MountFileTable(nullptr), 0) << files->LastError();
    }
    void TearDown() override {
        Kivo::Platform::DestroyFileSystem();
        Kivo::Platform::SetDataRoot("rom:/");
        UnitGraphicsTest::TearDown();
    }

    // The layout id of a named entry of the common data: its index in the pack; -1 when absent.
    int CommonLayoutId(const std::string& name) {
        const Bytes common = ReadGameFile(500, 10242);
        Kivo::Framework::MenuPack pack;
        if (!pack.Parse(common.data(), common.size())) return -1;
        for (u32 i = 0; i < pack.GetCount(); ++i) {
            const Kivo::Framework::MenuPackEntry e = pack.GetEntry(i);
            const std::string bytes(static_cast<const char*>(static_cast<const void*>(e.data)), e.size);
            if (e.size != 0 && bytes.find(name + '\0') != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }

    // Reads (file id, index) through the reader the game calls.
    Bytes ReadGameFile(u16 fileId, u16 index) {
        Bytes bytes;
        const bool ok = Kivo::Platform::ReadGameFile(
            {fileId, index, 32},
            [](u64 size, void* user) -> void* {
                auto* b = static_cast<Bytes*>(user);
                b->resize(size);
                return b->data();
            },
            [](void*, u64, void*) {}, &bytes);
        EXPECT_TRUE(ok) << "file " << fileId << "/" << index;
        return bytes;
    }

    static inline TempDir* dir = nullptr;
    static inline fs::path out;
    Ov::Threading::Kesto::KestoThreadManager threads;
    Kivo::Platform::FileSystem* files = nullptr;
    Bytes table;
};

TEST_F(ContentTest, TheFileTableMountsAndNamesEveryFileWithItsStoredSize) {
    const struct {
        u16 fileId, index;
    } expected[] = {{20, 101}, {20, 105}, {30, 0},   {30, 1},   {100, 999}, {300, 0},
                    {900, 20}, {1000, 1}, {1001, 0}, {4000, 1}, {4000, 2},  {10100, 1}};
    for (const auto& e : expected) {
        u32 size = 0;
        const std::string name = ResolveName(table, e.fileId, e.index, &size);
        ASSERT_FALSE(name.empty()) << e.fileId << "/" << e.index;
        EXPECT_EQ(fs::file_size(out / name), size) << name;
        std::string resolved;
        files->GetFileName(e.fileId, e.index, &resolved);
        EXPECT_EQ(resolved, name);
    }
    u32 size = 0;
    EXPECT_TRUE(ResolveName(table, 4000, 0, &size).empty()) << "no Japanese pack is made";
    // The map file is found by its name's hash: it is file 100, beside the common pack.
    Kivo::Platform::FileDesc* map = files->Open(kMapName, 0x20);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->fileId, 100);
    EXPECT_EQ(map->index, 0);
    EXPECT_EQ(static_cast<u64>(map->size), fs::file_size(out / kMapName));
    map->Release();
    std::string none = "unset";
    files->GetFileName(4000, 0, &none);
    EXPECT_EQ(none, "");
}

// The title finds its two layout resources by their ids among file 500's names.
TEST_F(ContentTest, TheTitleLayoutResourcesAreListedByTheirIds) {
    const struct {
        u32 id;
        u16 index;
        std::vector<std::string> layouts;
    } expected[] = {{0x904818C3u, 12000, {"mn_title", "mn_title_bg"}},
                    {0x80990FB7u, 12001, {"mn_opmovie", "mn_movie"}}};
    for (const auto& e : expected) {
        Kivo::Platform::FileTable::HashRecord where;
        ASSERT_TRUE(Kivo::Framework::FindMenuResourceEntry(files, 500, e.id, &where)) << std::hex << e.id;
        EXPECT_EQ(where.fileId, 500);
        EXPECT_EQ(where.index, e.index);
        const Bytes pack = ReadGameFile(500, e.index);
        Kivo::Framework::MenuPack parsed;
        ASSERT_TRUE(parsed.Parse(pack.data(), pack.size()));
        ASSERT_EQ(parsed.GetCount(), e.layouts.size());
        for (u32 i = 0; i < parsed.GetCount(); ++i) {
            const Kivo::Framework::MenuPackEntry entry = parsed.GetEntry(i);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), e.layouts[i].size()), e.layouts[i]);
        }
    }
}

// The game data's shared textures land in the menu resources' slots: the item icon atlas in
// slot 0 and the sheet of the text language in slot 26 (French has its own, a language without
// one takes the English sheet).
TEST_F(ContentTest, TheGameDataBringsTheItemIconAtlasAndTheLanguageSheet) {
    kivo::test::PlainGraphicsManager graphics; // the textures come from it
    Kivo::Framework::MenuResourceManager menu;
    Kivo::Framework::g_menuResourceManager = &menu;
    const Bytes data = ReadGameFile(1000, 1);
    const auto size = [](const Kivo::Framework::MenuResourceManager::Slot& slot) {
        const MenuDynamicTexture* t = TexturePackTexture(slot, 0);
        ks::gfx::BtxImage image;
        if (t == nullptr || !image.parse(t->texture->Pixels(), t->texture->size, nullptr)) return std::pair{0u, 0u};
        return std::pair{image.levelWidth(0), image.levelHeight(0)};
    };
    // The sheets are alike in size; the blue of the French cards' marks tells them apart.
    const auto markBlue = [](const Kivo::Framework::MenuResourceManager::Slot& slot) {
        const MenuDynamicTexture* t = TexturePackTexture(slot, 0);
        ks::gfx::BtxImage image;
        if (t == nullptr || !image.parse(t->texture->Pixels(), t->texture->size, nullptr)) return -1;
        return static_cast<int>(image.levelData(0)[(7 * image.levelWidth(0) + 38) * 4 + 2]);
    };
    for (const auto& [language, blue] : {std::pair{1, 20}, {2, 120}, {9, 20}}) {
        SetLanguage(language);
        ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
        EXPECT_EQ(size(menu.SlotAt(0)), (std::pair{128u, 48u})) << language;
        EXPECT_EQ(menu.SlotAt(1).resource, nullptr) << "a slot passed over stays empty";
        // The battle objects' sprite shadow sheet (laid as the unit sheets, in gutters) and overlay sheet.
        EXPECT_EQ(size(menu.SlotAt(3)), (std::pair{64u, 32u}));
        EXPECT_EQ(size(menu.SlotAt(5)), (std::pair{32u, 16u}));
        EXPECT_NE(menu.SlotAt(16).resource, nullptr) << "the ground shadow";
        EXPECT_EQ(size(menu.SlotAt(26)), (std::pair{128u, 48u})) << language;
        EXPECT_EQ(markBlue(menu.SlotAt(26)), blue) << language;
    }
    SetLanguage(0);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    EXPECT_EQ(menu.SlotAt(26).resource, nullptr) << "no sheet for language 0";
    SetLanguage(1);
    Kivo::Framework::g_menuResourceManager = nullptr;
}

TEST_F(ContentTest, GameDataAndTextPacksAnswerTheLookUps) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    EXPECT_EQ(GetCurrentLevelCap(), 50);
    EXPECT_EQ(g_battleDataManager.Constant(182), 100);
    // The unit graphic rule over the unit and class tables.
    EXPECT_EQ(SelectUnitGraphic({1, 1, 0}), 101);
    EXPECT_EQ(SelectUnitGraphic({2, 2, 0}), 103) << "unit 2 takes the class's second look";
    EXPECT_EQ(SelectUnitGraphic({3, 3, 0}), 104) << "unit 3's own graphic";
    EXPECT_EQ(g_battleDataManager.GetGraphicRow(105).drawHeight, 5);
    EXPECT_STREQ(g_battleDataManager.GetGraphicRow(104).faceName, "face_tobb");
    // The status panel's rows: every status listed by its sort byte, status 0 hidden; the
    // terrain modifiers with a class affinity.
    UNIT_PARAM unit;
    InitUnitParam(unit);
    for (u32 s : {0u, 40u, 5u, 88u})
        unit.status.bytes[s >> 3] |= static_cast<u8>(1u << (s & 7));
    u8 icons[89];
    ASSERT_EQ(CollectStatusIcons(unit, icons), 3);
    EXPECT_EQ((std::vector<u8>{icons[0], icons[1], icons[2]}), (std::vector<u8>{6, 41, 89}));
    EXPECT_EQ(GetStatusIconNumber(88), 89);
    EXPECT_EQ(GetTerrainModifiersFor(1, 1).first, 5);
    EXPECT_EQ(GetTerrainModifiersFor(1, 1).second, 15);

    // Language selection is real: the same look-ups in English and in French.
    const struct {
        u16 language;
        const char* sword;
        const char* mend;
        const char* learned;
    } languages[] = {{1, "Short Sword", "Mend", "Steady Hand"}, {2, "Épée courte", "Soin", "Main sûre"}};
    for (const auto& l : languages) {
        text->ReleaseAll();
        const Bytes pack = ReadGameFile(4000, l.language);
        ASSERT_TRUE(text->AddResourceBytes(4000, l.language, pack.data(), pack.size()));
        EXPECT_STREQ(GetItemName(1, false, false), l.sword);
        EXPECT_STREQ(GetItemName(1003, false, false), l.mend) << "ability names come from rows 2463 + reference";
        // The skill a class opens at level 4, as the result's skill window names it.
        EXPECT_STREQ(g_battleDataManager.GetAbilityName(3), l.learned);
        const u32 skills = static_cast<u32>(g_battleDataManager.abilityKindTable().Count());
        for (u32 id = 1; id < skills; ++id) {
            // The rows between the sample's skills and the school rows (67-69) are blank.
            if (g_battleDataManager.abilityKindTable().Row(id).U16(90) == 0) continue;
            const char* name = g_battleDataManager.GetAbilityName(static_cast<u16>(id));
            EXPECT_TRUE(name != nullptr && *name != 0) << "skill " << id << " has no name text";
        }
    }
}

// The sample sprite animation: set 0 shows its two cells in turn, mirrored when facing -x or -z.
TEST_F(ContentTest, TheSampleSpriteAnimationWalksThroughItsCells) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    const u8* anim = g_battleDataManager.SpriteAnimationSet(0);
    ASSERT_NE(anim, nullptr);
    UnitSpriteAnim a;
    a.SetData(anim, g_battleDataManager.SpriteAnimationSetSize(0));
    for (i8 facing = 0; facing < 4; ++facing) {
        ASSERT_TRUE(a.SetMotion(0, facing, true));
        EXPECT_EQ(a.MotionLength(), 32);
        EXPECT_EQ(a.cell, 0);
        EXPECT_EQ(a.orientation, facing >= 2 ? 1 : 0);
        a.Step(17);
        EXPECT_EQ(a.cell, 1);
        a.Step(40);
        EXPECT_NE(a.flags & UnitSpriteAnim::FlagEnded, 0);
    }
}

// The article pictures of the sample: each language's table names its own localized image, and
// every image it names is a file the game can read.
TEST_F(ContentTest, TheArticlePictureTablesNameFilesOfTheirLanguage) {
    using Kivo::Application::HadrelReport::HRCommon;
    Bytes main = ReadGameFile(700, 0);
    main.push_back(0);
    HRCommon* h = HRCommon::Create();
    ASSERT_NE(h, nullptr);
    h->ParseMain(main.data(), main.size() - 1);
    const int language = GetLanguage();
    struct Case {
        int language;
        u16 id;
        u32 localized, shared;
    } cases[] = {{1, 1, 2001, 1001}, {1, 2, 0, 1011}, {2, 1, 2001, 1002}, {2, 2, 0, 1012},
                 // The portraits: the name's layer where the name is no text, none in Korean.
                 {1, 3, 2003, 1011}, {2, 4, 2004, 1002}, {7, 3, 0, 1017}, {1, 5, 0, 0}};
    for (const Case& c : cases) {
        SetLanguage(c.language);
        h->lastPictureId = 0;
        const HRCommon::PictureIndices p = h->FindPicture(c.id);
        EXPECT_EQ(p.localized, c.localized) << c.language << "/" << c.id;
        EXPECT_EQ(p.shared, c.shared) << c.language << "/" << c.id;
        if (p.localized != 0) {
            EXPECT_FALSE(ReadGameFile(static_cast<u16>(750 + c.language), static_cast<u16>(p.localized)).empty());
        }
        if (p.shared != 0) {
            EXPECT_FALSE(ReadGameFile(700, static_cast<u16>(p.shared)).empty());
        }
    }
    SetLanguage(language);
    HRCommon::Release();
}

// Every sub-table the game-data loader names is in the sample content, read through the file
// layer the way the start-up reads it.
TEST_F(ContentTest, GameDataThroughTheFileLayerCarriesEverySubTable) {
    std::string error;
    ASSERT_TRUE(g_battleDataManager.Read(&error)) << error;
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    for (u8 word : BATTLE_DATA_MANAGER::TableWords) {
        SCOPED_TRACE(BATTLE_DATA_MANAGER::TableName(word));
        EXPECT_GE(d.Table(word).Count(), 1);
        EXPECT_GT(d.Table(word).Stride(), 0) << "a table of its own, not the shared empty one";
    }
    EXPECT_EQ(d.CardRow(16).U16(2), 15) << "a card type past the row count reads row 15";
    EXPECT_EQ(d.CardRow(3).U16(2), 3);
    EXPECT_EQ(d.UnitRow(999).data(), d.UnitRow(0).data());
    EXPECT_STREQ(d.Table(30).Row(2).Label(0), "UNIT_MIRA");
    EXPECT_STREQ(d.Table(17).Row(11).Label(8), "CLASS_SQUIRE_HELP") << "the squire's description row";
    EXPECT_STREQ(d.Table(50).Row(22).Label(0), "BATTLE_LABEL_22");
    EXPECT_STREQ(d.Table(48).Row(1).Label(8), "BATTLE_START_HELP");
    EXPECT_EQ(d.levelTable().Row(3).I32(0), 400) << "level 5 needs 400 points";
    EXPECT_EQ(d.Table(57).Row(23).I32(0), 10) << "points per participant of a cleared stage";
    EXPECT_EQ(d.Table(58).RowOrFirst(50).U16(0), 4) << "the boost item of every level cap";
    EXPECT_EQ(d.Table(58).RowOrFirst(50).I32(4), 500);
    EXPECT_EQ(d.Table(39).Row(7).U32(44), 0xFF2020C0u);
    EXPECT_FLOAT_EQ(d.Table(89).Row(3).F32(0), 3.0f);
    EXPECT_FLOAT_EQ(d.Table(83).Row(1).F32(8), 0.8f);
    EXPECT_EQ(d.Table(63).Row(1).U16(18), 100);
    EXPECT_EQ(d.GrowthPairA().second.Row(1).I32(8), 7);
    EXPECT_EQ(d.GrowthPairB().second.Row(1).I32(4), 4);
    EXPECT_EQ(d.GrowthPairA().ready, 1);
    EXPECT_EQ(GetCurrentLevelCap(), 50);
    EXPECT_EQ(LevelCaps.second, 99);
    EXPECT_NE(d.Summary().find("card table 16,"), std::string::npos);
}

TEST_F(ContentTest, TheSampleUnitsGrowAndMoveByTheirRecords) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    // Arlen at level 5: bases (20 + 3) x 10, growth 10 + (40 + 5) x 4 tenths of hit points.
    UNIT_PARAM arlen;
    InitUnitParam(arlen);
    arlen.unitId = 1;
    arlen.classId = 1;
    arlen.level = 5;
    arlen.growthLevel = 5;
    arlen.side = 1;
    BuildUnitStats(arlen, 5, nullptr);
    EXPECT_EQ(GetUnitStat(arlen, 0), 42);
    EXPECT_EQ(GetUnitStat(arlen, 2), 13);
    u32 random = 1;
    UNIT_PARAM drawn = arlen;
    BuildUnitStats(drawn, 5, &random);
    EXPECT_NE(random, 1u) << "the random bases and growth draw from the state";
    EXPECT_EQ(CalcUnitEquipSum(arlen), 8);
    RecalcUnitParam(arlen);
    EXPECT_EQ(arlen.movementKind, 1);
    EXPECT_GT(arlen.derived[0], 0);
    EXPECT_EQ(CalcGraphicIdByClass(1, 1, 0, 0, 1), 101);
    EXPECT_EQ(CalcGraphicIdByClass(4, 4, 0, 0, 2), 105);
    UNIT_PARAM imp;
    InitUnitParam(imp);
    imp.unitId = 4;
    imp.classId = 4;
    RecalcUnitParam(imp);
    EXPECT_EQ(imp.movementKind, 2);

    g_eventDataManager.LoadCommonData();
    std::vector<u8> work(FlagStoreSize, 0);
    const FlagStore store{work.data(), FlagStoreSize};
    SetVariable(store, 2178, 30);
    EXPECT_EQ(GetClampedVariable2178(store), 30);
    SetVariable(store, 2178, 80);
    EXPECT_EQ(GetClampedVariable2178(store), 50) << "held to level cap 1";
    SetVariable(store, 1171, 1);
    EXPECT_EQ(ReadGameFlag1171(store), 1);
    EXPECT_EQ(ReadGameFlag1972(store), 0);
    g_eventDataManager.Release();
}

// The variables' descriptor tables are blocks 3 (main space) and 4 (short space) of the common
// event data; the system data's old table slot holds the world map's overview areas (one row
// per world base point), not descriptors.
TEST_F(ContentTest, TheCommonEventDataHoldsBothVariableTables) {
    const Bytes system = ReadGameFile(300, 0);
    ASSERT_GE(system.size(), SystemDataManager::HeaderSize);
    ASSERT_TRUE(g_systemData.Load(system.data(), system.size()));
    EXPECT_TRUE(g_systemData.Section(4).present());
    EXPECT_EQ(g_systemData.Section(4).Count(), 22) << "the base points up to the ridge beyond the lake";
    g_systemData.Release();
    EXPECT_EQ(GetVariableDescriptor(2178), 0u) << "nothing before the common event data";
    g_eventDataManager.LoadCommonData();
    EXPECT_EQ(MainVariableTable().Count(), 3597) << "up to the public entries' read flags";
    EXPECT_EQ(GetVariableDescriptor(2178), kivo::tools::byteVariable(1));
    EXPECT_EQ(GetVariableDescriptor(2188), kivo::tools::byteVariable(2)) << "the encyclopedia's completion rows";
    EXPECT_EQ(GetVariableDescriptor(570), kivo::tools::nibbleVariable(24, true));
    EXPECT_EQ(ShortVariableTable().Count(), 38);
    EXPECT_EQ(GetShortVariableDescriptor(1), kivo::tools::nibbleVariable(0, false));
    std::vector<u8> work(FlagStoreSize, 0);
    const FlagStore store{work.data(), FlagStoreSize};
    WriteShortVariableAt(store, GetShortVariableDescriptor(2), 200);
    EXPECT_EQ(work[ShortBytesAt], 200);
    g_eventDataManager.Release();
}

TEST_F(ContentTest, SystemDataAliasesTheConfirmPrompt) {
    const Bytes system = ReadGameFile(300, 0);
    ASSERT_TRUE(g_systemData.Load(system.data(), system.size()));
    EXPECT_EQ(g_systemData.AliasTable().Count(), 1);
    const Bytes pack = ReadGameFile(4000, 1);
    ASSERT_TRUE(text->AddResourceBytes(4000, 1, pack.data(), pack.size()));
    EXPECT_STREQ(text->GetText("SYS_CONFIRM"), "Press A to confirm");
    EXPECT_STREQ(text->GetText("SYS_CANCEL"), "Cancel");
}

TEST_F(ContentTest, TheEntryFileBringsItsUnitsAndTheirGraphics) {
    ENTRY_MANAGER entries;
    entries.resources.table = bank.get();
    entries.readImpl(0);
    ASSERT_EQ(entries.Count(), 6);
    EXPECT_EQ(entries.Record(4)[155], 1) << "the last imp waits off the field";
    EXPECT_EQ(entries.Record(5)[0], 4) << "the imp that joins at a scene's map change";
    EXPECT_EQ(entries.Record(3)[155], 0);
    // Packs 0 and 1 bring every graphic the records name; no single graphic is read after them.
    for (u16 graphic : {101, 103, 104, 105})
        EXPECT_TRUE(bank->Contains(graphic)) << graphic;
    EXPECT_TRUE(bank->Contains(102)) << "pack 0 brings 102 as well";
    entries.resources.ReleaseAll();
}

TEST_F(ContentTest, AUnitGraphicDecodesToThePixelsOfItsPicture) {
    const Bytes raw = ReadGameFile(20, 101);
    const u32 ready = Le32(raw, 8);
    Bytes picture(raw.begin() + ready, raw.end());
    MenuDynamicTexture holder;
    ASSERT_TRUE(holder.SetData(picture.data(), picture.size(), "arlen", 101));
    ASSERT_NE(holder.texture, nullptr);
    EXPECT_EQ(holder.texture->width, 16u);
    EXPECT_EQ(holder.texture->height, 16u);
    // arlen.png: transparent corner, brown hair at (6, 1), blue tunic at (8, 8).
    const Ov::Graphics::PixelTexture& t = *holder.texture;
    ASSERT_EQ(t.format, 5u) << "one index byte a pixel, the colours in the palette";
    u8* colours = nullptr;
    u32 colourBytes = 0;
    ASSERT_TRUE(holder.GetPalette(0, colours, colourBytes));
    auto pixel = [&](u32 x, u32 y) {
        const u32 index = t.Pixels()[y * t.pitch + x];
        EXPECT_LT(4 * index, colourBytes);
        const u8* p = colours + 4 * index;
        return std::vector<u8>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(6, 1), (std::vector<u8>{150, 90, 40, 255}));
    EXPECT_EQ(pixel(8, 8), (std::vector<u8>{60, 90, 200, 255}));

    // The second frame, stored coded, through the bank's sprite path.
    bank->Add(raw.data(), raw.size(), 101);
    EXPECT_NE(bank->FindTexture(101, 1), nullptr);
    bank->Release(101);
}

TEST_F(ContentTest, TheCreditsNameTheirTemplatesAndTheirBackgroundsDecode) {
    const Bytes raw = ReadGameFile(2700, 0);
    Kivo::Application::TextSeq::CreditData credits;
    ASSERT_TRUE(credits.Open(raw.data(), raw.size())) << credits.Error();
    for (u32 section = 1; section <= 4; ++section)
        EXPECT_GT(credits.LineCount(section), 0u) << section;
    EXPECT_STREQ(credits.String(credits.Line(1, 1).stringA), "Staff");
    EXPECT_GE(credits.TemplateCount(), 4u);
    Kivo::Application::TextSeq::BGSeqDriver steps;
    Kivo::Application::TextSeq::AddBackgroundSteps(credits, 1, false, steps);
    ASSERT_GE(steps.stepCount, 2u);
    for (u16 scene : {2, 3}) {
        Bytes picture = ReadGameFile(2750, scene);
        ASSERT_LE(picture.size(), Kivo::Application::TextSeq::BGSeqDriver::CreditBufferSize);
        MenuDynamicTexture holder;
        ASSERT_TRUE(holder.SetData(picture.data(), picture.size(), "credit_bg", scene)) << scene;
        ASSERT_NE(holder.texture, nullptr);
        EXPECT_EQ(holder.texture->width, 240u);
        EXPECT_EQ(holder.texture->height, 135u);
    }
}

TEST_F(ContentTest, TheMapLoadsItsParametersAndItsNamedFile) {
    ASSERT_TRUE(BgManager::LoadBgCommonData());
    const BgManager::CommonBgData* common = g_bgLoadState.commonData.get();
    ASSERT_NE(common, nullptr);
    BgMapParams params;
    ASSERT_TRUE(ReadBgMapParams(static_cast<const u8*>(common->data), common->size, 0, params));
    EXPECT_EQ(params.tint[0], 200);
    EXPECT_EQ(params.tint[2], 255);
    EXPECT_FLOAT_EQ(params.backdropShift, 0.25f);

    // The map file table names the maps by id and fraction: the meadow at 0 and its rise at 0.7,
    // then the knoll, map 2, the knoll as an event map at 0.5, the ridge, map 3, the wall, 4, the
    // marsh, 5, the ford, 6, and the hollow, 7.
    ASSERT_TRUE(LoadBgMapFileTable());
    ASSERT_EQ(g_bgMapFileTable.count, 9u);
    EXPECT_EQ(g_bgMapFileTable.rows[0].mapId, 1);
    EXPECT_STREQ(g_bgMapFileTable.rows[0].fileName, "map/meadow.map");
    EXPECT_EQ(g_bgMapFileTable.rows[1].mapId, 1);
    EXPECT_EQ(g_bgMapFileTable.rows[2].mapId, 2);
    EXPECT_STREQ(g_bgMapFileTable.rows[2].fileName, "map/knoll.map");
    EXPECT_STREQ(g_bgMapFileTable.rows[3].fileName, "map/knoll_event.map");
    EXPECT_EQ(g_bgMapFileTable.rows[4].mapId, 3);
    EXPECT_STREQ(g_bgMapFileTable.rows[4].fileName, "map/ridge.map");
    EXPECT_STREQ(g_bgMapFileTable.rows[5].fileName, "map/wall.map");
    EXPECT_STREQ(g_bgMapFileTable.rows[6].fileName, "map/marsh.map");
    EXPECT_EQ(g_bgMapFileTable.rows[7].mapId, 6);
    EXPECT_STREQ(g_bgMapFileTable.rows[7].fileName, "map/ford.map");
    EXPECT_EQ(g_bgMapFileTable.rows[8].mapId, 7);
    EXPECT_STREQ(g_bgMapFileTable.rows[8].fileName, "map/hollow.map");
    EXPECT_EQ(FindMapRow(2, 0.0f), 2);
    EXPECT_EQ(FindMapRow(2, 0.5f), 3);
    EXPECT_EQ(FindMapRow(1, 0.3f), 0);
    EXPECT_EQ(FindMapRow(1, 0.6f), 1) << "the nearer fraction";
    EXPECT_EQ(FindMapRow(1, 0.7f), 1);

    // The meadow builds into a layer: its size, the hill in its far corner, a panel per cell
    // and the terrain mesh.
    BgLayers layers;
    g_bgMapRenderer = &layers;
    g_bgMapService = &layers;
    EXPECT_EQ(BgManager::LoadMap(1, 0, false), 0);
    const Kivo::Platform::BgResourceProxy& map = layers.slots[0];
    EXPECT_EQ(map.width, 12);
    EXPECT_EQ(map.depth, 10);
    EXPECT_EQ(map.GetCellHeightUnits(4, 5), 3);
    EXPECT_EQ(map.GetCellHeightUnits(11, 0), 6);
    EXPECT_EQ(map.GetCellHeightUnits(0, 9), 2);
    EXPECT_EQ(map.panelOrder.size(), 120u);
    EXPECT_EQ(map.meshes.size(), 1u);
    BgManager::ReleaseAll(0);
    // The marsh gives its cells their terrain rows: the mire, the shore and the pool.
    EXPECT_EQ(BgManager::LoadMap(5, 0, false), 0);
    EXPECT_EQ(layers.slots[0].attributeTable[4][4], 3);
    EXPECT_EQ(layers.slots[0].attributeTable[4][7], 5);
    EXPECT_EQ(layers.slots[0].attributeTable[9][8], 4);
    EXPECT_EQ(layers.slots[0].attributeTable[4][5], 0);
    EXPECT_EQ(layers.slots[0].GetCellHeightUnits(4, 4), 2);
    BgManager::ReleaseAll(0);
    // The hollow's mossy cell takes a two-digit row of its own; its neighbours stay on row 0.
    EXPECT_EQ(BgManager::LoadMap(7, 0, false), 0);
    EXPECT_EQ(layers.slots[0].attributeTable[3][3], 54);
    EXPECT_EQ(layers.slots[0].attributeTable[3][4], 0);
    EXPECT_EQ(layers.slots[0].attributeTable[4][3], 0);
    BgManager::ReleaseAll(0);
    g_bgMapRenderer = nullptr;
    g_bgMapService = nullptr;
    InstallBgMapFileTable(nullptr, 0);
    ReleaseBgLoadState();
}

int g_filterLanguage = 1;
int FilterLanguage() {
    return g_filterLanguage;
}

TEST_F(ContentTest, TheWordPackageFiltersNamesInTheirLanguage) {
    const Bytes package = ReadGameFile(10100, 1);
    ASSERT_GE(package.size(), 8u);
    ASSERT_EQ(std::string(package.begin(), package.begin() + 3), "pak");
    Bytes copy = package; // the filter works on its blocks in place
    Ov::AKW::Kesto::KestoAKWManager filter;
    const u32 n = Le32(copy, 4);
    for (u32 i = 0; i < n; ++i) {
        const u32 from = Le32(copy, 8 + 4 * i), to = Le32(copy, 12 + 4 * i);
        filter.RegisterBlock(reinterpret_cast<char*>(copy.data() + from), to - from, static_cast<int>(i));
    }
    filter.Build();
    Ov::AKW::Kesto::KestoAKWManager::SetLanguageSource(&FilterLanguage);
    const struct {
        int language;
        const char* name;
        bool forbidden;
    } cases[] = {{1, "Arlen", false},     {1, "Rottenbeard", true},  {1, "vile", true},        {1, "Vilem", false},
                 {2, "pourriture", true}, {2, "Rottenbeard", false}, {0, "Rottenbeard", false}};
    for (const auto& c : cases) {
        g_filterLanguage = c.language;
        EXPECT_EQ(filter.ContainsForbiddenWordUtf8(c.name), c.forbidden) << c.name << " in language " << c.language;
    }
    Ov::AKW::Kesto::KestoAKWManager::SetLanguageSource(nullptr);
}

TEST_F(ContentTest, TheCommonEventScriptLoadsAndRuns) {
    Bytes pack = ReadGameFile(900, 20);
    ASSERT_GE(pack.size(), 8u + 4 * 21);
    ASSERT_EQ(Le32(pack, 4), 20u);
    const u32 from = Le32(pack, 8 + 4 * 9), to = Le32(pack, 8 + 4 * 10);
    ASSERT_LT(from, to);
    ASSERT_LE(to, pack.size());
    u8* image = pack.data() + from;
    ASSERT_TRUE(ValidateScriptImage(image, to - from).ok);
    ScriptResetGroups();
    ASSERT_TRUE(ScriptGroupSetup(0, image, to - from, "900/20", 9, &ScriptEventAllocate, &ScriptEventFree));
    ScriptGroupStart(0);
    ASSERT_EQ(g_scriptGroups[0].threadCount, 1);
    for (int frame = 0; frame < 5; ++frame)
        ScriptDriverUpdate(2);
    // The common script noted that it ran and is idle.
    EXPECT_EQ(g_scriptGroups[0].variableData[0], 1);
    EXPECT_TRUE(g_scriptGroups[0].threads->items()[0]->IsIdle());
    ScriptDriverUpdate(3);
    EXPECT_EQ(g_scriptGroups[0].image, nullptr);
}

TEST_F(ContentTest, TheSamplePartsWindowBuildsItsFrameTextNumberAndGauge) {
    // The layout name follows the layouts; the package is file 500 at that id.
    const int id = CommonLayoutId("mn_sample_window");
    ASSERT_GT(id, 18);
    const Bytes block = ReadGameFile(500, static_cast<u16>(id));
    Kivo::Framework::PartsData parts;
    ASSERT_TRUE(parts.Parse(block.data(), block.size()));
    EXPECT_EQ(parts.GetPackId(), 500);
    u16 number = 0;
    ASSERT_TRUE(parts.FindChip(1, number));
    EXPECT_EQ(parts.ChipCode(number), 500u << 16 | 1000);
    Kivo::Framework::PartsWindow window;
    ASSERT_TRUE(parts.GetWindow(0, window));
    ASSERT_EQ(window.count, 4);
    const u8 kinds[4] = {1, 3, 5, 6};
    const u8* r = window.records;
    for (u8 kind : kinds) {
        EXPECT_EQ(r[5], kind);
        r += Kivo::Framework::PartsRecordLength(kind);
    }
    Kivo::Framework::PartsSprite frame[9];
    EXPECT_TRUE(parts.GetSprites(1, 0, 0, 9, frame));
    EXPECT_EQ(frame[8].u, 11);
    const Bytes chip = ReadGameFile(500, 1000);
    ASSERT_GE(chip.size(), 4u);
    EXPECT_EQ(std::memcmp(chip.data(), "btx", 4), 0);
}

// The message windows are fixed layout 3; the command, confirm and save/load windows find
// theirs by name after the fixed ones.
TEST_F(ContentTest, TheMenuWindowLayoutsAreInTheCommonData) {
    EXPECT_EQ(CommonLayoutId("mn_message"), 3);
    for (const char* name : {"mn_command", "mn_commonwin_confirm", "mn_save_load"})
        EXPECT_GT(CommonLayoutId(name), 18) << name;
    const Bytes parts = ReadGameFile(500, 10257);
    const std::string bytes(parts.begin(), parts.end());
    EXPECT_NE(bytes.find(std::string("mn_message_style") + '\0'), std::string::npos);
}

// A layout of the common menu data (500/10242) as the menu windows load it: its whole pane
// tree, each variant a child of the root.
struct CommonLayoutTree {
    Bytes arc;
    kivo::test::RegisteredPool pool{16u << 20, "common layout"};
    ks::lyt::ResourceManager manager{pool.get()};
    ks::lyt::Resource* resource = nullptr;
    ks::lyt::RootPane* tree = nullptr;

    CommonLayoutTree(const Bytes& common, int id, const char* name) {
        Kivo::Framework::MenuPack pack;
        if (id < 0 || !pack.Parse(common.data(), common.size())) return;
        const Kivo::Framework::MenuPackEntry e = pack.GetEntry(static_cast<u32>(id));
        const u8* data = static_cast<const u8*>(static_cast<const void*>(e.data));
        arc.assign(data, data + e.size);
        ks::lyt::ResourceLoadDesc d;
        d.archive = arc.data();
        d.archiveSize = arc.size();
        d.allocator = pool.get();
        d.entryName = name;
        d.archiveName = name;
        resource = new (pool->allocate(sizeof(ks::lyt::Resource), 16)) ks::lyt::Resource(&manager, d);
        resource->addReference();
        if (resource->getRootParam() == nullptr) return;
        tree = ks::lyt::RootPane::create({resource->getRootParam(), pool.get(), 0});
        if (tree != nullptr) tree->initializePostConstruction();
    }
    ~CommonLayoutTree() {
        if (tree != nullptr) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        if (resource != nullptr) resource->releaseReference();
    }
};

// The pop-up command menu's layout holds every pane the context menus look up by id, once at
// the top and once in each row of its list.
TEST_F(ContentTest, TheCommandMenuLayoutHoldsThePanesTheContextMenusFind) {
    const int id = CommonLayoutId("mn_command_menu");
    ASSERT_GT(id, 18);
    CommonLayoutTree layout(ReadGameFile(500, 10242), id, "mn_command_menu");
    ASSERT_NE(layout.tree, nullptr);
    ks::lyt::RootPane* tree = layout.tree;
    namespace P = Kivo::Framework::ContextMenuPane;
    for (u32 hash : {P::List, P::Frame, P::Frame2, P::Title, P::ListCursor, P::SafeArea, P::SafeAreaBattle, P::MinWidth,
                     P::MaxWidth, P::LeftMargin, P::LeftGap, P::IconGap, P::BorderLeft, P::BorderRight, P::ArrowGap,
                     P::NumberGap, P::FrameExtra, P::HiddenOnBuild})
        EXPECT_NE(tree->getChildPaneAllByHashId(hash), nullptr) << std::hex << hash;
    ks::lyt::PaneBase* list = tree->getChildPaneAllByHashId(P::List);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getType(), 5u);
    auto* grid = dynamic_cast<ks::lyt::ListPane*>(list);
    ASSERT_NE(grid, nullptr);
    int rows = 0;
    for (ks::lyt::PaneBase* row = grid->getItem(0); row != nullptr; row = grid->getItem(static_cast<u32>(++rows)))
        for (u32 hash : {P::RowBackground, P::RowButton, P::RowHighlight, P::Icon, P::IconFrame, P::Label, P::SubLabel,
                         P::Arrow, P::Number, P::Marker1, P::Marker2, P::MarkerFrame, P::NoNumber, P::MarkGroup})
            EXPECT_NE(row->getChildPaneAllByHashId(hash), nullptr) << "row " << rows << " " << std::hex << hash;
    EXPECT_EQ(rows, Kivo::Framework::MenuContextMenu::DefaultMaxRows);
    EXPECT_EQ(grid->getItem(0)->getChildPaneAllByHashId(P::RowButton)->getType(), 10u);
}

// The pointer cursor's layout holds its 72 parts: for each of the three styles a root group with
// 16 shapes and 7 indicator marks, and the arrow and the hand have something to draw.
TEST_F(ContentTest, TheMouseCursorLayoutHoldsEveryStylesShapesAndIndicators) {
    const int id = CommonLayoutId("mn_mouse_cursor");
    ASSERT_GT(id, 18);
    CommonLayoutTree layout(ReadGameFile(500, 10242), id, "mn_mouse_cursor");
    ASSERT_NE(layout.tree, nullptr);
    ks::lyt::RootPane* tree = layout.tree;
    namespace L = Kivo::Framework::MouseCursorLayout;
    int found = 0;
    for (int s = 0; s < L::StyleCount; ++s) {
        ks::lyt::PaneBase* root = tree->getChildPaneAllByHashId(L::PaneHash(L::StyleRootSerial(s)));
        ASSERT_NE(root, nullptr) << "style " << s;
        EXPECT_EQ(root->getType(), 4u);
        ++found;
        for (int i = 0; i < L::ShapeCount; ++i) {
            ks::lyt::PaneBase* shape = root->getChildPaneAllByHashId(L::PaneHash(L::ShapeSerial(s, i)));
            EXPECT_NE(shape, nullptr) << "style " << s << " shape " << i;
            if (shape == nullptr) continue;
            ++found;
            if (i == 0 || i == 2) {
                ASSERT_NE(shape->getFirstChild(), nullptr) << "style " << s << " shape " << i;
                EXPECT_EQ(shape->getFirstChild()->getType(), 1u);
            }
        }
        for (int i = 0; i < L::IndicatorCount; ++i) {
            const bool there = root->getChildPaneAllByHashId(L::PaneHash(L::IndicatorSerial(s, i))) != nullptr;
            EXPECT_TRUE(there) << "style " << s << " indicator " << i;
            found += there ? 1 : 0;
        }
    }
    EXPECT_EQ(found, L::DrawObjectCount);
}

// The help line is variant 1 of fixed layout 0: each help kind finds its frame, its text and its
// clip, its markers and the shared icon, and the clip carries the scroll animations.
TEST_F(ContentTest, TheCommonLayoutHoldsTheHelpLineOfEveryKind) {
    EXPECT_EQ(CommonLayoutId("mn_common"), 0);
    CommonLayoutTree layout(ReadGameFile(500, 10242), 0, "mn_common");
    ASSERT_NE(layout.tree, nullptr);
    ks::lyt::RootPane* tree = layout.tree;
    // The window loads the root's second child alone.
    ASSERT_NE(tree->getFirstChild(), nullptr);
    ks::lyt::PaneBase* help = tree->getFirstChild()->getNext();
    ASSERT_NE(help, nullptr);
    for (const HelpPaneHashes& h : HelpPanes) {
        for (u32 hash : {h.frame, h.scrollMarker, h.overflowMarker})
            EXPECT_NE(help->getChildPaneAllByHashId(hash), nullptr) << std::hex << hash;
        ks::lyt::PaneBase* text = help->getChildPaneAllByHashId(h.text);
        ks::lyt::PaneBase* clip = help->getChildPaneAllByHashId(h.clip);
        ASSERT_NE(text, nullptr) << std::hex << h.text;
        ASSERT_NE(clip, nullptr) << std::hex << h.clip;
        EXPECT_EQ(text->getType(), 2u);
        EXPECT_EQ(text->getParent(), help);
        EXPECT_EQ(clip->getParent(), help);
        for (const char* anim : {"HelpScrollStart", "HelpScrollEnd", "HelpScrollReset"}) {
            ks::lyt::startPaneAnim(clip->animState, anim, -1, 2, 0.0f, 1.0f);
            EXPECT_TRUE(ks::lyt::isPaneAnimPlaying(clip->animState, anim)) << anim;
            clip->animState.clear();
        }
    }
    ks::lyt::PaneBase* icon = help->getChildPaneAllByHashId(HelpIconPane);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getType(), 1u);
}

// The pad cursor loads the common layout's third variant: the two hand shapes and the two extra
// parts.
TEST_F(ContentTest, TheCommonLayoutsThirdVariantHoldsThePadCursorsShapes) {
    EXPECT_EQ(CommonLayoutId("mn_common"), 0);
    CommonLayoutTree layout(ReadGameFile(500, 10242), 0, "mn_common");
    ASSERT_NE(layout.tree, nullptr);
    ks::lyt::RootPane* tree = layout.tree;
    ks::lyt::PaneBase* variant = tree->getFirstChild();
    for (int i = 0; i < 2 && variant != nullptr; ++i)
        variant = variant->getNext();
    ASSERT_NE(variant, nullptr);
    for (u32 hash : Kivo::Framework::MenuCursorPanes)
        EXPECT_NE(variant->getChildPaneAllByHashId(hash), nullptr) << std::hex << hash;
}

// Every question and notice of the save/load windows has its text, the error texts carry the
// code where their argument stands, and the confirm answers are labelled.
TEST_F(ContentTest, TheSaveLoadDialogsHaveTheirTexts) {
    Bytes menuData = ReadGameFile(500, 10241);
    Bytes texts = menuData;
    texts.push_back(0);
    UseMenuTextFile(texts.data(), menuData.size());
    for (i32 id :
         {1086, 1087, 1088, 1101, 1103, 1105, 2026, 2029, 2054, 2070, 2071, 2080, 2081, 2088, 2097, 6000, 6001, 6002}) {
        const char* text = GetMenuTextEntry(id);
        EXPECT_NE(std::string(text), "") << id;
        EXPECT_EQ(std::string(text).find('%'), std::string::npos) << id;
    }
    // Each story stage names its chapter on the rows.
    for (int stage = 0; stage <= 9; ++stage)
        EXPECT_NE(std::string(GetMenuTextEntry(Kivo::Application::MenuSaveLoad::ChapterTextId(stage))), "") << stage;
    struct Case {
        i32 variant;
        bool retry;
    };
    for (const Case& c : {Case{1, true}, Case{0, true}, Case{1, false}, Case{0, false}}) {
        const std::string text = GetSaveLoadErrorText(5, 4660, c.variant, c.retry);
        EXPECT_NE(text.find("(error 4660)"), std::string::npos) << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        for (unsigned char ch : text)
            EXPECT_LT(ch, 0x80) << text; // no argument code left
    }
    UseMenuTextFile(nullptr, 0);
}

// The shop says its lines from a menu text's second label: a number written in it is stored as
// the number's code, so the line reads with the shop's number in place.
TEST_F(ContentTest, TheShopsLinesTakeTheirNumbersFromTheHelpLabel) {
    Bytes menuData = ReadGameFile(500, 10241);
    Bytes texts = menuData;
    texts.push_back(0);
    UseMenuTextFile(texts.data(), menuData.size());
    struct Case {
        i32 id;
        int which;
        i32 number;
        const char* name; // a text argument instead of the number
        const char* reads;
    };
    for (const Case& c : {Case{3070, 1, 100, nullptr, "Putting someone up costs 100. Go ahead?"},
                          Case{3073, 1, 1530, nullptr, "Sold for 1530! Here is your money."},
                          Case{3178, 1, 42, nullptr, "I will have to buy what is missing for 42. Blend?"},
                          Case{3034, 1, 2000, nullptr, "That one will cost you 2000. Hire?"},
                          Case{3025, 1, 2000, nullptr, "Hiring costs 2000. Come back when you have it."},
                          Case{2002, 0, 0, "the sword", "Take the sword off every unit?"},
                          Case{3001, 1, 0, nullptr, "Welcome, travellers! Look around as long as you like."}}) {
        const char* text = GetMenuText(c.id, c.which);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_EQ(std::string(text).find('{'), std::string::npos) << c.id << ": " << text;
        char out[256];
        if (c.name != nullptr) {
            Kivo::Platform::FormatText(out, sizeof out, text, c.name);
        } else {
            Kivo::Platform::FormatText(out, sizeof out, text, c.number);
        }
        EXPECT_STREQ(out, c.reads) << c.id;
    }
    UseMenuTextFile(nullptr, 0);
}

TEST_F(ContentTest, TheMenuDataCarriesTheCommandAndIconTables) {
    Bytes menuData = ReadGameFile(500, 10241);
    UseMenuCommandData(menuData.data(), menuData.size());
    MenuCommandRow row;
    ASSERT_TRUE(GetMenuCommandRow(3, row));
    EXPECT_EQ(row.nameTextId, 8003);
    EXPECT_EQ(row.padSubLabel, 8006);
    EXPECT_STREQ(GetIconPartsName(row.iconRow), "com_icon_0003_00");
    ASSERT_TRUE(GetMenuCommandRow(5, row));
    EXPECT_STREQ(GetIconPartsName(row.iconRow), "com_icon_0005_00_sqr");
    // Every row of the battle command panel names a menu text, and the panel's commands do not
    // share a label.
    Bytes texts = menuData;
    texts.push_back(0);
    UseMenuTextFile(texts.data(), menuData.size());
    std::set<i32> panelNames;
    for (u32 r : {581u, 582u, 583u, 584u, 585u, 590u, 591u, 592u, 593u}) {
        ASSERT_TRUE(GetMenuCommandRow(r, row)) << r;
        EXPECT_NE(FindMenuTextEntry(row.nameTextId).first, nullptr) << r;
        EXPECT_TRUE(panelNames.insert(row.nameTextId).second) << r;
    }
    UseMenuTextFile(nullptr, 0);
    UseMenuCommandData(nullptr, 0);
    // The icons those rows name are common textures.
    const Bytes textures = ReadGameFile(500, 10259);
    const std::string bytes(textures.begin(), textures.end());
    for (const char* name : {"com_icon_0001_00", "com_icon_0005_00_sqr"})
        EXPECT_NE(bytes.find(name), std::string::npos) << name;
}

TEST(ContentBuild, TheSameSourcesGiveTheSameBytes) {
    TempDir dir;
    kivo::content::BuildContent(kSource, (dir.path / "a").string());
    kivo::content::BuildContent(kSource, (dir.path / "b").string());
    EXPECT_EQ(Snapshot(dir.path / "a"), Snapshot(dir.path / "b"));
}

// A bad or deleted source stops the build at its file and line, and the content built before
// stays whole.
TEST(ContentBuild, ABadSourceNamesItsLineAndKeepsThePreviousContent) {
    struct Case {
        const char* file;
        const char* from; // nullptr: the file is deleted
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"gamedata/units.json", "\"row\": 3, \"useClassAltGraphic\": 0", "\"row\": 3, \"useClassAltGraphic\": 300",
         "gamedata/units.json:@: 300 is out of range 0-255"},
        {"gamedata/constants.json", "{\"row\": 259, \"value\": 50}", "{\"row\": 259, \"value\": 50,}",
         "gamedata/constants.json:16: not valid JSON"},
        {"gamedata/items.json", "\"icon\": 3, \"price\": 80,", "\"icon\": 3, \"colour\": 2, \"price\": 80,",
         "gamedata/items.json:@: no column \"colour\""},
        {"text/fr.json", "{\"label\": \"SYS_CANCEL\", \"text\": \"Annuler\"}",
         "{\"label\": \"SYS_CANCELS\", \"text\": \"Annuler\"}", "text/fr.json:4: label \"SYS_CANCEL\" of"},
        {"battle/entry-000.json", "{\"graphic\": 104", "{\"graphic\": 109",
         "battle/entry-000.json:@: unit graphic 109"},
        {"graphics/units.json", "\"tobb.png\"", "\"units.json\"", "graphics/units.json:@: picture '"},
        {"event/common.evs", "  store_var ran\n", "  store_varr ran\n",
         "event/common.evs:13: unknown opcode 'store_varr'"},
        {"event/chapter-01-keyed.fls", "RaiseVariable 2 1", "RaiseVariable 2",
         "event/chapter-01-keyed.fls:4: RaiseVariable lacks its byte operand"},
        {"event/common-keyed.fls", "SetWorldByteA 1", "SetUnitScriptByte 1",
         "event/common-keyed.fls:5: SetUnitScriptByte lacks its byte operand"},
        {"graphics/textures.json", "{\"language\": 2,", "{\"language\": 1,",
         "graphics/textures.json:@: language 1 has a sheet already"},
        {"system/system.json", "\"variable\": 1,", "\"variable\": 7,",
         "system/system.json:6: variable row 7 is not declared"},
        {"event/common.json", "{\"row\": 2178, \"kind\": \"byte\", \"index\": 1}",
         "{\"row\": 2178, \"kind\": \"byte\", \"index\": 128}", "event/common.json:@: 128 is out of range 0-127"},
        {"gamedata/texts.json", "{\"row\": 101,", "{\"row\": 101, \"row\": 102,",
         "gamedata/texts.json:@: \"row\" is given twice"},
        {"gamedata/texts.json", "\"ITEM_IRON_HELM_HELP\"", "\"ITEM_IRON_HAT_HELP\"",
         "gamedata/texts.json:@: label \"ITEM_IRON_HAT_HELP\" has no text"},
        {"wordfilter/words.json", "\"VILE\"", "\"Vile\"", "wordfilter/words.json:7: write words in capitals"},
        {"menu/menu.json", "{\"notice\": 3, \"steps\": [1]", "{\"notice\": 3, \"steps\": []",
         "menu/menu.json:@: one to four step ids are needed"},
        {"menu/menu.json", "{\"id\": 8706, \"label\": \"CMD_FINISHERS\"}", "{\"id\": 8705, \"label\": \"CMD_FINISHERS\"}",
         "menu/menu.json:@: menu text 8705 is given twice in \"menu texts\""},
        {"map/map.json", "\"terrain\": [\"000030054000\"", "\"terrain\": [\"00003005400x\"",
         "map/map.json:@: a cell's terrain row is one digit"},
        {"map/map.json", "\"attributes\": [{\"x\": 3, \"y\": 3,", "\"attributes\": [{\"x\": 8, \"y\": 3,",
         "map/map.json:@: 8 is out of range 0-7"},
        {"map/map.json", "{\"map\": [70, -30, -80, 0]", "{\"map\": [70, -30, -80]",
         "map/map.json:@: map needs four channel offsets (r, g, b, a)"},
        {"font/fonts.json", "\"font\": \"NanumSquareR.ttf\"", "\"font\": \"NoSuchFont.ttf\"",
         "font/fonts.json:@: \"NoSuchFont.ttf\" is not under"},
        {"sound/gamesound.json", "\"volume\": 0.2", "\"volume\": 2", "sound/gamesound.json:@: a volume lies in (0, 1]"},
        {"menu/menu.json", "\"words\": \"새 게임\", \"fonts\": [\"DejaVuSans.ttf\", \"NanumSquareR.ttf\"]",
         "\"words\": \"새 게임\", \"fonts\": [\"DejaVuSans.ttf\"]", "menu/menu.json:@: no font has a letter for U+C0C8"},
        {"menu/menu.json", "{\"id\": 6163, \"label\": \"OPT_BACK\"", "{\"id\": 6163, \"label\": \"OPT_BAKC\"",
         "menu/menu.json:@: label \"OPT_BAKC\" has no text in the text packs"},
        {"gamedata/t28_terrain.json", nullptr, nullptr, "gamedata/t28_terrain.json: missing"},
        {"gamedata/units.json", nullptr, nullptr, "gamedata/units.json: missing"},
        // Sources found by pattern: the content built before lists them.
        {"battle/entry-000.json", nullptr, nullptr, "battle/entry-000.json: missing"},
        {"text/fr.json", nullptr, nullptr, "text/fr.json: missing"},
        {"event/chapter-02.json", nullptr, nullptr, "event/chapter-02.json: missing"},
    };
    // The content every case starts from, built once.
    TempDir built;
    kivo::content::BuildContent(kSource, (built.path / "Data").string());
    const auto before = Snapshot(built.path / "Data");
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path src = dir.path / "content";
        const fs::path out = dir.path / "Data";
        fs::copy(kSource, src, fs::copy_options::recursive);
        fs::copy(built.path / "Data", out, fs::copy_options::recursive);

        std::string message = c.message;
        if (c.from == nullptr) {
            ASSERT_TRUE(fs::remove(src / c.file)) << c.file;
        } else {
            Bytes source = ReadAll(src / c.file);
            std::string text(source.begin(), source.end());
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.file << ": " << c.from;
            // "@" stands for the changed line in a file whose rows move as the sample grows.
            if (const std::size_t mark = message.find(":@:"); mark != std::string::npos)
                message.replace(mark + 1, 1, std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')));
            text.replace(at, std::strlen(c.from), c.to);
            std::ofstream(src / c.file, std::ios::binary | std::ios::trunc) << text;
        }

        try {
            kivo::content::BuildContent(src.string(), out.string());
            ADD_FAILURE() << c.file << " built with " << (c.to != nullptr ? c.to : "the file deleted");
        } catch (const BuildError& e) {
            const std::string expected = (src / message).string();
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what() << "\nexpected " << expected;
        }
        EXPECT_EQ(Snapshot(out), before) << c.file;
        // Nothing is left behind beside the content.
        int entries = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(dir.path))
            entries += e.path().filename() == "content" || e.path().filename() == "Data" ? 0 : 1;
        EXPECT_EQ(entries, 0);
    }
}

// Content the sources no longer make goes with a line naming it; into a new folder the same
// sources build without one, and a source left out there is not expected.
TEST(ContentBuild, AFileTheSourcesNoLongerMakeIsRemovedWithALine) {
    TempDir dir;
    const fs::path src = dir.path / "content";
    const fs::path out = dir.path / "Data";
    fs::copy(kSource, src, fs::copy_options::recursive);
    std::vector<std::string> notes;
    kivo::content::BuildContent(src.string(), out.string(), &notes);
    EXPECT_TRUE(notes.empty());
    ASSERT_TRUE(fs::exists(out / "1001/0.bin"));

    // The first battle's entry moves from index 0 to 9.
    Bytes source = ReadAll(src / "battle/entry-000.json");
    std::string text(source.begin(), source.end());
    const std::size_t at = text.find("\"index\": 0,");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "\"index\": 9,");
    std::ofstream(src / "battle/entry-000.json", std::ios::binary | std::ios::trunc) << text;
    kivo::content::BuildContent(src.string(), out.string(), &notes);
    EXPECT_EQ(notes, std::vector<std::string>{(out / "1001/0.bin").string() + ": no longer made from the sources; removed"});
    EXPECT_FALSE(fs::exists(out / "1001/0.bin"));
    EXPECT_TRUE(fs::exists(out / "1001/9.bin"));

    notes.clear();
    ASSERT_TRUE(fs::remove(src / "battle/entry-000.json"));
    kivo::content::BuildContent(src.string(), (dir.path / "Fresh").string(), &notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(fs::exists(dir.path / "Fresh/1001/9.bin"));
    EXPECT_TRUE(fs::exists(dir.path / "Fresh/1001/1.bin"));
}

// The sample actions forecast through the game's rules: the sword's attack, the heal spell and
// the status spell of the sample game data.
TEST_F(ContentTest, TheSampleActionsForecastTheirEffects) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    auto battle = std::make_unique<Battle>();
    battle->mapSize = 12 | (10 << 8);
    for (int i = 0; i < 2; ++i) {
        UNIT& u = battle->units[i];
        u.Reset(battle.get());
        u.inUse = 1;
        u.battle = battle.get();
        u.slot = static_cast<u8>(i);
        InitUnitParam(u.param);
        u.param.unitId = static_cast<u16>(i == 0 ? 1 : 4);
        u.param.classId = static_cast<u8>(i == 0 ? 1 : 4);
        u.param.level = 5;
        u.param.growthLevel = 5;
        u.param.side = static_cast<u8>(i + 1);
        BuildUnitStats(u.param, 5, nullptr);
        RecalcUnitParam(u.param);
        u.param.pool0 = static_cast<u16>(u.param.derived[0] / 2);
        u.param.pool1 = 20;
        u.param.equipment.itemIds[0] = static_cast<u16>(i == 0 ? 1 : 0);
        battle->objects.Add(&u);
    }
    UNIT& arlen = battle->units[0];
    UNIT& imp = battle->units[1];
    arlen.cell = PackedCell{1, 1};
    imp.cell = PackedCell{2, 1};
    ForecastUnitStates states;
    BuildForecastUnitStates(states, battle->units, nullptr, nullptr);
    ForecastContext preview{battle.get(), nullptr, &states, nullptr, 0, 0};
    auto forecast = [&](const ACTION_REF& action, UNIT& target) {
        BuildForecastUnitStates(states, battle->units, nullptr, nullptr); // each from the live units
        ActionResult r;
        InitActionResult(r);
        ActionUse use;
        use.action = &action;
        CalcActionForecast(r, preview, ActionActorRef{&arlen, arlen.cell.Packed(), 0},
                           ForecastTarget{&target, static_cast<i16>(target.cell.x), static_cast<i16>(target.cell.y)},
                           use);
        return r;
    };
    ACTION_REF sword{};
    sword.kind = 2;
    sword.id = 1;
    const ActionResult hit = forecast(sword, imp);
    ASSERT_GE(hit.entryCount, 1);
    EXPECT_EQ(hit.entries[0].targetOutcome.effectKind, 1);
    EXPECT_LT(hit.entries[0].targetOutcome.amount, 0);
    EXPECT_GT(hit.entries[0].hitChance, 0);

    ACTION_REF heal{};
    heal.kind = 3;
    heal.id = heal.derived = 3;
    EXPECT_EQ(CalcActionCost(&arlen, heal), 4u << 16);
    const ActionResult healed = forecast(heal, arlen);
    ASSERT_EQ(healed.entryCount, 1);
    EXPECT_EQ(healed.entries[0].targetOutcome.effectKind, 2);
    EXPECT_GE(healed.entries[0].targetOutcome.amount, 30);
    EXPECT_EQ(states.units[0].hp, arlen.param.pool0 + healed.entries[0].targetOutcome.amount);
    EXPECT_EQ(forecast(heal, imp).entryCount, 0) << "the heal is for the caster's side";

    ACTION_REF spell{};
    spell.kind = 3;
    spell.id = spell.derived = 4;
    const ActionResult status = forecast(spell, imp);
    ASSERT_EQ(status.entryCount, 1);
    EXPECT_EQ(status.entries[0].targetOutcome.effectKind, 18);
    EXPECT_EQ(status.entries[0].targetOutcome.amount, 5);
    EXPECT_EQ(status.entries[0].hitChance, 80);
}

// The sample map objects break by their flag bytes, and a lightly armed unit finds the
// treasure row's lowest tier.
TEST_F(ContentTest, TheSampleMapObjectsAndTreasureReadTheirRows) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    MAP_OBJECT object;
    object.tableRow = 1;
    EXPECT_EQ(GetMapObjectFlags(object), 2);
    EXPECT_TRUE(IsObjectBreakable(object));
    object.tableRow = 2;
    EXPECT_FALSE(IsObjectBreakable(object));

    const DataRow row = GetTreasureRow(1);
    ASSERT_TRUE(row.valid());
    auto battle = std::make_unique<Battle>();
    UNIT& unit = battle->units[0];
    unit.Reset(battle.get());
    InitUnitParam(unit.param);
    ASSERT_LT(CalcEquipPercentParam(unit.param), 300);
    u8 used = 1;
    EXPECT_EQ(PickTreasureValue(&used, row, unit, nullptr), 4);
    EXPECT_EQ(used, 0);
    u32 seed = 3;
    const u16 drawn = PickTreasureValue(&used, row, unit, &seed);
    EXPECT_TRUE(drawn == 4 || drawn == 5) << drawn;
}

TEST_F(ContentTest, TheSampleBitmapFontOpensWithEveryPrintableAsciiCode) {
    const Bytes file = ReadAll(out / "Data/Fonts/SampleBitmap16.bfn");
    ks::text::font::BitmapFontData font;
    ASSERT_EQ(font.open(file.data(), file.size(), 2), ks::text::font::BitmapFontError::None);
    ASSERT_EQ(font.getGlyphCount(), 95u);
    EXPECT_EQ(font.getCode(0), u32(' '));
    EXPECT_EQ(font.getCode(94), u32('~'));
    EXPECT_GE(font.getCellHeight(), 16u);
    EXPECT_TRUE(fs::exists(out / "Data/Fonts/LICENSE-SampleBitmap16.bfn.txt"));
}

} // namespace

// A category past the category table's rows would read the next table's bytes as its flags.
TEST_F(ContentTest, EveryCategoryOfAnItemOrAbilityHasARowInTheCategoryTable) {
    const Bytes data = ReadGameFile(1000, 1);
    ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
    const i32 rows = g_battleDataManager.Table(GameDataWord::itemCategoryTable).Count();
    const struct {
        const char* name;
        DataTable table;
    } tables[] = {{"item", g_battleDataManager.itemTable()}, {"ability", g_battleDataManager.abilityTable()}};
    for (const auto& t : tables) {
        ASSERT_GT(t.table.Count(), 1) << t.name;
        for (i32 r = 0; r < t.table.Count(); ++r)
            EXPECT_LT(static_cast<i32>(t.table.Row(r).U8(2)), rows) << t.name << " row " << r;
    }
}
