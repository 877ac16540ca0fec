// The shader database over archives the tool writes: groups by kind, stage and name, shaders
// under ids with the registry's variant mask, the built-in group archives and the custom-shader
// library with its packs, halves and group archives.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderLibUtil.h"
#include "shaders/ShaderTool.h"
#include "writers/ArcWriter.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::tools::Bytes;
using kivo::tools::ShaderArchiveSpec;

const ShaderArchiveSpec& spriteGroup() {
    static const ShaderArchiveSpec spec = [] {
        for (ShaderArchiveSpec& g : kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt"))
            if (g.groupName == "sprite") return g;
        throw std::runtime_error("no sprite group");
    }();
    return spec;
}

// A one-stage group: the sprite program of that stage once per key.
ShaderArchiveSpec stageGroup(const std::string& name, u8 stage, u32 mask, std::vector<u32> keys) {
    ShaderArchiveSpec g;
    g.groupName = name;
    g.flag = stage;
    g.value = mask;
    const auto& source = spriteGroup().programs[stage == 0 ? 0 : 1];
    for (u32 key : keys)
        g.programs.push_back({name + "_" + std::to_string(key), source.second});
    g.keys = std::move(keys);
    return g;
}

Bytes library(const std::vector<kivo::tools::CustomShaderSpec>& shaders) {
    return kivo::tools::customShaderLibrary("sh_misc.pac", shaders);
}

Bytes customGroup(const std::string& name, u8 stage) {
    return kivo::tools::shaderArchive(stageGroup(name, stage, 0, {0}), "KsShaderGroup");
}

class ShaderDbTest : public ::testing::Test {
protected:
    kivo::test::GfxCore core;
    ShaderDb& db = *core->getShaderDb();
};

TEST_F(ShaderDbTest, BuiltinArchivesRegisterTheirVariantsUnderKeyIdsAndDropUnknownKeyBits) {
    const Bytes vsh = kivo::tools::shaderArchive(stageGroup("vsh", 0, 0x9, {0, 1, 8, 9}));
    const Bytes fsh = kivo::tools::shaderArchive(stageGroup("fsh", 2, 0x2, {0, 2}));
    ASSERT_TRUE(loadBuiltinArchive(db, vsh.data(), vsh.size(), shader_kind_builtin));
    ASSERT_TRUE(loadBuiltinArchive(db, fsh.data(), fsh.size(), shader_kind_builtin));
    EXPECT_EQ(db.getShaderCount(0, 0), 4u);
    EXPECT_EQ(db.getShaderCount(0, 2), 2u);
    EXPECT_EQ(db.getVariantMask(0, 0), 0x9u);
    EXPECT_EQ(db.getVariantMask(0, 2), 0x2u);
    EXPECT_EQ(db.getVariantMask(1, 0), 0xFFFFFFFFu) << "a registry no archive filled";

    auto* group = static_cast<ShaderGroup*>(db.findGroup(0, "vsh", 0));
    ASSERT_NE(group, nullptr) << "built at load";
    ASSERT_EQ(group->getBuiltCount(), 4u);
    EXPECT_EQ(group->getShaderId(2), makeShaderId(0, 0, 8));
    EXPECT_EQ(group->getShaderId(2), 0x00000008u);
    EXPECT_STREQ(db.getShader(group->getShaderId(0))->getDebugName(), "vertex-builtin-0");
    EXPECT_EQ(static_cast<ShaderGroup*>(db.findGroup(0, "fsh", 2))->getShaderId(1), 0x02000002u);
    for (u32 row = 0; row < 4; ++row)
        EXPECT_EQ(db.getShader(group->getShaderId(row)), group->getProgram(row)->shader);

    // Bits the archive does not know are dropped before the look-up, in the id and the group row.
    EXPECT_EQ(db.getShader(makeShaderId(0, 0, 0x8 | 0x6)), db.getShader(makeShaderId(0, 0, 0x8)));
    EXPECT_EQ(db.getShader(makeShaderId(0, 0, 0xF0 | 0x1)), db.getShader(makeShaderId(0, 0, 0x1)));
    EXPECT_EQ(group->findRow(0x9 | 0x10), 3);
    EXPECT_EQ(db.getShader(kNoShaderId), nullptr);
    EXPECT_EQ(db.getShader(makeShaderId(0, 1, 0)), nullptr) << "nothing in the geometry stage";
    EXPECT_EQ(db.getShader(makeShaderId(5, 0, 0)), nullptr) << "a kind without registries";

    // The same bytes again register nothing new.
    EXPECT_TRUE(loadBuiltinArchive(db, vsh.data(), vsh.size(), shader_kind_builtin));
    EXPECT_EQ(db.getShaderCount(0, 0), 4u);
    EXPECT_EQ(db.findGroup(0, "vsh", 0), group);
    // Data registered once answers its first id.
    EXPECT_EQ(db.registerShader(0, 0, 1, group->getProgram(1)->shader->getData(), group->getProgram(1)->shader),
              group->getShaderId(1));
    EXPECT_EQ(db.getShaderCount(0, 0), 4u);

    // A material variant links when first drawn with, not at load.
    if (!kivo::test::GfxCore::deviceReady()) return;
    Shader& first = *group->getProgram(0)->shader;
    Shader& last = *group->getProgram(3)->shader;
    EXPECT_TRUE(first.isProgramDeferred());
    EXPECT_FALSE(first.getProgram().isReady() && first.isProgramDeferred());
    EXPECT_TRUE(first.getProgram().isReady());
    EXPECT_FALSE(first.isProgramDeferred());
    EXPECT_TRUE(last.isProgramDeferred()) << "the others wait";
}

// The material sources at their plainest and fullest keys (and the physically based half)
// compile, link and agree with their reflection on the device.
TEST_F(ShaderDbTest, MaterialVariantsBuildThroughTheDevice) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    const std::string dir = KIVO_CONTENT_SOURCE_DIR "/shaders/";
    struct Case {
        const char* file;
        u8 stage;
        u32 key;
        bool pbr;
    };
    const Case cases[] = {{"material.vert", 0, 0, false},        {"material.vert", 0, 0x4008EB, false},
                          {"material.vert", 0, 0x40, false},     {"material.frag", 2, 0, false},
                          {"material.frag", 2, 0x24011F, false}, {"material.frag", 2, 0x64011C, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " key 0x" << std::hex << c.key);
        std::ifstream in(dir + c.file);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> defines;
        if (c.pbr) defines.push_back("PBR");
        for (u32 bit = 0; bit < 32; ++bit)
            if ((c.key >> bit & 1u) != 0) defines.push_back("KEY_BIT_" + std::to_string(bit));
        ShaderArchiveSpec g;
        g.groupName = "material_probe";
        g.flag = c.stage;
        g.programs.push_back({"probe", kivo::tools::compileShaderSource(kivo::tools::withDefines(text.str(), defines),
                                                                         c.stage, c.file)});
        const Bytes arc = kivo::tools::shaderArchive(g);
        std::string error;
        ShaderGroup* group = instantiateShaderGroup(shader_kind_custom, arc.data(), arc.size(), core->getPool(),
                                                    &RenderDev::getInstance(), &error);
        ASSERT_NE(group, nullptr) << error;
        EXPECT_TRUE(group->getProgram(0)->shader->getProgram().isReady());
        releaseShaderGroup(group, 0);
    }
}

TEST_F(ShaderDbTest, ArchivesThatAreNoGroupArchivesRegisterNothing) {
    kivo::tools::ArcWriter noSarc("KsShaderArchive");
    noSarc.add("SHP", 0, "x", Bytes(64, 0));
    const Bytes junk(200, 0x5A);
    const Bytes good = kivo::tools::shaderArchive(stageGroup("vsh", 0, 1, {0, 1}));
    const Bytes cut(good.begin(), good.begin() + 40);
    const Bytes withoutSarc = noSarc.build();
    for (const Bytes* b : {&junk, &withoutSarc, &cut}) {
        EXPECT_FALSE(loadBuiltinArchive(db, b->data(), b->size(), 0));
        EXPECT_EQ(ShaderLibUtil::constructCustomShaders(db, b->data(), b->size(), 0), 0u);
    }
    EXPECT_EQ(db.getShaderCount(), 0u);
    EXPECT_EQ(db.findGroup(0, "vsh", 0), nullptr);
}

TEST_F(ShaderDbTest, TheLibraryRegistersGroupsByStageBuiltOnFirstLookUp) {
    const Bytes lib = library({
        {"copy", {{customGroup("copy", 2)}, {customGroup("copy", 0)}}},
        {"blur", {{customGroup("blur", 2)}}},
        {"copy_again", {{customGroup("copy", 2)}}}, // a name taken: the first node stays
    });
    EXPECT_EQ(ShaderLibUtil::constructCustomShaders(db, lib.data(), lib.size(), 1), 4u);
    const ShaderDb::ArchiveEntry* first = db.find(8, 2, "copy");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->group, nullptr) << "lazy: not built yet";
    EXPECT_EQ(db.getShaderCount(), 0u);

    auto* fragment = static_cast<ShaderGroup*>(db.findGroup(8, "copy", 2));
    auto* vertex = static_cast<ShaderGroup*>(db.findGroup(8, "copy", 0));
    ASSERT_NE(fragment, nullptr);
    ASSERT_NE(vertex, nullptr);
    EXPECT_NE(fragment, vertex);
    EXPECT_EQ(db.findGroup(8, "copy", 2), fragment) << "built once";
    EXPECT_EQ(db.findGroup(8, "blur", 0), nullptr) << "only in the other stage";
    EXPECT_EQ(db.findGroup(8, "copy", 1), nullptr);
    // Registry indices in order of building, per stage.
    EXPECT_EQ(fragment->getShaderId(0), 0x82000000u);
    EXPECT_EQ(vertex->getShaderId(0), 0x80000000u);
    EXPECT_EQ(static_cast<ShaderGroup*>(db.findGroup(8, "blur", 2))->getShaderId(0), 0x82000001u);
    EXPECT_EQ(db.getShader(0x82000000u), fragment->getProgram(0)->shader);
    EXPECT_STREQ(fragment->getShader(0)->getDebugName(), "fragment-custom--1");
    // The first "copy" of stage 2 is the one kept: its archive lies before the second pack's.
    EXPECT_LT(static_cast<const u8*>(first->archive), static_cast<const u8*>(db.find(8, 2, "blur")->archive));

    // A mask-0 group of one variant answers every key with row 0.
    EXPECT_EQ(fragment->findRow(0), 0);
    EXPECT_EQ(fragment->findRow(0xFFFFFFu), 0);
}

TEST_F(ShaderDbTest, ACutOrDamagedLibraryRegistersOnlyWhatIsWhole) {
    const Bytes lib =
        library({{"copy", {{customGroup("copy", 2)}, {customGroup("copy", 0)}}}, {"blur", {{customGroup("blur", 2)}}}});
    for (std::size_t n : {std::size_t{0}, std::size_t{47}, lib.size() / 3, lib.size() / 2, lib.size() - 1}) {
        kivo::test::GfxCore other;
        const Bytes cut(lib.begin(), lib.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_LT(ShaderLibUtil::constructCustomShaders(*other->getShaderDb(), cut.data(), cut.size(), 0), 3u) << n;
    }
    Bytes flipped = lib;
    for (std::size_t i = 48; i < flipped.size(); i += 97)
        flipped[i] ^= 0xFF;
    EXPECT_LE(ShaderLibUtil::constructCustomShaders(db, flipped.data(), flipped.size(), 0), 3u);
}

} // namespace
} // namespace ks::gfx
