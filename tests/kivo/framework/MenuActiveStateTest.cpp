// The focused look of the menu windows: window frames tagged 4000 swap their images with the
// focus, buttons tagged 1001 lose the pad highlight under a modal window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "AreaPool.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/WindowPane.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"
#include "writers/MenuDataWriter.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace {

using namespace Kivo::Framework;

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// Two frames that follow the focus, one without the tag, a tagged and an untagged button, and a
// list whose rows hold a tagged button.
constexpr const char* kLayout = "texture 0 bt_parts02\n"
                                "texture 0 bt_parts06\n"
                                "texture 0 bt_parts_03\n"
                                "texture 0 bt_parts05\n"
                                "root 1 r size 480 270\n"
                                "  window 2 frame size 200 100 texture 0 0 tag 4000\n"
                                "  window 3 title size 200 20 texture 0 2 tag 0 tag 4000\n"
                                "  window 4 fixed size 200 20 texture 0 0\n"
                                "  button 5 ok size 80 20 tag 1001\n"
                                "  button 6 other size 80 20 tag 2010\n"
                                "  list 7 rows size 80 40 grid 2 1 cell 80 20\n"
                                "    button 8 row_ok size 80 20 tag 1001\n"
                                "  group 9 icon_part size 48 48\n"
                                "    group 10 back_grp size 48 48 hidden\n"
                                "      image 11 icon_back_img size 48 48 texture 0 0\n"
                                "    image 12 icon size 36 36 texture 0 1 hidden\n"
                                "    image 13 gray_out_filter size 48 48 texture 0 0 hidden\n"
                                "  button 14 bt_decide size 80 20\n"
                                "    image 15 decide_icon size 16 16 texture 0 0 hidden tag 2001\n"
                                "    text 16 decide_label size 60 20 string \"x\" tag 2002\n"
                                "  button 17 bt_plain size 80 20\n"
                                "    image 18 plain_icon size 16 16 texture 0 0 hidden tag 2001\n"
                                "    text 19 plain_label size 60 20 string \"x\" tag 2002\n";

class MenuActiveStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        ASSERT_TRUE(sys.setup(4, 256, pool.get()));
        instances.emplace(4, pool.get(), 0, nullptr);
        kivo::tools::LayoutDesc desc;
        std::string error;
        if (!kivo::tools::parseLayoutText(kLayout, desc, error)) throw std::runtime_error(error);
        archive = kivo::tools::buildLayoutArchive("active.lyt", desc);
        for (PlainWindow*& w : windows) {
            w = NewMenuWindow<PlainWindow>();
            w->Open(0, nullptr);
            ks::lyt::InstanceDesc d;
            d.data = archive.data();
            d.size = archive.size();
            ks::lyt::Instance* instance = nullptr;
            const ks::lyt::InstanceHandle h = ks::lyt::Instance::createRegistered(d, -1, &instance);
            ASSERT_NE(instance, nullptr);
            ASSERT_NE(instance->getRootPane(), nullptr);
            w->layoutSlot = h.slot;
            w->layoutSerial = h.serial;
        }
        g_menuSystem = MenuSystem{};
        g_menuSystem.roots[0].root = windows[0];
        g_menuSystem.roots[2].root = windows[1];
    }
    void TearDown() override {
        g_menuSystem = MenuSystem{};
        for (PlainWindow* w : windows)
            if (w != nullptr) MenuWindow::Delete(w);
        instances.reset();
        area.reset();
    }
    ks::lyt::PaneBase* pane(u32 w, const char* name) {
        return windows[w]->GetLayoutInstance()->getRootPane()->getChildPaneAll(name);
    }
    const char* image(u32 w, const char* name) {
        return static_cast<ks::lyt::WindowPane*>(pane(w, name))->getImageName();
    }
    int highlight(u32 w, const char* name) { return static_cast<ks::lyt::ButtonPane*>(pane(w, name))->padHighlight; }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{16u << 20, "active-state"};
    ks::lyt::Sys sys;
    ks::lyt::ResourceManager resources{pool.get()};
    std::optional<ks::lyt::InstanceManager> instances;
    kivo::tools::Bytes archive;
    PlainWindow* windows[2] = {};
};

TEST_F(MenuActiveStateTest, TaggedFramesFollowTheFocus) {
    ASSERT_STREQ(image(0, "frame"), "bt_parts02");
    CurrentFocusStack().focus = windows[0];
    RefreshActiveState();
    EXPECT_STREQ(image(0, "frame"), "bt_parts06");
    EXPECT_STREQ(image(0, "title"), "bt_parts05");
    EXPECT_STREQ(image(0, "fixed"), "bt_parts02") << "untagged";
    EXPECT_STREQ(image(1, "frame"), "bt_parts02") << "not the focus";
    EXPECT_STREQ(image(1, "title"), "bt_parts_03");

    CurrentFocusStack().focus = windows[1];
    RefreshActiveState();
    EXPECT_STREQ(image(0, "frame"), "bt_parts02") << "the look goes with the focus";
    EXPECT_STREQ(image(0, "title"), "bt_parts_03");
    EXPECT_STREQ(image(1, "frame"), "bt_parts06");
    RefreshActiveState();
    EXPECT_STREQ(image(1, "frame"), "bt_parts06") << "a focused frame stays";

    // A frame of another image is left alone.
    auto* frame = static_cast<ks::lyt::WindowPane*>(pane(0, "frame"));
    frame->setImage("bt_parts99", -1);
    MenuUtil::UpdateActiveState(*windows[0], windows[0]);
    EXPECT_STREQ(frame->getImageName(), "bt_parts99");
}

TEST_F(MenuActiveStateTest, ButtonsUnderAModalWindowLoseThePadHighlight) {
    const struct {
        const char* why;
        int modalWindow; // -1: none
        int focusWindow; // -1: none
        int first, second;
    } cases[] = {
        {"no focus", -1, -1, 1, 1},
        {"a plain focus", -1, 0, 1, 1},
        {"the first window modal", 0, -1, 1, 0},
        {"the second window modal", 1, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_menuSystem.modal = MenuModalStack{};
        CurrentFocusStack().focus = c.focusWindow >= 0 ? windows[c.focusWindow] : nullptr;
        if (c.modalWindow >= 0) {
            g_menuSystem.modal.entries[0] = g_menuSystem.modal.top = windows[c.modalWindow];
            g_menuSystem.modal.count = 1;
        }
        RefreshActiveState();
        EXPECT_EQ(highlight(0, "ok"), c.first);
        EXPECT_EQ(highlight(1, "ok"), c.second);
        EXPECT_EQ(highlight(1, "other"), 1) << "untagged buttons keep theirs";
        EXPECT_EQ(highlight(0, "row_ok"), 1) << "the walk does not enter lists";
    }
}

// The layout is drawn while its window is open and takes the pointer while its window takes
// input: opening shows it, closing (at once or by its transition) hides it, and the input
// switches follow the window's.
TEST_F(MenuActiveStateTest, TheLayoutIsShownWhileOpenAndTakesInputWhileTheWindowDoes) {
    PlainWindow* w = windows[1];
    MenuWindow* root = windows[0];
    MenuWindow::SetOpenTree(root);
    root->flags |= MenuWindowFlags::Active;
    ASSERT_TRUE(w->IsLayoutShown());
    w->SetLayoutShown(false);
    MenuWindow::Open(root, w, nullptr);
    EXPECT_TRUE(w->IsLayoutShown());
    EXPECT_TRUE(w->LayoutTakesInput());

    MenuWindow::SetInputEnable(w, false);
    EXPECT_FALSE(w->LayoutTakesInput());
    MenuWindow::SetInputEnable(w, true);
    EXPECT_TRUE(w->LayoutTakesInput());
    MenuWindow::ActivateTree(w, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
    EXPECT_FALSE(w->LayoutTakesInput()) << "an inactive window's layout takes no pointer";
    MenuWindow::SetEnable(w, true);
    EXPECT_TRUE(w->LayoutTakesInput());

    MenuWindow::Hide(w, false);
    EXPECT_FALSE(w->IsLayoutShown());
    EXPECT_FALSE(w->LayoutTakesInput());

    MenuWindow::Open(root, w, nullptr);
    for (int i = 0; i < 3; ++i)
        MenuWindow::UpdateTransition(w);
    ASSERT_EQ(w->transition.state, MenuWindowAnim::Opened);
    ASSERT_TRUE(w->IsLayoutShown());
    EXPECT_EQ(MenuWindow::SoftClose(w, false), 0);
    EXPECT_FALSE(w->IsLayoutShown()) << "hidden as its close starts";
    for (int i = 0; i < 3; ++i)
        MenuWindow::UpdateTransition(w);
    EXPECT_EQ(w->transition.state, MenuWindowAnim::Closed);
    EXPECT_FALSE(w->IsLayoutShown());
    EXPECT_FALSE(w->LayoutTakesInput());
}

// The layout load's decoration pass keeps a pane tagged 2010 up to date (kind 1), and a kind-1
// entry takes the kind a later registration gives.
TEST_F(MenuActiveStateTest, TheDecorationPassRegistersTheTaggedPanes) {
    PlainWindow* w = windows[0];
    ASSERT_TRUE(BuildDrawObjectsFromPanes(w, w->GetLayoutInstance()->getRootPane()));
    DecorateWindowButtons(w);
    ASSERT_EQ(w->registeredDrawObjects.size(), 1u);
    MenuDrawObject* other = w->registeredDrawObjects.begin()->first;
    EXPECT_EQ(other->pane, pane(0, "other"));
    EXPECT_EQ(w->registeredDrawObjects.begin()->second, 1);
    const int zero = 0;
    w->RegisterDrawObject(other, &zero);
    EXPECT_EQ(w->registeredDrawObjects.begin()->second, 0);
    DecorateWindowButtons(nullptr);
}

// An icon part filled for item 0 (no game data: the default row, no flags): its back shown
// with the plain back, the filter as asked, and both images left to the caller to draw when
// asked; a text or group object takes no texture.
TEST_F(MenuActiveStateTest, AnItemIconPartShowsItsBackIconAndFilterAsAsked) {
    PlainWindow* w = windows[0];
    ASSERT_TRUE(BuildDrawObjectsFromPanes(w, w->GetLayoutInstance()->getRootPane()));
    MenuDrawObject* part = w->FindDrawObject(pane(0, "icon_part")->getParam()->hashId);
    ASSERT_FALSE(part->IsDummy());
    auto shown = [&](const char* name) {
        const ks::lyt::PaneBase* p = pane(0, name);
        return p->getParam()->getData().hidden == 0;
    };
    auto* icon = dynamic_cast<MenuImageDrawObject*>(part->FindChild("icon"));
    auto* back = dynamic_cast<MenuImageDrawObject*>(part->FindChild("back_grp")->FindChild("icon_back_img"));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(back, nullptr);
    part->SetItemIcon(0, true, true, true);
    EXPECT_TRUE(shown("back_grp"));
    EXPECT_TRUE(shown("icon_back_img"));
    EXPECT_TRUE(shown("icon"));
    EXPECT_TRUE(shown("gray_out_filter"));
    EXPECT_NE(icon->imageFlags & MenuImageDrawObject::NoSprite, 0);
    EXPECT_NE(back->imageFlags & MenuImageDrawObject::NoSprite, 0);
    EXPECT_NE(back->flags & MenuDrawObject::FlagPatternOff, 0u) << "no flag picks a pattern";
    part->SetItemIcon(0, false, false, false);
    EXPECT_FALSE(shown("back_grp"));
    EXPECT_FALSE(shown("gray_out_filter"));
    EXPECT_EQ(icon->imageFlags & MenuImageDrawObject::NoSprite, 0);
    // Unknown names and panes that are no images change nothing.
    EXPECT_FALSE(icon->LoadTexture("item_icon_9999_00"));
    EXPECT_FALSE(part->SetTexture("bt_parts02"));
    MenuImageDrawObject bare;
    EXPECT_FALSE(bare.LoadTexture("bt_parts02"));
}

// The common windows' decoration rows: a button named in them shows its icon and links its label
// to it; a button without a row keeps what its layout gives.
TEST_F(MenuActiveStateTest, ButtonsNamedInTheirWindowKindsRowsTakeTheirDecoration) {
    EXPECT_STREQ(WindowKindName(1), "mn_commonwin");
    EXPECT_STREQ(WindowKindName(18), "mn_key_layout");
    EXPECT_STREQ(WindowKindName(40), "none");
    kivo::tools::MenuDataWriter data;
    data.setCommandTable({{}, {6001, 1, 0, 0}}, {{}, {"mn_commonwin", "decide"}});
    data.setIconTable({{0, false}, {5, true}});
    std::vector<u8> file = data.build();
    file.push_back(0);
    Kivo::Application::MenuDataManager::Install(file.data(), file.size() - 1);
    PlainWindow* w = windows[0];
    ASSERT_TRUE(BuildDrawObjectsFromPanes(w, w->GetLayoutInstance()->getRootPane()));
    auto object = [&](const char* name) { return w->FindDrawObject(pane(0, name)->getParam()->hashId); };
    auto shown = [&](const char* name) { return pane(0, name)->getParam()->getData().hidden == 0; };
    for (int layoutId : {40, 1}) {
        w->drawObjects->layoutId = layoutId;
        DecorateWindowButtons(w);
        // Only the common windows have the row.
        EXPECT_EQ(shown("decide_icon"), layoutId == 1);
        auto* label = dynamic_cast<MenuTextDrawObject*>(object("decide_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->linkedIcon, layoutId == 1 ? object("decide_icon") : nullptr);
        EXPECT_FALSE(shown("plain_icon"));
        EXPECT_EQ(dynamic_cast<MenuTextDrawObject*>(object("plain_label"))->linkedIcon, nullptr);
    }
    Kivo::Application::MenuDataManager::Release();
}

// A texture-pack slot attached to an image: a resource handed over goes into the slot, and only an
// image pane keeps it alive besides the slot.
TEST_F(MenuActiveStateTest, AnAttachedSlotTakesTheResourceAndAnImageKeepsIt) {
    PlainWindow* w = windows[0];
    ASSERT_TRUE(BuildDrawObjectsFromPanes(w, w->GetLayoutInstance()->getRootPane()));
    auto* image = dynamic_cast<MenuImageDrawObject*>(w->FindDrawObject(pane(0, "decide_icon")->getParam()->hashId));
    ASSERT_NE(image, nullptr);
    MenuResourceManager::Slot slot;
    image->SetTextureSlot(&slot);
    EXPECT_EQ(image->textureSlot, &slot);
    EXPECT_EQ(image->heldResource, nullptr);
    auto resource = std::make_shared<Kivo::Application::MenuDynamicTexture>();
    image->SetTextureResource(resource.get(), resource);
    EXPECT_EQ(slot.resource, resource.get());
    EXPECT_EQ(slot.reference, resource);
    EXPECT_EQ(image->heldResource, resource);
    EXPECT_EQ(resource.use_count(), 3);
    // The holder has no texture the image could show: its texture stays.
    EXPECT_EQ(image->textureId, -1);
    MenuImageDrawObject bare;
    MenuResourceManager::Slot other;
    bare.SetTextureSlot(&other);
    bare.SetTextureResource(resource.get(), resource);
    EXPECT_EQ(other.resource, resource.get());
    EXPECT_EQ(bare.heldResource, nullptr) << "no image pane";
    image->ReleaseResources();
    EXPECT_EQ(image->textureSlot, nullptr);
    EXPECT_EQ(resource.use_count(), 3) << "the two slots keep theirs";
}

} // namespace
