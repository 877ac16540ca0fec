// The battle camera's control window with synthetic pad input: the cell for each view and zoom,
// the moves with their camera changes and sounds, moves ignored while the camera zooms, and the
// close when the battle's menus block word 2.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battlemenu/CameraControlMenu.h"
#include "../menu/MenuPaneTestSupport.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"

using namespace Kivo::Application;
namespace Button = Kivo::Framework::MenuButton;

namespace {

class CameraControlMenuTest : public battlemenu_test::BattleMenuTest {
protected:
    void SetUp() override {
        BattleMenuTest::SetUp();
        savedView = g_battleManager.view;
        savedCamera = BattleCameraRecord();
        savedSwitch = g_viewSwitchRecord;
        BattleView& v = g_battleManager.view;
        v.zoomNear = 0.5f;
        v.zoomFar = 1.5f;
        v.zoomFactor = 0.5f;
        v.currentView = 0;
        Rest(1.0f);
    }
    void TearDown() override {
        if (g_cameraControlMenu != nullptr) Kivo::Framework::MenuWindow::Destroy(g_cameraControlMenu);
        g_battleManager.view = savedView;
        BattleCameraRecord() = savedCamera;
        // A column move starts a view switch, which holds the pad until it ends.
        g_viewSwitchRecord = savedSwitch;
        BattleMenuTest::TearDown();
    }
    // The camera at rest at `zoom`.
    static void Rest(f32 zoom) {
        Kivo::Framework::CameraRecord& c = BattleCameraRecord();
        c.zoom = c.zoomTo = zoom;
        c.zoomMode = c.motionMode = 0;
    }

    BattleView savedView;
    Kivo::Framework::CameraRecord savedCamera;
    ViewSwitchRecord savedSwitch;
};

TEST_F(CameraControlMenuTest, TheCellOfEachViewAndZoom) {
    const BattleView& v = g_battleManager.view;
    struct Case {
        u32 view;
        f32 zoom;
        int cell;
    } cases[] = {{0, 1.0f, 4}, {1, 1.0f, 5}, {2, 1.0f, 3}, {3, 1.0f, 3}, {0, 1.5f, 1},
                 {1, 1.5f, 2}, {2, 0.5f, 6}, {0, 0.5f, 7}, {1, 0.7f, 5}};
    Kivo::Framework::CameraRecord c;
    for (const Case& k : cases) {
        BattleView view = v;
        view.currentView = k.view;
        c.zoom = k.zoom;
        EXPECT_EQ(CameraCellOf(view, c), k.cell) << k.view << " " << k.zoom;
    }
    EXPECT_FLOAT_EQ(CameraMiddleZoom(v), 1.0f);
}

TEST_F(CameraControlMenuTest, PadMovesChangeTheCameraAndPlayTheirSounds) {
    CameraControlMenuMenuWindow* w = OpenCameraControlMenu();
    ASSERT_NE(w, nullptr);
    Frame();
    ASSERT_EQ(w->open, 1);
    EXPECT_EQ(w->cursorCell, 4);
    Kivo::Framework::CameraRecord& c = BattleCameraRecord();

    // Up from the middle: towards the far end.
    battlemenu_test::g_sounds.clear();
    w->TakePad(Button::Up);
    EXPECT_EQ(w->cursorCell, 1);
    EXPECT_FLOAT_EQ(c.zoomTo, 1.5f);
    EXPECT_EQ(g_battleManager.view.atFarZoom, 1);
    EXPECT_EQ(battlemenu_test::g_sounds, (std::vector<int>{6}));
    // While it zooms the pad does nothing.
    w->TakePad(Button::Down);
    EXPECT_EQ(w->cursorCell, 1);
    Rest(1.5f);
    // Up in row 0 and right in column 2 change nothing and play nothing.
    battlemenu_test::g_sounds.clear();
    w->TakePad(Button::Up);
    EXPECT_EQ(w->cursorCell, 1);
    w->cursorCell = 2;
    w->TakePad(Button::Right);
    EXPECT_EQ(w->cursorCell, 2);
    EXPECT_TRUE(battlemenu_test::g_sounds.empty());
    // Down twice: the middle, then the near end.
    w->cursorCell = 1;
    w->TakePad(Button::Down);
    EXPECT_EQ(w->cursorCell, 4);
    EXPECT_FLOAT_EQ(c.zoomTo, 1.0f);
    Rest(1.0f);
    w->TakePad(Button::Down);
    EXPECT_EQ(w->cursorCell, 7);
    EXPECT_FLOAT_EQ(c.zoomTo, 0.5f);
    EXPECT_EQ(g_battleManager.view.atFarZoom, 0);
    EXPECT_EQ(battlemenu_test::g_sounds, (std::vector<int>{7, 7}));
}

TEST_F(CameraControlMenuTest, TheMenusAreHeldWhileTheCameraMovesUnderTheWindowAndLetGoAtClose) {
    constexpr u32 Bit = 1u << 6;
    CameraControlMenuMenuWindow* w = OpenCameraControlMenu();
    ASSERT_NE(w, nullptr);
    Frame();
    EXPECT_EQ(MenuBlockFlags[1] & Bit, 0u);
    w->TakePad(Button::Up);
    Frame();
    EXPECT_EQ(MenuBlockFlags[1] & Bit, Bit);
    EXPECT_EQ(MenuBlockFlags[12] & Bit, Bit);
    Rest(1.5f);
    Frame();
    EXPECT_EQ(MenuBlockFlags[1] & Bit, 0u);
    EXPECT_EQ(MenuBlockFlags[12] & Bit, 0u);
    // Closed while it still zooms: nothing would let the menus go later.
    w->TakePad(Button::Down);
    Frame();
    ASSERT_EQ(MenuBlockFlags[12] & Bit, Bit);
    w->Close();
    Frame();
    EXPECT_EQ(MenuBlockFlags[1] & Bit, 0u);
    EXPECT_EQ(MenuBlockFlags[12] & Bit, 0u);
}

TEST_F(CameraControlMenuTest, TheWindowClosesWhenTheMenusBlockWordTwo) {
    CameraControlMenuMenuWindow* w = OpenCameraControlMenu();
    ASSERT_NE(w, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(w->open, 1);
    MenuBlockFlags[2] = 4;
    Frame();
    // The window closed and was let go: only the global tells (w points at a dead window).
    EXPECT_EQ(g_cameraControlMenu, nullptr);
}

TEST_F(CameraControlMenuTest, TheMarkerSitsOnItsCellAndTheArrowsOnItsNeighboursOrHideAtTheEdge) {
    const f32 markerOrigin[2] = {100, 50}, arrowOrigin[2] = {90, 40};
    struct Case {
        int column, row;
        bool up, down, left, right;
    } cases[] = {{1, 1, true, true, true, true},   {0, 0, false, true, false, true}, {2, 2, true, false, true, false},
                 {0, 2, true, false, false, true}, {2, 0, false, true, true, false}, {1, 0, false, true, true, true}};
    for (const Case& k : cases) {
        const CameraGridIcons g = CameraGridIconsAt(k.column, k.row, 60, 30, markerOrigin, arrowOrigin);
        SCOPED_TRACE(testing::Message() << "column " << k.column << " row " << k.row);
        EXPECT_FLOAT_EQ(g.markerX, 100 + 60.0f * k.column);
        EXPECT_FLOAT_EQ(g.markerY, 50 + 30.0f * k.row);
        EXPECT_EQ(g.arrowShown[0], k.up);
        EXPECT_EQ(g.arrowShown[1], k.down);
        EXPECT_EQ(g.arrowShown[2], k.left);
        EXPECT_EQ(g.arrowShown[3], k.right);
        // Each shown arrow stands on the cell it leads to.
        if (k.up) {
            EXPECT_FLOAT_EQ(g.arrowY[0], 40 + 30.0f * (k.row - 1));
            EXPECT_FLOAT_EQ(g.arrowX[0], 90 + 60.0f * k.column);
        }
        if (k.down) {
            EXPECT_FLOAT_EQ(g.arrowY[1], 40 + 30.0f * (k.row + 1));
        }
        if (k.left) {
            EXPECT_FLOAT_EQ(g.arrowX[2], 90 + 60.0f * (k.column - 1));
            EXPECT_FLOAT_EQ(g.arrowY[2], 40 + 30.0f * k.row);
        }
        if (k.right) {
            EXPECT_FLOAT_EQ(g.arrowX[3], 90 + 60.0f * (k.column + 1));
        }
    }
}

TEST_F(CameraControlMenuTest, HoveringACellPlaysItsSoundOnlyInsideTheGrid) {
    CameraControlMenuMenuWindow* w = OpenCameraControlMenu();
    ASSERT_NE(w, nullptr);
    Frame();
    battlemenu_test::g_sounds.clear();
    w->HoverCell(9);
    w->HoverCell(-1);
    EXPECT_TRUE(battlemenu_test::g_sounds.empty());
    w->HoverCell(5);
    EXPECT_EQ(battlemenu_test::g_sounds, (std::vector<int>{101}));
    // A column move plays the view sound only.
    battlemenu_test::g_sounds.clear();
    w->TakePad(Button::Left);
    EXPECT_EQ(w->cursorCell, 3);
    EXPECT_EQ(battlemenu_test::g_sounds, (std::vector<int>{34}));
}

// The grid list's nine cell buttons: a press chooses its cell (view by column, zoom by row), a
// hover moves the frame; a layout without the list binds nothing.
TEST_F(CameraControlMenuTest, TheGridListsCellButtonsChooseAndHoverTheirCell) {
    CameraControlMenuMenuWindow* w = OpenCameraControlMenu();
    ASSERT_NE(w, nullptr);
    Frame();
    EXPECT_EQ(w->BindGridCells(), 0);
    // Without it the layout's input holds no pointer and no cell button is ever hovered.
    EXPECT_NE(w->flags & Kivo::Framework::MenuWindowFlags::LayoutPointer, 0u);
    using T = ks::lyt::PaneType;
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::PaneParamBase* list =
        menutest::AddHashedPane(root, T::List, CameraControlMenuMenuWindow::PaneGrid, 300, 300);
    menutest::AddHashedPane(list, T::Button, CameraControlMenuMenuWindow::PaneCell, 100, 100);
    menutest::SetListGrid(list, 3, 3, 100, 100);
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    ASSERT_TRUE(Kivo::Framework::BuildDrawObjectsFromPanes(w, tree));
    ASSERT_EQ(w->BindGridCells(), 9);
    auto* grid =
        dynamic_cast<Kivo::Framework::MenuListDrawObject*>(w->FindDrawObject(CameraControlMenuMenuWindow::PaneGrid));
    ASSERT_NE(grid, nullptr);
    const auto cell = [&](u32 i) { return grid->FindItemChild(i, CameraControlMenuMenuWindow::PaneCell); };
    battlemenu_test::g_sounds.clear();
    cell(5)->onSelectCallback();
    EXPECT_EQ(battlemenu_test::g_sounds, (std::vector<int>{101}));
    // Cell 2: the top row (farthest zoom) of column 2; the column change plays the view sound.
    battlemenu_test::g_sounds.clear();
    cell(2)->onDecideCallback();
    EXPECT_EQ(w->cursorCell, 2);
    EXPECT_EQ(g_battleManager.view.atFarZoom, 1);
    EXPECT_FLOAT_EQ(BattleCameraRecord().zoomTo, 1.5f);
    ASSERT_FALSE(battlemenu_test::g_sounds.empty());
    EXPECT_EQ(battlemenu_test::g_sounds.front(), 34);
    Kivo::Framework::MenuWindow::Destroy(g_cameraControlMenu);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

} // namespace
