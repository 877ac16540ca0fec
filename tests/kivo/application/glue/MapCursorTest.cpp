#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/cursor/MapCursor.h"
#include "kivo/application/data/GameDataFixture.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"
#include "ov/graphics/KestoGraphicsManager.h"

using namespace Kivo::Application;
using Ov::Collision::CollisionBodyDesc;
using Ov::Collision::KiCollisionBody;
using Ov::Collision::Kesto::CollisionKesto;

namespace {

// A 6 x 6 map seen by the battle camera looking down at 45 degrees along +z (screen right is +x,
// screen down is +y + z): the ray under a screen point keeps x fixed and z + y constant, so it
// meets raised bodies in front of a cell before the cell itself. Ground point (x, z) lies under
// the layout pointer (240 (x + 1), 540 + (z - 3) 540 / (2.25 sqrt 2)).
class MapCursorTest : public ::testing::Test {
protected:
    MapCursorTest() : graphics(1920, 1080, 1920, 1080, nullptr) {}

    void SetUp() override {
        kivo_test::EnsureMemoryAreas();
        service = std::make_unique<CollisionKesto>(ks::memory::GetAreaPool(25));
        graphics.Initialize();
        camera = GetActiveCameraRecord();
        savedCamera = *camera;
        const f32 eye[4] = {3.0f, 7.0710678f, 3.0f - 7.0710678f, 1.0f}, lookAt[4] = {3.0f, 0.0f, 3.0f, 1.0f};
        const f32 up[4] = {0.0f, -1.0f, 0.0f, 0.0f};
        std::copy(eye, eye + 4, camera->eye);
        std::copy(lookAt, lookAt + 4, camera->lookAt);
        std::copy(up, up + 4, camera->up);
        camera->zoom = SpritePixelScale * 60.0f; // 1/60 of a world unit per HUD pixel: 4 either side of x = 3
        // The service's own tests here see what the battle's draw list leaves.
        BuildCameraMatrices(*camera, graphics.view, graphics.projection);
        battle = std::make_unique<Battle>();
        battle->mapSize = 6 | (6 << 8);
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        g_battleCursorView = BattleCursorView{};
        g_menuCursorLink = MenuCursorLink{};

        // The ground plane, and one flat body per cell with its top at y = 0.
        bodies.push_back(Box(3.0f, -0.5f, 3.0f, MapGroundBodyMask, 40.0f, 0.5f, 40.0f));
        for (int z = 0; z < 6; ++z)
            for (int x = 0; x < 6; ++x)
                bodies.push_back(Box(x + 0.5f, -0.05f, z + 0.5f, MapCellBodyMask, 0.45f, 0.05f, 0.45f));
    }

    void TearDown() override {
        *camera = savedCamera;
        bodies.clear();
        service.reset();
        g_battleManager.battles = nullptr;
        g_battleCursorView = BattleCursorView{};
        g_menuCursorLink = MenuCursorLink{};
    }

    std::shared_ptr<KiCollisionBody> Box(f32 x, f32 y, f32 z, u32 group, f32 hx, f32 hy, f32 hz) {
        auto body = service->CreateBoxBody(CollisionBodyDesc{{x, y, z, 1}, {0, 0, 0, 0}, group, 0, 0}, hx, hy, hz);
        service->AddBody(body);
        return body;
    }

    static f32 PointerY(f32 z) { return 540.0f + (z - 3.0f) * 540.0f / (2.25f * 1.41421356f); }
    static void Pointer(f32 x, f32 z, f32 out[2]) {
        out[0] = 240.0f * (x + 1.0f);
        out[1] = PointerY(z);
    }

    PackedCell Pick(PackedCell start, f32 x, f32 z, f32 world[4]) {
        f32 pointer[2];
        Pointer(x, z, pointer);
        PackedCell cell = start;
        PickMapCell(cursor, battle.get(), pointer, cell, world);
        return cell;
    }

    Ov::Graphics::ksGraphics::KestoGraphicsManager graphics;
    std::unique_ptr<CollisionKesto> service;
    std::unique_ptr<Battle> battle;
    Kivo::Framework::CameraRecord* camera = nullptr;
    Kivo::Framework::CameraRecord savedCamera;
    std::vector<std::shared_ptr<KiCollisionBody>> bodies;
    MapCursorRecord cursor;
};

f32 Top(f32 heightSteps) { return (heightSteps + 3.0f) * MapHeightStep; }

} // namespace

TEST_F(MapCursorTest, ThePointerOverTheCurrentCellKeepsItEvenBehindARaisedBody) {
    // A tall body on the cell in front: the ray meets it first, at a point of cell (2, 1).
    bodies.push_back(Box(2.5f, 0.5f, 1.5f, MapCellBodyMask, 0.5f, 0.5f, 0.5f));
    const auto& hits = service->RayTestFromScreen(240.0f * 3.5f, PointerY(2.3f), MapCellBodyMask)->hits;
    ASSERT_EQ(hits.size(), 2u);

    f32 world[4] = {};
    const PackedCell cell = Pick(PackedCell{2, 2}, 2.5f, 2.3f, world);
    EXPECT_EQ(cell, (PackedCell{2, 2}));
    // Hits lie on the bodies' collision margins, a few thousandths off their faces.
    EXPECT_NEAR(world[0], 2.5f, 5e-3f);
    EXPECT_NEAR(world[2], 2.3f, 5e-3f);
    EXPECT_FLOAT_EQ(world[1], Top(0));
    EXPECT_EQ(world[3], 1.0f);
    EXPECT_EQ(g_battleCursorView.commitCount, 1u);
    EXPECT_EQ(g_battleCursorView.neighbourSteps, 0u);
    EXPECT_EQ(g_battleCursorView.cameraMoved, 0);
    const MenuCursorTarget& t = g_menuCursorLink.target;
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.scale, 1.0f);
    EXPECT_NEAR(t.x, 2.5f, 5e-3f);

    // With the raised cell current, the same pointer meets that cell's body and stays there.
    const PackedCell kept = Pick(PackedCell{2, 1}, 2.5f, 2.3f, world);
    EXPECT_EQ(kept, (PackedCell{2, 1}));
    EXPECT_NEAR(world[2], 1.3f, 5e-2f);
    EXPECT_EQ(g_battleCursorView.commitCount, 2u);
}

TEST_F(MapCursorTest, ThePickSeesThroughTheBattleCameraWhateverTheLastDrawListLeft) {
    // Between draws the graphics manager holds the last draw list's matrices (the HUD's).
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(identity, identity + 16, graphics.view);
    std::copy(identity, identity + 16, graphics.projection);
    f32 world[4] = {};
    EXPECT_EQ(Pick(PackedCell{2, 2}, 3.5f, 2.5f, world), (PackedCell{3, 2}));
    EXPECT_NEAR(world[0], 3.5f, 5e-3f);
    EXPECT_EQ(g_battleCursorView.lastNeighbourStep, CursorRight);
    EXPECT_TRUE(std::equal(identity, identity + 16, graphics.view)) << "the view is put back";
    EXPECT_TRUE(std::equal(identity, identity + 16, graphics.projection)) << "the projection is put back";
}

TEST_F(MapCursorTest, AGroundHitMovesOnlyToOneOfTheFourNeighbours) {
    struct Case {
        f32 x, z;
        PackedCell expected;
        int step;
    };
    const Case cases[] = {
        {2.5f, 3.5f, {2, 3}, CursorDown}, {2.5f, 1.5f, {2, 1}, CursorUp},  {1.5f, 2.5f, {1, 2}, CursorLeft},
        {3.5f, 2.5f, {3, 2}, CursorRight}, {3.5f, 3.5f, {2, 2}, -1},       {4.5f, 4.5f, {2, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        g_battleCursorView = BattleCursorView{};
        f32 world[4] = {};
        const PackedCell cell = Pick(PackedCell{2, 2}, c.x, c.z, world);
        EXPECT_EQ(cell, c.expected);
        EXPECT_EQ(g_battleCursorView.lastNeighbourStep, c.step);
        // The world position follows the hit within the hit cell, neighbour or not.
        EXPECT_NEAR(world[0], c.x, 5e-3f);
        EXPECT_NEAR(world[2], c.z, 5e-3f);
        EXPECT_EQ(g_battleCursorView.cameraMoved, 0);
    }
}

TEST_F(MapCursorTest, PointsOffTheMapGoToTheEdgeCellMovedJustInsideAndScrollTheCamera) {
    struct Case {
        const char* name;
        f32 x, z;
        PackedCell expected;
        f32 wx, wz;
    };
    const Case cases[] = {
        {"right", 6.7f, 2.5f, {5, 2}, 6.0f - MapEdgeInset, 2.5f},
        {"bottom", 2.5f, 6.2f, {2, 5}, 2.5f, 6.0f - MapEdgeInset},
        {"left", -0.6f, 3.5f, {0, 3}, MapEdgeInset, 3.5f},
        {"top left", -0.4f, -0.3f, {0, 0}, MapEdgeInset, MapEdgeInset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_battleCursorView = BattleCursorView{};
        g_menuCursorLink = MenuCursorLink{};
        f32 world[4] = {};
        const PackedCell cell = Pick(PackedCell{2, 2}, c.x, c.z, world);
        EXPECT_EQ(cell, c.expected);
        EXPECT_NEAR(world[0], c.wx, 1e-4f);
        EXPECT_NEAR(world[2], c.wz, 1e-4f);
        EXPECT_EQ(g_battleCursorView.cameraMoved, 1);
        EXPECT_EQ(g_menuCursorLink.cameraMoved, 1);
        EXPECT_EQ(g_battleCursorView.committed, c.expected);
        EXPECT_NEAR(g_battleCursorView.cameraTarget.x, c.wx, 1e-4f); // scrolled from the origin
    }
}

TEST_F(MapCursorTest, APointerPastTheScreenEdgeIsHeldToTheEdgeWhereTheRayIsStillAccepted) {
    // x = W is on the screen; beyond it the service finds nothing.
    EXPECT_FALSE(service->RayTestFromScreen(1920.0f, 540.0f, MapGroundBodyMask)->hits.empty());
    EXPECT_TRUE(service->RayTestFromScreen(-0.5f, 540.0f, MapGroundBodyMask)->hits.empty());

    f32 world[4] = {};
    const f32 pointer[2] = {2600.0f, PointerY(2.5f)};
    PackedCell cell{5, 2};
    PickMapCell(cursor, battle.get(), pointer, cell, world); // ground x = 7
    EXPECT_EQ(cell, (PackedCell{5, 2}));
    EXPECT_NEAR(world[0], 6.0f - MapEdgeInset, 1e-4f);
    EXPECT_EQ(g_battleCursorView.cameraMoved, 1);

    // A hit exactly on the far edge stays on the last column.
    g_battleCursorView = BattleCursorView{};
    cell = PackedCell{2, 2};
    const f32 edge[2] = {240.0f * 7.0f, PointerY(2.5f)};
    PickMapCell(cursor, battle.get(), edge, cell, world);
    EXPECT_EQ(cell.x, 5);
    EXPECT_LT(world[0], 6.0f);
}

TEST_F(MapCursorTest, PendingCameraOffsetMovesTheCameraOnlyFarFromOrCloseToTheCellCentre) {
    struct Case {
        f32 x, z;
        bool moves;
    };
    // Distances from the centre of (2, 2): 0.2, 0.6 and 1.1 (1.1 is in the cell beyond).
    const Case cases[] = {{2.5f, 2.3f, true}, {2.1f, 2.05f, false}, {2.5f, 3.6f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        g_battleCursorView = BattleCursorView{};
        g_menuCursorLink = MenuCursorLink{};
        g_menuCursorLink.pendingCameraOffset[0] = 3.0f;
        g_menuCursorLink.pendingCameraOffset[1] = -2.0f;
        cursor = MapCursorRecord{};
        cursor.offsetA[0] = 10.0f;
        cursor.offsetA[1] = 20.0f;
        cursor.own[0] = 7.0f;
        f32 pointer[2];
        Pointer(c.x, c.z, pointer);
        pointer[0] -= 10.0f; // the offsets add back to the pointer
        pointer[1] -= 20.0f;
        PackedCell cell{2, 2};
        f32 world[4] = {};
        // The cell beyond (2, 3) has no body of its own in this case, so the ground decides.
        if (c.z > 3.0f) bodies[1 + 3 * 6 + 2].reset();
        PickMapCell(cursor, battle.get(), pointer, cell, world);
        EXPECT_EQ(g_battleCursorView.cameraMoved, c.moves ? 1 : 0);
        EXPECT_EQ(cursor.offsetA[0], c.moves ? 7.0f : 10.0f);
        EXPECT_EQ(cursor.offsetA[1], c.moves ? 22.0f : 20.0f);
        EXPECT_EQ(g_menuCursorLink.pendingCameraOffset[0], c.moves ? 0.0f : 3.0f);
        EXPECT_EQ(g_battleCursorView.cameraTarget.x, c.moves ? 3.0f : 0.0f);
        EXPECT_EQ(g_menuCursorLink.target.own[0], 7.0f);
    }
}

TEST_F(MapCursorTest, LayeredMapsTestTheLayeredBodiesAndNoHitChangesNothing) {
    g_battleCursorView.layeredBodies = 1; // no body is in the layered group
    f32 world[4] = {9, 9, 9, 9};
    PackedCell cell = Pick(PackedCell{2, 2}, 2.5f, 2.5f, world);
    EXPECT_EQ(cell, (PackedCell{2, 2}));
    EXPECT_EQ(g_battleCursorView.commitCount, 0u); // the ground answered, not the cell body

    bodies.clear(); // nothing left to hit
    const f32 before[4] = {world[0], world[1], world[2], world[3]};
    cell = Pick(PackedCell{4, 4}, 2.5f, 2.5f, world);
    EXPECT_EQ(cell, (PackedCell{4, 4}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(world[i], before[i]);
}
