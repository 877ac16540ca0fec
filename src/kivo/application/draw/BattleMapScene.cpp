#include "kivo/application/draw/BattleMapScene.h"

#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battleflow/BattleDraw.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

BattleMapCellDraw g_battleMapCells;

constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

u32 Shade(u8 r, u8 g, u8 b, u32 height, u32 percent) {
    // Each height class a little lighter, up to a third.
    const u32 lift = height * 6 < 85 ? height * 6 : 85;
    auto channel = [&](u8 c) -> u32 {
        const u32 v = (static_cast<u32>(c) + lift) * percent / 100;
        return v > 255 ? 255 : v;
    };
    return channel(r) | channel(g) << 8 | channel(b) << 16 | 0xFF000000u;
}

struct Writer {
    u8* out;
    u32 capacity;
    u32 count = 0;

    void Vertex(u32 color, f32 x, f32 y, f32 z) {
        if (out != nullptr && count < capacity) {
            u8* v = out + MapCellVertexStride * count;
            std::memcpy(v, &color, 4);
            const f32 p[3] = {x, y, z};
            std::memcpy(v + 4, p, sizeof p);
        }
        ++count;
    }
    // Two triangles: a, b, c and c, b, d.
    void Quad(u32 color, const f32 a[3], const f32 b[3], const f32 c[3], const f32 d[3]) {
        for (const f32* p : {a, b, c, c, b, d})
            Vertex(color, p[0], p[1], p[2]);
    }
};

} // namespace

u32 MapCellTopColor(u32 x, u32 z, u32 height) {
    return ((x + z) & 1) == 0 ? Shade(96, 140, 72, height, 100) : Shade(84, 124, 62, height, 100);
}

u32 MapCellWallColor(u32 x, u32 z, u32 height) {
    return ((x + z) & 1) == 0 ? Shade(112, 92, 64, height, 70) : Shade(100, 82, 56, height, 70);
}

u32 BuildMapCellVertices(const MapGrid& grid, const BattleMapMetrics& metrics, u8* out, u32 capacity) {
    const u32 w = grid.Width(), d = grid.Depth();
    Writer wr{out, capacity};
    const f32 cw = metrics.cellWidth, cd = metrics.cellDepth;
    auto top = [&](u32 x, u32 z) { return static_cast<f32>(grid.At(x, z).height) * MapHeightStep; };
    for (u32 z = 0; z < d && z < MapGridSize; ++z) {
        for (u32 x = 0; x < w && x < MapGridSize; ++x) {
            const u32 h = grid.At(x, z).height;
            const f32 y = top(x, z);
            const f32 x0 = cw * static_cast<f32>(x), x1 = x0 + cw;
            const f32 z0 = cd * static_cast<f32>(z), z1 = z0 + cd;
            const f32 a[3] = {x0, y, z0}, b[3] = {x1, y, z0}, c[3] = {x0, y, z1}, e[3] = {x1, y, z1};
            wr.Quad(MapCellTopColor(x, z, h), a, b, c, e);
            // A wall on each side whose neighbour (or the ground past the edge) is lower.
            const u32 wall = MapCellWallColor(x, z, h);
            const struct {
                bool inside;
                u32 nx, nz;
                f32 p[2][2]; // the side's two corners (x, z)
            } sides[4] = {{x > 0, x - 1, z, {{x0, z0}, {x0, z1}}},
                          {x + 1 < w, x + 1, z, {{x1, z0}, {x1, z1}}},
                          {z > 0, x, z - 1, {{x0, z0}, {x1, z0}}},
                          {z + 1 < d, x, z + 1, {{x0, z1}, {x1, z1}}}};
            for (const auto& s : sides) {
                const f32 low = s.inside ? top(s.nx, s.nz) : 0.0f;
                if (!(low < y)) continue;
                const f32 p[3] = {s.p[0][0], y, s.p[0][1]}, q[3] = {s.p[1][0], y, s.p[1][1]};
                const f32 r[3] = {s.p[0][0], low, s.p[0][1]}, t[3] = {s.p[1][0], low, s.p[1][1]};
                wr.Quad(wall, p, q, r, t);
            }
        }
    }
    return out == nullptr || wr.count <= capacity ? wr.count : 0;
}

void KeepDepthInDeviceRange(f32 projection[16]) {
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
}

void BattleMapCellDraw::DrawMap() {
    const Battle* battle = GetCurrentBattle();
    if (context == nullptr || battle == nullptr) return;
    const u32 n = BuildMapCellVertices(battle->grid, g_battleMapMetrics, nullptr, 0);
    if (n == 0) return;
    u8* vertices = context->AllocateRaw(static_cast<u64>(n) * MapCellVertexStride);
    if (vertices == nullptr || BuildMapCellVertices(battle->grid, g_battleMapMetrics, vertices, n) != n) return;
    Ov::Graphics::CommandContext& c = *context;
    c.SetMatrix(Identity);
    c.SetStateFlag(0x10, false);
    c.SetStateFlag(8, false);
    c.SetStateFlag(2, true);
    c.SetState2A(0x24);
    c.SetVertexData(vertices);
    c.Draw(3, static_cast<i32>(n));
}

void DrawBattleMapScene(Ov::Graphics::CommandContext& context) {
    // Nothing to show before the battle is set up, or after it is torn down.
    if (g_battleManager.initialized == 0 || GetCurrentBattle() == nullptr) return;
    f32 view[16], projection[16];
    BuildCameraMatrices(*GetActiveCameraRecord(), view, projection);
    KeepDepthInDeviceRange(projection);
    context.PushMatrixA(projection);
    context.PushMatrixB(view);
    context.SetMatrix(Identity);
    std::memcpy(Kivo::Graphics::g_orderTableView, view, sizeof view);
    Kivo::Graphics::ResetOrderTables(context);
    // The battle's objects go into the order tables before the pass walks them.
    AddObjectsToOrderTables(GetCurrentBattle()->objects, Vec4{});
    Kivo::Graphics::RunDrawPass(context, 1);
    // The battle's draw pass follows in this list: the map behind it draws from the grid.
    // Map parts installed by someone else are kept; the cells only fill the gap.
    if (g_battleMapDrawParts == nullptr) g_battleMapDrawParts = &g_battleMapCells;
    if (g_battleMapDrawParts == &g_battleMapCells) g_battleMapCells.Bind(&context);
}

} // namespace Kivo::Application
