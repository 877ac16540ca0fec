#include "kivo/application/battle/MapGrid.h"

#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

bool BattleGridCell::HasMapObject() const {
    return shown != nullptr && shown->IsMapObject() != 0;
}

PanelAnimCounters PanelRender::counters;
u32 PanelRender::displayConstants[2] = {};

namespace {
PanelOutline* g_outlines[PanelRender::OutlineCount] = {};
constexpr u64 OutlineListCapacity = 512;
} // namespace

void MapGrid::Clear() {
    for (BattleGridCell& c : cells)
        c = BattleGridCell{};
    size = 0;
}

void MapGrid::CopyTerrain(u16 mapSize, const MapTerrainTables& terrain) {
    size = mapSize;
    // All 32 x 32 cells, whatever the map size: the rebuild and the readers clip to the size.
    for (u32 i = MapCellCount; i-- > 0;) {
        cells[i].height = static_cast<u8>(terrain.heights[i] & 0xFF);
        cells[i].attribute = static_cast<u8>(terrain.attributes[i] & 0xFF);
    }
}

void MapGrid::Rebuild(const ObjectList& objects) {
    const u32 width = Width() < MapGridSize ? Width() : MapGridSize;
    const u32 depth = Depth() < MapGridSize ? Depth() : MapGridSize;
    for (u32 y = 0; y < depth; ++y)
        for (u32 x = 0; x < width; ++x) {
            BattleGridCell& c = cells[CellIndex(x, y)];
            c.occupant = nullptr;
            c.shown = nullptr;
        }
    const u32 count = objects.count < ObjectList::Capacity ? objects.count : ObjectList::Capacity;
    // Backwards, so that among objects sharing a cell the earliest listed one is written last.
    for (u32 i = count; i-- > 0;) {
        OBJECT* o = objects.entries[i];
        if (o == nullptr || o->inUse == 0) continue;
        const i32 x = o->cell.SignedX();
        const i32 y = o->cell.SignedY();
        if (x < 0 || y < 0 || static_cast<u32>(x) >= width || static_cast<u32>(y) >= depth) continue;
        BattleGridCell& c = cells[CellIndex(static_cast<u32>(x), static_cast<u32>(y))];
        // A unit blocks its cell while it is on the field; a withdrawn one is not there at all.
        if (o->IsUnit()) {
            if (static_cast<const UNIT*>(o)->param.withdrawn != 0) continue;
            c.occupant = o;
            c.shown = o;
        } else if (c.occupant == nullptr) {
            c.shown = o;
        }
    }
}

void PanelRender::Initialize() {
    Release();
    counters = PanelAnimCounters{};
    for (int i = 0; i < OutlineCount; ++i) {
        void* block = Ov::Memory::Allocate(sizeof(PanelOutline), alignof(PanelOutline), Ov::Memory::MS_BATTLE,
                                           "Application/Battle/PanelRender", 60);
        PanelOutline* outline = new (block) PanelOutline();
        g_outlines[i] = outline;
        auto list = std::make_shared<Ov::Graphics::CommandContext>();
        list->SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_BATTLE, OutlineListCapacity));
        outline->commands = std::move(list);

        // Four edges of the unit square around the cell centre, flat on y = 0.
        static constexpr f32 Ends[4][4] = {{-0.5f, -0.5f, -0.5f, 0.5f},
                                           {0.5f, -0.5f, 0.5f, 0.5f},
                                           {-0.5f, -0.5f, 0.5f, -0.5f},
                                           {-0.5f, 0.5f, 0.5f, 0.5f}};
        for (int e = 0; e < 4; ++e) {
            const u32 color = (i >> e) & 1 ? EdgeColor : PlainColor;
            outline->vertices[2 * e] = {color, Ends[e][0], 0.0f, Ends[e][1]};
            outline->vertices[2 * e + 1] = {color, Ends[e][2], 0.0f, Ends[e][3]};
        }
        Ov::Graphics::CommandContext& c = *outline->commands;
        c.SetStateFlag(128, false);
        c.SetStateFlag(8, false);
        c.SetState2A(36);
        c.SetVertexData(outline->vertices);
        c.Draw(1, 8);
    }
    const DataTable constants = g_battleDataManager.Entry(2);
    displayConstants[0] = constants.Row(7).U32(0);
    displayConstants[1] = constants.Row(8).U32(0);
}

void PanelRender::Release() {
    for (PanelOutline*& o : g_outlines) {
        if (o == nullptr) continue;
        o->~PanelOutline();
        Ov::Memory::Free(o);
        o = nullptr;
    }
}

void PanelRender::StepCounters() {
    PanelAnimCounters& c = counters;
    c.scroll += 0.01f;
    if (c.scroll > 1.0f) c.scroll -= 1.0f;
    if (++c.frameA == 6) {
        c.frameA = 0;
        c.stepA = c.stepA + 1 > 10 ? 0 : static_cast<u8>(c.stepA + 1);
    }
    if (++c.frameB == 4) {
        c.frameB = 0;
        // Five rows there and back: 0-4, then 3-1.
        c.stepB = c.stepB + 1 > 7 ? 0 : static_cast<u8>(c.stepB + 1);
    }
}

const PanelOutline* PanelRender::Outline(u32 edges) {
    return edges < OutlineCount ? g_outlines[edges] : nullptr;
}

} // namespace Kivo::Application
