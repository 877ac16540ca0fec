#include <gtest/gtest.h>

#include <memory>

#include "UnitGraphicsSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/unit/UnitVisuals.h"
#include "ov/collision/CollisionKesto.h"
#include "writers/SpriteAnimWriter.h"

using namespace unitgraphics_test;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;
using kivo::tools::spriteCommand;

namespace {

// A unit of class 2 (weapon graphic 20) whose display plays set 0 (cell 0, a 16 x 40 first
// part) and whose overlay plays set 3, with a collision world of its own.
class UnitVisualsTest : public UnitGraphicsTest {
protected:
    void SetUp() override {
        UnitGraphicsTest::SetUp();
        collision = std::make_unique<Ov::Collision::Kesto::CollisionKesto>(ks::memory::GetAreaPool(25));
        SpriteAnimWriter anim;
        anim.addCell({0, {{-8, -40, 16, 40, 0, 0}, {0, -8, 8, 8, 8, 0}}});
        anim.addCell({0, {{-8, -8, 16, 8, 0, 0}}});
        for (u32 set = 0; set < 4; ++set) {
            SpriteAnimMotion m;
            m.length = 12;
            m.commands = {spriteCommand(0, 0, 0), spriteCommand(6, 0, 1)};
            for (u32 motion = 0; motion < 4; ++motion)
                anim.setMotion(set, motion, m);
        }
        animation = anim.build();
        unit = std::make_unique<UNIT>();
        unit->inUse = 1;
        unit->slot = 7;
        unit->param.classId = 2;
        unit->world = Vec4{3.0f, 1.0f, 4.0f, 1.0f};
        unit->display.SetData(animation.data(), animation.size());
        unit->display.SetMotion(0, 0, true);
    }
    void TearDown() override {
        DestroyPickBody(*unit);
        unit.reset();
        collision.reset();
        g_battleManager.speedApplied = 0;
        UnitGraphicsTest::TearDown();
    }
    u32 BodiesInWorld() const { return static_cast<u32>(collision->GetBodies().size()); }

    std::unique_ptr<Ov::Collision::Kesto::CollisionKesto> collision;
    std::unique_ptr<UNIT> unit;
    Bytes animation;
};

TEST_F(UnitVisualsTest, ThePickCapsuleIsAsLargeAsTheSpriteIsDrawn) {
    // The body scale is a texel's size at sprite scale 4; a sprite drawn at scale 1 is four
    // times as large on the map, and so must its capsule be, or a click on it misses.
    const struct {
        u8 scale;
        f32 factor;
    } cases[] = {{4, 1.0f}, {2, 2.0f}, {1, 4.0f}, {0, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scale));
        animation[4] = c.scale;
        CreatePickBody(*unit);
        ASSERT_NE(unit->pickBody, nullptr);
        EXPECT_FLOAT_EQ(unit->pickRadius, 16 * PickBodyScale * c.factor * 0.5f);
        EXPECT_FLOAT_EQ(unit->pickLength, 40 * PickBodyScale * c.factor - 2 * unit->pickRadius);
        DestroyPickBody(*unit);
    }
}

TEST_F(UnitVisualsTest, ThePickCapsuleStandsOnTheUnitAndFollowsItOnAndOffTheField) {
    animation[4] = 4;
    CreatePickBody(*unit);
    ASSERT_NE(unit->pickBody, nullptr);
    EXPECT_FLOAT_EQ(unit->pickRadius, 16 * PickBodyScale * 0.5f);
    EXPECT_FLOAT_EQ(unit->pickLength, 40 * PickBodyScale - 2 * unit->pickRadius);
    EXPECT_EQ(BodiesInWorld(), 1u);
    f32 x = 0, y = 0, z = 0;
    unit->pickBody->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(y, 1.0f + unit->pickRadius + unit->pickLength / 2);
    const auto first = unit->pickBody;
    CreatePickBody(*unit);
    EXPECT_EQ(unit->pickBody, first) << "one body a unit";

    unit->world.x = 5.0f;
    SyncPickBody(*unit);
    unit->pickBody->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(x, 5.0f);
    unit->param.withdrawn = 1; // off the field: out of the world, kept
    SyncPickBody(*unit);
    EXPECT_EQ(BodiesInWorld(), 0u);
    EXPECT_FALSE(unit->pickBody->IsInWorld());
    unit->param.withdrawn = 0;
    SyncPickBody(*unit);
    EXPECT_EQ(BodiesInWorld(), 1u);
    DestroyPickBody(*unit);
    EXPECT_EQ(unit->pickBody, nullptr);
    EXPECT_EQ(BodiesInWorld(), 0u);

    // A first part no taller than wide: a sphere.
    unit->display.SetMotion(0, 0, true);
    unit->display.Step(7); // cell 1: 16 x 8
    CreatePickBody(*unit);
    ASSERT_NE(unit->pickBody, nullptr);
    EXPECT_EQ(unit->pickLength, 0.0f);
    // Without animation data there is no frame to size a body from.
    UNIT bare;
    CreatePickBody(bare);
    EXPECT_EQ(bare.pickBody, nullptr);
}

TEST_F(UnitVisualsTest, AOneShotMotionPlaysThenTheSetBeforeItFollows) {
    PlayOneShotMotion(*unit, 2, 1);
    EXPECT_EQ(unit->display.set, 2);
    EXPECT_EQ(unit->display.motion, 1);
    EXPECT_EQ(unit->oneShotSet, 2);
    for (int i = 0; i < 13 && unit->oneShotSet >= 0; ++i)
        StepUnitAnimation(*unit);
    EXPECT_EQ(unit->oneShotSet, -1);
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->display.set, 0) << "the queued set plays again";

    // Under the battle's speed switch a one-shot motion runs constant 193's frames at once; the
    // set that plays on runs at 1.
    kivo::tools::GameDataWriter w;
    w.table(GameDataWord::gameConstantTable, 4).ensureRows(FastAnimationConstantRow + 1);
    w.table(GameDataWord::gameConstantTable, 4).setI32(FastAnimationConstantRow, 0, 4);
    LoadGameData(w);
    g_battleManager.speedApplied = 1;
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->display.tick, 2);
    unit->display.motion = 1;
    PlayOneShotSet(*unit, 3);
    EXPECT_EQ(unit->display.motion, 1) << "the motion that played stays";
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->display.tick, 4);
}

TEST_F(UnitVisualsTest, MotionFramesAndAnUnchangedSetRestartNothing) {
    unit->facing = 2;
    SetAnimationSetIfChanged(*unit, 1);
    EXPECT_EQ(unit->display.set, 1);
    EXPECT_EQ(unit->display.motion, 2);
    unit->display.Step(8);
    SetAnimationSetIfChanged(*unit, 1);
    EXPECT_EQ(unit->display.tick, 8) << "already playing: not restarted";

    SetMotionFrame(unit->display, 6);
    EXPECT_EQ(unit->display.tick, 6);
    EXPECT_EQ(unit->display.cell, 1);
    SetMotionLastFrame(unit->display);
    EXPECT_EQ(unit->display.tick, 11);
    u32 random = 5;
    u32 expected = 5;
    const u32 drawn = BattleRandom(&expected);
    RestartMotionRandomFrame(unit->display, &random);
    EXPECT_EQ(unit->display.tick, drawn % 12);
    EXPECT_EQ(random, expected);
}

TEST_F(UnitVisualsTest, TheOverlayIsPlacedByItsWeaponsRecordOrTheFallback) {
    kivo::tools::GameDataWriter w;
    w.table(GameDataWord::classTable, kClassStride) = ClassTable();
    w.table(GameDataWord::unitTable, kUnitStride) = UnitTable({});
    // Graphic rows: graphic 20 has overlay record 7, graphic 30 record 8.
    kivo::tools::SubTableWriter& graphics = w.table(GameDataWord::graphicTable, 24);
    graphics.ensureRows(2);
    graphics.setI32(0, 8, 20);
    graphics.setI32(0, 12, 7);
    graphics.setI32(1, 8, 30);
    graphics.setI32(1, 12, 8);
    // Overlay set 3: entry 0 for the one form, entry 1 for kind 10.
    kivo::tools::SubTableWriter& sets = w.table(78, 8);
    sets.setI32(0, 0, 3);
    sets.setI16(0, 4, 0);
    sets.setI16(0, 6, 1);
    kivo::tools::OverlayRecord a;
    a.number = 7;
    a.places[0][1] = {5, -6, 2};
    a.places[1][1] = {-5, -6, 3};
    kivo::tools::OverlayRecord b;
    b.number = 8;
    b.places[0][1] = {9, 9, 9};
    w.setBlock(77, kivo::tools::offsetBlock({kivo::tools::overlayRecordTable({a}),
                                             kivo::tools::overlayRecordTable({b})}));
    LoadGameData(w);

    unit->overlay.SetData(animation.data(), animation.size());
    unit->overlay.SetMotion(3, 0, true);
    unit->overlay.Step(6); // cell 1 after this frame's step
    unit->overlayKind = 0;
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->overlayX, 5);
    EXPECT_EQ(unit->overlayY, -6);
    EXPECT_EQ(unit->overlayLayer, 2);
    unit->overlay.motion = 2; // the second half
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->overlayX, -5);
    EXPECT_EQ(unit->overlayLayer, 3);

    // Kind 10 reads entry 1, which lacks record 7: the fallback graphic's record 8 is there.
    unit->overlay.motion = 0;
    unit->overlayKind = 10;
    unit->fallbackGraphic = 30;
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->overlayX, 9);
    unit->fallbackGraphic = 0;
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->overlayX, 0) << "neither found: no offsets";
    unit->overlayKind = -1;
    unit->fallbackGraphic = 30;
    StepUnitAnimation(*unit);
    EXPECT_EQ(unit->overlayX, 0) << "no overlay";
}

TEST(EffectRequestTest, ARequestStartsEmptyWithItsKindAndHandle) {
    EffectRequest r;
    r.parameters[3] = 9;
    r.identifier = 4;
    InitEffectRequest(r, 77, 5);
    EXPECT_EQ(r.identifier, -1);
    EXPECT_EQ(r.parameters[3], 0);
    EXPECT_EQ(r.kind, 5u);
    EXPECT_EQ(r.handle, 77u);
    EXPECT_EQ(r.vectors[1].w, 1.0f);
}

} // namespace
