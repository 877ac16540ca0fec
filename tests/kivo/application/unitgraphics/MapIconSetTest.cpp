#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "UnitGraphicsSupport.h"
#include "kivo/application/battle/MapIconSet.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/data/AshBlock.h"
#include "kivo/application/data/GameDataTextures.h"
#include "writers/BtxWriter.h"
#include "writers/GameDataWriter.h"

using namespace unitgraphics_test;

namespace {

Bytes Btx(u16 w, u16 h, u8 shade) {
    return kivo::tools::btxFromRgba("icon", w, h, Bytes(static_cast<size_t>(w) * h * 4, shade));
}

// A block of offsets held with the file bounds the game reads it with.
struct Block {
    explicit Block(const std::vector<Bytes>& entries) : bytes(kivo::tools::offsetBlock(entries)) {}
    OffsetBlock View() const { return OffsetBlock::At(bytes.data(), bytes.size(), 0); }
    Bytes bytes;
};

class MapIconSetTest : public UnitGraphicsTest {
protected:
    // Eight icons of growing widths; icon 0 packed.
    static std::vector<Bytes> Icons() {
        std::vector<Bytes> icons;
        for (u16 i = 0; i < 8; ++i)
            icons.push_back(Btx(static_cast<u16>(8 + 8 * i), 8, static_cast<u8>(i)));
        icons[0] = kivo::tools::ashBlock(icons[0]);
        return icons;
    }
    static u32 WidthOf(const MapIconSet::Slot* slot) {
        const MenuDynamicTexture* t = slot != nullptr ? TexturePackTexture(*slot, 0) : nullptr;
        return t != nullptr ? t->GetWidth() : 0;
    }
};

TEST_F(MapIconSetTest, IconsLoadOnceIntoTheirBankAndAFullBankLoadsNothing) {
    Block icons(Icons());
    Block textures({Btx(32, 32, 9)});
    MapIconSet set;
    EXPECT_EQ(g_mapIconSet, &set);
    set.SetSources(icons.View(), textures.View());

    MapIconSet::Slot* packed = set.GetIcon(0);
    EXPECT_EQ(WidthOf(packed), 8u) << "the \"ash\" entry is unpacked before it is made";
    EXPECT_EQ(set.GetIcon(0), packed) << "a cached icon is not loaded again";
    for (int n = 1; n < 6; ++n)
        EXPECT_EQ(WidthOf(set.GetIcon(n)), static_cast<u32>(8 + 8 * n));
    EXPECT_EQ(set.GetIcon(6), nullptr);
    EXPECT_EQ(std::count(std::begin(set.iconOf[0]), std::end(set.iconOf[0]), 6), 0);

    // Cleared flags free the bank from its first slot; the other bank is cached apart.
    set.ClearUsed();
    EXPECT_EQ(set.GetIcon(6), packed);
    EXPECT_EQ(WidthOf(packed), 56u);
    set.SwitchBank();
    EXPECT_NE(set.GetIcon(6), packed);
    EXPECT_EQ(set.iconOf[1][0], 6);

    EXPECT_TRUE(set.BindIcon(0, 0));
    EXPECT_EQ(WidthOf(&set.holders[0]), 32u);
    EXPECT_FALSE(set.BindIcon(0, 1));
    EXPECT_FALSE(set.BindIcon(MapIconSet::HolderCount, 0));

    set.Release();
    EXPECT_EQ(set.decode[0], nullptr);
    EXPECT_EQ(WidthOf(packed), 0u);
}

TEST_F(MapIconSetTest, ADamagedOrOversizedPackedIconLoadsNothing) {
    Bytes cut = kivo::tools::ashBlock(Btx(8, 8, 1));
    cut.resize(cut.size() / 2);
    Bytes huge = kivo::tools::ashBlock(Btx(8, 8, 1));
    huge[6] = 0x10; // declares 1 MiB, past the 0x50000-byte area
    Bytes notAsh = Btx(8, 8, 1);
    notAsh[0] = 'a';
    notAsh[1] = 's';
    notAsh[2] = 'x';
    Block icons({cut, huge, notAsh});
    MapIconSet set;
    set.SetSources(icons.View(), OffsetBlock{});
    for (int n : {0, 1, 2, 3, -1})
        EXPECT_EQ(set.GetIcon(n), nullptr) << "icon " << n;
    EXPECT_EQ(std::count(std::begin(set.used[0]), std::end(set.used[0]), 1), 0);

    u8 out[16];
    EXPECT_EQ(DecompressAshBlock(out, sizeof out, huge.data(), huge.size()), 0u);
    EXPECT_EQ(DecompressAshBlock(out, sizeof out, cut.data(), 4), 0u);
}

// A sprite of one 16 x 16 part whose frame shows at scale `scale`.
class OverheadIconTest : public MapIconSetTest {
protected:
    void SetUp() override {
        MapIconSetTest::SetUp();
        menu = std::make_unique<Kivo::Framework::MenuResourceManager>();
        savedMenu = Kivo::Framework::g_menuResourceManager;
        Kivo::Framework::g_menuResourceManager = menu.get();
        sheet = Btx(512, 128, 3);
        ASSERT_TRUE(LoadTexturePack(menu->SlotAt(0), sheet.data(), sheet.size(), "sheet", 0));
    }
    void TearDown() override {
        Kivo::Framework::g_menuResourceManager = savedMenu;
        menu.reset();
        MapIconSetTest::TearDown();
    }
    OverheadIcon Icon(u8 kind, u16 value, u8 scale) {
        kivo::tools::SpriteAnimCell cell{0, {{-8, -16, 16, 16, 0, 0}}};
        cell.scales = {scale, scale, 1, 0};
        bytes = OneCellSprite(cell);
        OverheadIcon icon;
        icon.sprite.SetData(bytes.data(), bytes.size());
        icon.sprite.SetMotion(0, 0, true);
        icon.kind = kind;
        icon.value = value;
        return icon;
    }
    // The texture coordinates of the first vertex drawn.
    static std::pair<f32, f32> FirstUv(const kivo::test::RecordedList& d) {
        for (const auto& r : d.Records())
            if (r.opcode == 0x09) {
                const auto* v = reinterpret_cast<const MapSpriteVertex*>(r.U64(0));
                return {std::min(v[0].u, v[1].u), std::min(v[0].v, v[1].v)};
            }
        return {-1.0f, -1.0f};
    }

    std::unique_ptr<Kivo::Framework::MenuResourceManager> menu;
    Kivo::Framework::MenuResourceManager* savedMenu = nullptr;
    Bytes sheet;
    Bytes bytes;
};

TEST_F(OverheadIconTest, SheetCellsAreEightToARowAndHiddenIconsDrawNothing) {
    // Kind 3 draws cell value - 1 of sheet 0: cell 9 is one column and one row in.
    kivo::test::RecordedList d;
    ASSERT_TRUE(DrawOverheadIcon(Icon(3, 10, 2), d.list, Vec4{}));
    const auto [u, v] = FirstUv(d);
    EXPECT_FLOAT_EQ(u, 64.0f / 512.0f);
    EXPECT_FLOAT_EQ(v, 64.0f / 128.0f);

    struct Case {
        const char* what;
        u8 kind;
        u16 value;
        u8 scale;
    };
    for (const Case& c : {Case{"kind 3 of value 0", 3, 0, 2}, Case{"scales at 1 or below", 3, 10, 1},
                          Case{"a map icon without the icon set", 0, 0, 2}, Case{"an unknown kind", 4, 1, 2}}) {
        kivo::test::RecordedList none;
        EXPECT_FALSE(DrawOverheadIcon(Icon(c.kind, c.value, c.scale), none.list, Vec4{})) << c.what;
        EXPECT_EQ(FirstUv(none).first, -1.0f) << c.what;
    }
}

TEST_F(OverheadIconTest, AMapIconDrawsFromTheIconSetsCache) {
    Block icons(Icons());
    MapIconSet set;
    set.SetSources(icons.View(), OffsetBlock{});
    kivo::test::RecordedList d;
    EXPECT_TRUE(DrawOverheadIcon(Icon(0, 2, 2), d.list, Vec4{}));
    EXPECT_EQ(set.iconOf[0][0], 2);
    EXPECT_EQ(GetSlotWidth(0, false), 512u);
    EXPECT_EQ(GetSlotHeight(0, true), 0u) << "the language slot is empty";
}

} // namespace
