// Textures by name through the graphics system's texture database: BTX entries of a group's
// archive become textures through the BTX factory; damaged or foreign entries give no texture.
#include <gtest/gtest.h>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/TextureDb.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"

namespace ks::gfx {
namespace {

TEST(TextureBtxTest, BtxEntriesOfAGroupBecomeTexturesAndDamagedOnesNone) {
    if (!kivo::test::GfxCore::deviceReady()) GTEST_SKIP() << "no OpenGL 4.5 context";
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
    ASSERT_TRUE(db->setGroup(0, {arc.data(), arc.size(), {16, 32}}));
    const TextureGroupRef group{7, 0};
    const TextureGroupList groups{1, &group};
    auto request = [&](const char* name) {
        return TextureRequest{nullptr, core.pool.get(), name, 0, &groups, {0, 0}, 0};
    };

    const u32 id = findTexture(request("quad"));
    ASSERT_NE(id, kInvalidTextureId);
    const TextureDb::InstanceInfo* info = db->getInstance(id);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "quad");
    EXPECT_EQ(info->size[0], 16) << "the group's size pair";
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

    db->releaseInstance(id);
    db->releaseInstance(second);
    EXPECT_EQ(db->getInstance(id), nullptr);
}

TEST(TextureBtxTest, WithoutAGraphicsSystemNothingIsFound) {
    const TextureRequest r{nullptr, nullptr, "quad", 0, nullptr, {0, 0}, 0};
    EXPECT_EQ(findTexture(r), kInvalidTextureId);
}

} // namespace
} // namespace ks::gfx
