#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/RuleDataFixture.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLoadGroup.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuWindow.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "writers/PartsDataWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;

namespace {

// A resident icon window made of record objects: four image parts and the picture, which
// reports the matrix it is drawn with.
class MenuIconOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 20));
        context.Init();
        for (int i = 0; i < 4; ++i)
            window.parts[i] = &parts[i];
        window.icon = &picture;
        objects[0] = &picture;
        for (int i = 0; i < 4; ++i)
            objects[i + 1] = &parts[i];
        list.objects = objects;
        list.count = 5;
        window.drawObjects = &list;
        picture.customDraw = [](Ov::Graphics::CommandContext&, MenuDrawState& s, MenuDrawObject*, u64 user) {
            auto* seen = reinterpret_cast<MenuIconOverlayTest*>(user);
            seen->drawnAt[0] = s.matrix != nullptr ? s.matrix[12] : -1.0f;
            seen->drawnAt[1] = s.matrix != nullptr ? s.matrix[13] : -1.0f;
            ++seen->draws;
        };
        picture.customUser = reinterpret_cast<u64>(this);
    }
    void TearDown() override {
        list.objects = nullptr;
        list.count = 0;
        window.drawObjects = nullptr;
    }
    // The item picture of a list row, drawn at (x, y) under the list's own matrix.
    void DrawRow(u64 user, f32 x, f32 y) {
        MenuImageDrawObject row;
        row.SetUserData(DrawItemIconOverlay, user);
        state.x = x;
        state.y = y;
        row.customDraw(context, state, &row, row.customUser);
    }

    Ov::Graphics::CommandContext context;
    MenuIcon window;
    MenuImageDrawObject parts[4];
    MenuImageDrawObject picture;
    MenuDrawObject* objects[5] = {};
    MenuDrawObjectList list;
    MenuDrawState state;
    f32 listMatrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 7, 9, 0, 1};
    f32 drawnAt[2] = {};
    int draws = 0;
};

} // namespace

TEST_F(MenuIconOverlayTest, TheOverlayDrawsTheWindowAtTheRowAndShowsTheSelectedPartForAFilledRow) {
    ASSERT_EQ(MenuIcon::Current(), &window);
    state.matrix = listMatrix;
    parts[3].SetVisible(true, true);
    parts[0].SetPattern(5);
    picture.SetPattern(3);
    struct Case {
        u64 user;
        bool selectedShown;
    };
    for (const Case c : {Case{717, true}, Case{0, false}, Case{718, true}}) {
        draws = 0;
        DrawRow(c.user, 40, 64);
        EXPECT_EQ(draws, 1) << c.user;
        EXPECT_EQ(drawnAt[0], 40.0f);
        EXPECT_EQ(drawnAt[1], 64.0f);
        EXPECT_EQ(state.matrix, listMatrix) << "the list's matrix is its own again";
        EXPECT_EQ(listMatrix[12], 7.0f);
        // Part 2 is the selected one; part 3 stays hidden, part 1 shows with state 0.
        EXPECT_EQ(parts[1].IsVisible(), c.selectedShown) << c.user;
        EXPECT_FALSE(parts[2].IsVisible());
        EXPECT_TRUE(parts[0].IsVisible());
        EXPECT_EQ(parts[0].pattern, 0);
        EXPECT_EQ(parts[0].textureId, -1);
        EXPECT_FALSE(parts[3].IsVisible());
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(parts[i].flags & MenuIcon::HighlightBit, 0) << i;
        EXPECT_EQ(parts[3].flags & MenuIcon::HighlightBit, 0);
        // The picture shows, its pattern turned off, cell and value 0.
        EXPECT_TRUE(picture.IsVisible());
        EXPECT_NE(picture.flags & MenuDrawObject::FlagPatternOff, 0);
        EXPECT_EQ(window.pictureCell, 0);
    }
}

TEST_F(MenuIconOverlayTest, OnlyARecordOfItsOwnSetsTheStyleBit) {
    PartsData parts;
    MenuDrawObjectList rowList;
    rowList.parts = &parts;
    u8 record[PartsRecordHeadSize + 64] = {};
    MenuImageDrawObject row;
    row.list = &rowList;
    row.record = record;
    record[6] = MenuIcon::StyleBit;
    row.SetUserData(DrawItemIconOverlay, 717);
    row.customDraw(context, state, &row, 717);
    EXPECT_EQ(window.styleByte & MenuIcon::StyleBit, MenuIcon::StyleBit);
    // A row without parts data leaves the bit as the last overlay left it.
    MenuImageDrawObject bare;
    bare.SetUserData(DrawItemIconOverlay, 0);
    bare.customDraw(context, state, &bare, 0);
    EXPECT_EQ(window.styleByte & MenuIcon::StyleBit, MenuIcon::StyleBit);
    record[6] = 0;
    row.customDraw(context, state, &row, 717);
    EXPECT_EQ(window.styleByte & MenuIcon::StyleBit, 0);
    rowList.parts = nullptr;
}

TEST_F(MenuIconOverlayTest, APictureWithoutACellTableOnlyKeepsTheTwoBytes) {
    picture.rect = {1, 2, 3, 4};
    window.SetPictureCell(5, 9);
    EXPECT_EQ(window.pictureCell, 5);
    EXPECT_EQ(window.pictureValue, 9);
    EXPECT_EQ(picture.rect.left, 1);
    EXPECT_EQ(picture.rect.bottom, 4);
    // A value shows as the pattern.
    window.SetPictureValue(0);
    window.SetPictureValue(12);
    EXPECT_EQ(picture.pattern, 12);
    EXPECT_EQ(picture.flags & MenuDrawObject::FlagPatternOff, 0);
    // The selector names the picture as 4, nothing past it.
    window.selector = 4;
    window.ShowSelectedPart(false);
    EXPECT_FALSE(picture.IsVisible());
    window.selector = 9;
    window.ShowSelectedPart(true);
    EXPECT_FALSE(picture.IsVisible());
}

TEST_F(MenuIconOverlayTest, APictureTakesItsCellFromItsChipsSpriteTableFlippedAsItsMirrorBitsSay) {
    kivo::tools::PartsDataDesc desc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parsePartsDataText("chip id=1 number=5\n"
                                                "sprite chip=1 table=2 u=1 v=2 w=3 h=4\n"
                                                "sprite chip=1 table=2 u=10 v=20 w=6 h=8 palette=9\n"
                                                "window x=0 y=0 w=8 h=8\n",
                                                desc, error))
        << error;
    const kivo::tools::Bytes block = kivo::tools::partsDataBlock(desc);
    PartsData data;
    ASSERT_TRUE(data.Parse(block.data(), block.size()));
    MenuDrawObjectList pictureList;
    pictureList.parts = &data;
    picture.list = &pictureList;
    picture.chipId = 1;
    picture.table = 2;
    struct Case {
        u16 mirror;
        MenuSpriteRect rect;
    };
    using Image = MenuImageDrawObject;
    for (const Case& c : {Case{0, {10, 20, 16, 28}}, Case{Image::MirrorH, {16, 20, 10, 28}},
                          Case{Image::MirrorV, {10, 28, 16, 20}},
                          Case{Image::MirrorH | Image::MirrorV, {16, 28, 10, 20}}}) {
        picture.imageFlags = c.mirror;
        window.SetPictureCell(1, 7);
        EXPECT_EQ(picture.rect.left, c.rect.left) << c.mirror;
        EXPECT_EQ(picture.rect.top, c.rect.top) << c.mirror;
        EXPECT_EQ(picture.rect.right, c.rect.right) << c.mirror;
        EXPECT_EQ(picture.rect.bottom, c.rect.bottom) << c.mirror;
        EXPECT_EQ(picture.spritePalette, 9) << "the entry's page";
    }
    // A cell past the table changes nothing.
    window.SetPictureCell(5, 0);
    EXPECT_EQ(picture.rect.left, 16);
    EXPECT_EQ(window.pictureCell, 5);
    picture.list = nullptr;
    pictureList.parts = nullptr;
}

namespace {
class ChapterLimitTest : public kivo_test::GameDataTest {};
} // namespace

TEST_F(ChapterLimitTest, OnlyPlayerUnitsAreHeldToTheChapterLimit) {
    kivo_test::RuleData data;
    auto& items = data.items();
    items.ensureRows(3);
    items.setU8(1, 96, 12);
    items.setU8(2, 96, 10);
    data.load();
    const ItemRecords* records = GetItemRecords();
    UNIT_PARAM player{};
    player.side = 1;
    player.effectFlag = 1;
    UNIT_PARAM foe = player;
    foe.side = 2;
    UNIT_PARAM secondBlock = foe;
    secondBlock.flags = 0x40;
    UNIT_PARAM idle = player;
    idle.effectFlag = 0;
    struct Case {
        const UNIT_PARAM* unit;
        u16 id;
        u8 limit;
        bool above;
    };
    const Case cases[] = {
        {&player, 1, 10, true},       {&player, 2, 10, false}, {&player, 1, 12, false}, {&player, 1, 0, false},
        {&player, 0, 10, false},      {nullptr, 1, 10, false}, {&idle, 1, 10, false},   {&foe, 1, 10, false},
        {&secondBlock, 1, 10, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsItemAboveChapterLimit(records, c.unit, c.id, c.limit), c.above)
            << (c.unit == nullptr ? -1 : c.unit->side) << " " << c.id << " " << int(c.limit);
}

namespace {

// The battle's panel buffer is made once (a second preparation only clears it) and freed once:
// the holder is cleared by the first release, so the second does nothing.
class PanelBufferTest : public kivo_test::GameDataTest {};

TEST_F(PanelBufferTest, MadeOnceClearedAgainAndFreedOnce) {
    PanelBufferHolder& h = g_battlePanelBuffer;
    ReleasePanelBuffer(h);
    PrepareBattlePanelBuffer();
    ASSERT_NE(h.buffer, nullptr);
    EXPECT_EQ(h.size, BattlePanelCells * BattlePanelCellBytes);
    void* first = h.buffer;
    static_cast<u8*>(h.buffer)[100] = 7;
    PrepareBattlePanelBuffer();
    EXPECT_EQ(h.buffer, first);
    EXPECT_EQ(static_cast<u8*>(h.buffer)[100], 0);
    ReleasePanelBuffer(h);
    EXPECT_EQ(h.buffer, nullptr);
    EXPECT_EQ(h.size, 0u);
    ReleasePanelBuffer(h); // nothing left to free
    EXPECT_EQ(h.buffer, nullptr);
    PanelBufferHolder empty;
    ReleasePanelBuffer(empty);
    EXPECT_EQ(empty.buffer, nullptr);
}

} // namespace

// The item-icon window keeps its parts pack resident; its destroy lets go of that one user.
TEST(ResidentMenuFileTest, ReleasingCountsUsersDownAndAMissingIdChangesNothing) {
    PartsPack* pack = FindLayoutCacheEntry(77); // claimed: one user
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(FindLayoutCacheEntry(77), pack); // a second user
    const i32 slot = FindResidentMenuFile(77);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(&PartsPackAt(slot), pack);
    EXPECT_EQ(FindResidentMenuFile(78), -1);

    const PartsPack emptyBefore = EmptyPartsPack();
    EXPECT_FALSE(ReleaseResidentMenuFile(78)) << "no slot holds it";
    EXPECT_EQ(EmptyPartsPack().refCount, emptyBefore.refCount);
    EXPECT_EQ(EmptyPartsPack().flags, emptyBefore.flags);

    EXPECT_TRUE(ReleaseResidentMenuFile(77));
    EXPECT_EQ(FindResidentMenuFile(77), slot) << "the other user keeps it";
    g_residentIconPackId = 77;
    DestroyMenuIcon(); // no window: only the pack's last user goes
    EXPECT_EQ(g_residentIconPackId, -1);
    EXPECT_EQ(FindResidentMenuFile(77), -1) << "freed with its last user";
    DestroyMenuIcon(); // a second time does nothing
    EXPECT_EQ(g_residentIconPackId, -1);
}
