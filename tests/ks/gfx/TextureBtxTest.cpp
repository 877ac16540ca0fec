// Textures by name through the graphics system's texture database: BTX entries of a group's
// archive become textures through the BTX factory; damaged or foreign entries give no texture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/TextureFormat.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

TEST(TextureBtxTest, BtxEntriesOfAGroupBecomeTexturesAndDamagedOnesNone) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    TextureDb* db = core->getTextureDb();
    ASSERT_NE(db, nullptr);
    kivo::tools::BtxSpec spec;
    spec.name = "quad";
    spec.width = 4;
    spec.height = 2;
    spec.levels = {kivo::tools::Bytes(4 * 2 * 4, 0x7F)};
    const kivo::tools::Bytes btx = kivo::tools::btxImage(spec);
    kivo::tools::Bytes cut = btx;
    cut.resize(cut.size() - 1);
    kivo::tools::ArcWriter w("menu");
    w.add("tex", 0, "quad.tex", btx);
    w.add("tex", 1, "cut.tex", cut);
    w.add("tex", 2, "text.tex", kivo::tools::Bytes{'n', 'o', 't', ' ', 'b', 't', 'x', 0});
    const kivo::tools::Bytes arc = w.build();
    const i32 group = db->addResource(arc.data(), arc.size(), false).id;
    ASSERT_NE(group, -1);
    const TextureGroupList groups{1, &group};
    auto request = [&](const char* name) {
        return TextureRequest{nullptr, core.pool.get(), name, 0, &groups, {16, 32}, 0};
    };

    const u32 id = findTexture(request("quad"));
    ASSERT_NE(id, kInvalidTextureId);
    const TextureDb::InstanceInfo* info = db->getInstance(id);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "quad");
    EXPECT_EQ(info->size[0], 16) << "the request's size pair";
    EXPECT_EQ(info->groupId, group);
    auto* texture = static_cast<Texture*>(static_cast<ks::fnd::IntrusiveRefCounter*>(info->texture));
    EXPECT_EQ(texture->getWidth(), 4u);
    EXPECT_EQ(texture->getHeight(), 2u);
    EXPECT_TRUE(texture->isValid());

    // The bytes handed in as a resource skip the search.
    ks::archive::CompressibleData held({btx.data(), btx.size()}, false, nullptr);
    TextureRequest direct = request("direct");
    direct.resource = &held;
    const u32 second = findTexture(direct);
    EXPECT_NE(second, kInvalidTextureId);
    EXPECT_NE(second, id);

    testing::internal::CaptureStderr();
    EXPECT_EQ(findTexture(request("cut")), kInvalidTextureId);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("texture \"cut\": the image data is outside the file"), std::string::npos) << log;
    EXPECT_EQ(findTexture(request("text")), kInvalidTextureId) << "no factory takes it";
    EXPECT_EQ(findTexture(request("missing")), kInvalidTextureId);

    db->unrefInstance(id);
    db->unrefInstance(second);
    EXPECT_NE(db->getInstance(id), nullptr) << "the group still holds it";
    db->releaseResource(group);
    EXPECT_EQ(db->getInstance(id), nullptr);
}

// createTextureBtx by the header and the descriptor.
TEST(TextureBtxTest, TheHeaderAndTheDescriptorDecideLevelsTargetAndSrgb) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    struct Case {
        const char* what;
        u8 flags;       // header byte 0x17
        u8 colourSpace; // header byte 6
        u32 requestFlags;
        u8 maxLevel;
        bool srgb;
        bool cube;
        u32 levels;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0xFF, true, false, 2},
        {"level limit 0", 0, 0, 0, 0, true, false, 1},
        {"colour space 1", 0, 1, 0, 0xFF, false, false, 2},
        {"header bit 3", 8, 0, 0, 0xFF, false, false, 2},
        {"sRGB forbidden", 0, 0, TextureBtx::FlagNoSrgb, 0xFF, false, false, 2},
        {"cube and 3D", 5, 0, 0, 0xFF, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivo::tools::BtxSpec spec;
        spec.name = c.what;
        spec.width = spec.height = 4;
        spec.flags = c.flags;
        spec.colourSpace = c.colourSpace;
        spec.mode = 7;
        spec.wrap = 2;
        spec.minFilter = 4;
        spec.magFilter = 0;
        for (u32 face = 0; face < (c.cube ? 6u : 1u); ++face) {
            spec.levels.push_back(kivo::tools::Bytes(4 * 4 * 4, static_cast<u8>(face)));
            spec.levels.push_back(kivo::tools::Bytes(2 * 2 * 4, 9));
        }
        const kivo::tools::Bytes btx = kivo::tools::btxImage(spec);
        ks::archive::CompressibleData resource({btx.data(), btx.size()}, false, nullptr);
        ASSERT_TRUE(isBtxData(resource));
        TextureBtx* t = createTextureBtx({&resource, core.pool.get(), c.requestFlags, c.maxLevel, c.what});
        ASSERT_NE(t, nullptr);
        t->addReference();
        EXPECT_EQ((t->getTextureFlags() & TextureCoreBase::FlagSrgb) != 0, c.srgb);
        EXPECT_EQ(t->getTarget(), c.cube ? TextureCore::Target::TargetCube : TextureCore::Target::Target2D);
        EXPECT_EQ((t->getTextureFlags() & TextureCoreBase::Flag3D) != 0, false);
        EXPECT_EQ(t->getLevelCount(), c.levels);
        EXPECT_EQ(t->getModeByte(), 7);
        EXPECT_EQ(t->getSamplerDescription().minFilter, 4);
        EXPECT_EQ(t->getSamplerDescription().magFilter, 0);
        EXPECT_EQ(t->getSamplerDescription().wrap[0], 2);
        EXPECT_EQ(t->getSamplerDescription().wrap[1], 2);
        EXPECT_EQ(t->getSourceData(), nullptr) << "the bytes stay the caller's";
        t->releaseReference();
    }

    // R8G8B8 is stored as R8G8B8A8 with rows of at least 32 bytes.
    kivo::tools::BtxSpec rgb;
    rgb.name = "rgb";
    rgb.format = 1;
    rgb.width = 2;
    rgb.height = 1;
    rgb.levels = {kivo::tools::Bytes{1, 2, 3, 4, 5, 6}};
    const kivo::tools::Bytes rgbFile = kivo::tools::btxImage(rgb);
    ks::archive::CompressibleData rgbResource({rgbFile.data(), rgbFile.size()}, false, nullptr);
    TextureBtx* t = createTextureBtx({&rgbResource, core.pool.get(), 0, 0xFF, "rgb"});
    ASSERT_NE(t, nullptr);
    t->addReference();
    EXPECT_EQ(t->getStorageFormat(), 0u);
    EXPECT_GE(t->getPitch(), 32u);
    EXPECT_EQ(t->getTarget(), TextureCore::Target::Target1D) << "2 x 1";
    u8 texels[8] = {};
    ASSERT_TRUE(t->readBack(texels, sizeof texels));
    const u8 expected[8] = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
    EXPECT_EQ(std::memcmp(texels, expected, 8), 0);
    t->releaseReference();

    // P8 indices: refused without colours, converted through the ones the loader is handed.
    kivo::tools::BtxSpec p8;
    p8.name = "indexed";
    p8.format = FormatP8;
    p8.width = 2;
    p8.height = 2;
    p8.levels = {kivo::tools::Bytes{2, 0, 1, 2}};
    const kivo::tools::Bytes p8File = kivo::tools::btxImage(p8);
    ks::archive::CompressibleData bare({p8File.data(), p8File.size()}, false, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(createTextureBtx({&bare, core.pool.get(), 0, 0xFF, "bare"}), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("texture \"bare\""), std::string::npos);
    const u8 colours[3 * 4] = {0, 0, 0, 0, 200, 100, 50, 255, 10, 20, 30, 40};
    ks::archive::CompressibleData indexed({p8File.data(), p8File.size()}, false, nullptr);
    TextureBtx* p = createTextureBtx({&indexed, core.pool.get(), 0, 0xFF, "indexed", colours, 3, FormatR8G8B8A8});
    ASSERT_NE(p, nullptr);
    p->addReference();
    EXPECT_EQ(p->getStorageFormat(), static_cast<u32>(FormatR8G8B8A8));
    u8 read[16] = {};
    ASSERT_TRUE(p->readBack(read, sizeof read));
    const u8 byIndex[4] = {2, 0, 1, 2};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(read + 4 * i, colours + 4 * byIndex[i], 4), 0) << "texel " << i;
    p->releaseReference();

    // Versions and damaged files.
    struct Bad {
        const char* what;
        u64 keep; // bytes kept, 0: all
        u16 version;
        const char* message;
    };
    const Bad bad[] = {
        {"version 0x104", 0, 0x104, nullptr},
        {"cut", 0x50, 0x103, "the image data is outside the file"},
        {"header only", 0x20, 0x103, "shorter than a BTX header"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        rgb.version = b.version;
        kivo::tools::Bytes file = kivo::tools::btxImage(rgb);
        if (b.keep != 0) file.resize(b.keep);
        ks::archive::CompressibleData r({file.data(), file.size()}, false, nullptr);
        EXPECT_EQ(isBtxData(r), b.message != nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(createTextureBtx({&r, core.pool.get(), 0, 0xFF, b.what}), nullptr);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(std::string("texture \"") + b.what + "\""), std::string::npos) << log;
        if (b.message != nullptr) {
            EXPECT_NE(log.find(b.message), std::string::npos) << log;
        }
    }
}

TEST(TextureBtxTest, WithoutAGraphicsSystemNothingIsFound) {
    const TextureRequest r{nullptr, nullptr, "quad", 0, nullptr, {0, 0}, 0};
    EXPECT_EQ(findTexture(r), kInvalidTextureId);
}

} // namespace
} // namespace ks::gfx
