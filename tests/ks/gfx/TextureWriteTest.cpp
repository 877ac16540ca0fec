// Textures made from descriptions: targets, conversions and zeroed storage; the texel-write
// protocol (where each format's writes land, refusals, the texels the GPU reads back); and the
// graphics system's built-in textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/MutableTexture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/MemoryPool.h"
#include "support/RegisteredPool.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

// Holds one reference for the test's scope.
template <class T> struct Held {
    T* t;
    explicit Held(T* texture) : t(texture) { t->addReference(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { t->releaseReference(); }
    T* operator->() const { return t; }
};

class TextureWriteTest : public testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    }

    Held<MutableTexture> mutableTexture(const MutableTextureDesc& d) {
        return Held(new (pool.get(), 16u) MutableTexture(d, pool.get()));
    }

    std::vector<u8> readSlice(const TextureCore& t, u32 w, u32 h, u32 z = 0) {
        std::vector<u8> out(u64{w} * h * 4, 0xEE);
        RenderDev& dev = RenderDev::getInstance();
        EXPECT_TRUE(dev.readPixels(*t.getNvnTexture(), 0, 0, static_cast<i32>(w), static_cast<i32>(h), out.data(),
                                   out.size(), static_cast<i32>(z)));
        return out;
    }

    kivo::test::RegisteredPool pool{8u << 20, "textures"};
};

TEST_F(TextureWriteTest, CreationPicksTheTargetBySizeAndStoresConvertedFormatsAsRgba8) {
    struct Case {
        u32 width, height, depth, flags;
        TextureCore::Target target;
        u32 layers;
    };
    const Case cases[] = {
        {1, 1, 1, 0, TextureCore::Target::Target1D, 1},   {2, 1, 1, 0, TextureCore::Target::Target1D, 1},
        {1, 2, 1, 0, TextureCore::Target::Target2D, 1},   {4, 4, 2, 0, TextureCore::Target::Target3D, 2},
        {4, 4, 1, 0x80, TextureCore::Target::TargetCube, 6}, {4, 4, 3, 0x80, TextureCore::Target::TargetCube, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth << " flags " << c.flags);
        MutableTextureDesc d;
        d.width = c.width;
        d.height = c.height;
        d.depth = c.depth;
        d.flags = c.flags;
        auto t = mutableTexture(d);
        ASSERT_TRUE(t->isCreated());
        EXPECT_EQ(t->getTarget(), c.target);
        EXPECT_EQ(t->getLayerCount(), c.layers);
        EXPECT_NE(t->getTextureFlags() & TextureCoreBase::FlagWritable, 0u);
        // No pixel data: every texel of every layer reads zero.
        for (u32 z = 0; z < c.layers; ++z)
            for (u8 b : readSlice(*t.t, c.width, c.height, z))
                ASSERT_EQ(b, 0) << "layer " << z;
    }

    // R8G8B8 texels gain an opaque alpha; rows of the storage are at least 32 bytes.
    const u8 rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const u8 rows[2 * 16] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11, 12};
    MutableTextureDesc d;
    d.width = d.height = 2;
    d.format = FormatR8G8B8;
    d.initialData = rows; // the format's own pitch: 6 bytes to 16
    auto t = mutableTexture(d);
    ASSERT_TRUE(t->isCreated());
    EXPECT_EQ(t->getStorageFormat(), u32{FormatR8G8B8A8});
    EXPECT_GE(t->getPitch(), 32u);
    const std::vector<u8> out = readSlice(*t.t, 2, 2);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&out[i * 4], &rgb[i * 3], 3), 0) << "texel " << i;
        EXPECT_EQ(out[i * 4 + 3], 0xFF);
    }

    // Indices go through the palette; without one they have no colours.
    const u8 palette[4 * 4] = {0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const u8 indices[2 * 16] = {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    MutableTextureDesc p8;
    p8.width = p8.height = 2;
    p8.format = FormatP8;
    p8.initialData = indices;
    p8.paletteCount = 4;
    p8.paletteData = palette;
    auto indexed = mutableTexture(p8);
    ASSERT_TRUE(indexed->isCreated());
    EXPECT_EQ(indexed->getPalette().kind, TextureClut::KindIndex8);
    const std::vector<u8> colours = readSlice(*indexed.t, 2, 2);
    for (u32 i = 0; i < 4; ++i) {
        const u8 index = indices[(i / 2) * 16 + i % 2];
        EXPECT_EQ(std::memcmp(&colours[i * 4], &palette[index * 4], 4), 0) << "texel " << i;
    }
    p8.paletteCount = 0;
    EXPECT_FALSE(mutableTexture(p8)->isCreated());
}

TEST_F(TextureWriteTest, WritesLandWhereTheFormatSaysAndReadBackFromTheGpu) {
    // A 2 x 2 RGBA8 write at layer 1 of a two-slice texture lands pitch x 2 bytes in.
    MutableTextureDesc d;
    d.width = d.height = 2;
    d.depth = 2;
    d.flags = TextureCoreBase::Flag3D;
    auto t = mutableTexture(d);
    ASSERT_TRUE(t->isCreated());
    const TextureCore::Mapping m = t->prepareStorage();
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.data, t->getSourceData()) << "the texture's own copy";
    const u8 texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    t->writePixels(0, 0, 1, 2, 2, texels);
    const u32 pitch = t->getPitch();
    for (u32 i = 0; i < pitch * 2; ++i)
        ASSERT_EQ(m.data[i], 0) << "layer 0 byte " << i;
    EXPECT_EQ(std::memcmp(m.data + pitch * 2, texels, 8), 0);
    EXPECT_EQ(std::memcmp(m.data + pitch * 3, texels + 8, 8), 0);
    // Zero-sized and out-of-range rectangles write nothing.
    const u8 ones[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    t->writePixels(0, 0, 0, 0, 2, ones);
    t->writePixels(1, 0, 0, 2, 1, ones);
    t->writePixels(0, 0, 2, 1, 1, ones);
    for (u32 i = 0; i < pitch * 2; ++i)
        ASSERT_EQ(m.data[i], 0) << "layer 0 byte " << i;
    ASSERT_TRUE(t->createNvnTexture());
    EXPECT_FALSE(t->isOpen());
    EXPECT_EQ(t->getPitch(), pitch);
    EXPECT_EQ(readSlice(*t.t, 2, 2, 1), std::vector<u8>(texels, texels + 16));
    EXPECT_EQ(readSlice(*t.t, 2, 2, 0), std::vector<u8>(16, 0));

    // P8 stored as RGBA8 with palette kind 3: the byte 0x21 is index 1, then index 2.
    const u8 palette[4 * 4] = {0, 0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    MutableTextureDesc p;
    p.width = p.height = 2;
    p.format = FormatP8;
    p.paletteCount = 4;
    p.paletteData = palette;
    auto indexed = mutableTexture(p);
    ASSERT_TRUE(indexed->isCreated());
    indexed->getPalette().kind = TextureClut::KindIndex4;
    const TextureCore::Mapping pm = indexed->prepareStorage();
    ASSERT_TRUE(pm.ok);
    const u8 packed[2] = {0x21, 0x03};
    indexed->writePixels(0, 0, 0, 2, 2, packed);
    EXPECT_EQ(std::memcmp(pm.data, palette + 4, 4), 0);
    EXPECT_EQ(std::memcmp(pm.data + 4, palette + 8, 4), 0);
    EXPECT_EQ(std::memcmp(pm.data + indexed->getPitch() + 4, palette + 0, 4), 0) << "high nibble 0";
    ASSERT_TRUE(indexed->createNvnTexture());
    const std::vector<u8> colours = readSlice(*indexed.t, 2, 2);
    EXPECT_EQ(std::memcmp(colours.data(), palette + 4, 8), 0);
    EXPECT_EQ(std::memcmp(colours.data() + 8, palette + 12, 4), 0);

    // A texture made from data it does not own is written through a staging block.
    auto* plain = new (pool.get(), 16u) Texture();
    Held<Texture> staged(plain);
    const u8 initial[4 * 16] = {};
    ASSERT_TRUE(plain->create(0, FormatR8G8B8A8, TextureCoreBase::FlagWritable, 0, 4, 4, 1, initial, pool.get()));
    const TextureCore::Mapping sm = plain->prepareStorage();
    ASSERT_TRUE(sm.ok);
    EXPECT_NE(sm.data, initial);
    EXPECT_GE(plain->getPitch(), 32u);
    const u8 red[4] = {255, 0, 0, 255};
    plain->writePixels(3, 2, 0, 1, 1, red);
    ASSERT_TRUE(plain->createNvnTexture());
    const std::vector<u8> back = readSlice(*plain, 4, 4);
    EXPECT_EQ(std::memcmp(&back[(2 * 4 + 3) * 4], red, 4), 0);
    EXPECT_EQ(back[0], 0);
}

TEST_F(TextureWriteTest, WritesNeedTheWritableFlagAndOneLevel) {
    auto* plain = new (pool.get(), 16u) Texture();
    Held<Texture> held(plain);
    ASSERT_TRUE(plain->create(0, FormatR8G8B8A8, 0, 0, 2, 2, 1, nullptr, pool.get()));
    EXPECT_FALSE(plain->prepareStorage().ok);
    const u8 texels[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    plain->writePixels(0, 0, 0, 2, 2, texels);
    EXPECT_FALSE(plain->createNvnTexture());
    for (u32 i = 0; i < 16; ++i)
        ASSERT_EQ(plain->getSourceData()[i], 0) << "nothing written";
    EXPECT_EQ(readSlice(*plain, 2, 2), std::vector<u8>(16, 0));

    MutableTextureDesc d;
    d.width = d.height = 4;
    d.levelCountMinus1 = 1;
    auto mipped = mutableTexture(d);
    ASSERT_TRUE(mipped->isCreated());
    EXPECT_EQ(mipped->getLevelCount(), 2u);
    EXPECT_FALSE(mipped->prepareStorage().ok);

    // fill sets the whole CPU copy; the next write protocol run uploads it.
    MutableTextureDesc f;
    f.width = f.height = 2;
    auto filled = mutableTexture(f);
    filled->fill(0x5A);
    ASSERT_TRUE(filled->prepareStorage().ok);
    ASSERT_TRUE(filled->createNvnTexture());
    EXPECT_EQ(readSlice(*filled.t, 2, 2), std::vector<u8>(16, 0x5A));
}

TEST(BuiltinTextureTest, TheGraphicsSystemMakesTheTwelveBuiltInTextures) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    const BuiltinTextureManager* manager = core->getBuiltinTextureManager();
    ASSERT_NE(manager, nullptr);
    TextureDb* db = core->getTextureDb();
    auto textureOf = [&](u32 index) {
        const i32 id = manager->getTextureId(index);
        EXPECT_NE(id, -1) << index;
        return dynamic_cast<MutableTexture*>(db->findInstanceTexture(static_cast<u32>(id)));
    };
    struct Case {
        u32 index;
        const char* name;
        u8 texel[4];
        TextureCore::Target target;
        u32 layers;
    };
    const Case cases[] = {
        {0, "white", {0xFF, 0xFF, 0xFF, 0xFF}, TextureCore::Target::Target2D, 1},
        {3, "normalmap_default", {0xFF, 0x80, 0x80, 0xFF}, TextureCore::Target::Target2D, 1},
        {5, "transparencyBlack", {0, 0, 0, 0}, TextureCore::Target::Target2D, 1},
        {6, "environmentCube_default", {0x80, 0x80, 0x80, 0xFF}, TextureCore::Target::TargetCube, 6},
        {7, "3d_white", {0xFF, 0xFF, 0xFF, 0xFF}, TextureCore::Target::Target3D, 2},
        {10, "3d_transparencyWhite", {0xFF, 0xFF, 0xFF, 0}, TextureCore::Target::Target2D, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MutableTexture* t = textureOf(c.index);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getTarget(), c.target);
        EXPECT_EQ(t->getLayerCount(), c.layers);
        EXPECT_EQ(manager->findTextureId(c.name), manager->getTextureId(c.index));
        const std::string registered = std::string("_builtin_") + c.name;
        EXPECT_STREQ(db->getInstance(static_cast<u32>(manager->getTextureId(c.index)))->name, registered.c_str());
        for (u32 z = 0; z < c.layers; ++z) {
            std::vector<u8> out(16, 0xEE);
            ASSERT_TRUE(RenderDev::getInstance().readPixels(*t->getNvnTexture(), 0, 0, 2, 2, out.data(), out.size(),
                                                            static_cast<i32>(z)));
            for (u32 i = 0; i < 4; ++i)
                EXPECT_EQ(std::memcmp(&out[i * 4], c.texel, 4), 0) << "layer " << z << " texel " << i;
        }
    }
    std::vector<i32> ids;
    for (u32 i = 0; i < BuiltinTextureManager::Count; ++i)
        ids.push_back(manager->getTextureId(i));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "twelve textures";
    EXPECT_EQ(manager->getTextureId(BuiltinTextureManager::Count), -1);
    EXPECT_EQ(manager->findTextureId("_builtin_white"), -1) << "the manager knows short names";
    EXPECT_EQ(db->findInstanceByName("_builtin_white"), static_cast<u32>(manager->getTextureId(0)));
    EXPECT_EQ(getBuiltinTextureId(BuiltinTextureManager::Gray), manager->getTextureId(BuiltinTextureManager::Gray));

    // The environment cube sits on unit 76.
    EXPECT_EQ(RenderDev::getInstance().getStateBlock().textureSlots[BuiltinTextureManager::EnvironmentCubeUnit],
              static_cast<const TextureCoreBase*>(textureOf(BuiltinTextureManager::EnvironmentCubeDefault)));
}

} // namespace
} // namespace ks::gfx
