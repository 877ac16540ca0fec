// The back-end's batch makers and renderers: where each submits on screen 0, the text maker's
// page batches, the merge of primitive draws, colour packing, region-copy clipping, the filter
// helpers' parameters and output rectangles, the geometry batch's uniforms by shader mode and
// its sampler words, and a whole frame made by the makers and read back.
#include <gtest/gtest.h>
#include <fstream>
#include "ks/fio/WritableStorage.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ks/font/FixedMetricsProvider.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/Sys.h"
#include "ks/thread/JobProcessor.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/KiRenderers.h"
#include "ov/graphics/Texture.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "support/ScratchDir.h"
#include "support/RenderDevice.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;
using ks::gfx::StandardVertex;

constexpr f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

kivo::tools::ShpProgram Fragment(const char* source, const char* label) {
    return kivo::tools::compileShaderSource(source, 2, label);
}

// A blur filter with the sample arrays the gaussian helper fills.
kivo::tools::ShaderArchiveSpec BlurFilter() {
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = "test_blur";
    spec.programs.push_back({"test_blur_vs", kivo::test::ContentShaderGroup("copy").programs[0].second});
    spec.programs.push_back(
        {"test_blur_fs", Fragment("#version 450\n"
                                  "layout(std140, binding = 1) uniform cbBlur {\n"
                                  "    ivec4 SampleCount;\n"
                                  "    vec4 SampleOffset[13];\n"
                                  "};\n"
                                  "layout(location = 0) out vec4 outColor;\n"
                                  "void main() {\n"
                                  "    vec4 s = vec4(0.0);\n"
                                  "    for (int i = 0; i < SampleCount.x; ++i) s += SampleOffset[i];\n"
                                  "    outColor = s;\n"
                                  "}\n",
                                  "test_blur.frag")});
    return spec;
}

// Back-end programs whose fragment stage declares every mode uniform, so a test sees which ones
// a draw set.
kivo::tools::ShaderArchiveSpec ModeProbe() {
    kivo::tools::ShaderArchiveSpec spec;
    spec.groupName = "test_modes";
    spec.programs.push_back({"test_modes_vs", kivo::test::ContentShaderGroup("kesto").programs[0].second});
    spec.programs.push_back({"test_modes_fs", Fragment("#version 450\n"
                                                       "layout(location = 0) in vec4 vColor;\n"
                                                       "layout(std140, binding = 1) uniform cbModes {\n"
                                                       "    vec4 vUnionColor0;\n"
                                                       "    vec4 vAuraColorStart;\n"
                                                       "    vec4 RippleColor;\n"
                                                       "    vec4 vBgEnvColor;\n"
                                                       "    vec4 Debug;\n"
                                                       "};\n"
                                                       "layout(location = 0) out vec4 outColor;\n"
                                                       "void main() {\n"
                                                       "    outColor = vColor + vUnionColor0 + vAuraColorStart +\n"
                                                       "               RippleColor + vBgEnvColor + Debug;\n"
                                                       "}\n",
                                                       "test_modes.frag")});
    return spec;
}

// Screen 0's passes of one layer this frame.
std::vector<ks::gfx::Pass*> PassesOf(GfxCore& core, u32 layer) {
    ks::gfx::Screen* screen = core->getScreenManager()->getScreen(ks::gfx::makeScreenId(0));
    std::vector<ks::gfx::Pass*> out;
    const ks::gfx::Layer& l = screen->getLayer(layer);
    for (u32 i = 0; i < l.count; ++i)
        out.push_back(l.passes[i]);
    return out;
}

// A framework texture over an engine texture of the test's database.
class TestTexture : public Texture {
public:
    TestTexture(ks::gfx::Texture* t, i32 id) : texture(t), id(id) {}
    void* GetEngineTexture() const override { return texture; }
    i32 GetInstanceId() const override { return id; }
    ks::gfx::Texture* texture;
    i32 id;
};

class BatchMakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        ASSERT_TRUE(db.initialize(texturePool.get()));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), shaderArcs));
        ASSERT_TRUE(kivo::test::RegisterShapeMaterials(*core->getShaderDb()));
    }
    void TearDown() override {
        for (u32 id : ids)
            core->getTextureDb()->unrefInstance(id);
        for (ks::gfx::Texture* t : textures)
            t->releaseReference();
    }
    // A 16 x 16 render texture registered in the graphics database (id in `lastId`).
    ks::gfx::RenderTexture* Target(const char* name, const f32 colour[4], u16 size = 16) {
        ks::gfx::RenderTextureDesc d;
        d.width = d.height = size;
        d.name = name;
        d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
        auto* t = new (texturePool.get(), 16u) ks::gfx::RenderTexture(d, texturePool.get(), &db);
        t->addReference();
        std::copy(colour, colour + 4, t->clearColor);
        t->clearMask = 1;
        const i32 s[2] = {size, size};
        lastId = static_cast<i32>(core->getTextureDb()->addInstance(t, name, s));
        ids.push_back(static_cast<u32>(lastId));
        textures.push_back(t);
        return t;
    }
    std::vector<u8> Read(ks::gfx::Texture* t) {
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
        std::vector<u8> out(u64{t->getWidth()} * t->getHeight() * 4);
        t->readBack(out.data(), out.size());
        return out;
    }
    static const u8* Pixel(const std::vector<u8>& p, u32 x, u32 y) { return p.data() + (y * 16 + x) * 4; }

    static ks::gfx::GfxInitParam Param() {
        ks::gfx::GfxInitParam p = GfxCore::smallParam();
        p.frameMemorySize = 8u << 20; // room for the longest merged draw
        return p;
    }

    // The pool outlives the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool texturePool{8u << 20, "texture"};
    GfxCore core{Param()};
    ks::gfx::TextureDb db;
    std::vector<kivo::tools::Bytes> shaderArcs = [] {
        std::vector<kivo::tools::Bytes> out = kivo::test::ContentShaderArchives({"kesto", "copy"});
        for (const kivo::tools::ShaderArchiveSpec& spec : {BlurFilter(), ModeProbe()})
            for (kivo::tools::Bytes& a : kivo::test::StageArchives(spec))
                out.push_back(std::move(a));
        return out;
    }();
    std::vector<u32> ids;
    std::vector<ks::gfx::Texture*> textures;
    i32 lastId = -1;
};

TEST_F(BatchMakerTest, ARunOfViewportsAndAClearReachScreen0AsTheLastViewportAndTheClear) {
    const f32 black[4] = {0, 0, 0, 1};
    ks::gfx::RenderTexture* rt = Target("rt", black);
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    std::vector<ks::gfx::Pass*> passes;
    core.frame([&] {
        for (i32 i = 0; i < 3; ++i) {
            auto* v = NewFrameObject<ScreenViewportBatchMaker>();
            ASSERT_NE(v, nullptr);
            v->surface = rt;
            const i32 rect[4] = {i, 2 * i, 8, 4};
            std::memcpy(v->rect, rect, sizeof rect);
            g.QueueMaker(v);
        }
        auto* clear = NewFrameObject<ClearSurfaceBatchMaker>();
        clear->surface = rt;
        g.QueueMaker(clear);
        auto* last = NewFrameObject<ScreenViewportBatchMaker>();
        last->surface = rt;
        g.QueueMaker(last);
        g.CloseRecordingList();
        g.HandOverMakerLists();
        g.MakeRenderList();
        passes = PassesOf(core, KestoGraphicsManager::MakerLayer);
    });
    ASSERT_EQ(passes.size(), 3u);
    auto* third = dynamic_cast<ks::gfx::ScreenViewportBatch*>(passes[0]->batch);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->scissor.x, 2);
    EXPECT_EQ(third->scissor.y, 4);
    EXPECT_EQ(third->viewport.w, 16) << "the whole surface is the viewport";
    EXPECT_EQ(third->mode, 3u);
    auto* clear = dynamic_cast<ks::gfx::SurfaceClearBatch*>(passes[1]->batch);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->clearMask, 0u);
    EXPECT_NE(dynamic_cast<ks::gfx::ScreenViewportBatch*>(passes[2]->batch), nullptr) << "the last maker stays";
}

TEST_F(BatchMakerTest, EveryMakerSubmitsWithFixedDepthOnScreen0AndACaptureAt16Of128) {
    const f32 black[4] = {0, 0, 0, 1};
    ks::gfx::RenderTexture* rt = Target("rt", black);
    const i32 rtId = lastId;
    // A texture that is not a render target.
    auto* plain = new (texturePool.get(), 16u) ks::gfx::Texture();
    plain->addReference();
    textures.push_back(plain);
    ASSERT_TRUE(plain->setUp(4, 4, nvn::Format::RGBA8, 0));
    const i32 size4[2] = {4, 4};
    const i32 plainId = static_cast<i32>(core->getTextureDb()->addInstance(plain, "plain", size4));
    ids.push_back(static_cast<u32>(plainId));

    ks::lyt::InstanceManager instances{2, core.pool.get(), 0, nullptr};
    ks::gfx::FilterDrawable copy("copy", core->getPool());
    // Captures go through the capture storage as "folder/name.bmp".
    const std::string captureRoot = test_support::ScratchPath("kivo-capture").string();
    std::filesystem::remove_all(captureRoot);
    std::filesystem::create_directories(captureRoot);
    ks::fio::HostDirectoryStorage storage(captureRoot);
    ASSERT_TRUE(ks::fio::registerWritableStorage(5, &storage));
    const std::string capturePath = captureRoot + "/shots/frame.bmp";
    StandardVertex tri[3] = {};
    std::vector<ks::gfx::Pass*> passes, captures;
    core.frame([&] {
        std::vector<KiDrawingBatchMaker*> makers;
        auto* target = NewFrameObject<ChangeRenderTargetBatchMaker>();
        target->group.push(rt);
        makers.push_back(target);
        auto* viewport = NewFrameObject<ScreenViewportBatchMaker>();
        viewport->surface = rt;
        makers.push_back(viewport);
        auto* clear = NewFrameObject<ClearSurfaceBatchMaker>();
        clear->surface = rt;
        makers.push_back(clear);
        const i32 zero[2] = {0, 0}, one[2] = {1, 1};
        makers.push_back(NewFrameObject<RegionCopyBatchMaker>(rtId, zero, rtId, zero, one));
        makers.push_back(NewFrameObject<FilterBatchMaker>(rt, rtId, -1, &copy));
        makers.push_back(NewFrameObject<ModelRendererBatchMaker>(nullptr, kIdentity, kIdentity));
        auto* layout = NewFrameObject<DunmarRendererBatchMaker>();
        layout->instanceId = 0; // an empty slot: only the projection reset
        makers.push_back(layout);
        const f32 rect[4] = {0, 0, 4, 4}, white[4] = {1, 1, 1, 1};
        makers.push_back(KiRectRenderer::Create(rect, -1, white, kIdentity));
        auto* prim = NewFrameObject<KiPrimitiveRenderer>();
        ASSERT_TRUE(prim->SetData(3, tri, 3, nullptr, 0));
        makers.push_back(prim);
        for (KiDrawingBatchMaker* m : makers) {
            ASSERT_NE(m, nullptr);
            m->Make({KestoGraphicsManager::MakerLayer, KestoGraphicsManager::MakerSubLayer});
        }
        NewFrameObject<ScreenCaptureBatchMaker>("shots", rtId, "frame")->Make({12, 128});
        NewFrameObject<ScreenCaptureBatchMaker>("shots", plainId, "frame")->Make({12, 128});
        NewFrameObject<ScreenCaptureBatchMaker>("shots", -1, "frame")->Make({12, 128});
        passes = PassesOf(core, KestoGraphicsManager::MakerLayer);
        captures = PassesOf(core, CaptureLayer);
    });
    // The layout maker submits its projection reset; the others one batch each.
    ASSERT_EQ(passes.size(), 9u);
    for (ks::gfx::Pass* p : passes) {
        EXPECT_EQ(p->subLayer, KestoGraphicsManager::MakerSubLayer) << p->batch->name;
        EXPECT_NE(p->batch->flags & ks::gfx::DrawingBatch::FlagKeepDepth, 0u) << p->batch->name;
    }
    EXPECT_NE(dynamic_cast<ks::gfx::ResetProjViewMatrix2D*>(passes[6]->batch), nullptr);
    EXPECT_EQ(passes[4]->batch->getTypeId(), ks::gfx::FilterRenderer().getTypeId()) << "the engine's filter type";
    ASSERT_EQ(captures.size(), 1u) << "only the render texture is captured";
    EXPECT_EQ(captures[0]->subLayer, CaptureSubLayer);
    ks::fio::unregisterWritableStorage(5);
    std::ifstream written(capturePath, std::ios::binary);
    char magic[2] = {};
    written.read(magic, 2);
    EXPECT_TRUE(written && magic[0] == 'B' && magic[1] == 'M') << "written as BMP when it ran";
    std::filesystem::remove_all(captureRoot);
}

// A text over two glyph pages drawn through the text maker: its page batches land where the
// maker is made, whatever layer its record held.
TEST_F(BatchMakerTest, TheTextMakerDrawsItsTextAtTheMakersLayerPosition) {
    ks::thread::JobProcessor processor;
    processor.initialize(texturePool.get(), "TextModule Job", 128, 0, 16, 6, 0x10000);
    {
        ks::text::test::FixedMetricsProvider font(texturePool.get(), core->getTextureDb());
        font.fillFace(0, processor);
        font.fillFace(1, processor);
        ks::fnd::RefPtr<ks::text::Text> text = font.make("CACA B");
        std::vector<ks::gfx::Pass*> passes, elsewhere;
        u8 layer = 0, subLayer = 0;
        core.frame([&] {
            auto* none = NewFrameObject<TextRendererBatchMaker>();
            none->Make({KestoGraphicsManager::MakerLayer, KestoGraphicsManager::MakerSubLayer});
            EXPECT_TRUE(PassesOf(core, KestoGraphicsManager::MakerLayer).empty()) << "no text: nothing";
            auto* maker = NewFrameObject<TextRendererBatchMaker>();
            ASSERT_NE(maker, nullptr);
            maker->text = text.get();
            maker->param.layer = 3;
            maker->param.subLayer = 7;
            maker->Make({KestoGraphicsManager::MakerLayer, KestoGraphicsManager::MakerSubLayer});
            layer = maker->param.layer;
            subLayer = maker->param.subLayer;
            passes = PassesOf(core, KestoGraphicsManager::MakerLayer);
            elsewhere = PassesOf(core, 3);
        });
        EXPECT_EQ(layer, KestoGraphicsManager::MakerLayer);
        EXPECT_EQ(subLayer, KestoGraphicsManager::MakerSubLayer);
        ASSERT_EQ(passes.size(), 2u) << "one batch per glyph page";
        for (ks::gfx::Pass* p : passes) {
            EXPECT_EQ(p->subLayer, KestoGraphicsManager::MakerSubLayer);
            EXPECT_NE(dynamic_cast<ks::text::TextGeometryRenderer*>(p->batch), nullptr);
        }
        EXPECT_TRUE(elsewhere.empty());
    }
    processor.finalize();
}

TEST_F(BatchMakerTest, AFailedFrameAllocationQueuesNothingAndTheFrameStillRuns) {
    const f32 black[4] = {0, 0, 0, 1};
    ks::gfx::RenderTexture* rt = Target("rt", black);
    TestTexture target(rt, lastId);
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    ks::gfx::FilterDrawable box("copy", core->getPool());
    g.SetFilterDrawable(FilterBox, &box);
    auto* clear = static_cast<ClearSurfaceBatchMaker*>(nullptr);
    core.frame([&] {
        clear = NewFrameObject<ClearSurfaceBatchMaker>();
        clear->surface = rt;
        clear->clearFlags = 1;
        while (AllocateFrameMemory(4096) != nullptr) {
        }
        while (AllocateFrameMemory(16) != nullptr) {
        }
        g.QueueBoxFilter(&target, &target);
        EXPECT_EQ(g.GetRecordingCount(), 0u);
        // A maker made without room for its batch submits nothing.
        clear->Make({12, 128});
        EXPECT_TRUE(PassesOf(core, 12).empty());
        const f32 rect[4] = {0, 0, 1, 1};
        EXPECT_EQ(KiRectRenderer::Create(rect, -1, black, kIdentity), nullptr);
    });
    // The next frame has its memory again.
    core.frame([&] {
        g.QueueBoxFilter(&target, &target);
        EXPECT_EQ(g.GetRecordingCount(), 1u);
    });
}

TEST_F(BatchMakerTest, GaussianBlurFillsTheTapsOfTheKernelKindIntoTheChosenFilter) {
    const f32 black[4] = {0, 0, 0, 1};
    ks::gfx::RenderTexture* rt = Target("rt", black);
    TestTexture target(rt, lastId);
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    ks::gfx::FilterDrawable horizontal("test_blur", core->getPool());
    ks::gfx::FilterDrawable vertical("test_blur", core->getPool());
    ASSERT_TRUE(vertical.isReady());
    g.SetFilterDrawable(FilterBlurHorizontal, &horizontal);
    g.SetFilterDrawable(FilterBlurVertical, &vertical);
    auto value = [](const ks::gfx::FilterDrawable& f, const char* name) -> const u8* {
        const ks::gfx::FilterDrawable::ParameterSet& s = f.getSecondParameters();
        for (u32 i = 0; i < s.count; ++i)
            if (std::strcmp(s.entries[i].uniform->name, name) == 0) return s.entries[i].value;
        return nullptr;
    };
    struct Case {
        bool vertical;
        int kind, strength;
        std::vector<f32> offsets;
    };
    const Case cases[] = {
        {true, 2, 20, {0, 1, 2, 3, 4, 5, -1, -2, -3, -4, -5}},
        {false, 0, 10, {0, 1, 2, 3, -1, -2, -3}},
        {true, 7, 5, {0, 1, 2, 3, 4, 5, 6, -1, -2, -3, -4, -5, -6}}, // clamped to kind 3
        {false, 3, 0, {0, 1, 2, 3, 4, -1, -2, -3, -4}},              // the fixed kernel
    };
    core.frame([&] {
        for (const Case& c : cases) {
            const ks::gfx::FilterDrawable& f = c.vertical ? vertical : horizontal;
            const std::size_t before = g.GetRecordingCount();
            g.QueueGaussianBlurFilter(&target, &target, c.vertical, c.kind, c.strength);
            EXPECT_EQ(g.GetRecordingCount(), before + 1);
            const i32* count = reinterpret_cast<const i32*>(value(f, "SampleCount"));
            const f32* taps = reinterpret_cast<const f32*>(value(f, "SampleOffset"));
            ASSERT_NE(count, nullptr);
            ASSERT_NE(taps, nullptr);
            const i32 expectedCount[4] = {static_cast<i32>(c.offsets.size()), 0, 0, 0};
            EXPECT_EQ(std::memcmp(count, expectedCount, sizeof expectedCount), 0) << c.kind;
            f32 sum = 0;
            for (std::size_t i = 0; i < c.offsets.size(); ++i) {
                const f32* t = taps + 4 * i;
                EXPECT_FLOAT_EQ(t[c.vertical ? 1 : 0], c.offsets[i] / 16.0f) << c.kind << " tap " << i;
                EXPECT_EQ(t[c.vertical ? 0 : 1], 0.0f);
                sum += t[3];
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
            if (c.strength == 10) {
                EXPECT_NEAR(taps[3] / taps[7], std::exp(0.5f), 1e-4f) << "sigma 1";
            }
            if (c.strength == 0) {
                EXPECT_NEAR(taps[3], 0.227027f, 1e-4f);
            }
        }
    });
    // Without the filter nothing is queued.
    KestoGraphicsManager bare(16, 16, 16, 16, core.pool.get());
    core.frame([&] {
        bare.QueueGaussianBlurFilter(&target, &target, true, 1, 10);
        bare.QueueBoxFilter(&target, &target);
        bare.QueueDepthOfFieldFilter(&target, &target, &target, 0.5f, 0.25f);
        EXPECT_EQ(bare.GetRecordingCount(), 0u);
    });
}

TEST_F(BatchMakerTest, AppendJoinsDrawsOfTheSameKindAndRefusesWhatItCannotHold) {
    auto vertex = [](f32 x) {
        StandardVertex v = {};
        v.position[0] = x;
        return v;
    };
    core.frame([&] {
        const StandardVertex abc[3] = {vertex(1), vertex(2), vertex(3)};
        const StandardVertex de[2] = {vertex(4), vertex(5)};
        auto xs = [](const KiPrimitiveRenderer& r) {
            std::vector<f32> out;
            for (u64 i = 0; i < r.vertexCount; ++i)
                out.push_back(r.vertices[i].position[0]);
            return out;
        };
        KiPrimitiveRenderer strip;
        ASSERT_TRUE(strip.SetData(4, abc, 3, nullptr, 0));
        EXPECT_TRUE(strip.Append(4, de, 0, nullptr, 0)) << "an empty append";
        EXPECT_EQ(strip.vertexCount, 3u);
        EXPECT_TRUE(strip.Append(4, de, 2, nullptr, 0));
        EXPECT_EQ(xs(strip), (std::vector<f32>{1, 2, 3, 3, 4, 4, 5})) << "joined with two repeated vertices";
        for (i32 kind : {0, 2, 5, 6, -1})
            EXPECT_FALSE(strip.Append(kind, de, 2, nullptr, 0)) << kind;
        EXPECT_EQ(strip.vertexCount, 7u);

        const StandardVertex four[4] = {vertex(1), vertex(2), vertex(3), vertex(4)};
        const u16 quad[6] = {0, 1, 2, 2, 1, 3}, tri[3] = {0, 1, 2};
        KiPrimitiveRenderer list;
        ASSERT_TRUE(list.SetData(3, four, 4, quad, 6));
        EXPECT_TRUE(list.Append(3, abc, 3, tri, 3));
        ASSERT_EQ(list.indexCount, 9u);
        EXPECT_EQ(std::vector<u16>(list.indices + 6, list.indices + 9), (std::vector<u16>{4, 5, 6}));
        EXPECT_FALSE(list.Append(3, abc, 3, nullptr, 0)) << "indices on one side only";

        // 16-bit indices reach 65,536 vertices: one more refuses and changes nothing.
        std::vector<StandardVertex> many(65533);
        KiPrimitiveRenderer lines;
        ASSERT_TRUE(lines.SetData(1, abc, 3, nullptr, 0));
        EXPECT_TRUE(lines.Append(1, many.data(), many.size(), nullptr, 0));
        EXPECT_EQ(lines.vertexCount, 65536u);
        EXPECT_FALSE(lines.Append(1, abc, 1, nullptr, 0));
        EXPECT_EQ(lines.vertexCount, 65536u);
    });
}

TEST(KiRectRenderer, ColoursPackToRgba8WithRedInTheLowByte) {
    struct Case {
        f32 colour[4];
        u32 packed;
    };
    const Case cases[] = {
        {{1.5f, 0.5f, -1.0f, 1.0f}, 0xFF0080FFu}, // 0.5 x 255 = 127.5 rounds to 128
        {{0.0f, 1.0f, 2.0f, 0.0f}, 0x00FFFF00u},
        {{2.5f / 255.0f, 0.5f / 255.0f, 1.5f / 255.0f, -0.0f}, 0x00020002u}, // ties go to even
        {{1.0001f, -0.0001f, 0.2f, NAN}, 0x003300FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KiRectRenderer::PackColor(c.colour), c.packed) << c.colour[0] << " " << c.colour[1];
}

TEST(RegionCopyBatch, TheCopyIsClippedToBothTextures) {
    struct Case {
        const char* name;
        i32 src[2], dst[2], size[2];
        u32 srcSize[2], dstSize[2];
        bool copies;
        i32 out[6];
    };
    const Case cases[] = {
        {"rows of 48 from x 80", {80, 0}, {0, 0}, {100, 100}, {128, 128}, {256, 256}, true, {80, 0, 0, 0, 48, 100}},
        {"across the destination's edge", {0, 0}, {12, 14}, {8, 8}, {16, 16}, {16, 16}, true, {0, 0, 12, 14, 4, 2}},
        {"a negative destination corner", {2, 2}, {-1, -2}, {4, 4}, {16, 16}, {16, 16}, true, {3, 4, 0, 0, 3, 2}},
        {"source x past the width", {130, 0}, {0, 0}, {4, 4}, {128, 128}, {16, 16}, false, {}},
        {"source x at the width", {128, 0}, {0, 0}, {4, 4}, {128, 128}, {16, 16}, false, {}},
        {"an empty rectangle", {0, 0}, {0, 0}, {0, 5}, {16, 16}, {16, 16}, false, {}},
        {"a negative size", {0, 0}, {0, 0}, {-3, 5}, {16, 16}, {16, 16}, false, {}},
    };
    for (const Case& c : cases) {
        i32 out[6] = {};
        ASSERT_EQ(ClipRegionCopy(c.src, c.srcSize[0], c.srcSize[1], c.dst, c.dstSize[0], c.dstSize[1], c.size, out),
                  c.copies)
            << c.name;
        if (c.copies) {
            EXPECT_EQ(std::vector<i32>(out, out + 6), std::vector<i32>(c.out, c.out + 6)) << c.name;
        }
    }
}

// The probe program's fragment block after one draw of the shader mode.
std::vector<f32> ModeUniformsAfterDraw(GfxCore& core, ks::gfx::RenderTexture* rt, ShaderKesto& shader, i32 mode,
                                       f32 mark) {
    std::vector<f32> out;
    KiPrimitiveRenderer* prim = nullptr;
    core.frame([&] {
        auto* target = NewFrameObject<ChangeRenderTargetBatchMaker>();
        target->group.push(rt);
        target->Make({12, 128});
        prim = NewFrameObject<KiPrimitiveRenderer>();
        StandardVertex v[3] = {};
        ASSERT_TRUE(prim->SetData(3, v, 3, nullptr, 0));
        prim->shader = &shader;
        prim->shaderMode = mode;
        const f32 unionColour[4] = {mark, 0, 0, 0}, aura[4] = {0, mark, 0, 0}, ripple[4] = {0, 0, mark, 0},
                  debug[4] = {0, 0, 0, mark};
        std::memcpy(prim->material.unionColor0, unionColour, 16);
        std::memcpy(prim->material.auraColorStart, aura, 16);
        std::memcpy(prim->material.rippleColor, ripple, 16);
        std::memcpy(prim->material.debug, debug, 16);
        prim->Make({12, 128});
    });
    if (!shader.resolved) return out;
    const ks::gfx::ShaderSymbol* first = shader.fragment->findSymbol("vUnionColor0");
    const f32* block = reinterpret_cast<const f32*>(first->block->data + first->offset);
    out.assign(block, block + 20);
    return out;
}

TEST_F(BatchMakerTest, TheGeometryBatchSetsTheCommonUniformsAndThoseOfItsShaderMode) {
    const f32 black[4] = {0, 0, 0, 1};
    ks::gfx::RenderTexture* rt = Target("rt", black);
    ShaderKesto shader("test_modes", "test_modes_vs", "test_modes_fs");
    struct Case {
        i32 mode;
        bool unionColour, aura, ripple;
    };
    const Case cases[] = {{7, false, false, false},
                          {1, true, false, false},
                          {3, false, true, false},
                          {8, false, false, true},
                          {0, false, false, false}};
    f32 mark = 0;
    for (const Case& c : cases) {
        // Each draw has values of its own: a block keeps what an earlier draw wrote.
        mark += 1;
        const std::vector<f32> u = ModeUniformsAfterDraw(core, rt, shader, c.mode, mark);
        ASSERT_EQ(u.size(), 20u) << "the probe programs are built";
        EXPECT_EQ(u[0] == mark, c.unionColour) << "mode " << c.mode;
        EXPECT_EQ(u[5] == mark, c.aura) << "mode " << c.mode;
        EXPECT_EQ(u[10] == mark, c.ripple) << "mode " << c.mode;
        EXPECT_EQ(u[19], mark) << "the common Debug of every mode";
        // Values of one draw are not left for the next one of the same programs.
        for (const char* name : {"vUnionColor0", "vAuraColorStart", "RippleColor", "Debug"})
            EXPECT_EQ(shader.fragment->findSymbol(name)->source, nullptr) << name;
    }
}

TEST_F(BatchMakerTest, AFrameOfMakersDrawsTheClearPrimitiveRectangleAndCopyIntoTheTarget) {
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1}, blue[4] = {0, 0, 1, 1};
    ks::gfx::RenderTexture* source = Target("source", blue);
    const i32 sourceId = lastId;
    ks::gfx::RenderTexture* rt = Target("rt", grey);
    const i32 rtId = lastId;
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    ShaderKesto solid("kesto", "kesto_vs", "kesto_solid_fs");
    // Pixels to clip space, y down (row vectors).
    const f32 ortho[16] = {2.0f / 16, 0, 0, 0, 0, -2.0f / 16, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto corner = [](f32 x, f32 y) {
        StandardVertex v = {};
        v.position[0] = x;
        v.position[1] = y;
        std::memset(v.color, 0xFF, 4);
        return v;
    };
    core.frame([&] {
        // The source is blue before the copy reads it.
        auto* fill = NewFrameObject<ClearSurfaceBatchMaker>();
        fill->surface = source;
        fill->clearFlags = 1;
        g.QueueMaker(fill);
        auto* target = NewFrameObject<ChangeRenderTargetBatchMaker>();
        target->group.push(rt);
        g.QueueMaker(target);
        auto* none = NewFrameObject<ClearSurfaceBatchMaker>();
        none->surface = rt; // flags 0: nothing
        g.QueueMaker(none);
        auto* clear = NewFrameObject<ClearSurfaceBatchMaker>();
        clear->surface = rt;
        clear->clearFlags = 1;
        g.QueueMaker(clear);
        auto* viewport = NewFrameObject<ScreenViewportBatchMaker>();
        viewport->surface = rt;
        const i32 full[4] = {0, 0, 16, 16};
        std::memcpy(viewport->rect, full, sizeof full);
        g.QueueMaker(viewport);
        // Columns 0-4 in the draw's "Color" (white vertices), two strips merged into one.
        auto* prim = NewFrameObject<KiPrimitiveRenderer>();
        const StandardVertex top[4] = {corner(0, 0), corner(5, 0), corner(0, 8), corner(5, 8)};
        const StandardVertex bottom[4] = {corner(0, 8), corner(5, 8), corner(0, 16), corner(5, 16)};
        ASSERT_TRUE(prim->SetData(4, top, 4, nullptr, 0));
        ASSERT_TRUE(prim->Append(4, bottom, 4, nullptr, 0));
        prim->noDepth = 1;
        prim->shader = &solid;
        std::memcpy(prim->projection, ortho, sizeof ortho);
        const f32 red[4] = {1, 0, 0, 1};
        std::memcpy(prim->drawState.color, red, sizeof red);
        g.QueueMaker(prim);
        // Columns 5-9 green.
        const f32 rect[4] = {5, 0, 5, 16}, green[4] = {0, 1, 0, 1};
        g.QueueMaker(KiRectRenderer::Create(rect, -1, green, ortho));
        // Columns 10-12 copied from the source.
        const i32 at[2] = {10, 0}, from[2] = {0, 0}, size[2] = {3, 16};
        g.QueueMaker(NewFrameObject<RegionCopyBatchMaker>(rtId, at, sourceId, from, size));
        g.CloseRecordingList();
        g.HandOverMakerLists();
        g.MakeRenderList();
    });
    const std::vector<u8> p = Read(rt);
    for (u32 y : {1u, 8u, 14u}) {
        EXPECT_EQ(std::memcmp(Pixel(p, 2, y), "\xFF\x00\x00\xFF", 4), 0) << "the primitive's Color, row " << y;
        EXPECT_EQ(std::memcmp(Pixel(p, 7, y), "\x00\xFF\x00\xFF", 4), 0) << "the rectangle, row " << y;
        EXPECT_EQ(std::memcmp(Pixel(p, 11, y), "\x00\x00\xFF\xFF", 4), 0) << "the copy, row " << y;
        EXPECT_NEAR(Pixel(p, 14, y)[0], 128, 1) << "the clear colour, row " << y;
        EXPECT_EQ(Pixel(p, 14, y)[2], Pixel(p, 14, y)[0]);
    }
}

// A filter maker's output rectangle bounds what the filter draws; the same drawable drawn
// again without one covers its whole output.
TEST_F(BatchMakerTest, AFiltersOutputRectangleBoundsWhereItDraws) {
    const f32 black[4] = {0, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    ks::gfx::RenderTexture* source = Target("source", blue);
    const i32 sourceId = lastId;
    ks::gfx::RenderTexture* boxed = Target("boxed", black);
    ks::gfx::RenderTexture* whole = Target("whole", black);
    ks::gfx::FilterDrawable copy("copy", core->getPool());
    ASSERT_TRUE(copy.isReady());
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    core.frame([&] {
        for (ks::gfx::RenderTexture* t : {source, boxed, whole}) {
            auto* fill = NewFrameObject<ClearSurfaceBatchMaker>();
            fill->surface = t;
            fill->clearFlags = 1;
            g.QueueMaker(fill);
        }
        auto* inBox = NewFrameObject<FilterBatchMaker>(boxed, sourceId, -1, &copy);
        const f32 box[4] = {4, 2, 12, 6};
        std::memcpy(inBox->outputRect, box, sizeof box);
        g.QueueMaker(inBox);
        g.QueueMaker(NewFrameObject<FilterBatchMaker>(whole, sourceId, -1, &copy));
        g.CloseRecordingList();
        g.HandOverMakerLists();
        g.MakeRenderList();
    });
    const std::vector<u8> b = Read(boxed);
    const std::vector<u8> w = Read(whole);
    struct Probe {
        u32 x, y;
        bool inside;
    };
    for (const Probe& q : {Probe{4, 2, true}, Probe{11, 5, true}, Probe{8, 4, true}, Probe{3, 4, false},
                           Probe{12, 4, false}, Probe{8, 1, false}, Probe{8, 6, false}}) {
        EXPECT_EQ(Pixel(b, q.x, q.y)[2], q.inside ? 255 : 0) << q.x << "," << q.y;
        EXPECT_EQ(Pixel(w, q.x, q.y)[2], 255) << "the whole output, " << q.x << "," << q.y;
    }
}

// A two-texel texture stretched over the target samples by the batch's sampler words, not by
// its own sampler: nearest gives the left texel whole, linear a mix.
TEST_F(BatchMakerTest, TexturesSampleWithTheBatchsSamplerWords) {
    const u8 texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    auto* image = new (texturePool.get(), 16u) ks::gfx::Texture();
    image->addReference();
    textures.push_back(image);
    ASSERT_TRUE(image->setUp(2, 1, nvn::Format::RGBA8, 0));
    image->getNvnTexture()->writeTexelsStrided(0, 0, 0, 0, 2, 1, 1, texels, 0);
    const i32 size[2] = {2, 1};
    const i32 imageId = static_cast<i32>(core->getTextureDb()->addInstance(image, "two", size));
    ids.push_back(static_cast<u32>(imageId));
    ShaderKesto textured("kesto", "kesto_vs", "kesto_textured_fs");
    const f32 ortho[16] = {2.0f / 16, 0, 0, 0, 0, -2.0f / 16, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    auto corner = [](f32 x, f32 y, f32 u) {
        StandardVertex v = {};
        v.position[0] = x;
        v.position[1] = y;
        std::memset(v.color, 0xFF, 4);
        v.texCoord[0] = u;
        v.texCoord[1] = 0.5f;
        return v;
    };
    struct Case {
        u32 filterWord;
        bool nearest;
    };
    for (const Case& c : {Case{0x000, true}, Case{0x105, false}}) {
        const f32 black[4] = {0, 0, 0, 1};
        ks::gfx::RenderTexture* rt = Target("rt", black);
        KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
        core.frame([&] {
            auto* target = NewFrameObject<ChangeRenderTargetBatchMaker>();
            target->group.push(rt);
            g.QueueMaker(target);
            auto* prim = NewFrameObject<KiPrimitiveRenderer>();
            const StandardVertex quad[4] = {corner(0, 0, 0), corner(16, 0, 1), corner(0, 16, 0), corner(16, 16, 1)};
            ASSERT_TRUE(prim->SetData(4, quad, 4, nullptr, 0));
            prim->noDepth = 1;
            prim->shader = &textured;
            prim->textures[1] = imageId;
            prim->samplerFilter = c.filterWord;
            std::memcpy(prim->projection, ortho, sizeof ortho);
            g.QueueMaker(prim);
            g.CloseRecordingList();
            g.HandOverMakerLists();
            g.MakeRenderList();
        });
        const std::vector<u8> p = Read(rt);
        const u8* mid = Pixel(p, 7, 8); // u = 0.47: 0.44 of the way to the blue texel's centre
        if (c.nearest) {
            EXPECT_EQ(std::memcmp(mid, "\xFF\x00\x00\xFF", 4), 0) << "nearest";
        } else {
            EXPECT_NEAR(mid[0], 143, 3) << "linear";
            EXPECT_NEAR(mid[2], 112, 3) << "linear";
        }
    }
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
