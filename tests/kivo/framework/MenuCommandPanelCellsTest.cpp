// A command panel's categories: the pad's moves between commands with the column memory, the
// cell look-ups and the choice of a cell.
#include "kivo/framework/MenuCommandPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"

using namespace Kivo::Framework;

namespace {

std::vector<i32> g_panelSounds;
int g_panelDecides = 0;
int g_panelDisabled = 0;

class CellPanel final : public MenuCommandPanel {
public:
    bool OnDecide(const ContextMenuInfo&) override {
        ++g_panelDecides;
        return false;
    }
    void OnDisabledDecide() override { ++g_panelDisabled; }
};

std::vector<ContextMenuInfo> Row(int n, u16 firstValue = 0) {
    std::vector<ContextMenuInfo> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        row[static_cast<size_t>(i)].value = static_cast<u16>(firstValue + i);
        row[static_cast<size_t>(i)].enabled = 1;
    }
    return row;
}

class MenuCommandPanelCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        saved = g_menuSePlayer;
        g_menuSePlayer = [](i32 id, f32) {
            g_panelSounds.push_back(id);
            return 0;
        };
        g_panelSounds.clear();
        g_panelDecides = g_panelDisabled = 0;
        panel = NewMenuWindow<CellPanel>();
        ASSERT_NE(panel, nullptr);
        // Three commands: rows of 6, 3 and 8 cells.
        panel->groups[0] = Row(3, 100);
        panel->groups[1] = Row(6, 10);
        panel->groups[2] = Row(3, 20);
        panel->groups[3] = Row(8, 30);
        panel->groupCount = 4;
        panel->inputEnable = 1;
    }
    void TearDown() override {
        MenuWindow::Delete(panel);
        g_menuSePlayer = saved;
        ShutdownMenuSystem();
        area.reset();
    }
    std::unique_ptr<framework_test::AreaPool> area;
    MenuSePlayer saved = nullptr;
    CellPanel* panel = nullptr;
};

// From column 5 of a row of 6 to a row of 3 the cursor takes the last item, 2; back on the
// longer row the remembered 5 comes back, and on to the row of 8 it stays 5.
TEST_F(MenuCommandPanelCellsTest, AShortRowRemembersTheColumnForTheNextLongerRow) {
    panel->categoryCursors = {5, 0, 0};
    ASSERT_TRUE(panel->MoveCommand(+1, true, false));
    EXPECT_EQ(panel->mainCursor, 1);
    EXPECT_EQ(panel->categoryCursors[1], 2);
    EXPECT_EQ(panel->rememberedColumn, 5);
    EXPECT_EQ(panel->columnMemory, 1);
    ASSERT_TRUE(panel->MoveCommand(+1, true, false));
    EXPECT_EQ(panel->categoryCursors[2], 5);
    ASSERT_TRUE(panel->MoveCommand(-1, true, false));
    ASSERT_TRUE(panel->MoveCommand(-1, true, false));
    EXPECT_EQ(panel->categoryCursors[0], 5);
    EXPECT_EQ(g_panelSounds, (std::vector<i32>(4, 1))) << "the cursor sound on every move";

    // A cursor moved by hand in between ends the memory: the short row's column is taken.
    panel->MoveCommand(+1, true, false);
    panel->categoryCursors[1] = 1;
    panel->CheckColumnMemory();
    EXPECT_EQ(panel->columnMemory, 0);
    EXPECT_EQ(panel->rememberedColumn, -1);
    panel->MoveCommand(-1, true, false);
    EXPECT_EQ(panel->categoryCursors[0], 1);
}

// A fresh press wraps round, a held one stops at the end; the jump modifier goes to the ends on
// a fresh press only.
TEST_F(MenuCommandPanelCellsTest, FreshPressesWrapHeldOnesStopAndTheJumpGoesToTheEnds) {
    const struct {
        i32 from;
        int direction;
        bool fresh, jump;
        i32 to;
        bool moved;
    } cases[] = {{0, -1, true, false, 2, true},   {0, -1, false, false, 0, false}, {2, +1, true, false, 0, true},
                 {2, +1, false, false, 2, false}, {1, +1, true, true, 2, true},    {1, -1, true, true, 0, true},
                 {1, +1, false, true, 1, false}};
    for (const auto& c : cases) {
        panel->mainCursor = c.from;
        panel->categoryCursors = {0, 0, 0};
        EXPECT_EQ(panel->MoveCommand(c.direction, c.fresh, c.jump), c.moved) << c.from << " " << c.direction;
        EXPECT_EQ(panel->mainCursor, c.to) << c.from << " " << c.direction;
    }
}

// Look-ups by value, short rows' empty places and the choice of a cell.
TEST_F(MenuCommandPanelCellsTest, CellsAreFoundByValueAndEmptyOrDisabledCellsAreNotChosen) {
    EXPECT_EQ(panel->FindItemByValue(2, 31), 1);
    EXPECT_EQ(panel->FindItemByValue(1, 31), -1);
    EXPECT_EQ(panel->FindValue(22), (PanelCursor{1, 2}));
    EXPECT_EQ(panel->FindValue(99).index, -1);
    EXPECT_EQ(panel->CategoryColumns(1), 4) << "a row of 3 keeps 4 places";
    EXPECT_EQ(panel->CategoryColumns(2), 8);

    int result = -1;
    EXPECT_FALSE(panel->DecideCell(3, 1, result)) << "an empty place";
    EXPECT_FALSE(panel->DecideCell(-1, 0, result));
    EXPECT_TRUE(panel->DecideCell(1, 1, result));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(g_panelDecides, 1);
    panel->groups[2][0].enabled = 0;
    EXPECT_TRUE(panel->DecideCell(0, 1, result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_panelDisabled, 1);
    EXPECT_EQ(g_panelDecides, 1);

    // A single list is category 0 with no main commands: one row of its own length.
    panel->groupCount = 1;
    panel->groups[0] = Row(7);
    EXPECT_EQ(panel->MainCommandCount(), 0);
    EXPECT_EQ(panel->CategoryColumns(0), 7);
    EXPECT_FALSE(panel->MoveCommand(+1, true, false)) << "nothing to move between";
}

} // namespace
