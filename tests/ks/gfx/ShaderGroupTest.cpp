// Shader groups from the tool's archives: instantiated with their programs, refused when the
// archive is not one, built-in symbols reading the device's state, and released through
// delayed disposal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/ShaderBuiltinSymbolTable.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/ShaderSymbolManager.h"
#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/host/HostOptions.h"
#include "shaders/ShaderTool.h"
#include "writers/ArcWriter.h"
#include "writers/BtxWriter.h"
#include "nvn/CommandBuffer.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::tools::ShaderArchiveSpec;

// The content's group list, read (and validated) once.
const std::vector<ShaderArchiveSpec>& contentGroups() {
    static const std::vector<ShaderArchiveSpec> groups =
        kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt");
    return groups;
}

const ShaderArchiveSpec& sprite() {
    static const ShaderArchiveSpec spec = [] {
        for (const ShaderArchiveSpec& g : contentGroups())
            if (g.groupName == "sprite") return g;
        throw std::runtime_error("no sprite group");
    }();
    return spec;
}

// The sprite group of one stage (0 vertex, 2 fragment), as the content builder writes it.
const ShaderArchiveSpec& spriteStage(u32 stage) {
    static const std::vector<ShaderArchiveSpec> stages = kivo::tools::shaderGroupsByStage(sprite());
    return stages[stage == 0 ? 0 : 1];
}

class ShaderGroupTest : public ::testing::Test {
protected:
    kivo::test::RegisteredPool pool{8u << 20, "gfx"};
};

TEST_F(ShaderGroupTest, AnArchiveBecomesAGroupOfItsProgramsWithBuiltinSymbols) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spriteStage(0));
    const kivo::tools::Bytes fragmentArc = kivo::tools::shaderArchive(spriteStage(2));
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), &dev, &error);
    ASSERT_NE(group, nullptr) << error;
    ShaderGroup* fragment = instantiateShaderGroup(8, fragmentArc.data(), fragmentArc.size(), pool.get(), &dev, &error);
    ASSERT_NE(fragment, nullptr) << error;
    EXPECT_STREQ(group->getName(), "sprite");
    EXPECT_EQ(group->getKind(), 8u);
    EXPECT_EQ(group->getStage(), 0u);
    EXPECT_EQ(fragment->getStage(), 2u);
    ASSERT_EQ(group->getBuiltCount(), 1u);
    ASSERT_EQ(fragment->getBuiltCount(), 1u);
    EXPECT_EQ(group->findProgram("sprite_fs"), nullptr) << "each stage is a group of its own";
    ShaderGroup::Program* vs = group->findProgram("sprite_vs");
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->shader->getStage(), ShaderProgramFile::Vertex);
    EXPECT_EQ(vs->shader->getProgram().isReady(), dev.isReady());
    const ShaderSymbol* wvp = vs->shader->findSymbol("mWVP");
    ASSERT_NE(wvp, nullptr);
    EXPECT_EQ(wvp->builtinType, 16);
    EXPECT_EQ(wvp->source, dev.getStateBlock().v.matrices[10]);
    const ShaderSymbol* colour = fragment->findProgram("sprite_fs")->shader->findSymbol("vModifierColor");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->source, dev.getStateBlock().v.vModifierColor);
    EXPECT_EQ(vs->shader->findSymbol("vTexCoordOfs")->source, dev.getStateBlock().v.vTexCoordOfs);
    group->releaseReference();
    fragment->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);

    // Both stages in one archive: the program of the other stage refuses the group, by name.
    const kivo::tools::Bytes mixed = kivo::tools::shaderArchive(sprite());
    EXPECT_EQ(instantiateShaderGroup(8, mixed.data(), mixed.size(), pool.get(), nullptr, &error), nullptr);
    EXPECT_NE(error.find("program 1 (\"sprite_fs\"): a program of stage 2 in a group of stage 0"), std::string::npos)
        << error;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ShaderGroupTest, ArchivesWithoutAGroupOrWithABadProgramAreRefused) {
    std::string error;
    kivo::tools::ArcWriter noSarc("x");
    noSarc.add("SHP", 0, "p", kivo::tools::Bytes(64, 0));
    const kivo::tools::Bytes a = noSarc.build();
    EXPECT_EQ(instantiateShaderGroup(8, a.data(), a.size(), pool.get(), nullptr, &error), nullptr);
    EXPECT_NE(error.find("\"SARC\""), std::string::npos) << error;

    kivo::tools::Bytes v = kivo::tools::shaderArchive(sprite());
    kivo::tools::putU16(v, 4, 0x0101);
    EXPECT_EQ(instantiateShaderGroup(8, v.data(), v.size(), pool.get(), nullptr, &error), nullptr);
    EXPECT_NE(error.find("version 0x0100"), std::string::npos) << error;

    // No programs: an empty group, whatever else the archive holds.
    ShaderArchiveSpec empty;
    empty.groupName = "empty";
    const kivo::tools::Bytes e = kivo::tools::shaderArchive(empty);
    ShaderGroup* group = instantiateShaderGroup(8, e.data(), e.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getProgramCount(), 0u);
    EXPECT_EQ(group->getBuiltCount(), 0u);
    group->releaseReference();

    // A program entry that is not one: refused by name, nothing kept.
    ShaderArchiveSpec broken = sprite();
    kivo::tools::ArcWriter w("sprite");
    w.add("SARC", 0, "sprite", kivo::tools::shaderGroupDescriptor(broken));
    w.add("SHP", 0, "sprite_vs", kivo::tools::Bytes(80, 0));
    const kivo::tools::Bytes b = w.build();
    EXPECT_EQ(instantiateShaderGroup(8, b.data(), b.size(), pool.get(), nullptr, &error), nullptr);
    EXPECT_NE(error.find("shader group \"sprite\", program 0 (\"sprite_vs\")"), std::string::npos) << error;
    EXPECT_EQ(pool->getAllocationCount(), 0u);

    // The variant key and size before each program: a key outside the mask, a key twice, a size
    // past the entry.
    struct Case {
        std::vector<u32> keys;
        bool cutSize;
        const char* why;
    } cases[] = {
        {{0, 2}, false, "bits outside the group's mask"},
        {{1, 1}, false, "a second program for variant key 1"},
        {{0, 1}, true, "size runs past its entry"},
    };
    for (const Case& c : cases) {
        ShaderArchiveSpec keyed = sprite();
        keyed.value = 1;
        keyed.keys = c.keys;
        kivo::tools::Bytes k = kivo::tools::shaderArchive(keyed);
        ks::archive::FoundEntry shp{};
        ASSERT_NE(
            ks::archive::findByTypeAndId(k.data(), shp, ks::archive::makeTypeTag('S', 'H', 'P', 0), 1, 0, k.size()),
            nullptr);
        if (c.cutSize)
            kivo::tools::putU32(k, static_cast<std::size_t>(static_cast<const u8*>(shp.data) - k.data()) + 4,
                                shp.size - 7);
        EXPECT_EQ(instantiateShaderGroup(8, k.data(), k.size(), pool.get(), nullptr, &error), nullptr) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
}

// Fragment programs of one block whose members are the names given, each a vec4 at its own
// offset (a name twice gives two records of one name).
kivo::tools::ShpProgram fragmentWith(std::vector<std::string> names, bool sampler) {
    kivo::tools::ShpProgram p;
    p.stage = 2;
    p.source = "#version 450\nvoid main() {}\n";
    kivo::tools::ShpBlock b;
    b.name = "cbTest";
    b.size = 16 * static_cast<i32>(names.size());
    b.bindings[1] = 0;
    b.stageWords[1] = 0x80;
    p.blocks.push_back(b);
    for (std::size_t i = 0; i < names.size(); ++i) {
        kivo::tools::ShpUniform u;
        u.name = names[i];
        u.blockIndex = 0;
        u.offset = static_cast<i32>(16 * i);
        u.type = 3;
        u.bindings[1] = 0;
        p.uniforms.push_back(u);
    }
    if (sampler) {
        kivo::tools::ShpUniform t;
        t.name = "uMask";
        t.kind = 1;
        t.type = 0xFFFF;
        t.bindings[1] = 4;
        t.flags = 1;
        p.uniforms.push_back(t);
    }
    return p;
}

TEST_F(ShaderGroupTest, TheFactoriesMakeTheShaderOfTheDescriptorsStageAndRefuseTheRest) {
    registerBuiltinShaderFactories();
    registerBuiltinShaderFactories();
    u32 factories = 0;
    for (const ShaderFactory* f = getShaderFactories(); f != nullptr; f = f->next)
        ++factories;
    EXPECT_EQ(factories, 3u) << "the built-in factories go in once";

    kivo::tools::ShpProgram geometryProgram = sprite().programs[0].second;
    geometryProgram.stage = 1;
    const kivo::tools::Bytes vertex = kivo::tools::shpProgram(sprite().programs[0].second);
    const kivo::tools::Bytes geometry = kivo::tools::shpProgram(geometryProgram);
    const kivo::tools::Bytes fragment = kivo::tools::shpProgram(sprite().programs[1].second);
    struct Case {
        const char* what;
        const kivo::tools::Bytes* program;
        u32 stage, reserved, kind, key;
        const char* debugName; // null: refused
        const char* error;
    } cases[] = {
        {"vertex", &vertex, 0, 0, 8, 0xFFFFFFFFu, "vertex-custom--1", ""},
        {"geometry", &geometry, 1, 0, 8, 0xFFFFFFFFu, "geometry-custom--1", ""},
        {"fragment", &fragment, 2, 0, 0, 5, "fragment-builtin-5", ""},
        {"a program of another stage", &fragment, 0, 0, 8, 0, nullptr, "a program of stage 2 in a group of stage 0"},
        {"a reserved word", &vertex, 0, 1, 8, 0, nullptr, "no shader factory takes a program of stage 0"},
        {"no data", nullptr, 2, 0, 8, 0, nullptr, "no shader factory"},
        {"a stage no factory takes", &vertex, 3, 0, 8, 0, nullptr, "no shader factory takes a program of stage 3"},
    };
    for (const Case& c : cases) {
        std::string error;
        ShaderCreateInfo info;
        info.data = c.program != nullptr ? c.program->data() : nullptr;
        info.size = c.program != nullptr ? c.program->size() : 0;
        info.stage = c.stage;
        info.reserved = c.reserved;
        info.pool = pool.get();
        info.kind = static_cast<u8>(c.kind);
        info.variantKey = c.key;
        info.error = &error;
        ShaderImpl* shader = createShader(info);
        if (c.debugName == nullptr) {
            EXPECT_EQ(shader, nullptr) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        } else {
            ASSERT_NE(shader, nullptr) << c.what << ": " << error;
            EXPECT_EQ(shader->getStage(), c.stage) << c.what;
            EXPECT_STREQ(shader->getDebugName(), c.debugName) << c.what;
            EXPECT_EQ(shader->getData(), c.program->data()) << c.what << ": the shader reads its bytes in place";
            delete shader;
        }
        EXPECT_EQ(pool->getAllocationCount(), 0u) << c.what;
    }
}

// The custom library's named shaders, each with a vertex and a fragment group that the device
// links (the reflection the tool wrote agrees with what GL finds).
TEST_F(ShaderGroupTest, EveryNameOfTheCustomLibraryHasBothStagesAndLinks) {
    static const char* const kNames[] = {
        "add", "add3", "add3_mt", "add3_mtw", "add4", "add4_mt", "add4_mtw", "add5", "add5_mt", "add5_mtw", "add6",
        "add6_mt", "add6_mtw", "add7", "add7_mt", "add7_mtw", "add8", "add8_mt", "add8_mtw", "add_mt", "add_mtw",
        "alpha_smoothstep", "blend", "blur_radial", "colour_correction", "composite", "composite2", "composite3",
        "copy", "copy2", "copy64to32", "copy_depth", "copy_double", "copy_f32", "copy_gamma", "decal",
        "decal_prepass", "diffusion_pass1", "diffusion_pass2", "diffusion_pass3", "distortion", "dof_simple",
        "dof_viewpos", "downsample", "downsample2", "downsample3", "feedback_blur", "font", "font_blur",
        "font_outline", "fxaa", "fxaa_pc", "gaus_mt1_x", "gaus_mt1_y", "gaus_mt2_x", "gaus_mt2_y", "gaus_mt3_x",
        "gaus_mt3_y", "gaus_mt4_x", "gaus_mt4_y", "gaus_sp", "gaus_x", "gaus_x_5", "gaus_x_font", "gaus_y",
        "gaus_y_5", "gaus_y_font", "hsl_color", "hsl_color_lightness", "hsv_color", "hsv_color_saturation", "inv_sub",
        "layout", "light_volume_environment", "light_volume_environment_t2", "light_volume_point",
        "light_volume_point_flare", "light_volume_point_flare_t2", "light_volume_point_t2", "light_volume_spot",
        "light_volume_spot_shaft", "light_volume_spot_shaft_billboard", "light_volume_spot_shaft_billboard_t2",
        "light_volume_spot_shaft_core", "light_volume_spot_shaft_core_t2", "light_volume_spot_t2", "luminance",
        "luminance_diff", "luminance_diff_alt", "luminance_diff_ds", "lyt_alpha_draw", "lyt_image_composit",
        "lyt_mask_composit", "lyt_separate_composit", "lyt_window", "mipmap_test", "motion_blur",
        "motion_blur_downsample", "motion_blur_velocity_blur", "mul", "object_motion_blur", "occlusion", "outline",
        "outline_2", "outline_3", "outline_3_wall", "outline_composite", "outline_filter", "outline_filter_light",
        "radial_blur", "refract", "shadow_cast", "shadow_cast_float2", "shadow_cast_half", "shadow_cast_materialid",
        "shadow_cast_with_alpha", "silhouette", "skybox", "smaa_blend", "smaa_edge", "smaa_weight", "sprite_cube",
        "sprite_tex3d", "ssao_lit", "ssao_simple", "ssao_temporal", "text", "text_composit", "text_compositblur",
        "text_composit_separate", "text_effect", "text_effect_emoji", "text_effect_emoji_mask",
        "text_effect_emoji_outline", "text_effect_emoji_outline_mask", "text_effect_emoji_outline_shadow",
        "text_effect_emoji_outline_shadow_mask", "text_effect_emoji_shadow", "text_effect_emoji_shadow_mask",
        "text_effect_mask", "text_effect_outline", "text_effect_outline_mask", "text_effect_outline_shadow",
        "text_effect_outline_shadow_mask", "text_effect_shadow", "text_effect_shadow_mask", "text_emoji",
        "text_emoji_mask", "text_emoji_outline", "text_emoji_outline_mask", "text_emoji_outline_shadow",
        "text_emoji_outline_shadow_mask", "text_emoji_shadow", "text_emoji_shadow_mask", "text_mask", "text_outline",
        "text_outline_mask", "text_outline_shadow", "text_outline_shadow_mask", "text_shadow", "text_shadow_mask",
        "tonemapping", "tonemapping_aces", "tonemapping_hable", "tonemapping_reinhard", "tonemapping_scale",
        "tonemapping_scale_remap", "translucent_reduction", "translucent_reduction_diff", "unsharpmask_blur_x",
        "unsharpmask_blur_y", "unsharpmask_mask", "vignette", "yuv", "shadow_cast_skinning",
        "shadow_cast_float2_skinning", "shadow_cast_with_alpha_skinning", "shadow_cast_materialid_skinning",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == 178);
    RenderDev& dev = kivo::test::GfxDevice::get();
    const std::vector<ShaderArchiveSpec>& groups = contentGroups();
    for (const char* name : kNames) {
        const ShaderArchiveSpec* spec = nullptr;
        for (const ShaderArchiveSpec& g : groups)
            if (g.groupName == name) spec = &g;
        ASSERT_NE(spec, nullptr) << name;
        const std::vector<ShaderArchiveSpec> stages = kivo::tools::shaderGroupsByStage(*spec);
        ASSERT_EQ(stages.size(), 2u) << name;
        for (const ShaderArchiveSpec& stage : stages) {
            const kivo::tools::Bytes arc = kivo::tools::shaderArchive(stage);
            std::string error;
            ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), &dev, &error);
            ASSERT_NE(group, nullptr) << name << ": " << error;
            EXPECT_GE(group->getBuiltCount(), 1u) << name;
            if (dev.isReady()) {
                EXPECT_TRUE(group->getShader(0)->getProgram().isReady()) << name;
            }
            // The sources' initial values reach a new instance's entries.
            const std::string n = name;
            const bool gauss = n.rfind("gaus_", 0) == 0 && n != "gaus_sp" && n.find("_font") == std::string::npos;
            const char* initialName = gauss ? "vGaussParam" : n.rfind("tonemapping", 0) == 0 ? "vToneMap" : nullptr;
            if (initialName != nullptr && group->getStage() == 2) {
                const float expected[4] = {1.0f, 1.0f, 0.0f, initialName[1] == 'T' ? 1.0f : 0.0f};
                auto* manager = new (pool.get(), 16u) ShaderSymbolManager(pool.get(), group);
                ASSERT_NE(manager, nullptr);
                manager->addReference();
                const u32 index = FindNameInHashTable(manager, initialName);
                ASSERT_NE(manager->getUniform(index), nullptr) << name;
                ASSERT_NE(manager->getUniform(index)->value, nullptr) << name;
                EXPECT_EQ(std::memcmp(manager->getUniform(index)->value, expected, sizeof expected), 0) << name;
                manager->releaseReference();
            }
            group->releaseReference();
        }
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ShaderGroupTest, SymbolTablesHoldEachNameOnceWithEveryRowsOwnSymbolOrNull) {
    ShaderArchiveSpec spec;
    spec.groupName = "tables";
    spec.flag = 2;
    spec.value = 1;
    spec.keys = {0, 1};
    spec.programs = {{"a", fragmentWith({"uShared", "uOnlyA", "mW"}, true)},
                     {"b", fragmentWith({"uShared", "uShared", "mWV"}, false)}};
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spec);
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr) << error;
    ASSERT_EQ(group->getSymbolCount(ShaderGroup::ValueTable), 3u) << "uShared, uOnlyA, mW";
    EXPECT_EQ(group->getSymbolCount(ShaderGroup::SamplerTable), 1u);
    EXPECT_EQ(group->getSymbolCount(ShaderGroup::BuiltinTable), 1u) << "mWV";
    const u32 shared = group->findSymbolIndex(ShaderGroup::ValueTable, "uShared");
    const u32 onlyA = group->findSymbolIndex(ShaderGroup::ValueTable, "uOnlyA");
    EXPECT_EQ(shared, 0u);
    EXPECT_EQ(onlyA, 1u);
    EXPECT_EQ(group->findSymbolIndex(ShaderGroup::ValueTable, "mWV"), 0xFFFFFFFFu);
    Shader* a = group->getShader(0);
    Shader* b = group->getShader(1);
    EXPECT_EQ(group->getUnionSymbol(ShaderGroup::ValueTable, onlyA), a->findSymbol("uOnlyA"));
    EXPECT_EQ(group->getRowSymbol(ShaderGroup::ValueTable, 0, onlyA), a->findSymbol("uOnlyA"));
    EXPECT_EQ(group->getRowSymbol(ShaderGroup::ValueTable, 1, onlyA), nullptr) << "b lacks it";
    EXPECT_EQ(group->getRowSymbol(ShaderGroup::ValueTable, 1, shared), b->findSymbol("uShared"));
    EXPECT_EQ(group->getRowSymbol(ShaderGroup::ValueTable, 1, shared)->offset, 0u) << "the first of the two";
    EXPECT_EQ(group->getRowSymbol(ShaderGroup::SamplerTable, 1, 0), nullptr);
    EXPECT_EQ(group->getUnionSymbol(ShaderGroup::SamplerTable, 0), a->findSymbol("uMask"));
    EXPECT_NE(a->findSymbol("uShared")->builtinFlags & ShaderSymbol::InstanceManagedFlag, 0);
    EXPECT_EQ(b->findSymbol("mWV")->builtinFlags, ShaderSymbol::BuiltinFlag);
    EXPECT_EQ(a->findSymbol("mW")->builtinFlags, ShaderSymbol::InstanceManagedFlag)
        << "the world matrix is no built-in of a fragment shader";
    group->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ShaderGroupTest, AGroupsSymbolManagerHoldsOneValuePerNameAndCountedTextures) {
    kivo::test::GfxCore core;
    ShaderArchiveSpec spec;
    spec.groupName = "managed";
    spec.flag = 2;
    spec.programs = {{"a", fragmentWith({"uColor", "uScale"}, true)}};
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spec);
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr) << error;
    auto* manager = new (pool.get(), 16u) ShaderSymbolManager(pool.get(), group);
    manager->addReference();
    ASSERT_EQ(manager->getUniformCount(), 2u);
    ASSERT_EQ(manager->getSamplerCount(), 1u);
    const u32 scale = FindNameInHashTable(manager, "uScale");
    EXPECT_EQ(scale, 1u);
    EXPECT_EQ(FindNameInHashTable(manager, "uMask"), 0xFFFFFFFFu) << "a sampler, not a value";
    EXPECT_EQ(FindNameInHashTable(nullptr, "uScale"), 0xFFFFFFFFu);

    const f32 value[4] = {1, 2, 3, 4};
    const u8 zero[16] = {};
    manager->setUniform(0xFFFFFFFFu, value);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(manager->getUniform(i)->value, zero, 16), 0) << "changes nothing";
    manager->setUniform(scale, value);
    EXPECT_EQ(std::memcmp(manager->getUniform(scale)->value, value, 16), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(manager->getUniform(scale)->value) % 64, 0u);
    EXPECT_EQ(std::memcmp(manager->getUniform(0)->value, zero, 16), 0);

    TextureDb& textures = *core->getTextureDb();
    auto* texture = new ks::fnd::IntrusiveRefCounter();
    texture->addReference();
    const i32 size[2] = {1, 1};
    const u32 id = textures.addInstance(texture, "probe", size);
    texture->releaseReference();
    ASSERT_NE(id, 0xFFFFFFFFu);
    EXPECT_EQ(manager->setTexture("uMask", id), 0u);
    EXPECT_EQ(manager->getSampler(0)->texture, id);
    EXPECT_EQ(textures.getInstance(id)->refCount, 2);
    EXPECT_EQ(manager->setTexture("uMask", id), 0xFFFFFFFFu) << "bound already";
    EXPECT_EQ(textures.getInstance(id)->refCount, 2);
    EXPECT_EQ(manager->setTexture("uNone", id), 0xFFFFFFFFu);
    EXPECT_EQ(manager->setTexture("uMask", 0xFFFFFFFFu), 0u);
    EXPECT_EQ(textures.getInstance(id)->refCount, 1) << "unbound and released";
    EXPECT_EQ(manager->getSampler(0)->texture, 0xFFFFFFFFu);
    // The manager's last holder releases the group's reference and a bound texture's.
    manager->setTexture("uMask", id);
    manager->releaseReference();
    EXPECT_EQ(textures.getInstance(id)->refCount, 1);
    textures.unrefInstance(id);
    group->releaseReference();
    // The manager's group reference goes through delayed disposal.
    core.frame();
    core.frame();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

// An instance binds the database's group of each stage by name, with a manager only where the
// group has values or samplers; an unknown name leaves the stage as it was.
TEST_F(ShaderGroupTest, AnInstanceBindsAGroupAndItsValuesPerStage) {
    kivo::test::GfxCore core;
    ShaderDb* db = core->getShaderDb();
    ShaderArchiveSpec managed;
    managed.groupName = "managed";
    managed.flag = 2;
    managed.programs = {{"a", kivo::tools::compileShaderSource(
                                  "#version 450\n"
                                  "layout(std140, binding = 0) uniform cbTest { vec4 uColor; vec4 uScale; };\n"
                                  "layout(binding = 4) uniform sampler2D uMask;\n"
                                  "layout(location = 0) out vec4 o;\n"
                                  "void main() { o = uColor * uScale * texture(uMask, vec2(0.5)); }\n",
                                  2, "managed")}};
    const kivo::tools::Bytes arcs[3] = {kivo::tools::shaderArchive(spriteStage(0)),
                                        kivo::tools::shaderArchive(spriteStage(2)), kivo::tools::shaderArchive(managed)};
    for (const kivo::tools::Bytes& a : arcs)
        ASSERT_TRUE(db->registerArchive(8, a.data(), 0, false, a.size()));
    {
        ShaderInstance instance(pool.get());
        EXPECT_TRUE(instance.setupFromDb(ShaderInstance::StageVertex, "sprite", true, 8));
        EXPECT_FALSE(instance.setupFromDb(ShaderInstance::StageGeometry, "sprite", true, 8)) << "no geometry group";
        EXPECT_EQ(instance.getSymbolManager(ShaderInstance::StageVertex), nullptr) << "built-ins only: no manager";
        ASSERT_TRUE(instance.setupFromDb(ShaderInstance::StageFragment, "managed", true, 8));
        ShaderGroup* fragment = instance.getGroup(ShaderInstance::StageFragment);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(fragment->getStage(), 2u);
        EXPECT_EQ(fragment->getReferenceCount(), 3) << "the database's, the instance's and its manager's";
        EXPECT_FALSE(instance.setupFromDb(ShaderInstance::StageFragment, "no_such_group", true, 8));
        EXPECT_EQ(instance.getGroup(ShaderInstance::StageFragment), fragment) << "left as it was";

        ShaderSymbolManager* manager = instance.getSymbolManager(ShaderInstance::StageFragment);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->getUniformCount(), 2u);
        const f32 scale[4] = {2, 3, 4, 5};
        ShaderInstance::setUniform(manager, FindNameInHashTable(manager, "uScale"), scale);
        ShaderInstance::setUniform(manager, FindNameInHashTable(manager, "uMissing"), scale);
        EXPECT_EQ(std::memcmp(manager->getUniform(1)->value, scale, sizeof scale), 0);
        EXPECT_EQ(ShaderInstance::setTexture(nullptr, "uMask", 1), 0xFFFFFFFFu);

        // A row past the group's rows is its last; the selected id follows.
        EXPECT_EQ(instance.getProgram(ShaderInstance::StageFragment, 5), fragment->getShader(0));
        EXPECT_EQ(instance.getRow(ShaderInstance::StageFragment), 0u);
        EXPECT_EQ(instance.getSelectedId(ShaderInstance::StageFragment), fragment->getShaderId(0));
        EXPECT_EQ(instance.getSelectedId(ShaderInstance::StageGeometry), kNoShaderId);
        // Bound again without symbols, the stage keeps its manager.
        instance.bind(ShaderInstance::StageFragment, fragment, false);
        EXPECT_EQ(instance.getSymbolManager(ShaderInstance::StageFragment), manager);
    }
    core.frame();
    core.frame();
    EXPECT_EQ(static_cast<ShaderGroup*>(db->findGroup(8, "managed", 2))->getReferenceCount(), 1)
        << "the instance's references went with it, a display frame later";
}

// A draw's selection picks each stage's row by the masked draw-state key and points the row's
// symbols at the values the instance holds; values it never set stay the draw's own, and an
// instance going takes its values off the shared symbols.
TEST_F(ShaderGroupTest, SelectedVariantsTakeTheRowOfTheKeyAndTheInstancesHeldValues) {
    ShaderArchiveSpec spec;
    spec.groupName = "variants";
    spec.flag = 2;
    spec.value = 3;
    spec.keys = {0, 1};
    spec.programs = {{"plain", fragmentWith({"uColor", "uScale"}, false)},
                     {"textured", fragmentWith({"uColor", "uScale"}, false)}};
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spec);
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr) << error;
    const struct {
        u32 key;
        u32 row;
    } rows[] = {{0, 0}, {1, 1}, {0x801, 1} /* bits outside the mask */, {2, 0} /* no program: row 0 */, {3, 0}};
    auto* a = new (pool.get(), 16u) ShaderInstance(pool.get());
    a->addReference();
    a->bind(ShaderInstance::StageFragment, group, true);
    for (const auto& c : rows) {
        a->selectVariants(c.key);
        EXPECT_EQ(a->getRow(ShaderInstance::StageFragment), c.row) << "key " << c.key;
        EXPECT_EQ(a->getSelectedShader(ShaderInstance::StageFragment), group->getShader(c.row)) << "key " << c.key;
        EXPECT_EQ(a->getSelectedId(ShaderInstance::StageVertex), kNoShaderId) << "no vertex group";
    }

    ShaderSymbolManager* manager = a->getSymbolManager(ShaderInstance::StageFragment);
    ASSERT_NE(manager, nullptr);
    const f32 scale[4] = {2, 3, 4, 5};
    const f32 own[4] = {9, 9, 9, 9};
    Shader* textured = group->getShader(1);
    ShaderSymbol* color = textured->findSymbol("uColor");
    ShaderSymbol* scaled = textured->findSymbol("uScale");
    color->source = own; // bound by the draw's own code
    ShaderInstance::setUniform(manager, FindNameInHashTable(manager, "uScale"), scale);
    a->selectVariants(1);
    EXPECT_EQ(scaled->source, manager->getUniform(1)->value);
    EXPECT_EQ(color->source, own) << "a value the instance never set";
    EXPECT_EQ(group->getShader(0)->findSymbol("uScale")->source, nullptr) << "only the selected row";
    a->uploadStageSymbols(ShaderInstance::StageFragment, RenderDev::getInstance());
    EXPECT_EQ(std::memcmp(scaled->block->data + scaled->offset, scale, sizeof scale), 0);

    // A set after the selection (by the draw itself) is written as well.
    const f32 later[4] = {6, 7, 8, 9};
    ShaderInstance::setUniform(manager, FindNameInHashTable(manager, "uColor"), later);
    a->uploadSymbols(RenderDev::getInstance());
    EXPECT_EQ(std::memcmp(color->block->data + color->offset, later, sizeof later), 0);

    // Another instance of the group that holds nothing takes the first one's values back.
    ShaderInstance b(pool.get());
    b.bind(ShaderInstance::StageFragment, group, true);
    color->source = own;
    color->instanceBound = 0;
    b.selectVariants(1);
    EXPECT_EQ(scaled->source, nullptr);
    EXPECT_EQ(color->source, own);
    a->selectVariants(1);
    ASSERT_EQ(scaled->source, manager->getUniform(1)->value);
    a->releaseReference();
    EXPECT_EQ(scaled->source, nullptr) << "no symbol keeps a released instance's storage";
    EXPECT_EQ(color->source, nullptr);
    b.bind(ShaderInstance::StageFragment, nullptr, false);
    group->releaseReference();
}

TEST_F(ShaderGroupTest, AReleasedGroupWaitsAFrameWithTheGraphicsSystemAndGoesAtOnceWithout) {
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spriteStage(0));
    std::string error;
    {
        kivo::test::GfxCore core;
        ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
        ASSERT_NE(group, nullptr) << error;
        const u32 held = pool->getAllocationCount();
        core.frame([&] { releaseShaderGroup(group); });
        EXPECT_EQ(pool->getAllocationCount(), held) << "kept through the frame it was released in";
        core.frame();
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr);
    releaseShaderGroup(group);
    EXPECT_EQ(pool->getAllocationCount(), 0u);

    // Queued once: a second release with flags 1 drops its reference at once, the queued one
    // goes with the disposer; flags 0 never waits.
    kivo::test::GfxCore core;
    group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), nullptr, &error);
    ASSERT_NE(group, nullptr);
    group->addReference();
    group->addReference();
    releaseShaderGroup(group, 1);
    EXPECT_TRUE(group->isDisposeQueued());
    EXPECT_EQ(group->getReferenceCount(), 3);
    releaseShaderGroup(group, 1);
    EXPECT_EQ(group->getReferenceCount(), 2) << "at once";
    core.frame();
    core.frame();
    EXPECT_EQ(group->getReferenceCount(), 1);
    EXPECT_FALSE(group->isDisposeQueued()) << "a later last release waits again";
    releaseShaderGroup(group, 0);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ShaderGroupTest, TheGraphicsSystemsDatabaseBuildsAGroupOnceOnItsDeviceAndOwnsIt) {
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spriteStage(0));
    kivo::tools::ArcWriter w("sprite");
    w.add("SARC", 0, "sprite", kivo::tools::shaderGroupDescriptor(sprite()));
    w.add("SHP", 0, "sprite_vs", kivo::tools::Bytes(80, 0));
    const kivo::tools::Bytes broken = w.build();
    u32 leftByPlainFinalize = 0;
    {
        kivo::test::GfxCore plain;
        plain->finalize();
        leftByPlainFinalize = plain.pool->getAllocationCount();
    }
    kivo::test::GfxCore core;
    ShaderDb* db = core->getShaderDb();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->registerArchive(8, arc.data(), 0, false, arc.size()));
    const u32 before = core.pool->getAllocationCount();
    auto* group = static_cast<ShaderGroup*>(db->findGroup(8, "sprite", 0));
    ASSERT_NE(group, nullptr);
    EXPECT_GT(core.pool->getAllocationCount(), before) << "built from the graphics system's pool";
    EXPECT_EQ(group->getKind(), 8u);
    ASSERT_EQ(group->getBuiltCount(), 1u);
    EXPECT_EQ(group->getProgram(0)->shader->getProgram().isReady(), core.deviceReady());
    EXPECT_EQ(group->getReferenceCount(), 1);
    EXPECT_EQ(db->findGroup(8, "sprite", 0), group);
    EXPECT_EQ(group->getReferenceCount(), 1);

    // Built at registration; a program the loader refuses gives no group, now or later.
    ShaderArchiveSpec other = spriteStage(0);
    other.groupName = "sprite2";
    const kivo::tools::Bytes arc2 = kivo::tools::shaderArchive(other);
    ASSERT_TRUE(db->registerArchive(8, arc2.data(), 0, true, arc2.size()));
    ASSERT_NE(db->find(8, 0, "sprite2"), nullptr);
    EXPECT_NE(db->find(8, 0, "sprite2")->group, nullptr);
    ASSERT_TRUE(db->registerArchive(7, broken.data(), 0, false, broken.size()));
    const u32 beforeRefused = core.pool->getAllocationCount();
    EXPECT_EQ(db->findGroup(7, "sprite", 0), nullptr);
    EXPECT_EQ(db->findGroup(7, "sprite", 0), nullptr);
    EXPECT_TRUE(db->find(7, 0, "sprite")->refused) << "not built again on every request";
    EXPECT_EQ(core.pool->getAllocationCount(), beforeRefused);
    // The groups are the database's: finalising the graphics system releases them.
    core->finalize();
    EXPECT_EQ(core.pool->getAllocationCount(), leftByPlainFinalize);
}

// The content's shader folder read when the graphics system starts: the built-in archives
// there loaded with their kinds, the library's groups registered and built on first look-up,
// a damaged file named and left out.
TEST_F(ShaderGroupTest, TheGraphicsSystemStartsWithTheContentsShaderArchives) {
    char pattern[] = "/tmp/kivo-shaders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string data = std::string(pattern) + "/data";
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((data + "/shaders").c_str(), 0755), 0);
    auto write = [&](const std::string& name, const kivo::tools::Bytes& bytes) {
        std::ofstream(data + "/shaders/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    ShaderArchiveSpec vsh;
    vsh.groupName = "vsh";
    vsh.value = 0x4;
    vsh.keys = {0, 4};
    vsh.programs = {sprite().programs[0], sprite().programs[0]};
    write("vsh.arc", kivo::tools::shaderArchive(vsh));
    write("fsh.arc", kivo::tools::Bytes(40, 7));
    write("sh_misc.pac", kivo::tools::customShaderLibrary(
                             "sh_misc.pac", {{"sprite",
                                              {{kivo::tools::shaderArchive(spriteStage(0), "KsShaderGroup")},
                                               {kivo::tools::shaderArchive(spriteStage(2), "KsShaderGroup")}}}}));
    nn::host::Options().dataDir = data;
    std::vector<char> cache(16 * 1024);
    ASSERT_TRUE(nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess());
    {
        kivo::test::GfxCore core;
        ShaderDb* db = core->getShaderDb();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->getAdoptedArchiveCount(), 2u);
        EXPECT_EQ(db->getShaderCount(0, 0), 2u);
        EXPECT_EQ(db->getVariantMask(0, 0), 0x4u);
        const ShaderDb::ArchiveEntry* entry = db->find(8, 0, "sprite");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->group, nullptr) << "built on first look-up";
        auto* group = static_cast<ShaderGroup*>(db->findGroup(8, "sprite", 2));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getBuiltCount(), 1u);
        EXPECT_EQ(group->findShader("sprite_fs"), db->getShader(group->getShaderId(0)));
        EXPECT_EQ(findGroupShader(db, 8, "sprite", "sprite_vs"),
                  db->getShader(findShaderGroup(db, 8, "sprite", 0)->getShaderId(0)));
        EXPECT_EQ(group->getShader(0)->getProgram().isReady(), core.deviceReady());
        // Released through delayed disposal while the bytes it points into are still there.
        core->finalize();
    }
    nn::fs::Unmount("rom");
    nn::host::Options().dataDir.clear();
    nn::fs::detail::RemoveTree(pattern);
}

TEST_F(ShaderGroupTest, DerivedBuiltinMatricesFollowTheMatricesTheyComeFrom) {
    RenderDev& dev = RenderDev::getInstance();
    const RenderStateBlock& block = dev.getStateBlock();
    auto times = [](const f32* a, const f32* b, u32 i, u32 j) {
        f32 s = 0;
        for (u32 k = 0; k < 4; ++k)
            s += a[i * 4 + k] * b[k * 4 + j];
        return s;
    };
    // Scale 2, 4, 8 and a translation, rows of four.
    const f32 world[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 3, 5, 7, 1};
    const f32 light[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    dev.setMatrix(MatrixWorld, world);
    dev.setMatrix(MatrixViewProjection, light);
    dev.setMatrix(11, light);
    dev.updateDerivedMatrices();
    const f32(*m)[16] = block.v.matrices;
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j) {
            const f32 identity = i == j ? 1.0f : 0.0f;
            EXPECT_NEAR(times(world, m[6], i, j), identity, 1e-5f) << "mWI " << i << j;
            EXPECT_EQ(m[7][i * 4 + j], m[6][j * 4 + i]) << "mWIT";
            EXPECT_NEAR(times(light, m[8], i, j), identity, 1e-5f) << "mVPI";
            EXPECT_NEAR(m[14][i * 4 + j], times(world, light, i, j), 1e-5f) << "mWLVP";
        }
    // Nothing they come from moved: nothing is written again.
    const u32 before = block.matrixCounters[6] + block.matrixCounters[8] + block.matrixCounters[14];
    dev.updateDerivedMatrices();
    EXPECT_EQ(block.matrixCounters[6] + block.matrixCounters[8] + block.matrixCounters[14], before);
    dev.setMatrix(12, light);
    dev.updateDerivedMatrices();
    EXPECT_NEAR(m[15][12], times(world, light, 3, 0), 1e-5f) << "mWLVPB";
    EXPECT_EQ(block.matrixCounters[6] + block.matrixCounters[8] + block.matrixCounters[14], before);
    dev.resetStateBlock();
}

TEST_F(ShaderGroupTest, BuiltinMapsAndThePaletteCopyStayInsideTheBlock) {
    EXPECT_EQ(getBuiltinSymbolCount(0), 36u);
    EXPECT_EQ(getBuiltinSymbolCount(1), 63u);
    EXPECT_EQ(findBuiltinSymbol(0, "mWLVPB")->type, 18);
    EXPECT_EQ(findBuiltinSymbol(1, "mVPI")->type, 84);
    EXPECT_EQ(findBuiltinSymbol(1, "tShadowMap")->field, -1);
    EXPECT_EQ(findBuiltinSymbol(0, "tShadowMap"), nullptr);

    RenderDev& dev = RenderDev::getInstance();
    kivo::tools::ShpProgram p;
    p.source = "unused";
    kivo::tools::ShpBlock b;
    b.name = "cbBones";
    b.size = 128;
    b.bindings[0] = 0;
    b.stageWords[0] = 0x80;
    p.blocks.push_back(b);
    kivo::tools::ShpUniform u;
    u.name = "mPallet";
    u.blockIndex = 0;
    u.offset = 0;
    u.type = 50;
    u.arraySize = 2;
    u.arrayStride = 64;
    p.uniforms.push_back(u);
    const kivo::tools::Bytes bytes = kivo::tools::shpProgram(p);
    ShaderProgramFile file;
    ASSERT_TRUE(file.parse(bytes.data(), bytes.size(), nullptr));
    Shader shader;
    ASSERT_TRUE(shader.create(file, pool.get()));
    static f32 bones[4][16]; // the device keeps the pointer
    for (u32 i = 0; i < 64; ++i)
        bones[i / 16][i % 16] = static_cast<f32>(i);
    dev.setBonePalette(4, &bones[0][0], 0);
    shader.updateSymbols(true);
    UniformBlock* block = shader.getUniformBlock(0);
    EXPECT_EQ(block->usedSize, 128u) << "four matrices asked, two fit";
    EXPECT_EQ(std::memcmp(block->data, bones, 128), 0);
    dev.setBonePalette(0, nullptr, 0);
}

} // namespace
} // namespace ks::gfx

namespace ks::gfx {
namespace {

// The whole road of a textured draw: a BTX from the writer, the sprite group from the shader
// tool, the stage symbols and blocks, the sampler from the cache, and the pixels read back.
TEST(ShaderDrawTest, ABtxDrawnThroughTheSpriteGroupReadsBackItsTexels) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxDevice::get().isReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    RenderDev& dev = RenderDev::getInstance();
    kivo::test::RegisteredPool pool(8u << 20, "gfx");
    const kivo::tools::Bytes arc = kivo::tools::shaderArchive(spriteStage(0));
    const kivo::tools::Bytes fragmentArc = kivo::tools::shaderArchive(spriteStage(2));
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(8, arc.data(), arc.size(), pool.get(), &dev, &error);
    ASSERT_NE(group, nullptr) << error;
    ShaderGroup* fragmentGroup =
        instantiateShaderGroup(8, fragmentArc.data(), fragmentArc.size(), pool.get(), &dev, &error);
    ASSERT_NE(fragmentGroup, nullptr) << error;
    Shader& vs = *group->findProgram("sprite_vs")->shader;
    Shader& fs = *fragmentGroup->findProgram("sprite_fs")->shader;

    // Four texels: red, green, blue, white; nearest filtering, clamped.
    const kivo::tools::Bytes texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    kivo::tools::BtxSpec spec;
    spec.name = "quad";
    spec.width = spec.height = 2;
    spec.minFilter = spec.magFilter = 0;
    spec.levels = {texels};
    const kivo::tools::Bytes file = kivo::tools::btxImage(spec);
    BtxImage image;
    ASSERT_TRUE(image.parse(file.data(), file.size(), &error)) << error;
    Texture* texture = new (pool.get(), 16u) Texture();
    texture->addReference();
    ASSERT_TRUE(texture->setUpFromBtx(image, false, &error)) << error;

    // A full-target quad: position, colour and texture coordinate per vertex.
    const f32 v[6][9] = {{-1, -1, 0, 1, 1, 1, 1, 0, 1}, {1, -1, 0, 1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1, 1, 1, 0},
                         {-1, -1, 0, 1, 1, 1, 1, 0, 1}, {1, 1, 0, 1, 1, 1, 1, 1, 0},  {-1, 1, 0, 1, 1, 1, 1, 0, 0}};
    const u32 at = dev.allocatePoolMemory(RenderDev::PoolGeneral, sizeof v, 256);
    ASSERT_NE(at, 0u);
    std::memcpy(dev.getPoolCpuAddress(RenderDev::PoolGeneral, at), v, sizeof v);
    dev.flushPoolMemory(RenderDev::PoolGeneral, at, sizeof v);
    // Elements by engine semantic (position 0, colour 6, texture coordinate 7), none at the
    // number of the input location it feeds.
    VertexLayout layout;
    layout.append(0, 3, 12, 0);
    layout.append(0, 4, 16, 6);
    layout.append(0, 2, 8, 7);
    GeometryCore quad;
    quad.ready = 1;
    quad.layout = &layout;
    quad.vertexCount = 6;
    quad.stride = quad.streamStride = layout.stride;
    quad.streamStateId = 77;
    quad.nvnPrimitive = static_cast<u32>(nvn::DrawPrimitive::Triangles);
    quad.vertexAddress = dev.getPoolGpuAddress(RenderDev::PoolGeneral, at);
    quad.vertexBytes = sizeof v;

    kivo::test::TestTarget target(8, 8);
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 white[4] = {1, 1, 1, 1};
    const f32 black[4] = {0, 0, 0, 1};
    dev.beginFrame();
    RenderTargetGroup targets;
    targets.push(&target);
    dev.setRenderTargetGroup(targets);
    dev.setViewport(0, 0, 8, 8);
    dev.setScissor(0, 0, 8, 8);
    dev.clearColor(0, black);
    dev.setDepthState(0, 0, 7);
    dev.setMatrix(10, identity); // "mWVP"
    dev.setModifierColor(white[0], white[1], white[2], white[3]);
    vs.findSymbol("vTexCoordOfs")->source = nullptr; // no offset: the block stays zero
    ShaderSymbol* tex0 = fs.findSymbol("tex0");
    ASSERT_NE(tex0, nullptr);
    tex0->texture = texture;
    // The device applies the symbols, uploads the blocks, binds the texture and takes the
    // attribute states from the vertex stage's inputs.
    dev.setShaders(&vs, &fs, nullptr);
    dev.drawGeometry(quad, 1);
    dev.endCommandRecording();
    dev.present();
    dev.measureGpuTime();

    u8 out[8 * 8 * 4] = {};
    ASSERT_TRUE(dev.readPixels(target.texture, 0, 0, 8, 8, out, sizeof out));
    // The device's upper-left origin: the target's first row shows the texture's first row.
    auto pixel = [&](u32 x, u32 y) { return out + (y * 8 + x) * 4; };
    EXPECT_EQ(std::memcmp(pixel(1, 1), &texels[0], 4), 0) << "red";
    EXPECT_EQ(std::memcmp(pixel(6, 1), &texels[4], 4), 0) << "green";
    EXPECT_EQ(std::memcmp(pixel(1, 6), &texels[8], 4), 0) << "blue";
    EXPECT_EQ(std::memcmp(pixel(6, 6), &texels[12], 4), 0) << "white";
    dev.freePoolMemory(RenderDev::PoolGeneral, at);
    texture->releaseReference();
    group->releaseReference();
    fragmentGroup->releaseReference();
}

} // namespace
} // namespace ks::gfx
