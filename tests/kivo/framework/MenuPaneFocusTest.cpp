#include "kivo/framework/MenuPaneFocus.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"

using Kivo::Framework::InitPaneFocus;
using Kivo::Framework::PaneFocusRecord;
using ks::lyt::PaneBase;
using ks::lyt::PaneType;

namespace {

class MenuPaneFocusTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (tree != nullptr) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        ks::lyt::RootParam::destroy(root);
    }
    ks::lyt::PaneParamBase* Add(ks::lyt::PaneParamBase* parent, PaneType type, const char* name) {
        ks::lyt::PaneParamBase* b = parent->addChild(static_cast<u32>(type));
        std::strcpy(b->getData().name, name);
        return b;
    }
    // outer list > inner list > item group > button image; a plain group > lone image.
    void Build() {
        ks::lyt::PaneParamBase* outer = Add(root, PaneType::List, "outer");
        ks::lyt::PaneParamBase* inner = Add(outer, PaneType::List, "inner");
        ks::lyt::PaneParamBase* item = Add(inner, PaneType::Group, "item");
        Add(item, PaneType::Image, "button");
        Add(Add(root, PaneType::Group, "plain"), PaneType::Image, "lone");
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
    }
    PaneBase* Pane(const char* name) { return tree->getChildPaneAll(name); }
    static void SetStateEnabled(PaneBase* p, bool on) {
        const u32 f = p->getFlags() & ~PaneBase::FlagStateEnabled;
        p->setFlags(on ? f | PaneBase::FlagStateEnabled : f);
    }

    kivo::test::RegisteredPool pool{2u << 20, "pane focus"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::RootPane* tree = nullptr;
};

TEST_F(MenuPaneFocusTest, RecordsThePaneAndItsNearestListThatTakesStates) {
    Build();
    PaneBase* outer = Pane("outer");
    PaneBase* inner = Pane("inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    struct Case {
        const char* pane;
        bool outerOn, innerOn;
        PaneBase* list;
    };
    const Case cases[] = {
        {"button", true, true, inner},
        {"button", true, false, outer}, // the inner list takes no states: passed over
        {"button", false, false, nullptr},
        {"item", false, true, inner},
        {"inner", true, true, outer}, // never the pane itself
        {"lone", true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane);
        SetStateEnabled(outer, c.outerOn);
        SetStateEnabled(inner, c.innerOn);
        PaneFocusRecord record;
        InitPaneFocus(record, true, Pane(c.pane), 7);
        EXPECT_EQ(record.pane, Pane(c.pane));
        EXPECT_EQ(record.value, 7);
        EXPECT_EQ(record.valid, 1);
        EXPECT_EQ(record.list, c.list);
    }
}

TEST_F(MenuPaneFocusTest, WithoutEnableOrPaneTheRecordIsOnlyCleared) {
    Build();
    SetStateEnabled(Pane("inner"), true);
    PaneFocusRecord record;
    InitPaneFocus(record, true, Pane("button"), 3);
    InitPaneFocus(record, false, Pane("button"), 3);
    EXPECT_EQ(record.pane, nullptr);
    EXPECT_EQ(record.list, nullptr);
    EXPECT_EQ(record.value, 0);
    EXPECT_EQ(record.valid, 0);
    InitPaneFocus(record, true, nullptr, 3);
    EXPECT_EQ(record.valid, 0);
}

} // namespace
