// The cell panel's fill: the same cell for the same unit leaves it alone, another unit (or none)
// fills it again, a unit with trait 38 reads terrain 17's values, and the values a unit sees
// never drop below 0 while the row's own bytes show as they are. The step window beside it takes
// the battle's counter for each new cell and stays away while it is kept hidden or the HUD is
// blocked.
#include "BattleMenuTestSupport.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/draw/BattleMapScene.h"
#include "kivo/application/hud/BattleCellPanel.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/platform/BgResourceProxy.h"
#include "ov/graphics/Texture.h"
#include "writers/MapFileWriter.h"

namespace battlemenu_test {
namespace {

// Terrain rows (word 28): row 0 gives values 3 and -2, row 17 values 7 and 8.
class HudCellPanelTest : public BattleMenuTest {
protected:
    void SetUp() override {
        auto& terrain = w.table(28, 36);
        terrain.ensureRows(20);
        terrain.setU8(0, 21, 3);
        terrain.setU8(0, 22, static_cast<u8>(-2));
        terrain.setU8(17, 21, 7);
        terrain.setU8(17, 22, 8);
        BattleMenuTest::SetUp();
        panel = PanelStatusMenuWindow::Make();
        ASSERT_NE(panel, nullptr);
        other = &battle.Field(1, 2);
    }

    PanelStatusMenuWindow* panel = nullptr;
    UNIT* other = nullptr;
};

TEST_F(HudCellPanelTest, TheSameCellAndUnitDoNotRefillThePanel) {
    panel->SetCell(1, 0, unit);
    EXPECT_EQ(panel->fills, 1u);
    EXPECT_EQ(panel->values[0], 3);
    EXPECT_EQ(panel->values[1], 0) << "a unit's value is at least 0";
    panel->SetCell(1, 0, unit);
    EXPECT_EQ(panel->fills, 1u);
    panel->SetCell(1, 0, other);
    EXPECT_EQ(panel->fills, 2u) << "another unit";
    panel->SetCell(1, 0, nullptr);
    EXPECT_EQ(panel->fills, 3u) << "no unit";
    EXPECT_EQ(panel->values[1], -2) << "without a unit the row's bytes";
    panel->SetCell(2, 0, nullptr);
    EXPECT_EQ(panel->fills, 4u) << "another cell";
}

TEST_F(HudCellPanelTest, AUnitWithTrait38SeesTerrain17) {
    unit->param.traits[0] = 38;
    panel->SetCell(1, 0, unit);
    EXPECT_EQ(panel->values[0], 7);
    EXPECT_EQ(panel->values[1], 8);
    EXPECT_EQ(GetTerrainBonus(*unit, 1), (8ull << 32) | 7u);
}

TEST_F(HudCellPanelTest, TheStepWindowShowsTheCounterOfEachNewCell) {
    StepMenuWindow* step = StepMenuWindow::Make();
    ASSERT_NE(step, nullptr);
    BattleResidentWindow* slots = g_battleHudWindows.slots;
    slots[CellPanelSlot].window = panel;
    slots[StepWindowSlot].window = step;
    auto shown = [step] {
        return (step->flags & Kivo::Framework::MenuWindowFlags::Open) != 0 &&
               (step->flags & Kivo::Framework::MenuWindowFlags::Enabled) != 0;
    };
    battle->countdown = 2;
    ShowCellPanels(1, 0, false, unit);
    EXPECT_TRUE(shown());
    EXPECT_EQ(step->written, 3);
    battle->countdown = 5;
    ShowCellPanels(1, 0, false, unit);
    EXPECT_EQ(step->written, 3) << "the cell it shows keeps its value";
    ShowCellPanels(2, 0, false, unit);
    EXPECT_EQ(step->written, 6);
    HideCellPanels();
    EXPECT_FALSE(shown());
    // Blocked or kept hidden, it neither opens nor follows.
    MenuBlockFlags[10] = 1;
    ShowCellPanels(3, 0, false, unit);
    EXPECT_FALSE(shown());
    MenuBlockFlags[10] = 0;
    step->keptHidden = 1;
    ShowCellPanels(3, 0, false, unit);
    EXPECT_FALSE(shown());
    EXPECT_EQ(step->cellX, 2);
    slots[CellPanelSlot].window = nullptr;
    slots[StepWindowSlot].window = nullptr;
}

TEST_F(HudCellPanelTest, TheMapStatusOpensOnlyWithTheBattlesFlag) {
    g_battleHudWindows.slots[CellPanelSlot].window = panel;
    battle->mapStatus = 0;
    ShowCellPanels(1, 0, false, unit);
    OpenMapStatus();
    EXPECT_EQ(GetMapStatusMenu(), nullptr) << "no flag, no window";
    battle->mapStatus = 1;
    ShowCellPanels(2, 0, false, unit);
    MapStatusMenu* shown = GetMapStatusMenu();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->flags & Kivo::Framework::MenuWindowFlags::Open, 0u);
    OpenMapStatus();
    EXPECT_EQ(GetMapStatusMenu(), shown) << "made once";
    HideCellPanels();
    EXPECT_EQ(GetMapStatusMenu(), nullptr) << "closed with the panels and forgotten";
    battle->mapStatus = 0;
    ShowCellPanels(3, 0, false, unit);
    EXPECT_EQ(GetMapStatusMenu(), nullptr);
    DestroyMapStatus();
    g_battleHudWindows.slots[CellPanelSlot].window = nullptr;
}

// The miniature: the cell's own image from the map's tile atlas, drawn as four rows of two
// quads; a cell off the map, or no map loaded, draws nothing.
TEST_F(HudCellPanelTest, TheMapMiniatureDrawsTheCellsImageFromTheAtlas) {
    kivo::tools::MapFileSpec spec;
    spec.width = 8;
    spec.depth = 8;
    spec.height = 2;
    spec.cells.resize(8 * 8);
    spec.kinds.resize(1);
    kivo::tools::Bytes block = kivo::tools::mapBlock(spec);
    Kivo::Platform::BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    map.textureSetA.push_back(std::make_shared<Ov::Graphics::Texture>());
    Kivo::Platform::BgResourceProxy* const saved = Kivo::Platform::CurrentMap;
    auto quads = [](int x, int y) {
        battle_test::DrawList d;
        DrawMapPanel(d.list, x, y, 255, 10.0f, 20.0f, 3.0f);
        return d.Quads().size();
    };
    battle->mapSize = 8 << 8 | 8;
    Kivo::Platform::CurrentMap = &map;
    EXPECT_EQ(quads(3, 3), 8u);
    EXPECT_EQ(quads(0, 0), 8u);
    EXPECT_EQ(quads(8, 3), 0u) << "a cell off the map draws nothing";
    map.loaded = false;
    EXPECT_EQ(quads(3, 3), 0u) << "no map loaded";
    Kivo::Platform::CurrentMap = saved;
}

} // namespace
} // namespace battlemenu_test
