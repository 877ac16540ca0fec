// The tab bar over a layout of the test's own: the frames, the margin, a list of four tabs (a
// button and an icon each), the icon template, the container, the switch marks and the plate
// anchor of "mn_sub_category_list" by their name hashes. The plates have no layout.
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
using Bar = MenuSubCategory;

namespace {

std::vector<int> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

constexpr f32 TabW = 100, TabH = 40;
constexpr int Slots = 4;

class SubCategoryTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        g_sounds.clear();
        g_menuSePlayer = RecordSound;
        const char* names[Slots] = {"Sound", "Text", "Battle", "Keys"};
        for (int i = 0; i < Slots; ++i) {
            items[i].id = 10 + i;
            items[i].iconRow = u16(i);
            items[i].name = names[i];
        }
    }
    void TearDown() override {
        g_menuSePlayer = DefaultMenuSe;
        for (Bar* b : bars)
            if (MenuWindow::DestroyTree(b) || MenuWindow::DestroyTree(b)) MenuWindow::Delete(b);
        ShutdownMenuSystem();
        for (auto& [root, tree] : layouts) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
            ks::lyt::RootParam::destroy(root);
        }
        TaggedTextTest::TearDown();
    }
    static ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w, f32 h,
                                       f32 x = 0, f32 y = 0) {
        return menutest::AddHashedPane(parent, type, hash, w, h, x, y);
    }
    SubCategoryOpenInfo Info(u16 count, u8 anchor = 0) {
        SubCategoryOpenInfo info;
        info.items = items;
        info.count = count;
        info.visible = i16(count);
        info.x = 200;
        info.y = 100;
        info.anchor = anchor;
        return info;
    }
    // A bar of `capacity` tabs over the four-slot layout.
    Bar* Make(u16 capacity = Slots) {
        SubCategoryOpenInfo info = Info(capacity);
        Bar* b = Bar::Create(&info);
        EXPECT_NE(b, nullptr);
        bars.push_back(b);
        using T = ks::lyt::PaneType;
        ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
        Add(root, T::Image, Bar::FrameAHash, 400, TabH, -10, -5);
        Add(root, T::Image, Bar::FrameBHash, 400, 4, 30, TabH);
        Add(root, T::Image, Bar::MarginHash, 6, TabH);
        ks::lyt::PaneParamBase* templates = Add(root, T::Group, 0x7001u, TabW, TabH, -2000);
        Add(templates, T::Image, Bar::IconTemplateHash, 24, 24, 4, 4);
        ks::lyt::PaneParamBase* container = Add(root, T::Group, Bar::ContainerHash, Slots * TabW, TabH);
        ks::lyt::PaneParamBase* list = Add(container, T::List, Bar::ListHash, Slots * TabW, TabH);
        menutest::SetListGrid(list, 1, Slots, TabW, TabH);
        Add(list, T::Button, Bar::TabButtonHash, TabW, TabH);
        Add(list, T::Image, Bar::IconTemplateHash, 24, 24, 4, 4);
        Add(root, T::Image, Bar::SwitchMarkHashes[0], 10, 20, -20);
        Add(root, T::Image, Bar::SwitchMarkHashes[1], 10, 20, Slots * TabW + 10);
        Add(root, T::Group, Bar::PlateAnchorHash, 0, 0, 0, -50);
        ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        layouts.push_back({root, tree});
        EXPECT_TRUE(BuildDrawObjectsFromPanes(b, tree));
        b->BindLayout();
        return b;
    }
    static void Frame() { UpdateMenuLayer(0, true, false); }
    static bool Shown(const MenuNameWindow* p) {
        return p->closed == 0 && (p->flags & MenuWindowFlags::Open) != 0;
    }
    static std::vector<int> ShownPlates(const Bar* b) {
        std::vector<int> out;
        for (size_t i = 0; i < b->plates.size(); ++i)
            if (Shown(b->plates[i])) out.push_back(int(i));
        return out;
    }
    static bool MarksShown(const Bar* b) { return b->switchMarks[0]->IsVisible() && b->switchMarks[1]->IsVisible(); }

    MenuSubCategoryItemWork items[Slots];
    std::vector<Bar*> bars;
    std::vector<std::pair<ks::lyt::RootParam*, ks::lyt::RootPane*>> layouts;
};

TEST_F(SubCategoryTest, OneTabNeitherSwitchesNorShowsItsMarks) {
    Bar* b = Make();
    b->Open(Info(1), false, false);
    EXPECT_EQ(b->count, 1);
    EXPECT_FALSE(b->SelectNext());
    EXPECT_FALSE(b->SelectPrev());
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_FALSE(b->switchMarks[0]->IsVisible());
    EXPECT_FALSE(b->switchMarks[1]->IsVisible());
    EXPECT_EQ(b->CurrentIndex(), 0);
    b->Open(Info(3), false, false);
    EXPECT_TRUE(MarksShown(b));
}

TEST_F(SubCategoryTest, SwitchingWrapsAtBothEndsAndShowsThePlateAtOnce) {
    Bar* b = Make();
    b->Open(Info(3), false, false);
    ASSERT_EQ(b->CurrentIndex(), 0);
    EXPECT_TRUE(ShownPlates(b).empty());
    struct Step {
        bool next;
        int index;
    } steps[] = {{false, 2}, {true, 0}, {true, 1}, {true, 2}, {true, 0}};
    for (const Step& s : steps) {
        g_sounds.clear();
        EXPECT_TRUE(s.next ? b->SelectNext() : b->SelectPrev());
        EXPECT_EQ(b->CurrentIndex(), s.index);
        EXPECT_EQ(g_sounds, std::vector<int>{Bar::SeSwitch});
        EXPECT_EQ(ShownPlates(b), std::vector<int>{s.index});
        EXPECT_EQ(b->GetSelectedData(), &items[s.index]);
        for (int i = 0; i < 3; ++i) {
            auto* button = dynamic_cast<ks::lyt::ButtonPane*>(b->listObject->FindItemChild(u32(i), Bar::TabButtonHash));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getButtonState() == ks::lyt::ButtonSelected, i == s.index) << "tab " << i;
        }
    }
}

TEST_F(SubCategoryTest, APlateGoesNinetyFramesAfterItWasShown) {
    Bar* b = Make();
    b->Open(Info(3), false, false);
    ASSERT_TRUE(b->SelectNext());
    MenuNameWindow* plate = b->plates[1];
    for (int f = 1; f < Bar::PlateFrames; ++f)
        Frame();
    EXPECT_TRUE(Shown(plate));
    Frame();
    EXPECT_FALSE(Shown(plate));
}

TEST_F(SubCategoryTest, ReopeningWithFewerTabsKeepsTheCursorInside) {
    Bar* b = Make();
    b->Open(Info(4), false, true);
    ASSERT_TRUE(b->SelectPrev());
    ASSERT_EQ(b->CurrentIndex(), 3);
    b->Open(Info(2), true, false);
    EXPECT_EQ(b->CurrentIndex(), 1);
    EXPECT_TRUE(ShownPlates(b).empty());
    // One tab left: the cursor goes to the first.
    b->Open(Info(1), true, false);
    EXPECT_EQ(b->CurrentIndex(), 0);
}

TEST_F(SubCategoryTest, TheInitialIndexFollowsAKnownIdOnly) {
    struct Case {
        int count, id, expected;
    } cases[] = {{4, -1, 1}, {4, 99, 1}, {4, 12, 2}, {4, 13, 3}, {2, 13, 1}, {0, 12, 1}};
    for (const Case& c : cases) {
        Bar* b = Make();
        b->Open(Info(4), false, false);
        ASSERT_TRUE(b->SelectNext());
        b->SetInitialIndexById(c.count, c.id);
        EXPECT_EQ(b->initialIndex, c.expected) << "id " << c.id << " in " << c.count;
        // Reopened without reset, the bar restores that index.
        b->Open(Info(4), false, false);
        EXPECT_EQ(b->CurrentIndex(), c.expected) << "id " << c.id << " in " << c.count;
    }
}

TEST_F(SubCategoryTest, AResetClearsTheRememberedListPositions) {
    Bar* b = Make();
    for (MenuSubCategoryItemWork& i : items)
        i.rememberedTop = i.rememberedCursor = 0;
    for (MenuSubCategoryItemWork& i : items) {
        i.rememberedTop = 5;
        i.rememberedCursor = 7;
    }
    b->Open(Info(4), false, false);
    for (const MenuSubCategoryItemWork& i : items)
        EXPECT_TRUE(i.rememberedTop == 5 && i.rememberedCursor == 7);
    b->Open(Info(4), true, false);
    for (const MenuSubCategoryItemWork& i : items)
        EXPECT_TRUE(i.rememberedTop == 0 && i.rememberedCursor == 0);
}

TEST_F(SubCategoryTest, AnchorsSetTheOriginOrLeaveTheLayoutsOwn) {
    struct Case {
        u8 code;
        f32 h, v;
        bool mirrored;
    } cases[] = {{0, 0, 0, false}, {2, 0, 2, false}, {3, -1, -1, false}, {4, -1, -1, false},
                 {5, -1, -1, false}, {7, 2, 1, true},  {9, 0, 0, false},  {200, 0, 0, false}};
    for (const Case& c : cases) {
        Bar* b = Make();
        ks::lyt::PaneParamData& d = b->container->pane->getParam()->getData();
        d.pivot[0] = d.pivot[1] = -1;
        b->Open(Info(4, c.code), false, false);
        EXPECT_EQ(d.pivot[0], c.h) << int(c.code);
        EXPECT_EQ(d.pivot[1], c.v) << int(c.code);
        if (c.h >= 0) {
            EXPECT_EQ(b->frameBOffsetX, c.mirrored ? -30.0f : 30.0f) << int(c.code);
        }
        EXPECT_EQ(b->anchor, c.code > 8 ? 0 : c.code);
    }
}

TEST_F(SubCategoryTest, OpeningPastTheCapacityKeepsThePreviousTabs) {
    Bar* b = Make(3);
    b->Open(Info(3), false, false);
    ASSERT_TRUE(b->SelectNext());
    b->Open(Info(4), true, true);
    EXPECT_EQ(b->count, 3);
    EXPECT_EQ(b->GetSelectedData(), &items[1]);
    EXPECT_TRUE(ShownPlates(b) == std::vector<int>{1});
}

TEST_F(SubCategoryTest, ThePointerChoosesATabUnlessTheBarIsInactive) {
    Bar* b = Make();
    std::vector<MenuSubCategoryItemWork*> chosen;
    b->selectCallback = [&](MenuSubCategoryItemWork* w) { chosen.push_back(w); };
    b->Open(Info(4), false, false);
    b->OnItemHover(2);
    EXPECT_EQ(ShownPlates(b), std::vector<int>{2});
    b->OnItemPush(2);
    EXPECT_EQ(g_sounds, (std::vector<int>{Bar::SeHover, Bar::SePush}));
    EXPECT_EQ(b->CurrentIndex(), 2);
    EXPECT_EQ(chosen, std::vector<MenuSubCategoryItemWork*>{&items[2]});
    b->OnItemLeave();
    EXPECT_TRUE(ShownPlates(b).empty());
    // Out of focus the tabs are disabled and the pointer does nothing.
    b->SetActive(false, false);
    g_sounds.clear();
    b->OnItemPush(1);
    b->OnItemHover(1);
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_EQ(b->CurrentIndex(), 2);
    auto* button = dynamic_cast<ks::lyt::ButtonPane*>(b->listObject->FindItemChild(0, Bar::TabButtonHash));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButtonState(), ks::lyt::ButtonDisabled);
    b->SetActive(true, false);
    EXPECT_EQ(button->getButtonState(), ks::lyt::ButtonNormal);
    b->OnItemPush(1);
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(SubCategoryTest, TheHitAreaIsFrameAWithItsRightAndBottomEdgesOutside) {
    Bar* b = Make();
    EXPECT_FALSE(b->HitTest(0, 0));
    b->Open(Info(4), false, false);
    const MenuDrawObject::Rect r = b->frameA->GetPaneRect(true);
    ASSERT_GT(r.w, 0.0f);
    struct Case {
        f32 x, y;
        bool inside;
    } cases[] = {{r.x, r.y, true}, {r.x + r.w - 1, r.y + r.h - 1, true}, {r.x + r.w, r.y, false},
                 {r.x, r.y + r.h, false}, {r.x - 1, r.y, false}};
    for (const Case& c : cases)
        EXPECT_EQ(b->HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

} // namespace
