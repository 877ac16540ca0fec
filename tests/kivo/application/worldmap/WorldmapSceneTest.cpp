// The world map's objects, layers, routes, route graph, camera and models over a recorded
// command list, and the object manager over packs made by the writers and read through the
// game file layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentBuilder.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapModelObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Model.h"
#include "writers/BtxWriter.h"
#include "writers/WorldPackWriter.h"

namespace {

using namespace Kivo::Application;
using filelayer_test::FileLayerTest;
using Ov::Graphics::CommandContext;

constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A holder over a BTX picture of w x h texels named `name`, of kind 2 when asked.
std::unique_ptr<MenuDynamicTexture> Holder(const std::string& name, u16 w, u16 h, bool kind2) {
    kivo::tools::Bytes btx = kivo::tools::btxFromRgba(name, w, h, kivo::tools::Bytes(4u * w * h, 0xFF));
    btx[0x16] = kind2 ? 2 : 0;
    auto t = std::make_shared<Ov::Graphics::PixelTexture>();
    t->btx = true;
    t->size = btx.size();
    t->storage = std::shared_ptr<u8[]>(new u8[btx.size()]);
    std::memcpy(t->storage.get(), btx.data(), btx.size());
    auto holder = std::make_unique<MenuDynamicTexture>();
    holder->name = name;
    holder->texture = t;
    return holder;
}

struct Recorder {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> buffer =
        Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 1 << 20);
    CommandContext context;
    Recorder() {
        context.SetAllocator(buffer);
        context.Clear();
    }
    std::vector<u16> Opcodes() const {
        std::vector<u16> out;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            out.push_back(Ov::Graphics::ReadCommandOpcode(r));
        return out;
    }
    int Count(u16 opcode) const {
        int n = 0;
        for (u16 op : Opcodes())
            n += op == opcode ? 1 : 0;
        return n;
    }
    // Payloads of every command of `opcode`.
    std::vector<const u8*> Payloads(u16 opcode) const {
        std::vector<const u8*> out;
        for (const u8* r = context.GetFirst(); r != nullptr; r = Ov::Graphics::NextCommand(r))
            if (Ov::Graphics::ReadCommandOpcode(r) == opcode) out.push_back(Ov::Graphics::CommandPayload(r));
        return out;
    }
    // The colours set, as packed words.
    std::vector<u32> Colours() const {
        std::vector<u32> out;
        for (const u8* p : Payloads(0x19)) {
            f32 c[4];
            std::memcpy(c, p, sizeof c);
            u32 w = 0;
            for (int i = 0; i < 4; ++i)
                w |= static_cast<u32>(std::lround(c[i] * 255.0f)) << (8 * i);
            out.push_back(w);
        }
        return out;
    }
};

// Counts its deletions in order.
std::vector<int>* g_deleted = nullptr;
class Probe : public IWorldmapObject {
public:
    explicit Probe(int id) : id(id) {}
    ~Probe() override {
        if (g_deleted != nullptr) g_deleted->push_back(id);
    }
    int GetObjectType() const override { return 7; }
    void Setup() override {}
    void PreDraw(CommandContext&) override { ++drawn; }
    void Draw(CommandContext&) override {}
    void PostDraw(CommandContext&) override {}
    void Update() override {}
    int id;
    int drawn = 0;
};

u8* PointRecord(std::vector<u8>& store, u16 icon, f32 x, f32 z) {
    store.resize(12);
    std::memcpy(store.data() + 2, &icon, 2);
    std::memcpy(store.data() + 4, &x, 4);
    std::memcpy(store.data() + 8, &z, 4);
    return store.data();
}

class WorldmapTest : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        saved = g_worldmapObjectManager;
        g_worldmapObjectManager = &manager;
        g_worldmapCursor = &cursor;
        // Where the object creation puts it, at the screen's centre.
        cursor.world[3] = 1.0f;
        cursor.screen[0] = 240.0f;
        std::memcpy(g_gameCamera.view, Identity, sizeof Identity);
        std::memcpy(g_gameCamera.projection, Identity, sizeof Identity);
    }
    void TearDown() override {
        manager.Reset();
        g_worldmapObjectManager = saved;
        g_worldmapCursor = nullptr;
        Kivo::Framework::g_menuSystem.inputMode = 0;
        g_worldmapRouteColours[0] = g_worldmapRouteColours[1] = 0xFFFFFFFF;
        FileLayerTest::TearDown();
    }
    // A camera in the manager's character layer with the given zoom ratio.
    WorldmapCameraObject& Camera(f32 zoom, const u8* record = nullptr) {
        if (manager.camera == nullptr)
            manager.camera = new WorldmapCameraObject(&manager, &manager.cameraState, record);
        manager.camera->zoomRatio = zoom;
        return *manager.camera;
    }
    WorldmapObjectManager manager;
    WorldmapObjectManager* saved = nullptr;
    // The cursor window the scene and the camera read; never opened.
    WorldmapCursor cursor;
};

TEST_F(WorldmapTest, LayersFindFreeEntriesDrawTheirPassAndDieFromTheLastEntry) {
    WorldmapObjectLayer layer(5);
    for (u32 i : {0u, 1u, 2u, 4u})
        layer.Set(i, new Probe(static_cast<int>(i)), 3);
    EXPECT_EQ(layer.FindFreeEntry(), 3);
    layer.Add(new Probe(3), 255);
    EXPECT_EQ(layer.FindFreeEntry(), -1);
    layer.Add(new Probe(9), 0); // full: nothing written
    WorldmapObjectLayer empty(0);
    EXPECT_EQ(empty.FindFreeEntry(), -1);
    EXPECT_EQ(layer.GetObject(5), nullptr);

    Recorder r;
    layer.DrawPass(r.context, 255);
    EXPECT_EQ(static_cast<Probe*>(layer.GetObject(3))->drawn, 0);
    layer.DrawPass(r.context, 3);
    EXPECT_EQ(static_cast<Probe*>(layer.GetObject(4))->drawn, 1);

    std::vector<int> deleted;
    g_deleted = &deleted;
    {
        WorldmapObjectLayer doomed(3);
        doomed.Set(0, new Probe(0), 0);
        doomed.Set(2, new Probe(2), 0);
    }
    g_deleted = nullptr;
    EXPECT_EQ(deleted, (std::vector<int>{2, 0}));
}

TEST_F(WorldmapTest, ObjectKindsFollowTheClassTable) {
    auto t = Holder("t", 4, 4, false);
    MenuDynamicTexture* four[4] = {t.get(), t.get(), t.get(), t.get()};
    std::vector<u8> rec, route(108);
    PointRecord(rec, 0, 0, 0);
    WorldmapSpriteObject sprite(t.get());
    BasePointObject base(t.get(), rec.data());
    WorldmapBasePointObject worldPoint(t.get(), t.get(), t.get(), t.get(), t.get(), t.get(), t.get(), rec.data());
    MinimapBasePointObject minimapPoint(t.get(), nullptr, rec.data(), t.get(), t.get());
    MinimapShadowObject shadow(&minimapPoint, t.get());
    WorldmapRouteObject routeObject(four, route.data(), false, nullptr);
    WorldmapCameraObject camera(&manager, &manager.cameraState, nullptr);
    WorldmapModelObject model(nullptr, 0);
    WorldmapMainModelObject mainModel(nullptr, 0);
    const struct {
        const IWorldmapObject* object;
        int kind;
    } cases[] = {{&sprite, 10},     {&base, 10},  {&worldPoint, 0}, {&minimapPoint, 10}, {&shadow, 10},
                 {&routeObject, 1}, {&camera, 8}, {&model, 9},      {&mainModel, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(c.object->GetObjectType(), c.kind);
}

TEST_F(WorldmapTest, DirectionSearchNeedsExactColumnsAndHalfUnitRows) {
    BasePointObjectLayer layer(4);
    std::vector<u8> recs[4];
    const f32 at[4][2] = {{0, 0}, {0.001f, -1.0f}, {-1.0f, 0.5f}, {-1.0f, -0.51f}};
    for (u32 i = 0; i < 4; ++i) {
        auto* p = new BasePointObject(nullptr, PointRecord(recs[i], 0, at[i][0], at[i][1]));
        p->world[0] = at[i][0];
        p->world[2] = at[i][1];
        p->state = 1;
        p->onScreen = 1;
        layer.Set(i, p, 3);
    }
    EXPECT_EQ(layer.FindInDirection(0, 0), -1); // up: 0.001 to the side is not in the column
    EXPECT_EQ(layer.FindInDirection(0, 2), 2);  // left: 0.5 off the row counts, 0.51 does not
    layer.PointAt(2)->state = 0;
    EXPECT_EQ(layer.FindInDirection(0, 2), -1);
    EXPECT_EQ(layer.FindInDirection(-1, 0), -1);
    EXPECT_EQ(layer.FindInDirection(0, 4), -1);
}

TEST_F(WorldmapTest, SpriteCellsComeFromTheNameAndOnlyTheLeftAndTopEdgesCull) {
    auto named = Holder("wm_icon_064032", 128, 64, true);
    i32 w = 0, h = 0;
    SpriteCellSize(named.get(), w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    for (const char* bad : {"wmicon", "wm_12", "wm_064032_"}) {
        CellSizeFromName(bad, w, h);
        EXPECT_EQ(w * 1000 + h, 0) << bad;
    }
    WorldmapSpriteObject sprite(named.get());
    const struct {
        f32 x, y;
        bool drawn;
    } cases[] = {{-64, 0, true}, {-65, 0, false}, {0, -33, false}, {5000, 5000, true}};
    for (const auto& c : cases) {
        Recorder r;
        sprite.drawX = c.x;
        sprite.drawY = c.y;
        sprite.Draw(r.context);
        EXPECT_EQ(r.Count(0x24) == 1, c.drawn) << c.x << "," << c.y;
    }
}

TEST_F(WorldmapTest, BasePointsCrossfadeWithTheZoomAndAnimateTheirMark) {
    auto near = Holder("near_064064", 256, 128, true);
    auto far = Holder("far_032032", 128, 64, true);
    auto mark = Holder("mark_032032", 128, 32, true);
    std::vector<u8> rec;
    WorldmapBasePointObject p(near.get(), far.get(), near.get(), far.get(), near.get(), mark.get(), mark.get(),
                              PointRecord(rec, 5, 0.0f, 0.0f));
    // Icon 5 in a 256-wide texture of 64-wide cells: row 1, column 1.
    EXPECT_EQ(p.nearRect[0], 64);
    EXPECT_EQ(p.nearRect[1], 64);
    EXPECT_EQ(p.nearRect[2], 128);
    p.Setup();
    std::vector<u8> frames;
    for (int i = 0; i < 40; ++i) {
        frames.push_back(p.markFrame);
        p.Update();
    }
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[7], 0);
    EXPECT_EQ(frames[8], 1);
    EXPECT_EQ(frames[31], 3);
    EXPECT_EQ(frames[32], 0);

    const struct {
        f32 zoom;
        std::vector<u32> alphas;
    } cases[] = {{0.5f, {255}}, {1.0f, {255}}, {0.75f, {128, 127}}};
    for (const auto& c : cases) {
        Camera(c.zoom);
        Recorder r;
        p.state = 1;
        p.PreDraw(r.context);
        p.Draw(r.context);
        std::vector<u32> alphas;
        for (u32 colour : r.Colours())
            if ((colour & 0xFFFFFF) == 0xFFFFFF && colour >> 24 != 255) alphas.push_back(colour >> 24);
        if (alphas.empty()) alphas.push_back(255);
        EXPECT_EQ(alphas, c.alphas) << c.zoom;
        EXPECT_EQ(r.Count(0x24), c.zoom == 0.75f ? 2 : 1);
    }
    // State 0: nothing drawn, the hit rectangle kept.
    const f32 kept[4] = {p.hit[0], p.hit[1], p.hit[2], p.hit[3]};
    p.state = 0;
    Recorder r;
    p.Draw(r.context);
    EXPECT_EQ(r.Count(0x24), 0);
    EXPECT_EQ(std::memcmp(kept, p.hit, sizeof kept), 0);
    p.hit[0] = 10;
    p.hit[1] = 10;
    p.hit[2] = 4;
    p.hit[3] = 4;
    EXPECT_TRUE(p.HitTest(10, 13));
    EXPECT_FALSE(p.HitTest(14, 10));
}

TEST_F(WorldmapTest, MinimapPointsGreyWhenLockedHideWhenHiddenAndHitTheirMiddle) {
    Camera(0.0f).minimapScale = 1.0f;
    auto icon = Holder("icon", 64, 64, false);
    auto two = Holder("locked", 32, 32, false);
    std::vector<u8> rec;
    MinimapBasePointObject p(icon.get(), nullptr, PointRecord(rec, 1, 0, 0), nullptr, two.get());
    MinimapShadowObject shadow(&p, icon.get());
    p.state = 2;
    Recorder r;
    p.screenX = 100;
    p.screenY = 100;
    p.Draw(r.context);
    EXPECT_EQ(r.Colours().front(), 0xFF404040u);
    EXPECT_EQ(r.Count(0x24), 2); // the icon and the state-2 mark
    for (int state : {0}) {
        p.state = state;
        Recorder hidden;
        p.Draw(hidden.context);
        shadow.Draw(hidden.context);
        EXPECT_EQ(hidden.Count(0x24), 0);
    }
    // The icon is 16 wide: ending at x = 0 is on screen, starting at 481 is not.
    p.state = 1;
    const struct {
        f32 x;
        u8 on;
    } edges[] = {{-8, 1}, {489, 0}};
    for (const auto& e : edges) {
        Recorder d;
        p.screenX = e.x;
        p.Draw(d.context);
        EXPECT_EQ(p.onScreen, e.on) << e.x;
    }
    // The home point hits only in the middle of its icon.
    std::vector<u8> homeRec;
    MinimapBasePointObject home(icon.get(), nullptr, PointRecord(homeRec, HomePointIcon, 0, 0), nullptr, nullptr);
    const f32 hit[4] = {0, 0, 100, 100};
    std::memcpy(home.hit, hit, sizeof hit);
    EXPECT_TRUE(home.IsHomePoint());
    EXPECT_TRUE(home.HitTest(50, 45));
    EXPECT_FALSE(home.HitTest(50, 30));
    EXPECT_FALSE(home.HitTest(20, 45));
    std::memcpy(p.hit, hit, sizeof hit);
    EXPECT_TRUE(p.HitTest(50, 50));
}

// A generated route between two minimap points at (0, 0) and (1, 1).
struct GeneratedRoute {
    BasePointObjectLayer points{3};
    std::vector<u8> recs[3];
    std::vector<u8> record = std::vector<u8>(108);
    GeneratedRoute(u8 code, u8 curvature, u8 density, u8 count = 0) {
        for (u32 i = 1; i < 3; ++i) {
            auto* p = new BasePointObject(nullptr, PointRecord(recs[i], 0, 0, 0));
            p->world[0] = p->world[2] = i == 1 ? 0.0f : 1.0f;
            points.Set(i, p, 3);
        }
        const u16 ends[2] = {1, 2};
        std::memcpy(record.data(), ends, 4);
        record[8] = code;
        record[9] = curvature;
        record[103] = count;
        record[104] = density;
    }
    RouteRecordView View() { return {record.data()}; }
};

TEST_F(WorldmapTest, GeneratedRoutesTakeTheirShapeFromDirectionAndCurvature) {
    MenuDynamicTexture* none[4] = {};
    {
        GeneratedRoute g(15, 100, 0);
        WorldmapRouteObject r(none, g.record.data(), true, &g.points);
        EXPECT_EQ(g.View().PointCount(), 10);
        EXPECT_NEAR(g.View().X(1), 0.0302f, 1e-5f); // soft vertical S
        EXPECT_NEAR(g.View().Z(1), 0.171f, 1e-5f);
        EXPECT_EQ(g.View().Density(), 2);
    }
    {
        GeneratedRoute g(15, 200, 0);
        WorldmapRouteObject r(none, g.record.data(), true, &g.points);
        EXPECT_NEAR(g.View().X(9), 1.0f, 1e-5f); // hard S ends short in z
        EXPECT_NEAR(g.View().Z(9), 0.8571f, 1e-5f);
    }
    {
        GeneratedRoute g(15, 0, 0);
        WorldmapRouteObject r(none, g.record.data(), true, &g.points);
        for (u32 i = 0; i < 10; ++i)
            EXPECT_NEAR(g.View().X(i), g.View().Z(i), 1e-6f);
    }
    {
        GeneratedRoute g(0, 0, 1);
        WorldmapRouteObject r(none, g.record.data(), true, &g.points);
        EXPECT_EQ(g.View().PointCount(), 4);
        EXPECT_NEAR(g.View().X(2), 0.666f, 1e-6f);
        EXPECT_EQ(g.View().Density(), 1);
    }
    {
        // Explicit minimap points: shifted up one place and scaled, the ends added; at most 8 kept.
        GeneratedRoute g(0, 0, 0, 9);
        for (u32 i = 0; i < 9; ++i)
            g.View().SetPoint(i, 100.0f, 100.0f);
        WorldmapRouteObject r(none, g.record.data(), true, &g.points);
        EXPECT_EQ(g.View().PointCount(), 10);
        EXPECT_NEAR(g.View().X(1), 0.5f, 1e-6f);
        EXPECT_NEAR(g.View().X(9), 1.0f, 1e-6f);
    }
}

TEST_F(WorldmapTest, RibbonsSampleByDensityAndWalkFromEitherEnd) {
    MenuDynamicTexture* none[4] = {};
    BasePointObjectLayer points(3);
    std::vector<u8> recs[3];
    for (u32 i = 1; i < 3; ++i) {
        auto* p = new BasePointObject(nullptr, PointRecord(recs[i], 0, 0, 0));
        p->world[0] = i == 1 ? 0.0f : 1.0f;
        p->world[3] = 1.0f;
        points.Set(i, p, 3);
    }
    auto route = [&](u8 density, f32 length, u8 claimed) {
        kivo::tools::WorldmapRoute w;
        w.from = 1;
        w.to = 2;
        w.density = density;
        w.points = {{0.0f, 0.0f}, {length, 0.0f}};
        w.claimedPoints = claimed;
        return kivo::tools::routeRecord(w);
    };
    const struct {
        u8 density;
        f32 length;
        u32 samples;
    } cases[] = {{0, 1.0f, 20},
                 {2, 1.0f, 59},
                 {0, 50.0f, 200},
                 {0, 0.06f, 0},
                 // A damaged point: no length to sample, no ribbon.
                 {0, std::numeric_limits<f32>::quiet_NaN(), 0},
                 {0, std::numeric_limits<f32>::infinity(), 0}};
    for (const auto& c : cases) {
        kivo::tools::Bytes rec = route(c.density, c.length, 0);
        WorldmapRouteObject r(none, rec.data(), false, &points);
        r.Setup();
        EXPECT_EQ(r.sampleCount, c.samples) << int(c.density) << " " << c.length;
        r.visible = 1;
        Recorder d;
        r.Draw(d.context);
        EXPECT_EQ(d.Count(0x24) > 0, c.samples >= 2);
    }
    kivo::tools::Bytes rec = route(0, 1.0f, 12);
    WorldmapRouteObject r(none, rec.data(), false, &points);
    EXPECT_EQ(UsablePointCount(r.record), 10u);
    kivo::tools::Bytes two = route(0, 1.0f, 0);
    WorldmapRouteObject walk(none, two.data(), false, &points);
    walk.Setup();
    f32 pos[4], dir[4];
    walk.PointAtDistance(pos, dir, 2, 0.0f);
    EXPECT_FLOAT_EQ(pos[0], 1.0f); // from the "to" end: T first
    walk.PointAtDistance(pos, dir, 2, 99.0f);
    EXPECT_FLOAT_EQ(pos[0], 0.0f); // past the end: F
    walk.PointAtDistance(pos, dir, 1, 0.25f);
    EXPECT_FLOAT_EQ(pos[0], 0.25f);
}

// Routes as the graph reads them: a layer of visible routes between points of the given states.
struct Graph {
    BasePointObjectLayer points;
    RouteObjectLayer routes;
    std::vector<std::vector<u8>> recs;
    std::vector<kivo::tools::Bytes> routeRecs;
    Graph(u32 pointCount, const std::vector<std::pair<u16, u16>>& edges)
        : points(pointCount), routes(static_cast<u32>(edges.size()) + 1), recs(pointCount) {
        for (u32 i = 1; i < pointCount; ++i) {
            auto* p = new BasePointObject(nullptr, PointRecord(recs[i], 0, 0, 0));
            p->state = 1;
            points.Set(i, p, 3);
        }
        MenuDynamicTexture* none[4] = {};
        routeRecs.reserve(edges.size());
        for (size_t k = 0; k < edges.size(); ++k) {
            kivo::tools::WorldmapRoute w;
            w.from = edges[k].first;
            w.to = edges[k].second;
            routeRecs.push_back(kivo::tools::routeRecord(w));
            auto* r = new WorldmapRouteObject(none, routeRecs.back().data(), false, &points);
            r->visible = 1;
            routes.Set(static_cast<u32>(k + 1), r, 2);
        }
    }
};

TEST_F(WorldmapTest, RouteGraphListsEveryCheapestPathWithinItsLimits) {
    auto graph = std::make_unique<WorldmapRouteGraph>();
    {
        // A loop 1-2-4 and 1-3-4: two equally cheap ways, in 1's edge order.
        Graph g(5, {{1, 3}, {1, 2}, {2, 4}, {3, 4}});
        graph->Build(g.points, g.routes);
        WorldmapPathRecord paths[4];
        int count = 0, cost = 0;
        graph->FindPaths(paths, count, cost, 1, 4, 4);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(cost, 20);
        EXPECT_EQ(paths[0].point[0], 3);
        EXPECT_EQ(paths[1].point[0], 2);
        EXPECT_EQ(paths[0].steps, 2);
        EXPECT_EQ(paths[2].total, -1);
        // A limit of one: one record written, none past it.
        WorldmapPathRecord one[2];
        one[1].total = 77;
        graph->FindPaths(one, count, cost, 1, 4, 1);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(one[1].total, 77);
        // State-3 ends are cheap.
        g.points.PointAt(1)->state = 3;
        g.points.PointAt(3)->state = 3;
        graph->Build(g.points, g.routes);
        EXPECT_EQ(graph->cost[1][3].cost, 1);
        EXPECT_EQ(graph->cost[1][2].cost, 10);
    }
    {
        // No connection: nothing written.
        Graph g(4, {{1, 2}});
        graph->Build(g.points, g.routes);
        WorldmapPathRecord untouched[1];
        untouched[0].total = 5;
        int count = 9, cost = 9;
        graph->FindPaths(untouched, count, cost, 1, 3, 1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(untouched[0].total, 5);
    }
    {
        // A 65th point and a 17th route at one point are left out.
        std::vector<std::pair<u16, u16>> edges{{1, 65}};
        for (u16 i = 2; i < 20; ++i)
            edges.emplace_back(1, i);
        Graph g(66, edges);
        graph->Build(g.points, g.routes);
        int n = 0;
        for (const auto& e : graph->edges[1])
            n += e.route != 0 ? 1 : 0;
        EXPECT_EQ(n, 16);
    }
}

// A camera record with near pitch 45, far pitch 60 and distance 3 to 6.
kivo::tools::Bytes CameraBytes() {
    kivo::tools::WorldmapCamera c;
    c.nearSet.pitch = 45;
    c.farSet.pitch = 60;
    c.farSet.distance = 6;
    c.minimapNear.distance = 2;
    c.minimapFar.distance = 4;
    c.nearSet.deadZone[0] = 40;
    c.nearSet.deadZone[1] = 20;
    c.nearSet.deadZone[2] = 135;
    return kivo::tools::cameraRecord(c);
}

TEST_F(WorldmapTest, CameraSetsZoomsAndKeepsItsTargetInside) {
    const kivo::tools::Bytes record = CameraBytes();
    WorldmapCameraObject::ApplyRecord(manager.cameraState, record.data());
    EXPECT_NEAR(manager.cameraState.direction[1], -0.7071f, 1e-4f);
    EXPECT_NEAR(manager.cameraState.direction[2], -0.7071f, 1e-4f);
    WorldmapCameraObject& cam = Camera(0.0f, record.data());
    cam.SetMapMode(1);
    cam.ApplyCameraSet();
    EXPECT_NEAR(manager.cameraState.direction[1], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(cam.minimapScale, 1.0f);
    cam.SetMapMode(0);

    int told = 0;
    cam.zoomFinished = [](void* n) { ++*static_cast<int*>(n); };
    cam.zoomFinishedUser = &told;
    cam.ZoomOutToOverview();
    for (int i = 0; i < 29; ++i)
        cam.ZoomStep();
    EXPECT_LT(cam.zoomRatio, 1.0f);
    EXPECT_EQ(told, 0);
    cam.ZoomStep();
    EXPECT_EQ(cam.zoomRatio, 1.0f);
    cam.ZoomStep();
    EXPECT_EQ(told, 1);

    // Beyond the camera rectangle: back to its edge every update.
    kivo::tools::WorldPackSpec spec;
    spec.cameraLimits = {-1, 1, -0.5f, 0.5f};
    kivo::tools::Bytes pack = kivo::tools::worldPack(spec);
    std::vector<u8> limits(80);
    std::memcpy(limits.data() + 32, spec.cameraLimits.data(), 16);
    manager.limits = limits.data();
    cam.zoomDirection = 0;
    cam.target[0] = 3;
    cam.target[2] = -2;
    cam.Update();
    EXPECT_FLOAT_EQ(cam.target[0], 1.0f);
    EXPECT_FLOAT_EQ(cam.target[2], -0.5f);

    // Inside the dead zone the cursor moves nothing; outside it pulls the target.
    cam.SetCameraMode(1);
    cursor.screen[0] = 250;
    cursor.screen[1] = 135;
    cursor.world[0] = 0.5f;
    cam.target[0] = 0;
    cam.target[2] = 0;
    cam.Update();
    EXPECT_FLOAT_EQ(cam.target[0], 0.0f);
    cursor.screen[0] = 400;
    cam.Update();
    EXPECT_GT(cam.target[0], 0.0f);
    manager.limits = nullptr;
}

TEST_F(WorldmapTest, TheCameraWalkMakesTheLastActiveRecordCurrentAndBuildsItsView) {
    using Kivo::Framework::g_cameraRecords;
    for (auto& r : g_cameraRecords)
        r.active = 0;
    Kivo::Framework::g_currentCamera = nullptr;
    SelectActiveWorldmapRecord();
    EXPECT_EQ(Kivo::Framework::g_activeCameraRecordIndex, -1);
    EXPECT_EQ(Kivo::Framework::g_currentCamera, nullptr);

    g_cameraRecords[1].active = g_cameraRecords[3].active = 1;
    g_cameraRecords[3].zoom = 0.75f;
    SelectActiveWorldmapRecord();
    EXPECT_EQ(Kivo::Framework::g_activeCameraRecordIndex, 3);
    EXPECT_EQ(Kivo::Framework::g_currentCamera, &g_cameraRecords[3]);
    EXPECT_FLOAT_EQ(Kivo::Framework::g_cameraZoom, 0.75f);
    // The world map's record only builds the game camera when it is the one made current.
    g_cameraRecords[2].active = 1;
    const kivo::tools::Bytes record = CameraBytes();
    Camera(0.0f, record.data());
    SelectActiveWorldmapRecord();
    EXPECT_EQ(std::memcmp(g_gameCamera.view, Identity, sizeof Identity), 0);
    g_cameraRecords[1].active = g_cameraRecords[3].active = 0;
    SelectActiveWorldmapRecord();
    EXPECT_EQ(Kivo::Framework::g_activeCameraRecordIndex, 2);
    EXPECT_NE(std::memcmp(g_gameCamera.view, Identity, sizeof Identity), 0);
    for (auto& r : g_cameraRecords)
        r = Kivo::Framework::CameraRecord{};
    Kivo::Framework::g_currentCamera = nullptr;
}

// The map torn down lets its camera record go: left active it would stay the active record over
// the battle camera of the stage the map leaves for, whose camera then never settles.
TEST_F(WorldmapTest, TheMapsTeardownLetsItsCameraRecordGo) {
    using Kivo::Framework::g_cameraRecords;
    const kivo::tools::Bytes record = CameraBytes();
    Camera(0.0f, record.data());
    g_cameraRecords[2].active = 1;
    g_cameraRecords[1].active = 1;
    manager.Reset();
    EXPECT_EQ(g_cameraRecords[2].active, 0);
    EXPECT_EQ(g_cameraRecords[1].active, 1) << "another owner's record was let go";
    for (auto& r : g_cameraRecords)
        r = Kivo::Framework::CameraRecord{};
}

TEST_F(WorldmapTest, ModelsTakeSlotsBuildTheirMatrixAndLeaveTheReleaseToTheContainer) {
    Kivo::Framework::ModelContainer container;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(container.AddModel(Ov::Memory::MS_BG), i);
    EXPECT_EQ(container.AddModel(Ov::Memory::MS_BG), -1);
    auto* model = new WorldmapModelObject(container.GetEntry(3), 3);
    model->scale[0] = 2;
    model->position[0] = 5;
    model->position[2] = 3;
    f32 m[16];
    model->BuildWorldMatrix(m);
    const f32 expected[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    delete model;
    ASSERT_NE(container.GetEntry(3), nullptr);
    EXPECT_EQ(container.GetEntry(3)->removeRequested, 1);
    container.SweepRemoved();
    EXPECT_EQ(container.GetEntry(3), nullptr);
}

// The instance keeps the matrix the object writes: its own update must not rebuild it from its
// (untouched) scale, rotation and position.
TEST_F(WorldmapTest, AModelObjectsUpdateWritesItsMatrixIntoTheInstance) {
    Kivo::Framework::ModelContainer container;
    ASSERT_EQ(container.AddModel(Ov::Memory::MS_BG), 0);
    Kivo::Framework::ModelEntry* record = container.GetEntry(0);
    record->model = std::make_shared<Ov::Graphics::Model>();
    WorldmapMainModelObject model(record, 0);
    model.position[1] = -0.05f;
    model.scale[2] = 3;
    model.rotation[0] = 0.5f;
    model.rotation[2] = -1.25f;
    f32 want[16];
    model.BuildWorldMatrix(want);
    for (int frame = 0; frame < 2; ++frame) {
        model.Update();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(record->model->world[i], want[i]) << "frame " << frame << ", element " << i;
    }
}

// The sample-like packs through the file layer.
class WorldmapPackTest : public WorldmapTest {
protected:
    kivo::tools::WorldPackSpec World() {
        kivo::tools::WorldPackSpec s;
        s.textures.emplace_back(0, kivo::tools::btxFromRgba("near_016016", 64, 16, kivo::tools::Bytes(64 * 16 * 4)));
        s.points = {{0, 0, 0}, {255, 1, 0}, {1, 1, 1}};
        kivo::tools::WorldmapRoute r;
        r.from = 1;
        r.to = 3;
        r.points = {{0, 0}, {1, 1}};
        s.routes = {r};
        s.routeColour = 0xFF112233;
        s.camera.nearSet.pitch = 45;
        return s;
    }
    kivo::tools::MinimapPackSpec Area() {
        kivo::tools::MinimapPackSpec s;
        for (u32 l = 0; l <= 0x10; ++l)
            s.frames.emplace_back(l, kivo::tools::btxFromRgba("frame", 4, 4, kivo::tools::Bytes(64)));
        kivo::tools::WorldmapRoute r;
        r.from = 1;
        r.to = 2;
        s.routes = {r};
        return s;
    }
    void WritePacks(const kivo::tools::Bytes& world, const kivo::tools::Bytes& area) {
        kivo::tools::FileTableFile w, m;
        w.fileId = 800;
        kivo::tools::FileTableRange r0;
        r0.first = 0;
        r0.elements.push_back(Add("800/0.bin", kivo::content::PackZip(world, "800/0.bin")));
        w.ranges.push_back(r0);
        m.fileId = 850;
        kivo::tools::FileTableRange r1;
        r1.first = 101;
        r1.elements.push_back(Add("850/101.bin", kivo::content::PackZip(area, "850/101.bin")));
        m.ranges.push_back(r1);
        WriteTable({w, m});
        MountLayer();
    }
    WorldmapObjectManager::Poll Poll() {
        for (int i = 0; i < 5000; ++i) {
            fs->Update();
            const WorldmapObjectManager::Poll p = manager.PollLoad();
            if (p != WorldmapObjectManager::Poll::Waiting) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return WorldmapObjectManager::Poll::Waiting;
    }
};

TEST_F(WorldmapPackTest, WorldAndAreaPacksLoadInTurnAndBuildTheScene) {
    WritePacks(kivo::tools::worldPack(World()), kivo::tools::minimapPack(Area()));
    EXPECT_EQ(manager.state, 0u);
    manager.LoadProcPreparePack();
    EXPECT_EQ(manager.state, 2u);
    ASSERT_EQ(Poll(), WorldmapObjectManager::Poll::Done);
    EXPECT_EQ(manager.state, 4u);
    // No model entry: the terrain entry stays empty.
    EXPECT_EQ(manager.layers[WorldmapObjectManager::TerrainLayer]->entries[0].object, nullptr);
    auto* points = static_cast<BasePointObjectLayer*>(manager.layers[WorldmapObjectManager::WorldPointLayer]);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->PointAt(2), nullptr); // icon 255: no object, its index still rewritten
    EXPECT_EQ(PointRecordView{manager.worldPointTable.Row(2)}.Index(), 2);
    EXPECT_NE(points->PointAt(3), nullptr);
    EXPECT_EQ(g_worldmapRouteColours[0], 0xFF112233u);
    manager.CreateObjects();

    manager.LoadProcPrepareMinimap(1, 1);
    EXPECT_EQ(manager.state, 3u);
    ASSERT_EQ(Poll(), WorldmapObjectManager::Poll::Done);
    EXPECT_EQ(manager.state, 4u);
    EXPECT_EQ(manager.minimapLoaded, 1);
    // Of the frame pictures 0x6010-0x6020 only the text language's is kept.
    std::vector<u32> frames;
    for (u32 id : manager.keyedIds)
        if (id >= 0x6010 && id <= 0x6020) frames.push_back(id);
    EXPECT_EQ(frames, std::vector<u32>{0x6010 + static_cast<u32>(GetLanguage())});

    // The area map: minimap record 1 has state 1 and no shadow.
    manager.SetMinimapCount(3);
    std::vector<u8> rec;
    for (u32 i = 1; i < 3; ++i)
        std::memcpy(manager.MinimapRecord(i), PointRecord(rec, 1, 10.0f * i, 0), 12);
    manager.minimapStates[1] = 0;
    manager.minimapStates[2] = 1;
    manager.BuildMinimapBasePointLayer();
    auto* area = static_cast<BasePointObjectLayer*>(manager.layers[WorldmapObjectManager::MinimapPointLayer]);
    EXPECT_EQ(area->PointAt(1)->state, 1);
    EXPECT_EQ(area->entries[3 + 1].object, nullptr);
    EXPECT_NE(area->entries[3 + 2].object, nullptr);
    manager.EnterMinimapMode();
    EXPECT_EQ(manager.layers[WorldmapObjectManager::WorldPointLayer]->enabled, 0);

    // In the area map no sky, tilt filter or overlay; disabled layers still get the second pass 1.
    Recorder r;
    manager.DrawScene(r.context);
    EXPECT_EQ(r.Count(0x28), 0);
}

TEST_F(WorldmapPackTest, TheOverviewDrawsSkyTiltAndOverlayAndTheFadesClamp) {
    WritePacks(kivo::tools::worldPack(World()), kivo::tools::minimapPack(Area()));
    InitWorldmapObjects(manager);
    manager.LoadProcPreparePack();
    ASSERT_EQ(Poll(), WorldmapObjectManager::Poll::Done);
    manager.CreateObjects();
    Recorder r;
    manager.DrawScene(r.context);
    EXPECT_EQ(r.Count(0x28), 1);
    const u8* filter = r.Payloads(0x28).front();
    i32 kind = 0, parameter = 0;
    std::memcpy(&kind, filter + 8, 4);
    std::memcpy(&parameter, filter + 12, 4);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(parameter, 33);

    manager.fade = 0.9f;
    manager.fadeStep = 0.5f;
    manager.FrameUpdate();
    EXPECT_EQ(manager.fade, 1.0f);
    EXPECT_EQ(manager.fadeStep, 0.0f);
    manager.fadeStep = -3.0f;
    manager.FrameUpdate();
    EXPECT_EQ(manager.fade, 0.0f);
    EXPECT_EQ(manager.fadeStep, 0.0f);

    // With the divisor 16 the tilt blend takes 16 frames each way.
    manager.tiltBlend = 0.0f;
    // The cursor window's mode follows the input device: the pointer, then the pad.
    Kivo::Framework::g_menuSystem.inputMode = 3;
    cursor.mode = WorldmapCursor::ModePointer;
    int up = 0;
    while (manager.tiltBlend < 1.0f && up < 100) {
        manager.FrameUpdate();
        ++up;
    }
    Kivo::Framework::g_menuSystem.inputMode = 1;
    cursor.mode = WorldmapCursor::ModePad;
    int down = 0;
    while (manager.tiltBlend > 0.0f && down < 100) {
        manager.FrameUpdate();
        ++down;
    }
    EXPECT_EQ(up, 16);
    EXPECT_EQ(down, 16);
}

TEST_F(WorldmapPackTest, TheTiltLineFollowsTheCursorByAnEighthOfTheGap) {
    WritePacks(kivo::tools::worldPack(World()), kivo::tools::minimapPack(Area()));
    InitWorldmapObjects(manager);
    manager.LoadProcPreparePack();
    ASSERT_EQ(Poll(), WorldmapObjectManager::Poll::Done);
    manager.CreateObjects();
    ASSERT_NE(manager.camera, nullptr);
    manager.camera->mode = 1;
    manager.tiltBlend = 0.5f;
    // Gaps under 8 close at once; larger ones move an eighth, rounded towards minus infinity.
    for (auto [target, line] : {std::pair{103, 103}, {180, 110}, {95, 99}, {20, 90}}) {
        manager.tiltLine = 100;
        cursor.screen[1] = static_cast<f32>(target);
        Recorder r;
        manager.DrawScene(r.context);
        EXPECT_EQ(manager.tiltLine, line) << target;
        ASSERT_EQ(r.Count(0x28), 1);
        const u8* filter = r.Payloads(0x28).front();
        f32 offset = 0, strength = 0;
        std::memcpy(&offset, filter, 4);
        std::memcpy(&strength, filter + 16, 4);
        EXPECT_FLOAT_EQ(offset, static_cast<f32>(line - 135) * 0.7f / 135.0f);
        const f32 a = manager.tiltStrength[0], b = manager.tiltStrength[1];
        EXPECT_FLOAT_EQ(strength, 1.0f / (a + (b - a) * 0.5f));
    }
}

TEST_F(WorldmapPackTest, DamagedPacksAreRefusedOrCutAndFailedReadsAreReported) {
    // An entry offset past the end, and a table whose rows run past its entry.
    kivo::tools::Bytes world = kivo::tools::worldPack(World());
    u32 n = 0;
    std::memcpy(&n, world.data() + 4, 4);
    const u32 past = static_cast<u32>(world.size()) + 100;
    std::memcpy(world.data() + 8 + 4 * n, &past, 4);
    kivo::tools::Bytes area = kivo::tools::minimapPack(Area());
    WritePacks(world, area);
    manager.LoadProcPreparePack();
    ASSERT_EQ(Poll(), WorldmapObjectManager::Poll::Done);
    WorldmapTable table;
    std::vector<u8> shortTable(16 + 12);
    const u32 header[4] = {0, 5, 16, 12};
    std::memcpy(shortTable.data(), header, 16);
    EXPECT_FALSE(ReadWorldmapTable(table, shortTable.data(), shortTable.size(), 12, "800/0", 23));
    // 150 base points are cut to 100.
    manager.SetMinimapCount(150);
    EXPECT_EQ(manager.MinimapCount(), 100u);

    // A file the table lists but that is not there: reported, never parsed.
    manager.Reset();
    fs->Update();
    std::filesystem::remove(std::filesystem::path(dir) / "850/101.bin");
    manager.LoadProcPrepareMinimap(1, 1);
    EXPECT_EQ(Poll(), WorldmapObjectManager::Poll::Failed);
    EXPECT_EQ(manager.minimapLoaded, 0);
}

} // namespace
