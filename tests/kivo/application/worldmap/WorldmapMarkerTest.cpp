// The army's figure walking the route graph, the direction arrows, the cursor marker, the
// selection moves and the cursor window's steps and fades, over layers the tests build.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "writers/WorldPackWriter.h"

namespace {

using namespace Kivo::Application;

constexpr f32 MarkerIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A quad is recorded as a draw of four vertices.
constexpr u16 AddQuadOpcode = 0x24;

struct MarkerRoute {
    u16 from, to;
    u8 direction = 0;
    bool sea = false;
};

// A world (or, with `minimap`, an area) of base points at the given x, z and the routes
// between them as straight pack routes, every one visible, put into the manager's layers.
class MarkerTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        saved = g_worldmapObjectManager;
        g_worldmapObjectManager = &manager;
        g_worldmapCursor = &cursor;
        cursor.world[3] = 1.0f;
        std::memcpy(g_gameCamera.view, MarkerIdentity, sizeof MarkerIdentity);
        std::memcpy(g_gameCamera.projection, MarkerIdentity, sizeof MarkerIdentity);
    }
    void TearDown() override {
        manager.Reset();
        g_worldmapObjectManager = saved;
        g_worldmapCursor = nullptr;
        Kivo::Framework::g_menuSystem.inputMode = 0;
        FileLayerTest::TearDown();
    }
    void Build(const std::vector<std::pair<f32, f32>>& at, const std::vector<MarkerRoute>& edges,
               bool minimap = false) {
        auto* points = new BasePointObjectLayer(static_cast<u32>(at.size()) + 1);
        records.assign(at.size() + 1, std::vector<u8>(12));
        for (u32 i = 1; i <= at.size(); ++i) {
            auto* p = new BasePointObject(&texture, records[i].data());
            p->world[0] = at[i - 1].first;
            p->world[2] = at[i - 1].second;
            p->world[3] = 1.0f;
            p->state = 1;
            p->onScreen = 1;
            points->Set(i, p, 3);
        }
        auto* routes = new RouteObjectLayer(static_cast<u32>(edges.size()) + 1);
        MenuDynamicTexture* none[4] = {};
        routeRecords.clear();
        routeRecords.reserve(edges.size());
        for (u32 k = 0; k < edges.size(); ++k) {
            kivo::tools::WorldmapRoute w;
            w.from = edges[k].from;
            w.to = edges[k].to;
            w.direction = edges[k].direction;
            w.sea = edges[k].sea;
            const auto& a = at[w.from - 1];
            const auto& b = at[w.to - 1];
            w.points = {a, b};
            routeRecords.push_back(kivo::tools::routeRecord(w));
            auto* r = new WorldmapRouteObject(none, routeRecords.back().data(), false, points);
            r->Setup();
            r->visible = 1;
            routes->Set(k + 1, r, 2);
        }
        manager.minimapMode = minimap ? 1 : 0;
        manager.layers[minimap ? WorldmapObjectManager::MinimapPointLayer : WorldmapObjectManager::WorldPointLayer] =
            points;
        manager.layers[minimap ? WorldmapObjectManager::MinimapRouteLayer : WorldmapObjectManager::WorldRouteLayer] =
            routes;
        GetWorldmapRouteGraph().Build(*points, *routes);
        auto* characters = new WorldmapObjectLayer(5);
        manager.layers[WorldmapObjectManager::CharacterLayer] = characters;
        manager.army = new WorldmapActorObject(nullptr);
        characters->Set(2, manager.army, 4);
        manager.arrows = new WorldmapSelectArrowObject(nullptr);
        characters->Set(4, manager.arrows, 5);
    }
    // Updates until the figure stops travelling, going on at every reached point as the map
    // menus do; the number of updates, or -1 past `limit`.
    int Walk(int limit = 2000) {
        for (int i = 1; i <= limit; ++i) {
            if ((manager.army->flags & WorldmapCharacterObject::StepReached) != 0) manager.ConfirmBranch();
            manager.army->Update();
            if ((manager.army->flags & WorldmapCharacterObject::Travelling) == 0) return i;
        }
        return -1;
    }

    WorldmapObjectManager manager;
    WorldmapObjectManager* saved = nullptr;
    WorldmapCursor cursor;
    MenuDynamicTexture texture;
    std::vector<std::vector<u8>> records;
    std::vector<kivo::tools::Bytes> routeRecords;
};

TEST_F(MarkerTest, AJourneyWithoutBranchesWalksToItsTargetAndStops) {
    Build({{0, 0}, {1, 0}, {2, 0}}, {{1, 2}, {2, 3}});
    WorldmapActorObject& army = *manager.army;
    army.PlaceAt(1);
    ASSERT_TRUE(army.StartJourney(3, false));
    EXPECT_EQ(army.flags, WorldmapCharacterObject::Travelling);
    EXPECT_FLOAT_EQ(army.speed, 0.02f);
    EXPECT_GT(Walk(), 0);
    EXPECT_EQ(army.flags & (WorldmapCharacterObject::Travelling | WorldmapCharacterObject::FastTravel), 0);
    EXPECT_NE(army.flags & WorldmapCharacterObject::Stopped, 0);
    EXPECT_EQ(army.currentBasePoint, 3u);
    EXPECT_NEAR(army.world[0], 2.0f, 1e-4f);
    EXPECT_EQ(manager.arrows->visible, 0);

    // A fast journey back: bits 0 and 4, 0.03 a step, the travel bit of the menu block.
    MenuBlockFlags[15] = 0;
    ASSERT_TRUE(army.StartJourney(1, true));
    EXPECT_EQ(army.flags & 0x1F, WorldmapCharacterObject::Travelling | WorldmapCharacterObject::FastTravel);
    EXPECT_FLOAT_EQ(army.speed, 0.03f);
    EXPECT_NE(MenuBlockFlags[15] & (1u << 3), 0u);
    EXPECT_GT(Walk(), 0);
    EXPECT_EQ(MenuBlockFlags[15] & (1u << 3), 0u);
    EXPECT_EQ(army.facing, 4);
    // No route reaches a point outside the graph: nothing moves.
    EXPECT_FALSE(army.StartJourney(9, false));
    EXPECT_EQ(army.flags & WorldmapCharacterObject::Travelling, 0);
}

TEST_F(MarkerTest, ZoomedOutTheFigureWalksAtTheFastPace) {
    Build({{0, 0}, {1, 0}}, {{1, 2}});
    manager.camera = new WorldmapCameraObject(&manager, &manager.cameraState, nullptr);
    manager.camera->zoomRatio = 0.5f;
    manager.army->PlaceAt(1);
    ASSERT_TRUE(manager.army->StartJourney(2, false));
    manager.army->Update();
    EXPECT_FLOAT_EQ(manager.army->travelled, 0.03f);
    delete manager.camera;
    manager.camera = nullptr;
}

TEST_F(MarkerTest, ABranchLightsOneArrowPerNextPoint) {
    // From 1 three cheapest paths to 4: over 2 (up), and twice over 3 (right) by two routes.
    Build({{0, 0}, {0, -1}, {1, 0}, {1, -1}}, {{1, 2, 15}, {2, 4}, {1, 3, 75}, {3, 4}, {3, 4}}, true);
    WorldmapActorObject& army = *manager.army;
    army.PlaceAt(1);
    ASSERT_TRUE(army.StartJourney(4, false));
    EXPECT_EQ(army.pathCount, 3u);
    EXPECT_NE(army.flags & WorldmapCharacterObject::AtBranch, 0);
    EXPECT_EQ(manager.arrows->visible, 1);
    EXPECT_EQ(std::popcount(manager.arrows->directions), 2);
    EXPECT_EQ(manager.arrows->directions, WorldmapSelectArrowObject::Up | WorldmapSelectArrowObject::Right);
    // The current path's next point is lit and the figure faces it.
    EXPECT_EQ(manager.arrows->highlighted, WorldmapSelectArrowObject::Up);
    EXPECT_EQ(army.facing, 0);
    // Waiting at the branch nothing walks; confirming goes on along the chosen path only.
    army.Update();
    EXPECT_FLOAT_EQ(army.travelled, 0.0f);
    manager.ConfirmBranch();
    EXPECT_EQ(manager.arrows->visible, 0);
    EXPECT_EQ(army.paths[1].valid + army.paths[2].valid, 0);
    EXPECT_GT(Walk(), 0);
    EXPECT_EQ(army.currentBasePoint, 4u);
}

TEST_F(MarkerTest, AnIdleFigureTurnsToTheCursorAndSeaRoutesSwapItsTexture) {
    Build({{0, 0}, {1, 0}}, {{1, 2, 0, true}});
    WorldmapActorObject& army = *manager.army;
    army.PlaceAt(1);
    const struct {
        f32 x, z;
        u8 row;
    } cases[] = {{0.05f, 0.0f, 4}, {1.0f, 0.0f, 2}, {0.0f, -1.0f, 0}, {-1.0f, 0.0f, 6}};
    for (const auto& c : cases) {
        cursor.world[0] = c.x;
        cursor.world[2] = c.z;
        army.idleTimer = 0.0f;
        army.Update();
        EXPECT_EQ(army.facing, c.row) << c.x << " " << c.z;
    }
    army.defaultTexture = 1;
    ASSERT_TRUE(army.StartJourney(2, false));
    army.Update();
    EXPECT_EQ(army.textureIndex, 2);
    EXPECT_GT(Walk(), 0);
    army.Update();
    EXPECT_EQ(army.textureIndex, 1);
}

TEST_F(MarkerTest, ArrowsAnimateWithoutDirectionsAndPickWithinARadian) {
    WorldmapSelectArrowObject arrows(&texture);
    arrows.visible = 1;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
        Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 16);
    Ov::Graphics::CommandContext context;
    context.SetAllocator(buffer);
    context.Clear();
    arrows.Draw(context);
    int quads = 0;
    for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
        quads += Ov::Graphics::ReadCommandOpcode(r) == AddQuadOpcode ? 1 : 0;
    EXPECT_EQ(quads, 0);
    for (int i = 0; i < 16; ++i)
        arrows.Update();
    EXPECT_EQ(arrows.frame, 1);

    arrows.directions = 0x0F;
    arrows.drawX = 100;
    arrows.drawY = 100;
    const f32 above[2] = {400, 360};
    EXPECT_EQ(arrows.PickArrow(above), WorldmapSelectArrowObject::Up);
    const f32 right[2] = {480, 352};
    EXPECT_EQ(arrows.PickArrow(right), WorldmapSelectArrowObject::Right);
    arrows.directions = WorldmapSelectArrowObject::Down;
    EXPECT_EQ(arrows.PickArrow(above), 0);
}

TEST_F(MarkerTest, TheCursorMarkerDrawsOnlyWithTheGuideShown) {
    WorldmapCursorObject marker(&texture);
    marker.drawSwitch = 1;
    cursor.screen[0] = 100;
    cursor.screen[1] = 100;
    cursor.alpha = 1.0f;
    auto quads = [&] {
        std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
            Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 16);
        Ov::Graphics::CommandContext context;
        context.SetAllocator(buffer);
        context.Clear();
        marker.Draw(context);
        int n = 0;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            n += Ov::Graphics::ReadCommandOpcode(r) == AddQuadOpcode ? 1 : 0;
        return n;
    };
    cursor.guideShown = 0;
    EXPECT_EQ(quads(), 0);
    cursor.guideShown = 1;
    EXPECT_EQ(quads(), 1);
    marker.drawSwitch = 0;
    EXPECT_EQ(quads(), 0);
}

TEST_F(MarkerTest, TheAreaSelectionPrefersAnAlignedPointOverANearerOne) {
    Build({{0, 0}, {0, -1}, {0.3f, -0.4f}}, {}, true);
    cursor.autoSnap = 1;
    cursor.snapTarget = 1;
    EXPECT_EQ(manager.SelectNeighbour(0), 2);
    cursor.snapping = 1;
    EXPECT_EQ(manager.SelectNeighbour(0), -1);
}

TEST_F(MarkerTest, ReleasingTheStickSnapsOnlyFromTheRightDistance) {
    const struct {
        f32 distance;
        bool snaps;
    } cases[] = {{0.01f, false}, {0.3f, false}, {0.2f, true}, {0.005f, false}};
    for (const auto& c : cases) {
        manager.Reset();
        Build({{c.distance, 0}}, {});
        cursor.world[0] = 0.0f;
        cursor.snapTarget = -1;
        cursor.autoSnap = 1;
        cursor.snapping = 0;
        cursor.step = &WorldmapCursor::FollowStep;
        cursor.FollowStep();
        EXPECT_EQ(cursor.snapping != 0, c.snaps) << c.distance;
        if (!c.snaps) continue;
        EXPECT_EQ(cursor.state, WorldmapCursor::StateNearestSnap);
        for (int i = 0; i < 3; ++i)
            (cursor.*cursor.step)();
        EXPECT_NEAR(cursor.world[0], c.distance, 1e-6f);
        EXPECT_EQ(cursor.snapping, 0);
        EXPECT_EQ(cursor.state, WorldmapCursor::StateNone);
        // Released again near the point it is on: no new snap.
        cursor.world[0] = c.distance - 0.1f;
        cursor.FollowStep();
        EXPECT_EQ(cursor.snapping, 0);
    }
}

TEST_F(MarkerTest, TheCursorFadesAndStopsAtTheMapsEdge) {
    cursor.StartFade(false, 0);
    EXPECT_EQ(cursor.visible, 0);
    EXPECT_EQ(cursor.alpha, 0.0f);
    cursor.StartFade(true, 4);
    for (int i = 0; i < 4; ++i)
        cursor.UpdateFrame();
    EXPECT_FLOAT_EQ(cursor.alpha, 1.0f);
    cursor.UpdateFrame();
    EXPECT_FLOAT_EQ(cursor.alpha, 1.0f);
    EXPECT_EQ(cursor.visible, 1);
    cursor.alpha = 0.1f;
    cursor.alphaStep = -0.25f;
    cursor.UpdateFrame();
    EXPECT_EQ(cursor.alpha, 0.0f);
    EXPECT_EQ(cursor.visible, 0);

    std::vector<u8> limits(80);
    const f32 rect[4] = {-1, 1, -1, 1};
    std::memcpy(limits.data() + 16, rect, sizeof rect);
    manager.limits = limits.data();
    manager.stick[0] = 1.0f;
    manager.stickStrength = 1.0f;
    cursor.world[0] = 0.99f;
    cursor.FollowStep();
    EXPECT_FLOAT_EQ(cursor.world[0], 1.0f);
    EXPECT_EQ(cursor.snapTarget, -1);
    manager.limits = nullptr;
}

// A point of a damaged world pack projects to a whole-pixel position the window can take.
TEST(WorldToScreenTest, APointThatProjectsToNoNumberLandsAtTheOrigin) {
    const f32 nan = std::nanf("");
    const f32 points[][4] = {{nan, 0, 0, 1}, {0, INFINITY, 0, 1}, {1e38f, 1e38f, 1e38f, 1}, {0, 0, 0, 0}};
    for (const auto& p : points) {
        f32 s[2];
        WorldToScreen(s, p);
        for (f32 v : s) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_LE(std::fabs(v) * 4.0f, 2147483647.0f);
        }
    }
}

} // namespace
