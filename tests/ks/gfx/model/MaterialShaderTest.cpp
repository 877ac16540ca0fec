#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"
#include "support/ContentShaderGroups.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::gfx;
using kivo::test::GfxCore;

class MaterialShaderTest : public ::testing::Test {
protected:
    GfxCore core;
    std::deque<std::vector<kivo::tools::Bytes>> archives;

    // A custom fragment group "cast_fs" with the emission and specular samplers and the
    // shadow-cast id.
    void registerCastGroup() {
        kivo::tools::ShaderArchiveSpec spec;
        spec.groupName = "cast_fs";
        spec.programs.push_back(
            {"cast_fs", kivo::tools::compileShaderSource(
                            "#version 450\n"
                            "layout(std140, binding = 3) uniform cbCast { ivec4 sShadowCastId; };\n"
                            "layout(binding = 3) uniform sampler2D tEms;\n"
                            "layout(binding = 4) uniform sampler2D tSpc;\n"
                            "layout(location = 0) out vec4 outColor;\n"
                            "void main() { outColor = texture(tEms, vec2(0.5)) * texture(tSpc, vec2(0.5)) *"
                            " float(sShadowCastId.x); }\n",
                            2, "cast.frag")});
        archives.push_back(kivo::test::StageArchives(spec));
        ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives.back()));
    }
    static u32 samplerTexture(mdl::MaterialShader& s, const char* name) {
        const ShaderSymbolManager* m = s.getInstance().getSymbolManager(ShaderInstance::StageFragment);
        for (u32 i = 0; m != nullptr && i < m->getSamplerCount(); ++i)
            if (std::strcmp(m->getSampler(i)->name, name) == 0) return m->getSampler(i)->texture;
        return 0xFFFFFFFFu;
    }
};

// Type 8 makes no shader; a later built-in type keeps a shader the material has and sets the
// default samplers on it again each time.
TEST_F(MaterialShaderTest, ShaderTypesMakeOneShaderAndResetItsDefaultTextures) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    registerCastGroup();
    mdl::Material none;
    none.pool = core.pool.get();
    none.setShaderType(mdl::Material::ShaderTypeNone);
    EXPECT_EQ(none.getShader(), nullptr);
    none.setCustomShader(8, nullptr, nullptr);
    EXPECT_EQ(none.getShader(), nullptr);

    mdl::Material m;
    m.pool = core.pool.get();
    m.setCustomShader(8, nullptr, "cast_fs");
    mdl::MaterialShader* shader = m.getShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->hasVariant(0));
    ASSERT_TRUE(shader->hasVariant(2));
    const u32 white = static_cast<u32>(getBuiltinTextureId(0)), black = static_cast<u32>(getBuiltinTextureId(1));
    ASSERT_NE(white, black);
    m.setShaderType(0);
    EXPECT_EQ(m.getShader(), shader);
    EXPECT_EQ(samplerTexture(*shader, "tEms"), black);
    EXPECT_EQ(samplerTexture(*shader, "tSpc"), white);
    // Another texture on the emission sampler goes back to black with the next call.
    EXPECT_GE(m.setTexture(2, nullptr, mdl::Material::KindEmission, static_cast<i32>(white), 0), 0);
    EXPECT_EQ(samplerTexture(*shader, "tEms"), white);
    EXPECT_NE(m.textureKinds & (1u << mdl::Material::KindEmission), 0u);
    m.setShaderType(0);
    EXPECT_EQ(m.getShader(), shader);
    EXPECT_EQ(samplerTexture(*shader, "tEms"), black);
    // An unknown sampler is ignored.
    EXPECT_EQ(shader->setTexture(2, "tNone", static_cast<i32>(white)), -1);
}

// The shadow-cast id set before variant 2 has a group is written into "sShadowCastId" once one
// is bound.
TEST_F(MaterialShaderTest, AShadowCastIdWaitsForTheVariantTwoGroup) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    registerCastGroup();
    mdl::MaterialShader* s = mdl::MaterialShader::create(core.pool.get(), 8, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    s->addReference();
    s->setShadowCastId(7);
    EXPECT_EQ(s->getShadowCastIndex(), -1);
    s->setVariant(2, findShaderGroup(core->getShaderDb(), 8, "cast_fs", ShaderInstance::StageFragment));
    ASSERT_GE(s->getShadowCastIndex(), 0);
    const ShaderSymbolManager* m = s->getInstance().getSymbolManager(ShaderInstance::StageFragment);
    const ShaderSymbolManager::Uniform* u = m->getUniform(static_cast<u32>(s->getShadowCastIndex()));
    ASSERT_NE(u, nullptr);
    ASSERT_NE(u->value, nullptr);
    i32 written = 0;
    std::memcpy(&written, u->value, sizeof written);
    EXPECT_EQ(written, 7);
    const i32 eight[4] = {8, 0, 0, 0};
    s->setUniformByName(2, "sShadowCastId", eight);
    std::memcpy(&written, u->value, sizeof written);
    EXPECT_EQ(written, 8);
    s->setUniformByName(2, "sNoSuchUniform", eight); // ignored
    s->releaseReference();
}

// Kind-1 textures go into the material's own slots: the slot count counts the filled ones.
TEST_F(MaterialShaderTest, SlotTexturesGiveTheSlotCount) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    const i32 white = getBuiltinTextureId(0);
    struct Case {
        bool slot0, slot1;
        u32 count;
    } const cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 1}, {true, true, 2}};
    for (const Case& c : cases) {
        mdl::Material m;
        m.pool = core.pool.get();
        if (c.slot0) {
            EXPECT_EQ(m.setTexture(0, nullptr, mdl::Material::KindSlot, white, 0), white);
        }
        if (c.slot1) {
            EXPECT_EQ(m.setTexture(0, nullptr, mdl::Material::KindSlot, white, 1), white);
        }
        EXPECT_EQ(m.getTextureSlotCount(), c.count);
        // Built-in textures are not the material's to release.
        m.ownedSlots = 0;
    }
    // Sampler kinds need a shader.
    mdl::Material bare;
    EXPECT_EQ(bare.setTexture(2, nullptr, mdl::Material::KindSpecular, white, 0), -1);
}

} // namespace
