// The map's activation after its load (decal, height copy, animation index table, damaged
// blocks) and the scene commands that play its animation groups and copy cell colours.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/background/BgMapRecord.h"
#include "kivo/application/background/MapColours.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/platform/BgResourceProxy.h"
#include "ks/util/LittleEndian.h"
#include "writers/BtxWriter.h"
#include "writers/MapFileWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Application::test;
using ks::util::loadLE16;
using ks::util::loadLE32;

namespace {

// A 4 x 4 map with rising heights, one part of id 3 that plays once over two frames, the index
// table {0, 3, 9} (index 2 names an id no part has) and, when asked, a decal picture.
kivo::tools::MapFileSpec SmallMap(bool decal) {
    kivo::tools::MapFileSpec spec;
    spec.width = 4;
    spec.depth = 4;
    spec.cells.resize(16);
    for (u64 i = 0; i < spec.cells.size(); ++i)
        spec.cells[i].height = static_cast<i16>(i);
    spec.kinds.resize(1);
    spec.textures.push_back(kivo::tools::btxFromRgba("grass", 64, 32, std::vector<u8>(64 * 32 * 4, 0x60)));
    kivo::tools::addTerrainMesh(spec, 0, -1);
    spec.sheets.push_back(kivo::tools::btxFromRgba("sheet", 128, 32, std::vector<u8>(128 * 32 * 4, 0x90)));
    spec.sheetColours.push_back(0xFFFFFFFFu);
    kivo::tools::MapPartSpec part;
    part.id = 3;
    part.repeats = 1;
    part.lastFrame = 1;
    part.tiles = {{0, 0}};
    spec.parts.push_back(part);
    spec.animationIndex = {0, 3, 9};
    if (decal) spec.decalPicture = kivo::tools::btxFromRgba("decal", 2, 2, std::vector<u8>(16, 0xC0));
    return spec;
}

// The decoded map as a load leaves it; the bytes stay the test's (the object lets go of them).
std::shared_ptr<BgManager::RenderObject> LoadedObject(std::vector<u8>& bytes) {
    std::shared_ptr<BgManager::RenderObject> object(new BgManager::RenderObject, [](BgManager::RenderObject* o) {
        o->decodedData = nullptr;
        delete o;
    });
    object->decodedData = bytes.data();
    object->decodedSize = bytes.size();
    return object;
}

class MapActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBgLoadState();
        layers = &InstallBgLayers();
        g_mapActivation = MapActivation{};
    }
    void TearDown() override {
        layers->ReleaseAllLayers(0);
        g_bgMapFileTable = BgMapFileTable{};
        ResetBgLoadState();
        g_mapActivation = MapActivation{};
    }
    // The decoded file as the last load leaves it, then the activation.
    int Activate(const std::vector<u8>& file, bool eventScene) {
        layers->ReleaseAllLayers(0);
        decoded = file;
        g_bgLoadState.currentRenderObject = LoadedObject(decoded);
        return ActivateMapBackground(eventScene);
    }
    void NameMap(const char* fileName) {
        row = BgMapFileRow{1, 0.0f, fileName};
        g_bgMapFileTable = BgMapFileTable{&row, 1};
    }
    BgLayers* layers = nullptr;
    BgMapFileRow row;
    std::vector<u8> decoded;
};

TEST_F(MapActivationTest, TheDecalComesOnlyWithAPictureInAStorySceneAndTakesItsPlaceFromTheLabel) {
    struct Case {
        bool decal;
        bool eventScene;
        const char* name;
        u8 state;
        f32 x, z;
    } cases[] = {
        {false, true, "map/021_04.map", 0, 0.0f, 0.0f},  // no picture: neither decal nor effect
        {true, false, "map/021_04.map", 0, 0.0f, 0.0f},  // a battle's map lays out none
        {true, true, "map/021_04.map", 1, 12.0f, 7.0f},  // its own place, no effect
        {true, true, "map/020_39b.map", 1, 10.0f, 7.0f}, // six characters decide
        {true, true, "map/meadow.map", 2, 8.0f, 6.0f},   // the default, with the effect
        {true, true, "map/021_0.map", 2, 8.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameMap(c.name);
        ASSERT_EQ(Activate(kivo::tools::mapFile(SmallMap(c.decal)), c.eventScene), 0);
        const MapActivation& a = g_mapActivation;
        EXPECT_EQ(a.decalState, c.state);
        EXPECT_EQ(a.decalX, c.x);
        EXPECT_EQ(a.decalZ, c.z);
        EXPECT_EQ(a.ready, 1);
        EXPECT_EQ(a.decalStrips[0].size(), c.state != 0 ? MapDecalVertexCount * MapDecalVertexSize : 0u);
    }
}

TEST_F(MapActivationTest, TheHeightCopyIsTheTransposedTableInGroupsOfFourRows) {
    ASSERT_EQ(Activate(kivo::tools::mapFile(SmallMap(false)), false), 0);
    const std::vector<u8>& copy = g_mapActivation.heightCopy;
    ASSERT_EQ(copy.size(), MapHeightCopySize);
    EXPECT_EQ(g_mapActivation.workBuffer.size(), MapWorkBufferSize);
    const auto& heights = Kivo::Platform::CurrentMap->heightTable;
    // Row z, column x sits in group z / 4, at column x, place z % 4.
    for (int z = 0; z < MapCellGrid; ++z)
        for (int x = 0; x < MapCellGrid; ++x) {
            const u64 at = 2 * (static_cast<u64>(z / 4) * 128 + static_cast<u64>(x) * 4 + static_cast<u64>(z % 4));
            ASSERT_EQ(static_cast<i16>(loadLE16(copy.data() + at)), heights[z][x]) << x << ", " << z;
        }
    EXPECT_NE(heights[1][2], heights[2][1]) << "the fixture's heights tell a transposition apart";
}

TEST_F(MapActivationTest, DamagedBlocksAreRefusedAloneAndAMapWithoutBlocksIsNotActivated) {
    std::vector<u8> file = kivo::tools::mapFile(SmallMap(true));
    MapSetView set;
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_EQ(set.animationCount, 3u);
    EXPECT_NE(set.decalPicture, nullptr);
    EXPECT_EQ(set.refused, nullptr);
    // The index table's count runs past the file: the table is refused, the decal kept.
    const u64 n = loadLE32(file.data() + 4);
    for (u64 i = 0; i < n; ++i)
        if (loadLE32(file.data() + 12 + 4 * n + 4 * i) == MapAnimationIndexTag) {
            const u64 at = loadLE32(file.data() + 8 + 4 * i);
            file[at] = 0xFF;
            file[at + 1] = 0xFF;
        }
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_STREQ(set.refused, "animation index table");
    EXPECT_EQ(set.animationCount, 0u);
    EXPECT_NE(set.decalPicture, nullptr);
    ASSERT_EQ(Activate(file, true), 0) << "activated without the table";
    EXPECT_EQ(GetMapAnimationState(1), 3);

    const u8 empty[12] = {};
    EXPECT_FALSE(ReadMapSet(empty, sizeof empty, set));
    g_mapActivation = MapActivation{};
    EXPECT_EQ(Activate(std::vector<u8>(empty, empty + 12), true), -1);
    EXPECT_EQ(g_mapActivation.ready, 0);

    // A common pack whose light block points past its end is named and left out.
    std::vector<u8> pack = kivo::tools::bgBlockContainer(
        {{204, kivo::tools::bgTableBlock(kivo::tools::BgLightSetRowStride, {kivo::tools::bgLightSetRow({})})}, {201, std::vector<u8>(32, 0)}});
    CommonBgTables tables;
    ReadCommonBgTables(pack.data(), pack.size(), tables);
    EXPECT_EQ(tables.lightSetCount, 1u);
    EXPECT_NE(tables.tables[1], nullptr);
    const u64 at204 = loadLE32(pack.data() + 8);
    pack[at204 + 8] = 0xF0;
    pack[at204 + 9] = 0xFF;
    ReadCommonBgTables(pack.data(), pack.size(), tables);
    EXPECT_STREQ(tables.refused, "common background block 204");
    EXPECT_EQ(tables.tables[3], nullptr);
    EXPECT_EQ(tables.lightSetCount, 0u);
}

// The map file's colour offsets reach the map record in channel order; a block whose rows run
// past the file is refused alone. With them the sky follows the ambience level from the
// environment's colours, frame by frame from the same start, and the parts take the blend.
TEST_F(MapActivationTest, TheMapsColoursFollowTheAmbienceLevelByTheFilesOffsets) {
    kivo::tools::MapFileSpec spec = SmallMap(false);
    spec.colourOffsets = {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{-40, 20, 0, 100}, {0, 0, 0, -16}}};
    std::vector<u8> file = kivo::tools::mapFile(spec);
    MapSetView set;
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_EQ(set.refused, nullptr);
    EXPECT_EQ(set.colourOffsetCount, 2u);

    g_ambienceLevel = AmbienceLevelRecord{};
    ASSERT_EQ(Activate(file, false), 0);
    const std::vector<BgLevelColourOffsets>& offsets = g_bgLoadState.map.colourOffsets;
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets[1].map.v[0], -40);
    EXPECT_EQ(offsets[1].map.v[3], 100);
    EXPECT_EQ(offsets[1].sky.v[3], -16);

    BgMapRecord& m = g_bgLoadState.map;
    m.skyBase.top = m.skyBase.bottom = m.skyBase.base = 0x80404040u;
    m.skyBase.haze = 0x60808080u;
    StepMapColourAnimation();
    EXPECT_EQ(m.sky.top, 0x80404040u) << "level 0 keeps the environment's colours";
    g_ambienceLevel.SetTarget(1);
    for (int f = 0; f < 30; ++f) {
        g_ambienceLevel.Step();
        StepMapColourAnimation();
    }
    // Half-way: alpha 128 - 20, green 64 + 10, red 64 + 50.
    EXPECT_EQ(m.sky.top, 0x6C404A72u);
    EXPECT_EQ(m.sky.haze, 0x60808078u);
    for (int f = 0; f < 40; ++f) {
        g_ambienceLevel.Step();
        StepMapColourAnimation();
    }
    EXPECT_EQ(m.sky.top, 0x584054A4u) << "held at level 1's offsets, not added again";
    EXPECT_EQ(m.sky.base, 0x584054A4u);
    EXPECT_EQ(m.sky.haze, 0x60808070u);
    // New colours of the environment take the held offsets at once.
    m.skyBase.top = 0x80000000u;
    ApplyMapColourAnimation();
    EXPECT_EQ(m.sky.top, 0x58001464u);

    SetMapPartBlend(2, 4, 0.25f);
    ASSERT_FALSE(Kivo::Platform::CurrentMap->parts.empty());
    const f32* w = Kivo::Platform::CurrentMap->parts[0]->colour2;
    EXPECT_FLOAT_EQ(w[0], 0.75f);
    EXPECT_FLOAT_EQ(w[1], 0.0f);
    EXPECT_FLOAT_EQ(w[2], 0.25f);
    EXPECT_FLOAT_EQ(w[3], 0.0f);

    // A row count past the block: refused alone, the map still activates without offsets.
    const u64 n = loadLE32(file.data() + 4);
    for (u64 i = 0; i < n; ++i)
        if (loadLE32(file.data() + 12 + 4 * n + 4 * i) == MapColourOffsetsTag)
            file[loadLE32(file.data() + 8 + 4 * i)] = 9;
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_STREQ(set.refused, "colour offset table");
    ASSERT_EQ(Activate(file, false), 0);
    EXPECT_TRUE(g_bgLoadState.map.colourOffsets.empty());
    g_ambienceLevel = AmbienceLevelRecord{};
}

// Blocks after the first two with a tag below 64 are a story scene's texture packs (the program
// run binds them; building textures needs the graphics device); a tag from 64 up is no pack, and
// a pack block past the file is refused alone.
TEST_F(MapActivationTest, TheSetsTexturePacksAreTheBlocksBelowTagSixtyFour) {
    kivo::tools::MapFileSpec spec = SmallMap(true);
    spec.texturePacks = {{5, kivo::tools::btxFromRgba("stones", 4, 4, std::vector<u8>(64, 0x80))},
                         {70, std::vector<u8>(16, 0)}};
    std::vector<u8> file = kivo::tools::mapFile(spec);
    MapSetView set;
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_EQ(set.texturePackBlocks, 1u);
    ASSERT_EQ(set.texturePacks.size(), 1u);
    EXPECT_EQ(set.texturePacks[0].tag, 5u);
    EXPECT_EQ(set.refused, nullptr);
    EXPECT_EQ(set.texturePacks[0].size, file.size() - (set.texturePacks[0].data - file.data()));
    EXPECT_EQ(std::memcmp(set.texturePacks[0].data, "btx", 3), 0);

    const u64 n = loadLE32(file.data() + 4);
    for (u64 i = 0; i < n; ++i)
        if (loadLE32(file.data() + 12 + 4 * n + 4 * i) == 5) file[8 + 4 * i + 3] = 0x7F;
    ASSERT_TRUE(ReadMapSet(file.data(), file.size(), set));
    EXPECT_STREQ(set.refused, "texture pack block");
    EXPECT_TRUE(set.texturePacks.empty());
    EXPECT_NE(set.decalPicture, nullptr) << "the other blocks stay";
}

class MapCommandTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ResetBgLoadState();
        layers = &InstallBgLayers();
        decoded = kivo::tools::mapFile(SmallMap(false));
        g_bgLoadState.currentRenderObject = LoadedObject(decoded);
        ASSERT_EQ(ActivateMapBackground(false), 0);
    }
    void TearDown() override {
        layers->ReleaseAllLayers(0);
        ResetBgLoadState();
        g_mapActivation = MapActivation{};
        ScriptTest::TearDown();
    }
    // Steps the listing until it ends; the steps it took, 0 when it ran past `limit`.
    int StepsToEnd(const std::string& body, int limit) {
        ScriptUnloadAllGroups();
        EXPECT_TRUE(Load("thread t 0\nentry 0 go\ngo:\n" + body + "call_store 0x2001\nend\n"));
        g_log.count = 0;
        for (int step = 1; step <= limit; ++step) {
            Step();
            layers->AnimateLayers();
            if (g_log.count != 0) return step;
        }
        return 0;
    }
    BgLayers* layers = nullptr;
    std::vector<u8> decoded;
};

TEST_F(MapCommandTest, AnimationGroupsPlayByTheIndexTableAndTheWaitEndsWithTheGroup) {
    // Index 1 is part 3: it plays forwards to its last frame and the wait holds till then.
    const int forwards =
        StepsToEnd("push_imm 1\ncall_store PlayMapAnimation\npush_imm 1\ncall_store WaitMapAnimation\n", 20);
    EXPECT_GT(forwards, 2);
    const Kivo::Platform::BgTexAnime& part = *Kivo::Platform::CurrentMap->parts[0];
    EXPECT_EQ(part.frame, 1);
    EXPECT_EQ(GetMapAnimationState(1), 3);
    EXPECT_GT(
        StepsToEnd("push_imm 1\ncall_store PlayMapAnimationReverse\npush_imm 1\ncall_store WaitMapAnimation\n", 20), 2);
    EXPECT_EQ(part.frame, 0);
    // An id without parts, and indexes outside the table, end the wait at once and play nothing.
    for (const int index : {2, 3, -1, 200}) {
        SCOPED_TRACE(index);
        const std::string i = std::to_string(index);
        EXPECT_EQ(StepsToEnd("push_imm " + i + "\ncall_store PlayMapAnimation\npush_imm " + i +
                                 "\ncall_store WaitMapAnimation\n",
                             20),
                  1);
        EXPECT_EQ(part.GetPartState(), 3);
    }
}

TEST_F(MapCommandTest, CellColoursCopyInsideTheGridAndARebuildTakesTheMapsAgain) {
    const auto before = std::vector<u32>(&g_cellColourTable[0][0], &g_cellColourTable[0][0] + 1024);
    auto table = [] { return std::vector<u32>(&g_cellColourTable[0][0], &g_cellColourTable[0][0] + 1024); };
    ASSERT_NE(g_cellColourTable[0][1], g_cellColourTable[2][3]) << "the fixture's checker";
    // Pushes: target x, target y, source x, source y.
    StepsToEnd("push_imm 1\npush_imm 1\npush_imm 1\npush_imm 1\ncall_store CopyCellColour\n", 2);
    EXPECT_EQ(table(), before) << "a cell onto itself";
    for (const char* outside :
         {"push_imm 40\npush_imm 3\npush_imm 0\npush_imm 0\n", "push_imm 3\npush_imm 0\npush_imm 0\npush_imm -1\n"}) {
        StepsToEnd(std::string(outside) + "call_store CopyCellColour\n", 2);
        EXPECT_EQ(table(), before) << outside;
    }
    StepsToEnd("push_imm 3\npush_imm 2\npush_imm 1\npush_imm 0\ncall_store CopyCellColour\n", 2);
    EXPECT_EQ(g_cellColourTable[2][3], before[1]);
    g_cellColourTable[2][3] = before[32 * 2 + 3] ^ 1u;
    StepsToEnd(
        "push_imm 3\npush_imm 2\npush_imm 1\npush_imm 0\ncall_store CopyCellColour\ncall_store RebuildCellColours\n",
        2);
    EXPECT_EQ(table(), before);
}

} // namespace
