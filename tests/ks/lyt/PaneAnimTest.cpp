// Pane animations from writer-built layouts: starting, playing, folding and stopping.
#include <gtest/gtest.h>

#include <cstring>

#include "ks/lyt/Pane.h"
#include "ks/lyt/RootParam.h"
#include "ks/util/LittleEndian.h"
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

namespace {

TEST(AnimationKindsTest, ControllersReadTheirMarkedChannelsAndSeedsMarkOrClearThem) {
    RandomControllerImpl<6> c;
    for (u32 i = 0; i < 6; ++i)
        c.data()[i] = 10.0f + static_cast<f32>(i);
    c.setMask(0b101);
    EXPECT_EQ(*c.getChannelValue(0), 10.0f);
    EXPECT_EQ(*c.getChannelValue(2), 12.0f);
    for (u32 ch : {1u, 3u, 4u, 5u}) {
        EXPECT_EQ(*c.getChannelValue(ch), 0.0f) << ch;
        EXPECT_EQ(c.getChannelValue(ch), c.getChannelValue(1)) << "one shared zero";
    }
    // Seed 0 unmarks the channel and answers the shared zero; another seed goes into the word.
    EXPECT_EQ(c.setChannelSeed(2, {0.0f, 0.0f, 0}), c.getChannelValue(1));
    EXPECT_EQ(c.getMask(), 0b001u);
    const f32* word = c.setChannelSeed(3, {1.0f, 2.0f, 5});
    EXPECT_EQ(word, &c.data()[3]);
    u32 bits = 0;
    std::memcpy(&bits, word, sizeof bits);
    EXPECT_EQ(bits, 5u);
    EXPECT_EQ(c.getMask(), 0b1001u);

    u32 state = 0;
    EXPECT_FLOAT_EQ(drawRandom(state), 38.0f / 16384.0f - 1.0f);
    EXPECT_EQ(state, 2531011u);

    TransformValueSet set;
    std::memset(&set, 0x5A, sizeof set);
    TransformAnimation::resetValueSet(set);
    for (f32 v : set.values)
        EXPECT_EQ(v, 0.0f);
    for (const auto& p : set.pairs) {
        EXPECT_EQ(p[0], 1.0f);
        EXPECT_EQ(p[1], 1.0f);
    }
    for (u32 w : set.words)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(set.flag, 1);
}

TEST_F(PaneAnimTest, TrackKeyEditsStayInsideTheTracksRange) {
    PaneBase* p = build({anim("grow", 1, 10.0f, {track(10, 1.0f, 1.5f)})});
    PaneAnimation* a = findPaneAnimByName(*p, "grow");
    ASSERT_NE(a, nullptr);
    AnimationTrack* t = findAnimTrack(*a, 10, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(findAnimTrack(*a, 10, 1), nullptr);
    auto bound = [t](u32 at, f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        ks::util::storeLE32(t->header + at, bits);
    };
    bound(0x38, 0.5f);
    bound(0x3C, 2.0f);
    const struct { f32 in, stored; } cases[] = {{3.0f, 2.0f}, {0.1f, 0.5f}, {1.25f, 1.25f}};
    for (const auto& c : cases) {
        setAnimTrackKey(*t, 0, 0.25f, c.in);
        EXPECT_EQ(ks::util::loadLEF32(t->keys + 8), c.stored) << c.in;
        EXPECT_EQ(ks::util::loadLEF32(t->keys + 4), 0.25f);
    }
    // Outside the keys nothing changes.
    setAnimTrackKey(*t, 2, 0.0f, 1.0f);
    setAnimTrackKey(*t, -1, 0.0f, 1.0f);
    EXPECT_EQ(ks::util::loadLEF32(t->keys + 16 + 8), 1.5f);
}

TEST_F(PaneAnimTest, TreeHoldsReachAChildThatHasTheNameAndResumePlaysOn) {
    PaneBase* p = build({anim("fade", 1, 10.0f, {track(0, 0.0f, 1.0f)})});
    PaneBase* outer = tree->getChildPaneAll("outer");
    startPaneAnim(outer->animState, "fade", -1, 0, 0.0f, 1.0f);
    ASSERT_EQ(p->animState.getCount(), 1u);
    steps(2);
    holdPaneAnim(outer->animState, "fade");
    EXPECT_EQ(p->animState.getEntry(0)->playState, AnimPlaying) << "the outer pane has no such animation";
    holdPaneAnimTree(outer->animState, "fade");
    EXPECT_EQ(p->animState.getEntry(0)->playState, AnimFinished);
    const f32 at = p->animState.getEntry(0)->elapsed;
    steps(3);
    EXPECT_EQ(p->animState.getEntry(0)->elapsed, at);
    resumePaneAnimTree(outer->animState, "fade");
    steps(1);
    EXPECT_GT(p->animState.getEntry(0)->elapsed, at);
}

TEST_F(PaneAnimTest, AReversedEntryIsHeldAtItsStartWhateverItsLoopMode) {
    for (u32 mode : {0u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        if (tree != nullptr) {
            tree->finalize();
            RootPane::destroy(tree);
            RootParam::destroy(root);
            root = RootParam::create(pool.get());
        }
        PaneBase* p = build({anim("slide", 4, 8.0f, {track(7, 0.0f, 80.0f)}, mode)});
        startPaneAnimOnPane(p->animState, "slide", -1, 0.0f, 1.0f);
        ASSERT_EQ(p->animState.getCount(), 1u);
        steps(4);
        reversePaneAnim(p->animState, "slide");
        steps(12);
        const PaneAnimEntry& e = *p->animState.getEntry(0);
        EXPECT_EQ(e.playState, AnimFinished);
        EXPECT_EQ(e.elapsed, 0.0f);
        EXPECT_EQ(p->getParam()->positionOffset[0], 0.0f);
    }
}

TEST_F(PaneAnimTest, KeyRestoreActsOnlyAtTheEndOfALoopingCycle) {
    for (u32 mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        if (tree != nullptr) {
            tree->finalize();
            RootPane::destroy(tree);
            RootParam::destroy(root);
            root = RootParam::create(pool.get());
        }
        PaneBase* p = build({anim("pulse", 6, 4.0f, {track(0, 0.25f, 0.5f)}, mode)});
        startPaneAnimOnPane(p->animState, "pulse", -1, 0.0f, 1.0f);
        markPaneAnimKeyRestore(p->animState, 6);
        steps(6);
        const AnimationTrack* t = findAnimTrack(*findPaneAnimByKey(*p, 6), 0, 0);
        if (mode == 0) {
            EXPECT_EQ(p->animState.getEntry(0)->restoreKeysAtEnd, 1) << "stays set";
            EXPECT_EQ(ks::util::loadLEF32(t->keys + 8), 0.25f);
        } else {
            EXPECT_EQ(p->animState.getEntry(0)->restoreKeysAtEnd, 0);
            EXPECT_EQ(ks::util::loadLEF32(t->keys + 8), 1.0f);
        }
    }
}

} // namespace
