// The world-map data: the input is {u32 split, file 300 (system data with the overview's
// areas, routes and navigation rows), file 800/256 (the world-map data pack: area table,
// base-point records, variant rows)}. The overview set-up, the navigation look-ups and area 0's
// set-up over a small route table run over them.
#include <cstring>
#include <memory>
#include <new>

#include "FuzzSupport.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/application/worldmap/WorldmapRouteObject.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

// Three routes between the ids 1, 2, 3 and 4 as the area pack carries them.
void RouteTable(u8* out) {
    const u32 rows = 4, at = 16, stride = RouteRecordView::Size;
    std::memcpy(out + 4, &rows, 4);
    std::memcpy(out + 8, &at, 4);
    std::memcpy(out + 12, &stride, 4);
    const u16 ends[3][2] = {{1, 2}, {2, 3}, {4, 1}};
    for (u32 r = 1; r < rows; ++r) {
        u8* row = out + at + stride * r;
        std::memcpy(row, &ends[r - 1][0], 2);
        std::memcpy(row + 2, &ends[r - 1][1], 2);
        row[8] = static_cast<u8>(15 * r);
        row[9] = 100;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::memoryAreas();
    if (size < 4) return 0;
    u32 split = 0;
    std::memcpy(&split, data, 4);
    data += 4;
    size -= 4;
    if (split > size) split = static_cast<u32>(size);
    (void)g_systemData.Load(data, split);
    const u64 packSize = size - split;
    auto* pack = static_cast<u8*>(Ov::Memory::Allocate(packSize + 1, 16, Ov::Memory::MS_STAGE, "fuzz", 0));
    if (packSize != 0) std::memcpy(pack, data + split, packSize);
    // A refused pack is freed by the table.
    (void)g_smallSystemTable.Adopt(pack, packSize);

    auto objects = std::make_unique<WorldmapObjectManager>();
    g_worldmapObjectManager = objects.get();
    static WorldmapCursor cursor;
    g_worldmapCursor = &cursor;
    alignas(16) static unsigned char storage[sizeof(WorldmapManager)];
    auto* manager = new (storage) WorldmapManager();
    manager->OverviewSetup();
    for (int m = 0; m < 70; ++m)
        for (int d = 0; d < 4; ++d) {
            (void)objects->NeighbourInDirection(m, d);
            (void)objects->BranchArrowSlot(m, d);
        }
    (void)manager->AreaQuery();
    // Area 0's set-up whatever the variables say (the fuzz input carries no variable tables).
    manager->currentArea = 0;
    {
        alignas(16) static u8 routes[16 + RouteRecordView::Size * 4];
        std::memset(routes, 0, sizeof routes);
        RouteTable(routes);
        objects->minimapRouteBase = objects->minimapRouteTable = WorldmapTable{routes + 16, 4, RouteRecordView::Size};
        objects->minimapLoaded = 1;
        manager->AreaSetup();
        manager->AreaSetup();
    }
    objects.reset();
    g_worldmapObjectManager = nullptr;
    g_worldmapCursor = nullptr;
    g_systemData.Release();
    g_smallSystemTable.Release();
    return 0;
}
