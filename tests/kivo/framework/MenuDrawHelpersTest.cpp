// Colour and key interpolation, and animation speed and loop changes over a pane subtree.
#include "kivo/framework/MenuDrawHelpers.h"
#include "kivo/framework/MenuPaneHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Framework;

TEST(MenuDrawHelpersTest, LerpKeyStepsIn256thsAndKeepsZUnsigned) {
    const AnimKey k0{-100, 40, 7, 10, 1}, k1{100, -40, 9, 250, 2};
    AnimPoint p;
    LerpKey(p, k0, k1, 0);
    EXPECT_EQ(p.x, -100);
    EXPECT_EQ(p.z, 10);
    LerpKey(p, k0, k1, 128);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.z, 130) << "z as unsigned bytes";
    LerpKey(p, k0, k1, 256);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, -40);
    EXPECT_EQ(p.z, 250);
}

TEST(MenuDrawHelpersTest, TheCameraViewIsKeptUnlessItsModeIsSixOrSeven) {
    struct Case {
        u8 keptBefore;
        int mode;
        u8 kept;
    } cases[] = {{0, 3, 1}, {1, 6, 0}, {1, 7, 0}, {0, 0, 0}, {1, 0, 1}, {0, 8, 1}};
    for (const Case& c : cases) {
        CameraViewMode view{5, c.keptBefore};
        SetCameraViewMode(view, c.mode);
        EXPECT_EQ(view.mode, c.mode);
        EXPECT_EQ(view.keep, c.kept) << int(c.keptBefore) << " " << c.mode;
    }
}

TEST(MenuDrawHelpersTest, SpeedAndLoopReachTheChildrenOfAPaneWithoutTheName) {
    kivo::test::RegisteredPool pool{4u << 20, "helpers"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::PaneParamBase* outer = root->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
    ks::lyt::PaneParamBase* inner = outer->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
    ASSERT_NE(inner->addAnimation("Glow", 1, 10, 0), nullptr);
    ASSERT_NE(inner->addAnimation("Dim", 2, 10, 0), nullptr);
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    ks::lyt::PaneBase* innerPane = tree->getFirstChild()->getFirstChild();
    ASSERT_NE(innerPane, nullptr);
    ks::lyt::startPaneAnimOnPane(innerPane->animState, "Glow", -1, 0.0f, 1.0f);
    ks::lyt::startPaneAnimOnPane(innerPane->animState, "Dim", -1, 0.0f, 1.0f);
    ASSERT_EQ(innerPane->animState.getCount(), 2u);

    // The outer pane has no "Glow": the change still reaches its child, and only that entry.
    SetPaneAnimSpeed(tree->getFirstChild()->animState, "Glow", 3.0f);
    SetPaneAnimLoop(tree->getFirstChild()->animState, "Glow", 1);
    for (u32 i = 0; i < 2; ++i) {
        const ks::lyt::PaneAnimEntry* e = innerPane->animState.getEntry(i);
        const bool glow = std::strcmp(e->animation->getName(), "Glow") == 0;
        EXPECT_EQ(e->speed, glow ? 3.0f : 1.0f) << e->animation->getName();
        if (glow) {
            EXPECT_EQ(e->loopMode, 1);
        }
    }
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

// Removing a running animation by name takes only its entry out and moves the later one up; a
// name the pane lacks, or one that is not running, changes nothing.
TEST(MenuDrawHelpersTest, ARunningAnimationIsRemovedByItsName) {
    kivo::test::RegisteredPool pool{4u << 20, "helpers"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::PaneParamBase* group = root->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
    ASSERT_NE(group->addAnimation("Glow", 1, 10, 0), nullptr);
    ASSERT_NE(group->addAnimation("Dim", 2, 10, 0), nullptr);
    ASSERT_NE(group->addAnimation("Idle", 3, 10, 0), nullptr);
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    ks::lyt::PaneBase* pane = tree->getFirstChild();
    ks::lyt::startPaneAnimOnPane(pane->animState, "Glow", -1, 0.0f, 1.0f);
    ks::lyt::startPaneAnimOnPane(pane->animState, "Dim", -1, 0.0f, 1.0f);
    ASSERT_EQ(pane->animState.getCount(), 2u);
    for (const char* name : {"Missing", "Idle"}) {
        RemovePaneAnimByName(pane->animState, name);
        EXPECT_EQ(pane->animState.getCount(), 2u) << name;
    }
    RemovePaneAnimByName(pane->animState, "Glow");
    ASSERT_EQ(pane->animState.getCount(), 1u);
    EXPECT_STREQ(pane->animState.getEntry(0)->animation->getName(), "Dim");
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace
