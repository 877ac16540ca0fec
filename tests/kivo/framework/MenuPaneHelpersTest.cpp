// The menus' pane helpers over a layout from the layout writer: numbers, sliders, scroll bars
// and list items.
#include <gtest/gtest.h>

#include <cstring>

#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuPaneHelpers.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/Sys.h"
#include "support/LayoutTextTree.h"

namespace {

using namespace ks::lyt;
namespace menu = Kivo::Framework;

class MenuPaneHelpersTest : public ::testing::Test {
protected:
    kivo::test::LayoutTextTree layout{16u << 20, "menu-pane-helpers"};

    MenuPaneHelpersTest() {
        EXPECT_EQ(layout.build("root 1 r size 1920 1080\n"
                               "  numeric 2 number size 200 64 digits 3 cell 48 64\n"
                               "  slider 3 volume size 300 40 knob 20 20 range 0 10 4\n"
                               "  scroll 4 bar size 20 200 axis 40 200 400 0\n"
                               "  scroll 5 still size 20 200 axis 40 400 200 0\n"
                               "  list 6 rows size 300 120 grid 4 1 cell 300 30\n"
                               "    image 7 face size 300 30\n"
                               "    button 8 press size 300 30\n"
                               "  gauge 9 meter size 200 20\n"),
                  "");
    }
    PaneBase* pane(const char* name) { return layout.pane(name); }
};

TEST_F(MenuPaneHelpersTest, NumbersAreClampedToTheirDigitsAndFormattedAgainOnAChange) {
    auto* number = dynamic_cast<NumericPane*>(pane("number"));
    ASSERT_NE(number, nullptr);
    menu::NumericPaneSetValue(number, 1234);
    EXPECT_EQ(number->getValue(), 999);
    EXPECT_STREQ(number->getText(), "999");
    menu::NumericPaneSetValue(number, 7);
    menu::NumericPaneSetZeroFill(number, true);
    EXPECT_STREQ(number->getText(), "007");
    menu::NumericPaneSetDigitCount(number, 5);
    EXPECT_STREQ(number->getText(), "00007");
    menu::NumericPaneSetValue(number, 123456);
    EXPECT_EQ(number->getValue(), 99999);
    // Panes of other kinds are left alone.
    menu::NumericPaneSetValue(pane("volume"), 3);
    EXPECT_EQ(dynamic_cast<SliderPane*>(pane("volume"))->getSliderParam()->getValue(), 4);
}

TEST_F(MenuPaneHelpersTest, SlidersScrollBarsAndListItems) {
    auto* slider = dynamic_cast<SliderPane*>(pane("volume"));
    ASSERT_NE(slider, nullptr);
    menu::SliderPaneSetValue(slider, 50);
    EXPECT_EQ(slider->getSliderParam()->getValue(), 10);
    menu::SliderPaneSetValue(slider, -3);
    EXPECT_EQ(slider->getSliderParam()->getValue(), 0);

    EXPECT_TRUE(menu::ScrollBarCanScroll(pane("bar")));
    EXPECT_FALSE(menu::ScrollBarCanScroll(pane("still")));
    EXPECT_FALSE(menu::ScrollBarCanScroll(pane("number")));

    PaneBase* list = pane("rows");
    ASSERT_NE(menu::GetListPaneItem(list, 3), nullptr);
    EXPECT_EQ(menu::GetListPaneItem(list, 4), nullptr);
    EXPECT_EQ(menu::GetListPaneItem(list, -1), nullptr);
    menu::ListPaneSetItemVisible(list, 2, false);
    EXPECT_EQ(menu::GetListPaneItem(list, 2)->getFlags() & PaneBase::FlagVisible, 0u);
    menu::ListPaneSetItemVisible(list, 2, true);
    EXPECT_NE(menu::GetListPaneItem(list, 2)->getFlags() & PaneBase::FlagVisible, 0u);
    menu::ListPaneSetItemVisible(list, 9, false); // past the items: nothing
}

TEST_F(MenuPaneHelpersTest, ItemButtonsCallbacksPlacesAndRemoval) {
    auto* list = dynamic_cast<ListPane*>(pane("rows"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 4u);
    PaneBase* first = list->getItem(0)->getFirstChild()->getNext();
    ASSERT_NE(dynamic_cast<ButtonPane*>(first), nullptr);
    const u32 press = first->getParam()->hashId;
    auto button = [&](u32 i) { return dynamic_cast<ButtonPane*>(list->getItem(i)->getFirstChild()->getNext()); };

    menu::ListPaneSetItemButtonsEnabledFrom(list, press, 2, false);
    EXPECT_NE(button(1)->getFlags() & PaneBase::FlagButtonEnabled, 0u);
    EXPECT_EQ(button(2)->getFlags() & PaneBase::FlagButtonEnabled, 0u);
    EXPECT_EQ(button(3)->getFlags() & PaneBase::FlagButtonEnabled, 0u);

    // Each copy is called with the object and its item's index.
    unsigned long calls[2] = {0, 0};
    const PaneInputCallback record{[&](unsigned long o, unsigned long i) { calls[0] = o, calls[1] = i; }, {}};
    menu::ListPaneSetItemSubCallback(list, press, record, 77);
    button(3)->onSelectCallback();
    EXPECT_EQ(calls[0], 77u);
    EXPECT_EQ(calls[1], 3u);
    menu::ListPaneSetItemDecideCallbacks(list, record, 5);
    list->getItem(1)->onDecideCallback();
    EXPECT_EQ(calls[1], 1u);
    menu::ListPaneSetItemSelectCallbacks(list, record, 6, 12.0f);
    ASSERT_NE(list->getItem(2)->getResponder(), nullptr);
    EXPECT_EQ(list->getItem(2)->getResponder()->hoverDelay, 12.0f);

    const f32 at[2] = {15.0f, 25.0f};
    menu::ListPaneSetItemPosition(list, 1, at);
    EXPECT_EQ(list->getItem(1)->getParam()->getData().position[1], 25.0f);
    menu::ListPaneSetItemPosition(list, 7, at); // past the items: nothing

    menu::MenuListDrawObject holder;
    holder.pane = list;
    menu::ListPaneRemoveItemsFrom(&holder, 3);
    EXPECT_EQ(list->getItemCount(), 3u);
    menu::ListPaneRemoveItemsFrom(&holder, -1);
    EXPECT_EQ(list->getItemCount(), 0u) << "a negative index removes every item";
    EXPECT_EQ(menu::GetListPaneItem(list, 0), nullptr);
    holder.pane = nullptr;
}

// The number and gauge draw objects work through their panes: digits and value reach the
// numeric pane, the fill the gauge pane's percent.
TEST_F(MenuPaneHelpersTest, NumberAndGaugeObjectsReachTheirPanes) {
    auto* number = dynamic_cast<NumericPane*>(pane("number"));
    menu::MenuNumDrawObject digits;
    digits.pane = number;
    digits.SetDigitCount(2);
    digits.SetValue(1234);
    EXPECT_EQ(digits.value, 99);
    EXPECT_EQ(number->getValue(), 99);
    EXPECT_STREQ(number->getText(), "99");
    digits.pane = nullptr;

    auto* gauge = dynamic_cast<GaugePane*>(pane("meter"));
    ASSERT_NE(gauge, nullptr);
    menu::MenuGaugeDrawObject meter;
    const u8 record[80] = {}; // no scroll steps
    meter.record = record;
    meter.pane = gauge;
    meter.percent = 40;
    meter.Update();
    EXPECT_EQ(gauge->percent, 40.0f);
    meter.pane = nullptr;
}

// A list's items copy their children from the templates beside the list, also when the
// window's root does not reach them (a list inside a parts pane keeps its templates in the
// parts layout).
TEST(MenuListTemplates, ItemsCopyTheTemplatesBesideTheListEvenOutOfTheRootsReach) {
    kivo::test::LayoutTextTree layout{16u << 20, "menu-list-templates"};
    ASSERT_EQ(layout.build("root 1 r size 1920 1080\n"
                           "  group 2 elsewhere size 10 10\n"
                           "  group 3 column size 704 88\n"
                           "    group 4 templates pos -2000 0 size 88 88\n"
                           "      image 22 icon size 56 56 hidden\n"
                           "    list 5 cells size 176 88 grid 1 2 cell 88 88\n"
                           "      image 22 icon size 56 56\n"),
              "");
    auto* list = dynamic_cast<ListPane*>(layout.pane("cells"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItemCount(), 2u);
    PaneBase* cellIcon = list->getItem(1)->getFirstChild();
    ASSERT_NE(cellIcon, nullptr);
    ASSERT_EQ(cellIcon->getParam()->getData().hidden, 0);

    for (const char* rootName : {"r", "elsewhere"}) {
        cellIcon->getParam()->getData().hidden = 0;
        menu::MenuDrawObjectList objects;
        objects.root = std::strcmp(rootName, "r") == 0 ? layout.tree : layout.pane(rootName);
        ASSERT_NE(objects.root, nullptr);
        menu::MenuListDrawObject holder;
        holder.pane = list;
        holder.list = &objects;
        holder.CopyItemChildFromTemplate(1, 0xDD);
        EXPECT_EQ(cellIcon->getParam()->getData().hidden, 1) << "the template's hidden state, root " << rootName;
        holder.pane = nullptr;
        holder.list = nullptr;
        objects.root = nullptr;
    }
}

} // namespace
