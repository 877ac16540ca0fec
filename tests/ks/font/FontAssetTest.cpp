#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ks/font/FontAsset.h"
#include "ks/font/FontCache.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/font/GlyphTextureSupport.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/util/ShelfAllocator.h"
#include "support/RenderDevice.h"

namespace ks::text::font {
namespace {

using ks::fw::test::TestPool;

struct BitmapFixture : testing::Test {
    BitmapFixture() {
        texture = FontTexture::make(pool.get());
        BitmapFontAssetDesc d;
        d.texture = texture;
        d.pool = pool.get();
        d.lineHeight = 20;
        d.glyphWidth = 16;
        d.glyphHeight = 16;
        d.glyphCount = 3;
        asset = new (pool.get(), 16u) BitmapFontAsset(d);
        asset->addReference();
        asset->setGlyph(0, 'A', BitmapGlyph{10, 20, 12, 14, 1, 2, 13, 15});
        asset->setGlyph(1, ' ', BitmapGlyph{30, 20, 0, 0, 0, 0, 6, 15});
        asset->setGlyph(2, 'V', BitmapGlyph{50, 20, 11, 14, 0, 2, 12, 15});
        asset->addKerningPair('A', 'V', -2);
        asset->addKerningPair(' ', 'A', 3);
    }
    ~BitmapFixture() override {
        asset->releaseReference();
        texture->releaseReference();
    }
    TestPool pool;
    FontTexture* texture;
    BitmapFontAsset* asset;
};

TEST_F(BitmapFixture, SelectionScalesTheRecordAndAddsTheSpacing) {
    ASSERT_TRUE(asset->isValid());
    FontStyle style;
    style.width = 32; // twice the native width
    style.height = 0; // keeps the native height
    style.spacing[0] = 1.0f;
    style.spacing[2] = 0.5f;
    style.shadow = 1;
    asset->setStyle(style);
    EXPECT_FLOAT_EQ(asset->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(asset->getScaleY(), 1.0f);
    const GlyphMetrics m = *asset->getGlyphMetrics('A');
    EXPECT_FLOAT_EQ(m.imageWidth, 24.0f);
    EXPECT_FLOAT_EQ(m.imageHeight, 14.0f);
    EXPECT_FLOAT_EQ(m.advance, 26.0f + 1.5f);
    EXPECT_FLOAT_EQ(m.lineHeight, 20.0f);
    EXPECT_FLOAT_EQ(m.lineHeight2, 20.0f);
    EXPECT_FLOAT_EQ(m.extent, 2.0f + 24.0f + 1.5f);
    EXPECT_FLOAT_EQ(m.ascent, 15.0f);
    EXPECT_FLOAT_EQ(m.left, 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(m.top, 2.0f);
    EXPECT_EQ(m.texel[0], 10);
    EXPECT_EQ(m.texel[1], 20);
    EXPECT_EQ(m.texel[2], 12);
    EXPECT_EQ(m.texel[3], 14);
    EXPECT_EQ(m.noImage, 0);
    // The asset is in no table yet: its index bits are those of -1.
    EXPECT_EQ(asset->getGlyphKey('A')->word[0], 0u | (0xFFull << 36) | (1ull << 48));
    const GlyphMetrics space = *asset->getGlyphMetrics(' ');
    EXPECT_FLOAT_EQ(space.extent, 12.0f + 1.5f) << "a space's extent is its advance";
    EXPECT_EQ(space.noImage, 1);
    EXPECT_FLOAT_EQ(asset->getLineHeight(), 20.0f);
}

TEST_F(BitmapFixture, NoBreakSpaceIsTheSpaceInEveryQuestion) {
    const GlyphMetrics space = *asset->getGlyphMetrics(0x20);
    const GlyphKey spaceKey = *asset->getGlyphKey(0x20);
    asset->getGlyphMetrics('A');
    const GlyphMetrics nbsp = *asset->getGlyphMetrics(0xA0);
    EXPECT_EQ(std::memcmp(&space, &nbsp, sizeof(space)), 0);
    EXPECT_EQ(*asset->getGlyphKey(0xA0), spaceKey);
    EXPECT_TRUE(asset->hasGlyph(0xA0, false, false));
    EXPECT_FLOAT_EQ(asset->getKerning(0xA0, 'A').x, 3.0f);
    EXPECT_FLOAT_EQ(asset->getKerning(' ', 'A').x, 3.0f);
}

TEST_F(BitmapFixture, MissingAndExcludedCodesHaveNoGlyphAndNoKerning) {
    EXPECT_TRUE(asset->hasGlyph('A', false, true));
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, -2.0f);
    EXPECT_FALSE(asset->addKerningPair('A', 'V', 7)) << "the first value stays";
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, -2.0f);
    EXPECT_FLOAT_EQ(asset->getKerning('V', 'A').x, 0.0f);

    EXPECT_FALSE(asset->hasGlyph('Z', true, true));
    EXPECT_EQ(asset->getGlyphKey('Z')->word[0], 0xFFFFu);
    EXPECT_FLOAT_EQ(asset->getGlyphMetrics('Z')->advance, 0.0f);
    u32 cell[2] = {9, 9};
    EXPECT_FALSE(asset->renderGlyph(cell, *asset->getGlyphKey('Z'), GlyphCellLayout{}, false));

    asset->addExcludedCode('V');
    EXPECT_FALSE(asset->hasGlyph('V', false, false));
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, 0.0f);
}

TEST_F(BitmapFixture, RenderGlyphIsReadyBelowTheGlyphCountOnly) {
    u32 cell[2] = {9, 9};
    GlyphKey key;
    key.word[0] = 2;
    EXPECT_TRUE(asset->renderGlyph(cell, key, GlyphCellLayout{}, false));
    EXPECT_EQ(cell[0], 0u);
    EXPECT_EQ(cell[1], 0u);
    key.word[0] = 3; // the glyph count
    EXPECT_FALSE(asset->renderGlyph(cell, key, GlyphCellLayout{}, false));
    void* data = &cell;
    u32 count = 0;
    asset->getGlyphData(data, count);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 3u);
}

TEST_F(BitmapFixture, ABoldVariantFollowsTheStylesBoldByte) {
    FontStyle style;
    asset->setStyle(style);
    EXPECT_TRUE(asset->isEnabled()) << "a plain asset is always enabled";
    asset->setBoldVariant(true);
    asset->setStyle(style);
    EXPECT_FALSE(asset->isEnabled());
    style.bold = 1;
    asset->setStyle(style);
    EXPECT_TRUE(asset->isEnabled());
}

TEST_F(BitmapFixture, TheAssetCopiesBothBlurTables) {
    setupBlurKernels();
    BitmapFontAssetDesc d;
    d.pool = pool.get();
    d.glyphCount = 1;
    BitmapFontAsset later(d);
    for (u32 t = 0; t < 2; ++t)
        EXPECT_EQ(std::memcmp(later.getBlurTable(t), getBlurKernelTable(t), sizeof(BlurKernel) * BlurKernelCount), 0);
    // Kernel 2 of the second table was built with sigma 1.5 + sqrt(2).
    EXPECT_FLOAT_EQ(getBlurKernelSigma(2), 2.9142137f);
    EXPECT_EQ(later.getBlurTable(1)[2].radius, 2u);
}

// An asset with a set of codes and a replacement glyph that may stand in for the rest.
class FakeAsset final : public FontAsset {
public:
    FakeAsset(ks::memory::MemoryPool* pool, std::set<u32> codes, bool replacement)
        : FontAsset(pool, 0), codes(std::move(codes)), replacement(replacement) {}
    f32 getLineHeight() override { return 17.0f; }
    const GlyphMetrics* getGlyphMetrics(u32) override { return &metrics; }
    const GlyphKey* getGlyphKey(u32) override { return &key; }
    u32 getTextureId() override { return 0; }
    Kerning getKerning(u32, u32) override { return {0, 0}; }
    void getGlyphData(void*& data, u32& count) override {
        data = nullptr;
        count = 0;
    }
    bool hasGlyph(u32 code, bool allowReplacement, bool) override {
        ++questions;
        return codes.count(code) != 0 || (allowReplacement && replacement);
    }
    bool renderGlyph(u32*, const GlyphKey&, const GlyphCellLayout&, bool) override { return false; }

    std::set<u32> codes;
    bool replacement;
    int questions = 0;
    GlyphMetrics metrics{};
    GlyphKey key;
};

struct ProviderFixture : testing::Test {
    ProviderFixture() {
        FontProviderDesc d;
        d.textureCapacity = 2;
        d.fontCapacity = 4;
        d.pool = pool.get();
        provider = new (pool.get(), 16u) FontProvider(d);
        provider->addReference();
    }
    ~ProviderFixture() override { provider->releaseReference(); }
    FakeAsset* addAsset(u32 index, std::set<u32> codes, bool replacement) {
        auto* a = new (pool.get(), 16u) FakeAsset(pool.get(), std::move(codes), replacement);
        EXPECT_TRUE(provider->getAssets()->set(index, a));
        return a;
    }
    Font* addFont(u32 index) {
        auto* f = new (pool.get(), 16u) Font(pool.get());
        EXPECT_TRUE(provider->getFonts()->set(index, f));
        return f;
    }
    TestPool pool;
    FontProvider* provider;
};

TEST_F(ProviderFixture, FindFontForCodeTriesRealGlyphsThenReplacementsSkippingDisabledAssets) {
    ASSERT_TRUE(provider->isValid());
    FakeAsset* first = addAsset(0, {'a'}, true);
    FakeAsset* second = addAsset(1, {'b'}, false);
    FakeAsset* disabled = addAsset(2, {'c'}, true);
    disabled->setEnabled(false);
    Font* font = addFont(0);
    font->appendAsset(2);
    font->appendAsset(0);
    font->appendAsset(1);

    EXPECT_EQ(font->findFontForCode('b'), second) << "the second asset has the real glyph";
    EXPECT_EQ(font->findFontForCode('c'), first) << "pass 2: the first enabled asset's replacement";
    EXPECT_EQ(disabled->questions, 0) << "a disabled asset is never asked";
    EXPECT_EQ(font->findFontForCode('a'), first);

    // The one-entry cache answers a repeated code without asking anyone.
    const int asked = first->questions + second->questions;
    EXPECT_EQ(font->findFontForCode('a'), first);
    EXPECT_EQ(first->questions + second->questions, asked);

    first->replacement = false;
    font->invalidateCache();
    EXPECT_EQ(font->findFontForCode('z'), nullptr);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 17.0f) << "the first listed asset";
}

TEST_F(ProviderFixture, TablesAreBoundsCheckedAndEmptySlotsAreAbsent) {
    FontAssetDatabase& assets = *provider->getAssets();
    EXPECT_EQ(assets.getCapacity(), 4u);
    FakeAsset* a = addAsset(3, {'a'}, false);
    EXPECT_EQ(a->getDatabaseIndex(), 3);
    EXPECT_EQ(a->getDatabase(), &assets);
    EXPECT_EQ(a->getReferenceCount(), 1);
    auto* outside = new (pool.get(), 16u) FakeAsset(pool.get(), {}, false);
    outside->addReference();
    EXPECT_FALSE(assets.set(4, outside));
    EXPECT_EQ(outside->getReferenceCount(), 1) << "nothing taken";
    EXPECT_EQ(outside->getDatabaseIndex(), -1);
    outside->releaseReference();
    EXPECT_EQ(assets.get(4), nullptr);
    EXPECT_EQ(assets.get(0xFFFFFFFF), nullptr);

    // A font listing an index past the table or an empty slot finds nothing there.
    Font* font = addFont(1);
    font->appendAsset(9);
    font->appendAsset(1);
    font->appendAsset(3);
    EXPECT_EQ(font->getAsset(0), nullptr);
    EXPECT_EQ(font->getAsset(7), nullptr);
    EXPECT_EQ(font->findFontForCode('a'), a);
    EXPECT_FLOAT_EQ(font->getLineHeight(), 0.0f) << "the first listed asset is absent";

    // A reserve no larger than the capacity keeps every entry.
    assets.reserve(2, pool.get(), 16);
    EXPECT_EQ(assets.get(3), a);

    a->addReference();
    assets.remove(3);
    EXPECT_EQ(a->getDatabaseIndex(), -1);
    EXPECT_EQ(a->getDatabase(), nullptr);
    EXPECT_EQ(font->findFontForCode('a'), nullptr) << "the cache holds only an index";
    a->releaseReference();

    Font empty(pool.get());
    EXPECT_FLOAT_EQ(empty.getLineHeight(), 0.0f);
    EXPECT_EQ(empty.findFontForCode('a'), nullptr);
}

TEST_F(ProviderFixture, ProvidersJoinAndLeaveTheList) {
    const u64 before = FontProvider::getList().size();
    FontProviderDesc d;
    d.pool = pool.get();
    auto* other = new (pool.get(), 16u) FontProvider(d);
    other->addReference();
    EXPECT_EQ(FontProvider::getList().size(), before + 1);
    EXPECT_EQ(other->getTextures()->getCapacity(), 1u) << "0 means 1";
    other->releaseReference();
    EXPECT_EQ(FontProvider::getList().size(), before);
}

GlyphKey keyOf(u32 n) {
    GlyphKey k;
    k.word[0] = n;
    return k;
}

// Over a 128 x 64 texture: with 32 x 32 partitions a grid of 4 x 2.
struct CacheFixture : testing::Test {
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(test::GlyphTextures::ready()) << "no OpenGL 4.5 context";
    }
    FontCache* make(u32 partition, u32 margin) {
        FontTexture* texture = textures.make(128, 64);
        FontCache::ConstructInfo info;
        info.texture = texture;
        info.pool = pool.get();
        info.partitionWidth = partition;
        info.partitionHeight = partition;
        info.margin = margin;
        auto* cache = new (pool.get(), 16u) FontCache(info);
        cache->addReference();
        texture->releaseReference();
        return cache;
    }
    TestPool pool;
    test::GlyphTextures textures{pool.get()};
};

TEST_F(CacheFixture, SettingsAreRaisedToTheirLeast) {
    FontCache* cache = make(4, 0);
    EXPECT_EQ(cache->getPartitionWidth(), 8u);
    EXPECT_EQ(cache->getPartitionHeight(), 8u);
    EXPECT_EQ(cache->getMargin(), 1u);
    EXPECT_EQ(cache->getPartitionCount(), 16u * 8u);
    EXPECT_TRUE(cache->isValid());
    const u64 listed = FontCache::getList().size();
    cache->releaseReference();
    EXPECT_EQ(FontCache::getList().size(), listed - 1);
}

TEST_F(CacheFixture, AGlyphWiderThanOnePartitionTakesTwo) {
    FontCache* cache = make(32, 1);
    FontCache::Partition* wide = cache->acquire(keyOf(1), 33, 20);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->x, 0);
    EXPECT_EQ(wide->y, 0);
    EXPECT_EQ(wide->state, u32(FontCache::UsedThisFrame));
    EXPECT_EQ(wide->useCount, 1u);
    EXPECT_EQ(cache->getShelves()->getRowLists()[0].used, 2u);
    FontCache::Partition* next = cache->acquire(keyOf(2), 32, 32);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->x, 64) << "after the two cells";
    EXPECT_EQ(cache->find(keyOf(1)), wide);
    EXPECT_EQ(cache->find(keyOf(3)), nullptr);
    EXPECT_EQ(cache->acquire(keyOf(4), 129, 8), nullptr) << "wider than the texture";
    cache->releaseReference();
}

TEST_F(CacheFixture, AnEmptyGlyphTakesOneCellAndAnOversizedOneEvictsNothing) {
    FontCache* cache = make(32, 1);
    FontCache::Partition* empty = cache->acquire(keyOf(1), 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(cache->getShelves()->getRowLists()[0].used, 1u);
    cache->age();
    cache->age(); // glyph 1 idle: evictable
    EXPECT_EQ(cache->acquire(keyOf(2), 32, 129), nullptr) << "taller than the texture";
    EXPECT_EQ(cache->find(keyOf(1)), empty) << "a request that can never fit empties nothing";
    cache->releaseReference();
}

TEST_F(CacheFixture, AFullGridOfThisFramesGlyphsIsEvictableTwoFramesLater) {
    FontCache* cache = make(32, 1);
    for (u32 i = 0; i < 8; ++i)
        ASSERT_NE(cache->acquire(keyOf(i), 32, 32), nullptr) << i;
    EXPECT_EQ(cache->acquire(keyOf(100), 32, 32), nullptr) << "every glyph was used this frame";
    cache->age(); // used last frame
    EXPECT_EQ(cache->acquire(keyOf(100), 32, 32), nullptr);
    // Glyph 5 is drawn again; glyph 6 is pinned.
    cache->touch(*cache->find(keyOf(5)), false);
    cache->touch(*cache->find(keyOf(6)), true);
    cache->age(); // the rest idle; 5 used last frame
    EXPECT_EQ(cache->getPartitions()[7 - 5].state, u32(FontCache::UsedLastFrame)) << "the last is handed first";
    FontCache::Partition* fresh = cache->acquire(keyOf(100), 32, 32);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(cache->find(keyOf(0)), nullptr) << "the idle glyphs were evicted";
    EXPECT_NE(cache->find(keyOf(5)), nullptr);
    EXPECT_NE(cache->find(keyOf(6)), nullptr);
    // A pinned glyph survives any number of frames and evictions.
    for (int frame = 0; frame < 4; ++frame)
        cache->age();
    EXPECT_EQ(cache->evict(0xFFFFFFFF), 2u) << "5 and the new glyph";
    EXPECT_NE(cache->find(keyOf(6)), nullptr);
    EXPECT_EQ(cache->find(keyOf(6))->state, u32(FontCache::Pinned));
    // An idle glyph drawn again goes back into use with its place.
    FontCache::Partition* again = cache->acquire(keyOf(7), 32, 32);
    ASSERT_NE(again, nullptr);
    cache->age();
    cache->age();
    const u16 x = again->x;
    cache->touch(*again, false);
    EXPECT_EQ(again->state, u32(FontCache::UsedThisFrame));
    EXPECT_EQ(again->x, x);
    EXPECT_EQ(cache->evict(0xFFFFFFFF), 0u);
    cache->releaseReference();
}

TEST(GlyphKeyHashTest, BytesAreUnsignedAndTheSumIsFoldedOnce) {
    GlyphKey k;
    EXPECT_EQ(hashGlyphKey(k), 0u);
    k.word[0] = 0xFF; // first byte 255, the other 15 are 0
    u32 h = 255;
    for (int i = 0; i < 15; ++i)
        h *= 33u;
    EXPECT_EQ(hashGlyphKey(k), h + h / 32u);
}

} // namespace
} // namespace ks::text::font
