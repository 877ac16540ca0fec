// Emitter transforms and ray placement: inheritance rules, angle conversion, movement, the
// static-root rule, the ray-test hook and how placements test, follow and apply their hits.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ks/efx/Base.h"
#include "ks/efx/RayPlacement.h"
#include "ks/efx/Root.h"
#include "ks/efx/Transform.h"

namespace ks::efx {
namespace {

using L = TransformRecordLayout;

struct RecordBytes {
    std::vector<u8> bytes = std::vector<u8>(L::Size, 0);
    RecordBytes() {
        for (u32 s = 6; s < 9; ++s)
            range(s).base = 1.0f;
    }
    RandomRange& range(u32 slot) { return *reinterpret_cast<RandomRange*>(bytes.data() + 24 * slot); }
    void set32(u32 off, u32 v) { std::memcpy(bytes.data() + off, &v, 4); }
    RayPlacementParams& ray() { return *reinterpret_cast<RayPlacementParams*>(bytes.data() + L::RayPlacement); }
};

// An emitter under a root, both built in place.
struct Tree {
    Root root;
    Emitter emitter;
    u32 seed = 1234;
    NodeContext context;
    Tree() {
        emitter.root = &root;
        emitter.owner = &root;
        context.root = &root;
        context.seed = &seed;
    }
};

// Counts the notifications a placement hands its owner.
class Owner : public Emitter {
public:
    void onEvent(RayPlacement& p) override {
        ++events;
        lastMissed = p.missed;
    }
    int events = 0;
    u8 lastMissed = 0;
};

struct HookGuard {
    explicit HookGuard(GlobalCallback::RayTestFunction f) { GlobalCallback::setRayTest(std::move(f)); }
    ~HookGuard() { GlobalCallback::setRayTest(nullptr); }
};

TEST(EffectTransform, InheritanceTakesTheParentOnceEveryFrameOrNever) {
    struct Case {
        i32 rule;
        f32 wantX; // after the parent moved from 1 to 5 (ready from the second update)
    } cases[] = {{0, 3.0f}, {1, 5.0f}, {2, 3.0f}, {4, 0.0f}};
    for (const Case& c : cases) {
        Tree t;
        RecordBytes r;
        r.set32(L::TranslationRule, static_cast<u32>(c.rule));
        r.set32(L::Channels, 7);
        Transform x;
        x.attach(t.context, r.bytes.data(), &t.emitter);
        ParentTransform p;
        p.position[0] = 1.0f;
        x.update(t.context, &p, false, 1.0f);
        p.position[0] = 3.0f;
        x.update(t.context, &p, true, 1.0f); // first ready frame
        p.position[0] = 5.0f;
        x.update(t.context, &p, true, 1.0f);
        EXPECT_FLOAT_EQ(x.worldMatrix[12], c.wantX) << "rule " << c.rule;
    }
}

TEST(EffectTransform, AnglesMovementAndTheStaticRoot) {
    EXPECT_EQ(degreesToRadians(0.0f), 0.0f);
    EXPECT_EQ(degreesToRadians(90.0f), 1.5707964f);
    Tree t;
    RecordBytes r;
    r.set32(L::Channels, 3);
    r.range(3).base = 90.0f; // rotation x
    r.set32(L::TranslationRule, 1);
    Transform x;
    x.attach(t.context, r.bytes.data(), &t.emitter);
    EXPECT_EQ(x.rotation[0], 1.5707964f);
    EXPECT_EQ(x.rotation[1], 0.0f);
    ParentTransform p;
    x.update(t.context, &p, true, 1.0f);
    EXPECT_EQ(x.movement[0], 0.0f);
    EXPECT_EQ(x.velocity[0], 0.0f);
    p.position[0] = 0.5f;
    p.position[2] = -0.25f;
    x.update(t.context, &p, true, 1.0f);
    EXPECT_FLOAT_EQ(x.movement[0], 0.5f);
    EXPECT_FLOAT_EQ(x.velocity[0], 30.0f);
    EXPECT_FLOAT_EQ(x.velocity[2], -15.0f);
    // Half a frame's step: per second doubles.
    p.position[0] = 1.0f;
    x.update(t.context, &p, true, 0.5f);
    EXPECT_FLOAT_EQ(x.velocity[0], 60.0f);

    t.root.flags |= Root::FlagStatic;
    Transform s;
    s.attach(t.context, r.bytes.data(), &t.emitter);
    p.position[0] = 2.0f;
    s.update(t.context, &p, true, 1.0f);
    p.position[0] = 9.0f;
    s.update(t.context, &p, true, 1.0f);
    EXPECT_FLOAT_EQ(s.worldMatrix[12], 2.0f) << "a static root's emitter is placed once";
}

TEST(EffectTransform, EulerConversionsRoundTrip) {
    const f32 angles[3] = {0.3f, -0.7f, 1.1f};
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    eulerToMatrix(angles, m);
    f32 back[3];
    matrixToEuler(m, back);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], angles[i], 1e-5f);
    // A quarter turn about y as a quaternion.
    const f32 q[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    quaternionToEuler(q, back);
    EXPECT_NEAR(back[1], 1.5707964f, 1e-3f);
    EXPECT_EQ(back[2], 0.0f);
}

TEST(EffectRayPlacement, TheDefaultHookMissesAndMissesAreReported) {
    Owner owner;
    RayPlacementParams params{};
    params.flags = RayPlacementParams::FlagEnabled | RayPlacementParams::FlagApplyY;
    params.repeat = 2;
    params.interval = 0.0f;
    params.ray[1] = -10.0f;
    params.applyMode = 1;
    for (i32 missMode : {0, 1, 2, 3}) {
        params.missMode = missMode;
        f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
        RayPlacement p;
        p.init(&owner, world);
        p.bind(&params);
        owner.events = 0;
        for (int i = 0; i < 3; ++i)
            p.update();
        EXPECT_EQ(p.testCount, 3u) << "interval 0 with repeat 2 tests every frame";
        EXPECT_EQ(owner.events, 3);
        EXPECT_EQ(owner.lastMissed, missMode != 0 ? 1 : 0) << missMode;
        EXPECT_EQ(world[13], 5.0f);
    }
    // Without repeat 2 one test is made.
    params.repeat = 0;
    f32 world[16] = {};
    RayPlacement once;
    once.init(&owner, world);
    once.bind(&params);
    once.update();
    once.update();
    EXPECT_EQ(once.testCount, 1u);
    // Disabled parameters do not bind.
    params.flags = 0;
    RayPlacement off;
    off.bind(&params);
    EXPECT_EQ(off.params, nullptr);
}

TEST(EffectRayPlacement, HitsBackOffApplyByAxisAndTheInterval) {
    std::vector<RayTestInfo> asked;
    HookGuard hook([&](RayTestInfo& info) {
        asked.push_back(info);
        for (int i = 0; i < 3; ++i)
            info.hitPosition[i] = info.from[i] + info.ray[i] * 0.5f;
        info.color = 0x80FF40FFu;
        return true;
    });
    Owner owner;
    owner.stepFrames = 1.0f;
    RayPlacementParams params{};
    params.flags = RayPlacementParams::FlagEnabled | RayPlacementParams::FlagApplyY;
    params.repeat = 2;
    params.interval = 2.0f;
    params.offset[1] = 3.0f;
    params.ray[1] = -10.0f;
    params.applyMode = 1;
    params.backOff = 0.5f;
    params.missMode = 1;
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    RayPlacement p;
    p.init(&owner, world);
    p.bind(&params);
    p.update();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].from[1], 8.0f);
    EXPECT_EQ(asked[0].secondWord, -1);
    EXPECT_EQ(asked[0].hitNormal[1], 1.0f);
    // The hit at y = 8 - 5 = 3, raised by 0.5; x and z stay.
    EXPECT_FLOAT_EQ(p.hitPosition[1], 3.5f);
    EXPECT_EQ(world[12], 4.0f);
    EXPECT_FLOAT_EQ(world[13], 3.5f);
    EXPECT_EQ(world[14], 6.0f);
    EXPECT_EQ(p.color, 0x80FF40FFu);
    EXPECT_EQ(p.missed, 0);
    // An interval of 2 frames: the next two updates count down, the third tests.
    p.update();
    p.update();
    EXPECT_EQ(asked.size(), 1u);
    p.update();
    EXPECT_EQ(asked.size(), 2u);
}

TEST(EffectRayPlacement, SourceOneFollowsTheNearestEnabledAncestor) {
    Root root;
    Emitter parent;
    Owner child;
    parent.owner = &root;
    child.owner = &parent;
    RayPlacementParams own{};
    own.flags = RayPlacementParams::FlagEnabled;
    own.repeat = 2;
    RayPlacement parentPlacement;
    parentPlacement.init(&parent, nullptr);
    parent.placement = &parentPlacement;
    RayPlacementParams follow{};
    follow.flags = RayPlacementParams::FlagEnabled | RayPlacementParams::FlagApplyX | RayPlacementParams::FlagApplyY |
                   RayPlacementParams::FlagApplyZ;
    follow.source = 1;
    follow.applyMode = 1;
    f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    RayPlacement p;
    p.init(&child, world);
    p.bind(&follow);
    // No enabled ancestor: the previous values stay and are applied.
    p.hit = 1;
    p.hitPosition[0] = 7.0f;
    p.update();
    EXPECT_EQ(world[12], 7.0f);
    EXPECT_EQ(child.events, 0);
    // The root's placement closes the walk; the parent's, once bound, comes first.
    root.rayPlacement.bind(&own);
    root.rayPlacement.hit = 1;
    root.rayPlacement.hitPosition[1] = -2.0f;
    root.rayPlacement.testCount = 4;
    p.update();
    EXPECT_EQ(world[13], -2.0f);
    EXPECT_EQ(child.events, 1);
    p.update();
    EXPECT_EQ(child.events, 1) << "notified only when the ancestor tested again";
    parentPlacement.bind(&own);
    parentPlacement.hit = 1;
    parentPlacement.hitPosition[1] = 9.0f;
    parentPlacement.testCount = 1;
    p.update();
    EXPECT_EQ(world[13], 9.0f);
    EXPECT_EQ(p.testCount, 1u);
    root.rayPlacement.unbind();
}

} // namespace
} // namespace ks::efx
