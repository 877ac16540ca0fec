// Pane trees built from parameter blocks: ids, name hashes, state sizes, left-out subtrees.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ks/lyt/TextPane.h"
#include "ks/lyt/GaugePane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "ks/lyt/TextPaneInitializer.h"
#include "support/RegisteredPool.h"

namespace {

using namespace ks::lyt;

class PaneTreeTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{8u << 20, "pane-test"};
    RootParam* root = RootParam::create(pool.get());

    ~PaneTreeTest() override { RootParam::destroy(root); }

    PaneParamBase* add(PaneParamBase* parent, PaneType type, u32 serial) {
        PaneParamBase* b = parent->addChild(static_cast<u32>(type));
        b->getData().serial = serial;
        return b;
    }
    RootPane* build(u8 state = 0) { return RootPane::create({root, pool.get(), state}); }
};

TEST_F(PaneTreeTest, IdCounterAndNameHashesFollowThePanePaths) {
    add(root, PaneType::Group, 12);
    auto* parts = static_cast<PartsParam*>(add(root, PaneType::Parts, 7));
    PaneParamBase* inside = add(parts->getContentRoot(), PaneType::Image, 3);
    PaneParamBase* outside = add(root, PaneType::Group, 40);
    PaneParamBase* nested = add(outside, PaneType::Image, 3);

    RootPane* pane = build();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(root->getIdCounter(), 41u);
    pane->initializePostConstruction();
    EXPECT_EQ(root->getFirstChild()->hashId, 0x4F5344CDu); // "12"
    EXPECT_EQ(inside->hashId, 0x5C960A8Au);                // "7_3"
    EXPECT_EQ(nested->hashId, 0x6DD28E9Bu);                // "3"
    EXPECT_EQ(parts->templateHashId, parts->hashId);
    EXPECT_EQ(root->hashId, 0u);
    EXPECT_EQ(pane->getHashes().getCount(), 5u);

    // A second pass finds every pane named and changes nothing.
    pane->initializePostConstruction();
    EXPECT_EQ(pane->getHashes().getCount(), 5u);
    EXPECT_EQ(inside->hashId, 0x5C960A8Au);
    pane->finalize();
    RootPane::destroy(pane);
}

TEST_F(PaneTreeTest, LongPathsAreHashedWhole) {
    PaneIdPath path{1000000000u, nullptr};
    PaneIdPath frames[40];
    const PaneIdPath* outer = &path;
    std::string text = "1000000000";
    for (u32 i = 0; i < 40; ++i) {
        frames[i] = {2000000000u + i, outer};
        outer = &frames[i];
        text += "_" + std::to_string(2000000000u + i);
    }
    ASSERT_GT(text.size(), 132u);
    const u32 expected = static_cast<u32>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    EXPECT_EQ(hashPaneIdPath(outer), expected);
    EXPECT_EQ(hashPaneIdPath(nullptr), 0u);
}

TEST_F(PaneTreeTest, StateIndexSetsSizesAndTheEnabledFlag) {
    PaneParamBase* block = add(root, PaneType::Group, 2);
    block->getData().size[0] = 50.0f;
    block->getData().stateOverrideCount = 0;
    RootPane* pane = build(3);
    PaneBase* child = pane->getFirstChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getState(), 3);
    EXPECT_FLOAT_EQ(block->currentSize[0], 50.0f);
    EXPECT_NE(child->getFlags() & PaneBase::FlagStateEnabled, 0u);
    EXPECT_NE(child->getFlags() & PaneBase::FlagActive, 0u);
    pane->setState(40); // no state entry; the mask's bit 40 mod 32 is set
    EXPECT_EQ(child->getState(), 40);
    EXPECT_FLOAT_EQ(block->currentSize[0], 50.0f);
    EXPECT_NE(child->getFlags() & PaneBase::FlagStateEnabled, 0u);
    pane->finalize();
    RootPane::destroy(pane);
}

TEST_F(PaneTreeTest, ExcludedRecordsLeaveTheirSubtreesOut) {
    PaneParamBase* gone = add(root, PaneType::Group, 2);
    add(gone, PaneType::Image, 3);
    gone->getData().excluded = 1;
    PaneParamBase* kept = add(root, PaneType::Group, 4);
    kept->getData().flags |= 0x2000;
    add(kept, PaneType::Image, 5);
    RootPane* pane = build();
    ASSERT_EQ(pane->getChildCount(), 1u);
    EXPECT_EQ(pane->getFirstChild()->getParam(), kept);
    EXPECT_EQ(pane->getFirstChild()->getFlags() & PaneBase::FlagActive, 0u);
    EXPECT_EQ(pane->getFirstChild()->getChildCount(), 1u);
    EXPECT_EQ(kept->getFirstChild()->getParent(), kept);
    pane->finalize();
    RootPane::destroy(pane);

    root->getData().excluded = 1;
    pane = build();
    EXPECT_EQ(pane->getChildCount(), 0u);
    RootPane::destroy(pane);
}

class RecordingInitializer : public TextPaneInitializer {
public:
    void registerTextPane(PaneBase* p) override { live.push_back(p); }
    void unregisterTextPane(PaneBase* p) override { std::erase(live, p); }
    std::vector<PaneBase*> live;
};

TEST_F(PaneTreeTest, TextKindsTakeTextNumbersAndTextPanesReachTheHook) {
    add(root, PaneType::Text, 2);
    add(root, PaneType::Numeric, 3);
    add(root, PaneType::Gauge, 4);
    add(root, PaneType::Image, 5);
    Sys sys;
    RecordingInitializer hook;
    sys.setTextPaneInitializer(&hook);

    RootPane* pane = build();
    ASSERT_EQ(pane->getChildCount(), 4u);
    auto* text = dynamic_cast<TextPane*>(pane->getFirstChild());
    ASSERT_NE(text, nullptr);
    auto* number = dynamic_cast<NumericPane*>(text->getNext());
    auto* gauge = number != nullptr ? dynamic_cast<GaugePane*>(number->getNext()) : nullptr;
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(number->getValue(), -1);
    EXPECT_EQ(gauge->percent, 100.0f);
    EXPECT_EQ(hook.live, std::vector<PaneBase*>{text});

    // The text counter serves text panes only; numeric panes and gauges count on their own.
    const u8 afterText = takeTextNumber();
    EXPECT_EQ(afterText, text->getTextNumber() % 254 + 1);
    u8 last = afterText;
    bool wrapped = false;
    for (int i = 0; i < 300; ++i) {
        const u8 n = takeTextNumber();
        ASSERT_EQ(n, last % 254 + 1);
        ASSERT_NE(n, 0);
        wrapped |= n == 1;
        last = n;
    }
    EXPECT_TRUE(wrapped);

    pane->finalize();
    RootPane::destroy(pane);
    EXPECT_TRUE(hook.live.empty());
    sys.setTextPaneInitializer(nullptr);
}

TEST_F(PaneTreeTest, FindChildPaneByNameSearchesDescendantsInPreOrder) {
    auto name = [](PaneParamBase* b, const char* n) {
        std::snprintf(b->getData().name, sizeof b->getData().name, "%s", n);
        return b;
    };
    PaneParamBase* self = name(add(root, PaneType::Group, 2), "self");
    PaneParamBase* first = name(add(self, PaneType::Group, 3), "first");
    PaneParamBase* deep = name(add(first, PaneType::Image, 4), "twin");
    name(add(self, PaneType::Image, 5), "twin");
    name(add(self, PaneType::Group, 6), "last");
    RootPane* pane = build();
    PaneBase* s = pane->getFirstChild();
    ASSERT_NE(s, nullptr);

    // The pane itself is never a candidate.
    EXPECT_FALSE(s->findChildPaneByName("self").found);
    // A child's own children come before the child's next sibling.
    const PaneBase::FoundPane twin = s->findChildPaneByName("twin");
    ASSERT_TRUE(twin.found);
    EXPECT_EQ(twin.pane->getParam(), deep);
    EXPECT_EQ(s->findChildPaneByName("last").pane->getParam()->getData().serial, 6u);
    EXPECT_FALSE(s->findChildPaneByName("missing").found);
    EXPECT_FALSE(s->findChildPaneByName("twin").pane->getFirstChild() != nullptr);
    (void)first;

    pane->finalize();
    RootPane::destroy(pane);
}

} // namespace
