#include "kivo/application/worldmap/WorldmapSampleScene.h"

#include <cstring>

#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteGraph.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

enum class Step { Start, World, Objects, Area, Shown, Failed };
Step g_step = Step::Start;

// The army's base point as the object creation places it.
constexpr u32 ArmyBasePoint = 17;

void ShowRoutes(RouteObjectLayer* routes) {
    if (routes == nullptr) return;
    for (u32 i = 0; i < routes->capacity; ++i)
        if (auto* r = static_cast<WorldmapRouteObject*>(routes->GetObject(i))) r->visible = 1;
}

// The title's layouts cover the game list's stages: the sample draws the scene again at the
// head of the menus' list, which runs after them.
void DrawOverTitle(void* manager, Ov::Graphics::CommandContext& commands, Ov::Graphics::Texture*) {
    // The menus' list has no prologue of its own: what the scene sets is put back for them.
    commands.PushStateMask(0xFFFFFFFF);
    // The state the game list's prologue gives its stages: the blend back to plain, blending off.
    static constexpr f32 Zero[4] = {0, 0, 0, 0};
    commands.SetTexture(4, Zero, Zero);
    commands.SetStateFlag(0x80, false);
    commands.SetColor(0xFFFFFFFF);
    static_cast<WorldmapObjectManager*>(manager)->DrawScene(commands);
    commands.PopStateMask();
    commands.SetColor(0xFFFFFFFF);
    commands.SetState13(0, 0);
}

u32 CountObjects(const WorldmapObjectLayer* layer) {
    u32 n = 0;
    for (u32 i = 0; layer != nullptr && i < layer->capacity; ++i)
        if (layer->entries[i].object != nullptr) ++n;
    return n;
}

} // namespace

bool SetUpSampleArea(WorldmapObjectManager& m) {
    // Entry 0x6000 of the area pack.
    const u8* pack = m.minimapPack;
    const u64 size = m.minimapPackSize;
    i32 n = 0;
    if (pack == nullptr || size < 8) return false;
    std::memcpy(&n, pack + 4, 4);
    if (n < 0 || 8 + 8ull * static_cast<u64>(n) + 4 > size) return false;
    for (i32 i = 0; i < n; ++i) {
        u32 id = 0, a = 0, b = 0;
        std::memcpy(&id, pack + 8 + 4ull * (n + 1) + 4ull * i, 4);
        std::memcpy(&a, pack + 8 + 4ull * i, 4);
        std::memcpy(&b, pack + 8 + 4ull * (i + 1), 4);
        if (id != 0x6000 || a > b || b > size) continue;
        WorldmapTable table;
        if (!ReadWorldmapTable(table, m.minimapPack + a, b - a, WorldmapObjectManager::PointRecordBytes, "850/101", i))
            return false;
        m.SetMinimapCount(table.rows);
        const u32 count = m.MinimapCount();
        for (u32 r = 0; r < count; ++r) {
            std::memcpy(m.MinimapRecord(r), table.Row(r), WorldmapObjectManager::PointRecordBytes);
            // Shown, one locked and one with its mark, as the area's variables would give.
            m.minimapStates[r] = r == 3 ? 2 : r == 4 ? 3 : 1;
        }
        break;
    }
    if (m.MinimapCount() == 0) return false;
    m.BuildMinimapBasePointLayer();
    auto* routes = new RouteObjectLayer(m.minimapRouteTable.rows);
    delete m.layers[WorldmapObjectManager::MinimapRouteLayer];
    m.layers[WorldmapObjectManager::MinimapRouteLayer] = routes;
    m.FillRouteLayer(*routes, m.minimapRouteTable, true);
    m.layers[WorldmapObjectManager::MinimapPointLayer]->SetupAll();
    routes->SetupAll();
    ShowRoutes(routes);
    m.EnterMinimapMode();
    m.CameraBounds();
    RecordRouteNeighbours(*routes,
                          *static_cast<BasePointObjectLayer*>(m.layers[WorldmapObjectManager::MinimapPointLayer]));
    m.routeNeighboursReady = 1;
    GetWorldmapRouteGraph().Build(*m.CurrentBasePointLayer(), *routes);
    nn::diag::LogVerbose(0, "kivo: world map sample: area 0 with %u base points and %u routes, area map shown",
                         CountObjects(m.layers[WorldmapObjectManager::MinimapPointLayer]) / 2 + 1,
                         CountObjects(routes));
    return true;
}

bool StepWorldmapSampleScene(WorldmapObjectManager& m, bool area) {
    switch (g_step) {
    case Step::Start:
        m.LoadProcPreparePack();
        g_step = Step::World;
        return true;
    case Step::World: {
        const WorldmapObjectManager::Poll p = m.PollLoad();
        if (p == WorldmapObjectManager::Poll::Waiting) return true;
        if (p == WorldmapObjectManager::Poll::Failed) {
            g_step = Step::Failed;
            return false;
        }
        m.CreateObjects();
        if (g_frameDrawHook.inUse == 0) g_frameDrawHook = {1, DrawOverTitle, &m};
        ShowRoutes(static_cast<RouteObjectLayer*>(m.layers[WorldmapObjectManager::WorldRouteLayer]));
        if (auto* points = static_cast<BasePointObjectLayer*>(m.layers[WorldmapObjectManager::WorldPointLayer]))
            if (BasePointObject* army = points->PointAt(ArmyBasePoint)) army->state = 3;
        if (auto* routes = static_cast<RouteObjectLayer*>(m.layers[WorldmapObjectManager::WorldRouteLayer]))
            GetWorldmapRouteGraph().Build(*m.CurrentBasePointLayer(), *routes);
        nn::diag::LogVerbose(0, "kivo: world map sample: %u base points and %u routes set up, camera at distance %.2f",
                             CountObjects(m.layers[WorldmapObjectManager::WorldPointLayer]),
                             CountObjects(m.layers[WorldmapObjectManager::WorldRouteLayer]), m.cameraState.distance);
        g_step = area ? Step::Objects : Step::Shown;
        if (area) m.LoadProcPrepareMinimap(1, 1);
        break;
    }
    case Step::Objects: {
        const WorldmapObjectManager::Poll p = m.PollLoad();
        if (p == WorldmapObjectManager::Poll::Waiting) break;
        if (p == WorldmapObjectManager::Poll::Failed || !SetUpSampleArea(m)) {
            g_step = Step::Failed;
            return false;
        }
        g_step = Step::Shown;
        break;
    }
    case Step::Area:
    case Step::Shown:
        break;
    case Step::Failed:
        return false;
    }
    m.FrameUpdate();
    return true;
}

} // namespace Kivo::Application
