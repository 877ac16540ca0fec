// The effect runtime without the module: pools, handles and buckets, the instance tree, the
// instance's states and fade, the root's frame step and the random values.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/EfxTestSupport.h"
#include "ks/efx/InstanceManager.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Random.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/gfx/Camera.h"
#include "ks/math/Ease.h"

namespace ks::efx {
namespace {

using ks::fw::test::TestPool;
using test::buildArchive;
using test::EffectArchive;

class EffectRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys.initialize(SysInitParam{8, 1024, 16}, pool.get());
        resources = new (pool.get(), 16u) ResourceManager(pool.get());
        instances = new (pool.get(), 16u) InstanceManager(8, pool.get(), 0, nullptr);
    }
    void TearDown() override {
        instances->destroyAll();
        delete instances;
        delete resources;
        sys.finalize();
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }

    // Registers the description and makes an instance of effect `name`.
    Instance* make(EffectArchive& archive, const char* name, const InstanceParams& params = {}) {
        const void* payload = resources->findPayloadByName(name);
        if (payload == nullptr) payload = test::registerArchive(*resources, archive, name);
        return instances->find(instances->createInstance(payload, params));
    }
    static void step(Instance& in, f32 frames = 1.0f) {
        in.pendingStep = frames;
        in.run();
    }
    static std::vector<std::string> childNames(const Base& node) {
        std::vector<std::string> names;
        for (const Base& c : node.getChildren())
            names.push_back(c.getRecord()->name());
        return names;
    }

    TestPool pool{16u << 20, "efx-runtime"};
    Sys sys;
    ResourceManager* resources = nullptr;
    InstanceManager* instances = nullptr;
};

TEST_F(EffectRuntimeTest, TheSystemStartsFromItsSeedAndSizesThePools) {
    EXPECT_EQ(sys.randomSeed, 0xDEADBEAFu);
    EXPECT_EQ(sys.decalStencilBit, 0x80);
    EXPECT_EQ(sys.stencilPresets[7].word, 0xFF000100u);
    EXPECT_EQ(sys.fallbackTextureId, -1);
    EXPECT_EQ(nodeCapacity(KindRoot), 8u);
    EXPECT_EQ(nodeCapacity(KindEmitter), 1024u);
    EXPECT_EQ(nodeCapacity(KindGroup), 1024u);
    EXPECT_EQ(nodeCapacity(KindParticle), 16u);
    EXPECT_NE(takeTextureUnit(), nullptr);
    EXPECT_EQ(textureUnitUsedCount(), 1u);
}

TEST_F(EffectRuntimeTest, NodePoolsGiveTheirCapacityAndReuseFirstInFirstOut) {
    std::vector<Base*> taken;
    for (int i = 0; i < 1024; ++i)
        taken.push_back(allocateNode(KindEmitter));
    for (Base* n : taken)
        ASSERT_NE(n, nullptr);
    EXPECT_EQ(allocateNode(KindEmitter), nullptr);
    EXPECT_EQ(nodeUsedCount(KindEmitter), 1024u);
    releaseNode(taken[7]);
    EXPECT_EQ(allocateNode(KindEmitter), taken[7]) << "the only free node";
    for (Base* n : taken)
        releaseNode(n);
    // A returned node goes behind the others.
    Base* first = allocateNode(KindEmitter);
    releaseNode(first);
    EXPECT_NE(allocateNode(KindEmitter), first);
    EXPECT_EQ(allocateNode(7), nullptr) << "no such kind";

    createNodePool(KindGroup, pool.get(), 0);
    EXPECT_EQ(allocateNode(KindGroup), nullptr);
    EXPECT_EQ(nodeCapacity(KindGroup), 0u);
}

TEST_F(EffectRuntimeTest, HandlesOfReleasedSlotsFindNothing) {
    EffectArchive a = buildArchive("effect e\n node group g\n  delay 50\n end\nend\n");
    Instance* first = make(a, "e");
    ASSERT_NE(first, nullptr);
    const Handle old = first->handle;
    instances->destroyInstance(old);
    Instance* second = make(a, "e");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->handle.index, old.index) << "the slot is reused";
    EXPECT_EQ(instances->find(old), nullptr);
    EXPECT_EQ(instances->find(second->handle), second);
    EXPECT_EQ(instances->find(Handle{}), nullptr);
    instances->releaseHandle(old); // stale: nothing happens
    EXPECT_EQ(instances->getLiveCount(), 1u);
}

TEST_F(EffectRuntimeTest, InstancesSortIntoBucketsAndTheExcessDiesLowestPriorityFirst) {
    EffectArchive a = buildArchive("effect p3\n draw-group 2\n draw-priority 3\n node group g\n  delay 50\n end\nend\n"
                                   "effect low\n draw-group 1\n draw-priority -1\n node group g\n  delay 50\n end\nend\n"
                                   "effect high\n draw-group 1\n draw-priority 2\n node group g\n  delay 50\n end\nend\n");
    InstanceParams offset;
    offset.priorityOffset = 5;
    Instance* clamped = make(a, "p3", offset);
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(clamped->bucket, 2);
    EXPECT_EQ(clamped->priorityList, 8) << "3 + 5 clamped to +4";
    EXPECT_TRUE(instances->getBucket(2).lists[8].contains(clamped));

    Instance* in[4] = {make(a, "high"), make(a, "low"), make(a, "high"), make(a, "low")};
    for (Instance* i : in) {
        ASSERT_NE(i, nullptr);
        i->play();
    }
    InstanceManager::DrawBucket& b = instances->getBucket(1);
    EXPECT_EQ(b.count, 4);
    b.limit = 2;
    instances->enforceGroupLimit(b);
    EXPECT_TRUE(in[1]->isFinished());
    EXPECT_TRUE(in[3]->isFinished());
    EXPECT_TRUE(in[0]->isPlaying());
    EXPECT_TRUE(in[2]->isPlaying());
    instances->destroyFinished();
    EXPECT_EQ(b.count, 2);
}

// Surplus over the limit taken from the lowest class first, from the list heads; stopped
// instances still count; the description can place an instance itself.
TEST_F(EffectRuntimeTest, AGroupLimitStopsTheSurplusFromTheLowestClassOnward) {
    EffectArchive a = buildArchive("effect e\n draw-group 5\n draw-priority 0\n node group g\n  delay 50\n end\nend\n");
    // Priorities -1, -1, 2, 2, 3 in group 3 (the description's, not the effect's group 5).
    const i32 priorities[5] = {-1, 2, -1, 2, 3};
    Instance* in[5] = {};
    for (int i = 0; i < 5; ++i) {
        InstanceParams p;
        p.drawGroup = 3;
        p.priority = priorities[i];
        in[i] = make(a, "e", p);
        ASSERT_NE(in[i], nullptr);
        in[i]->play();
        EXPECT_EQ(in[i]->bucket, 3);
        EXPECT_EQ(in[i]->priorityList, priorities[i] + 4);
    }
    std::vector<const Instance*> stopped;
    static std::vector<const Instance*>* log;
    log = &stopped;
    instances->onLimitStop = [](const Instance& i) { log->push_back(&i); };
    InstanceManager::DrawBucket& g = instances->getBucket(3);
    ASSERT_EQ(g.count, 5);

    g.limit = 5;
    instances->enforceGroupLimit(g);
    EXPECT_TRUE(stopped.empty()) << "live count equal to the limit";

    // A surplus of three: both of class -1 (from the head), then the head of class 2.
    g.limit = 2;
    instances->enforceGroupLimit(g);
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[0], in[0]);
    EXPECT_EQ(stopped[1], in[2]);
    EXPECT_EQ(stopped[2], in[1]);
    EXPECT_TRUE(in[3]->isPlaying());
    EXPECT_TRUE(in[4]->isPlaying());

    // Not swept yet: the three stopped ones are still filed and use up the surplus again.
    stopped.clear();
    instances->enforceGroupLimit(g);
    EXPECT_TRUE(stopped.empty());
    EXPECT_TRUE(in[3]->isPlaying());
    instances->onLimitStop = nullptr;
}

TEST_F(EffectRuntimeTest, RemovingAResourceKillsOnlyTheInstancesThatPlayIt) {
    EffectArchive a = buildArchive("effect a\n node group g\n  delay 50\n end\nend\n");
    EffectArchive b = buildArchive("effect b\n node group g\n  delay 50\n end\nend\n");
    Instance* ia = make(a, "a");
    Instance* ib = make(b, "b");
    ASSERT_NE(ia, nullptr);
    ASSERT_NE(ib, nullptr);
    ia->play();
    ib->play();
    resources->removeInstanceResources(test::registeredBuffer(a));
    EXPECT_TRUE(ia->isFinished());
    EXPECT_TRUE(ib->isPlaying());
    EXPECT_EQ(resources->findPayloadByName("a"), nullptr);
    EXPECT_NE(resources->findPayloadByName("b"), nullptr);
}

TEST_F(EffectRuntimeTest, RecordsThatAreDisabledOrOfAnotherEventBuildNoNode) {
    EffectArchive a =
        buildArchive("effect e\n node group a\n  delay 9\n end\n node group b\n  disabled\n end\n"
                     " node group c\n  spawn-bit 3\n  delay 9\n end\nend\n");
    InstanceParams only0;
    only0.eventMask = 1;
    Instance* one = make(a, "e", only0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(childNames(*one->root), (std::vector<std::string>{"a"}));
    InstanceParams with3;
    with3.eventMask = 1 | 8;
    Instance* two = make(a, "e", with3);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(childNames(*two->root), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(two->root->getChildren().back()->getOwner(), nullptr) << "a record with spawn bit 0 owns nothing";
}

TEST_F(EffectRuntimeTest, ADeadChildLeavesInTheSamePassWithItsSubtree) {
    EffectArchive a = buildArchive("effect e\n node group p\n  node group leaf\n  end\n end\n"
                                   " node group q\n  node group r\n   delay 50\n   node group s\n    delay 50\n   end\n  end\n end\nend\n");
    Instance* in = make(a, "e");
    ASSERT_NE(in, nullptr);
    in->play();
    EXPECT_EQ(nodeUsedCount(KindGroup), 5u);
    Base* q = in->root->getChildren().back();
    q->state = StateDead; // q dies with r and s below it
    step(*in);
    const Base* p = in->root->getChildren().front();
    EXPECT_EQ(childNames(*in->root), (std::vector<std::string>{"p"}));
    EXPECT_EQ(p->getChildCount(), 0) << "the leaf ended in its own update and left in that pass";
    EXPECT_EQ(nodeUsedCount(KindGroup), 1u) << "q, r, s and the leaf are back in the pool";
    step(*in);
    EXPECT_EQ(in->root->getChildCount(), 0);
    EXPECT_TRUE(in->isFinished());
}

TEST_F(EffectRuntimeTest, LayerAndInstanceScalesMultiplyTheStep) {
    EffectArchive a = buildArchive("effect e\n node group g\n  delay 50\n end\nend\n");
    sys.layerTimeScales[5] = 2.0f;
    InstanceParams p;
    p.drawLayer = 5;
    p.timeScale = 0.5f;
    Instance* in = make(a, "e", p);
    ASSERT_NE(in, nullptr);
    in->play();
    step(*in, 0.3f);
    EXPECT_EQ(in->root->lastStepFrames, 0.3f);
    // A 15-frame step reaches the children as 10 frames and 1/6 s.
    step(*in, 15.0f);
    const Base* g = in->root->getChildren().front();
    EXPECT_EQ(g->stepFrames, 10.0f);
    EXPECT_EQ(g->stepSeconds, 1.0f / 6.0f);
}

TEST_F(EffectRuntimeTest, TheInstanceStatesFollowPlayStopAndKill) {
    EffectArchive a = buildArchive("effect waits\n node group g\n  delay 50\n end\nend\neffect empty\nend\n"
                                   "effect held\n node group g\n  trigger 0\n end\nend\n");
    // Never played: stop asks, the next update finishes it once its root has no live child.
    Instance* empty = make(a, "empty");
    Instance* held = make(a, "held");
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(held, nullptr);
    empty->stop(0.0f);
    held->stop(0.0f);
    EXPECT_EQ(empty->state, Instance::StateStopRequested);
    step(*empty);
    step(*held);
    EXPECT_EQ(empty->state, Instance::StateFinished);
    EXPECT_EQ(held->state, Instance::StateStopRequested) << "its group was never started and still lives";
    // Finished: suspended on the next run, idle on the one after.
    step(*empty);
    EXPECT_EQ(empty->state, Instance::StateFinishedSuspended);
    EXPECT_NE(empty->flags & Instance::FlagSuspended, 0u);
    step(*empty);
    EXPECT_EQ(empty->state, Instance::StateFinishedIdle);

    Instance* w = make(a, "waits");
    ASSERT_NE(w, nullptr);
    w->play();
    EXPECT_TRUE(w->isPlaying());
    EXPECT_TRUE(w->kill());
    EXPECT_FALSE(w->kill());
    EXPECT_TRUE(w->isFinished());
}

TEST_F(EffectRuntimeTest, AFadeOfThirtyFramesEndsAtAlphaZeroForEveryEasing) {
    EffectArchive a = buildArchive("effect waits\n node group g\n  delay 500\n end\nend\n");
    for (int easing = 0; easing <= ks::math::kEaseCurveCount; ++easing) {
        SCOPED_TRACE(easing);
        Instance* in = make(a, "waits");
        ASSERT_NE(in, nullptr);
        in->play();
        in->stop(30.0f);
        ASSERT_EQ(in->state, Instance::StateFadingOut);
        in->fade.easing = easing;
        for (int f = 1; f < 30; ++f)
            step(*in);
        EXPECT_EQ(in->state, Instance::StateFadingOut);
        step(*in);
        EXPECT_EQ(in->colorB >> 24, 0u);
        EXPECT_EQ(in->state, Instance::StateFinished);
        instances->destroyInstance(in->handle);
    }
}

TEST_F(EffectRuntimeTest, ColoursCombineByteWiseWithWhiteNeutral) {
    EXPECT_EQ(combineColors(0xFFFFFFFFu, 0x12345678u), 0x12345678u);
    EXPECT_EQ(combineColors(0x12345678u, 0xFFFFFFFFu), 0x12345678u);
    EXPECT_EQ(combineColors(0x80FF4000u, 0x80808080u), 0x407F2000u);
}

TEST_F(EffectRuntimeTest, TheLevelOfDetailFollowsTheCameraDistance) {
    EffectArchive a = buildArchive("effect e\n levels 0 50 100\n level-interval 30\n node group g\n  delay 50\n end\nend\n");
    ks::gfx::Camera camera;
    camera.eye[0] = 75.0f;
    camera.eye[1] = camera.eye[2] = 0.0f;
    sys.camera = &camera;
    Instance* in = make(a, "e");
    ASSERT_NE(in, nullptr);
    in->play();
    step(*in);
    EXPECT_EQ(in->root->lod.currentLevel, 1);
    EXPECT_EQ(in->root->lod.countdown, 30.0f);
    in->root->lod.fixedLevel = 2;
    in->root->lod.countdown = 0.0f;
    step(*in);
    EXPECT_EQ(in->root->lod.currentLevel, 2);
    sys.camera = nullptr;

    // Time links: visibility by level and distance.
    LevelOfDetail& lod = in->root->lod;
    TimeLink link;
    link.setLevels(1, 1, 3);
    link.fadeInWidth = 10.0f;
    link.evaluate(in->root->getContext(), lod, 1, 55.0f);
    EXPECT_EQ(link.visibility, 0.5f);
    EXPECT_EQ(link.mode, 0);
    link.evaluate(in->root->getContext(), lod, 0, 55.0f);
    EXPECT_EQ(link.visibility, 0.0f);
    EXPECT_EQ(link.mode, 1) << "hidden";
    TimeLink raised;
    raised.setLevels(2, 1, 3);
    EXPECT_EQ(raised.firstLevel, 2);
    EXPECT_EQ(raised.lastLevel, 2);
}

// The camera test's sphere and ranges come with the effect: a root the payload asks to test
// against the frustum is culled behind the camera and drawn in front of it.
TEST_F(EffectRuntimeTest, ARootFromAPayloadAskingTheFrustumTestIsCulledBehindTheCamera) {
    EffectArchive a = buildArchive("effect e\n camera-test frustum far=40,60 radius=2 offset=0,1,0\n node group g\n"
                                   "  delay 50\n end\nend\n"
                                   "effect plain\n node group g\n  delay 50\n end\nend\n");
    ks::gfx::Camera camera;
    camera.autoAspect = 0;
    camera.updateProjection();
    camera.updateView(); // eye (0, 0, 100) towards the origin
    const f32 behind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 200, 1};
    InstanceParams params;
    params.matrix = behind;
    for (const char* name : {"e", "plain"}) {
        SCOPED_TRACE(name);
        Instance* in = make(a, name, params);
        ASSERT_NE(in, nullptr);
        Root& r = *in->root;
        const bool tested = std::string(name) == "e";
        EXPECT_EQ(r.visibility.flags, tested ? 6u : 0u);
        EXPECT_EQ(r.visibility.radius, tested ? 2.0f : 0.0f);
        EXPECT_EQ(r.visibility.offset[1], tested ? 1.0f : 0.0f);
        EXPECT_EQ(r.visibility.farEnd, tested ? 60.0f : 0.0f);
        ++sys.frameCounter;
        EXPECT_EQ(r.testCamera(&camera), tested);
        EXPECT_EQ((r.flags & Root::FlagCulled) != 0, tested);
        // Brought to the middle of the view, 50 from the eye: in the far range's middle.
        r.worldMatrix[14] = 50.0f;
        ++sys.frameCounter;
        EXPECT_FALSE(r.testCamera(&camera));
        EXPECT_EQ(r.flags & Root::FlagCulled, 0u);
        if (tested) EXPECT_NEAR(r.visibility.fade, 0.5f, 1e-3f);
    }
}

TEST_F(EffectRuntimeTest, ALowFrequencyRootStepsOnItsSlotWithTheSkippedSteps) {
    EffectArchive a = buildArchive("effect e\n node group g\n  delay 500\n end\nend\n");
    InstanceParams p;
    p.lowFrequency = 1;
    Instance* in = make(a, "e", p);
    ASSERT_NE(in, nullptr);
    in->play();
    in->root->lowFrequency.slot = 3;
    std::vector<f32> elapsed;
    for (u32 frame = 0; frame < 10; ++frame) {
        sys.frameCounter = frame;
        const u32 before = sys.randomSeed;
        step(*in);
        elapsed.push_back(in->root->elapsed);
        if (frame % 5 != 3) {
            EXPECT_EQ(sys.randomSeed, before * 214013u + 2531011u) << "ended early after one exchange";
        }
    }
    EXPECT_EQ(elapsed, (std::vector<f32>{0, 0, 0, 4, 4, 4, 4, 4, 9, 9}));
}

TEST_F(EffectRuntimeTest, TransformsSetTheRootsMatricesAndTheWarmUpPassRunsItsNodes) {
    EffectArchive a = buildArchive("effect e\n scale 2 2 2\n node group g\n  delay 3\n end\n node group h\n  delay 50\n end\nend\n");
    Instance* in = make(a, "e");
    ASSERT_NE(in, nullptr);
    const f32 m[16] = {3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 1, 2, 3, 1};
    in->setMatrix(m);
    EXPECT_EQ(in->root->instanceScale[1], 4.0f);
    EXPECT_EQ(in->root->effectiveScale[2], 10.0f) << "the effect's scale times the instance's";
    EXPECT_EQ(in->root->worldMatrix[13], 2.0f);
    const f32 scale[3] = {1, 1, 1}, quarter[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, move[3] = {4, 5, 6};
    in->setTransformQuat(scale, quarter, move);
    EXPECT_NEAR(in->root->worldMatrix[1], 1.0f, 1e-6f) << "x turned onto y";
    EXPECT_EQ(in->root->worldMatrix[14], 6.0f);
    const f32 twice[3] = {2, 2, 2}, none[3] = {0, 0, 0};
    in->setTransform(twice, none, move);
    EXPECT_EQ(in->root->worldMatrix[0], 2.0f);
    EXPECT_EQ(in->root->worldMatrix[12], 4.0f);

    in->play();
    Base* g = in->root->getChildren().front();
    g->registerWarmUp(10.0f);
    EXPECT_EQ(in->root->getWarmUpList().size(), 1u);
    step(*in);
    EXPECT_TRUE(in->root->getWarmUpList().empty()) << "the group warmed its whole duration and left";
    EXPECT_EQ(childNames(*in->root), (std::vector<std::string>{"h"})) << "its delay ran out and it ended while warming";
}

TEST(EffectRandomTest, TheGeneratorAndRangesFollowTheRecord) {
    u32 state = 0;
    EXPECT_EQ(nextUnit(state), 38.0f / 32768.0f);
    EXPECT_EQ(state, 2531011u);
    const RandomRange percent{50.0f, 10.0f, 0, RandomRange::FlagPercent, 0, 0};
    EXPECT_FLOAT_EQ(percent.Evaluate(50.0f, 0.5f), 52.5f);
    const RandomRange still{5.0f, 0.0f, 0, RandomRange::FlagClampMin | RandomRange::FlagClampMax, 10.0f, 0.0f};
    u32 s = 77;
    EXPECT_EQ(still.draw(s), 5.0f) << "no clamp without an amplitude";
    EXPECT_EQ(s, 77u) << "and no draw";
    const RandomRange clamped{5.0f, 10.0f, 0, RandomRange::FlagClampMin | RandomRange::FlagClampMax, 4.0f, 6.0f};
    EXPECT_EQ(clamped.Evaluate(5.0f, 0.9f), 6.0f);
    EXPECT_EQ(clamped.Evaluate(5.0f, -0.9f), 4.0f);

    RandomControllerImpl<19u> c;
    u32 seeds[19] = {};
    seeds[2] = 7;
    NodeContext context;
    u32 contextState = 99;
    context.seed = &contextState;
    c.setup(seeds, 0);
    EXPECT_EQ(&c.getState(context, 2), &c.slotSeeds[2]);
    EXPECT_EQ(&c.getState(context, 3), &contextState);
    c.setup(seeds, 1234);
    EXPECT_EQ(&c.getState(context, 3), &c.ownState);
    EXPECT_EQ(c.ownState, 1234u);
}

TEST_F(EffectRuntimeTest, EmittersDrawFromTheirRootUnlessTheirRecordFixesASeed) {
    EffectArchive a = buildArchive("effect free\n node emitter e\n end\nend\neffect fixed\n node emitter e\n  seed 1234\n end\nend\n");
    Instance* f1 = make(a, "free");
    ASSERT_NE(f1, nullptr);
    f1->play();
    step(*f1);
    Instance* f2 = make(a, "free");
    ASSERT_NE(f2, nullptr);
    f2->play();
    step(*f2);
    auto* e1 = static_cast<Emitter*>(f1->root->getChildren().front());
    auto* e2 = static_cast<Emitter*>(f2->root->getChildren().front());
    EXPECT_EQ(e1->randomState, &f1->root->seed);
    EXPECT_NE(f1->root->seed, f2->root->seed) << "roots started in different frames";

    u32 draws[2];
    for (u32& d : draws) {
        Instance* in = make(a, "fixed");
        ASSERT_NE(in, nullptr);
        auto* e = static_cast<Emitter*>(in->root->getChildren().front());
        ASSERT_EQ(e->randomState, &e->random.ownState);
        nextUnit(*e->randomState);
        d = *e->randomState;
        instances->destroyInstance(in->handle);
    }
    EXPECT_EQ(draws[0], draws[1]) << "every new attach replays the seed";
    EXPECT_EQ(e2->randomState, &f2->root->seed);
}

} // namespace
} // namespace ks::efx
