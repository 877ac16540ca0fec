#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include "kivo/application/result/BattleResultManager.h"
#include "kivo/application/result/ItemResultMenu.h"
#include "kivo/application/result/ResultWindowParts.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::BattleResult;
namespace Fw = Kivo::Framework;
using result_test::Press;
using result_test::Step;

class TotalWindow : public IBattleResultWindow {
public:
    bool HasContent() const override { return true; }
    bool IsDone() const override { return false; }
    void OpenResult() override {}
    void HideResult() override {}
    void PassInput(const Fw::MenuInputState&) override {}
    i32 GetState() const override { return state; }
    void SetState(i32 s) override { state = s; }
    i32 state = 14;
};

// The windows run without their layout here, so their fades end at once; a test gives them
// their pages by hand.
class ItemResultMenuTest : public result_test::ResultTest {
protected:
    ItemResultMenuTest() : ResultTest("result item test") {}
    void SetUp() override {
        ResultTest::SetUp();
        BattleResultManager::createResultWindows = CreateResultWindows;
        BattleResultManager::releaseResultWindows = ReleaseResultWindows;
        logs.items.push_back({4, 1, 1});
        manager = BattleResultManager::Create({0, 0, 0}, input);
        ASSERT_NE(manager, nullptr);
    }
    static ItemResultMenu& Window(IBattleResultWindow* w) { return *dynamic_cast<ItemResultMenu*>(w); }
    static void OnePage(ItemResultMenu& w) {
        w.perPage = 5;
        w.itemCount = 5;
        w.pageCount = ItemResultMenu::PageCount(5, 5);
    }

    BattleResultManager* manager = nullptr;
};

TEST(ItemResultPages, PageCountsRoundUpAndNoItemsGiveNoPage) {
    const struct { i32 items, perPage, pages; } cases[] = {{0, 5, 0}, {1, 5, 1}, {5, 5, 1}, {6, 5, 2}, {3, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemResultMenu::PageCount(c.items, c.perPage), c.pages) << c.items << "/" << c.perPage;
}

TEST_F(ItemResultMenuTest, TheBattlesItemsAreListedWithTheirConvertedMark) {
    ItemResultMenu& drop = Window(manager->dropItemWindow);
    EXPECT_EQ(drop.CountItems(), 1);
    const ResultItem item = drop.GetItem(0);
    EXPECT_EQ(item.id, 4u);
    EXPECT_EQ(item.count, 1u);
    EXPECT_EQ(item.converted, manager->IsItemConverted(0));
    EXPECT_EQ(drop.GetItem(static_cast<i32>(ResultItemCapacity)).id, 0u);
    EXPECT_FALSE(drop.HasContent()) << "no list pane: no page";
}

TEST_F(ItemResultMenuTest, OneFullPageTakesOneFadeInOnePressAndTheClose) {
    ItemResultMenu& drop = Window(manager->dropItemWindow);
    OnePage(drop);
    drop.OpenResult();
    EXPECT_EQ(drop.state, ItemResultMenu::FadingIn);
    Step(drop, 2);
    EXPECT_EQ(drop.state, ItemResultMenu::WaitPress);
    Step(drop, 5);
    EXPECT_EQ(drop.state, ItemResultMenu::WaitPress) << "waits for the press";
    drop.PassInput(Fw::MenuInputState{});
    EXPECT_EQ(drop.state, ItemResultMenu::WaitPress);
    drop.PassInput(Press());
    Step(drop, 2);
    EXPECT_EQ(drop.state, ItemResultMenu::Finished);
    for (int i = 0; i < 60 && !drop.IsDone(); ++i)
        Step(drop);
    EXPECT_TRUE(drop.IsDone());
}

TEST_F(ItemResultMenuTest, TheBoostWindowsLastPageStaysUnlessSkillsFollow) {
    static TotalWindow total;
    for (u8 learned : {0, 1}) {
        SCOPED_TRACE(int(learned));
        BattleResultManager::DestroyManager();
        manager = BattleResultManager::Create({0, 0, 0}, input);
        ASSERT_NE(manager, nullptr);
        total.state = 14;
        manager->totalExpWindow = &total;
        manager->learnedSkill = learned;
        ItemResultMenu& boost = Window(manager->boostItemWindow);
        OnePage(boost);
        boost.OpenResult();
        Step(boost, 2);
        boost.PassInput(Press());
        Step(boost);
        if (learned == 0) {
            EXPECT_EQ(boost.state, ItemResultMenu::Finished);
            EXPECT_TRUE(boost.IsDone()) << "done while it stays on screen";
            EXPECT_EQ(total.state, 14);
        } else {
            EXPECT_EQ(boost.state, ItemResultMenu::FadingOut);
            EXPECT_FALSE(boost.IsDone());
            EXPECT_EQ(total.state, 15) << "the total window fades out with it";
        }
        manager->totalExpWindow = nullptr;
    }
}

} // namespace

namespace {

// Magic (an ability of category 34) shows its spell icon in the item and bonus windows; other
// abilities and items keep their own icons.
class ResultIconTest : public battle_test::BattleTest {};

TEST_F(ResultIconTest, MagicItemsTakeTheirSpellIcon) {
    kivo::tools::GameDataWriter w;
    auto& abilities = w.table(15, 64);
    abilities.ensureRows(8);
    abilities.setU8(6, 2, 34);
    abilities.setU16(6, 22, 321);
    abilities.setU8(6, 24, 4); // the variant is not part of the spell icon
    abilities.setU8(5, 2, 1);
    abilities.setU16(5, 22, 12);
    LoadGameData(w);
    const struct {
        u32 id;
        const char* name;
    } cases[] = {{1006, "icon_spell_0321"}, {1005, nullptr}, {4, nullptr}, {0, nullptr}};
    for (const auto& c : cases) {
        const char* name = ResultSpecialIconName(c.id);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.id;
        } else {
            ASSERT_NE(name, nullptr) << c.id;
            EXPECT_STREQ(name, c.name);
        }
    }
}

} // namespace
