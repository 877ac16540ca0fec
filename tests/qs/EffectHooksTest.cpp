// The battle effect hooks over a small battle: targets by slot or by cell, unit slots, the
// facing table, the target's hit queue and the colour element's overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "QsTestSupport.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/graphics/OrderTable.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/ScreenColourPair.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffSpawner.h"

namespace qs_test {
namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::Effect;

class EffectHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        battle = std::make_unique<Battle>();
        battle->mapSize = 8 | (8 << 8);
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        // Unit 4 stands on (2, 3) facing 1; unit 5 is placed but not drawn.
        UNIT& u = battle->units[4];
        u.inUse = 1;
        u.cell = {2, 3};
        u.world = {2.5f, 1.0f, 3.5f, 1.0f};
        u.facing = 1;
        UNIT& hidden = battle->units[5];
        hidden.inUse = 1;
        hidden.flags |= UnitFlagNotDrawn;
        hidden.cell = {6, 6};
        hidden.world = {9.0f, 9.0f, 9.0f, 1.0f};
        instance = {};
        instance.updateClass = 1;
        instance.aimPoint = {7, 7, 7, 1};
        instance.origin = {1, 2, 3, 1};
        instance.targetSize = sizeof(EffectTargetRecord);
        g_qsCurrentInstance = &instance;
    }
    void TearDown() override {
        g_qsCurrentInstance = nullptr;
        g_battleManager.battles = nullptr;
    }
    void AddTarget(PackedCell cell, u16 slot, u8 flags = 3) {
        EffectTargetRecord t{};
        t.cell = cell.Packed();
        t.unitSlot = slot;
        t.hitQueue = &hits;
        t.hitValue = 42;
        t.markFlags = flags;
        std::memcpy(instance.targets + instance.targetCount * sizeof t, &t, sizeof t);
        ++instance.targetCount;
    }

    std::unique_ptr<Battle> battle;
    QsEffInstance instance;
    EffectHitQueue hits{};
};

TEST_F(EffectHooksTest, TargetsTakeTheirSlotOrTheUnitOnTheirCell) {
    AddTarget({0, 0}, 4);          // by slot
    AddTarget({2, 3}, 0x8000 | 9); // bit 15: the unit on its cell
    AddTarget({1, 1}, 0x8000);     // bit 15 on an empty cell
    AddTarget({0, 0}, 5);          // placed but not drawn: its stored position
    QsVec4 p;
    const Vec4 stands = GetObjectRenderPosition(battle->units[4], 1);
    for (i32 index : {0, 1}) {
        ASSERT_TRUE(EffectHookTargetPosition(&p, index, 1));
        EXPECT_FLOAT_EQ(p.x, stands.x);
        EXPECT_FLOAT_EQ(p.y, stands.y);
    }
    ASSERT_TRUE(EffectHookTargetPosition(&p, 1, 9)); // other modes: the stored position
    EXPECT_FLOAT_EQ(p.z, 3.5f);
    const Vec4 cell = GridToWorld(1, 1);
    ASSERT_TRUE(EffectHookTargetPosition(&p, 2, 1));
    EXPECT_FLOAT_EQ(p.x, cell.x);
    EXPECT_FLOAT_EQ(p.z, cell.z);
    ASSERT_TRUE(EffectHookTargetPosition(&p, 3, 1));
    EXPECT_FLOAT_EQ(p.x, 9.0f);
    // Past the target count: the aim point, answered with 0.
    EXPECT_FALSE(EffectHookTargetPosition(&p, 4, 1));
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    // Not a battle effect: the aim point, answered with 1.
    instance.updateClass = 2;
    EXPECT_TRUE(EffectHookTargetPosition(&p, 0, 1));
    EXPECT_FLOAT_EQ(p.y, 7.0f);
}

TEST_F(EffectHooksTest, UnitSlotsAnswerTheirUnitOrNothing) {
    QsVec4 p;
    EXPECT_FALSE(EffectHookUnitPosition(&p, 7, 1));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_FALSE(EffectHookUnitPosition(&p, 99, 1));
    ASSERT_TRUE(EffectHookUnitPosition(&p, 4, 0));
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    instance.updateClass = 0;
    ASSERT_TRUE(EffectHookUnitPosition(&p, 7, 1));
    EXPECT_FLOAT_EQ(p.y, 2.0f);
}

TEST_F(EffectHooksTest, FacingIndexByFlags) {
    struct Case {
        i32 facing;
        u32 flags;
        i32 index;
    };
    const Case cases[] = {{0, 4, 6}, {3, 4, 6}, {2, 4, 1}, {1, 4, 1}, {0, 2, 6}, {2, 2, 6}, {3, 2, 1},
                          {1, 2, 1}, {3, 1, 5}, {0, 1, 4}, {2, 1, 2}, {1, 0, 1}, {3, 6, 6}, {2, 3, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(EffectFacingIndex(c.facing, c.flags), c.index) << c.facing << " " << c.flags;
}

TEST_F(EffectHooksTest, AHitOnAFullQueueIsDroppedAndFlagsChooseTheHook) {
    AddTarget({2, 3}, 4, 1); // hits only
    for (int k = 0; k < 31; ++k)
        EffectHookTargetHit(0, 0);
    EXPECT_EQ(hits.count, 30);
    EXPECT_EQ(hits.entries[29].kind, 0);
    EXPECT_EQ(hits.entries[29].value, 42);
    hits = {};
    EffectHookTargetFlag(0);   // mark refused by the flags
    EffectHookTargetHit(0, 1); // no such target
    EXPECT_EQ(hits.count, 0);
    AddTarget({2, 3}, 4, 2);
    EffectHookTargetFlag(1);
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.entries[0].kind, 1);
}

TEST_F(EffectHooksTest, TargetMatricesFollowTheUnitsFacing) {
    AddTarget({0, 0}, 4);
    QsEffHooks h = GameEffectHooks();
    f32 m[16];
    ASSERT_TRUE(h.targetMatrix(m, 0, 0));
    // Facing 1: x turns onto -z.
    EXPECT_EQ(m[2], -1.0f);
    EXPECT_EQ(m[8], 1.0f);
    ASSERT_TRUE(h.targetMatrix(m, 0, 4)); // facing 1 under bit 2 is matrix 1 too
    EXPECT_EQ(m[2], -1.0f);
    EXPECT_FALSE(h.unitMatrix(m, 7, 0)); // empty slot: the default matrix
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    ASSERT_TRUE(h.unitMatrix(m, 4, 1));
    EXPECT_EQ(m[2], -1.0f);
}

TEST_F(EffectHooksTest, AHitOutsideTheScreensMiddleGlidesTheFollowingCameraBackToItsEdge) {
    using Kivo::Framework::CameraRecord;
    CameraRecord& cam = Kivo::Framework::g_cameraRecords[0];
    const CameraRecord saved = cam;
    SetCameraLookAt(cam, {10, 12, 10, 1}, {0, 0, 0, 1});
    cam.zoom = 1.0f;
    auto screen = [&](const f32 p[4], f32 out[2]) {
        f32 vp[16];
        BuildCameraViewProjection(cam, vp);
        f32 c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = vp[r] * p[0] + vp[4 + r] * p[1] + vp[8 + r] * p[2] + vp[12 + r] * p[3];
        out[0] = (c[0] / c[3] + 1) * 240, out[1] = (1 - c[1] / c[3]) * 135;
    };
    f32 side[4];
    Kivo::Framework::CameraSideVector(side, cam);

    // Shifts towards the central box, by table.
    const struct {
        f32 x, y, dx, dy;
    } shifts[] = {{240, 135, 0, 0}, {128, 190, 0, 0}, {400, 135, 48, 0}, {100, 20, -28, -60}, {240, 250, 0, 60}};
    for (const auto& c : shifts) {
        const f32 at[2] = {c.x, c.y};
        f32 d[2];
        EXPECT_EQ(EffectCameraGlideFor(at, d), c.dx != 0 || c.dy != 0) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(d[0], c.dx);
        EXPECT_FLOAT_EQ(d[1], c.dy);
    }

    const f32 far[4] = {side[0] * 12 + cam.up[0] * 2, side[1] * 12 + cam.up[1] * 2, side[2] * 12 + cam.up[2] * 2, 1};
    QsEffCameraReset(g_effectCamera);
    EffectCameraLookAt(g_effectCamera, far); // nothing followed: no glide
    EXPECT_EQ(g_effectCamera.gliding, 0);
    g_effectCamera.focusHandle = 7;
    const f32 middle[4] = {0, 0, 0, 1};
    EffectCameraLookAt(g_effectCamera, middle);
    EXPECT_EQ(g_effectCamera.gliding, 0);
    EffectCameraLookAt(g_effectCamera, far);
    ASSERT_EQ(g_effectCamera.gliding, 1);
    EXPECT_GT(g_effectCamera.glideFrames, 0);
    EXPECT_LE(g_effectCamera.glideFrames, 15);
    // With the camera moved to the glide's end the point lies on the box's nearest edge.
    f32 before[2];
    screen(far, before);
    ASSERT_TRUE(before[0] > 352 || before[0] < 128);
    const f32 move[3] = {g_effectCamera.glideTo[0] - cam.lookAt[0], g_effectCamera.glideTo[1] - cam.lookAt[1],
                         g_effectCamera.glideTo[2] - cam.lookAt[2]};
    for (int k = 0; k < 3; ++k)
        cam.lookAt[k] += move[k], cam.eye[k] += move[k];
    f32 after[2];
    screen(far, after);
    EXPECT_NEAR(after[0], before[0] > 352 ? 352 : 128, 0.05f);
    EXPECT_NEAR(after[1], before[1] < 80 ? 80 : before[1] > 190 ? 190 : before[1], 0.05f);

    // The hit hook hands a target's position to the camera; a target without hits does not.
    QsEffCameraReset(g_effectCamera);
    g_effectCamera.focusHandle = 7;
    // The camera looks 20 units to the side of the target unit's cell.
    SetCameraLookAt(cam, {10 - side[0] * 20, 12 - side[1] * 20, 10 - side[2] * 20, 1},
                    {-side[0] * 20, -side[1] * 20, -side[2] * 20, 1});
    AddTarget({2, 3}, 4, 2);
    EffectHookTargetHit(0, 0);
    EXPECT_EQ(g_effectCamera.gliding, 0);
    AddTarget({2, 3}, 4, 1);
    EffectHookTargetHit(0, 1);
    EXPECT_EQ(g_effectCamera.gliding, 1);
    QsEffCameraReset(g_effectCamera);
    cam = saved;
}

// Hook 13 takes the focus only in battle state 2: the camera then approaches the battle's focus
// pairs shifted by (4.5, 0, 4.5, 0) in 15 steps, held by the effect until it is destroyed.
TEST_F(EffectHooksTest, TheCameraFocusAimsAtTheFocusPairsOnlyInBattleStateTwo) {
    using Kivo::Framework::CameraRecord;
    CameraRecord& cam = Kivo::Framework::g_cameraRecords[0];
    const CameraRecord saved = cam;
    SetCameraLookAt(cam, {1.5f, 10, 0, 1}, {1.5f, 0, 0, 1});
    const f32 pairs[4] = {-3.0f, 0.0f, 4.5f, 1.0f}; // the focus point: (1.5, 0, 9, 1), 9 away
    for (int k = 0; k < 4; ++k)
        g_battleFocusPairs[k] = pairs[k];
    for (u32 state : {0u, 1u, 3u, 4u}) {
        QsEffCameraReset(g_effectCamera);
        battle->controlMode.w0 = state;
        EXPECT_FALSE(EffectHookCameraFocus(0x20000010)) << state;
        EXPECT_EQ(g_effectCamera.approachHandle, 0u);
        EXPECT_EQ(g_effectCamera.focusStep, 0.0f);
    }
    QsEffCameraReset(g_effectCamera);
    EffectCameraCreate();
    for (int k = 0; k < 4; ++k)
        g_battleFocusPairs[k] = pairs[k];
    battle->controlMode.w0 = EffectFocusBattleState;
    EffectCameraTakeOver();
    ASSERT_TRUE(EffectHookCameraFocus(0x20000010));
    EXPECT_EQ(g_effectCamera.approachHandle, 0x20000010u);
    EXPECT_FLOAT_EQ(g_effectCamera.focusPoint[0], 1.5f);
    EXPECT_FLOAT_EQ(g_effectCamera.focusPoint[2], 9.0f);
    EXPECT_FLOAT_EQ(g_effectCamera.focusPoint[3], 1.0f);
    EXPECT_FLOAT_EQ(g_effectCamera.focusStep, 9.0f / 15.0f);
    for (int n = 0; n < 14; ++n)
        EffectCameraStep(1.0f);
    EXPECT_NEAR(cam.lookAt[2], 9.0f * 14 / 15, 1e-4f);
    EXPECT_GT(g_effectCamera.focusStep, 0.0f);
    // The 15th step lands on the point or, short of it by rounding, the next one snaps on.
    EffectCameraStep(1.0f);
    EffectCameraStep(1.0f);
    EXPECT_NEAR(cam.lookAt[2], 9.0f, 1e-4f);
    EXPECT_NEAR(cam.eye[1], 10.0f, 1e-4f);
    EXPECT_EQ(g_effectCamera.focusStep, 0.0f);
    // The approach holds the camera until its effect goes.
    EXPECT_TRUE(EffectCameraTaken());
    instance.handle = 0x20000010;
    EffectHookInstanceDestroyed(&instance, 0);
    EXPECT_EQ(g_effectCamera.approachHandle, 0u);
    EXPECT_TRUE(EffectCameraReturning());
    // A target point that is not a number makes no step.
    EffectCameraCreate();
    cam.lookAt[0] = std::numeric_limits<f32>::quiet_NaN();
    ASSERT_TRUE(EffectHookCameraFocus(0x20000011));
    EXPECT_EQ(g_effectCamera.focusStep, 0.0f);
    EffectCameraCreate();
    cam = saved;
}

// A released camera goes back to the view it had when the effects took it, over 20 frames, and
// only once nothing holds, follows or approaches any more; taken again on its way it stops there.
TEST_F(EffectHooksTest, AReleasedCameraReturnsToItsWorkingViewOverTwentyFrames) {
    using Kivo::Framework::CameraRecord;
    CameraRecord& cam = Kivo::Framework::g_cameraRecords[0];
    const CameraRecord saved = cam;
    EffectCameraCreate();
    SetCameraLookAt(cam, {0, 10, 0, 1}, {0, 0, 0, 1});
    EffectCameraTakeOver();
    EXPECT_EQ(BattleCameraMode(), BattleCameraEffectMode);
    EXPECT_FLOAT_EQ(EffectCameraWorkingRecord().eye[1], 10.0f);
    // The effects move the camera 4 along x.
    cam.lookAt[0] += 4.0f, cam.eye[0] += 4.0f;
    // Anything still holding the camera keeps it.
    QsEffCameraRecord& r = g_effectCamera;
    const struct {
        QsEffHandle focus, approach;
        u8 holds;
        u32 other;
    } holders[] = {{5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const auto& h : holders) {
        r.focusHandle = h.focus, r.approachHandle = h.approach, r.holdCount = h.holds, r.otherUse = h.other;
        EffectCameraRelease(r);
        EXPECT_TRUE(EffectCameraTaken());
        EXPECT_FALSE(EffectCameraReturning());
    }
    r.focusHandle = r.approachHandle = 0, r.holdCount = 0, r.otherUse = 0;
    r.gliding = 1;
    EffectCameraRelease(r);
    ASSERT_TRUE(EffectCameraReturning());
    EXPECT_EQ(r.gliding, 0); // the effect camera's state is cleared
    for (int n = 0; n < 10; ++n)
        EffectCameraStep(1.0f);
    EXPECT_NEAR(cam.lookAt[0], 2.0f, 1e-4f);
    EXPECT_NEAR(cam.eye[0], 2.0f, 1e-4f);
    EXPECT_EQ(BattleCameraMode(), BattleCameraEffectMode);
    // Taken again half way: the return stops, and the view to go back to stays the first one.
    EffectCameraTakeOver();
    EXPECT_FALSE(EffectCameraReturning());
    EXPECT_FLOAT_EQ(EffectCameraWorkingRecord().lookAt[0], 0.0f);
    EffectCameraStep(1.0f);
    EXPECT_NEAR(cam.lookAt[0], 2.0f, 1e-4f);
    EffectCameraRelease(r);
    for (int n = 0; n < 40; ++n)
        EffectCameraStep(0.5f);
    EXPECT_NEAR(cam.lookAt[0], 0.0f, 1e-4f);
    EXPECT_NEAR(cam.eye[1], 10.0f, 1e-4f);
    EXPECT_FALSE(EffectCameraReturning());
    EXPECT_EQ(BattleCameraMode(), 0);
    EXPECT_FALSE(EffectCameraTaken());
    EffectCameraCreate();
    cam = saved;
}

// Camera elements that hold the camera move the battle's picture: their summed offsets and
// distance reach the camera record each step and its view-projection follows; the hand-back puts
// back what the hold saved.
TEST_F(EffectHooksTest, AHeldCameraElementMovesTheBattleViewAndTheHandBackRestoresIt) {
    using Kivo::Framework::CameraRecord;
    CameraRecord& cam = Kivo::Framework::g_cameraRecords[0];
    const CameraRecord saved = cam;
    EffectCameraCreate();
    SetCameraLookAt(cam, {0, 10, 10, 1}, {0, 0, 0, 1});
    cam.distance = g_battleManager.defaultCameraDistance;
    cam.value = 7;
    // Where the map's origin lands on screen (clip x and the scale of a unit step along x).
    auto project = [&](f32 x) {
        f32 vp[16];
        BuildCameraViewProjection(cam, vp);
        return vp[0] * x + vp[12];
    };
    const f32 before = project(0.0f), unitBefore = project(1.0f) - before;
    EffectHookCameraHold(nullptr);
    ASSERT_TRUE(EffectCameraTaken());
    QsEffCameraRecord& r = g_effectCamera;
    EXPECT_EQ(r.holdCount, 1);
    EXPECT_EQ(r.baseDistance, g_battleManager.defaultCameraDistance);
    EXPECT_EQ(r.savedValue, 7u);
    r.offsetA[0] += 2.0f;
    r.offsetB[1] += 1.0f;
    r.distanceSum += g_battleManager.defaultCameraDistance; // twice as far
    r.valueSum += 0.5f;
    EffectCameraStep(1.0f);
    EXPECT_EQ(cam.offsetA[0], 2.0f);
    EXPECT_EQ(cam.offsetA[3], 1.0f);
    EXPECT_EQ(cam.offsetB[1], 1.0f);
    EXPECT_FLOAT_EQ(cam.distance, 2.0f * g_battleManager.defaultCameraDistance);
    u32 half;
    const f32 h = 0.5f;
    std::memcpy(&half, &h, 4);
    EXPECT_EQ(cam.value, half);
    EXPECT_NE(project(0.0f), before) << "the picture slid";
    EXPECT_NEAR(project(1.0f) - project(0.0f), unitBefore * 0.5f, 1e-5f) << "twice as far covers twice as much";
    // No element adds anything the next step: the camera's offsets are the empty sums.
    EffectCameraStep(1.0f);
    EXPECT_EQ(cam.offsetA[0], 0.0f);
    r.offsetA[0] += 2.0f;
    EffectCameraStep(1.0f);
    EffectHookCameraRelease(nullptr);
    EXPECT_TRUE(EffectCameraReturning());
    EXPECT_EQ(cam.offsetA[0], 0.0f);
    EXPECT_EQ(cam.value, 7u);
    EXPECT_EQ(cam.distance, g_battleManager.defaultCameraDistance);
    EXPECT_FLOAT_EQ(project(0.0f), before);
    EffectCameraCreate();
    cam = saved;
}

TEST_F(EffectHooksTest, BattleEffectsHideAndShowEveryUnit) {
    u8 mask[UnitMaskSize];
    std::memset(mask, 7, sizeof mask);
    mask[4] = 0;
    ApplyUnitMask(mask); // 0 hides, other values than 255 leave the unit alone
    EXPECT_FALSE(battle->units[4].IsDrawable());
    EXPECT_FALSE(battle->units[5].IsDrawable());
    EffectHookShowAllUnits(24);
    EXPECT_TRUE(battle->units[4].IsDrawable());
    EXPECT_TRUE(battle->units[5].IsDrawable());
    EXPECT_FALSE(battle->units[6].IsDrawable()); // a free slot stays free
    instance.updateClass = 0;                    // not a battle effect: nothing
    EffectHookHideAllUnits(24);
    EXPECT_TRUE(battle->units[4].IsDrawable());
    instance.updateClass = 1;
    EffectHookHideAllUnits(24);
    EXPECT_FALSE(battle->units[4].IsDrawable());
    EXPECT_FALSE(battle->units[5].IsDrawable());
}

TEST_F(EffectHooksTest, ColourElementsOverlayTheObjectsTheirSwitchesPick) {
    // Unit 6 is the effect's own unit, 7 stands by; targets 0 and 1 are units 4 and 5.
    for (int k : {6, 7}) {
        battle->units[k].inUse = 1;
        battle->units[k].world = {1.0f, 0.0f, 1.0f, 1.0f};
    }
    battle->mapObjects[2].inUse = 1;
    instance.id = 6;
    AddTarget({0, 0}, 4);
    AddTarget({0, 0}, 5);
    std::vector<u8> def(0x168, 0);
    QsEffSpawner spawner{};
    spawner.targetIndex = 1;
    QsEffElement element{};
    element.elementDef = def.data();
    element.spawner = &spawner;
    element.keyColours[0] = 0xFF4040FFu;
    const struct {
        u8 switches;
        u32 count;
        std::vector<int> units; // coloured units
        bool mapObject;
        bool outline;
    } cases[] = {
        {1, 1, {6}, false, false},    {2, 1, {5}, false, false}, // the run's target, drawn or not
        {4, 2, {4, 5}, false, false}, {8, 1, {7}, false, false}, // others: neither own nor a target
        {16, 1, {}, true, false},     {64, 0, {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.switches));
        for (UNIT& u : battle->units)
            u.markFlag = 0, u.markValue = 0;
        battle->mapObjects[2].markFlag = 0;
        g_effectManager.markFlag = 0;
        g_effectManager.markValue = 0;
        def[0x160] = c.switches;
        EXPECT_EQ(EffectHookColourElement(&element), c.count);
        for (int k = 0; k < BattleUnitCount; ++k) {
            const bool want = std::find(c.units.begin(), c.units.end(), k) != c.units.end();
            EXPECT_EQ(battle->units[k].markFlag, want ? 1 : 0) << "unit " << k;
            if (want) {
                EXPECT_EQ(battle->units[k].markValue, 0xFF4040FFu);
            }
        }
        EXPECT_EQ(battle->mapObjects[2].markFlag, c.mapObject ? 1 : 0);
        EXPECT_EQ(g_effectManager.markFlag, c.outline ? 1 : 0);
        EXPECT_EQ(g_effectManager.markValue, c.outline ? 0xFF4040FFu : 0u);
    }
    // A run target past the count, or an effect that is not a battle's, colours nothing.
    def[0x160] = 2;
    spawner.targetIndex = 2;
    EXPECT_EQ(EffectHookColourElement(&element), 0u);
    def[0x160] = 0x1F;
    instance.updateClass = 2;
    EXPECT_EQ(EffectHookColourElement(&element), 0u);
}

// The tint element picks its units as the colour element does (a hidden unit is not tinted); each
// tinted unit gets an operation of the mode on its palette slot and, in mode 0, an attachment that
// the instance's end takes back; the screen filter and the blended colour follow their switches.
TEST_F(EffectHooksTest, TintElementsTintTheirUnitsPalettesAndAttachToThem) {
    using namespace Kivo::Platform;
    for (int k : {6, 7}) {
        battle->units[k].inUse = 1;
        battle->units[k].slot = static_cast<u32>(k);
    }
    battle->units[4].slot = 4;
    battle->units[5].slot = 5;
    for (int k : {4, 5, 6, 7})
        g_paletteAnimation.cacheSlots[k] = 10 + k;
    g_battleManager.setUp = 1;
    instance.id = 6;
    instance.handle = 0x1234;
    AddTarget({0, 0}, 4);
    AddTarget({0, 0}, 5);
    std::vector<u8> def(0x290, 0);
    QsEffSpawner spawner{};
    spawner.targetIndex = 0;
    QsEffElement element{};
    element.elementDef = def.data();
    element.spawner = &spawner;
    element.keyColours[0] = 0xFF808080u; // the element's own colour: neither tint nor filter
    element.keyColours[1] = 0x40FF8040u; // the tint, alpha 0x40
    element.keyColours[2] = 0x80204080u; // the filter and blended colour
    const struct {
        u8 switches, mode;
        std::vector<int> slots; // palette slots operated on
        u8 op;
    } cases[] = {
        {1, 0, {16}, 0x1D}, {2, 1, {14}, 0x19}, {4, 2, {14}, 0x15}, {8, 0, {17}, 0x1D}, {3, 0, {16, 14}, 0x1D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.switches));
        g_paletteCommands.count = 0;
        def[0x280] = c.switches;
        def[0x281] = c.mode;
        EXPECT_EQ(EffectHookTintElement(&element, 1.0f), c.slots.size());
        ASSERT_EQ(g_paletteCommands.count, c.slots.size());
        for (std::size_t k = 0; k < c.slots.size(); ++k) {
            EXPECT_EQ(g_paletteCommands.commands[k].slot, c.slots[k]);
            EXPECT_EQ(g_paletteCommands.commands[k].op, c.op);
            EXPECT_EQ(g_paletteCommands.commands[k].param, 0x40FF8040u);
        }
    }
    // Mode 0 attached its tint (alpha 0x40 gives 128) to units 6, 7 and 4; the end restores them.
    EXPECT_EQ(battle->units[6].alphaB, 128);
    EXPECT_EQ(battle->units[4].alphaB, 128);
    EXPECT_NE(instance.flags & QsInstAttached, 0);
    // The blended colour at half weight: alpha (1 - 0.5) x 128 + 0x80 x 0.5 = 128.
    def[0x280] = 64;
    EffectHookTintElement(&element, 0.5f);
    EXPECT_EQ(g_effectManager.sharedTint, 0x80204080u);
    EXPECT_NE(instance.eventFlags & 4u, 0u);
    EffectHookInstanceDestroyed(&instance, 0);
    for (int k : {4, 6, 7}) {
        EXPECT_EQ(battle->units[k].alphaB, 255) << k;
    }
    EXPECT_EQ(g_effectManager.sharedTint, SharedTintRestored);
    // Not while no battle runs.
    g_battleManager.setUp = 0;
    def[0x280] = 1;
    g_paletteCommands.count = 0;
    EXPECT_EQ(EffectHookTintElement(&element, 1.0f), 0u);
    EXPECT_EQ(g_paletteCommands.count, 0);
    for (int k : {4, 5, 6, 7})
        g_paletteAnimation.cacheSlots[k] = 0;
}

// Hooks 18 and 19 run the map background's screen fade: darkening from full light, clearing from
// dark, neither restarted while it already runs that way; negative frames count as none.
TEST(EffectHookFadeTest, DarkenAndBrightenStartTheMapsScreenFade) {
    BgLoadState& s = g_bgLoadState;
    s.alphaFade.mode = BgFadeIdleClear;
    EffectHookDarken(8);
    EXPECT_EQ(s.alphaFade.mode, BgFadeOut);
    EXPECT_EQ(s.alphaFade.length, 8u);
    EXPECT_FLOAT_EQ(s.backgroundAlpha, 1.0f);
    s.alphaFade.counter = 3;
    EffectHookDarken(30); // already darkening
    EXPECT_EQ(s.alphaFade.length, 8u);
    EXPECT_EQ(s.alphaFade.counter, 3u);
    EffectHookBrighten(-5);
    EXPECT_EQ(s.alphaFade.mode, BgFadeIn);
    EXPECT_EQ(s.alphaFade.length, 0u);
    EXPECT_FLOAT_EQ(s.backgroundAlpha, 0.0f);
    s.alphaFade.mode = BgFadeIdleClear;
    EffectHookBrighten(8); // already clear
    EXPECT_EQ(s.alphaFade.mode, BgFadeIdleClear);
    s.backgroundAlpha = 1.0f;
    s.alphaFade.counter = s.alphaFade.length = 0;
}

// Event 36 hides the passes of its mask that are shown (the default mask without one) and answers
// them; event 35 shows the passes of its value again; the event flag follows.
TEST(EffectHookEventTest, PassesAreHiddenAndShownAgainByTheirMask) {
    using Kivo::Graphics::g_drawStages;
    Kivo::Graphics::ClearDrawStages();
    g_drawStages[14].enabled = 0; // already hidden: not answered
    EXPECT_EQ(EffectHookEvent(36, 0, 0), (1u << 7) | (1u << 15) | (1u << 18) | (1u << 19));
    for (int k : {7, 14, 15, 18, 19}) {
        EXPECT_EQ(g_drawStages[k].enabled, 0) << k;
    }
    EXPECT_EQ(g_drawStages[8].enabled, 1);
    EXPECT_EQ(EffectEventFlag, 0);
    EXPECT_EQ(EffectHookEvent(36, 1u << 3, 0), 1u << 3) << "an own mask";
    EXPECT_EQ(EffectHookEvent(35, (1u << 7) | (1u << 3), 0), 0u);
    EXPECT_EQ(g_drawStages[7].enabled, 1);
    EXPECT_EQ(g_drawStages[3].enabled, 1);
    EXPECT_EQ(g_drawStages[15].enabled, 0) << "not in the value";
    EXPECT_EQ(EffectEventFlag, 1);
    Kivo::Graphics::ClearDrawStages();
    EffectEventFlag = 0;
}

// The screen filter's pair by mode and one palette operation of the mode's code for every slot in
// use; an operation of another mode, without a slot or while the palettes are held is refused.
TEST(EffectHookEventTest, TheScreenFilterQueuesItsModesOperationForEverySlotInUse) {
    using namespace Kivo::Platform;
    ResetClutSlots();
    g_clutSlots[3].flags = 0;
    g_clutSlots[200].flags = 0;
    g_paletteCommands.count = 0;
    const u32 colour = 0x80FF0040u; // R 0x40, B 0xFF, alpha 0x80
    struct Case {
        u32 mode;
        u8 op;
        f32 first[4], second[4];
    } cases[] = {
        {0, 0x1D, {0.25098f, 0, 1, 0.50196f}, {0, 0, 0, 0}},
        {1, 0x19, {0, 0, 0, 0}, {0.25098f * 0.50196f, 0, 0.50196f, 0.50196f * 0.50196f}},
        {2, 0x15, {0, 0, 0, 0}, {-0.25098f * 0.50196f, -0.25098f * 0.50196f, -0.25098f * 0.50196f, 0.25196f}},
    };
    for (const Case& c : cases) {
        g_paletteCommands.count = 0;
        EXPECT_EQ(EffectSetScreenFilter(c.mode, colour), 2u) << c.mode;
        ASSERT_EQ(g_paletteCommands.count, 2);
        EXPECT_EQ(g_paletteCommands.commands[0].op, c.op);
        EXPECT_EQ(g_paletteCommands.commands[0].amount, 255);
        EXPECT_EQ(g_paletteCommands.commands[0].param, colour);
        EXPECT_EQ(g_paletteCommands.commands[1].slot, 200);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(Kivo::Platform::g_screenColourPair.colours[0][k], c.first[k], 1e-4) << c.mode << " " << k;
            EXPECT_NEAR(Kivo::Platform::g_screenColourPair.colours[1][k], c.second[k], 1e-4) << c.mode << " " << k;
        }
    }
    g_paletteCommands.count = 0;
    EXPECT_EQ(EffectSetScreenFilter(3, colour), 0u);
    EXPECT_FALSE(EffectQueuePaletteOp(0, colour, -1));
    holdPalettes = 1;
    EXPECT_FALSE(EffectQueuePaletteOp(0, colour, 3));
    holdPalettes = 0;
    EXPECT_EQ(g_paletteCommands.count, 0);
    ResetClutSlots();
}

} // namespace
} // namespace qs_test
