// The back-end's full-screen effects: which passes each one queues and in what order, what they
// need before they queue anything, the ripple's filter choice, the focus record's clamps, the
// default texture after the set-up, and a depth-of-field frame drawn and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Shader.h"
#include "ov/graphics/BatchMakers.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"
#include "ov/graphics/TextureKesto.h"
#include "support/ContentShaderGroups.h"
#include "support/RenderDevice.h"

namespace Ov::Graphics::ksGraphics {
namespace {

using kivo::test::GfxCore;

// The value a drawable's second parameter set holds for `name`; empty when it has none.
std::vector<f32> SecondParameter(const ks::gfx::FilterDrawable* f, const char* name) {
    const ks::gfx::FilterDrawable::ParameterSet& set = f->getSecondParameters();
    for (u32 i = 0; i < set.count; ++i) {
        const ks::gfx::FilterDrawable::ParameterEntry& e = set.entries[i];
        if (e.uniform != nullptr && e.uniform->name != nullptr && std::strcmp(e.uniform->name, name) == 0) {
            std::vector<f32> v(e.size / sizeof(f32));
            std::memcpy(v.data(), e.value, v.size() * sizeof(f32));
            return v;
        }
    }
    return {};
}

const ks::gfx::Surface* Resolved(i32 id) {
    return id < 0 ? nullptr : ks::gfx::resolveTextureInstance(static_cast<u32>(id));
}

class KestoPostEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), shaderArcs));
        g = std::make_unique<KestoGraphicsManager>(16, 16, 16, 16, core.pool.get());
        g->Initialize();
        // The set-up's filters, without its full-size sets: a small selected set keeps the
        // passes cheap.
        for (u32 i = 0; i < FilterSlotCount; ++i) {
            const auto slot = static_cast<FilterSlot>(i);
            filters[i] = std::make_unique<ks::gfx::FilterDrawable>(FilterGroupName(slot), core.pool.get());
            ASSERT_TRUE(filters[i]->isReady()) << FilterGroupName(slot);
            g->SetFilterDrawable(slot, filters[i].get());
        }
        g->CreateBlurTargetSet(0, 64, 64);
        for (int i = 0; i < 2; ++i)
            g->SetTextureSlot(i, nullptr);
        Drop();
    }
    void TearDown() override {
        g.reset();
        for (auto& f : filters)
            f.reset();
    }

    static TextureDescription Desc(const char* name, u8 renderTarget, u32 size, std::vector<u8> pixels = {}) {
        TextureDescription d;
        d.name = name;
        d.width = d.height = size;
        d.renderTarget = renderTarget;
        d.initialPixels = std::move(pixels);
        return d;
    }
    // The filter groups of the recorded filter passes, and a clear as "clear".
    std::vector<std::string> Passes() const {
        std::vector<std::string> out;
        for (KiDrawingBatchMaker* m : g->GetRecordingList()) {
            if (auto* f = dynamic_cast<FilterBatchMaker*>(m))
                out.push_back(f->filter != nullptr ? f->filter->getName() : "?");
            else if (dynamic_cast<ClearSurfaceBatchMaker*>(m) != nullptr)
                out.push_back("clear");
        }
        return out;
    }
    std::vector<FilterBatchMaker*> Filters() const {
        std::vector<FilterBatchMaker*> out;
        for (KiDrawingBatchMaker* m : g->GetRecordingList())
            if (auto* f = dynamic_cast<FilterBatchMaker*>(m)) out.push_back(f);
        return out;
    }
    void Drop() {
        g->CloseRecordingList();
        g->HandOverMakerLists();
    }

    GfxCore core{GfxCore::smallParam()};
    std::vector<kivo::tools::Bytes> shaderArcs = kivo::test::ContentShaderArchives(
        {"kesto", "copy", "box_filter", "draw_blur_back", "blur_kivos", "retro_dof", "ripple", "copy_depth", "movie"});
    std::unique_ptr<KestoGraphicsManager> g;
    std::unique_ptr<ks::gfx::FilterDrawable> filters[FilterSlotCount];
};

TEST_F(KestoPostEffectsTest, EachEffectQueuesItsPassesInOrderAndNothingWithoutItsTextures) {
    std::shared_ptr<Texture> scene = g->CreateRenderTexture(Desc("scene", 1, 64));
    std::shared_ptr<Texture> depth = g->CreateRenderTexture(Desc("depth", 1, 64));
    Drop();
    using Names = std::vector<std::string>;

    // Empty slots, or only the default texture in slot 0, queue nothing.
    const f32 tint[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    g->ApplyDepthOfField(false, 1, 20, 0.0f, 1.0f);
    g->DrawBlurredBackground(tint);
    g->SetTextureSlot(0, g->GetDefaultTexture().get());
    g->SetTextureSlot(1, depth.get());
    g->ApplyDepthOfField(true, 1, 20, 0.0f, 1.0f);
    g->DrawBlurredBackground(tint);
    g->SetTextureSlot(0, scene.get());
    g->SetTextureSlot(1, nullptr);
    g->ApplyDepthOfField(true, 1, 20, 0.0f, 1.0f);
    EXPECT_EQ(Passes(), Names{});

    g->SetTextureSlot(1, depth.get());
    g->ApplyDepthOfField(false, 1, 20, 0.25f, 3.0f);
    EXPECT_EQ(Passes(), (Names{"copy", "copy", "blur_kivos", "blur_kivos", "retro_dof"}));
    const std::vector<FilterBatchMaker*> full = Filters();
    EXPECT_EQ(full[4]->input1, depth->GetInstanceId()) << "the depth is the second input";
    EXPECT_EQ(full[4]->output0, EngineOf(scene.get())) << "drawn back into the scene";
    EXPECT_EQ(Resolved(full[4]->input0), full[3]->output0) << "the blurred picture is the first input";
    EXPECT_EQ(SecondParameter(full[4]->filter, "FocusPosY"), (std::vector<f32>{0.25f, 3.0f, 0.0f, 0.0f}));
    EXPECT_EQ(static_cast<ks::gfx::Texture*>(full[2]->output0)->getWidth(), 16u) << "a quarter of 64";
    Drop();
    g->ApplyDepthOfField(true, 1, 20, 0.0f, 1.0f);
    EXPECT_EQ(Passes(), (Names{"copy", "blur_kivos", "blur_kivos", "retro_dof"}));
    EXPECT_EQ(static_cast<ks::gfx::Texture*>(Filters()[1]->output0)->getWidth(), 32u) << "half of 64";
    Drop();

    g->DrawBlurredBackground(tint);
    EXPECT_EQ(Passes(), (Names{"copy", "copy", "copy", "box_filter", "box_filter", "box_filter", "draw_blur_back"}));
    const std::vector<FilterBatchMaker*> back = Filters();
    EXPECT_EQ(static_cast<ks::gfx::Texture*>(back[3]->output0)->getWidth(), 8u) << "an eighth of 64";
    EXPECT_EQ(back[6]->output0, EngineOf(scene.get()));
    EXPECT_EQ(SecondParameter(back[6]->filter, "Color"), (std::vector<f32>{0.5f, 0.5f, 0.5f, 1.0f}));
}

TEST_F(KestoPostEffectsTest, TheDistortionLayerStartsOnlyOnATargetAndEndsOnlyAfterAStart) {
    std::shared_ptr<Texture> scene = g->CreateRenderTexture(Desc("scene", 1, 64));
    Drop();
    using Names = std::vector<std::string>;
    g->EndDistortion();
    EXPECT_EQ(Passes(), Names{}) << "no start, no end";

    g->ChangeRenderTarget(scene.get());
    g->BeginDistortion();
    g->BeginDistortion();
    EXPECT_EQ(Passes(), (Names{"clear", "copy_depth", "clear", "copy_depth"})) << "a second start clears again";
    auto* clear = dynamic_cast<ClearSurfaceBatchMaker*>(g->GetRecordingList()[1]);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->clearFlags, 7u);
    EXPECT_EQ(clear->depthValue, 0.0f);
    const FilterBatchMaker* start = Filters()[0];
    EXPECT_EQ(start->input0, scene->GetInstanceId());
    EXPECT_EQ(start->input0Option, 1) << "the scene's depth";
    EXPECT_EQ(start->rendererOption, 0);
    EXPECT_EQ(start->output0, clear->surface);
    Drop();
    g->EndDistortion();
    g->EndDistortion();
    ASSERT_EQ(Passes(), Names{"copy"}) << "only the first end draws";
    const FilterBatchMaker* end = Filters()[0];
    EXPECT_EQ(end->output0, EngineOf(scene.get()));
    EXPECT_EQ(Resolved(end->input0), start->output0) << "the layer goes back";
    EXPECT_EQ(end->filter, g->GetFilterDrawable(FilterDistortionEnd));
}

TEST_F(KestoPostEffectsTest, TheRipplePicksItsFilterByAlphaAndDrawsOverItsRectangle) {
    std::shared_ptr<Texture> scene = g->CreateRenderTexture(Desc("scene", 1, 64));
    std::shared_ptr<Texture> source = g->CreateRenderTexture(Desc("source", 1, 64));
    std::shared_ptr<Texture> pattern = g->CreateRenderTexture(Desc("pattern", 0, 8));
    Drop();
    const f32 ratio = 0.75f;
    struct Case {
        const char* what;
        f32 color[4];
        i32 variant;
        FilterSlot slot;
        std::vector<f32> used;
    } cases[] = {
        {"an opaque colour, variant 0", {0, 1, 0, 1}, 0, FilterRipple0, {0, 1, 0, 1}},
        {"an opaque colour, variant 1", {0, 0, 1, 0.5f}, 1, FilterRipple1, {0, 0, 1, 0.5f}},
        {"alpha 0 takes the third filter in black", {1, 0, 0, 0}, 0, FilterRippleNoAlpha, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->DrawRipple(scene.get(), source.get(), 4, 8, 20, 10, c.color, pattern.get(), &ratio, c.variant);
        const std::vector<FilterBatchMaker*> f = Filters();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0]->filter, g->GetFilterDrawable(c.slot));
        EXPECT_EQ(SecondParameter(f[0]->filter, "RippleColor"), c.used);
        EXPECT_EQ(SecondParameter(f[0]->filter, "RippleBlendRatio")[0], 0.75f);
        EXPECT_EQ(f[0]->input0, source->GetInstanceId());
        EXPECT_EQ(f[0]->input1, pattern->GetInstanceId());
        EXPECT_EQ(f[0]->output0, EngineOf(scene.get()));
        const f32 rect[4] = {4, 8, 24, 18};
        EXPECT_EQ(std::memcmp(f[0]->outputRect, rect, sizeof rect), 0);
        EXPECT_EQ(std::memcmp(f[0]->inputRect, rect, sizeof rect), 0);
        Drop();
    }
    const f32 red[4] = {1, 0, 0, 1};
    g->DrawRipple(scene.get(), source.get(), 0, 0, 8, 8, red, nullptr, &ratio, 0);
    g->DrawRipple(nullptr, source.get(), 0, 0, 8, 8, red, pattern.get(), &ratio, 0);
    g->DrawRipple(scene.get(), nullptr, 0, 0, 8, 8, red, pattern.get(), &ratio, 0);
    EXPECT_TRUE(Filters().empty()) << "a missing texture draws no ripple";
}

TEST(KestoFocus, TheFocusRecordClampsBothValues) {
    struct Case {
        f32 a, b, x, y;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 1.0f}, {2.0f, 1.0f, 0.5f, 2.0f}, {-1.0f, 0.0f, 1.5f, 0.6f},
        {1.0f, 0.25f, 0.5f, 0.8f}, {0.0f, 0.75f, 1.5f, 1.5f}, {0.25f, 9.0f, 1.25f, 2.0f},
    };
    for (const Case& c : cases) {
        const FocusRecord r = ComputeFocus(c.a, c.b);
        EXPECT_FLOAT_EQ(r.x, c.x) << c.a << ", " << c.b;
        EXPECT_FLOAT_EQ(r.y, c.y) << c.a << ", " << c.b;
    }
}

TEST(KestoDefaultTexture, TheDefaultTextureIsBuiltInTextureOneAndASecondSetUpReplacesIt) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    ks::gfx::GfxInitParam param = GfxCore::smallParam();
    param.textureCapacity = 256; // both blur sets
    GfxCore core{param};
    KestoGraphicsManager g(16, 16, 16, 16, core.pool.get());
    g.Initialize();
    const std::shared_ptr<Texture> d = g.GetDefaultTexture();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "builtin");
    const ks::gfx::BuiltinTextureManager* builtins = ks::gfx::Gfx::getInstance()->getBuiltinTextureManager();
    ASSERT_NE(builtins, nullptr);
    EXPECT_EQ(d->GetInstanceId(), builtins->getTextureId(ks::gfx::BuiltinTextureManager::Black));
    const ks::gfx::Texture* engine = EngineOf(d.get());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(d->width, engine->getWidth());
    EXPECT_EQ(d->height, engine->getHeight());
    g.SetTextureSlot(0, d.get());
    g.CreatePostEffectTargets();
    EXPECT_NE(g.GetDefaultTexture(), d);
    EXPECT_EQ(d.use_count(), 1) << "the first one is the caller's alone";
    EXPECT_EQ(g.GetRenderState().textureSlots[0], g.GetDefaultTexture().get()) << "slot 0 follows";
    EXPECT_EQ(g.GetDefaultTexture()->name, "builtin");

    g.SetFocus(0.5f, 0.5f);
    EXPECT_EQ(g.GetRenderState().focus[0], 0.0f) << "no focus target: nothing stored";
}

// The scene's left half red and right half blue: with the whole picture out of focus the
// edge between them spreads over several columns; in focus it stays one column wide.
TEST_F(KestoPostEffectsTest, AnOutOfFocusEdgeIsSofterThanTheSameEdgeInFocus) {
    auto softColumns = [&](u8 depthValue) {
        std::vector<u8> halves(64 * 64 * 4), depth(64 * 64 * 4, depthValue);
        for (u32 i = 0; i < 64 * 64; ++i) {
            const bool left = i % 64 < 32;
            const u8 px[4] = {u8(left ? 255 : 0), 0, u8(left ? 0 : 255), 255};
            std::memcpy(&halves[i * 4], px, 4);
        }
        std::shared_ptr<Texture> scene = g->CreateRenderTexture(Desc("scene", 1, 64, halves));
        std::shared_ptr<Texture> far = g->CreateRenderTexture(Desc("depth", 0, 64, depth));
        g->SetTextureSlot(0, scene.get());
        g->SetTextureSlot(1, far.get());
        // Focused at depth 0: a depth of 1 is wholly blurred, a depth of 0 wholly sharp.
        g->ApplyDepthOfField(false, 3, 30, 0.0f, 1.0f);
        core.frame([&] {
            g->CloseRecordingList();
            g->HandOverMakerLists();
            g->MakeRenderList();
        });
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) dev.present();
        std::vector<u8> p(64 * 64 * 4);
        EXPECT_TRUE(g->ReadTexturePixels(scene.get(), p.data(), p.size()));
        u32 soft = 0;
        for (u32 x = 0; x < 64; ++x) {
            const u8* px = &p[(32 * 64 + x) * 4];
            if (px[0] > 8 && px[2] > 8) ++soft;
        }
        g->SetTextureSlot(0, nullptr);
        g->SetTextureSlot(1, nullptr);
        return soft;
    };
    const u32 sharp = softColumns(0);
    const u32 blurred = softColumns(255);
    EXPECT_LE(sharp, 1u);
    EXPECT_GE(blurred, 4u);
}

} // namespace
} // namespace Ov::Graphics::ksGraphics
