// A map block built into a resource proxy: the cell queries and their clamping, the panels with
// their height order and edges, the colours from the map's mesh, and the refusal of damaged
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kivo/platform/BgResourceProxy.h"
#include "ks/collision/DynamicsWorld.h"
#include "ks/memory/MemoryArea.h"
#include "ov/collision/CollisionKesto.h"
#include "ks/util/LittleEndian.h"
#include "writers/MapFileWriter.h"

using Kivo::Platform::BgResourceProxy;
using kivo::tools::Bytes;

namespace {

// 16 x 12 cells: height x % 4 in row 0, else 1; cell (3, 5) has no kind (blocked), (4, 5) kind 1
// (attribute 30), (5, 5) the out-of-range kind 0x1203 (attribute 0x12); the third table holds
// x + 100 z, the fourth 7.
kivo::tools::MapFileSpec Spec(bool withMesh) {
    kivo::tools::MapFileSpec spec;
    spec.width = 16;
    spec.depth = 12;
    spec.height = 3;
    spec.cells.resize(16 * 12);
    for (int z = 0; z < 12; ++z)
        for (int x = 0; x < 16; ++x) {
            auto& c = spec.cells[x + 16 * z];
            c.height = static_cast<i16>(z == 0 ? x % 4 : 1);
            c.table3 = static_cast<i16>(x + 100 * z);
            c.table4 = 7;
        }
    spec.cells[3 + 16 * 5].kind = -1;
    spec.cells[4 + 16 * 5].kind = 1;
    spec.cells[5 + 16 * 5].kind = 0x1203;
    spec.kinds.resize(2);
    spec.kinds[1].attribute = 30;
    spec.kinds[1].panel = false;
    if (withMesh) kivo::tools::addTerrainMesh(spec, -1, -1);
    return spec;
}

TEST(BgResourceProxyTest, QueriesClampToTheMapAndAnswerMinusOneOutsideIt) {
    Bytes block = kivo::tools::mapBlock(Spec(false));
    BgResourceProxy map;
    EXPECT_EQ(map.GetCellHeightUnits(0, 0), -1) << "nothing loaded";
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    EXPECT_EQ(map.width, 16);
    EXPECT_EQ(map.depth, 12);
    EXPECT_FLOAT_EQ(map.extent[1], 3 * BgResourceProxy::HeightUnit);
    const struct {
        int x, z;
        i32 units, table3;
    } cases[] = {
        {2, 0, 2, 2},    {20, 0, 3, 15},  {15, 30, 1, 15 + 1100}, {20, 30, 1, 1115},
        {-1, 0, -1, -1}, {0, -1, -1, -1}, {7, 4, 1, 407},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_EQ(map.GetCellHeightUnits(c.x, c.z), c.units);
        EXPECT_EQ(map.GetCellTable3(c.x, c.z), c.table3);
        EXPECT_FLOAT_EQ(map.GetCellHeight(c.x, c.z), c.units < 0 ? -1.0f : c.units * BgResourceProxy::HeightUnit);
        EXPECT_EQ(map.GetCellTable4(c.x, c.z), c.units < 0 ? -1 : 7);
    }
    EXPECT_TRUE(map.IsCellBlocked(3, 5));
    EXPECT_TRUE(map.IsCellBlocked(5, 5)) << "a kind past the kind table";
    EXPECT_FALSE(map.IsCellBlocked(4, 5));
    EXPECT_EQ(map.GetCellAttribute(4, 5), 30);
    EXPECT_EQ(map.GetCellAttribute(5, 5), 0x12) << "bits 8-15 of a kind past the table";
    EXPECT_EQ(map.attributeTable[5][6], 0);
    EXPECT_EQ(map.cellTable3[20][20], -1) << "outside the map";
    map.Unload();
    EXPECT_FALSE(map.loaded);
    EXPECT_EQ(map.GetCellHeightUnits(2, 0), -1);
}

// A 3 x 3 map whose middle cell (kind 0, alternate 1) references seven faces of one mesh, three
// vertices each: its top, its own side, walls towards (0, 1) one unit higher, (1, 0) five units
// higher, (2, 1) of equal height and (1, 2) lower, and an other face of cell (2, 1). Switching
// moves each face's texture coordinates by its kind tile table; restoring moves them back.
TEST(BgResourceProxyTest, SwitchingACellsKindMovesItsFacesByTheKindTileTables) {
    kivo::tools::MapFileSpec spec;
    spec.width = 3;
    spec.depth = 3;
    spec.cells.resize(9);
    const i16 heights[9] = {2, 7, 2, 3, 2, 2, 2, 0, 2};
    for (int i = 0; i < 9; ++i) {
        spec.cells[i].height = heights[i];
        spec.cells[i].kind = 2;
    }
    spec.cells[4].kind = 0;
    spec.cells[5].kind = 3;
    spec.kinds.resize(4);
    spec.kinds[0].alternate = 1;
    spec.kinds[0].attribute = 4;
    spec.kinds[1].attribute = 9;
    kivo::tools::MapMeshSpec mesh;
    mesh.vertices.resize(21);
    mesh.items.push_back({0, -1, 21});
    spec.meshes.push_back(mesh);
    const u16 refs[7][2] = {{1, 1}, {1, 1}, {0, 1}, {1, 0}, {2, 1}, {1, 2}, {2, 1}};
    for (u16 f = 0; f < 7; ++f) {
        kivo::tools::MapCellSpec::FaceRef r;
        r.vertices[0] = static_cast<u16>(3 * f);
        r.vertices[1] = static_cast<u16>(3 * f + 1);
        r.vertices[2] = static_cast<u16>(3 * f + 2);
        r.x = refs[f][0];
        r.z = refs[f][1];
        spec.cells[4].faces[f == 0 ? 0 : f == 6 ? 2 : 1].push_back(r);
    }
    spec.kindTiles.assign(6144, 0);
    auto tile = [&](u32 byteOffset, int a, int b) -> i16& { return spec.kindTiles[byteOffset / 2 + a * 32 + b]; };
    tile(10240, 0, 1) = 5, tile(10240, 0, 0) = 2; // tops from kind 0: +3 tiles
    tile(10240, 1, 0) = 0, tile(10240, 1, 1) = 3; // and back from kind 1: -3
    tile(0, 3, 1) = 4, tile(0, 3, 0) = 1;         // beside kind 3 of equal height: +3
    tile(4096, 2, 1) = 7, tile(4096, 2, 0) = 3;   // one unit up to kind 2: +4
    tile(2048, 2, 1) = 2, tile(2048, 2, 0) = 0;   // other steps to kind 2: +2
    Bytes block = kivo::tools::mapBlock(spec);
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    map.setATextureWidth = 128; // a tile is 64 x 32 texels: u moves by halves, v by halves
    map.setATextureHeight = 64;
    auto uv = [&](int face) {
        const u8* v = map.meshes[0].vertices + u64{3u * face + 2} * map.meshes[0].stride;
        f32 out[2];
        std::memcpy(out, v + 28, 8);
        return std::pair<f32, f32>(out[0], out[1]);
    };
    EXPECT_FALSE(map.RestoreCellKind(1, 1)) << "not switched";
    EXPECT_FALSE(map.SwitchCellKind(0, 0)) << "kind 2 has no alternate";
    EXPECT_FALSE(map.SwitchCellKind(3, 1)) << "outside the map";
    ASSERT_TRUE(map.SwitchCellKind(1, 1));
    EXPECT_FALSE(map.SwitchCellKind(1, 1)) << "already switched";
    const std::pair<f32, f32> switched[7] = {{1.5f, 0}, {1.5f, 0}, {0, 2.0f}, {0, 1.0f}, {0, 1.5f}, {0, 0}, {0, 1.5f}};
    for (int f = 0; f < 7; ++f) {
        EXPECT_FLOAT_EQ(uv(f).first, switched[f].first) << "face " << f;
        EXPECT_FLOAT_EQ(uv(f).second, switched[f].second) << "face " << f;
    }
    EXPECT_TRUE(map.switchedCells[1 * 32 + 1]);
    EXPECT_EQ(map.cellKinds[1 * 32 + 1], 1);
    EXPECT_EQ(map.GetCellAttribute(1, 1), 9);
    ASSERT_TRUE(map.RestoreCellKind(1, 1));
    for (int f = 0; f < 7; ++f) {
        EXPECT_FLOAT_EQ(uv(f).first, 0.0f) << "face " << f;
        EXPECT_FLOAT_EQ(uv(f).second, 0.0f) << "face " << f;
    }
    EXPECT_FALSE(map.switchedCells[1 * 32 + 1]);
    EXPECT_EQ(map.GetCellAttribute(1, 1), 4);
}

TEST(BgResourceProxyTest, PanelsAreSortedByHeightWithEdgesWhereNeighboursDiffer) {
    Bytes block = kivo::tools::mapBlock(Spec(false));
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    // Every cell but the blocked one and the kind without a panel; (5, 5) has no kind entry.
    ASSERT_EQ(map.panelOrder.size(), 16u * 12u - 3u);
    for (size_t k = 1; k < map.panelOrder.size(); ++k) {
        const u16 a = map.panelOrder[k - 1], b = map.panelOrder[k];
        EXPECT_LE(map.heightTable[a / 16][a % 16], map.heightTable[b / 16][b % 16]);
    }
    EXPECT_EQ(map.panelPositions.size(), map.panelOrder.size());
    // (1, 0) at height 1 between 0 and 2, above (1, 1) at 1: left, right and the map's edge.
    EXPECT_EQ(map.cellEdges[1], 1 | 2 | 4);
    EXPECT_EQ(map.cellEdges[1 + 16 * 3], 0) << "a flat inner cell";
    // Beside the cells without a panel the edge is drawn.
    EXPECT_EQ(map.cellEdges[2 + 16 * 5], 2);
    EXPECT_EQ(map.cellEdges[6 + 16 * 5], 1);
    EXPECT_EQ(map.cellEdges[15 + 16 * 11], 2 | 8);

    // A panel's six vertices lie on its cell at its height (plus the lift over the ground).
    const size_t k = 0;
    const u16 cell = map.panelOrder[k];
    std::vector<u8> v(BgResourceProxy::PanelVerticesSize);
    map.BuildPanelVertices(static_cast<u32>(k), v.data());
    const f32 y = map.GetCellHeight(cell % 16, cell / 16) + 0.02f;
    for (int i = 0; i < 6; ++i) {
        const f32 px = ks::util::loadLEF32(&v[36 * i]), py = ks::util::loadLEF32(&v[36 * i + 4]);
        EXPECT_GE(px, static_cast<f32>(cell % 16));
        EXPECT_LE(px, static_cast<f32>(cell % 16 + 1));
        EXPECT_FLOAT_EQ(py, y);
    }
    // The outline's strips: the marked side in colour B and twice as wide.
    std::vector<u8> o(BgResourceProxy::OutlineBlockSize);
    map.gridLineWidth = 6.4f;
    map.BuildPanelOutline(static_cast<u32>(map.panelOrder.size() - 1), 0x11, 0x22, o.data());
    const u16 last = map.panelOrder.back();
    for (int side = 0; side < 4; ++side) {
        const u32 colour = ks::util::loadLE32(&o[16 * 6 * side]);
        EXPECT_EQ(colour, (map.cellEdges[last] >> side) & 1 ? 0x22u : 0x11u) << side;
    }
}

TEST(BgResourceProxyTest, CornerColoursComeFromTheMeshAndHeightsGoIntoItsAlpha) {
    Bytes block = kivo::tools::mapBlock(Spec(true));
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    ASSERT_EQ(map.meshes.size(), 1u);
    u32 corners[4] = {};
    ASSERT_TRUE(map.GetCornerColours(0, 1, corners));
    for (u32 c : corners)
        EXPECT_EQ(c & 0x00FFFFFFu, 0x787878u) << "the checker's darker tone, lifted by height 1";
    // The corner vertex's alpha holds the height sampled under it (1 at the cell (0, 1)).
    EXPECT_EQ(corners[3] >> 24, 1u);
    EXPECT_EQ(map.GetCellColour(0, 1), corners[0] | 0xFF000000u);
    EXPECT_EQ(map.GetCellColour(4, 5), BgResourceProxy::GreyColour) << "attribute 30";
    EXPECT_FALSE(map.GetCornerColours(-1, 0, corners));
}

TEST(BgResourceProxyTest, DamagedBlocksAreRefusedAndLeaveTheProxyUnloaded) {
    const Bytes good = kivo::tools::mapBlock(Spec(true));
    const u64 h = 16;
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"word at 12", with([](Bytes& b) { b[12] = 1; })},
        {"header offset", with([](Bytes& b) { ks::util::storeLE16(&b[10], 0xFFF0); })},
        {"too wide", with([&](Bytes& b) { ks::util::storeLE16(&b[h + 70], 33); })},
        {"cell count", with([&](Bytes& b) { ks::util::storeLE16(&b[h + 64], 3); })},
        {"cell index", with([&](Bytes& b) {
             const u64 index = h + ks::util::loadLE32(&b[h + 52]);
             ks::util::storeLE32(&b[index + 8], 0x7FFFFF00);
         })},
        {"kind count", with([&](Bytes& b) { ks::util::storeLE16(&b[h + 68], 0x4000); })},
        {"mesh list", with([&](Bytes& b) { ks::util::storeLE32(&b[h + 36], 0x7FFFFFF0); })},
        {"geometry", with([&](Bytes& b) { ks::util::storeLE32(&b[h + 32], static_cast<u32>(-64)); })},
    };
    for (const auto& c : cases) {
        Bytes b = c.block;
        BgResourceProxy map;
        EXPECT_EQ(map.Build(b.data(), b.size(), false, false, "damaged.map"), -1) << c.what;
        EXPECT_FALSE(map.loaded) << c.what;
        EXPECT_EQ(map.GetCellHeightUnits(0, 0), -1) << c.what;
    }
    // Cut anywhere, the block is refused without reading past its end.
    for (u64 size = 0; size < good.size(); size += 37) {
        std::vector<u8> cut(good.begin(), good.begin() + static_cast<i64>(size));
        BgResourceProxy map;
        EXPECT_EQ(map.Build(cut.data(), cut.size(), false, false), -1) << size;
    }
    Bytes copy = good;
    BgResourceProxy map;
    EXPECT_EQ(map.Build(copy.data(), copy.size(), false, false), 0);
}

// The header's table offsets are signed: a header placed after its tables reaches them backwards.
// Such a map reads the same as one with the header first (read unsigned, the offsets pointed far
// past the file).
TEST(BgResourceProxyTest, AHeaderAfterItsTablesReachesThemThroughNegativeOffsets) {
    Bytes first = kivo::tools::mapBlock(Spec(false));
    const u64 oldAt = ks::util::loadLE16(&first[10]);
    Bytes moved = first;
    const u64 newAt = (moved.size() + 15) & ~u64{15};
    ASSERT_LT(newAt + 80, 0x10000u);
    moved.resize(newAt + 80, 0);
    std::memcpy(&moved[newAt], &first[oldAt], 80);
    ks::util::storeLE16(&moved[10], static_cast<u16>(newAt));
    for (const u64 field : {24u, 28u, 32u, 36u, 40u, 44u, 48u, 52u, 56u, 76u}) {
        const i32 rel = static_cast<i32>(ks::util::loadLE32(&first[oldAt + field]));
        if (rel == 0) continue;
        ks::util::storeLE32(&moved[newAt + field], static_cast<u32>(rel - static_cast<i32>(newAt - oldAt)));
    }
    ASSERT_LT(static_cast<i32>(ks::util::loadLE32(&moved[newAt + 40])), 0) << "the kind table lies behind";
    BgResourceProxy a, b;
    ASSERT_EQ(a.Build(first.data(), first.size(), false, false), 0);
    ASSERT_EQ(b.Build(moved.data(), moved.size(), false, false), 0);
    for (int z = 0; z < 12; ++z)
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << z);
            EXPECT_EQ(b.GetCellHeightUnits(x, z), a.GetCellHeightUnits(x, z));
            EXPECT_EQ(b.GetCellAttribute(x, z), a.GetCellAttribute(x, z));
            EXPECT_EQ(b.GetCellTable3(x, z), a.GetCellTable3(x, z));
            EXPECT_EQ(b.IsCellBlocked(x, z), a.IsCellBlocked(x, z));
        }
    EXPECT_EQ(b.GetCellAttribute(4, 5), 30);
}

} // namespace

namespace {

using Ov::Collision::Kesto::CollisionKesto;

// The highest hit of a ray straight down at (x, z) against the bodies of `mask`; -1 for none.
f32 HitHeight(CollisionKesto& service, f32 x, f32 z, u32 mask) {
    ks::collision::RayQuery q;
    q.from[0] = x;
    q.from[1] = 50.0f;
    q.from[2] = z;
    q.direction[0] = 0.0f;
    q.direction[1] = -100.0f;
    q.direction[2] = 0.0f;
    q.mask = mask;
    if (!service.GetWorld()->rayTest(q)) return -1.0f;
    f32 best = -1.0f;
    for (u32 i = 0; i < q.hits.size(); ++i)
        best = std::max(best, q.hits[i].point[1]);
    return best;
}

u32 CountGroup(const CollisionKesto& service, u32 group) {
    u32 n = 0;
    for (const auto* body : service.GetBodies())
        n += body->group == group ? 1 : 0;
    return n;
}

TEST(BgResourceProxyCollisionTest, WithoutACollisionBlockEveryCellIsABoxOverTheGroundAndThePlane) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    Bytes block = kivo::tools::mapBlock(Spec(false));
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    map.CreateCollision();
    EXPECT_FALSE(map.HasCollisionMesh());
    EXPECT_EQ(CountGroup(service, 8), 16u * 12u);
    EXPECT_EQ(CountGroup(service, 1), 1u) << "the ground mesh";
    EXPECT_EQ(CountGroup(service, 16), 1u) << "the plane";
    const f32 unit = BgResourceProxy::HeightUnit;
    // (3, 0) stands 3 units high, (7, 4) one.
    EXPECT_NEAR(HitHeight(service, 3.5f, 0.5f, 1), 3 * unit, 1e-3f);
    EXPECT_NEAR(HitHeight(service, 7.5f, 4.5f, 1), unit, 1e-3f);
    EXPECT_NEAR(HitHeight(service, 7.5f, 4.5f, 8), unit - 0.02f, 1e-3f) << "the box stops short of the top";
    EXPECT_NEAR(HitHeight(service, 40.0f, 40.0f, 16), 0.0f, 1e-3f) << "the plane reaches past the map";
    EXPECT_LT(HitHeight(service, 40.0f, 40.0f, 1), 0.0f);
    map.SetGroundPlaneHeight(2.0f);
    EXPECT_NEAR(HitHeight(service, 40.0f, 40.0f, 16), 2.0f, 1e-3f);
    map.Unload();
    EXPECT_TRUE(service.GetBodies().empty());
}

TEST(BgResourceProxyCollisionTest, ACollisionBlockGivesMeshBodiesAndTheGroundMovesToGroup32) {
    CollisionKesto service(ks::memory::GetAreaPool(25));
    kivo::tools::MapFileSpec spec = Spec(false);
    // One triangle pair over the map at height 5.
    spec.collision.push_back({0, 5, 0, 0, 5, 12, 16, 5, 0, 16, 5, 0, 0, 5, 12, 16, 5, 12});
    Bytes block = kivo::tools::mapBlock(spec);
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
    ASSERT_TRUE(map.HasCollisionMesh());
    map.CreateCollision();
    EXPECT_EQ(CountGroup(service, 8), 0u);
    EXPECT_EQ(CountGroup(service, 1), 1u) << "the collision mesh";
    EXPECT_EQ(CountGroup(service, 32), 1u) << "the ground mesh";
    EXPECT_NEAR(HitHeight(service, 7.5f, 4.5f, 1), 5.0f, 1e-3f);
    EXPECT_NEAR(HitHeight(service, 7.5f, 4.5f, 32), BgResourceProxy::HeightUnit, 1e-3f);
    // A collision block whose vertices run past the file is refused.
    Bytes cut = block;
    cut.resize(cut.size() - 8);
    BgResourceProxy damaged;
    EXPECT_EQ(damaged.Build(cut.data(), cut.size(), false, false), -1);
}

} // namespace
