// The pane base: update and draw walks, depth, states, look-ups and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/lyt/LytRenderer.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "support/LayoutEntry.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;

class PaneBaseTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{8u << 20, "pane-base"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;

    ~PaneBaseTest() override {
        if (tree != nullptr) {
            tree->finalize();
            RootPane::destroy(tree);
        }
        RootParam::destroy(root);
    }
    PaneParamBase* add(PaneParamBase* parent, PaneType type, const char* name, f32 x = 0.0f, f32 y = 0.0f) {
        PaneParamBase* b = parent->addChild(static_cast<u32>(type));
        std::strcpy(b->getData().name, name);
        b->getData().position[0] = x;
        b->getData().position[1] = y;
        return b;
    }
    RootPane* build(u8 state = 0) {
        tree = RootPane::create({root, pool.get(), state});
        tree->initializePostConstruction();
        return tree;
    }
    void update() {
        UpdateContext c;
        tree->update(c);
    }
    PaneBase* find(const char* name) { return tree->getChildPaneAll(name); }
};

TEST_F(PaneBaseTest, NewPanesStartDetachedWithTheirDefaults) {
    PaneBase* p = createPane(4, pool.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getFlags(), 0x69u);
    EXPECT_EQ(p->getState(), 255);
    EXPECT_EQ(p->getParam(), nullptr);
    EXPECT_EQ(p->getOwner(), nullptr);
    EXPECT_EQ(createPane(0, pool.get()), nullptr);
    EXPECT_EQ(createPane(13, pool.get()), nullptr);
    p->~PaneBase();
    pool->free(p);
    // Bound panes answer their kind.
    add(root, PaneType::Image, "img");
    build();
    EXPECT_EQ(find("img")->getType(), 1u);
    EXPECT_STREQ(find("img")->getTypeName(), "image");
    EXPECT_STREQ(tree->getTypeName(), "root");
}

TEST_F(PaneBaseTest, ChildrenFollowTheirParentsTransform) {
    PaneParamBase* a = add(root, PaneType::Group, "a", 10.0f, 20.0f);
    a->getData().rotation = 90.0f;
    a->getData().originX = 1;
    a->getData().size[0] = 40.0f;
    PaneParamBase* b = add(a, PaneType::Image, "b");
    PaneParamBase* c = add(a, PaneType::Image, "c", 5.0f, 0.0f);
    build();
    update();
    // At (0,0) under a rotated parent: the parent's position plus its origin offset turned.
    EXPECT_NEAR(b->globalPosition[0], 10.0f, 1e-4f);
    EXPECT_NEAR(b->globalPosition[1], 20.0f - 20.0f, 1e-4f);
    EXPECT_NEAR(b->globalRotation, 90.0f, 1e-4f);
    // (5,0) turned by 90 degrees becomes (0,5).
    EXPECT_NEAR(c->globalPosition[0], 10.0f, 1e-4f);
    EXPECT_NEAR(c->globalPosition[1], 5.0f, 1e-4f);
    EXPECT_TRUE(find("b")->isTransformValid());
}

TEST_F(PaneBaseTest, RotationsBelowAHundredThousandthOfADegreeAreNotTurned) {
    PaneParamBase* a = add(root, PaneType::Group, "a", 10.0f, 0.0f);
    PaneParamBase* b = add(a, PaneType::Image, "b", 5.0f, 0.0f);
    build();
    struct Case {
        f32 degrees;
        bool turned;
    };
    const Case cases[] = {{0.000009f, false}, {-0.000009f, false}, {0.00002f, true}, {-0.00002f, true}};
    for (const Case& c : cases) {
        a->getData().rotation = c.degrees;
        update();
        // Any sine at all lifts the child off the parent's line.
        if (c.turned) {
            EXPECT_NE(b->globalPosition[1], 0.0f) << c.degrees;
            EXPECT_NEAR(b->globalPosition[0], 15.0f, 1e-3f) << c.degrees;
        } else {
            EXPECT_EQ(b->globalPosition[1], 0.0f) << c.degrees;
            EXPECT_EQ(b->globalPosition[0], 15.0f) << c.degrees;
        }
        EXPECT_EQ(lytDrawRotation(c.degrees) != 0.0f, c.turned) << c.degrees;
    }
}

TEST_F(PaneBaseTest, ScreenRectanglesAreInPixelsOfTheRootsScale) {
    PaneParamBase* p = add(root, PaneType::Image, "p", 10.0f, 20.0f);
    p->getData().size[0] = 100.0f;
    p->getData().size[1] = 50.0f;
    build();
    tree->pixelsPerUnit[0] = tree->pixelsPerUnit[1] = 4.0f;
    update();
    const i32* r = find("p")->getScreenRect();
    EXPECT_EQ(r[0], 40);
    EXPECT_EQ(r[1], 80);
    EXPECT_EQ(r[2], 400);
    EXPECT_EQ(r[3], 200);
    EXPECT_TRUE(find("p")->isInArea());
    // Off the layout space entirely: not in the area.
    p->getData().position[0] = 5000.0f;
    update();
    EXPECT_FALSE(find("p")->isInArea());
}

TEST_F(PaneBaseTest, SiblingsStepTheDepthByTheParentsWholeDescendantCount) {
    PaneParamBase* parent = add(root, PaneType::Group, "parent");
    PaneParamBase* a = add(parent, PaneType::Group, "a");
    add(a, PaneType::Image, "a1");
    add(a, PaneType::Image, "a2");
    add(a, PaneType::Image, "a3");
    add(parent, PaneType::Image, "b");
    build();
    update();
    EXPECT_EQ(find("parent")->countDescendants(), 5u);
    EXPECT_FLOAT_EQ(find("b")->getDepth(), find("a")->getDepth() + 6.0f);
    EXPECT_FLOAT_EQ(find("a")->getDepth(), find("parent")->getDepth() + 1.0f);
    // A depth offset raises the step; flag 0x400 keeps the parent's depth.
    a->depthOffset = 2.5f;
    find("b")->setFlags(find("b")->getFlags() | PaneBase::FlagKeepDepth);
    update();
    EXPECT_FLOAT_EQ(find("a")->getDepth(), find("parent")->getDepth() + 3.5f);
    EXPECT_FLOAT_EQ(find("b")->getDepth(), find("parent")->getDepth() + 6.0f);
    // The kept count follows the tree.
    find("a")->destroyChildren();
    EXPECT_EQ(find("parent")->countDescendants(), 2u);
    EXPECT_EQ(tree->countDescendants(), 3u);
    update();
    EXPECT_FLOAT_EQ(find("b")->getDepth(), find("parent")->getDepth() + 3.0f); // 2 descendants + 1
}

TEST_F(PaneBaseTest, HiddenSubtreesStopAndResumeWithoutReinitialising) {
    PaneParamBase* a = add(root, PaneType::Group, "a", 10.0f, 0.0f);
    PaneParamBase* b = add(a, PaneType::Image, "b", 5.0f, 0.0f);
    build();
    update();
    PaneBase* paneA = find("a");
    PaneBase* paneB = find("b");
    EXPECT_FLOAT_EQ(b->globalPosition[0], 15.0f);
    a->getData().hidden = 1;
    a->getData().position[0] = 100.0f;
    update();
    tree->draw(DrawContext{});
    EXPECT_FLOAT_EQ(a->globalPosition[0], 10.0f);
    EXPECT_FLOAT_EQ(b->globalPosition[0], 15.0f);
    EXPECT_EQ(paneA->getDrawListCount(), 0u) << "a hidden pane draws no children";
    EXPECT_EQ(tree->getDrawListCount(), 1u);
    a->getData().hidden = 0;
    update();
    tree->draw(DrawContext{});
    EXPECT_EQ(find("a"), paneA);
    EXPECT_EQ(find("b"), paneB);
    EXPECT_FLOAT_EQ(b->globalPosition[0], 105.0f);
    EXPECT_EQ(paneA->getDrawListCount(), 1u);
    // An inactive pane (record bit 13 or 14) is not updated either.
    paneA->setFlags(paneA->getFlags() & ~PaneBase::FlagActive);
    a->getData().position[0] = 0.0f;
    update();
    EXPECT_FLOAT_EQ(a->globalPosition[0], 100.0f);
}

TEST_F(PaneBaseTest, ADisabledStateStopsTheUpdate) {
    kivo::tools::LayoutDesc desc;
    kivo::tools::LayoutPane g;
    g.kind = 4;
    g.id = 2;
    g.name = "g";
    g.position[0] = 7.0f;
    kivo::tools::LayoutStateOffset off;
    off.state = 3;
    off.enabled = 0;
    kivo::tools::LayoutStateOffset moved;
    moved.state = 1;
    moved.offset[1] = 30.0f;
    moved.sizeDelta[0] = 10.0f;
    g.states = {off, moved};
    desc.root.children.push_back(g);
    const kivo::tools::Bytes entry = kivo::tools::buildLayoutEntry(desc);
    ASSERT_EQ(kivo::test::loadLayoutEntry(root, entry).failed, 0);
    PaneParamBase* block = root->getFirstChild();
    build(1);
    update();
    EXPECT_FLOAT_EQ(block->globalPosition[1], 30.0f) << "state 1's offset";
    EXPECT_FLOAT_EQ(block->currentSize[0], 110.0f);
    tree->setState(3);
    EXPECT_EQ(find("g")->getFlags() & PaneBase::FlagStateEnabled, 0u);
    block->getData().position[0] = 50.0f;
    update();
    EXPECT_FLOAT_EQ(block->globalPosition[0], 7.0f);
    tree->setState(0);
    EXPECT_FLOAT_EQ(block->currentSize[0], 100.0f);
    update();
    EXPECT_FLOAT_EQ(block->globalPosition[0], 50.0f);
    EXPECT_FLOAT_EQ(block->globalPosition[1], 0.0f);
}

TEST_F(PaneBaseTest, AMaskedPaneKeepsItsLastTransformColourAndRectangle) {
    kivo::tools::LayoutDesc desc;
    kivo::tools::LayoutPane g;
    g.kind = 4;
    g.id = 2;
    g.name = "g";
    g.position[0] = 7.0f;
    kivo::tools::LayoutStateOffset off;
    off.state = 3;
    off.enabled = 0;
    g.states = {off};
    kivo::tools::LayoutPane c;
    c.kind = 1;
    c.id = 3;
    c.name = "c";
    c.position[0] = 1.0f;
    g.children.push_back(c);
    desc.root.children.push_back(g);
    const kivo::tools::Bytes entry = kivo::tools::buildLayoutEntry(desc);
    ASSERT_EQ(kivo::test::loadLayoutEntry(root, entry).failed, 0);
    PaneParamBase* gb = root->getFirstChild();
    PaneParamBase* cb = gb->getFirstChild();
    build(0);
    update();
    PaneBase* gp = find("g");
    const f32 rect[4] = {gp->getLayoutRect()[0], gp->getLayoutRect()[1], gp->getLayoutRect()[2],
                         gp->getLayoutRect()[3]};
    EXPECT_FLOAT_EQ(cb->globalPosition[0], 8.0f);
    gb->getData().size[0] = 10.0f;
    tree->setState(3);
    gb->getData().position[0] = 50.0f;
    gb->getData().color[0] = 0.25f;
    cb->getData().position[0] = 2.0f;
    update();
    EXPECT_FLOAT_EQ(gb->globalPosition[0], 7.0f);
    EXPECT_FLOAT_EQ(gb->globalColor[0], 1.0f);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(gp->getLayoutRect()[i], rect[i]) << i;
    EXPECT_FLOAT_EQ(cb->globalPosition[0], 8.0f) << "the children wait with their parent";
    tree->setState(0);
    update();
    EXPECT_FLOAT_EQ(gb->globalPosition[0], 50.0f);
    EXPECT_FLOAT_EQ(gb->globalColor[0], 0.25f);
    EXPECT_FLOAT_EQ(cb->globalPosition[0], 52.0f);
}

TEST_F(PaneBaseTest, ChildrenDrawInAStableOrderOfTheirDepthOffsets) {
    const f32 offsets[] = {2.0f, 0.0f, 2.0f, 1.0f, 0.0f};
    const char* names[] = {"p0", "p1", "p2", "p3", "p4"};
    for (u32 i = 0; i < 5; ++i)
        add(root, PaneType::Image, names[i])->depthOffset = offsets[i];
    build();
    update();
    tree->draw(DrawContext{});
    ASSERT_EQ(tree->getDrawListCount(), 5u);
    std::string order;
    for (u32 i = 0; i < 5; ++i)
        order += tree->getDrawList()[i]->getParam()->getData().name;
    EXPECT_EQ(order, "p1p4p3p0p2");
}

TEST_F(PaneBaseTest, LookUpsSearchTheDescendantsOnly) {
    std::strcpy(root->getData().name, "same");
    PaneParamBase* a = add(root, PaneType::Group, "a");
    PaneParamBase* inner = add(a, PaneType::Image, "same");
    build();
    EXPECT_EQ(tree->getChildPaneAll("same")->getParam(), inner);
    EXPECT_EQ(find("a")->getChildPaneAll("a"), nullptr) << "never the pane itself";
    EXPECT_EQ(tree->getChildPaneAll("missing"), nullptr);
    EXPECT_EQ(tree->getChildPaneAll(""), nullptr);
    EXPECT_EQ(tree->getChildPaneAllByHashId(inner->hashId)->getParam(), inner);
    EXPECT_EQ(tree->getChildFromAllByHashId(a->hashId)->getParam(), a);
    EXPECT_EQ(find("a")->getChildFromAllByHashId(a->hashId), nullptr);
    EXPECT_EQ(tree->findChildBySerial(inner->getData().serial)->getParam(), inner);
    EXPECT_EQ(tree->getDescendantByIndex(1)->getParam(), inner);
    EXPECT_EQ(tree->getDescendantByIndex(2), nullptr);
    // A template id answers the id look-up, not the hash-only one.
    inner->templateHashId = 0xABCD;
    EXPECT_EQ(tree->getChildPaneAllByHashId(0xABCD)->getParam(), inner);
    EXPECT_EQ(tree->getChildFromAllByHashId(0xABCD), nullptr);
}

TEST_F(PaneBaseTest, CopiesStopAtTheShorterChildList) {
    PaneParamBase* src = add(root, PaneType::Group, "src");
    add(src, PaneType::Image, "s1")->getData().userWord = 11;
    add(src, PaneType::Image, "s2")->getData().userWord = 12;
    PaneParamBase* dst = add(root, PaneType::Group, "dst");
    add(dst, PaneType::Image, "d1");
    build();
    PaneBase* s = find("src");
    PaneBase* d = find("dst");
    s->extraColor[0] = 0.5f;
    std::strcpy(src->getData().userText, "copied");
    d->copyFrom(*s, 0xFFFFFFFFu);
    EXPECT_EQ(d->getChildPaneAll("d1")->getParam()->getData().userWord, 11);
    EXPECT_STREQ(dst->getData().userText, "copied");
    EXPECT_FLOAT_EQ(d->extraColor[0], 0.5f);
    EXPECT_EQ(dst->templateHashId, src->hashId);
    EXPECT_FALSE(d->isTransformValid());
    // The other way round the second source child keeps its value.
    find("d1")->getParam()->getData().userWord = 99;
    s->copyFrom(*d, 0xFFFFFFFFu);
    EXPECT_EQ(find("s1")->getParam()->getData().userWord, 99);
    EXPECT_EQ(find("s2")->getParam()->getData().userWord, 12);
}

TEST_F(PaneBaseTest, CopiesTakeTheSourcesAnimationList) {
    PaneParamBase* src = add(root, PaneType::Image, "src");
    PaneParamBase* dst = add(root, PaneType::Image, "dst");
    ASSERT_NE(src->addAnimation("in", 1, 10.0f, 0), nullptr);
    PaneAnimation* out = src->addAnimation("out", 2, 20.0f, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(src->findOrCreateTrack(*out, 0, 0, 2), nullptr);
    ASSERT_NE(dst->addAnimation("in", 1, 5.0f, 0), nullptr);
    build();
    find("dst")->copyFrom(*find("src"), 0);
    std::vector<i32> keys;
    for (const PaneAnimation* a = dst->getFirstAnimation(); a != nullptr; a = a->next)
        keys.push_back(a->key);
    EXPECT_EQ(keys, (std::vector<i32>{1, 2}));
    EXPECT_FLOAT_EQ(dst->getFirstAnimation()->length, 5.0f) << "one it had stays: panes may be playing it";
    ASSERT_NE(dst->getFirstAnimation()->next->firstTrack, nullptr);
    EXPECT_EQ(dst->getFirstAnimation()->next->firstTrack->keyCount, 2u);
    EXPECT_NE(dst->getFirstAnimation()->next->firstTrack->keys, out->firstTrack->keys) << "the keys are its own";
}

// A root copies its record (keeping its serial) and its pane values but not its extra colour,
// then copies its children pairwise; the parameter tree under it stays.
TEST_F(PaneBaseTest, RootCopiesTakeTheRecordButKeepTheirSerialAndBlocks) {
    add(add(root, PaneType::Group, "g"), PaneType::Image, "img");
    root->getData().serial = 3;
    build();
    RootParam* other = RootParam::create(pool.get());
    other->getData().serial = 9;
    other->getData().userWord = 42;
    other->getData().hidden = 1;
    std::strcpy(other->getData().userText, "other");
    add(add(other, PaneType::Group, "g"), PaneType::Image, "img")->getData().userWord = 8;
    RootPane* source = RootPane::create({other, pool.get(), 0});
    source->initializePostConstruction();
    source->extraColor[1] = 0.25f;
    const PaneParamBase* groupBlock = root->getFirstChild();
    tree->copyFrom(*source, 0xFFFFFFFFu);
    EXPECT_EQ(root->getData().serial, 3u);
    EXPECT_EQ(root->getData().userWord, 42);
    EXPECT_EQ(root->getData().hidden, 1);
    EXPECT_STREQ(root->getData().userText, "other");
    EXPECT_EQ(root->templateHashId, other->hashId);
    EXPECT_FLOAT_EQ(tree->extraColor[1], 1.0f);
    EXPECT_EQ(root->getFirstChild(), groupBlock);
    EXPECT_EQ(find("img")->getParam()->getData().userWord, 8);
    source->finalize();
    RootPane::destroy(source);
    RootParam::destroy(other);
}

} // namespace
