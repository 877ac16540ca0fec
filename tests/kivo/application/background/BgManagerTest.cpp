#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/core/TextureBanks.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/memory/Memory.h"

using namespace Kivo::Application;

namespace {

struct RecordingMapService : BgMapService {
    void ReleaseAllLayers(int argument) override { log.push_back("release " + std::to_string(argument)); }
    void ClearLayerBookkeeping() override { log.push_back("bookkeeping"); }
    void AnimateLayers() override { log.push_back("animate"); }
    void UpdateLayers() override { log.push_back("update"); }
    void StepColorTransition() override { log.push_back("transition"); }
    void RecolorCells() override { log.push_back("cells"); }
    void RecolorObjects(u32 count, u8 alpha) override {
        log.push_back("objects " + std::to_string(count) + " " + std::to_string(alpha));
    }
    std::vector<std::string> log;
};

class BgManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLink = g_bgBattleLink;
        ResetBgLoadState();
    }
    void TearDown() override {
        g_bgMapService = nullptr;
        ResetBgLoadState();
        g_bgBattleLink = savedLink;
        g_bgModelLoader = nullptr;
    }
    RecordingMapService service;
    BgBattleLink savedLink;
};

TEST_F(BgManagerTest, CallbacksFillTheLoadState) {
    void* common = BgManager::AllocateCommonData(256);
    ASSERT_NE(common, nullptr);
    BgManager::ReceiveCommonData(common, 256);
    ASSERT_NE(g_bgLoadState.commonData, nullptr);
    EXPECT_EQ(g_bgLoadState.commonData->data, common);
    EXPECT_EQ(g_bgLoadState.commonData->size, 256u);

    void* update = BgManager::AllocateUpdateData(64);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(g_bgLoadState.readDone.load(), 0u);
    BgManager::ReceiveUpdateData(update, 64);
    EXPECT_EQ(g_bgLoadState.readDone.load(), 1u);
    EXPECT_EQ(g_bgLoadState.textureData, update);
    BgManager::ReleaseBgState(); // the state owns the received bytes
    EXPECT_EQ(g_bgLoadState.textureData, nullptr);
    EXPECT_EQ(g_bgLoadState.commonData, nullptr);
}

struct Built : BgManager::RenderObject {
    explicit Built(u32 first) : firstWord(first) {}
    u32 firstWord;
};

TEST_F(BgManagerTest, MapReceiverBuildsTheRenderObjectAndReplacesThePrevious) {
    g_bgModelLoader = [](const void* bytes, u64 size, u32 options,
                         u32* status) -> std::shared_ptr<BgManager::RenderObject> {
        *status = options == 0 && size == 8 ? 1u : 99u;
        u32 w;
        std::memcpy(&w, bytes, 4);
        return std::make_shared<Built>(w);
    };
    for (u32 word : {7u, 9u}) {
        void* block = BgManager::AllocateMapData(8);
        ASSERT_NE(block, nullptr);
        std::memcpy(block, &word, 4);
        BgManager::ReceiveMapData(block, 8); // frees the bytes
        auto* built = dynamic_cast<Built*>(g_bgLoadState.mapRenderObject.get());
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->firstWord, word);
        EXPECT_EQ(g_bgLoadState.mapLoadStatus, 1u);
    }
    EXPECT_EQ(g_bgLoadState.mapRenderObject.use_count(), 1); // the first one was released

    auto current = std::make_shared<Built>(1u);
    BgManager::SetCurrentBgRenderObject(current);
    EXPECT_EQ(current.use_count(), 2);
    BgManager::SetCurrentBgRenderObject(nullptr);
    EXPECT_EQ(current.use_count(), 1);
}

TEST_F(BgManagerTest, CommonEntriesAreFoundByTagWithAShare) {
    BgManager::ReceiveCommonData(BgManager::AllocateCommonData(16), 16);
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    for (u32 i = 0; i < 40; ++i) // grows past its first block
        ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(100 + i, i, nullptr));
    ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(5, 55, first));
    ASSERT_TRUE(g_bgLoadState.commonData->AddEntry(5, 66, second));
    auto [value, object] = BgManager::FindCommonBgEntry(5);
    EXPECT_EQ(value, 55u);
    EXPECT_EQ(object, first);
    EXPECT_EQ(first.use_count(), 3);
    EXPECT_EQ(BgManager::FindCommonBgEntry(139).first, 39u);
    auto none = BgManager::FindCommonBgEntry(6);
    EXPECT_EQ(none.first, 0u);
    EXPECT_EQ(none.second, nullptr);
    object.reset();
    BgManager::ReleaseBgState();
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(BgManager::FindCommonBgEntry(5).second, nullptr);
}

std::vector<u8> LayerBlock(std::initializer_list<std::pair<u32, u32>> chunks, u32 size) {
    std::vector<u8> b(size, 0);
    const u32 n = static_cast<u32>(chunks.size());
    std::memcpy(&b[4], &n, 4);
    u32 i = 0;
    for (auto [offset, id] : chunks) {
        std::memcpy(&b[8 + 4 * i], &offset, 4);
        std::memcpy(&b[8 + 4 * n + 4 * i], &id, 4);
        ++i;
    }
    return b;
}

TEST_F(BgManagerTest, Chunk100IsFoundInsideTheLayerBlockOnly) {
    std::vector<u8> block = LayerBlock({{40, 7}, {48, 100}}, 64);
    g_bgLoadState.currentLayerBlock = block.data();
    g_bgLoadState.currentLayerBlockSize = block.size();
    EXPECT_EQ(BgManager::FindBgChunk100(), block.data() + 48);

    const struct {
        const char* name;
        std::vector<u8> data;
        u64 size;
    } bad[] = {
        {"no chunk 100", LayerBlock({{40, 7}}, 64), 64},
        {"offset outside", LayerBlock({{4000, 100}}, 64), 64},
        {"count larger than the block", LayerBlock({{40, 100}}, 64), 12},
        {"too short for a header", LayerBlock({}, 8), 6},
    };
    for (const auto& k : bad) {
        SCOPED_TRACE(k.name);
        g_bgLoadState.currentLayerBlock = k.data.data();
        g_bgLoadState.currentLayerBlockSize = k.size;
        EXPECT_EQ(BgManager::FindBgChunk100(), nullptr);
    }
    g_bgLoadState.currentLayerBlock = nullptr;
}

TEST_F(BgManagerTest, CellIndexCountsFromTheFarCornerAndClamps) {
    g_bgLoadState.cellWidthX = 2.0f;
    g_bgLoadState.cellWidthZ = 0.5f;
    const struct {
        f32 x, z;
        u32 plain, swapped;
    } cases[] = {
        {0.0f, 0.0f, 1023, 1023},
        {5.0f, 1.2f, 1023 - 2 - 2 * 32, 1023 - 2 - 2 * 32},
        {-3.0f, -1.0f, 1023, 1023}, // left of and below the grid: 0
        {1000.0f, 1000.0f, 1023 - 31 - 31 * 32, 1023 - 31 - 31 * 32},
        {7.9f, 0.4f, 1023 - 3, 1023 - 3 * 32}, // truncated toward zero
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.z));
        const f32 p[3] = {k.x, 99.0f, k.z};
        EXPECT_EQ(GetCellIndex(p), k.plain);
        EXPECT_EQ(GetCellIndexSwapped(p), k.swapped);
    }
    const f32 nan[3] = {std::numeric_limits<f32>::quiet_NaN(), 0.0f, std::numeric_limits<f32>::infinity()};
    EXPECT_EQ(GetCellIndex(nan), 1023u - 31 * 32);
}

TEST_F(BgManagerTest, FadeOutRunsToCoveredAndIsNotRestarted) {
    g_bgLoadState.draw.active = 1;
    BgManager::StartAlphaFadeOut(4);
    EXPECT_EQ(g_bgLoadState.alphaFade.mode, BgFadeOut);
    EXPECT_EQ(g_bgLoadState.backgroundAlpha, 1.0f);
    BgManager::UpdateBgPerStep(0.0f);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(g_bgLoadState.backgroundAlpha, 0.5f);
    BgManager::StartAlphaFadeOut(100); // running: ignored
    EXPECT_EQ(g_bgLoadState.alphaFade.length, 4u);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(g_bgLoadState.backgroundAlpha, 0.25f);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.alphaFade.mode, BgFadeIdleCovered);
    EXPECT_EQ(g_bgLoadState.backgroundAlpha, 0.0f);
    BgManager::StartAlphaFadeOut(4); // covered: ignored
    EXPECT_EQ(g_bgLoadState.alphaFade.mode, BgFadeIdleCovered);

    BgManager::StartAlphaFadeIn(2);
    EXPECT_EQ(g_bgLoadState.backgroundAlpha, 0.0f);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(g_bgLoadState.backgroundAlpha, 0.5f);
    BgManager::StartAlphaFadeIn(50); // running: ignored
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.alphaFade.mode, BgFadeIdleClear);
    EXPECT_EQ(g_bgLoadState.backgroundAlpha, 1.0f);
}

// The fade towards grey steps by 1/frames and stops at its bounds; 0 frames sets it at once. The
// map's clock runs only while the map animates. A release shows the background again at once and
// drops the cell billboards.
TEST_F(BgManagerTest, TheGreyFadeStepsToItsBoundsAndTheClockRunsWhileTheMapAnimates) {
    BgLoadState& s = g_bgLoadState;
    s.draw.active = 1;
    BgManager::StartFadeUp(4);
    for (int i = 0; i < 3; ++i)
        BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(s.draw.fade, 0.75f);
    BgManager::UpdateBgPerStep(0.0f);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(s.draw.fade, 1.0f);
    EXPECT_FLOAT_EQ(s.draw.fadeStep, 0.0f) << "stopped at 1";
    BgManager::StartFadeDown(2);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(s.draw.fade, 0.5f);
    BgManager::StartFadeDown(0);
    EXPECT_FLOAT_EQ(s.draw.fade, 0.0f);
    BgManager::StartFadeUp(-3);
    EXPECT_FLOAT_EQ(s.draw.fade, 1.0f);

    EXPECT_FLOAT_EQ(s.draw.backgroundTime, 0.0f) << "still while the map does not animate";
    s.draw.layerAnimationSwitch = 1;
    for (int i = 0; i < 30; ++i)
        BgManager::UpdateBgPerStep(0.0f);
    EXPECT_NEAR(s.draw.backgroundTime, 0.5f, 1e-4f);
    s.draw.backgroundTime = 9999.99f;
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_LT(s.draw.backgroundTime, 1.0f) << "wraps past 10000 s";
    s.draw.layerAnimationSwitch = 0;

    BgManager::StartAlphaFadeOut(8);
    BgManager::UpdateBgPerStep(0.0f);
    BgManager::AddBgMarker(1, 2, 3.0f, 4.0f, 0.5f);
    ASSERT_EQ(s.markers[0].used, 1);
    s.depthOrder = GetCellIndex;
    BgManager::ReleaseAll(0);
    EXPECT_EQ(s.markers[0].used, 0);
    EXPECT_EQ(s.depthOrder, nullptr) << "the order tables' depth hook is cleared";
    EXPECT_EQ(s.alphaFade.mode, BgFadeIdleClear);
    EXPECT_EQ(s.alphaFade.counter, 0u);
    EXPECT_FLOAT_EQ(s.backgroundAlpha, 1.0f);
    EXPECT_FLOAT_EQ(s.draw.fade, 0.0f);
}

// A release that keeps objects holds the shown map for three more draws; a release that does not
// lets every held map go at once; a full list lets its oldest go.
TEST_F(BgManagerTest, ReleasedMapsAreHeldForThreeDrawsWhenObjectsAreKept) {
    auto object = std::make_shared<BgManager::RenderObject>();
    std::weak_ptr<BgManager::RenderObject> held = object;
    BgManager::SetCurrentBgRenderObject(std::move(object));
    BgManager::ReleaseAll(1);
    EXPECT_EQ(g_bgLoadState.currentRenderObject, nullptr);
    BgManager::StepFrameColors();
    BgManager::StepFrameColors();
    EXPECT_FALSE(held.expired()) << "two draws: still held";
    BgManager::StepFrameColors();
    EXPECT_TRUE(held.expired()) << "gone at the third";

    auto again = std::make_shared<BgManager::RenderObject>();
    held = again;
    BgManager::SetCurrentBgRenderObject(std::move(again));
    BgManager::ReleaseAll(1);
    BgManager::ReleaseAll(0);
    EXPECT_TRUE(held.expired()) << "a release without keeping lets it go at once";

    std::vector<std::weak_ptr<BgManager::RenderObject>> maps;
    for (u32 i = 0; i < BgLoadState::RetainedCapacity + 1; ++i) {
        auto o = std::make_shared<BgManager::RenderObject>();
        maps.push_back(o);
        BgManager::SetCurrentBgRenderObject(std::move(o));
        BgManager::ReleaseAll(1);
    }
    EXPECT_TRUE(maps[0].expired());
    for (u32 i = 1; i < maps.size(); ++i)
        EXPECT_FALSE(maps[i].expired()) << i;
}

TEST_F(BgManagerTest, InactiveBackgroundDoesNotStep) {
    BgManager::StartAlphaFadeIn(0); // idle clear: ignored
    BgManager::StartAlphaFadeOut(2);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.alphaFade.counter, 0u);
}

TEST_F(BgManagerTest, BlendsStepAndClampAtTheirEnds) {
    g_bgLoadState.draw.active = 1;
    BgManager::StartBlendB(4);
    for (int i = 0; i < 3; ++i)
        BgManager::UpdateBgPerStep(0.0f);
    EXPECT_FLOAT_EQ(g_bgLoadState.blendB, 0.75f);
    BgManager::UpdateBgPerStep(0.0f);
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.blendB, 1.0f);
    EXPECT_EQ(g_bgLoadState.blendBIncrement, 0.0f);
    BgManager::StartBlendBReverse(0);
    EXPECT_EQ(g_bgLoadState.blendB, 0.0f);
    BgManager::StartBlendB(0);
    EXPECT_EQ(g_bgLoadState.blendB, 1.0f);
    BgManager::StartBlendBReverse(2);
    for (int i = 0; i < 3; ++i)
        BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.blendB, 0.0f);
    EXPECT_EQ(g_bgLoadState.blendBIncrement, 0.0f);

    // Blend A reaching 0 clears its colour word.
    g_bgLoadState.blendA = 0.5f;
    g_bgLoadState.blendAIncrement = -0.5f;
    g_bgLoadState.blendAColor = 0x80FFFFFFu;
    BgManager::UpdateBgPerStep(0.0f);
    EXPECT_EQ(g_bgLoadState.blendA, 0.0f);
    EXPECT_EQ(g_bgLoadState.blendAColor, 0u);
}

TEST_F(BgManagerTest, NinthMarkerIsIgnored) {
    for (int i = 0; i < 9; ++i)
        BgManager::AddBgMarker(static_cast<u8>(i == 2 ? 3 : 0), static_cast<u8>(i), 1.0f * i, 2.0f * i, 0.5f);
    for (int i = 0; i < BgManager::MarkerCount; ++i) {
        const BgMarker& m = g_bgLoadState.markers[i];
        EXPECT_EQ(m.used, 1);
        EXPECT_EQ(m.height, i);
        EXPECT_EQ(m.x, 1.0f * i);
        EXPECT_EQ(m.z, 2.0f * i);
        EXPECT_EQ(m.flag, i == 2 ? 1 : 0); // the lowest bit only
    }
    g_bgLoadState.markers[5].used = 0;
    BgManager::AddBgMarker(1, 40, 9.0f, 9.0f, 2.0f);
    EXPECT_EQ(g_bgLoadState.markers[5].height, 40);
}

i32 g_watched = 0;
std::vector<std::pair<u32, bool>> g_switches;

TEST_F(BgManagerTest, TrackedIdFollowsTheWatchedCount) {
    g_bgMapService = &service;
    g_bgBattleLink.watchedCount = [] { return g_watched; };
    g_bgBattleLink.switchTrackedId = [](u32 id, bool on) { g_switches.emplace_back(id, on); };
    g_switches.clear();
    g_bgLoadState.draw.active = 1;
    g_bgLoadState.draw.layerAnimationSwitch = 1;
    g_bgLoadState.trackedId = 12;
    for (i32 watched : {0, 2, 3, 0, -1, 1}) {
        g_watched = watched;
        BgManager::UpdateBgPerStep(0.0f);
    }
    EXPECT_EQ(g_switches, (std::vector<std::pair<u32, bool>>{{12, true}, {12, false}, {12, true}}));
    ASSERT_GE(service.log.size(), 2u);
    EXPECT_EQ(service.log[0], "animate");
    EXPECT_EQ(service.log[1], "update");
}

TEST_F(BgManagerTest, FrameColoursStepOnlyWhileActiveAndClearTheRequest) {
    g_bgMapService = &service;
    BgMapDrawState& d = g_bgLoadState.draw;
    d.colorTransitionSwitch = 1;
    d.recolorRequest = 1;
    d.objectCount = 3;
    d.tintAlpha = 200;
    BgManager::StepFrameColors();
    EXPECT_TRUE(service.log.empty());
    d.active = 1;
    BgManager::StepFrameColors();
    EXPECT_EQ(service.log, (std::vector<std::string>{"transition", "cells", "objects 3 200"}));
    EXPECT_EQ(d.recolorRequest, 0);
    service.log.clear();
    d.objectCount = 0;
    d.recolorRequest = 1;
    BgManager::StepFrameColors();
    EXPECT_EQ(service.log, (std::vector<std::string>{"transition", "cells"}));
}

struct Layer : BgLayerResource {
    explicit Layer(std::vector<int>& l, int i) : log(l), id(i) {}
    ~Layer() override { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

TEST_F(BgManagerTest, ReleaseStateDestroysLayersLastFirstAndFreesTheBanks) {
    g_bgMapService = &service;
    ASSERT_TRUE(CreateBgLayerArray(3));
    std::vector<int> log;
    for (int i = 0; i < 3; ++i) {
        void* block = Ov::Memory::Allocate(sizeof(Layer), alignof(Layer), Ov::Memory::MS_BG, "test", __LINE__);
        ASSERT_NE(block, nullptr);
        g_bgLoadState.layers[i] = ::new (block) Layer(log, i);
    }
    ASSERT_NE(g_bgLoadState.textureBanks[1], nullptr);
    g_bgLoadState.textureBanks[1][63].name = "held";
    g_bgLoadState.mapRenderObject = std::make_shared<BgManager::RenderObject>();
    BgManager::ReleaseBgState();
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(g_bgLoadState.layers, nullptr);
    EXPECT_EQ(g_bgLoadState.textureBanks[0], nullptr);
    EXPECT_EQ(g_bgLoadState.textureBanks[1], nullptr);
    EXPECT_EQ(g_bgLoadState.mapRenderObject, nullptr);
    EXPECT_EQ(service.log, (std::vector<std::string>{"release 1", "bookkeeping"}));
    BgManager::ReleaseBgState(); // twice is harmless
}

struct ResetRecorder : Ov::Graphics::GraphicsManager {
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    void SetFloatParameter(int index, f32) override { indices.push_back(index); }
    std::vector<int> indices;
};

TEST_F(BgManagerTest, MapDrawSetsTheManagersShaderParametersAndTheMapFlag) {
    ResetRecorder manager;
    BgManager::PrepareMapDraw(); // inactive: nothing
    EXPECT_TRUE(manager.indices.empty());
    g_bgLoadState.draw.active = 1;
    BgManager::PrepareMapDraw();
    EXPECT_EQ(manager.indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(g_bgLoadState.draw.mapFlag, 0xFF);
    g_bgLoadState.draw.secondSwitch = 1;
    BgManager::PrepareMapDraw();
    EXPECT_EQ(g_bgLoadState.draw.mapFlag, 0);
}

} // namespace
