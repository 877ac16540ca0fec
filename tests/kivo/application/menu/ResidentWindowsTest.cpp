#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/core/ResidentWindows.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuNoticeWindow.h"
#include "kivo/application/menu/MenuOptionWindow.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;

namespace {

class ResidentWindowsTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
    }
    void TearDown() override {
        DestroyResidentWindows();
        MenuDataManager::Release();
        Kivo::Framework::ShutdownMenuSystem();
        *Kivo::Framework::GetMenuGlobalState() = {};
        TaggedTextTest::TearDown();
    }
};

} // namespace

TEST_F(ResidentWindowsTest, CreatesTheBuiltWindowsInTableOrderWithTheMenuColours) {
    kivo::tools::MenuDataWriter w;
    w.setConstant(41, 60);
    w.setConstant(43, 0xFF0080FFu);
    w.setConstant(44, 0x80402010u);
    w.setConstant(45, 0x000000FFu);
    w.setConstant(54, 1);
    std::vector<u8> file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    g_confirmWindows.open = 1;

    EXPECT_EQ(CreateResidentWindows(), 9);
    // The order is the log's (the headless start-up test reads it); here every built row made
    // its window, the help pair in one step.
    for (const MenuWindow* window : {static_cast<const MenuWindow*>(Kivo::Framework::g_menuMouseCursor),
                                     static_cast<const MenuWindow*>(Kivo::Framework::g_menuCursor),
                                     static_cast<const MenuWindow*>(MenuHelp::GetCurrent()),
                                     static_cast<const MenuWindow*>(MenuSystemButton::Get()),
                                     static_cast<const MenuWindow*>(g_menuNameInput),
                                     static_cast<const MenuWindow*>(DropItemMenu::Get()),
                                     static_cast<const MenuWindow*>(MenuNoticeWindow::Current()),
                                     static_cast<const MenuWindow*>(g_menuOptionWindow)})
        EXPECT_NE(window, nullptr);
    EXPECT_EQ(g_confirmWindows.open, 0);
    EXPECT_EQ(g_menuConstants.row41, 60u);
    EXPECT_TRUE(g_menuConstants.rows54to57[0]);
    const f32 expected[3][4] = {{1.0f, 128 / 255.0f, 0.0f, 1.0f},
                                {16 / 255.0f, 32 / 255.0f, 64 / 255.0f, 128 / 255.0f},
                                {1.0f, 0.0f, 0.0f, 0.0f}};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 4; ++b)
            EXPECT_FLOAT_EQ(g_menuInterfaceColors.color[k][b], expected[k][b]) << k << "," << b;
}

TEST_F(ResidentWindowsTest, ReleaseClosingWindowsEmptiesOnlyFinishedSlots) {
    Kivo::Framework::MenuLayerRoot* roots[4];
    for (int i = 0; i < 4; ++i)
        roots[i] = Kivo::Framework::GetMenuRootWindow(i);
    MenuWindow* const kept = roots[0]->root;
    ASSERT_NE(kept, nullptr);
    MenuWindow* const emptySlot = roots[2]->root;
    roots[2]->root = nullptr;
    // Nothing is closing: every slot stays, the empty one is skipped.
    EXPECT_EQ(ReleaseClosingWindows(), 0);
    EXPECT_EQ(roots[0]->root, kept);
    ASSERT_NE(roots[1]->root, nullptr);
    // A closed top-level window is gone after the next frame's release.
    (void)MenuWindow::Close(roots[1]->root);
    EXPECT_EQ(ReleaseClosingWindows(), 1);
    EXPECT_EQ(roots[1]->root, nullptr);
    EXPECT_EQ(roots[0]->root, kept);
    roots[2]->root = emptySlot;
}
