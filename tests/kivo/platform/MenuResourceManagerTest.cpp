// The menu resources over a file 500 written by the menu-pack writer and read through the
// game file layer.
#include "kivo/framework/MenuResourceManager.h"

#include <cstring>
#include <map>
#include <memory>

#include "FileLayerTestSupport.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuLayoutInstance.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/GraphicsDevice.h"
#include "support/PlainGraphicsManager.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "ks/memory/MemoryPool.h"
#include "ov/graphics/Texture.h"
#include "ov/memory/Memory.h"
#include "writers/LayoutWriter.h"
#include "writers/MenuPackWriter.h"
#include "writers/PartsDataWriter.h"
#include "writers/PictureWriter.h"
#include "writers/ZipWriter.h"

namespace {

using Kivo::Framework::MenuResourceManager;
using kivo::tools::Bytes;

Bytes Btx(u8 seed) {
    const u8 body[8] = {seed, 1, 2, 3, 4, 5, 6, 7};
    return kivo::tools::btxBlock(body);
}

Bytes Textures(std::initializer_list<const char*> names) {
    std::vector<std::pair<std::string, Bytes>> t;
    u8 seed = 0;
    for (const char* n : names)
        t.emplace_back(n, Btx(++seed));
    return kivo::tools::menuTextureArchive(t);
}

class MenuResourceManagerTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        Bytes layout = {1, 2, 3, 4};
        std::vector<Bytes> common;
        for (int i = 0; i < MenuResourceManager::FixedLayoutCount; ++i)
            common.push_back(Bytes(8, static_cast<u8>(i)));
        common.push_back(kivo::tools::menuLayoutArchive("title_menu", layout)); // 19
        common.push_back(kivo::tools::menuLayoutArchive("status", layout));     // 20
        common.push_back(Bytes{9, 9, 9});                                       // 21: no archive
        common.push_back(kivo::tools::menuLayoutArchive("option", layout));     // 22
        packs[MenuResourceManager::CommonDataIndex] = kivo::tools::menuPack(common);
        packs[MenuResourceManager::PartsDataIndex] =
            kivo::tools::menuPack({kivo::tools::menuLayoutArchive("parts_button", layout), Bytes{1}});
        packs[MenuResourceManager::TexturePackIndex] =
            kivo::tools::menuPack({Textures({"common_a", "common_b"}), Bytes{7, 7}});
        packs[MenuResourceManager::TextPresetIndex0] = kivo::tools::menuPack({Bytes{1}, Bytes{2}});
        packs[MenuResourceManager::TextPresetIndex1] = kivo::tools::menuPack({Bytes{3}});
        packs[MenuResourceManager::FontsetPresetIndex] =
            kivo::tools::menuPack({kivo::tools::menuFontsetArchive(Bytes{'f', 'n', 't'})});
        packs[10260] = kivo::tools::menuPack({Textures({"chip_a"})});
        packs[10282] = kivo::tools::menuPack({Textures({"chip_ja"})});
        packs[10285] = kivo::tools::menuPack({Textures({"chip_de"})});
        ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(Ov::Memory::MS_layout);
        resources = new (pool, 16u) ks::lyt::ResourceManager(pool);
        Kivo::Platform::g_graphicsDevice = &device;
    }
    void TearDown() override {
        manager.reset();
        delete resources;
        Kivo::Platform::g_graphicsDevice = nullptr;
        FileLayerTest::TearDown();
    }

    // Writes every index the manager reads (empty packs where there is no content) except
    // `missing`, mounts the layer and loads.
    void Load(int language, int missing = -1) {
        kivo::tools::FileTableFile file;
        file.fileId = MenuResourceManager::FileId;
        kivo::tools::FileTableRange range;
        range.first = 10242;
        for (int index = 10242; index <= 10337; ++index) {
            const std::string name = "menu/" + std::to_string(index) + ".bin";
            auto p = packs.find(index);
            const Bytes pack = p != packs.end() ? p->second : kivo::tools::menuPack({});
            const Bytes stored = kivo::tools::scrambledZipLocalEntry(pack, kivo::tools::ZipMethod::Deflate);
            if (index == missing)
                range.elements.push_back({name, static_cast<i32>(stored.size())});
            else
                range.elements.push_back(Add(name, stored));
        }
        file.ranges.push_back(range);
        WriteTable({file});
        MountLayer();
        manager = std::make_unique<MenuResourceManager>();
        Kivo::Framework::g_menuResourceManager = manager.get();
        manager->Reset(language);
        manager->Load(resources);
    }

    std::map<int, Bytes> packs;
    ks::lyt::ResourceManager* resources = nullptr;
    Kivo::Platform::GraphicsDevice device{480, 270};
    kivo::test::PlainGraphicsManager graphics; // the textures come from it
    std::unique_ptr<MenuResourceManager> manager;
};

TEST_F(MenuResourceManagerTest, LoadRegistersTexturesLayoutsPartsAndPresets) {
    Load(0);
    for (const char* name : {"common_a", "common_b", "chip_a", "chip_ja"})
        EXPECT_NE(resources->findCommonTexture(name), nullptr) << name;
    EXPECT_EQ(resources->findCommonTexture("chip_de"), nullptr) << "another language's chip pack";
    EXPECT_EQ(resources->getCommonTextureCount(), 4u);
    // One archive per entry of the chip packs and the common pack, archive or not.
    EXPECT_EQ(resources->getCommonArchiveCount(), 4u);
    EXPECT_EQ(resources->getTextPresetCount(), 3u);
    ASSERT_EQ(resources->getPartsDataCount(), 1u);
    EXPECT_STREQ(resources->getPartsData(0)->name, "parts_button");
    EXPECT_EQ(manager->GetFontSet().size, 3u);

    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("title_menu"), 19);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("status"), 20);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("option"), 22);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("nothing"), -1) << "the search ends at the first null name";
    ASSERT_NE(manager->GetLayout(5), nullptr);
    EXPECT_EQ(manager->GetLayout(5)->size, 128u) << "the entry runs to the next one's aligned start";
    EXPECT_EQ(static_cast<const u8*>(manager->GetLayout(5)->data)[0], 5);
    EXPECT_NE(manager->GetLayout(21), nullptr) << "stored, but without a name";
    EXPECT_EQ(manager->GetLayout(23), nullptr);
}

TEST_F(MenuResourceManagerTest, AWindowFindsFilesInTheArchiveItsLayoutWasBuiltFrom) {
    Load(0);
    struct Holder : Kivo::Framework::MenuWindowWrap {
        u64 Procedure(const Kivo::Framework::WindowMsg&) override { return 0; }
    } window;
    Kivo::Framework::MenuDrawObjectList objects;
    u32 size = 99;
    EXPECT_EQ(window.FindLayoutArchiveFile("title_menu", &size), nullptr) << "no layout";
    EXPECT_EQ(size, 0u);
    // As a loaded layout leaves them: an instance handle and the objects' layout id.
    window.drawObjects = &objects;
    window.layoutSlot = 0;
    const struct {
        i32 layout;
        const char* name;
        bool found;
    } cases[] = {
        {19, "title_menu", true}, {19, "status", false}, {19, "title_men", false},
        {20, "status", true},     {21, "status", false}, // 21 is not an archive
    };
    for (const auto& c : cases) {
        objects.layoutId = c.layout;
        const void* file = window.FindLayoutArchiveFile(c.name, &size);
        EXPECT_EQ(file != nullptr, c.found) << c.layout << " " << c.name;
        if (c.found && file != nullptr) {
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(static_cast<const u8*>(file)[0], 1);
        }
    }
    window.layoutSlot = -1;
    window.drawObjects = nullptr;
}

TEST_F(MenuResourceManagerTest, ChipPacksFollowTheLanguage) {
    EXPECT_EQ(MenuResourceManager::ChipPackIndex(19, 3), 10285);
    EXPECT_EQ(MenuResourceManager::ChipPackIndex(25, 7), 10337);
    EXPECT_EQ(MenuResourceManager::ChipPackIndex(18, 3), 10273) << "the fixed packs ignore the language";
    Load(3);
    EXPECT_NE(resources->findCommonTexture("chip_de"), nullptr);
    EXPECT_EQ(resources->findCommonTexture("chip_ja"), nullptr);
}

TEST_F(MenuResourceManagerTest, ANamedTextureIsMadeOnceAndCountsItsUses) {
    Load(0);
    const int id = Kivo::Framework::FindResourceIdByName(resources, "common_b");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Kivo::Framework::FindResourceIdByName(resources, "common_b"), id);
    EXPECT_EQ(resources->findCommonTexture("common_b")->useCount, 2);
    ASSERT_NE(manager->GetTexture(id), nullptr);
    EXPECT_EQ(manager->GetTexture(id + 1), nullptr) << "one texture for both look-ups";
    EXPECT_EQ(Kivo::Framework::FindResourceIdByName(resources, "no_such_texture"), -1);
    EXPECT_NE(Kivo::Framework::FindResourceIdByName(resources, "common_a"), id);
}

TEST_F(MenuResourceManagerTest, TheGameDataAsksForNamesOfTheMenuResources) {
    Load(0);
    ASSERT_EQ(ks::lyt::ResourceManager::getInstance(), resources);
    EXPECT_TRUE(Kivo::Application::BATTLE_DATA_MANAGER::ResourceNameExists("common_b"));
    EXPECT_FALSE(Kivo::Application::BATTLE_DATA_MANAGER::ResourceNameExists("no_such_texture"));
    EXPECT_FALSE(Kivo::Application::BATTLE_DATA_MANAGER::ResourceNameExists(nullptr));
}

TEST_F(MenuResourceManagerTest, CommonDataEntriesPastThe69SlotsAreIgnored) {
    std::vector<Bytes> common(MenuResourceManager::FixedLayoutCount, Bytes{0});
    for (int i = 0; i < 60; ++i)
        common.push_back(kivo::tools::menuLayoutArchive("layout" + std::to_string(i), Bytes{1}));
    packs[MenuResourceManager::CommonDataIndex] = kivo::tools::menuPack(common);
    testing::internal::CaptureStderr();
    Load(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("layout49"), 68);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("layout50"), -1);
    EXPECT_EQ(manager->GetLayout(69), nullptr);
    EXPECT_NE(log.find("menu pack 500/10242 has more than 69 entries; entry 69 on is not used"), std::string::npos)
        << log;
}

TEST_F(MenuResourceManagerTest, NamesWithHighBytesHashTheSameOnBothSides) {
    // One name hash for the texture map and its look-ups, whatever the signedness of char.
    packs[10260] = kivo::tools::menuPack({Textures({"chip_\xC3\xA9t\xE9"})});
    Load(0);
    EXPECT_GE(Kivo::Framework::FindResourceIdByName(resources, "chip_\xC3\xA9t\xE9"), 0);
    EXPECT_EQ(Kivo::Framework::FindResourceIdByName(resources, "chip_\xC3\xA9t\xE8"), -1);
}

TEST_F(MenuResourceManagerTest, LoadReadsThePacksInTheirOrder) {
    u16 order[MenuResourceManager::PackIndexCount];
    ASSERT_EQ(MenuResourceManager::PackIndices(3, order), 32);
    const std::vector<u16> expected = {10261, 10262, 10263, 10260, 10264, 10266, 10267, 10268, 10269, 10270, 10265,
                                       10271, 10272, 10274, 10275, 10276, 10277, 10278, 10279, 10280, 10281, 10273,
                                       10285, 10293, 10301, 10309, 10325, 10317, 10333, 10257, 10242, 10259};
    EXPECT_EQ(std::vector<u16>(order, order + 32), expected);
}

TEST_F(MenuResourceManagerTest, ReleaseAllLeavesNothingAllocated) {
    ks::memory::MemoryPool* menu = ks::memory::GetAreaPool(Ov::Memory::MS_MENU);
    ASSERT_NE(menu, nullptr);
    {
        // The layout tag bytes a reset fills belong to the process and stay after any manager:
        // in place before the count, whichever test ran first.
        MenuResourceManager first;
        first.Reset(0);
    }
    // What a manager keeps for its own life (its texture table), apart from what it loads.
    u64 footprint = menu->getTotalFreeSize();
    {
        MenuResourceManager empty;
        footprint -= menu->getTotalFreeSize();
    }
    const u64 before = menu->getTotalFreeSize();
    Load(0);
    // A parts pack and a chip texture of it, taken into the resident tables.
    kivo::tools::PartsDataDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parsePartsDataText("pack id=4\nchip id=1 number=2\n", desc, error)) << error;
    const Bytes block = kivo::tools::partsDataBlock(desc);
    auto* copy = static_cast<u8*>(Ov::Memory::Allocate(block.size(), 16, Ov::Memory::MS_MENU, "test", 0));
    std::memcpy(copy, block.data(), block.size());
    ASSERT_TRUE(Kivo::Framework::AddPartsPack(0x40000, copy, block.size())->IsUsed());
    Kivo::Framework::ChipTexture* chip =
        Kivo::Framework::AddChipTexture(4u << 16 | 2, std::make_shared<Ov::Graphics::Texture>(), 16, 16, 0);
    const u32 palette[2] = {1, 2};
    ASSERT_TRUE(Kivo::Framework::AddChipPalette(*chip, 0, palette, 2));
    EXPECT_LT(menu->getTotalFreeSize(), before);
    manager->ReleaseAll();
    EXPECT_EQ(menu->getTotalFreeSize(), before - footprint);
    EXPECT_FALSE(Kivo::Framework::FindChipTexture(4u << 16 | 2)->IsLoaded());
    EXPECT_FALSE(Kivo::Framework::FindPartsPack(0x40000)->IsUsed());
    EXPECT_EQ(manager->GetLayout(5), nullptr);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("title_menu"), -1);
}

// After the load the record holds the eleven name hashes (words 0-6 and 12-15) and nothing
// else; the teardown of a word frees the packs keyed by it and nothing else, and a word that
// keys nothing releases nothing.
TEST_F(MenuResourceManagerTest, TheResidentRecordKeysThePacksItsTeardownReleases) {
    Load(0);
    const u32 expected[MenuResourceManager::IdTableSize] = {
        0xEB84A04Cu, 0x19FC370Eu, 0x4809C7B1u, 0x92138055u, 0x7B55745Bu, 0x6CE06225u, 0x3DDAE994u, 0, 0, 0,
        0,           0,           0x6964DA6Cu, 0xDF16C0E9u, 0x2C38FA91u, 0x1583D30Fu, 0,           0, 0};
    for (int w = 0; w < MenuResourceManager::IdTableSize; ++w)
        EXPECT_EQ(manager->GetResourceId(w), expected[w]) << w;
    EXPECT_EQ(manager->GetResourceId(-1), 0u);
    EXPECT_EQ(manager->GetResourceId(19), 0u);
    EXPECT_EQ(manager->CountResidentWords(), 11);
    // Both text presets, the font set, parts, common data, the texture pack and the 26 chip packs.
    EXPECT_EQ(manager->CountResidentPacks(), 32);

    ks::memory::MemoryPool* menu = ks::memory::GetAreaPool(Ov::Memory::MS_MENU);
    const MenuResourceManager::KeyedResource* presets = manager->FindResource(manager->GetResourceId(0));
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->count, 1);
    ASSERT_NE(presets->packs[0].data, nullptr);
    const u64 free = menu->getTotalFreeSize();
    EXPECT_FALSE(manager->ReleaseResource(manager->GetResourceId(6)));
    EXPECT_FALSE(manager->ReleaseResource(0));
    EXPECT_EQ(menu->getTotalFreeSize(), free);
    EXPECT_EQ(manager->CountResidentPacks(), 32);
    EXPECT_TRUE(manager->ReleaseResource(manager->GetResourceId(0)));
    EXPECT_GT(menu->getTotalFreeSize(), free);
    EXPECT_EQ(manager->FindResource(manager->GetResourceId(0)), nullptr);
    EXPECT_EQ(manager->CountResidentPacks(), 31);
    EXPECT_FALSE(manager->ReleaseResource(manager->GetResourceId(0)));
    // The other packs stay keyed.
    const MenuResourceManager::KeyedResource* chips = manager->FindResource(manager->GetResourceId(12));
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->count, 19);
    EXPECT_NE(chips->packs[0].data, nullptr);
    manager->ReleaseAll();
    EXPECT_EQ(manager->CountResidentWords(), 0);
    EXPECT_EQ(manager->CountResidentPacks(), 0);
}

TEST_F(MenuResourceManagerTest, ATruncatedOrMissingPackIsEmptyAndLogged) {
    Bytes truncated = packs[MenuResourceManager::TexturePackIndex];
    truncated.resize(12); // the count says 2, the offsets are cut
    packs[MenuResourceManager::TexturePackIndex] = truncated;
    // Offsets past the end of the pack: that entry is skipped, the other one registers.
    Bytes chips = kivo::tools::menuPack({Textures({"chip_a"}), Textures({"chip_b"})});
    kivo::tools::putU32(chips, 8, static_cast<u32>(chips.size() + 100));
    packs[10260] = chips;
    testing::internal::CaptureStderr();
    Load(0, 10282);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("menu pack 500/10259 is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("menu pack 500/10282 could not be read"), std::string::npos) << log;
    EXPECT_EQ(resources->findCommonTexture("common_a"), nullptr);
    EXPECT_EQ(resources->findCommonTexture("chip_ja"), nullptr);
    EXPECT_EQ(resources->findCommonTexture("chip_a"), nullptr);
    EXPECT_NE(resources->findCommonTexture("chip_b"), nullptr);
    EXPECT_EQ(Kivo::Framework::GetLayoutIdByName("title_menu"), 19) << "the other packs still load";
}

TEST(MenuPackTest, HeaderAndOffsetsAreCheckedAgainstThePackSize) {
    const Bytes pack = kivo::tools::menuPack({Bytes{1, 2}, Bytes{3}});
    Kivo::Framework::MenuPack p;
    ASSERT_TRUE(p.Parse(pack.data(), pack.size()));
    EXPECT_EQ(p.GetCount(), 2u);
    EXPECT_EQ(p.GetEntry(1).size, 1u);
    EXPECT_EQ(p.GetEntry(1).data[0], 3);
    EXPECT_EQ(p.GetEntry(2).data, nullptr);
    struct Case {
        i32 count;
        u64 size;
        bool ok;
    } cases[] = {{2, pack.size(), true},
                 {2, 19, false},
                 {-1, pack.size(), false},
                 {0, 8, true},
                 {0x40000000, pack.size(), false}};
    for (const Case& c : cases) {
        Bytes b = pack;
        kivo::tools::putU32(b, 4, static_cast<u32>(c.count));
        EXPECT_EQ(p.Parse(b.data(), c.size), c.ok) << c.count << " " << c.size;
        if (!c.ok) {
            EXPECT_EQ(p.GetCount(), 0u);
        }
    }
    EXPECT_FALSE(p.Parse(pack.data(), 7));
}

} // namespace

namespace {

class ProbeWindow : public Kivo::Framework::MenuWindowWrap {
public:
    u64 Procedure(const Kivo::Framework::WindowMsg&) override { return 0; }
};

} // namespace

TEST_F(MenuResourceManagerTest, AWindowLoadsItsLayoutAndReleasesItWithItself) {
    // Pane 8 at the top level answers to the fixed hash the game keeps for it (CRC-32 of "8").
    kivo::tools::LayoutDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText("root 1 probe pos 40 20 size 400 200\n"
                                             "  group 8 frame pos 10 10 size 100 50\n"
                                             "    text 9 label size 100 50 string \"Hello\"\n",
                                             desc, error))
        << error;
    std::vector<Bytes> common;
    for (int i = 0; i < MenuResourceManager::FixedLayoutCount; ++i)
        common.push_back(Bytes(8, static_cast<u8>(i)));
    common.push_back(kivo::tools::buildLayoutArchive("mn_probe", desc)); // 19
    common.push_back(Bytes{9, 9, 9});                                    // 20: no archive
    kivo::tools::LayoutDesc variants;
    ASSERT_TRUE(kivo::tools::parseLayoutText("root 1 two\n  group 2 first\n    group 8 frame\n"
                                             "  group 3 second\n    group 8 frame_b\n",
                                             variants, error))
        << error;
    common.push_back(kivo::tools::buildLayoutArchive("mn_two", variants)); // 21
    packs[MenuResourceManager::CommonDataIndex] = kivo::tools::menuPack(common);
    Load(0);
    ks::memory::MemoryPool* pool = ks::memory::GetAreaPool(Ov::Memory::MS_layout);
    ks::lyt::Sys sys;
    ASSERT_TRUE(sys.setup(2, 64, pool));
    ks::lyt::InstanceManager instances{2, pool, 0, nullptr};

    ASSERT_EQ(Kivo::Framework::GetLayoutIdByName("mn_probe"), 19);
    ProbeWindow probe;
    ProbeWindow* window = &probe;
    window->Initialize(0, nullptr, nullptr);
    EXPECT_FALSE(window->LoadLayout(20, 0)) << "an entry that is no layout archive";
    EXPECT_FALSE(window->LoadLayout(-1, 0));
    EXPECT_EQ(window->GetLayoutInstance(), nullptr);

    ASSERT_TRUE(window->LoadLayout(19, 0));
    ks::lyt::Instance* instance = window->GetLayoutInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(window->drawObjects, nullptr);
    EXPECT_EQ(window->drawObjects->count, 3u) << "one draw object per pane, the root first";
    EXPECT_EQ(window->drawObjects->layoutId, 19);
    EXPECT_EQ(window->drawObjects->second, 0);
    Kivo::Framework::MenuDrawObject* frame = window->FindDrawObject(0xFA005713u);
    ASSERT_NE(frame->pane, nullptr);
    EXPECT_STREQ(frame->pane->getParam()->getData().name, "frame");
    EXPECT_STREQ(frame->packageName, "mn_probe") << "named after the layout's package";
    EXPECT_STREQ(Kivo::Framework::LayoutPackageName(50), "none");
    EXPECT_EQ(window->x, 40.0f);
    EXPECT_EQ(window->y, 20.0f);
    EXPECT_EQ(window->width, 400.0f);
    EXPECT_EQ(window->height, 200.0f);

    // The window's fade reaches the layout through the root's alpha.
    window->drawState.alpha = 51;
    Kivo::Framework::StepWindowLayout(window);
    EXPECT_FLOAT_EQ(instance->getRootPane()->getParam()->getData().color[3], 0.2f);

    // A second load replaces the first instance; the window's end releases the last.
    const ks::lyt::InstanceHandle first{window->layoutSlot, window->layoutSerial};
    ASSERT_TRUE(window->LoadLayout(19, 0));
    EXPECT_EQ(instances.find(first), nullptr);
    const ks::lyt::InstanceHandle second{window->layoutSlot, window->layoutSerial};
    EXPECT_NE(instances.find(second), nullptr);
    // Of a root with two variants only the one asked for is built; the hash is the same.
    ASSERT_TRUE(window->LoadLayout(21, 1));
    EXPECT_EQ(instances.find(second), nullptr);
    EXPECT_EQ(window->drawObjects->count, 3u);
    EXPECT_STREQ(window->FindDrawObject(0xFA005713u)->pane->getParam()->getData().name, "frame_b");
    const ks::lyt::InstanceHandle third{window->layoutSlot, window->layoutSerial};

    // A full table refuses the instance, and clearing the table drops every instance.
    Kivo::Framework::LayoutInstanceDesc probeDesc;
    probeDesc.layoutId = 19;
    const Kivo::Framework::MenuResourceManager::LayoutEntry* entry = manager->GetLayout(19);
    ASSERT_NE(entry, nullptr);
    probeDesc.data = entry->data;
    probeDesc.size = entry->size;
    EXPECT_GE(Kivo::Framework::CreateLayoutInstance(probeDesc).slot, 0);
    EXPECT_EQ(Kivo::Framework::CreateLayoutInstance(probeDesc).slot, -1) << "two slots, both in use";
    EXPECT_EQ(instances.getRegisteredCount(), 2);
    // The draw objects point into the pane trees: they go first, as a menu reset's windows do.
    window->drawObjects->Release();
    window->drawObjects->root = nullptr;
    window->drawObjects->layoutId = -1;
    Kivo::Framework::ClearLayoutInstances();
    EXPECT_EQ(instances.getRegisteredCount(), 0);
    EXPECT_EQ(instances.find(third), nullptr);
    window->layoutSlot = -1; // its instance went with the table
}

TEST_F(MenuResourceManagerTest, TheResetSetsTheLayoutTagSettingsAndFreesEverySlot) {
    Ov::Memory::Free(Kivo::Framework::g_layoutTagSettings.uniqueBytes.data);
    Kivo::Framework::g_layoutTagSettings = {};
    Load(3);
    MenuResourceManager::Slot& last = manager->SlotAt(MenuResourceManager::SlotCount - 1);
    last.id = 12;
    manager->Reset(5);
    EXPECT_EQ(last.id, -1);
    const Kivo::Framework::LayoutTagSettings& tags = Kivo::Framework::g_layoutTagSettings;
    EXPECT_EQ(tags.enabled, 1);
    EXPECT_EQ(tags.language, 5);
    // Twice reset, each byte held once; the array doubled 1 -> 2 -> 4.
    ASSERT_EQ(tags.uniqueBytes.count, 4u);
    EXPECT_EQ(tags.uniqueBytes.capacity, 4u);
    const u8 expected[4] = {0, 5, 6, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tags.uniqueBytes.data[i], expected[i]);
}

TEST(UniqueByteArray, TheFirstValueTakesCapacityOneAndAPresentValueChangesNothing) {
    Kivo::Framework::UniqueByteArray a;
    Kivo::Framework::AddUniqueByte(a, 9);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.capacity, 1u);
    const u8* before = a.data;
    Kivo::Framework::AddUniqueByte(a, 9);
    EXPECT_EQ(a.count, 1u);
    EXPECT_EQ(a.data, before);
    Kivo::Framework::AddUniqueByte(a, 3);
    Kivo::Framework::AddUniqueByte(a, 4);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.capacity, 4u);
    EXPECT_EQ(a.data[2], 4);
    Ov::Memory::Free(a.data);
}
