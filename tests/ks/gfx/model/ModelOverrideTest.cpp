#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"
#include "support/ContentShaderGroups.h"
#include "ks/util/LittleEndian.h"
#include "writers/ModelWriter.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::gfx;
using kivo::test::GfxCore;
using kivo::tools::Bytes;
using kivo::tools::ModelOverrideSpec;
using kivo::tools::ModelSpec;

// Two nodes, the second with a draw unit; one material.
ModelSpec spec() {
    ModelSpec s;
    s.name = "over";
    for (const char* name : {"bare", "body"}) {
        kivo::tools::ModelNodeSpec n;
        n.name = name;
        s.nodes.push_back(n);
    }
    kivo::tools::ModelMaterialSpec m;
    m.name = "coat";
    s.materials.push_back(m);
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    s.draws = {{1, 0, 0}};
    return s;
}

// A 4 x 4 texture of one grey.
kivo::tools::ModelTextureSpec flatTexture(const char* name, u8 grey) {
    kivo::tools::ModelTextureSpec t;
    t.name = name;
    t.width = t.height = 4;
    t.rgba.assign(64, grey);
    return t;
}

class ModelOverrideTest : public ::testing::Test {
protected:
    GfxCore core;
    Model* make(const ModelSpec& s) {
        const Bytes bytes = kivo::tools::modelArchive(s);
        held = bytes;
        ModelCreateDesc d;
        d.resource = held.data();
        d.resourceSize = held.size();
        d.name = "over";
        d.pool = core.pool.get();
        return Model::createAndSetup(d, -1);
    }
    Model* withOverride(const ModelOverrideSpec& o) {
        ModelSpec s = spec();
        s.override = o;
        return make(s);
    }
    Bytes held;
};

TEST_F(ModelOverrideTest, ABlockThatIsNotMadChangesNothing) {
    ModelSpec s = spec();
    ModelOverrideSpec o;
    o.hasFlags = true;
    o.flagMask = 0x2;
    o.flagValue = 0x2;
    s.overrides = kivo::tools::modelOverrideBlock(o);
    s.overrides[0] = 'x';
    Model* m = make(s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getOverrideCount(), 0u);
    EXPECT_EQ(m->getFlags() & ModelCastsShadow, 0u);
    releaseModel(m, 0);
}

TEST_F(ModelOverrideTest, ModelFlagSectionWritesItsFlagsInTableOrder) {
    struct Case {
        u32 mask, value;
        u32 before; // flags forced before the set-up applies the block
        u32 set, clear;
    } const cases[] = {
        {0x1, 0x1, 0, ModelSortByDistance | ModelListSorting, 0},
        {0x1, 0x0, ModelSortByDistance | ModelListSorting, ModelListSorting, ModelSortByDistance},
        {0x9, 0x1, 0, ModelSortByDistance | ModelListSorting, 0}, // bit 3 clears, bit 0 sets again
        {0x30, 0x10, ModelUnitBounds, ModelCullByBounds, ModelUnitBounds},
        {0x6, 0x6, 0, ModelCastsShadow | ModelScreenTexture, 0},
    };
    for (const Case& c : cases) {
        ModelOverrideSpec o;
        o.hasFlags = true;
        o.flagMask = c.mask;
        o.flagValue = c.value;
        Model* m = withOverride(o);
        ASSERT_NE(m, nullptr);
        // Re-apply over the chosen starting flags.
        m->flags = (m->flags & ~(ModelSortByDistance | ModelListSorting | ModelUnitBounds)) | c.before;
        const Bytes block = kivo::tools::modelOverrideBlock(o);
        m->applyOverrides(block.data(), block.size());
        EXPECT_EQ(m->flags & c.set, c.set) << std::hex << c.mask << " " << c.value;
        EXPECT_EQ(m->flags & c.clear, 0u) << std::hex << c.mask << " " << c.value;
        releaseModel(m, 0);
    }
}

TEST_F(ModelOverrideTest, NodeRecordsSetPriorityStencilAndFadesOnlyWhereADrawUnitIs) {
    ModelOverrideSpec o;
    kivo::tools::ModelOverrideNodeSpec bare, body;
    bare.name = "bare";
    bare.maskA = 0xC; // fades, but the node has no draw unit
    bare.farFade = 50;
    bare.maskB = 4;   // stencil without compare or operation bytes
    bare.value = 4;
    bare.stencil[0] = 3;
    body.name = "body";
    body.maskA = 0xC | 0x2 | 0x60;
    body.farFade = 40;
    body.nearFade = 2;
    body.priority = 90;
    body.maskB = 4;
    const u8 stencil[5] = {5, 7, 1, 2, 3};
    std::copy(stencil, stencil + 5, body.stencil);
    kivo::tools::ModelOverrideNodeSpec ghost;
    ghost.name = "ghost"; // no such node: skipped
    ghost.maskA = 2;
    o.nodes = {bare, body, ghost};
    Model* m = withOverride(o);
    ASSERT_NE(m, nullptr);
    const mdl::Node& b = *m->getNode(0);
    EXPECT_EQ(b.flags & 0xC00u, 0u);
    EXPECT_EQ(b.stencil.test, 1);
    EXPECT_EQ(b.stencil.function, 1);
    EXPECT_EQ(b.stencil.reference, 0);
    EXPECT_EQ(b.stencil.fail, 0);
    const mdl::Node& n = *m->getNode(1);
    EXPECT_EQ(n.flags & 0xC00u, 0xC00u);
    EXPECT_EQ(m->getDrawUnit(0)->farFade, 40.0f);
    EXPECT_EQ(m->getDrawUnit(0)->nearFade, 2.0f);
    EXPECT_EQ(n.drawPriority, 90);
    EXPECT_EQ(n.stencil.test, 0);
    EXPECT_EQ(n.stencil.function, 5);
    EXPECT_EQ(n.stencil.reference, 7);
    EXPECT_EQ(n.stencil.depthFail, 2);
    EXPECT_EQ(n.stencil.pass, 3);
    releaseModel(m, 0);
}

TEST_F(ModelOverrideTest, MaterialRecordsRewriteAlphaAndPackTheirColour) {
    struct Case {
        f32 colour[4];
        u32 packed;
    } const cases[] = {{{1.5f, -0.2f, 0.5f, 1.0f}, 0xFF8000FFu}, {{0, 0, 0, 0}, 0}};
    for (const Case& c : cases) {
        ModelOverrideSpec o;
        kivo::tools::ModelOverrideMaterialSpec coat;
        coat.name = "coat";
        coat.flagsB = 2;
        std::copy(c.colour, c.colour + 4, coat.colour);
        coat.alphaFunction = 3; // not taken: no alpha bits
        coat.alphaReference = 9;
        o.materials = {coat};
        Model* m = withOverride(o);
        ASSERT_NE(m, nullptr);
        const mdl::Material& mat = *m->getMaterial(0);
        EXPECT_EQ(mat.packedColour, c.packed);
        EXPECT_EQ(mat.alpha.function, 6);
        EXPECT_EQ(mat.alpha.reference, 127);
        EXPECT_EQ(mat.alpha.alphaToCoverage, 1);
        EXPECT_EQ(mat.alpha.test, 0);
        releaseModel(m, 0);
    }
}

TEST_F(ModelOverrideTest, SamplersOfUnit52KeepTheirWrapAndShadowCastIdsCount) {
    ModelSpec s = spec();
    s.textures.push_back(flatTexture("tile", 90));
    kivo::tools::ModelMaterialSpec second;
    second.name = "lining";
    s.materials.push_back(second);
    kivo::tools::ModelOverrideMaterialSpec coat, lining, plain;
    coat.name = "coat";
    kivo::tools::ModelOverrideSamplerSpec keep;
    keep.unit = 52;
    keep.texture = "tile";
    keep.flags = 1;
    keep.wrap = 0x0202;
    coat.samplers = {keep};
    // Shadow-cast ids: only records with shader records take them.
    kivo::tools::ModelOverrideShaderSpec shader;
    shader.program = "custom";
    shader.stage = 2;
    lining.name = "lining";
    lining.value = 0x80;
    lining.shaders = {shader};
    plain.name = "coat";
    plain.value = 0x80;
    s.override.materials = {coat, lining, plain};
    Model* m = make(s);
    ASSERT_NE(m, nullptr);
    const mdl::Material& c = *m->getMaterial(0);
    if (GfxCore::deviceReady()) {
        EXPECT_NE(c.textures[0].textureId, -1);
        EXPECT_EQ(c.textures[0].sampler.wrapS, 1);
        EXPECT_EQ(c.textures[0].sampler.wrapT, 1);
    }
    EXPECT_EQ(c.shadowCastId, 0u) << "no shader record: no id";
    const u32 first = m->getMaterial(1)->shadowCastId;
    EXPECT_GE(first, 2u);
    Model* again = make(s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getMaterial(1)->shadowCastId, first + 1);
    releaseModel(again, 0);
    releaseModel(m, 0);
}

// A material record with shader records makes the material's custom shader of its programs:
// the shadow-cast id reaches "sShadowCastId", parameters set the uniforms they name (unknown
// names are skipped) and sampler records of other kinds bind the shader's samplers.
TEST_F(ModelOverrideTest, ShaderRecordsMakeTheCustomShaderWithItsValues) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GfxCore::deviceReady()) << "no render device";
    kivo::tools::ShaderArchiveSpec group;
    group.groupName = "coat_fs";
    group.programs.push_back(
        {"coat_fs", kivo::tools::compileShaderSource(
                        "#version 450\n"
                        "layout(std140, binding = 3) uniform cbCoat { ivec4 sShadowCastId; vec4 vTint; };\n"
                        "layout(binding = 3) uniform sampler2D tEms;\n"
                        "layout(location = 0) out vec4 outColor;\n"
                        "void main() { outColor = texture(tEms, vec2(0.5)) * vTint * float(sShadowCastId.x); }\n",
                        2, "coat.frag")});
    const std::vector<Bytes> archives = kivo::test::StageArchives(group);
    ASSERT_TRUE(kivo::test::RegisterShaderArchives(*core->getShaderDb(), archives));
    ModelSpec s = spec();
    s.textures.push_back(flatTexture("glow", 200));
    kivo::tools::ModelOverrideShaderSpec shader;
    shader.program = "coat_fs";
    shader.stage = 2;
    const f32 tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    kivo::tools::ModelOverrideParameterSpec p;
    p.uniform = "vTint";
    p.value.assign(reinterpret_cast<const u8*>(tint), reinterpret_cast<const u8*>(tint) + sizeof tint);
    kivo::tools::ModelOverrideParameterSpec unknown = p;
    unknown.uniform = "vNoSuchValue";
    shader.parameters = {unknown, p};
    kivo::tools::ModelOverrideSamplerSpec emission;
    emission.texture = "glow";
    emission.kind = mdl::Material::KindEmission;
    shader.samplers = {emission};
    kivo::tools::ModelOverrideMaterialSpec coat;
    coat.name = "coat";
    coat.value = 0x80;
    coat.shaders = {shader};
    s.override.materials = {coat};
    Model* m = make(s);
    ASSERT_NE(m, nullptr);
    mdl::Material& c = *m->getMaterial(0);
    mdl::MaterialShader* custom = c.getShader();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->getKind(), 8u);
    EXPECT_FALSE(custom->hasVariant(0));
    ASSERT_TRUE(custom->hasVariant(2));
    EXPECT_STREQ(custom->getGroupName(2), "coat_fs");
    const ShaderSymbolManager* values = custom->getInstance().getSymbolManager(ShaderInstance::StageFragment);
    ASSERT_NE(values, nullptr);
    ASSERT_GE(custom->getShadowCastIndex(), 0);
    i32 id = 0;
    std::memcpy(&id, values->getUniform(static_cast<u32>(custom->getShadowCastIndex()))->value, sizeof id);
    EXPECT_EQ(id, static_cast<i32>(c.shadowCastId));
    EXPECT_GE(id, 2);
    const ShaderSymbolManager::Uniform* v = values->getUniform(FindNameInHashTable(values, "vTint"));
    ASSERT_NE(v, nullptr);
    f32 got[4] = {};
    std::memcpy(got, v->value, sizeof got);
    EXPECT_FLOAT_EQ(got[1], 0.5f);
    EXPECT_NE(c.textureKinds & (1u << mdl::Material::KindEmission), 0u);
    bool bound = false;
    for (u32 i = 0; i < values->getSamplerCount(); ++i)
        bound |= std::strcmp(values->getSampler(i)->name, "tEms") == 0 && values->getSampler(i)->texture != 0xFFFFFFFFu;
    EXPECT_TRUE(bound);
    releaseModel(m, 0);
}

TEST_F(ModelOverrideTest, NodeIdListsAndDamagedSectionsStayInsideTheBlock) {
    ModelOverrideSpec o;
    o.lists = {{7, {1, 0}}, {9, {}}};
    Model* m = withOverride(o);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->getNodeIdContainer(), nullptr);
    const ModelNodeIDContainer::List* l = m->getNodeIdContainer()->find(7);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->ids[0], 1);
    EXPECT_EQ(l->ids[1], 0);
    releaseModel(m, 0);

    // Counts far past the records and offsets past the end are read no further than the block.
    ModelOverrideSpec nodes;
    kivo::tools::ModelOverrideNodeSpec body;
    body.name = "body";
    body.maskA = 2;
    body.priority = 5;
    nodes.nodes = {body};
    Bytes block = kivo::tools::modelOverrideBlock(nodes);
    ks::util::storeLE16(block.data() + 8, 0xFFFF);
    ks::util::storeLE16(block.data() + 0xC, 3);
    ks::util::storeLE32(block.data() + 0x20, static_cast<u32>(block.size() - 4));
    ModelSpec s = spec();
    s.overrides = block;
    Model* damaged = make(s);
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->getNode(1)->drawPriority, 5);
    EXPECT_EQ(damaged->getNodeIdContainer(), nullptr);
    releaseModel(damaged, 0);
}

} // namespace
