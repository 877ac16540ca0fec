// Render textures: the depth-stencil companion in the texture database and its delayed end, the
// lazily acquired sampler behind the texture handle, and read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/TextureDb.h"

namespace ks::gfx {
namespace {

class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kivo::test::GfxDevice::get().isReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
        ASSERT_TRUE(db.initialize(texturePool.get()));
    }
    RenderTexture* make(const char* name, u32 flags, u16 w = 8, u16 h = 8) {
        RenderTextureDesc d;
        d.width = w;
        d.height = h;
        d.name = name;
        d.flags = flags;
        RenderTexture* t = new (texturePool.get(), 16u) RenderTexture(d, texturePool.get(), &db);
        t->addReference();
        return t;
    }
    kivo::test::RegisteredPool texturePool{8u << 20, "texture"};
    TextureDb db;
};

TEST_F(RenderTextureTest, TheCompanionIsNamedAfterTheTargetAndFlag0x100HasNone) {
    RenderTexture* a = make("scene", 0);
    RenderTexture* b = make("scene", 0);
    RenderTexture* c = make("plain", RenderTexture::FlagNoDepthStencil);
    ASSERT_NE(a->getDepthStencilInstance(), kInvalidTextureId);
    ASSERT_NE(b->getDepthStencilInstance(), kInvalidTextureId);
    EXPECT_NE(a->getDepthStencilInstance(), b->getDepthStencilInstance());
    EXPECT_STREQ(db.getInstance(a->getDepthStencilInstance())->name, "scene [depth-stencil]");
    EXPECT_STREQ(db.getInstance(b->getDepthStencilInstance())->name, "scene [depth-stencil]");
    EXPECT_EQ(a->depthStencil, a->getDepthStencil());
    EXPECT_EQ(c->getDepthStencilInstance(), kInvalidTextureId);
    EXPECT_EQ(c->getDepthStencil(), nullptr);
    EXPECT_TRUE((a->getFlags() & Texture::FlagColorTarget) != 0);
    // The group a screen binds brings the companion along.
    RenderTargetGroup group;
    group.push(a);
    EXPECT_EQ(group.depthStencil, a->getDepthStencil());
    for (RenderTexture* t : {a, b, c})
        t->releaseReference();
}

TEST_F(RenderTextureTest, ACompanionOutlivesItsTargetByADisplayFrame) {
    kivo::test::GfxCore core;
    const u32 before = texturePool->getAllocationCount();
    RenderTexture* t = make("shadow", 0);
    const u32 id = t->getDepthStencilInstance();
    core.frame([&] { t->releaseReference(); });
    EXPECT_EQ(db.getInstance(id), nullptr) << "the instance goes at once";
    EXPECT_GT(texturePool->getAllocationCount(), before) << "the companion itself waits";
    core.frame();
    EXPECT_EQ(texturePool->getAllocationCount(), before);
}

TEST_F(RenderTextureTest, TheSamplerIsAcquiredOnTheFirstHandleAndAgainOnlyAfterAChange) {
    kivo::test::GfxCore core;
    SamplerCache& cache = *core->getSamplerCache();
    RenderTexture* t = make("sampled", RenderTexture::FlagNoDepthStencil);
    EXPECT_EQ(t->getSamplerId(), -1);
    const u64 first = t->getTextureHandle();
    const i32 id = t->getSamplerId();
    ASSERT_GE(id, 0);
    const u32 users = cache.getSampler(id)->users;
    EXPECT_EQ(t->getTextureHandle(), first);
    EXPECT_EQ(cache.getSampler(id)->users, users) << "no second acquire without a change";

    // Filter modes 3 and 4 with mips: the platform's linear-mipmap-nearest and
    // nearest-mipmap-linear, through the engine codes 4 and 3 of the sampler builder.
    struct Case {
        u8 mode;
        u8 code;
        nvn::MinFilter platform;
    };
    t->setMipmapped(true);
    for (const Case c :
         {Case{3, 4, nvn::MinFilter::LinearMipmapNearest}, Case{4, 3, nvn::MinFilter::NearestMipmapLinear},
          Case{1, 5, nvn::MinFilter::LinearMipmapLinear}}) {
        SamplerDesc d = t->getSamplerDescription();
        d.minFilter = c.mode;
        t->setSamplerDescription(d);
        const u64 handle = t->getTextureHandle();
        const Sampler* s = cache.getSampler(t->getSamplerId());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getDescription().minFilter, c.code) << int(c.mode);
        EXPECT_EQ(toNvnMinFilter(s->getDescription().minFilter), c.platform) << int(c.mode);
        EXPECT_EQ(handle >> 32, static_cast<u64>(t->getSamplerId()));
    }
    EXPECT_EQ(Texture::minFilterCode(0, false), 0);
    EXPECT_EQ(Texture::minFilterCode(6, true), 6);
    // Setting the same description changes nothing.
    const i32 held = t->getSamplerId();
    t->setSamplerDescription(t->getSamplerDescription());
    t->getTextureHandle();
    EXPECT_EQ(t->getSamplerId(), held);
    t->releaseReference();
}

TEST_F(RenderTextureTest, ReadBackOfANarrowTextureWritesItsRowsBackToBack) {
    RenderDev& dev = RenderDev::getInstance();
    RenderTexture* t = make("narrow", RenderTexture::FlagNoDepthStencil, 5, 3);
    const f32 colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    std::copy(colour, colour + 4, t->clearColor);
    t->clearMask = 1;
    dev.beginFrame();
    t->activate();
    dev.endCommandRecording();
    dev.present();
    dev.measureGpuTime();
    std::vector<u8> out(5 * 3 * 4 + 8, 0xEE);
    t->readBack(out.data(), out.size());
    for (u32 i = 0; i < 15; ++i)
        EXPECT_EQ(std::memcmp(out.data() + i * 4, "\xFF\x00\xFF\xFF", 4), 0) << "texel " << i;
    EXPECT_EQ(out[60], 0xEE) << "20 bytes a row, nothing past the last";
    // Too small a destination: nothing is written.
    std::vector<u8> small(59, 0x11);
    t->readBack(small.data(), small.size());
    EXPECT_EQ(small[0], 0x11);
    t->releaseReference();
}

} // namespace
} // namespace ks::gfx
