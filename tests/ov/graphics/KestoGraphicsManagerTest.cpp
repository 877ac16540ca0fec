// The back-end's own members and its frame sequence over the engine graphics core: the
// program-wide pointer, the parameter arrays, the texture slots after a frame and the
// batch-maker hand-over to screen 0.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Screen.h"
#include "ks/lyt/ResponseManager.h"
#include "ov/graphics/CommandContext.h"
#include "ks/gfx/RenderTexture.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "support/RenderDevice.h"

using Ov::Graphics::GraphicsManager;
using Ov::Graphics::TextureSlotCount;
using Ov::Graphics::ksGraphics::BatchMakerPlain;
using Ov::Graphics::ksGraphics::BatchMakerViewport;
using Ov::Graphics::ksGraphics::KestoGraphicsManager;
using Ov::Graphics::ksGraphics::KiDrawingBatchMaker;

namespace {

TEST(KestoGraphicsManager, ConstructionPublishesTheManagerAndDestructionClearsIt) {
    EXPECT_EQ(GraphicsManager::GetInstance(), nullptr);
    {
        auto first = std::make_unique<KestoGraphicsManager>(1280, 720, 1920, 1080, nullptr);
        EXPECT_EQ(GraphicsManager::GetInstance(), first.get());
        // A later manager takes the pointer over; the earlier one going leaves it alone.
        auto second = std::make_unique<KestoGraphicsManager>(640, 360, 640, 360, nullptr);
        EXPECT_EQ(GraphicsManager::GetInstance(), second.get());
        first.reset();
        EXPECT_EQ(GraphicsManager::GetInstance(), second.get());
        // Through the framework's pointer type, as it is released at shutdown.
        std::shared_ptr<GraphicsManager> held = std::move(second);
        held.reset();
        EXPECT_EQ(GraphicsManager::GetInstance(), nullptr);
    }
}

TEST(KestoGraphicsManager, SizesAndBaseMembersStartAsGiven) {
    ks::lyt::GlobalManager layout;
    KestoGraphicsManager g(1280, 720, 1920, 1080, nullptr);
    // The layout engine learns the screen size when the manager is made.
    EXPECT_EQ(layout.screenWidth, 1280u);
    EXPECT_EQ(layout.screenHeight, 720u);
    EXPECT_EQ(g.GetDisplayWidth(), 1920u);
    EXPECT_EQ(g.GetDisplayHeight(), 1080u);
    EXPECT_EQ(g.GetScreenWidth(), 1280);
    EXPECT_EQ(g.GetRenderHeight(), 720);

    g.SetScreenSize(800, 450);
    EXPECT_EQ(g.GetScreenWidth(), 800);
    EXPECT_EQ(g.GetRenderWidth(), 800);
    EXPECT_EQ(g.GetScreenHeight(), 450);
    EXPECT_EQ(g.GetDisplayWidth(), 800u);

    // The word keeps all 64 bits, through the slot and its forwarding alias.
    g.SetParameterWord(0x123456789ABCDEF0ull);
    EXPECT_EQ(g.GetBaseValue(), 0x123456789ABCDEF0ull);
    // One block, copy-once byte set, at the same address through both slots.
    ASSERT_NE(g.GetBaseBlock(), nullptr);
    EXPECT_EQ(g.GetBaseBlock(), g.GetParameterBlock());
    EXPECT_EQ(g.GetBaseBlock()->copyOnce, 1);
    EXPECT_TRUE(g.QueryFlagD());
    EXPECT_FALSE(g.QueryFlagA());
    EXPECT_EQ(g.GetNullResourceA(), nullptr);
}

TEST(KestoGraphicsManager, ParameterArraysHoldSixtyFourEntriesAndIgnoreOtherIndices) {
    KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
    EXPECT_EQ(g.GetIntParam(5), 0);
    for (int i = 0; i < GraphicsManager::ParameterCount; ++i) {
        g.SetIntParameter(i, 100 + i);
        g.SetFloatParameter(i, 0.5f * static_cast<f32>(i));
    }
    for (int bad : {-1, 64, 1000, -64}) {
        g.SetIntParam(bad, 7);
        g.SetFloatParam(bad, 7.0f);
        EXPECT_EQ(g.GetIntParam(bad), 0) << bad;
        EXPECT_EQ(g.GetFloatParameter(bad), 0.0f) << bad;
    }
    // Neither neighbour of the array was touched by the ignored writes.
    EXPECT_EQ(g.GetIntParameter(0), 100);
    EXPECT_EQ(g.GetIntParam(63), 163);
    EXPECT_EQ(g.GetFloatParam(63), 31.5f);
    EXPECT_EQ(g.GetFloatParam(0), 0.0f);
}

TEST(KestoGraphicsManager, ReservingCommonRenderTargetsReplacesTheTable) {
    kivo::test::RegisteredPool pool(1u << 20, "gfx");
    KestoGraphicsManager g(1280, 720, 1280, 720, pool.get());
    EXPECT_EQ(g.GetCommonRenderTargetCount(), 0u);
    g.ReserveCommonRenderTargets(8);
    EXPECT_EQ(g.GetCommonRenderTargetCount(), 8u);
    g.ReserveCommonRenderTargets(3);
    EXPECT_EQ(g.GetCommonRenderTargetCount(), 3u);
    g.ReserveCommonRenderTargets(0);
    EXPECT_EQ(g.GetCommonRenderTargetCount(), 0u);
    // A table the pool cannot hold leaves none rather than a short one.
    g.ReserveCommonRenderTargets(1u << 24);
    EXPECT_EQ(g.GetCommonRenderTargetCount(), 0u);
}

// A maker that notes its calls and, when given a batch, files it where it is asked to.
class TestMaker final : public KiDrawingBatchMaker {
public:
    explicit TestMaker(int id, i32 kind, std::vector<int>* log, ks::gfx::DrawingBatch* batch = nullptr)
        : KiDrawingBatchMaker(kind), id(id), log(log), batch(batch) {}
    void Make(const ks::gfx::LayerPosition& position) override {
        log->push_back(id);
        positions.push_back(position);
        if (batch != nullptr) ks::gfx::submitDrawingBatch(batch, position, ks::gfx::makeScreenId(0));
    }
    int id;
    std::vector<int>* log;
    ks::gfx::DrawingBatch* batch;
    std::vector<ks::gfx::LayerPosition> positions;
};

TEST(KestoGraphicsManager, HandOverDropsAViewportMakerThatAnotherFollowsDirectly) {
    struct Case {
        const char* name;
        std::vector<i32> kinds;
        std::vector<int> made; // indices of the makers that survive
    };
    constexpr i32 P = BatchMakerPlain;
    constexpr i32 V = BatchMakerViewport;
    constexpr i32 R = Ov::Graphics::ksGraphics::BatchMakerPrimitive;
    const Case cases[] = {
        {"three viewports then a clear", {V, V, V, P}, {2, 3}},
        {"a viewport last stays", {P, V}, {0, 1}},
        {"a run of viewports at the end keeps its last", {P, V, V}, {0, 2}},
        {"viewports apart both stay", {V, P, V}, {0, 1, 2}},
        {"other kinds never collapse", {P, P, R, R}, {0, 1, 2, 3}},
        {"nothing recorded", {}, {}},
    };
    for (const Case& c : cases) {
        KestoGraphicsManager g(1280, 720, 1280, 720, nullptr);
        std::vector<int> log;
        std::vector<std::unique_ptr<TestMaker>> makers;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            makers.push_back(std::make_unique<TestMaker>(static_cast<int>(i), c.kinds[i], &log));
            g.QueueMaker(makers.back().get());
        }
        g.QueueMaker(nullptr);
        EXPECT_EQ(g.GetRecordingCount(), c.kinds.size()) << c.name;
        g.CloseRecordingList();
        EXPECT_EQ(g.GetRecordingCount(), 0u) << c.name;
        EXPECT_EQ(g.GetPendingMakerCount(), c.made.size()) << c.name;
        g.HandOverMakerLists();
        EXPECT_EQ(g.GetPendingMakerCount(), 0u) << c.name;
        g.MakeRenderList();
        EXPECT_EQ(log, c.made) << c.name;
        EXPECT_EQ(g.GetRenderCount(), 0u) << c.name;
    }
}

class LoggedBatch : public ks::gfx::DrawingBatch {
public:
    LoggedBatch() { flags = FlagKeepDepth; }
    void execute(ks::gfx::DrawContext& ctx) override {
        ++executed;
        DrawingBatch::execute(ctx);
    }
    int executed = 0;
};

// How many passes of screen 0's layer sit at that sub-layer this frame.
u32 PassesAt(ks::gfx::Gfx* gfx, u32 layer, u8 subLayer) {
    ks::gfx::Screen* screen = gfx->getScreenManager()->getScreen(ks::gfx::makeScreenId(0));
    if (screen == nullptr) return 0;
    const ks::gfx::Layer& l = screen->getLayer(layer);
    u32 n = 0;
    for (u32 i = 0; i < l.count; ++i)
        if (l.passes[i]->subLayer == subLayer && l.passes[i]->batch != nullptr) ++n;
    return n;
}

TEST(KestoGraphicsManager, AMakerRecordedInOneFrameIsMadeOnceAtLayer12Of128OfScreen0) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    KestoGraphicsManager g(64, 64, 64, 64, core.pool.get());
    g.Initialize();
    LoggedBatch batch;
    std::vector<int> log;
    TestMaker maker(1, BatchMakerPlain, &log, &batch);

    // The frame in which the game records: the maker waits in the recording list.
    core.frame([&] { g.MakeRenderList(); });
    g.QueueMaker(&maker);
    EXPECT_TRUE(log.empty());

    // The next frame step hands it over and makes it in the draw phase.
    u32 filed = 0;
    g.CloseRecordingList();
    g.HandOverMakerLists();
    core.frame([&] {
        g.MakeRenderList();
        filed = PassesAt(core.gfx, KestoGraphicsManager::MakerLayer, KestoGraphicsManager::MakerSubLayer);
    });
    EXPECT_EQ(log, std::vector<int>{1});
    ASSERT_EQ(maker.positions.size(), 1u);
    EXPECT_EQ(maker.positions[0].layer, 12);
    EXPECT_EQ(maker.positions[0].subLayer, 128);
    EXPECT_EQ(filed, 1u);
    EXPECT_EQ(batch.executed, 1);

    // Made once: the frame after that has nothing left to make.
    g.CloseRecordingList();
    g.HandOverMakerLists();
    core.frame([&] { g.MakeRenderList(); });
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(batch.executed, 1);
}

TEST(KestoGraphicsManager, AfterAnExecutedFrameSlot0HoldsTheDefaultTextureAndTheOthersNone) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no render device";
    kivo::test::GfxCore core;
    KestoGraphicsManager g(64, 64, 64, 64, core.pool.get());
    g.Initialize();
    const std::shared_ptr<Ov::Graphics::Texture> fallback = g.GetDefaultTexture();
    ASSERT_NE(fallback, nullptr);
    // The engine's built-in black texture, 2 x 2.
    auto* engine = static_cast<ks::gfx::Texture*>(fallback->GetEngineTexture());
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isValid());
    EXPECT_EQ(engine->getWidth(), 2u);
    EXPECT_EQ(fallback->name, "builtin");

    // A frame's list binds textures to a spread of slots.
    auto buffer = g.CreateCommandBuffer(19, 16 * 1024);
    Ov::Graphics::CommandContext list;
    list.SetAllocator(buffer);
    Ov::Graphics::Texture* other = reinterpret_cast<Ov::Graphics::Texture*>(uintptr_t{0x7000});
    for (int slot : {0, 1, 17, 128, 255})
        list.PushTextureSlot(slot, other);
    Ov::Graphics::CommandListState state;
    state.Reset();
    Ov::Graphics::ExecuteCommandList(state, g, list.GetFirst());
    EXPECT_EQ(g.GetRenderState().textureSlots[255], other);
    g.FinishCommandList();

    const auto& slots = g.GetRenderState().textureSlots;
    EXPECT_EQ(slots[0], fallback.get());
    for (int i = 1; i < TextureSlotCount; ++i)
        EXPECT_EQ(slots[i], nullptr) << i;
}

// The interface's fixed answers, a command buffer asked of a negative memory area (area 0), and
// an image made from a description: usage 4 (0x44 wide) and its level count less one.
TEST(KestoGraphicsManager, FixedSlotsAnswerTheirValuesAndImagesTakeUsageAndLevels) {
    KestoGraphicsManager g(64, 64, 64, 64, nullptr);
    EXPECT_EQ(g.QueryPairA(), std::make_pair(0, 0));
    EXPECT_EQ(g.QueryPairB(), std::make_pair(0, 0));
    EXPECT_FALSE(g.QueryFlagA());
    EXPECT_FALSE(g.QueryFlagB());
    EXPECT_FALSE(g.QueryFlagC());
    EXPECT_TRUE(g.QueryFlagD());
    EXPECT_EQ(g.GetNullResourceD(), nullptr);
    EXPECT_EQ(g.GetNullResourceE(), nullptr);
    g.ReservedOperationB();
    g.ReservedOperationE();
    const auto buffer = g.CreateCommandBuffer(-3, 256);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->capacity, 256u);
    EXPECT_NE(buffer->begin, nullptr);

    if (!kivo::test::GfxCore::deviceReady()) return;
    kivo::test::GfxCore core;
    KestoGraphicsManager images(64, 64, 64, 64, core.pool.get());
    struct Case {
        u8 wide;
        u32 levels;
        u32 flags, levelCount;
    } const cases[] = {{0, 1, 0x4, 1}, {1, 3, 0x44, 3}};
    for (const Case& c : cases) {
        Ov::Graphics::TextureDescription d;
        d.name = "pictures/plain";
        d.width = d.height = 16;
        d.wideUsage = c.wide;
        d.levels = c.levels;
        const std::shared_ptr<Ov::Graphics::Texture> t = images.CreateRenderTexture(d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, "kivos_img(plain)");
        const auto* engine = static_cast<const ks::gfx::Texture*>(t->GetEngineTexture());
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->getTextureFlags() & 0x44u, c.flags) << "wide " << int{c.wide};
        EXPECT_EQ(engine->getLevelCount(), c.levelCount);
    }
}

} // namespace
