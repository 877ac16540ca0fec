#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/background/BgManager.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ov/memory/Memory.h"
#include "writers/ZipWriter.h"
#include "ks/util/LittleEndian.h"

using namespace Kivo::Application;
using Bytes = std::vector<u8>;

namespace {

void PutU32(Bytes& b, size_t at, u32 v) {
    ks::util::storeLE32(&b.at(at), v);
}
void PutF32(Bytes& b, size_t at, f32 v) {
    ks::util::storeLEF32(&b.at(at), v);
}

// A common data pack with one block, tag 206: `rows` rows of 56 bytes; row r has model
// index models[r], backdrop scale 2 + r and the tint (10 + r, 20 + r, 30 + r).
Bytes CommonPack(const std::vector<i32>& models) {
    const size_t blockAt = 20;
    Bytes b(blockAt + 16 + 56 * models.size(), 0);
    PutU32(b, 4, 1);
    PutU32(b, 8, static_cast<u32>(blockAt));
    PutU32(b, 16, BgMapParamsTag);
    PutU32(b, blockAt + 4, static_cast<u32>(models.size()));
    PutU32(b, blockAt + 8, 16);
    PutU32(b, blockAt + 12, 56);
    for (size_t r = 0; r < models.size(); ++r) {
        const size_t row = blockAt + 16 + 56 * r;
        PutU32(b, row, static_cast<u32>(models[r]));
        PutF32(b, row + 4, 2.0f + static_cast<f32>(r));
        PutU32(b, row + 20, 0xA0 + static_cast<u32>(r)); // first shader parameter
        b[row + 52] = static_cast<u8>(10 + r);
        b[row + 53] = static_cast<u8>(20 + r);
        b[row + 54] = static_cast<u8>(30 + r);
    }
    return b;
}

// The file layer over bytes in memory, by id and index and by name.
std::map<std::pair<u16, u16>, Bytes> g_files;
std::map<std::string, Bytes> g_namedFiles;
std::vector<Kivo::Platform::GameFileRequest> g_reads;
std::vector<std::pair<std::string, u32>> g_namedReads;

bool Deliver(const Bytes& bytes, Kivo::Platform::GameFileAllocate allocate, Kivo::Platform::GameFileReceive receive,
             void* user) {
    void* dst = allocate(bytes.size(), user);
    if (dst == nullptr) return false;
    if (!bytes.empty()) std::memcpy(dst, bytes.data(), bytes.size());
    receive(dst, bytes.size(), user);
    return true;
}

bool IdReader(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
              Kivo::Platform::GameFileReceive receive, void* user) {
    g_reads.push_back(r);
    const auto it = g_files.find({r.fileId, r.index});
    return it != g_files.end() && Deliver(it->second, allocate, receive, user);
}

bool NameReader(const char* name, u32 flags, Kivo::Platform::GameFileAllocate allocate,
                Kivo::Platform::GameFileReceive receive, void* user) {
    g_namedReads.push_back({name, flags});
    const auto it = g_namedFiles.find(name);
    return it != g_namedFiles.end() && Deliver(it->second, allocate, receive, user);
}

struct Built : BgManager::RenderObject {
    Bytes bytes;
};
u32 g_loaderOptions = 99;
bool g_loaderHadStatus = false;

std::shared_ptr<BgManager::RenderObject> Loader(const void* bytes, u64 size, u32 options, u32* status) {
    g_loaderOptions = options;
    g_loaderHadStatus = status != nullptr;
    if (status != nullptr) *status = 7;
    auto built = std::make_shared<Built>();
    built->bytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + size);
    built->modelCount = size > 0 ? static_cast<const u8*>(bytes)[0] : 0;
    return built;
}

struct SetUpRecorder : BgMapRenderer {
    void DrawModels(Ov::Graphics::CommandContext&) override {}
    void DrawBrightnessPass(Ov::Graphics::CommandContext&, int, u32) override {}
    void SetRenderAlpha(Ov::Graphics::CommandContext&, u32) override {}
    void DrawMapOverlay(Ov::Graphics::CommandContext&, f32, f32) override {}
    const BgEnvironmentTransition* Transition(int) const override { return nullptr; }
    int SetUpMap(const u8* data, u64 size, bool eventScene) override {
        mapBytes.assign(data, data + size);
        scene = eventScene;
        ++calls;
        return result;
    }
    Bytes mapBytes;
    bool scene = false;
    int calls = 0;
    int result = 1;
};

const BgMapFileRow kRows[] = {
    {7, 0.25f, "map07a.bin"}, {7, 0.75f, "map07b.bin"}, {8, 1.0f, nullptr},
    {9, 1.0f, "missing.bin"}, {10, 1.0f, "broken.bin"},
};

u64 BgFree() {
    return ks::memory::GetAreaPool(Ov::Memory::MS_BG)->getTotalFreeSize();
}

class BgMapLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBgLoadState();
        g_files.clear();
        g_namedFiles.clear();
        g_reads.clear();
        g_namedReads.clear();
        g_loaderOptions = 99;
        g_loaderHadStatus = false;
        g_bgMapFileTable = {kRows, static_cast<u32>(std::size(kRows))};
        Kivo::Platform::SetGameFileReader(IdReader);
        Kivo::Platform::SetNamedGameFileReader(NameReader);
        g_bgModelLoader = Loader;
        g_bgMapRenderer = &renderer;

        mapBytes.resize(300);
        for (size_t i = 0; i < mapBytes.size(); ++i)
            mapBytes[i] = static_cast<u8>(i * 7);
        g_namedFiles["map07a.bin"] = kivo::tools::zipLocalEntry(mapBytes, kivo::tools::ZipMethod::Stored);
        g_namedFiles["map07b.bin"] = kivo::tools::zipLocalEntry(mapBytes, kivo::tools::ZipMethod::Deflate);
        Bytes broken = kivo::tools::zipLocalEntry(mapBytes, kivo::tools::ZipMethod::Stored);
        broken.resize(broken.size() - 40); // the entry claims more data than the file has
        g_namedFiles["broken.bin"] = broken;
        g_files[{100, 999}] = CommonPack({0, 42, 0, 0, 43});
        g_files[{150, 42}] = Bytes{3, 1, 4, 1, 5};
        ASSERT_TRUE(BgManager::LoadBgCommonData());
        g_reads.clear();
    }
    void TearDown() override {
        ResetBgLoadState();
        Kivo::Platform::SetGameFileReader(nullptr);
        Kivo::Platform::SetNamedGameFileReader(nullptr);
        g_bgModelLoader = nullptr;
        g_bgMapRenderer = nullptr;
        g_bgMapFileTable = {};
    }
    SetUpRecorder renderer;
    Bytes mapBytes;
};

TEST(BgMapRowTest, ExactFractionFirstThenNearestThenRowZero) {
    const BgMapFileRow rows[] = {{3, 0.5f, "a"}, {7, 0.25f, "b"}, {7, 0.75f, "c"}, {7, 0.5f, "d"}, {9, 0.1f, "e"}};
    g_bgMapFileTable = {rows, 5};
    const struct {
        int id;
        f32 fraction;
        int row;
    } cases[] = {
        {7, 0.5f, 3}, // exact match wins over the nearer-looking earlier rows
        {7, 0.3f, 1}, // nearest
        {7, 0.9f, 2}, // nearest
        {9, 5.0f, 4}, // the only row of the id, however far
        {4, 0.5f, 0}, // unknown id
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindMapRow(c.id, c.fraction), c.row) << c.id << " " << c.fraction;
    const BgMapFileRow tie[] = {{7, 0.25f, "b"}, {7, 0.75f, "c"}};
    g_bgMapFileTable = {tie, 2};
    EXPECT_EQ(FindMapRow(7, 0.5f), 0); // equally near: the first
    // Rows 0.5 and 0.7 of one id, chosen by percent / 100 as a load picks them: 50 is exact,
    // 70 is exact, and 60 lies nearer 0.7 in single precision (0.0999999642 against
    // 0.100000024), so the strictly-nearer rule takes the second row there.
    const BgMapFileRow pair[] = {{12, 0.5f, "meadow"}, {12, 0.7f, "meadow_rise"}};
    g_bgMapFileTable = {pair, 2};
    EXPECT_EQ(FindMapRow(12, 50 / 100.0f), 0);
    EXPECT_EQ(FindMapRow(12, 60 / 100.0f), 1);
    EXPECT_EQ(FindMapRow(12, 70 / 100.0f), 1);
    EXPECT_EQ(FindMapRow(12, 55 / 100.0f), 0);
    g_bgMapFileTable = {};
    EXPECT_EQ(FindMapRow(7, 0.5f), 0);
}

// The map file table file: rows of {id, fraction, 32-byte name}; a damaged one installs nothing.
TEST(BgMapRowTest, TheMapFileTableIsReadFromItsFileAndDamagedOnesAreRefused) {
    auto table = [](u32 count, u32 first, u32 stride, u32 rows) {
        std::vector<u8> b(16 + 40 * rows, 0);
        auto put = [&](u32 at, u32 v) { std::memcpy(b.data() + at, &v, 4); };
        put(4, count);
        put(8, first);
        put(12, stride);
        for (u32 i = 0; i < rows; ++i) {
            put(16 + 40 * i, 10 + i);
            const std::string name = "map/m" + std::to_string(i) + ".map";
            std::memcpy(b.data() + 16 + 40 * i + 8, name.data(), name.size());
        }
        return b;
    };
    std::vector<u8> good = table(2, 16, 40, 2);
    ASSERT_TRUE(InstallBgMapFileTable(good.data(), good.size()));
    ASSERT_EQ(g_bgMapFileTable.count, 2u);
    EXPECT_EQ(g_bgMapFileTable.rows[1].mapId, 11);
    EXPECT_STREQ(g_bgMapFileTable.rows[1].fileName, "map/m1.map");
    good.clear(); // the table keeps its own names
    EXPECT_EQ(FindMapRow(11, 0.0f), 1);
    EXPECT_STREQ(g_bgMapFileTable.rows[0].fileName, "map/m0.map");
    for (const std::vector<u8>& bad :
         {table(3, 16, 40, 2), table(2, 16, 20, 2), table(2, 200, 40, 2), table(1, 4, 40, 1)}) {
        EXPECT_FALSE(InstallBgMapFileTable(bad.data(), bad.size()));
        EXPECT_EQ(g_bgMapFileTable.count, 0u);
    }
    EXPECT_FALSE(InstallBgMapFileTable(nullptr, 0));
}

TEST(BgMapParamsTest, RowsAreReadInsideThePackOnly) {
    const Bytes pack = CommonPack({5, 6});
    BgMapParams p;
    ASSERT_TRUE(ReadBgMapParams(pack.data(), pack.size(), 1, p));
    EXPECT_EQ(p.modelIndex, 6);
    EXPECT_FLOAT_EQ(p.backdropScale, 3.0f);
    EXPECT_EQ(p.shaderParams[0], 0xA1u);
    EXPECT_EQ(p.tint[0], 11);
    EXPECT_EQ(p.tint[2], 31);

    Bytes hugeCount = pack;
    PutU32(hugeCount, 4, 0x40000000u);
    Bytes badOffset = pack;
    PutU32(badOffset, 8, 0xFFFFFF00u);
    Bytes badStride = pack;
    PutU32(badStride, 20 + 12, 0x7FFFFFFFu);
    const struct {
        const char* what;
        Bytes bytes;
        u64 size;
        u32 row;
    } refused[] = {
        {"row past the count", pack, pack.size(), 2},
        {"last row cut short", pack, pack.size() - 1, 1},
        {"block table past the pack", hugeCount, hugeCount.size(), 0},
        {"block offset past the pack", badOffset, badOffset.size(), 0},
        {"stride past the pack", badStride, badStride.size(), 1},
        {"pack shorter than its header", pack, 10, 0},
    };
    for (const auto& c : refused) {
        BgMapParams out;
        out.modelIndex = -5;
        EXPECT_FALSE(ReadBgMapParams(c.bytes.data(), c.size, c.row, out)) << c.what;
        EXPECT_EQ(out.modelIndex, -5) << c.what;
    }
    EXPECT_EQ(FindBgCommonBlock(pack.data(), pack.size(), 207, nullptr), nullptr);
}

TEST_F(BgMapLoadTest, LoadsTheNamedFileAndTheModelAndReplacesBothRenderObjects) {
    auto previousModel = std::make_shared<Built>();
    g_bgLoadState.mapRenderObject = previousModel;
    auto previousCurrent = std::make_shared<Built>();
    BgManager::SetCurrentBgRenderObject(previousCurrent);
    std::weak_ptr<BgManager::RenderObject> oldModel = previousModel, oldCurrent = previousCurrent;
    previousModel.reset();
    previousCurrent.reset();

    EXPECT_EQ(BgManager::LoadMap(7, 75, true), 1);

    ASSERT_EQ(g_namedReads.size(), 1u);
    EXPECT_EQ(g_namedReads[0].first, "map07b.bin");
    EXPECT_EQ(g_namedReads[0].second, 32u);
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].fileId, 150);
    EXPECT_EQ(g_reads[0].index, 42);
    EXPECT_EQ(g_reads[0].flags, 32u);
    EXPECT_EQ(g_loaderOptions, 0u);
    EXPECT_TRUE(g_loaderHadStatus);
    EXPECT_EQ(g_bgLoadState.mapLoadStatus, 7u);

    // The model is the loader's, the previous one is gone.
    EXPECT_TRUE(oldModel.expired());
    auto* model = dynamic_cast<Built*>(g_bgLoadState.mapRenderObject.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->bytes, (Bytes{3, 1, 4, 1, 5}));
    EXPECT_EQ(model->modelCount, 3u);

    // A fresh render object holds the decoded map and the map was set up from it.
    EXPECT_TRUE(oldCurrent.expired());
    const BgManager::RenderObject* current = g_bgLoadState.currentRenderObject.get();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->decodedSize, mapBytes.size());
    EXPECT_EQ(Bytes(current->decodedData, current->decodedData + current->decodedSize), mapBytes);
    EXPECT_EQ(renderer.mapBytes, mapBytes);
    EXPECT_TRUE(renderer.scene);

    EXPECT_EQ(g_bgLoadState.map.mapRow, 1);
    EXPECT_EQ(g_bgLoadState.map.params.modelIndex, 42);
    EXPECT_FLOAT_EQ(g_bgLoadState.map.params.backdropScale, 3.0f);
    EXPECT_EQ(g_bgLoadState.draw.tint[0], 11);
    EXPECT_EQ(g_bgLoadState.draw.tint[1], 21);
    EXPECT_EQ(g_bgLoadState.draw.tint[2], 31);
}

TEST_F(BgMapLoadTest, EveryReceivedByteIsFreedOrOwned) {
    const u64 before = BgFree();
    ASSERT_EQ(BgManager::LoadMap(7, 75, false), 1);
    // Only the decoded map (in the current render object) stays; the file and model bytes
    // went back to the area.
    EXPECT_LT(BgFree(), before);
    g_bgLoadState.currentRenderObject.reset();
    g_bgLoadState.mapRenderObject.reset();
    EXPECT_EQ(BgFree(), before);

    EXPECT_EQ(BgManager::LoadMap(10, 100, false), -1); // broken entry: nothing stays
    g_bgLoadState.currentRenderObject.reset();
    g_bgLoadState.mapRenderObject.reset();
    EXPECT_EQ(BgFree(), before);
}

TEST_F(BgMapLoadTest, StoredAndDeflatedMapsDecodeAlike) {
    ASSERT_EQ(BgManager::LoadMap(7, 25, false), 1);
    EXPECT_EQ(g_namedReads.back().first, "map07a.bin");
    EXPECT_EQ(renderer.mapBytes, mapBytes);
    // Row 0 names no model: file 150 is not read and the model stays as it was.
    EXPECT_TRUE(g_reads.empty());
}

TEST_F(BgMapLoadTest, MapsThatCannotLoadAnswerMinusOne) {
    auto keep = std::make_shared<Built>();
    BgManager::SetCurrentBgRenderObject(keep);
    const struct {
        const char* what;
        int map;
        int variant;
        size_t namedReads;
    } cases[] = {
        {"row without a file name", 8, 100, 0},
        {"file missing", 9, 100, 1},
        {"entry cut short", 10, 100, 1},
    };
    for (const auto& c : cases) {
        g_namedReads.clear();
        renderer.calls = 0;
        EXPECT_EQ(BgManager::LoadMap(c.map, c.variant, false), -1) << c.what;
        EXPECT_EQ(g_namedReads.size(), c.namedReads) << c.what;
        EXPECT_EQ(renderer.calls, 0) << c.what;
    }
    Kivo::Platform::SetNamedGameFileReader(nullptr);
    EXPECT_EQ(BgManager::LoadMap(7, 75, false), -1);
}

TEST_F(BgMapLoadTest, ModelReadFollowsTheIndexAndTheHolder) {
    // A model file that cannot be read leaves no model, not the previous one.
    g_bgLoadState.mapRenderObject = std::make_shared<Built>();
    g_files.erase({150, 42});
    ASSERT_EQ(BgManager::LoadMap(7, 75, false), 1);
    EXPECT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_bgLoadState.mapRenderObject, nullptr);

    // An empty model file builds nothing either.
    g_files[{150, 42}] = Bytes{};
    g_bgLoadState.mapRenderObject = std::make_shared<Built>();
    ASSERT_EQ(BgManager::LoadMap(7, 75, false), 1);
    EXPECT_EQ(g_bgLoadState.mapRenderObject, nullptr);

    // Without the holder (the state was released) file 150 is not read.
    BgManager::ReleaseBgState();
    const Bytes& pack = g_files[{100, 999}];
    void* common = BgManager::AllocateCommonData(pack.size());
    ASSERT_NE(common, nullptr);
    std::memcpy(common, pack.data(), pack.size());
    BgManager::ReceiveCommonData(common, pack.size());
    g_reads.clear();
    g_files[{150, 42}] = Bytes{1};
    EXPECT_EQ(BgManager::LoadMap(7, 75, false), 1);
    EXPECT_TRUE(g_reads.empty());
}

TEST_F(BgMapLoadTest, WithoutAMapRendererTheDecodedMapIsKept) {
    g_bgMapRenderer = nullptr;
    EXPECT_EQ(BgManager::LoadMap(7, 75, false), 0);
    ASSERT_NE(g_bgLoadState.currentRenderObject, nullptr);
    EXPECT_EQ(g_bgLoadState.currentRenderObject->decodedSize, mapBytes.size());
}

} // namespace
