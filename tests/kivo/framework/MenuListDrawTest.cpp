// A list table's cell drawing through its draw window and its edge shading, over a recording
// command list.
#include "kivo/framework/MenuListTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AreaPool.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

using namespace Kivo::Framework;

namespace {

class CellListOwner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg&) override { return 0; }
};

// What each call saw: the cell, and for the set's draws the alpha they drew with.
struct CellDraw {
    i32 index;
    u32 alpha;
};
std::vector<i32> g_cellCalls;
std::vector<CellDraw> g_cellDraws;
i32 g_cellCurrent = -1;
bool g_cellAnswer = true;

class CellRecordingObject final : public MenuDrawObject {
public:
    void Draw(Ov::Graphics::CommandContext&, MenuDrawState& state) override {
        g_cellDraws.push_back({g_cellCurrent, state.alpha});
    }
};

bool TemplateCell(void*, void*, MenuListTable*, MenuDrawObjectList*, i32 index) {
    g_cellCalls.push_back(index);
    g_cellCurrent = index;
    return g_cellAnswer;
}

void PlainCell(void*, void*, MenuListTable*, i32 index) {
    g_cellCalls.push_back(index);
}

int CountCellDraws(const Ov::Graphics::CommandContext& ctx) {
    int n = 0;
    for (const u8* c = ctx.GetFirst(); c != nullptr; c = Ov::Graphics::NextCommand(c))
        if (Ov::Graphics::ReadCommandOpcode(c) == 0x24) ++n;
    return n;
}

class MenuListDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        InitMenuSystem();
        owner = NewMenuWindow<CellListOwner>();
        owner->Open(0, nullptr);
        MenuWindow::AddChild(GetMenuRootWindow(0)->root, owner);
        ListTableParams p;
        p.owner = owner;
        p.columns = 3;
        p.cellWidth = 40;
        p.cellHeight = 20;
        p.itemCount = 5;
        p.flags = ListTableParams::Passive;
        table = MenuListTable::Create(p);
        ASSERT_NE(table, nullptr);
        MenuWindow::AddChild(owner, table->listWindow);
        set.objects = objects;
        set.count = 1;
        objects[0] = &object;
        object.flags = MenuDrawObject::FlagVisible;
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(8, 1u << 16));
        shade.texture = std::make_shared<Ov::Graphics::Texture>();
        shade.flags = ChipTexture::Loaded;
        shade.width = 16;
        shade.height = 16;
        g_cellCalls.clear();
        g_cellDraws.clear();
        g_cellAnswer = true;
    }
    void TearDown() override {
        set.objects = nullptr;
        set.count = 0;
        context.Init();
        ShutdownMenuSystem();
        area.reset();
    }
    // The cells through the draw window's own set, the whole menu space as the clip.
    void DrawTemplated() {
        table->flags |= ListFlag::TemplateDrawing;
        table->templateDraw = TemplateCell;
        table->contentWindow->drawObjects = &set;
        MenuDrawState state;
        static constexpr f32 whole[4] = {0, 0, 480, 270};
        table->DrawCells(context, state, whole);
        table->contentWindow->drawObjects = nullptr;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    CellListOwner* owner = nullptr;
    MenuListTable* table = nullptr;
    MenuDrawObjectList set;
    MenuDrawObject* objects[1] = {};
    CellRecordingObject object;
    Ov::Graphics::CommandContext context;
    ChipTexture shade;
};

// Five items in three columns draw five cells row by row, none for the sixth place; cells
// outside the clip are not drawn.
TEST_F(MenuListDrawTest, PlainDrawingVisitsTheItemsRowByRowAndSkipsEmptyPlacesAndClippedCells) {
    table->itemDraw = PlainCell;
    MenuDrawState state;
    const f32 whole[4] = {0, 0, 480, 270};
    table->DrawCells(context, state, whole);
    EXPECT_EQ(g_cellCalls, (std::vector<i32>{0, 1, 2, 3, 4}));
    g_cellCalls.clear();
    const f32 firstRow[4] = {0, 0, 480, 15};
    table->DrawCells(context, state, firstRow);
    EXPECT_EQ(g_cellCalls, (std::vector<i32>{0, 1, 2}));
    g_cellCalls.clear();
    table->flags &= ~ListFlag::DrawsCells;
    table->DrawCells(context, state, whole);
    EXPECT_TRUE(g_cellCalls.empty()) << "only a list that draws its cells";
}

// Reverse order with the cursor last and a second highlight: the others from the last to the
// first, then the cursor cell, then the second highlight, and only those two over a shadow.
TEST_F(MenuListDrawTest, HeldBackCellsComeLastOverTheirShadow) {
    table->cursorRow = 0;
    table->cursorColumn = 1; // cursor on item 1
    table->reverseDrawOrder = 1;
    table->drawCursorLast = 1;
    table->secondHighlight = 3;
    DrawTemplated();
    EXPECT_EQ(g_cellCalls, (std::vector<i32>{4, 2, 0, 1, 3}));
    std::vector<u32> alphas;
    std::vector<i32> cells;
    for (const CellDraw& d : g_cellDraws) {
        cells.push_back(d.index);
        alphas.push_back(d.alpha);
    }
    EXPECT_EQ(cells, (std::vector<i32>{4, 2, 0, 1, 1, 3, 3}));
    EXPECT_EQ(alphas, (std::vector<u32>{255, 255, 255, 50, 255, 50, 255}));
    EXPECT_EQ(set.cellCounter, 4) << "four cells were drawn before the last";
    EXPECT_EQ(set.flags & MenuDrawObjectList::Shadow, 0u);

    // The same cell as cursor and second highlight is drawn once; no shadow when asked.
    g_cellCalls.clear();
    g_cellDraws.clear();
    table->secondHighlight = 1;
    table->flags |= ListFlag::NoShadow;
    DrawTemplated();
    EXPECT_EQ(g_cellCalls, (std::vector<i32>{4, 3, 2, 0, 1}));
    EXPECT_EQ(g_cellDraws.size(), 5u);
}

// A callback answering false draws nothing and is not counted.
TEST_F(MenuListDrawTest, ARefusedCellDrawsNothingAndIsNotCounted) {
    g_cellAnswer = false;
    DrawTemplated();
    EXPECT_EQ(g_cellCalls.size(), 5u);
    EXPECT_TRUE(g_cellDraws.empty());
    EXPECT_EQ(set.cellCounter, 0);
}

// The vertical fades: a strip of two quads where content is hidden, at the top only when the
// content is scrolled, at the bottom only when it runs past the view; none without the first
// shading texture, and the sprites of message 10 need the window's shading flag too.
TEST_F(MenuListDrawTest, EdgeFadesShowWhereContentIsHidden) {
    table->flags |= ListFlag::VerticalShading;
    table->shadeTextureA = table->shadeTextureB = &shade;
    table->listWindow->height = 40;
    const struct {
        f32 y, height;
        int draws;
    } cases[] = {{0, 100, 2}, {-20, 100, 4}, {-20, 40, 2}, {0, 40, 0}};
    for (const auto& c : cases) {
        table->contentWindow->y = c.y;
        table->contentWindow->height = c.height;
        context.Clear();
        table->DrawEdgeFadesVertical(context);
        EXPECT_EQ(CountCellDraws(context), c.draws) << c.y << " " << c.height;
    }
    context.Clear();
    table->DrawEdgeFades(context);
    EXPECT_EQ(CountCellDraws(context), 2) << "the horizontal pair is always drawn";

    context.Clear();
    table->DrawEdgeSprites(context);
    EXPECT_EQ(CountCellDraws(context), 0) << "the update window has no shading flag";
    table->listWindow->flags |= MenuWindowFlags::ListEdgeShading;
    table->DrawEdgeSprites(context);
    EXPECT_EQ(CountCellDraws(context), 2);

    table->shadeTextureA = nullptr;
    context.Clear();
    table->contentWindow->y = -20;
    table->contentWindow->height = 100;
    table->DrawEdgeSprites(context);
    table->DrawEdgeFadesVertical(context);
    table->DrawEdgeFades(context);
    EXPECT_EQ(CountCellDraws(context), 0);
}

} // namespace
