// The world-map manager's areas over world-map data and variable tables made by the writers:
// the variant runs, the reveals on arrival, the area's route ends turned into indices, the
// nearest marker, the screen-to-ground ray, and the scene kinds its exit codes schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/WorldmapListTable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/application/worldmap/WorldmapStoryBytes.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/graphics/ScreenFade.h"
#include "kivo/framework/MenuLayer.h"
#include "ov/memory/Memory.h"
#include "writers/FlagScriptWriter.h"
#include "writers/VariableTableWriter.h"
#include "writers/WorldPackWriter.h"

namespace {

using namespace Kivo::Application;
using kivo::tools::Bytes;

// World-map variables of base point k (1-based): shown bit row 100 + k, state nibble row 200 + k;
// route k's open bit row 300 + k.
u16 ShownRow(u32 k) {
    return static_cast<u16>(100 + k);
}
u16 StateRow(u32 k) {
    return static_cast<u16>(200 + k);
}
u16 OpenRow(u32 k) {
    return static_cast<u16>(300 + k);
}
constexpr u16 AreaVariableRow = 40;

struct AreaRoute {
    u16 from, to; // base-point ids
};

class WorldmapAreaTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(AreaVariableRow, kivo::tools::byteVariable(9));
        for (u32 k = 1; k <= 48; ++k) {
            vars.setShortVariable(ShownRow(k), kivo::tools::bitVariable(k / 8, k % 8));
            vars.setShortVariable(StateRow(k), kivo::tools::nibbleVariable(k / 2, k % 2 != 0));
            vars.setShortVariable(OpenRow(k), kivo::tools::bitVariable(8 + k / 8, k % 8));
        }
        LoadVariables(vars);
        std::memset(GameFlagWorkStore().bytes, 0, GameFlagWorkStore().size);
        g_eventSystemBytes = {};
        saved = g_worldmapObjectManager;
        g_worldmapObjectManager = &objects;
        g_worldmapCursor = &cursor;
        objects.minimapLoaded = 1;
        manager = new (managerStorage) WorldmapManager();
        manager->currentArea = 0;
    }
    void TearDown() override {
        objects.Reset();
        g_worldmapObjectManager = saved;
        g_worldmapCursor = nullptr;
        FreeWorldmapListTable();
        GameDataTest::TearDown();
    }
    // Area 0 of variant 1: base points with ids `ids` (record i + 1 each, world-map variables,
    // start state 2: shown and reached) and the routes between ids; the minimap route table
    // made afresh.
    void Area(const std::vector<u16>& ids, const std::vector<AreaRoute>& routes) {
        kivo::tools::SubTableWriter areas(12), points(14), variants(16);
        areas.ensureRows(2);
        areas.setU16(1, 2, AreaVariableRow);
        points.ensureRows(static_cast<u32>(ids.size()) + 1);
        u32 v = 0;
        for (u32 i = 0; i < ids.size(); ++i) {
            points.setU16(i + 1, 0, ShownRow(i + 1));
            points.setU16(i + 1, 2, StateRow(i + 1));
            points.setI16(i + 1, 8, static_cast<i16>(100 * i));
            points.setI16(i + 1, 10, static_cast<i16>(50 * (i % 2)));
            points.setU16(i + 1, 12, ids[i]);
            variants.ensureRows(v + 1);
            variants.setU8(v, 0, 1);
            variants.setU16(v, 2, ids[i]);
            variants.setU16(v, 12, 0x7FFF);
            variants.setU8(v, 14, 1);
            variants.setU8(v, 15, 2);
            ++v;
        }
        for (u32 k = 0; k < routes.size(); ++k) {
            variants.ensureRows(v + 1);
            variants.setU8(v, 0, 1);
            variants.setU8(v, 1, 1);
            variants.setU16(v, 2, static_cast<u16>(k + 1));
            variants.setU8(v, 14, 1);
            ++v;
        }
        const Bytes pack = kivo::tools::keyedPack({{0, areas.build()}, {100, points.build()}, {101, variants.build()}});
        FreeWorldmapListTable();
        auto* data = static_cast<u8*>(Ov::Memory::Allocate(pack.size() + 1, 16, Ov::Memory::MS_STAGE, "test", 0));
        std::memcpy(data, pack.data(), pack.size());
        ASSERT_TRUE(g_smallSystemTable.Adopt(data, pack.size()));
        SetVariable(GameFlagWorkStore(), AreaVariableRow, 1);
        routeTable.assign(16 + RouteRecordView::Size * (routes.size() + 1), 0);
        const u32 rows = static_cast<u32>(routes.size()) + 1, at = 16, stride = RouteRecordView::Size;
        std::memcpy(routeTable.data() + 4, &rows, 4);
        std::memcpy(routeTable.data() + 8, &at, 4);
        std::memcpy(routeTable.data() + 12, &stride, 4);
        for (u32 k = 0; k < routes.size(); ++k) {
            kivo::tools::WorldmapRoute w;
            w.from = routes[k].from;
            w.to = routes[k].to;
            w.openWorldRow = OpenRow(k + 1);
            w.points = {{1.0f + k, 2.0f}, {3.0f, 4.0f + k}};
            const Bytes r = kivo::tools::routeRecord(w);
            std::memcpy(routeTable.data() + 16 + stride * (k + 1), r.data(), r.size());
        }
        objects.minimapRouteBase = objects.minimapRouteTable = WorldmapTable{routeTable.data() + 16, rows, stride};
        objects.minimapRoutesConverted = 0;
    }
    int World(u16 row) {
        return ReadShortVariableAt(GameFlagWorkStore(), GetShortVariableDescriptor(row));
    }
    void SetWorld(u16 row, int value) {
        WriteShortVariableAt(GameFlagWorkStore(), GetShortVariableDescriptor(row), value);
    }
    void Arrive(u16 id) {
        GameFlagWorkStore().bytes[1422] = 1;
        std::memcpy(GameFlagWorkStore().bytes + 1438, &id, 2);
    }

    WorldmapObjectManager objects;
    WorldmapObjectManager* saved = nullptr;
    WorldmapCursor cursor;
    alignas(16) unsigned char managerStorage[sizeof(WorldmapManager)];
    WorldmapManager* manager = nullptr;
    std::vector<u8> routeTable;
};

TEST_F(WorldmapAreaTest, AVariantRunKeepsItsZeroRowsAndStopsAtTheNextValue) {
    kivo::tools::SubTableWriter areas(12), variants(16);
    areas.ensureRows(2);
    areas.setU16(1, 2, AreaVariableRow);
    variants.ensureRows(6);
    for (auto [row, value] : {std::pair{0u, 2}, {1u, 1}, {2u, 0}, {3u, 1}, {4u, 3}, {5u, 1}})
        variants.setU8(row, 0, static_cast<u8>(value));
    const Bytes pack = kivo::tools::keyedPack({{0, areas.build()}, {101, variants.build()}});
    auto* data = static_cast<u8*>(Ov::Memory::Allocate(pack.size(), 16, Ov::Memory::MS_STAGE, "test", 0));
    std::memcpy(data, pack.data(), pack.size());
    ASSERT_TRUE(g_smallSystemTable.Adopt(data, pack.size()));
    int count = -5;
    EXPECT_EQ(manager->VariantRows(0, &count), nullptr);
    EXPECT_EQ(count, -5); // below variant 1 the count is left alone
    EXPECT_EQ(manager->AreaQuery(), -1);
    SetVariable(GameFlagWorkStore(), AreaVariableRow, 1);
    EXPECT_EQ(manager->AreaQuery(), 0);
    const u8* first = manager->VariantRows(0, &count);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(count, 3);
    SetVariable(GameFlagWorkStore(), AreaVariableRow, 4);
    EXPECT_EQ(manager->VariantRows(0, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(WorldmapAreaTest, ArrivingRevealsNeighboursOnceAndTheirNeighboursAsSeen) {
    // 1 - 2 by two routes, 2 - 3, 2 - 4, 3 - 5.
    Area({1, 2, 3, 4, 5}, {{1, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 5}});
    manager->variantRows = manager->VariantRows(0, &manager->variantCount);
    SetWorld(ShownRow(1), 1);
    SetWorld(StateRow(1), 1);
    Arrive(1);
    manager->AreaSetup();
    EXPECT_EQ(World(StateRow(1)), 2); // reached -> visited
    EXPECT_EQ(World(ShownRow(2)), 1);
    EXPECT_EQ(World(StateRow(2)), 1); // reached
    EXPECT_EQ(manager->revealedCount, 1);
    EXPECT_EQ(manager->revealed[0], 2);
    for (u32 k : {3u, 4u}) {
        EXPECT_EQ(World(ShownRow(k)), 1) << k;
        EXPECT_EQ(World(StateRow(k)), 0) << k; // seen
    }
    EXPECT_EQ(World(ShownRow(5)), 0);
    for (u32 k = 1; k <= 4; ++k)
        EXPECT_EQ(World(OpenRow(k)), 1) << k;
    EXPECT_EQ(World(OpenRow(5)), 0);
    EXPECT_EQ(manager->arrivalEvent, 1);

    // Arriving again at the visited point reveals nothing more.
    const int before = World(ShownRow(5));
    manager->AreaSetup();
    EXPECT_EQ(World(StateRow(1)), 2);
    EXPECT_EQ(World(ShownRow(5)), before);
}

TEST_F(WorldmapAreaTest, AReachedNeighbourOnlyPassesTheRevealOn) {
    Area({1, 2, 3}, {{1, 2}, {2, 3}});
    manager->variantRows = manager->VariantRows(0, &manager->variantCount);
    for (u32 k : {1u, 2u}) {
        SetWorld(ShownRow(k), 1);
        SetWorld(StateRow(k), 1);
    }
    Arrive(1);
    manager->AreaSetup();
    EXPECT_EQ(manager->revealedCount, 0);
    EXPECT_EQ(World(StateRow(2)), 1);
    EXPECT_EQ(World(ShownRow(3)), 1);
    EXPECT_EQ(World(StateRow(3)), 0);
}

TEST_F(WorldmapAreaTest, BackFromTheEncyclopediaNothingIsAppliedOrRevealed) {
    Area({1, 2}, {{1, 2}});
    g_eventSystemBytes.backFromEncyclopedia = 1;
    manager->AreaSetup();
    EXPECT_EQ(GameFlagWorkStore().bytes[1422], 0);
    EXPECT_EQ(World(ShownRow(1)), 0);
    EXPECT_EQ(g_eventSystemBytes.backFromEncyclopedia, 0);
    // Without it the first set-up applies the variant: shown and reached from start state 2.
    manager->AreaSetup();
    EXPECT_EQ(GameFlagWorkStore().bytes[1422], 1);
    EXPECT_EQ(World(ShownRow(2)), 1);
    EXPECT_EQ(World(StateRow(2)), 1);
    EXPECT_EQ(World(OpenRow(1)), 1);
    EXPECT_EQ(manager->basePointCount, 2);
}

TEST_F(WorldmapAreaTest, RouteEndsBecomeIndicesOncePerLoadedTable) {
    for (int load = 0; load < 2; ++load) {
        Area({11, 12, 13}, {{11, 12}, {13, 12}});
        for (int setup = 0; setup < 2; ++setup) {
            manager->AreaSetup();
            const RouteRecordView r1{objects.minimapRouteBase.Row(1)}, r2{objects.minimapRouteBase.Row(2)};
            EXPECT_EQ(r1.From(), 1);
            EXPECT_EQ(r1.To(), 2);
            EXPECT_EQ(r2.From(), 3);
            EXPECT_EQ(r2.To(), 2);
            if (setup != 0) continue;
            // The file's points, shaped onto the area map: moved up one place and scaled, the
            // ends' positions around them (the conversion left the words after the ends alone).
            EXPECT_FLOAT_EQ(r1.X(1), 1.0f * 0.005f);
            EXPECT_FLOAT_EQ(r1.Z(1), 2.0f * 0.005f);
            EXPECT_FLOAT_EQ(r2.X(1), 2.0f * 0.005f);
            EXPECT_FLOAT_EQ(r2.Z(2), 5.0f * 0.005f);
            EXPECT_FLOAT_EQ(r2.X(0), 200.0f * 0.005f);
        }
    }
    // Both routes are open and join shown points: drawn.
    auto* routes = static_cast<RouteObjectLayer*>(objects.layers[WorldmapObjectManager::MinimapRouteLayer]);
    ASSERT_NE(routes, nullptr);
    EXPECT_EQ(static_cast<WorldmapRouteObject*>(routes->GetObject(1))->visible, 1);
    EXPECT_EQ(objects.minimapMode, 1u);
}

TEST_F(WorldmapAreaTest, ARevealStopsRecordingAtThirtyTwoPoints) {
    std::vector<u16> ids;
    std::vector<AreaRoute> routes;
    for (u16 i = 1; i <= 41; ++i)
        ids.push_back(i);
    for (u16 i = 2; i <= 41; ++i)
        routes.push_back({1, i});
    Area(ids, routes);
    manager->variantRows = manager->VariantRows(0, &manager->variantCount);
    SetWorld(ShownRow(1), 1);
    SetWorld(StateRow(1), 1);
    Arrive(1);
    manager->AreaSetup();
    EXPECT_EQ(manager->revealedCount, WorldmapManager::MaxRevealed);
}

TEST_F(WorldmapAreaTest, TheNearestMarkerKeepsTheLowerIndexOnATie) {
    auto* points = new BasePointObjectLayer(4);
    std::vector<u8> recs[4];
    for (u32 i = 1; i < 4; ++i) {
        recs[i].resize(12);
        auto* p = new BasePointObject(nullptr, recs[i].data());
        p->world[0] = i == 1 ? 1.0f : i == 2 ? -1.0f : 5.0f;
        p->state = 1;
        points->Set(i, p, 3);
    }
    objects.layers[WorldmapObjectManager::WorldPointLayer] = points;
    const f32 at[4] = {0, 0, 0, 1};
    EXPECT_EQ(objects.NearestMarker(at), 1);
    points->PointAt(1)->state = 0;
    EXPECT_EQ(objects.NearestMarker(at), 2);
}

TEST_F(WorldmapAreaTest, TheScreenCentreLandsOnTheCamerasViewAxis) {
    auto camera = std::make_unique<WorldmapCameraObject>(&objects, &objects.cameraState, nullptr);
    objects.camera = camera.get();
    const f32 d = std::sqrt(0.5f);
    objects.cameraState.direction[1] = -d;
    objects.cameraState.direction[2] = -d;
    objects.cameraState.target[0] = 0.5f;
    objects.cameraState.target[2] = -0.25f;
    camera->target[0] = 0.5f;
    camera->target[2] = -0.25f;
    camera->ApplyTarget();
    WorldmapCameraObject::UpdateProjection(objects.cameraState);
    camera->WriteGameCamera();
    const f32 centre[2] = {960, 540};
    f32 out[4];
    ASSERT_TRUE(objects.ScreenToWorld(centre, out));
    EXPECT_NEAR(out[0], objects.cameraState.target[0], 1e-3f);
    EXPECT_NEAR(out[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out[2], objects.cameraState.target[2], 1e-3f);
    EXPECT_EQ(out[3], 1.0f);
    objects.camera = nullptr;
}

TEST_F(WorldmapAreaTest, TheGuideOffersOneZoomEntryAndSwapsItWhenAZoomEnds) {
    Kivo::Framework::InitMenuSystem();
    auto camera = std::make_unique<WorldmapCameraObject>(&objects, &objects.cameraState, nullptr);
    objects.camera = camera.get();
    camera->zoomFinished = [](void* self) { static_cast<WorldmapManager*>(self)->ZoomEntrySwap(); };
    camera->zoomFinishedUser = manager;
    manager->overview = 1;
    manager->guide = CreateMenuCommand(nullptr, manager);
    ASSERT_NE(manager->guide, nullptr);
    auto offered = [&](u16 id) {
        for (u16 r = 0; r < manager->guideInfo.rowCount; ++r)
            if (manager->guideRows[r].value == id) return static_cast<int>(r);
        return -1;
    };
    manager->OpenGuidePanel(false);
    // Near the ground only the zoom out; the overview has no leave-area entry.
    EXPECT_EQ(manager->guideInfo.rowCount, 6);
    EXPECT_EQ(offered(103), -1);
    EXPECT_EQ(offered(418), -1);
    const int row = offered(484);
    ASSERT_GE(row, 0);
    manager->RunCommand(484);
    EXPECT_EQ(manager->state, 14);
    for (int i = 0; i < WorldmapCameraObject::ZoomFrames; ++i)
        camera->ZoomStep();
    EXPECT_EQ(camera->zoomRatio, 1.0f);
    EXPECT_EQ(offered(484), -1);
    EXPECT_EQ(offered(418), row);
    manager->CloseGuidePanel(false);
    Kivo::Framework::MenuWindow::Destroy(manager->guide);
    manager->guide = nullptr;
    objects.camera = nullptr;
    Kivo::Framework::ShutdownMenuSystem();
}

// The guide sits beside the map: it takes input as one of the layer's input windows, so the
// manager keeps the focus (and the map keeps getting pointer input), and only its list panel,
// not its whole-screen window, counts as interface under the pointer.
TEST_F(WorldmapAreaTest, TheOpenGuideLeavesTheFocusAloneAndCoversOnlyItsListPanel) {
    Kivo::Framework::InitMenuSystem();
    manager->overview = 1;
    manager->guide = CreateMenuCommand(nullptr, manager);
    ASSERT_NE(manager->guide, nullptr);
    manager->OpenGuidePanel(false);
    ASSERT_NE(manager->guide->live, 0);
    EXPECT_NE(manager->guideInfo.styleFlags & CommandStyle::InputWindow, 0u);
    EXPECT_NE(Kivo::Framework::CurrentFocusStack().focus, manager->guide);
    const Kivo::Framework::MenuInputWindowList& in = Kivo::Framework::g_menuSystem.inputWindows[0];
    EXPECT_EQ(std::count(in.entries, in.entries + in.count, manager->guide), 1);

    // The list panel where the layout puts it; the window spans the screen.
    Kivo::Framework::MenuDrawObject panel;
    panel.x = 1320;
    panel.y = 300;
    panel.w = 480;
    panel.h = 432;
    Kivo::Framework::MenuDrawObject* list = manager->guide->list;
    manager->guide->list = &panel;
    manager->guide->width = 1920;
    manager->guide->height = 1080;
    struct Case {
        f32 x, y;
        bool over;
    };
    const Case cases[] = {
        {1400, 300, true},  {1320, 731, true},  {1797, 500, true},
        {1798, 500, false}, // the last two columns are outside
        {1319, 500, false}, {1400, 299, false}, {1400, 732, false},
        {700, 850, false}, // the map
    };
    for (const Case& c : cases) {
        const f32 p[2] = {c.x, c.y};
        EXPECT_EQ(manager->PointerOverUi(p), c.over) << c.x << ", " << c.y;
    }
    manager->dragMode = 1;
    const f32 inside[2] = {1400, 400};
    EXPECT_FALSE(manager->PointerOverUi(inside));
    manager->dragMode = 0;

    manager->guide->list = list;
    manager->CloseGuidePanel(false);
    EXPECT_EQ(std::count(in.entries, in.entries + in.count, manager->guide), 0);
    Kivo::Framework::MenuWindow::Destroy(manager->guide);
    manager->guide = nullptr;
    Kivo::Framework::ShutdownMenuSystem();
}

// A game loaded through the map's own load window leaves with exit code 13 at once: the map's
// close can end before the idle state copies the request, and code 20 would schedule another
// scene than the reloaded map.
TEST_F(WorldmapAreaTest, ALoadedGameLeavesWithItsExitCodeEvenWhenTheCloseEndsFirst) {
    Kivo::Framework::InitMenuSystem();
    ClearDeferredCalls();
    g_gameStateSwitch.sceneKind = 2;
    auto* m = new (managerStorage) WorldmapManager();
    WorldmapManager* const current = g_worldmapManager;
    g_worldmapManager = m;
    m->exitCode = m->requestedCommand = 20;
    m->subStep = 3;
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0xFF000000u);
    ASSERT_EQ(Kivo::Graphics::GetScreenFadeState(2), 1);
    m->SaveLoadStep(false);
    EXPECT_EQ(m->requestedCommand, 13);
    EXPECT_EQ(m->exitCode, 13);
    m->~WorldmapManager();
    EXPECT_EQ(g_gameStateSwitch.sceneKind, 2u);
    g_worldmapManager = current;
    Kivo::Graphics::SetScreenFadeAtOnce(2, 0);
    ClearDeferredCalls();
    g_gameStateSwitch = GameStateSwitchState{};
    Kivo::Framework::ShutdownMenuSystem();
}

TEST_F(WorldmapAreaTest, ExitCodesScheduleTheirSceneKindsLastInFirstOut) {
    const struct {
        u8 exit;
        u32 runsFirst;
        i32 thenQueued; // -1 none
    } cases[] = {{9, 4, 2}, {10, 5, 1}, {11, 3, -1}, {12, 2, 3}, {3, 1, 2}, {6, 8, -1}, {13, 2, 3}};
    for (const auto& c : cases) {
        ClearDeferredCalls();
        g_gameStateSwitch.sceneKind = 2;
        auto* m = new (managerStorage) WorldmapManager();
        m->exitCode = c.exit;
        m->~WorldmapManager();
        EXPECT_EQ(g_gameStateSwitch.sceneKind, c.runsFirst) << int(c.exit);
        const DeferredCallStack& s = g_deferredCalls;
        if (c.thenQueued < 0) {
            EXPECT_EQ(s.top, DeferredCallStack::Size) << int(c.exit);
        } else {
            ASSERT_LT(s.top, DeferredCallStack::Size) << int(c.exit);
            EXPECT_EQ(s.records[s.top].data[0], c.thenQueued) << int(c.exit);
        }
    }
    ClearDeferredCalls();
    g_gameStateSwitch = GameStateSwitchState{};
}

} // namespace

TEST_F(WorldmapAreaTest, TheLeaveAreaQuestionActsOnItsAnswerOnceTheDialogHasClosed) {
    for (const i32 answer : {0, 1}) {
        SCOPED_TRACE(answer);
        Kivo::Framework::InitMenuSystem();
        Area({5, 6}, {});
        g_worldmapAutosaveOnNextOpen = 0;
        g_eventSystemBytes.overviewMovePending = 0;
        cursor.autoSnap = 0;
        manager->exitCode = 1;
        manager->RunCommand(103);
        ASSERT_EQ(manager->state, 13);
        ASSERT_NE(g_confirmWindows.main, nullptr);
        manager->LeaveAreaConfirmStep(); // still asking
        EXPECT_EQ(manager->state, 13);
        g_confirmWindows.main->state = MenuConfirmWindow::Finished;
        g_confirmWindows.main->result = answer;
        manager->LeaveAreaConfirmStep();
        EXPECT_EQ(manager->state, 13);
        EXPECT_EQ(manager->confirmDecided, 1);
        // Nothing is done before the dialog has gone.
        EXPECT_EQ(GetVariable(GameFlagWorkStore(), AreaVariableRow), 1);
        g_confirmWindows.main->state = MenuConfirmWindow::Closed;
        manager->LeaveAreaConfirmStep();
        if (answer == 0) {
            EXPECT_EQ(manager->state, 11);
            EXPECT_EQ(manager->exitCode, 12);
            EXPECT_EQ(GetVariable(GameFlagWorkStore(), AreaVariableRow), 0);
            EXPECT_EQ(g_worldmapAutosaveOnNextOpen, 1);
            EXPECT_EQ(g_eventSystemBytes.overviewMovePending, 1);
        } else {
            EXPECT_EQ(manager->state, 10);
            EXPECT_EQ(manager->exitCode, 1);
            EXPECT_EQ(manager->confirmDecided, 0);
            EXPECT_EQ(cursor.autoSnap, 1);
            EXPECT_EQ(GetVariable(GameFlagWorkStore(), AreaVariableRow), 1);
            EXPECT_EQ(g_worldmapAutosaveOnNextOpen, 0);
        }
        DestroyConfirmWindow();
        manager->confirmDecided = 0;
        Kivo::Framework::ShutdownMenuSystem();
    }
}

TEST_F(WorldmapAreaTest, TheOverviewEventCommandFillsTheEventBlockOnlyFromTheArmysAreaRow) {
    // Entry 3 of the overview-event scripts yields event 7.
    kivo::tools::FlagScriptAssembly a =
        kivo::tools::assembleFlagScript("indexed\nentry\nentry\nentry\nentry\n  case 7\n    CompareVariable 2 >= 0\n");
    ASSERT_TRUE(a.ok) << a.reason;
    FlagScriptContext& scripts = g_flagScriptSystem.Indexed(2);
    const FlagScriptContext saved = scripts;
    ASSERT_TRUE(BindIndexedContext(scripts, a.block.data(), static_cast<u32>(a.block.size())));
    g_eventSystemBytes.flagScriptReady = 1;
    const u8 row[16] = {0x34, 0x12, 9};
    manager->areas[0] = {DataRow(row, row + sizeof row), 17};
    manager->areaCount = 1;
    auto army = std::make_unique<WorldmapActorObject>(nullptr);
    objects.army = army.get();
    const std::vector<u8> before(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size);
    army->currentBasePoint = 5; // no area row: F25
    WorldmapManager* const current = g_worldmapManager;
    g_worldmapManager = manager;
    manager->RunCommand(109);
    g_worldmapManager = current;
    EXPECT_EQ(static_cast<int>(manager->requestedCommand), 10);
    EXPECT_EQ(std::vector<u8>(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size), before);

    WorldmapBytes::SetWord(WorldmapBytes::EventPositionWord, 3);
    WorldmapBytes::SetByte(WorldmapBytes::EventBlockByte, 1);
    army->currentBasePoint = 17;
    manager->RunCommand(109);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::EventKind), 256);
    EXPECT_EQ(WorldmapBytes::Byte(WorldmapBytes::CurrentMarker), 9);
    EXPECT_EQ(WorldmapBytes::Byte(WorldmapBytes::MoveStartMarker), 9);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::EventAreaKey), 0x1234);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::EventAreaKeyB), 0x1234);
    EXPECT_EQ(WorldmapBytes::Word(WorldmapBytes::EventPositionWord), 0);
    EXPECT_EQ(WorldmapBytes::Byte(WorldmapBytes::EventBlockByte), 0);
    objects.army = nullptr;
    scripts = saved;
}
