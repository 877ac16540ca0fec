// Pane base operations: the input callbacks of the response events, hit shapes, offsets set by
// program code and animation lengths by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ks/lyt/HitShape.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/Sys.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;

class PaneOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sys.setup(2, 4096, pool.get())); }
    void TearDown() override { delete inst; }
    PaneBase* make(const std::string& text, const char* pane) {
        kivo::tools::LayoutDesc desc;
        std::string error;
        EXPECT_TRUE(kivo::tools::parseLayoutText(text, desc, error)) << error;
        archive = kivo::tools::buildLayoutArchive("t.lyt", desc);
        InstanceDesc d;
        d.data = archive.data();
        d.size = archive.size();
        inst = Instance::create(d, -1);
        return inst->getRootPane()->getChildPaneAll(pane);
    }

    kivo::test::RegisteredPool pool{16u << 20, "lyt-ops"};
    Sys sys;
    ResponseManager responses{pool.get()};
    kivo::tools::Bytes archive;
    Instance* inst = nullptr;
};

TEST_F(PaneOperationsTest, ResponseEventsRunTheCallbacksWithTheirWords) {
    PaneBase* p = make("root 1 r\n  group 2 item\n", "item");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> calls;
    auto record = [&](const char* what) {
        return [&calls, what, p](unsigned long a, unsigned long b) {
            calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " pressed " +
                            std::to_string(p->pressed));
        };
    };
    p->onPushCallback = {record("push"), {3, 7}};
    p->onDecideCallback = {record("decide"), {4, 0}};
    p->onSelectCallback = {record("select"), {5, 0}};
    p->onLeaveCallback = {record("leave"), {6, 0}};
    PointerEvent e;
    p->onPointerDown(e, 0, 0);
    p->onPointerUp(e, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"push 3 7 pressed 1", "push 3 7 pressed 0"}));

    // Pressed with the flag set, a decide is dropped; after the release it runs.
    calls.clear();
    p->setFlags(p->getFlags() | PaneBase::FlagIgnoreDecideWhilePressed);
    p->onPointerDown(e, 0, 0);
    p->onDecide(e, 0, 0);
    p->onPointerUp(e, 0, 0);
    p->onDecide(e, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"push 3 7 pressed 1", "push 3 7 pressed 0", "decide 4 0 pressed 0"}));

    // Neither during a drag nor for a suppressed event.
    calls.clear();
    responses.dragTimer = 1.0f;
    responses.dragActive = 1;
    responses.dragDistance = 10.5f;
    p->onDecide(e, 0, 0);
    responses.dragDistance = 10.0f;
    p->onDecide(e, 0, 0);
    PointerEvent suppressed;
    suppressed.eventFlag = 1;
    p->onDecide(suppressed, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"decide 4 0 pressed 0"}));

    calls.clear();
    ASSERT_TRUE(responses.addHovered(p));
    p->onHoverIn(e, 0, 0);
    EXPECT_EQ(p->hovered, 1);
    p->onHoverOut(e, 0, 0);
    EXPECT_EQ(p->hovered, 0);
    EXPECT_FALSE(responses.isHovered(p)) << "the hovered list forgets it";
    EXPECT_EQ(calls, (std::vector<std::string>{"select 5 0 pressed 0", "leave 6 0 pressed 0"}));

    // Without callbacks only the bytes change.
    PaneBase* bare = inst->getRootPane();
    bare->onPointerDown(e, 0, 0);
    EXPECT_EQ(bare->pressed, 1);
}

TEST(HitShapeTest, ShapesWithTheirMargins) {
    HitShape circle;
    circle.kind = HitShape::Circle;
    circle.values[0] = 50.0f;
    circle.values[1] = 50.0f;
    circle.values[2] = 10.0f;
    HitShape rect;
    rect.values[0] = 10.0f, rect.values[1] = 20.0f, rect.values[2] = 110.0f, rect.values[3] = 70.0f;
    HitShape quad;
    quad.kind = HitShape::Quadrilateral;
    const f32 corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::memcpy(quad.corners, corners, sizeof corners);
    HitShape other;
    other.kind = 3;
    struct Case {
        const HitShape* shape;
        f32 x, y, margin;
        bool inside;
        const char* why;
    } cases[] = {
        {&circle, 60.0f, 50.0f, 0.0f, true, "on the circle"},
        {&circle, 61.0f, 50.0f, 0.0f, false, "outside the radius"},
        {&circle, 62.0f, 50.0f, 2.0f, true, "radius + margin 2"},
        {&circle, 62.1f, 50.0f, 2.0f, false, "beyond radius + 2"},
        {&rect, 10.0f, 70.0f, 0.0f, true, "edges are inside"},
        {&rect, 9.0f, 30.0f, 0.0f, false, "left of it"},
        {&rect, 9.0f, 30.0f, 1.0f, true, "within the margin"},
        {&rect, NAN, 30.0f, 0.0f, false, "NaN"},
        {&quad, 5.0f, 5.0f, 0.0f, true, "inside the square"},
        {&quad, 11.0f, 5.0f, 0.0f, false, "right of the square"},
        {&other, 0.0f, 0.0f, 0.0f, false, "an unknown kind"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTest(*c.shape, c.x, c.y, c.margin, c.margin), c.inside) << c.why;
    circle.margin[0] = 2.0f;
    EXPECT_TRUE(hitTest(circle, 62.0f, 50.0f)) << "the shape's own margin";
}

TEST_F(PaneOperationsTest, OffsetsMovePanesAndAnimationLengthsChangeByName) {
    PaneBase* p = make("root 1 r\n"
                       "  group 2 box pos 10 20 anim open 30 1 1 track 7 0,0 1,10\n"
                       "    group 3 inner anim open 20 2 0 track 7 0,0 1,5\n",
                       "box");
    ASSERT_NE(p, nullptr);
    inst->update(1.0f);
    EXPECT_TRUE(p->isTransformValid());
    const f32 same[2] = {0.0f, 0.0f};
    p->setOffset(same);
    EXPECT_TRUE(p->isTransformValid()) << "an unchanged offset keeps the transform";
    const f32 moved[2] = {5.0f, -5.0f};
    p->setOffset(moved);
    EXPECT_FALSE(p->isTransformValid());
    inst->update(1.0f);
    EXPECT_FLOAT_EQ(p->getParam()->globalPosition[1], 15.0f);

    for (int i = 0; i < 10; ++i)
        inst->update(1.0f);
    inst->getRootPane()->setAnimationLength("open", 90.0f);
    EXPECT_FLOAT_EQ(p->getParam()->getFirstAnimation()->length, 90.0f);
    EXPECT_FLOAT_EQ(p->getFirstChild()->getParam()->getFirstAnimation()->length, 90.0f) << "descendants too";
    ASSERT_EQ(p->animState.getCount(), 1u);
    const PaneAnimEntry* e = p->animState.getEntry(0);
    EXPECT_FLOAT_EQ(e->elapsed, 0.0f) << "the running instance starts again";
    EXPECT_FLOAT_EQ(e->remaining, 90.0f);
    inst->getRootPane()->setAnimationLength("missing", 5.0f);
    EXPECT_FLOAT_EQ(p->getParam()->getFirstAnimation()->length, 90.0f);
}

TEST_F(PaneOperationsTest, PartsPanesEmbeddingOneLayoutGiveItsPanesTheirOwnIds) {
    ResourceManager resources{pool.get()};
    kivo::tools::LayoutDesc partsDesc;
    std::string error;
    ASSERT_TRUE(kivo::tools::parseLayoutText("root 1 p\n  image 2 icon size 8 8\n", partsDesc, error)) << error;
    const kivo::tools::Bytes partsArc = kivo::tools::buildLayoutArchive("badge", partsDesc);
    ASSERT_TRUE(resources.addLayoutPartsResource(partsArc.data(), partsArc.size()));
    make("root 1 r\n  parts 5 left parts badge\n  parts 9 right parts badge\n", "left");
    RootPane* root = inst->getRootPane();
    ASSERT_NE(root, nullptr);
    std::vector<u32> ids;
    for (const char* side : {"left", "right"}) {
        auto* parts = static_cast<PartsPane*>(root->getChildPaneAll(side));
        ASSERT_NE(parts, nullptr);
        ASSERT_NE(parts->getContent(), nullptr);
        PaneBase* icon = parts->getContent()->getChildPaneAll("icon");
        ASSERT_NE(icon, nullptr) << side;
        ids.push_back(icon->getParam()->hashId);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], 0u);
}

// A parts pane's walks, counts and index look-ups take its content's panes (not the content's
// root) before its own children; serials stay inside their layout; the state reaches the
// content; ids are named through the content and handed out again in the same order.
TEST_F(PaneOperationsTest, PartsPanesWalkTheirContentBeforeTheirOwnChildren) {
    ResourceManager resources{pool.get()};
    kivo::tools::LayoutDesc partsDesc;
    std::string error;
    ASSERT_TRUE(
        kivo::tools::parseLayoutText("root 1 p\n  image 2 icon size 8 8\n  image 3 star size 8 8\n", partsDesc, error))
        << error;
    const kivo::tools::Bytes partsArc = kivo::tools::buildLayoutArchive("badge", partsDesc);
    ASSERT_TRUE(resources.addLayoutPartsResource(partsArc.data(), partsArc.size()));
    const char* text = "root 1 r\n  parts 5 left parts badge\n    image 6 tag size 4 4\n";
    auto* parts = static_cast<PartsPane*>(make(text, "left"));
    ASSERT_NE(parts, nullptr);
    ASSERT_NE(parts->getContent(), nullptr);
    RootPane* root = inst->getRootPane();
    EXPECT_EQ(parts->countDescendants(), 3u);
    EXPECT_EQ(root->countDescendants(), 4u);
    std::vector<std::string> order;
    parts->traverse([&](PaneBase& p) {
        order.push_back(p.getParam()->getData().name);
        return false;
    });
    EXPECT_EQ(order, (std::vector<std::string>{"icon", "star", "tag"}));
    const char* byIndex[] = {"icon", "star", "tag"};
    for (u32 i = 0; i < 3; ++i) {
        PaneBase* p = parts->getDescendantByIndex(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->getParam()->getData().name, byIndex[i]);
    }
    EXPECT_EQ(parts->getDescendantByIndex(3), nullptr);
    EXPECT_STREQ(root->getDescendantByIndex(1)->getParam()->getData().name, "icon");
    PaneBase* icon = root->getChildPaneAll("icon");
    ASSERT_NE(icon, nullptr) << "name look-ups reach the content";
    EXPECT_EQ(root->findChildBySerial(2), nullptr) << "the content's serials are its own layout's";
    EXPECT_EQ(root->findChildBySerial(6), root->getChildPaneAll("tag"));

    parts->setState(3);
    EXPECT_EQ(icon->getState(), 3);

    // Ids: the parts pane and its content (the own children are not named), then again from
    // the list on a second tree of the same layout.
    const PaneHashList& ids = root->getHashes();
    ASSERT_EQ(ids.getCount(), 3u);
    EXPECT_EQ(ids.get(0), parts->getParam()->hashId);
    EXPECT_EQ(ids.get(1), icon->getParam()->hashId);
    EXPECT_EQ(root->getChildPaneAll("tag")->getParam()->hashId, 0u);
    std::vector<u32> kept(3);
    for (u32 i = 0; i < 3; ++i)
        kept[i] = ids.get(i);
    Instance* first = inst;
    kivo::tools::Bytes firstArchive = std::move(archive); // the first tree reads it still
    inst = nullptr;
    make(text, "left");
    auto clear = [](RootPane* r) {
        r->traverse([](PaneBase& p) {
            p.getParam()->hashId = p.getParam()->templateHashId = 0;
            return false;
        });
    };
    RootPane* second = inst->getRootPane();
    clear(second);
    PaneIdCursor all{kept.data(), 3};
    second->restoreHashIds(all);
    EXPECT_EQ(all.index, 3u);
    EXPECT_EQ(second->getChildPaneAll("left")->getParam()->hashId, kept[0]);
    EXPECT_EQ(second->getChildPaneAll("icon")->getParam()->templateHashId, kept[1]);
    EXPECT_EQ(second->getChildPaneAll("star")->getParam()->hashId, kept[2]);
    clear(second);
    PaneIdCursor shorter{kept.data(), 2};
    second->restoreHashIds(shorter);
    EXPECT_EQ(shorter.index, 2u);
    EXPECT_EQ(second->getChildPaneAll("icon")->getParam()->hashId, kept[1]);
    EXPECT_EQ(second->getChildPaneAll("star")->getParam()->hashId, 0u) << "the ids ran out";
    second->getChildPaneAll("icon")->getParam()->hashId = 0;
    second->getChildPaneAll("left")->getParam()->hashId = 77;
    PaneIdCursor again{kept.data(), 3};
    second->restoreHashIds(again);
    EXPECT_EQ(again.index, 0u) << "a pane with an id keeps it with its subtree";
    EXPECT_EQ(second->getChildPaneAll("icon")->getParam()->hashId, 0u);

    // Finalising forgets the pane as the pressed target.
    responses.pressedTarget = parts;
    parts->finalize();
    EXPECT_EQ(responses.pressedTarget, nullptr);
    EXPECT_EQ(parts->getContent(), nullptr);
    EXPECT_EQ(parts->countDescendants(), 0u);
    delete first;
}

} // namespace
