// The icon part operations over the sample result item layout's magic row (its icon part, the
// category image and the mark) and the chip record look-up over a small parts block.
#include <cstring>

#include "SampleLayoutTestSupport.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "writers/PartsDataWriter.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

class IconWindow final : public Fw::MenuWindowWrap {
public:
    u64 Procedure(const Fw::WindowMsg&) override { return 0; }
};

class EquipIconPartsTest : public sample_layout_test::SampleLayoutTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        LoadSampleLayouts({{"mn_bt_result_item", "bt_result_item.txt"}});
        Fw::InitMenuSystem();
        window = Fw::NewMenuWindow<IconWindow>();
        ASSERT_NE(window, nullptr);
        window->Open(0, nullptr);
        ASSERT_TRUE(window->LoadLayout(Fw::GetLayoutIdByName("mn_bt_result_item"), 0));
    }
    void TearDown() override {
        if (window != nullptr) Fw::MenuWindow::Destroy(window);
        Fw::ShutdownMenuSystem();
        UnloadSampleLayouts();
        FileLayerTest::TearDown();
    }
    ks::lyt::PaneBase* Pane(const char* name) {
        return FindPaneByName(window->GetLayoutInstance()->getRootPane(), name);
    }
    Fw::MenuDrawObject* Object(const char* name) { return FindByPane(window->drawObjects, Pane(name)); }
    bool Shown(const char* name) { return Pane(name)->getParam()->getData().hidden == 0; }
    // The layout's own entry of that name, given a texture (the test device makes none).
    void GiveTexture(const char* name, i32 id) {
        ks::lyt::RootParam* root = Pane("icon")->getParam()->getRoot();
        for (u32 i = 0; i < root->getAssetCount(0); ++i)
            if (ks::lyt::TextureAsset* a = root->getMutableAsset(0, i); std::strcmp(a->name, name) == 0) {
                a->resolved = 1;
                a->textureId = id;
                return;
            }
        ADD_FAILURE() << "no entry " << name;
    }
    i32 ShownTexture(const char* pane) {
        auto* image = dynamic_cast<ks::lyt::ImagePane*>(Pane(pane));
        return image != nullptr && image->getUnit() != nullptr ? image->getUnit()->getTextureId() : -2;
    }

    IconWindow* window = nullptr;
};

TEST_F(EquipIconPartsTest, SelectTextureByNameTakesTheLayoutsOwnEntryWhenTheNameIsNotRegistered) {
    const i32 mark = 71;
    GiveTexture("result_item_mark", mark);
    EXPECT_TRUE(Fw::SelectTextureByName(Pane("icon"), "result_item_mark"));
    EXPECT_EQ(ShownTexture("icon"), mark);
    // Neither registered nor an entry of the layout: the image keeps what it shows.
    EXPECT_FALSE(Fw::SelectTextureByName(Pane("icon"), "result_item_nothing"));
    EXPECT_EQ(ShownTexture("icon"), mark);
    // Not an image, no name.
    EXPECT_FALSE(Fw::SelectTextureByName(Pane("back_grp"), "result_item_mark"));
    EXPECT_FALSE(Fw::SelectTextureByName(Pane("icon"), ""));
}

TEST_F(EquipIconPartsTest, AnIconPartShowsItsKindAndHidesWhatTheKindDoesNotUse) {
    Fw::MenuDrawObject* part = Object("result_item_row_icon_part");
    ASSERT_FALSE(part->IsDummy());
    EquipIconParts parts;
    Fw::MenuDrawObject* marker = Object("result_item_row_mark");
    parts.spellMarker = marker;
    // What an earlier fill may have left shown.
    for (const char* name : {"gray_out_filter", "text_skill_lv", "text_skill_lv_max"})
        SetShown(Object(name), true);
    Fw::MenuDrawObject* back = Object("icon_back_img");
    back->SetPatternOff(false);

    parts.SetIconPart(part, IconPartKind::Spell, 4, true);
    EXPECT_TRUE(Shown("icon"));
    EXPECT_TRUE(Shown("result_item_row_mark")) << "a spell part's flag shows the spell marker";
    for (const char* name : {"gray_out_filter", "text_skill_lv", "text_skill_lv_max"})
        EXPECT_FALSE(Shown(name)) << name;
    EXPECT_NE(back->flags & Fw::MenuDrawObject::FlagPatternOff, 0);

    parts.SetIconPart(part, IconPartKind::Spell, 4, false);
    EXPECT_FALSE(Shown("result_item_row_mark"));

    // A skill without a unit to take the level from shows no level text.
    parts.SetIconPart(part, IconPartKind::Skill, 3, false);
    EXPECT_FALSE(Shown("text_skill_lv"));
    EXPECT_FALSE(Shown("text_skill_lv_max"));

    // An item part greys out by its flag; an item id of 0 leaves the part as prepared.
    parts.SetIconPart(part, IconPartKind::Item, 4, true);
    EXPECT_TRUE(Shown("gray_out_filter"));
    parts.SetIconPart(part, IconPartKind::Item, 0, true);
    EXPECT_FALSE(Shown("gray_out_filter"));

    // The dummy part changes nothing.
    SetShown(Object("gray_out_filter"), true);
    parts.SetIconPart(&Fw::DummyDrawObject(), IconPartKind::Spell, 4, false);
    EXPECT_TRUE(Shown("gray_out_filter"));
}

TEST_F(EquipIconPartsTest, TheBodyCategoryCutsItsChipAndShowsTheCategoryTexture) {
    // Chips 0-3 of an 8-byte table: {x, y, width | height << 12, attribute in the top byte};
    // chip 0 is 10,20 to 26,44 and chip 3 is 40,0 to 48,4.
    u8 table[32] = {10, 0, 20, 0, 16, 0x80, 0x01, 0x07};
    const u8 chip3[8] = {40, 0, 0, 0, 8, 0x40, 0x00, 0x09};
    std::memcpy(table + 24, chip3, sizeof chip3);
    BodyCategoryIcon pair{Object("result_item_row_category"), Object("result_item_row_mark"), table, 4};
    SetShown(pair.marker, true);
    const i32 category4 = 72;
    GiveTexture("body_category_0003_00", category4);

    SetBodyCategoryIcon(pair, {0, 0});
    auto* image = dynamic_cast<Fw::MenuImageDrawObject*>(pair.image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->rect.left, 10);
    EXPECT_EQ(image->rect.top, 20);
    EXPECT_EQ(image->rect.right, 26);
    EXPECT_EQ(image->rect.bottom, 44);
    EXPECT_EQ(pair.chipNumber, 0) << "category 0 uses chip 0";
    EXPECT_TRUE(Shown("result_item_row_category"));
    EXPECT_FALSE(Shown("result_item_row_mark")) << "no item: no marker";

    // Category 4 takes chip 3, mirrored across, and the texture numbered 0003.
    pair.flip = ChipFlipH;
    SetBodyCategoryIcon(pair, {4, 0});
    EXPECT_EQ(image->rect.left, 48);
    EXPECT_EQ(image->rect.right, 40);
    EXPECT_EQ(image->rect.top, 0);
    EXPECT_EQ(image->rect.bottom, 4);
    EXPECT_EQ(pair.chipNumber, 4);
    EXPECT_EQ(image->chipId, 4);
    EXPECT_EQ(ShownTexture("result_item_row_category"), category4);

    // A chip outside the table leaves the rectangle alone.
    SetBodyCategoryIcon(pair, {9, 0});
    EXPECT_EQ(image->rect.bottom, 4);
    EXPECT_EQ(pair.chipNumber, 9);
}

// A parts block with chip 1 (group 0, entry 1) and chip 0x102 (group 1, entry 2).
kivo::tools::Bytes ChipBlock() {
    kivo::tools::PartsDataDesc desc;
    std::string error;
    EXPECT_TRUE(kivo::tools::parsePartsDataText("chip id=1 number=1000\n"
                                                "chip id=258 number=1001\n"
                                                "sprite chip=1 table=0 u=1 v=2 w=3 h=4\n"
                                                "sprite chip=1 table=1 u=5 v=6 w=7 h=8\n"
                                                "sprite chip=1 table=1 u=9 v=10 w=11 h=12\n"
                                                "sprite chip=258 table=0 u=13 v=14 w=15 h=16\n",
                                                desc, error))
        << error;
    return kivo::tools::partsDataBlock(desc);
}

TEST(ChipRecordTest, RecordsComeByGroupEntryOffsetAndSub) {
    kivo::tools::Bytes block = ChipBlock();
    Fw::PartsPack pack;
    ASSERT_TRUE(pack.parts.Parse(block.data(), block.size()));
    Fw::PartsSprite out;
    EXPECT_FALSE(Fw::GetChipRecord(pack, 1, 0, 0, out)) << "a pack not in use is not loaded";
    pack.flags = Fw::PartsPack::InUse;
    const struct {
        i32 id;
        int index, sub;
        bool found;
        u16 u, v;
    } cases[] = {
        {1, 0, 0, true, 1, 2},     {1, 1, 0, true, 5, 6},  {1, 1, 1, true, 9, 10},     {1, -3, 0, true, 1, 2},
        {258, 0, 0, true, 13, 14}, {0, 0, 0, false, 0, 0}, {0x300, 0, 0, false, 0, 0}, {1, 1, -1, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " index " << c.index << " sub " << c.sub);
        out = {};
        ASSERT_EQ(Fw::GetChipRecord(pack, c.id, c.index, c.sub, out), c.found);
        if (c.found) {
            EXPECT_EQ(out.u, c.u);
            EXPECT_EQ(out.v, c.v);
        }
    }
    // The draw objects take a run of records, all or none.
    Fw::PartsSprite run[2];
    ASSERT_TRUE(Fw::GetChipRecords(pack.parts, 1, 1, 0, 2, run));
    EXPECT_EQ(run[1].u, 9);
    EXPECT_FALSE(Fw::GetChipRecords(pack.parts, 1, 1, -1, 2, run));
    pack.parts = {};
    EXPECT_FALSE(Fw::GetChipRecord(pack, 1, 0, 0, out));
}

} // namespace
