// The item information window: its class list over a class table and progress records of the
// test's own, the layout each mode takes, the page turn's sound and the two markers.
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;

namespace item_info_test {

using kivo::tools::GameDataWriter;

constexpr u64 Bit(u32 n) {
    return u64(1) << n;
}

class ItemInfoClassListTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        kivo_test::GameDataTest::TearDown();
    }
};

TEST_F(ItemInfoClassListTest, ClassesAreListedAndChosenByTheirFlagsAndSortedByOrder) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    const struct {
        u32 id;
        u8 special; // byte 88
        u8 order;   // byte 168
        u8 kind;    // byte 0
        u64 flags;
        bool listed;
        bool selectable;
    } cases[] = {
        // Ordinary classes: listed by bits 0-15 only while byte 88 and bit 36 are clear.
        {3, 0, 40, 0, Bit(0), true, false},           // bit 0 without bit 1
        {4, 0, 30, 2, Bit(1), true, true},            // bit 1 without bit 0
        {5, 0, 20, 0, Bit(0) | Bit(1), true, false},  // both: bit 37 decides
        {6, 0, 10, 2, Bit(0) | Bit(1) | Bit(37), true, true},
        {7, 1, 50, 0, Bit(0) | Bit(1), false, false}, // byte 88 set: bits 0-15 do not list it
        {8, 1, 60, 0, Bit(16), true, false},
        {9, 0, 70, 0, Bit(36) | Bit(0), true, false}, // bit 36: special, bit 0 no longer counts
        {21, 0, 80, 0, Bit(0) | Bit(1), true, true},
        {59, 0, 90, 0, Bit(1), true, false},
        {60, 1, 95, 0, Bit(16), true, true},
        {10, 0, 5, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        classes.setU8(c.id, 88, c.special);
        classes.setU8(c.id, 168, c.order);
        classes.setU8(c.id, 0, c.kind);
        GetProgressRecord().entries[c.id].value = c.flags;
        GetProgressRecord().entries[c.id].word = static_cast<u16>(c.id | 0x700);
    }
    LoadGameData(w);
    ItemInfoClassEntry entries[ItemInfoClassCapacity];
    i8 selected = -1;
    const u16 n = BuildItemInfoClassEntries(entries, &selected);
    std::vector<i16> order;
    for (u16 i = 0; i < n; ++i) {
        order.push_back(entries[i].classId);
    }
    EXPECT_EQ(order, (std::vector<i16>{6, 5, 4, 3, 8, 9, 21, 59, 60}));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.id);
        const ItemInfoClassEntry* e = nullptr;
        for (u16 i = 0; i < n; ++i) {
            e = entries[i].classId == static_cast<i16>(c.id) ? &entries[i] : e;
        }
        ASSERT_EQ(e != nullptr, c.listed);
        if (e != nullptr) {
            EXPECT_EQ(e->selectable != 0, c.selectable);
            EXPECT_EQ(e->stateA, c.id);
            EXPECT_EQ(e->stateB, c.id == 21 || c.id == 60 ? c.id : 7u);
        }
    }
    // The first entry whose class row starts with 2; a choice already made stays.
    EXPECT_EQ(selected, 0);
    selected = 3;
    (void)BuildItemInfoClassEntries(entries, &selected);
    EXPECT_EQ(selected, 3);
}

TEST(ItemInfoLayoutTest, TheOrganizeModeAndTheShopTakeTheirLayoutsAndPriorities) {
    const ItemInfoLayout organize = GetItemInfoLayout(0);
    EXPECT_STREQ(organize.name, "mn_organize_unit_detail_lists");
    EXPECT_EQ(organize.index, 1);
    EXPECT_EQ(organize.priority, 83);
    for (i32 mode : {1, 2, -1}) {
        const ItemInfoLayout shop = GetItemInfoLayout(mode);
        EXPECT_STREQ(shop.name, "mn_shop2");
        EXPECT_EQ(shop.index, 2);
        EXPECT_EQ(shop.priority, 78);
    }
}

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 0;
}

class ItemInfoPaneTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        info = NewMenuWindow<OrganizeItemInfo>();
        ASSERT_NE(info, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        menutest::AddHashedPane(root, T::Image, OrganizeItemInfo::MarkerAHash, 10, 10);
        menutest::AddHashedPane(root, T::Image, OrganizeItemInfo::MarkerBHash, 10, 10);
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(info, tree));
        info->BindDrawObjects();
        g_menuSePlayer = RecordSound;
        g_sounds.clear();
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        if (MenuWindow::DestroyTree(info) || MenuWindow::DestroyTree(info)) MenuWindow::Delete(info);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }
    bool Shown(u32 hash) const {
        const MenuDrawObject* o = info->FindDrawObject(hash);
        return o != nullptr && o->pane != nullptr && o->pane->getParam()->getData().hidden == 0;
    }

    OrganizeItemInfo* info = nullptr;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(ItemInfoPaneTest, TheMarkersShowOneAtMostAndOnlyWithTheFirstFlag) {
    using I = OrganizeItemInfo;
    const struct {
        bool a, b, markerA, markerB;
    } cases[] = {{false, false, false, false}, {false, true, false, false}, {true, false, true, false},
                 {true, true, false, true}};
    for (const auto& c : cases) {
        info->ShowMarker(true, false);
        info->ShowMarker(c.a, c.b);
        EXPECT_EQ(Shown(I::MarkerAHash), c.markerA) << c.a << c.b;
        EXPECT_EQ(Shown(I::MarkerBHash), c.markerB) << c.a << c.b;
    }
}

TEST_F(ItemInfoPaneTest, TurningToThePageShownPlaysNoSound) {
    info->OnPageSelect(0);
    EXPECT_TRUE(g_sounds.empty());
    info->OnPageSelect(1);
    EXPECT_EQ(g_sounds, std::vector<i32>{25});
    EXPECT_EQ(info->page, 1);
    EXPECT_EQ(info->pageShown, 1);
    info->OnPageSelect(1);
    info->OnPageSelect(OrganizeItemInfo::PageCount);
    EXPECT_EQ(g_sounds.size(), 1u);
    // The close button's callback is the owner's, when there is one.
    int closes = 0;
    info->InvokeCloseCallback();
    info->closeCallback = [&closes] { ++closes; };
    info->InvokeCloseCallback();
    EXPECT_EQ(closes, 1);
}

} // namespace item_info_test
