// The menus' pane helpers over a layout from the layout writer: numbers, sliders, scroll bars
// and list items.
#include <gtest/gtest.h>

#include <cstring>

#include "kivo/framework/MenuPaneHelpers.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"
#include "ks/lyt/Sys.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
namespace menu = Kivo::Framework;

class MenuPaneHelpersTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{16u << 20, "menu-pane-helpers"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;
    ResponseManager responses;
    Factory factory;
    kivo::tools::Bytes entry;

    MenuPaneHelpersTest() {
        factory.setPool(pool.get());
        kivo::tools::LayoutDesc desc;
        std::string error;
        EXPECT_TRUE(kivo::tools::parseLayoutText("root 1 r size 1920 1080\n"
                                                 "  numeric 2 number size 200 64 digits 3 cell 48 64\n"
                                                 "  slider 3 volume size 300 40 knob 20 20 range 0 10 4\n"
                                                 "  scroll 4 bar size 20 200 axis 40 200 400 0\n"
                                                 "  scroll 5 still size 20 200 axis 40 400 200 0\n"
                                                 "  list 6 rows size 300 120 grid 4 1 cell 300 30\n"
                                                 "    image 7 face size 300 30\n",
                                                 desc, error))
            << error;
        entry = kivo::tools::buildLayoutEntry(desc);
        ParamStreamContext c;
        c.base = c.cursor = entry.data() + kLayoutEntryHeaderSize;
        c.end = entry.data() + entry.size();
        c.root = root;
        root->load(c);
        EXPECT_EQ(c.failed, 0);
        tree = RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
    }
    ~MenuPaneHelpersTest() override {
        tree->finalize();
        RootPane::destroy(tree);
        RootParam::destroy(root);
    }
    PaneBase* pane(const char* name) { return tree->findChildPaneByName(name).pane; }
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

} // namespace
