// Pane animations from writer-built layouts: starting, playing, folding and stopping.
#include <gtest/gtest.h>

#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "support/LayoutEntry.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;
using kivo::tools::LayoutAnimation;
using kivo::tools::LayoutTrack;

LayoutTrack track(u32 channel, f32 from, f32 to) {
    LayoutTrack t;
    t.target = channel;
    t.addKey(0.0f, from);
    t.addKey(1.0f, to);
    return t;
}

LayoutAnimation anim(const char* name, i32 key, f32 length, std::vector<LayoutTrack> tracks, u32 mode = 0,
                     u8 autoPlay = 0) {
    LayoutAnimation a;
    a.name = name;
    a.key = key;
    a.length = length;
    a.tracks = std::move(tracks);
    a.playMode = mode;
    a.autoPlay = autoPlay;
    return a;
}

class PaneAnimTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{8u << 20, "pane-anim"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;
    kivo::tools::Bytes entry;

    ~PaneAnimTest() override {
        if (tree != nullptr) {
            tree->finalize();
            RootPane::destroy(tree);
        }
        RootParam::destroy(root);
    }
    // One group pane "p" with the animations, under another group "outer".
    PaneBase* build(std::vector<LayoutAnimation> animations) {
        kivo::tools::LayoutDesc desc;
        kivo::tools::LayoutPane outer;
        outer.kind = 4;
        outer.id = 2;
        outer.name = "outer";
        kivo::tools::LayoutPane p;
        p.kind = 4;
        p.id = 3;
        p.name = "p";
        p.animations = std::move(animations);
        outer.children.push_back(p);
        desc.root.children.push_back(outer);
        entry = kivo::tools::buildLayoutEntry(desc);
        EXPECT_EQ(kivo::test::loadLayoutEntry(root, entry).failed, 0);
        tree = RootPane::create({root, pool.get(), 0});
        return tree->getChildPaneAll("p");
    }
    void steps(u32 n, f32 step = 1.0f) {
        for (u32 i = 0; i < n; ++i) {
            UpdateContext c;
            c.step = step;
            tree->update(c);
        }
    }
};

TEST_F(PaneAnimTest, AnAutoPlayedOnceAnimationEndsHeldAtItsLastPose) {
    PaneBase* p = build({anim("fade", 1, 10.0f, {track(0, 0.0f, 1.0f)}, 0, 1)});
    ASSERT_EQ(p->animState.getCount(), 1u);
    EXPECT_FLOAT_EQ(p->getParam()->animColor[3], 0.0f) << "the first pose shows at the start";
    EXPECT_TRUE(isPaneAnimPlaying(tree->animState, "fade"));
    steps(5);
    EXPECT_FLOAT_EQ(p->getParam()->animColor[3], 0.5f);
    EXPECT_FLOAT_EQ(p->getCurrentColor()[3], 0.5f);
    steps(4);
    EXPECT_EQ(p->animState.getEntry(0)->playState, AnimPlaying);
    steps(1);
    EXPECT_EQ(p->animState.getEntry(0)->playState, AnimFinished);
    EXPECT_FLOAT_EQ(p->animState.getEntry(0)->progress, 1.0f);
    steps(3);
    EXPECT_FLOAT_EQ(p->getParam()->animColor[3], 1.0f);
    EXPECT_FALSE(isPaneAnimPlaying(tree->animState, "fade"));
}

TEST_F(PaneAnimTest, ARunRootStepsAgainByItsLastStep) {
    PaneBase* p = build({anim("fade", 1, 10.0f, {track(0, 0.0f, 1.0f)}, 0, 1)});
    tree->run();
    EXPECT_EQ(p->animState.getEntry(0)->elapsed, 0.0f) << "no update yet: no step";
    steps(1, 2.0f);
    tree->run();
    EXPECT_FLOAT_EQ(p->animState.getEntry(0)->elapsed, 4.0f);
    EXPECT_FLOAT_EQ(p->getParam()->animColor[3], 0.4f);
}

TEST_F(PaneAnimTest, LoopsShowTheFirstPoseAndPingPongsTurnBack) {
    PaneBase* p =
        build({anim("slide", 1, 4.0f, {track(7, 0.0f, 8.0f)}, 1), anim("swing", 2, 4.0f, {track(8, 0.0f, 8.0f)}, 3)});
    startPaneAnim(tree->animState, "slide", -1, 0, 0.0f, 1.0f);
    startPaneAnim(tree->animState, "swing", -1, 0, 0.0f, 1.0f);
    steps(3);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[0], 6.0f);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[1], 6.0f);
    steps(1); // the cycle ends
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[1], 8.0f);
    EXPECT_FLOAT_EQ(p->animState.getEntry(1)->speed, -1.0f);
    steps(2);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[0], 4.0f);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[1], 4.0f);
    steps(3);
    EXPECT_FLOAT_EQ(p->animState.getEntry(1)->speed, 1.0f) << "back at the start it turns again";
    EXPECT_EQ(p->animState.getEntry(1)->playState, AnimPlaying);
}

TEST_F(PaneAnimTest, RunningAnimationsFoldTogether) {
    PaneBase* p = build({anim("a", 1, 10.0f, {track(10, 2.0f, 2.0f), track(7, 5.0f, 5.0f), track(0, -1.0f, -1.0f)}),
                         anim("b", 2, 10.0f, {track(10, 2.0f, 2.0f), track(7, 5.0f, 5.0f), track(4, -1.0f, -1.0f)})});
    startPaneAnim(tree->animState, "a", -1, 0, 0.0f, 1.0f);
    startPaneAnim(tree->animState, "b", -1, 0, 0.0f, 1.0f);
    steps(1);
    PaneParamBase* b = p->getParam();
    EXPECT_FLOAT_EQ(b->scaleFactors[0], 4.0f);
    EXPECT_FLOAT_EQ(b->scaleFactors[1], 1.0f);
    EXPECT_FLOAT_EQ(b->positionOffset[0], 10.0f);
    EXPECT_FLOAT_EQ(b->globalPosition[0], 10.0f);
    EXPECT_FLOAT_EQ(b->animColor[3], 0.0f) << "alpha cannot go below 0";
    EXPECT_FLOAT_EQ(b->colorCorrectionOffset[0], -1.0f) << "brightness can";
}

TEST_F(PaneAnimTest, StartsRestartByKeyAndGroupsPlayOneAtATime) {
    LayoutAnimation first = anim("first", 1, 30.0f, {track(7, 0.0f, 30.0f)});
    LayoutAnimation second = anim("second", 2, 30.0f, {track(8, 0.0f, 1.0f)});
    LayoutAnimation free = anim("free", 3, 30.0f, {track(6, 0.0f, 1.0f)});
    first.group = second.group = 3;
    PaneBase* p = build({first, second, free});
    startPaneAnimByKey(p->animState, 1, -1, 10.0f, 1.0f);
    ASSERT_EQ(p->animState.getCount(), 1u);
    EXPECT_FLOAT_EQ(p->animState.getEntry(0)->elapsed, 10.0f);
    EXPECT_FLOAT_EQ(p->animState.getEntry(0)->remaining, 20.0f);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[0], 10.0f);
    startPaneAnimByKey(p->animState, 1, -1, 0.0f, 1.0f);
    EXPECT_EQ(p->animState.getCount(), 1u) << "a restart replaces the entry";
    startPaneAnimByKey(p->animState, 3, -1, 0.0f, 1.0f);
    EXPECT_EQ(p->animState.getCount(), 2u) << "no group stops nothing";
    startPaneAnimByKey(p->animState, 2, -1, 0.0f, 1.0f);
    ASSERT_EQ(p->animState.getCount(), 2u);
    EXPECT_EQ(p->animState.findByKey(1), nullptr);
    EXPECT_NE(p->animState.findByKey(2), nullptr);
    startPaneAnimByKey(p->animState, 99, -1, 0.0f, 1.0f);
    EXPECT_EQ(p->animState.getCount(), 2u);

    setPaneAnimFrame(tree->animState, "free", 12.0f);
    EXPECT_FLOAT_EQ(p->animState.findByKey(3)->elapsed, 12.0f);
    stopPaneAnim(tree->animState, "second");
    EXPECT_EQ(p->animState.getCount(), 1u);
    EXPECT_TRUE(isPaneAnimPlaying(tree->animState, "free"));
    EXPECT_FALSE(isPaneAnimPlaying(tree->animState, "second"));
}

TEST_F(PaneAnimTest, TrackTimesFollowTheirModesAndStartFrames) {
    LayoutTrack repeating = track(7, 0.0f, 30.0f);
    repeating.timeMode = 2;
    repeating.span = 30.0f;
    LayoutTrack late = track(8, 5.0f, 5.0f);
    late.startFrame = 12.0f;
    LayoutTrack half;
    half.target = 13;
    half.addKey(0.0f, 0.5f);
    half.addKey(1.0f, 0.5f);
    PaneBase* p = build({anim("a", 1, 100.0f, {repeating, late, half})});
    p->getParam()->animVisible = 0;
    startPaneAnim(tree->animState, "a", -1, 0, 0.0f, 1.0f);
    EXPECT_EQ(p->getParam()->animVisible, 0) << "0.5 keeps the visibility";
    steps(11);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[1], 0.0f) << "not before its start frame";
    steps(1);
    EXPECT_FLOAT_EQ(p->getParam()->positionOffset[1], 5.0f);
    steps(33);
    EXPECT_NEAR(p->getParam()->positionOffset[0], 15.0f, 1e-4f) << "45 frames into a 30-frame repeat";
}

} // namespace
