#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "ks/memory/MemoryArea.h"
#include "ks/util/LittleEndian.h"
#include "writers/MenuPackWriter.h"

namespace {

using Kivo::Framework::ClutResourceProxy;
using Bytes = std::vector<u8>;

// A palette blob {total, colour bytes, colour offset 12} with the given colours; `colourBytes`
// may claim more or less than the colours given.
Bytes Palette(const std::vector<u32>& colours, u32 colourBytes, u32 total = 0) {
    Bytes b(12 + 4 * colours.size());
    ks::util::storeLE32(b.data(), total != 0 ? total : static_cast<u32>(b.size()));
    ks::util::storeLE32(b.data() + 4, colourBytes);
    ks::util::storeLE32(b.data() + 8, 12);
    for (std::size_t i = 0; i < colours.size(); ++i)
        ks::util::storeLE32(b.data() + 12 + 4 * i, colours[i]);
    return b;
}

Bytes Palette(const std::vector<u32>& colours) {
    return Palette(colours, static_cast<u32>(4 * colours.size()));
}

class ClutResourceProxyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::SetupMemoryAreas(); }
};

TEST_F(ClutResourceProxyTest, EachTypePostProcessesTheCopiedColours) {
    const u32 colour = 0x40302010u;
    const Bytes blob = Palette({colour, 0x80FF0000u});
    const u8* list[] = {blob.data()};
    struct Case {
        int type;
        u32 first;
    };
    const Case cases[] = {
        {ClutResourceProxy::TypeCopy, colour},
        {ClutResourceProxy::TypeGrey, 0xFF808080u},
        {ClutResourceProxy::TypeFiltered, Kivo::Application::ApplyColorFilter(colour)},
        {ClutResourceProxy::TypeWhite, 0xFFFFFFFFu},
        {ClutResourceProxy::TypeGreyAlso, 0xFF808080u},
        {ClutResourceProxy::TypeBlack, 0xFF000000u},
    };
    for (const Case& c : cases) {
        ClutResourceProxy proxy;
        proxy.Allocate(Ov::Memory::MS_OBJECT);
        EXPECT_FALSE(proxy.Changed());
        proxy.Set(list, 1, 0, c.type);
        EXPECT_TRUE(proxy.Changed()) << c.type;
        ASSERT_EQ(proxy.ColourCount(), 2u) << c.type;
        EXPECT_EQ(proxy.Colour(0), c.first) << c.type;
    }
}

TEST_F(ClutResourceProxyTest, BlobsOutsideTheBufferOrTheListChangeNothingOutsideThem) {
    ClutResourceProxy proxy;
    proxy.Allocate(Ov::Memory::MS_OBJECT);
    const Bytes kept = Palette({0x11223344u});
    const u8* keptList[] = {kept.data()};
    proxy.Set(keptList, 1, 0, ClutResourceProxy::TypeCopy);

    // Beyond the list, a null palette, an empty blob: the proxy keeps its colours.
    const Bytes empty = Palette({0x1u}, 4, 0);
    Bytes zeroTotal = empty;
    ks::util::storeLE32(zeroTotal.data(), 0);
    const u8* others[] = {nullptr, zeroTotal.data()};
    proxy.Set(keptList, 1, 1, ClutResourceProxy::TypeBlack);
    proxy.Set(others, 2, 0, ClutResourceProxy::TypeBlack);
    proxy.Set(others, 2, 1, ClutResourceProxy::TypeBlack);
    EXPECT_EQ(proxy.Colour(0), 0x11223344u);

    // Under four colour bytes there are no colours to make white.
    const Bytes shortColours = Palette({0x01020304u}, 3);
    const u8* shortList[] = {shortColours.data()};
    proxy.Set(shortList, 1, 0, ClutResourceProxy::TypeWhite);
    EXPECT_EQ(ks::util::loadLE32(proxy.Data() + 12), 0x01020304u);

    // A 2,000-byte blob whose colours run past the buffer: only the buffer is filled.
    const Bytes large = Palette(std::vector<u32>(497, 0x05060708u), 2000);
    const u8* largeList[] = {large.data()};
    proxy.Set(largeList, 1, 0, ClutResourceProxy::TypeBlack);
    EXPECT_EQ(proxy.ColourCount(), (ClutResourceProxy::BufferSize - 12) / 4);
    EXPECT_EQ(proxy.Colour(proxy.ColourCount() - 1), 0xFF000000u);
}

// Palette i holds the single colour i (red channel), so a proxy's colour shows which palette it
// came from and how far it was blended.
TEST_F(ClutResourceProxyTest, PaletteSetsBlendOnlyBetweenTheFirstThreeSets) {
    std::vector<Bytes> blobs;
    Kivo::Application::PaletteAnimation record;
    for (u32 i = 0; i < Kivo::Application::PaletteAnimation::PaletteCount; ++i)
        blobs.push_back(Palette({0xFF000000u | (i * 4)}));
    for (u32 i = 0; i < Kivo::Application::PaletteAnimation::PaletteCount; ++i)
        record.palettes[i] = blobs[i].data();
    for (auto& proxy : record.proxies)
        proxy.Allocate(Ov::Memory::MS_OBJECT);

    struct Case {
        f32 x;
        u32 from;
        f32 blend; // towards palette from + 19
    };
    const Case cases[] = {{1.25f, 19, 0.25f}, {2.5f, 38, 0.0f}, {0.0f, 0, 0.0f}, {0.5f, 0, 0.5f}};
    for (const Case& c : cases) {
        record.dirty = 1;
        record.applied = 0;
        Kivo::Application::ApplyPaletteSet(record, c.x);
        for (u32 j = 0; j < Kivo::Application::PaletteAnimation::ProxyCount; ++j) {
            const u32 from = 0xFF000000u | ((c.from + j) * 4);
            const u32 to = 0xFF000000u | ((c.from + j + 19) * 4);
            const u32 expected = c.blend == 0.0f ? from : Kivo::Application::LerpColor(from, to, c.blend);
            EXPECT_EQ(record.proxies[j].Colour(0), expected) << c.x << " proxy " << j;
        }
        EXPECT_EQ(record.dirty, 0);
        EXPECT_EQ(record.applied, 1);
        EXPECT_EQ(record.currentSet, 0);
    }
}

// A texture pack keeps its palette blobs (beside its BTX textures) in pack order; a blob whose
// lengths leave it is no palette. A pack of palettes alone fills its slot, and the palette
// animation takes slot 10's palettes and applies set 0.
TEST_F(ClutResourceProxyTest, TexturePacksKeepTheirPalettesForThePaletteAnimation) {
    using Kivo::Framework::MenuResourceManager;
    const Bytes a = Palette({0xFF0000FFu, 0xFF00FF00u}), b = Palette({0xFFFF0000u});
    Bytes bad = Palette({0xFFFFFFFFu});
    ks::util::storeLE32(bad.data() + 4, 400); // colours past the blob
    const Bytes mixed = kivo::tools::menuPack({a, bad, b});
    MenuResourceManager menu;
    MenuResourceManager::Slot& slot = menu.SlotAt(menu.GetSlot(10, false));
    ASSERT_TRUE(Kivo::Application::LoadTexturePack(slot, mixed.data(), mixed.size(), nullptr, -1));
    ASSERT_EQ(Kivo::Application::TexturePackPaletteCount(slot), 2u);
    EXPECT_EQ(ks::util::loadLE32(Kivo::Application::TexturePackPalettes(slot)[1] + 12), 0xFFFF0000u);
    // Palettes alone.
    std::vector<Bytes> sets;
    for (u32 i = 0; i < Kivo::Application::PaletteAnimation::PaletteCount; ++i)
        sets.push_back(Palette({0xFF000000u | i}));
    const Bytes palettes = kivo::tools::menuPack(sets);
    ASSERT_TRUE(Kivo::Application::LoadTexturePack(slot, palettes.data(), palettes.size(), nullptr, -1));
    EXPECT_NE(slot.resource, nullptr);
    EXPECT_EQ(Kivo::Application::TexturePackTextureCount(slot), 0u);
    EXPECT_EQ(Kivo::Application::TexturePackPaletteCount(slot), 65u);
    // Neither textures nor palettes: the slot stays empty.
    const Bytes none = kivo::tools::menuPack({bad});
    MenuResourceManager::Slot& other = menu.SlotAt(menu.GetSlot(11, false));
    EXPECT_FALSE(Kivo::Application::LoadTexturePack(other, none.data(), none.size(), nullptr, -1));
    EXPECT_EQ(other.resource, nullptr);

    Kivo::Framework::g_menuResourceManager = &menu;
    Kivo::Application::BATTLE_DATA_MANAGER data; // no game data: no colour-set rows
    Kivo::Application::PaletteAnimation record;
    const Kivo::Application::PaletteAnimationSetup found = Kivo::Application::SetupPaletteAnimation(record, data);
    Kivo::Framework::g_menuResourceManager = nullptr;
    EXPECT_EQ(found.palettes, 65u);
    EXPECT_EQ(found.proxies, 19u);
    EXPECT_EQ(found.colourRows, 0u);
    EXPECT_EQ(record.applied, 1);
    EXPECT_EQ(record.proxies[18].Colour(0), 0xFF000000u | 18u);
    for (i32 slotIndex : record.cacheSlots)
        EXPECT_EQ(slotIndex, -1);
    Kivo::Application::ReleasePaletteAnimation(record);
    EXPECT_FALSE(record.proxies[0].HasBuffer());
}

} // namespace
