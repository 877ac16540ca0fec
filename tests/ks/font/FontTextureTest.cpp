#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ks/font/FontTexture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/font/GlyphTextureSupport.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/thread/JobProcessor.h"
#include "support/RenderDevice.h"

namespace ks::text::font::test {
namespace {

using ks::fw::test::TestPool;

struct FontTextureTest : testing::Test {
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GlyphTextures::ready()) << "no OpenGL 4.5 context";
        processor.initialize(pool.get(), "TextModule Job", 128, 2, 16, 6, 0x10000);
    }
    void TearDown() override { processor.finalize(); }

    ImageJob* job(FontTexture* t, GlyphRect r, std::vector<std::pair<u32, u8>> fills) {
        auto* j = new (pool.get(), 16u) ImageJob(pool.get(), t, r, std::move(fills));
        t->addPending(j);
        return j;
    }
    // Every texel of the buffer: the job's inside each rectangle, 0 elsewhere.
    void expectTexels(FontTexture& t, u32 kind, u32 buffer, const std::vector<std::pair<GlyphRect, u8>>& glyphs) {
        std::vector<u8> want(u64(t.getWidth()) * t.getHeight(), 0);
        for (const auto& [r, value] : glyphs)
            for (u32 y = 0; y < r.height; ++y)
                for (u32 x = 0; x < r.width; ++x)
                    want[u64(r.y + y) * t.getWidth() + r.x + x] = ImageJob::texel(value, r, x, y);
        EXPECT_EQ(textures.read(t, kind, buffer), want) << "kind " << kind << " buffer " << buffer;
    }

    TestPool pool{16u << 20, "font-texture"};
    GlyphTextures textures{pool.get()};
    ks::thread::JobProcessor processor;
};

TEST_F(FontTextureTest, OneBufferPerKindWritesStraightIntoTheTexture) {
    FontTexture* t = textures.make(64, 32, 1, false, true);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->hasOutlineTexture());
    EXPECT_TRUE(t->hasShadowTexture());
    EXPECT_EQ(t->getPlane(FontTextureFace).staging, nullptr);
    const GlyphRect a{1, 2, 9, 7}, b{40, 10, 20, 22}, flat{5, 20, 8, 0};
    job(t, a, {{FontTextureFace, 10}, {FontTextureOutline, 99}});
    job(t, b, {{FontTextureFace, 50}, {FontTextureShadow, 70}});
    job(t, flat, {{FontTextureFace, 90}});
    for (int i = 0; i < 6; ++i) // enough to give every slice a share
        job(t, GlyphRect{static_cast<u16>(2 * i), 30, 2, 2}, {{FontTextureFace, static_cast<u8>(100 + i)}});
    EXPECT_EQ(t->update(processor), 0b101u) << "face and shadow; the outline has no texture";
    EXPECT_EQ(t->getPendingCount(), 0u);
    std::vector<std::pair<GlyphRect, u8>> faces{{a, 10}, {b, 50}};
    for (int i = 0; i < 6; ++i)
        faces.push_back({GlyphRect{static_cast<u16>(2 * i), 30, 2, 2}, static_cast<u8>(100 + i)});
    expectTexels(*t, FontTextureFace, 0, faces);
    expectTexels(*t, FontTextureShadow, 0, {{b, 70}});
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[0].count, 0u) << "no rectangles without a second buffer";
    EXPECT_EQ(t->getPlane(FontTextureFace).current, 0u);
    EXPECT_EQ(t->update(processor), 0u) << "nothing pending, nothing to refresh";
    t->releaseReference();
    EXPECT_EQ(textures.registry.findInstanceTexture(0), nullptr) << "the buffers left the registry";
}

TEST_F(FontTextureTest, EveryBufferCatchesUpWhenItBecomesCurrentAndAnEmptyUpdateStillAdvances) {
    FontTexture* t = textures.make(64, 32, 2, true, false);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->hasOutlineTexture());
    EXPECT_FALSE(t->hasShadowTexture());
    const GlyphRect r{3, 4, 11, 9};
    job(t, r, {{FontTextureFace, 20}, {FontTextureOutline, 40}});
    EXPECT_EQ(t->update(processor), 0b011u);
    expectTexels(*t, FontTextureFace, 0, {{r, 20}});
    expectTexels(*t, FontTextureOutline, 0, {{r, 40}});
    expectTexels(*t, FontTextureFace, 1, {}); // not current yet
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[1].count, 1u);
    EXPECT_EQ(t->getPlane(FontTextureFace).current, 1u);

    EXPECT_EQ(t->update(processor), 0b011u) << "the dirty current buffer is refreshed";
    expectTexels(*t, FontTextureFace, 1, {{r, 20}});
    expectTexels(*t, FontTextureOutline, 1, {{r, 40}});
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[0].count, 0u) << "every buffer clean: lists cleared";
    EXPECT_EQ(t->getPlane(FontTextureFace).dirty & 3u, 0u);
    EXPECT_EQ(t->getPlane(FontTextureFace).current, 0u);
    EXPECT_EQ(t->update(processor), 0u);
    EXPECT_EQ(t->getPlane(FontTextureFace).current, 1u) << "advanced with nothing to do";
    t->releaseReference();
}

// Two buffers and all three kinds: one staging block in three parts, one image apart; the
// textures are linear A8.
TEST_F(FontTextureTest, MultiBufferedKindsShareOneStagingBlock) {
    FontTexture* t = textures.make(64, 32, 2, true, true);
    ASSERT_NE(t, nullptr);
    const u8* face = t->getPlane(FontTextureFace).staging;
    const u8* outline = t->getPlane(FontTextureOutline).staging;
    const u8* shadow = t->getPlane(FontTextureShadow).staging;
    ASSERT_NE(face, nullptr);
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(shadow, nullptr);
    const ks::gfx::MutableTexture* texture = t->getCurrentTexture(FontTextureFace);
    ASSERT_NE(texture, nullptr);
    const u64 image = (u64(texture->getRowPitch()) * 32 + 63) & ~u64(63);
    EXPECT_EQ(outline - face, static_cast<std::ptrdiff_t>(image));
    EXPECT_EQ(shadow - outline, static_cast<std::ptrdiff_t>(image));
    EXPECT_EQ(texture->getFormatId(), 17u);
    EXPECT_NE(texture->getTextureFlags() & 0x4u, 0u);
    t->releaseReference();
}

TEST_F(FontTextureTest, AListOf2047PlusOneRectangleOverflowsToAWholeCopy) {
    FontTexture* t = textures.make(64, 64, 2);
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<GlyphRect, u8>> glyphs;
    auto add = [&](u32 i) {
        const GlyphRect r{static_cast<u16>(i % 64), static_cast<u16>(i / 64), 1, 1};
        job(t, r, {{FontTextureFace, static_cast<u8>(1 + i % 200)}});
        glyphs.push_back({r, static_cast<u8>(1 + i % 200)});
    };
    for (u32 i = 0; i < 2047; ++i)
        add(i);
    t->update(processor);
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[1].count, 2047u);
    std::vector<std::pair<GlyphRect, u8>> first = glyphs;
    add(2047);
    t->update(processor);
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[0].count, 2048u) << "2047 + 1 overflows, not 2048 listed";
    expectTexels(*t, FontTextureFace, 1, glyphs); // the whole image copied
    expectTexels(*t, FontTextureFace, 0, first);  // dirty again, not current
    t->update(processor);
    expectTexels(*t, FontTextureFace, 0, glyphs);
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[0].count, 0u) << "both buffers clean again";
    // 2048 new images in one update overflow at once.
    for (u32 i = 2048; i < 4096; ++i)
        add(i);
    t->update(processor);
    EXPECT_EQ(t->getPlane(FontTextureFace).lists[0].count, 2048u);
    expectTexels(*t, FontTextureFace, 1, glyphs);
    t->update(processor);
    expectTexels(*t, FontTextureFace, 0, glyphs);
    t->releaseReference();
}

TEST_F(FontTextureTest, AJobWhoseBufferCannotBeOpenedWaitsForTheNextUpdate) {
    TestPool storage(1u << 20, "font-storage");
    std::vector<void*> filler;
    while (void* p = storage->allocate(4096, 16))
        filler.push_back(p);
    FontTexture* t = textures.make(64, 32, 1, false, false, storage.get());
    ASSERT_NE(t, nullptr);
    const GlyphRect r{8, 8, 5, 5};
    job(t, r, {{FontTextureFace, 33}});
    EXPECT_EQ(t->update(processor), 0u);
    EXPECT_EQ(t->getPendingCount(), 1u) << "kept, not lost";
    for (void* p : filler)
        storage->free(p);
    EXPECT_EQ(t->update(processor), 1u);
    EXPECT_EQ(t->getPendingCount(), 0u);
    expectTexels(*t, FontTextureFace, 0, {{r, 33}});
    t->releaseReference();
}

TEST_F(FontTextureTest, BoundTexturesWithoutAnOutline) {
    FontTexture* made = textures.make(16, 16);
    ASSERT_NE(made, nullptr);
    const u32 face = static_cast<u32>(made->getPlane(FontTextureFace).ids[0]);
    FontTexture* bound = FontTexture::make(pool.get());
    const u32 none = 0xFFFFFFFFu;
    EXPECT_TRUE(bound->initialize(face, none, face, &textures.registry));
    EXPECT_FALSE(bound->hasOutlineTexture());
    EXPECT_TRUE(bound->hasShadowTexture());
    EXPECT_EQ(bound->getWidth(), 16u);
    EXPECT_EQ(bound->externalStorage, 0);
    const GlyphRect r{0, 0, 4, 4};
    job(bound, r, {{FontTextureFace, 5}, {FontTextureOutline, 6}});
    EXPECT_EQ(bound->update(processor), 1u) << "no outline image anywhere";
    expectTexels(*made, FontTextureFace, 0, {{r, 5}});
    bound->releaseReference();
    EXPECT_NE(textures.registry.findInstanceTexture(face), nullptr) << "a bound texture is not released";
    made->releaseReference();
}

} // namespace
} // namespace ks::text::font::test
