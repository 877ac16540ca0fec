// The map's animations: part tiles and their sheet and target rectangles, the parts' step
// functions and state queries, the colour animations' vertex ranges, and the parts a map
// block carries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/platform/BgAnimations.h"
#include "kivo/platform/BgResourceProxy.h"
#include "ks/util/LittleEndian.h"
#include "writers/MapFileWriter.h"

using namespace Kivo::Platform;

namespace {

// A part record (20 bytes) and its tile list: {target, sheet} entries, the first carrying the
// last frame.
std::vector<u8> PartRecord(u16 id, u16 delay, u16 repeats, u16 framesPerStep, u16 last,
                           const std::vector<std::pair<u16, u16>>& tiles) {
    std::vector<u8> r(20 + 8 * tiles.size(), 0);
    ks::util::storeLE16(&r[0], id);
    ks::util::storeLE16(&r[8], delay);
    ks::util::storeLE16(&r[10], repeats);
    ks::util::storeLE16(&r[12], framesPerStep);
    ks::util::storeLE16(&r[14], static_cast<u16>(tiles.size()));
    ks::util::storeLE16(&r[16], 20);
    for (size_t i = 0; i < tiles.size(); ++i) {
        ks::util::storeLE16(&r[20 + 8 * i], tiles[i].first);
        ks::util::storeLE16(&r[20 + 8 * i + 2], tiles[i].second);
    }
    ks::util::storeLE16(&r[24], last);
    return r;
}

std::unique_ptr<BgTexAnime> Part(const std::vector<u8>& record) {
    auto p = std::make_unique<BgTexAnime>();
    p->Init(nullptr, nullptr, 0, record.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return p;
}

TEST(BgTexAnimeTest, TilesSitByTheWidthsOfTheSheetAndThePartTexture) {
    const std::vector<u8> record = PartRecord(1, 0, 0, 1, 8, {{9, 5}, {2, 6}});
    auto part = Part(record);
    EXPECT_EQ(part->frame, 5) << "the first tile's sheet tile is the first frame";
    part->RebuildTiles(512, 128, 256, 64);
    ASSERT_EQ(part->tileRects.size(), 2u);
    const BgTexAnime::TileRect& a = part->tileRects[0];
    EXPECT_FLOAT_EQ(a.sheetX, 64.0f) << "sheet tile 5 of four a row";
    EXPECT_FLOAT_EQ(a.sheetY, 32.0f);
    EXPECT_FLOAT_EQ(a.targetX, 64.0f) << "target tile 9 of eight a row";
    EXPECT_FLOAT_EQ(a.targetY, 32.0f);
    EXPECT_FLOAT_EQ(part->tileRects[1].sheetX, 128.0f);
    EXPECT_FLOAT_EQ(part->tileRects[1].targetX, 128.0f);
    // The target quad's first vertex: the rectangle's corner in the part texture's clip space,
    // sampling the sheet rectangle's corner.
    ASSERT_EQ(part->targetQuads.size(), 2u * BgTexAnime::QuadSize);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(&part->targetQuads[0]), 64.0f * 2 / 512 - 1);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(&part->targetQuads[4]), 1 - 32.0f * 2 / 128);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(&part->targetQuads[28]), 64.0f / 256);
    EXPECT_FLOAT_EQ(ks::util::loadLEF32(&part->targetQuads[32]), 32.0f / 64);
    // A later frame moves every tile's sheet tile with it.
    part->frame = 7;
    part->RebuildTiles(512, 128, 256, 64);
    EXPECT_FLOAT_EQ(part->tileRects[0].sheetX, 192.0f);
    EXPECT_FLOAT_EQ(part->tileRects[1].sheetX, 0.0f);
    EXPECT_FLOAT_EQ(part->tileRects[1].sheetY, 64.0f);
}

TEST(BgTexAnimeTest, StepsWaitThenPlayAndRepeatOrStop) {
    // Frames 2 to 4, a step every 2 frames after a delay of 3.
    const std::vector<u8> once = PartRecord(5, 3, 1, 2, 4, {{0, 2}});
    const std::vector<u8> endless = PartRecord(5, 3, 0, 2, 4, {{0, 2}});
    std::vector<std::unique_ptr<BgTexAnime>> parts;
    parts.push_back(Part(once));
    EXPECT_EQ(GetPartsState(parts, 6), 3) << "no part has the id";
    EXPECT_EQ(GetPartsState(parts, 5), 3) << "not started";

    parts[0]->Trigger(false);
    std::vector<int> frames, states;
    for (int i = 0; i < 12; ++i) {
        parts[0]->Step();
        frames.push_back(parts[0]->frame);
        states.push_back(GetPartsState(parts, 5));
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(states, (std::vector<int>{2, 2, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3})) << "plays once, stops on its last frame";

    auto loop = Part(endless);
    loop->Trigger(false);
    std::vector<int> looped;
    for (int i = 0; i < 12; ++i) {
        loop->Step();
        looped.push_back(loop->frame);
    }
    EXPECT_EQ(looped, (std::vector<int>{2, 2, 2, 2, 3, 3, 4, 4, 2, 2, 3, 3}));

    // Reversed: waiting (2) through the delay, then stepping backwards (1) to the first frame.
    parts[0]->Trigger(true);
    EXPECT_EQ(parts[0]->frame, 4);
    std::vector<int> back;
    for (int i = 0; i < 10; ++i) {
        back.push_back(GetPartsState(parts, 5));
        parts[0]->Step();
    }
    EXPECT_EQ(back, (std::vector<int>{2, 2, 2, 1, 1, 1, 1, 1, 1, 3}));
    EXPECT_EQ(parts[0]->frame, 2);

    // A waiting part answers at once; forwards wins over backwards; a stepping id-0 part is 4.
    parts.push_back(Part(endless));
    parts[0]->Trigger(true);
    parts[1]->Trigger(false);
    for (int i = 0; i < 3; ++i) {
        parts[0]->Step();
        parts[1]->Step();
    }
    EXPECT_EQ(GetPartsState(parts, 5), 0);
    const std::vector<u8> zero = PartRecord(0, 0, 0, 1, 4, {{0, 2}});
    auto opening = Part(zero);
    EXPECT_TRUE(opening->dirty) << "an id-0 part builds its tiles before its first draw";
    opening->Trigger(false);
    opening->Step();
    EXPECT_EQ(opening->GetPartState(), 4);
}

// A colour stop table for `n` vertices: two stops each (black and white), then the outputs.
struct StopTable {
    explicit StopTable(u32 n) : bytes(24 + 8 * n + 4 * n, 0), vertices(36 * n, 0) {
        ks::util::storeLE32(&bytes[8], 1);
        ks::util::storeLE32(&bytes[12], 24);
        ks::util::storeLE32(&bytes[20], 24 + 8 * n);
        for (u32 v = 0; v < n; ++v) {
            ks::util::storeLE32(&bytes[24 + 8 * v], 0xFF000000u);
            ks::util::storeLE32(&bytes[24 + 8 * v + 4], 0xFFFFFFFFu);
            ks::util::storeLE32(&vertices[36 * v + 24], 0x7F123456u);
        }
    }
    std::vector<u8> bytes;
    std::vector<u8> vertices;
};

TEST(BgColorMimeAnimeTest, RangesOfVerticesAFrameThenTheColoursAreWritten) {
    const struct {
        u32 vertices;
        int duration;
        std::vector<u32> ends; // the first vertex not yet recoloured after each update
    } cases[] = {{10, 3, {4, 10, 10}}, {20, 4, {4, 12, 12}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        StopTable t(c.vertices);
        BgColorMimeAnime a;
        a.SetUp(t.bytes.data(), t.vertices.data(), c.vertices, 36, 0.0f);
        EXPECT_EQ(a.Output(0), 0xFF000000u) << "set up at weight 0";
        a.duration = c.duration;
        a.Reset(1.0f);
        a.perFrame = 4;
        for (size_t u = 0; u < c.ends.size(); ++u) {
            a.Update();
            for (u32 v = 0; v < c.vertices; ++v)
                EXPECT_EQ(a.Output(v), v < c.ends[u] ? 0xFFFFFFFFu : 0xFF000000u) << "update " << u << " vertex " << v;
            if (u + 1 < c.ends.size()) {
                EXPECT_TRUE(a.active);
                EXPECT_EQ(ks::util::loadLE32(&t.vertices[24]), 0x7F123456u) << "the mesh keeps its colours meanwhile";
            }
        }
        EXPECT_FALSE(a.active);
        // Written: RGB from the output, alpha the vertex's AND the output's.
        EXPECT_EQ(ks::util::loadLE32(&t.vertices[24]), 0x7FFFFFFFu);
        EXPECT_EQ(ks::util::loadLE32(&t.vertices[36 * (c.vertices - 1) + 24]),
                  c.ends.back() == c.vertices ? 0x7FFFFFFFu : 0x7F000000u);
        const u32 before = ks::util::loadLE32(&t.vertices[24]);
        a.Update();
        EXPECT_EQ(ks::util::loadLE32(&t.vertices[24]), before) << "stopped";
    }
}

TEST(BgResourceProxyPartsTest, AMapsPartsAndColourAnimationsAreBuiltUnlessASheetIsOutOfBounds) {
    kivo::tools::MapFileSpec spec;
    spec.width = 4;
    spec.depth = 4;
    spec.cells.resize(16);
    spec.kinds.resize(1);
    const int mesh = kivo::tools::addTerrainMesh(spec, -1, -1);
    for (size_t v = 0; v < spec.meshes[static_cast<size_t>(mesh)].vertices.size(); ++v)
        spec.meshes[static_cast<size_t>(mesh)].colourStops.push_back({0xFF102030u, 0xFF405060u});
    spec.sheets.push_back(kivo::tools::Bytes(64, 0));
    for (u16 id : {3, 3, 4}) {
        kivo::tools::MapPartSpec part;
        part.id = id;
        part.lastFrame = 2;
        part.tiles = {{0, 0}};
        spec.parts.push_back(part);
    }
    std::vector<u8> block = kivo::tools::mapBlock(spec);
    BgResourceProxy map;
    ASSERT_EQ(map.Build(block.data(), block.size(), false, true), 0);
    ASSERT_EQ(map.parts.size(), 3u);
    ASSERT_EQ(map.colourAnims.size(), 1u);
    EXPECT_EQ(map.GetPartsState(3), 3);
    map.ReverseEventMapObjectTrigger(3);
    EXPECT_EQ(map.GetPartsState(3), 2);
    EXPECT_EQ(map.GetPartsState(4), 3);
    map.StepParts();
    EXPECT_EQ(map.GetPartsState(3), 1) << "no delay";
    // A cell's colour is its source vertex's animated output (stop 0 at set-up).
    EXPECT_EQ(map.GetCellColour(1, 1), 0xFF102030u);

    // A part whose sheet lies past the sheet bound disables every part.
    spec.parts[1].sheet = 2;
    block = kivo::tools::mapBlock(spec);
    BgResourceProxy without;
    ASSERT_EQ(without.Build(block.data(), block.size(), false, true), 0);
    EXPECT_TRUE(without.parts.empty());
}

} // namespace
