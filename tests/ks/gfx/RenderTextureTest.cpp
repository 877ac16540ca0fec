// Render textures: the depth-stencil companion in the texture database and its delayed end, the
// lazily acquired sampler behind the texture handle, and read-back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Commands.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
        ASSERT_TRUE(db.initialize(texturePool.get()));
    }
    RenderTexture* make(const char* name, u32 flags, u16 w = 8, u16 h = 8, u32 format = FormatR8G8B8A8, u32 samples = 0,
                        u32 depthFormat = 14) {
        RenderTextureDesc d;
        d.width = w;
        d.height = h;
        d.name = name;
        d.flags = flags;
        d.colorFormat = format;
        d.sampleCount = samples;
        d.depthStencilFormat = depthFormat;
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

TEST_F(RenderTextureTest, SamplerWordsSetTheFiltersAndWrapsAndAskForANewSamplerOnlyWhenTheyChange) {
    kivo::test::GfxCore core;
    RenderTexture* t = make("digits", RenderTexture::FlagNoDepthStencil);
    t->getTextureHandle();
    const struct {
        u32 filter, wrap;
        bool changes;
        u8 minFilter, magFilter, wrapS, wrapT;
    } cases[] = {
        {0x0101, 0x0101, true, 1, 1, 1, 1}, // a layout record's defaults over the texture's 0x105
        {0x0101, 0x0101, false, 1, 1, 1, 1},
        {0x0002, 0x0300, true, 2, 0, 0, 3},
    };
    for (const auto& c : cases) {
        const i32 before = t->getSamplerId();
        EXPECT_EQ(t->setSamplerWords(c.filter, c.wrap), c.changes) << std::hex << c.filter << " " << c.wrap;
        const SamplerDesc& d = t->getSamplerDescription();
        EXPECT_EQ(d.minFilter, c.minFilter);
        EXPECT_EQ(d.magFilter, c.magFilter);
        EXPECT_EQ(d.wrap[0], c.wrapS);
        EXPECT_EQ(d.wrap[1], c.wrapT);
        EXPECT_EQ(d.maxAnisotropy, 0) << "the filter word's upper half is zero";
        t->getTextureHandle();
        if (!c.changes) {
            EXPECT_EQ(t->getSamplerId(), before) << "the same words keep the sampler";
        }
        const Sampler* s = core->getSamplerCache()->getSampler(t->getSamplerId());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getDescription().wrap[1], c.wrapT) << "the bound sampler follows the words";
    }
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

// Records `body` in a frame of its own and hands it to the GPU: the recorded commands.
template <class F> std::vector<std::pair<nvn::CommandOp, std::vector<u8>>> recorded(F&& body) {
    RenderDev& dev = RenderDev::getInstance();
    dev.beginFrame();
    body();
    dev.endCommandRecording();
    std::vector<std::pair<nvn::CommandOp, std::vector<u8>>> out;
    nvn::CommandBuffer::forEachCommand(dev.getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32 size) {
        out.push_back({op, std::vector<u8>(static_cast<const u8*>(p), static_cast<const u8*>(p) + size)});
    });
    dev.present();
    dev.measureGpuTime();
    return out;
}

std::vector<u8> texelsOf(Texture* t) {
    std::vector<u8> out(u64{t->getWidth()} * t->getHeight() * 4, 0xEE);
    t->readBack(out.data(), out.size());
    return out;
}

TEST_F(RenderTextureTest, ColourTargetsKeepSevenFormatsAndMakeEveryOtherAsRgba8) {
    struct Case {
        u32 format;
        u32 flags;
        nvn::Format platform;
    };
    RenderDev& dev = RenderDev::getInstance();
    dev.setSrgbOutput(true);
    for (const Case c : {Case{FormatBC1, 0, nvn::Format::RGBA8}, Case{2 /* R5G6B5 */, 0, nvn::Format::RGBA8},
                         Case{27 /* R16G16B16A16F */, 0, nvn::Format::RGBA8}, Case{16 /* L8 */, 0, nvn::Format::R8},
                         Case{17 /* A8 */, 0, nvn::Format::R8}, Case{19 /* L8A8 */, 0, nvn::Format::RG8},
                         Case{24 /* F16F16 */, 0, nvn::Format::RG16F}, Case{25 /* F32 */, 0, nvn::Format::R32F},
                         Case{FormatR8G8B8A8, Texture::FlagSrgb, nvn::Format::RGBA8_SRGB},
                         Case{FormatBC7, Texture::FlagSrgb, nvn::Format::RGBA8_SRGB}}) {
        RenderTexture* t = make("format", c.flags | RenderTexture::FlagNoDepthStencil, 8, 8, c.format);
        ASSERT_NE(t->getNvnTexture(), nullptr) << c.format;
        EXPECT_EQ(t->getNvnTexture()->getFormat(), c.platform) << c.format;
        EXPECT_EQ(t->getFormat(), c.format) << "the engine format stays the requested one";
        EXPECT_EQ(t->getLevelCount(), 1u);
        EXPECT_EQ(t->getSampleCount(), 0u);
        t->releaseReference();
    }
    dev.setSrgbOutput(false);
    // Depth-stencil companions: D24S8 unless the format is 29 (D32F).
    for (const auto& [format, platform] :
         {std::pair{14u, nvn::Format::Depth24Stencil8}, std::pair{29u, nvn::Format::Depth32F},
          std::pair{0u, nvn::Format::Depth24Stencil8}}) {
        RenderTexture* t = make("depth", 0, 8, 8, FormatR8G8B8A8, 0, format);
        ASSERT_NE(t->getDepthStencil(), nullptr);
        EXPECT_EQ(t->getDepthStencil()->getNvnTexture()->getFormat(), platform) << format;
        EXPECT_TRUE((t->getDepthStencil()->getTextureFlags() & Texture::FlagDepthTarget) != 0);
        t->releaseReference();
    }
}

TEST_F(RenderTextureTest, MultisampleTargetsMapTheirSampleCountAndAreResolvedBeforeTheyAreSampledOrRead) {
    for (const auto& [asked, made] : {std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{2u, 2u}, std::pair{3u, 2u},
                                      std::pair{4u, 4u}, std::pair{7u, 4u}, std::pair{8u, 8u}, std::pair{16u, 8u}})
        EXPECT_EQ(TextureCore::mapSampleCount(asked), made) << asked;
    RenderTexture* plain = make("plain", RenderTexture::FlagNoDepthStencil, 8, 8, FormatR8G8B8A8, 4);
    EXPECT_EQ(plain->getSampleCount(), 0u) << "samples only with flag 0x400";
    plain->releaseReference();

    RenderTexture* t = make("msaa", Texture::FlagMultisample, 8, 4, FormatR8G8B8A8, 3);
    ASSERT_NE(t->getNvnTexture(), nullptr);
    EXPECT_EQ(t->getSampleCount(), 2u);
    EXPECT_EQ(t->getNvnTexture()->getTarget(), nvn::TextureTarget::Target2DMultisample);
    EXPECT_EQ(t->getSampledNvnTexture()->getTarget(), nvn::TextureTarget::Target2D);
    ASSERT_NE(t->getDepthStencil(), nullptr);
    const f32 green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::copy(green, green + 4, t->clearColor);
    t->clearMask = 7;
    RenderDev& dev = RenderDev::getInstance();
    u32 resolves = 0;
    for (const auto& [op, payload] : recorded([&] {
             t->bindAsRenderTarget(0, t->getDepthStencil());
             EXPECT_EQ(dev.getMultisampleState().samples, 2u);
             t->activate();
             t->noteSampled(); // drawn into: fenced and resolved once
             t->noteSampled();
         }))
        resolves += op == nvn::CommandOp::ResolveTexture ? 1 : 0;
    EXPECT_EQ(resolves, 1u);
    EXPECT_TRUE(t->wasSampled());
    for (u32 i = 0; i < 32; ++i)
        ASSERT_EQ(std::memcmp(texelsOf(t).data() + i * 4, "\x00\xFF\x00\xFF", 4), 0) << "texel " << i;
    t->releaseReference();
}

TEST_F(RenderTextureTest, ClearsFollowTheMaskGiveThePendingTargetsBackAndRestoreTheViewportOnlyForDepth) {
    RenderDev& dev = RenderDev::getInstance();
    RenderTexture* other = make("other", RenderTexture::FlagNoDepthStencil);
    RenderTexture* alone = make("alone", RenderTexture::FlagNoDepthStencil);
    RenderTexture* paired = make("paired", 0);
    const f32 red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (RenderTexture* t : {alone, paired}) {
        t->viewport = t->scissor = {2, 2, 4, 4};
        std::copy(red, red + 4, t->clearColor);
        t->clearMask = 1;
    }
    recorded([&] { alone->activate(); });
    EXPECT_EQ(std::memcmp(texelsOf(alone).data(), "\xFF\x00\x00\xFF", 4), 0);

    // Mask 0: nothing is recorded and the texels stay.
    std::copy(blue, blue + 4, alone->clearColor);
    alone->clearMask = 0;
    for (const auto& [op, payload] : recorded([&] { alone->activate(); }))
        EXPECT_NE(op, nvn::CommandOp::ClearColor);
    EXPECT_EQ(std::memcmp(texelsOf(alone).data(), "\xFF\x00\x00\xFF", 4), 0);

    // The last viewport each clear leaves: the full size without a companion's depth clear, the
    // surface's own after one. A texture cleared as one of the pending targets gives the set
    // back.
    struct Case {
        RenderTexture* texture;
        u32 mask;
        nvn::cmd::Rect viewport;
        u32 clears;
    };
    for (const Case c :
         {Case{alone, 1, {0, 0, 8, 8}, 1}, Case{alone, 3, {0, 0, 8, 8}, 1}, Case{paired, 1, {0, 0, 8, 8}, 1},
          Case{paired, 3, {2, 2, 4, 4}, 2}, Case{paired, 4, {0, 0, 8, 8}, 1}}) {
        c.texture->clearMask = c.mask;
        nvn::cmd::Rect last{};
        u32 clears = 0;
        for (const auto& [op, payload] : recorded([&] {
                 other->bindAsRenderTarget(0, nullptr);
                 c.texture->bindAsRenderTarget(1, nullptr);
                 c.texture->activate();
                 EXPECT_EQ(dev.getPendingColorTarget(0), other->getNvnTexture());
                 EXPECT_EQ(dev.getPendingColorTarget(1), c.texture->getNvnTexture());
                 EXPECT_EQ(dev.getPendingDepthTarget(), nullptr);
             })) {
            if (op == nvn::CommandOp::SetViewport) std::memcpy(&last, payload.data(), sizeof last);
            clears += op == nvn::CommandOp::ClearColor || op == nvn::CommandOp::ClearDepthStencil ? 1 : 0;
        }
        EXPECT_EQ(clears, c.clears) << c.texture->getTextureFlags() << " mask " << c.mask;
        EXPECT_EQ(std::memcmp(&last, &c.viewport, sizeof last), 0)
            << "mask " << c.mask << " last " << last.x << "," << last.y << " " << last.w << "x" << last.h;
    }
    // One cleared while others are pending stays bound, with its companion.
    recorded([&] {
        other->bindAsRenderTarget(0, nullptr);
        paired->clearMask = 1;
        paired->activate();
        EXPECT_EQ(dev.getPendingColorTarget(0), paired->getNvnTexture());
        EXPECT_EQ(dev.getPendingColorTarget(1), nullptr);
        EXPECT_EQ(dev.getPendingDepthTarget(), paired->getDepthStencil()->getNvnTexture());
    });
    EXPECT_EQ(std::memcmp(texelsOf(paired).data(), "\xFF\x00\x00\xFF", 4), 0);
    // Textures that are not colour targets are left alone.
    paired->getDepthStencil()->clearMask = 7;
    for (const auto& [op, payload] : recorded([&] { paired->getDepthStencil()->activate(); }))
        EXPECT_NE(op, nvn::CommandOp::ClearDepthStencil);
    for (RenderTexture* t : {other, alone, paired})
        t->releaseReference();
}

TEST_F(RenderTextureTest, CreateRenderTextureRegistersTheTextureAndItsCompanionInTheGraphicsDatabase) {
    kivo::test::GfxCore core;
    TextureDb& gdb = *core->getTextureDb();
    RenderTextureDesc d;
    d.width = 16;
    d.height = 8;
    d.name = "scene";
    d.modeByte = 3;
    d.samplerWords[0] = 0x0303; // wrap S and T: 3
    d.samplerWords[1] = 0x0001; // min filter 1, mag 0
    const RenderTextureResult made = createRenderTexture(d, core.pool.get());
    ASSERT_TRUE(made.ok);
    auto* t = static_cast<RenderTexture*>(gdb.getTextureInstance(static_cast<i32>(made.id)).texture);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(gdb.getInstance(made.id)->name, "scene");
    EXPECT_EQ(gdb.getInstance(made.id)->refCount, 1) << "the instance owns it alone";
    EXPECT_EQ(t->getModeByte(), 3);
    EXPECT_EQ(t->getSamplerDescription().wrap[0], 3);
    EXPECT_EQ(t->getSamplerDescription().wrap[1], 3);
    EXPECT_EQ(t->getSamplerDescription().minFilter, 1);
    EXPECT_EQ(t->getSamplerDescription().magFilter, 0);
    ASSERT_NE(t->getDepthStencilInstance(), kInvalidTextureId);
    EXPECT_STREQ(gdb.getInstance(t->getDepthStencilInstance())->name, "scene [depth-stencil]");
    const u32 companion = t->getDepthStencilInstance();
    i32 id = static_cast<i32>(made.id);
    releaseTextureInstanceAndReset(id, 0);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(gdb.getInstance(companion), nullptr) << "the companion goes with it";
    // Without a pool nothing is made.
    EXPECT_FALSE(createRenderTexture(d, nullptr).ok);
    core.frame();
    core.frame();
}

} // namespace
} // namespace ks::gfx
