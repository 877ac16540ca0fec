#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/graphics/OrderTable.h"

using namespace Kivo::Application;

namespace {

std::vector<std::string> g_drawn;

template <typename Base> class Logged : public Base {
public:
    explicit Logged(std::string n) : name(std::move(n)) {}
    void Draw(Ov::Graphics::CommandContext&, const Vec4* offset) override {
        g_drawn.push_back(name + (offset ? "@" + std::to_string(static_cast<int>(offset->x)) : ""));
    }
    std::string name;
};

u32 FixedDepth(const Kivo::Graphics::OrderTablePosition&) {
    return 100;
}

class ObjectOrderTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        g_drawn.clear();
        Kivo::Graphics::CreateOrderTables();
        frame.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
        Kivo::Graphics::ResetOrderTables(frame);
        Kivo::Graphics::g_orderTableDepthHook = FixedDepth;
    }
    void TearDown() override {
        Kivo::Graphics::g_orderTableDepthHook = nullptr;
        g_mapObjectLayer = 0;
        Kivo::Graphics::DestroyOrderTables();
        battle_test::BattleTest::TearDown();
    }
    std::vector<std::string> DrawTable(u32 stage) {
        g_drawn.clear();
        Ov::Graphics::CommandContext out;
        out.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 64 * 1024));
        Kivo::Graphics::GetOrderTable(stage)->Draw(out);
        return g_drawn;
    }
    Ov::Graphics::CommandContext frame;
};

TEST_F(ObjectOrderTest, ObjectsGoToTheUnitTableWithMapObjectsBehindOrToTheMapLayer) {
    Logged<UNIT> unit("unit");
    Logged<MAP_OBJECT> chest("chest");
    Logged<DROP_ITEM> idle("idle");
    unit.inUse = 1;
    chest.inUse = 1;
    ObjectList list;
    list.Add(&unit);
    list.Add(nullptr);
    list.Add(&chest);
    list.Add(&idle); // not in use
    AddObjectsToOrderTables(list, Vec4{3, 0, 0, 0});
    EXPECT_EQ(Kivo::Graphics::GetOrderTable(5)->GetCount(), 2u);
    EXPECT_EQ(Kivo::Graphics::GetOrderTable(3)->GetCount(), 0u);
    // At the same depth the map object, biased by -4, draws first.
    EXPECT_EQ(DrawTable(5), (std::vector<std::string>{"chest@3", "unit@3"}));

    Kivo::Graphics::ResetOrderTables(frame);
    g_mapObjectLayer = 1;
    unit.display.sortWords[0] = 5;
    AddObjectsToOrderTables(list, Vec4{});
    EXPECT_EQ(Kivo::Graphics::GetOrderTable(5)->GetCount(), 1u);
    EXPECT_EQ(DrawTable(3), (std::vector<std::string>{"chest@0"}));
    FreeSlot(chest);
    EXPECT_EQ(chest.inUse, 0);
}

TEST_F(ObjectOrderTest, TheSecondSortWordWinsWhenSet) {
    OBJECT o;
    o.display.sortWords[0] = 3;
    EXPECT_EQ(o.display.SortBias(), 3);
    o.display.sortWords[1] = -2;
    EXPECT_EQ(o.display.SortBias(), -2);
}

} // namespace
