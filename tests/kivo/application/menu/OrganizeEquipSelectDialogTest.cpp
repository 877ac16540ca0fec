// The equipment selection dialog's slot placement over a layout of the test's own: the frame and
// the slot anchor by their name hashes.
#include <vector>

#include <gtest/gtest.h>

#include "MenuPaneTestSupport.h"
#include "kivo/application/menu/OrganizeEquipSelectDialog.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
using namespace Kivo::Framework;
using Dialog = OrganizeEquipSelectDialog;

namespace {

class EquipSelectDialogTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        InitMenuSystem();
        dialog = Dialog::Create();
        ASSERT_NE(dialog, nullptr);
        using T = ks::lyt::PaneType;
        root = ks::lyt::RootParam::create(pool.get());
        menutest::AddHashedPane(root, T::Image, Dialog::FrameHash, 200, 100, 10, 20);
        menutest::AddHashedPane(root, T::Group, Dialog::SlotAnchorHash, 0, 0, 150, -40);
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(dialog, tree));
        dialog->BindLayout(&table);
    }
    void TearDown() override {
        if (MenuWindow::DestroyTree(dialog) || MenuWindow::DestroyTree(dialog)) MenuWindow::Delete(dialog);
        ShutdownMenuSystem();
        tree->finalize();
        ks::lyt::RootPane::destroy(tree);
        ks::lyt::RootParam::destroy(root);
        TaggedTextTest::TearDown();
    }

    Dialog* dialog = nullptr;
    MenuListTable table;
    ks::lyt::RootParam* root = nullptr;
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(EquipSelectDialogTest, SlotKindsMoveTheFrameAndTheCursorToTheirAnchor) {
    ASSERT_FALSE(dialog->frame->IsDummy());
    EXPECT_EQ(dialog->itemInfoPlacement, 1);
    const MenuDrawObject* dummy = dialog->FindDrawObject(0u);
    const struct {
        int kind;
        i32 x, y;
        u8 placement;
    } steps[] = {{3, 150, -40, 6},
                 {0, 10, 20, 5},
                 {1, 150, -40, 6},
                 {-1, dummy->GetPositionX(), dummy->GetPositionY(), 6},
                 {5, dummy->GetPositionX(), dummy->GetPositionY(), 6},
                 {4, 150, -40, 6}};
    for (const auto& s : steps) {
        dialog->ApplySlotLayout(s.kind);
        EXPECT_EQ(dialog->frame->x, static_cast<f32>(s.x)) << s.kind;
        EXPECT_EQ(dialog->frame->y, static_cast<f32>(s.y)) << s.kind;
        EXPECT_EQ(table.cursorOffsetX, s.x) << s.kind;
        EXPECT_EQ(table.cursorOffsetY, s.y) << s.kind;
        EXPECT_EQ(dialog->itemInfoPlacement, s.placement) << s.kind;
    }
}

} // namespace
