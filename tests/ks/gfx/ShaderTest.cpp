// Shader stages from program entries: symbol names reduced from the reflection, vertex inputs
// mapped to engine semantics, and uniform blocks through the device's constant ring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderProgramFile.h"
#include "ks/gfx/VertexLayout.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Commands.h"
#include "nvn/State.h"
#include "support/RegisteredPool.h"
#include "writers/ShpWriter.h"
#include "support/RenderDevice.h"

namespace ks::gfx {
namespace {

using kivo::tools::ShpBlock;
using kivo::tools::ShpInput;
using kivo::tools::ShpProgram;
using kivo::tools::ShpUniform;

ShpBlock block(const char* name, i32 size, i32 binding, bool used = true) {
    ShpBlock b;
    b.name = name;
    b.size = size;
    b.bindings[0] = b.bindings[1] = binding;
    b.stageWords[0] = b.stageWords[1] = used ? 0x80 : 0;
    return b;
}

ShpUniform member(const char* name, i32 blockIndex, i32 offset, u32 type, i32 arraySize = 1, i32 stride = 0) {
    ShpUniform u;
    u.name = name;
    u.blockIndex = blockIndex;
    u.offset = offset;
    u.type = type;
    u.arraySize = arraySize;
    u.arrayStride = stride;
    return u;
}

ShpUniform texture(const char* name, i32 binding) {
    ShpUniform u;
    u.name = name;
    u.kind = 1;
    u.type = 0xFFFF;
    u.flags = 1;
    u.bindings[0] = u.bindings[1] = binding;
    return u;
}

class ShaderTest : public ::testing::Test {
protected:
    Shader& make(const ShpProgram& p) {
        bytes = kivo::tools::shpProgram(p);
        std::string error;
        EXPECT_TRUE(file.parse(bytes.data(), bytes.size(), &error)) << error;
        EXPECT_TRUE(shader.create(file, pool.get()));
        return shader;
    }
    kivo::test::RegisteredPool pool{4u << 20, "gfx"};
    kivo::tools::Bytes bytes;
    ShaderProgramFile file;
    Shader shader;
};

TEST_F(ShaderTest, ReflectedNamesGiveTheSymbolsTheEngineLooksUp) {
    ShpProgram p;
    p.stage = 0;
    p.source = "unused";
    p.blocks = {block("cbScene", 256, 0), block("cbUnused", 64, 1, false)};
    p.uniforms = {
        member("hlslcc_mtx4x4mWVP[0]", 0, 0, 39, 4, 16), // a matrix as four rows
        member("cbScene.vColor", 0, 64, 39),
        member("vArr[0]", 0, 80, 36, 3, 16),
        member("lights[0].colour[0]", 0, 128, 38),
        member("lights[1].colour[0]", 0, 144, 38),
        member("vColor", 0, 160, 36), // the name is taken: the first symbol stays
        member("vHidden", 1, 0, 39),  // a block this stage does not use
        texture("tex0_obj", 3),
        texture("tEdge", 16),
        texture("tBig", 17),   // the device's fixed slots reach past the material's 16
        texture("tPast", 92),  // no such slot
        member("vHuge[0]", 0, 192, 36, 127, 1129464064),           // damaged: larger than any block
        member("hlslcc_mtx4x4mHuge[0]", 0, 192, 39, 4, 0x40000000), // damaged matrix rows
    };
    ShpUniform flagged = member("vNoOffset", 0, -1, 39);
    flagged.flags = 1;
    p.uniforms.push_back(flagged);
    p.storage = {block("sbBones", 4096, 2)};
    make(p);
    struct Expect {
        const char* name;
        u8 kind;
        u16 size;
        u16 offset;
        u16 binding;
        u16 elements;
    };
    const Expect expected[] = {
        {"mWVP", ShaderSymbol::Uniform, 64, 0, 0, 16},
        {"vColor", ShaderSymbol::Uniform, 16, 64, 0, 4},
        {"vArr", ShaderSymbol::Uniform, 36, 80, 0, 1},
        {"colour", ShaderSymbol::Uniform, 24, 128, 0, 3},
        {"tex0", ShaderSymbol::Texture, 0, 0, 3, 0},
        {"tEdge", ShaderSymbol::Texture, 0, 0, 16, 0},
        {"tBig", ShaderSymbol::Texture, 0, 0, 17, 0},
        {"sbBones", ShaderSymbol::StorageBuffer, 4096, 0, 2, 0},
    };
    ASSERT_EQ(shader.getSymbolCount(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) {
        const ShaderSymbol& s = shader.getSymbol(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(s.name, expected[i].name);
        EXPECT_EQ(s.kind, expected[i].kind);
        EXPECT_EQ(s.size, expected[i].size);
        EXPECT_EQ(s.offset, expected[i].offset);
        EXPECT_EQ(s.binding, expected[i].binding);
        EXPECT_EQ(s.elementCount, expected[i].elements);
        EXPECT_TRUE(s.active);
    }
    EXPECT_EQ(shader.findSymbol("tPast"), nullptr) << "a binding past the device's texture slots gets no symbol";
    EXPECT_EQ(shader.findSymbol("vHidden"), nullptr);
    EXPECT_EQ(shader.findSymbol("vNoOffset"), nullptr);
    EXPECT_EQ(shader.findSymbol("vHuge"), nullptr) << "an array past any block's size gets no symbol";
    EXPECT_EQ(shader.findSymbol("mHuge"), nullptr);
    EXPECT_EQ(shader.getUniformBlock(0)->fullSize, 256u);
    EXPECT_EQ(shader.getUniformBlock(1), nullptr);

    // A symbol copies its value into its block.
    const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ShaderSymbol* c = shader.findSymbol("vColor");
    c->source = colour;
    shader.updateSymbols(false);
    EXPECT_EQ(std::memcmp(shader.getUniformBlock(0)->data + 64, colour, 16), 0);
    EXPECT_EQ(shader.getUniformBlock(0)->dirty, 1);
}

// Built-in names bind from their stage's table (vertex for stage 0, fragment for stage 2) with
// the table's id, category and source; a name only the other table holds stays the instance's.
TEST_F(ShaderTest, BuiltinNamesBindFromTheirStagesTableWithTheirIdCategoryAndSource) {
    RenderStateBlock& state = RenderDev::getInstance().getStateBlock();
    struct Case {
        u8 stage;
        const char* name;
        bool isTexture;
        i32 binding;
        bool builtin;
        u16 category;
        u16 id;
        u8 mode;
        const void* where; // the source, or where the texture is read
    } cases[] = {
        {0, "mW", false, 0, true, 0, 14, 1, state.v.matrices[0]},
        {2, "mW", false, 0, false, 0, 0, 0, nullptr},
        {0, "vDirLights", false, 0, true, 1, 0, 1, state.v.vDirLights},
        {2, "vDirLights", false, 0, true, 0, 0, 1, state.v.vDirLights},
        {2, "vFogParam", false, 0, true, 5, 0, 1, state.v.vFogParam},
        {0, "vFogParam", false, 0, false, 0, 0, 0, nullptr},
        {2, "tex3", true, 3, true, 3, 66, 0, &state.materialTextures[3]},
        {2, "tex3", true, 5, true, 3, 66, 0, &state.materialTextures[5]},
        {2, "tShadowMap", true, 4, true, 3, 55, 1, &state.textureSlots[SlotShadowMap]},
        // At the unit the material program declares it: bindings past 16 are symbols too.
        {2, "tShadowMap", true, 55, true, 3, 55, 1, &state.textureSlots[SlotShadowMap]},
        {0, "tShadowMap", true, 4, false, 0, 0, 0, nullptr},
        {0, "tMorphTexture2", true, 1, true, 3, 62, 0, &state.morphTextures[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in stage " + std::to_string(c.stage));
        ShpProgram p;
        p.stage = c.stage;
        p.source = "unused";
        p.blocks = {block("cbScene", 256, 0)};
        p.uniforms = {c.isTexture ? texture(c.name, c.binding) : member(c.name, 0, 0, 39)};
        const kivo::tools::Bytes program = kivo::tools::shpProgram(p);
        ShaderProgramFile f;
        std::string error;
        ASSERT_TRUE(f.parse(program.data(), program.size(), &error)) << error;
        Shader sh;
        ASSERT_TRUE(sh.create(f, pool.get()));
        ShaderSymbol* s = sh.findSymbol(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((s->builtinFlags & ShaderSymbol::BuiltinFlag) != 0, c.builtin);
        EXPECT_EQ(s->category, c.category);
        EXPECT_EQ(s->builtinType, c.id);
        EXPECT_EQ(s->sourceMode, c.mode);
        EXPECT_EQ(c.isTexture ? static_cast<const void*>(s->textureBinding) : s->source, c.where);
    }
}

// Evaluating brings a built-in's value up to date in the device's state: the inverse-transpose
// also refreshes the inverse, an indirect palette follows its pointer, a material texture takes
// the slot of the symbol's binding.
TEST_F(ShaderTest, EvaluatingABuiltinRecomputesItsValueAndFollowsItsIndirectSource) {
    RenderStateBlock& state = RenderDev::getInstance().getStateBlock();
    ShpProgram p;
    p.stage = 0;
    p.source = "unused";
    p.blocks = {block("cbScene", 4096, 0)};
    p.uniforms = {member("hlslcc_mtx4x4mWIT[0]", 0, 0, 39, 4, 16), member("hlslcc_mtx4x4mPallet[0]", 0, 64, 39, 8, 16)};
    Shader& sh = make(p);
    f32(*m)[16] = state.v.matrices;
    f32 saved[3][16];
    std::memcpy(saved[0], m[0], 64);
    std::memcpy(saved[1], m[6], 64);
    std::memcpy(saved[2], m[7], 64);
    const f32 world[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1};
    std::memcpy(m[0], world, 64);
    std::memset(m[6], 0, 64);
    std::memset(m[7], 0, 64);
    sh.findSymbol("mWIT")->evaluate(state);
    const f32 inverse[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[6][i], inverse[i], 1e-6f) << "mWI " << i;
        EXPECT_NEAR(m[7][i], inverse[(i % 4) * 4 + i / 4], 1e-6f) << "mWIT " << i;
    }
    std::memcpy(m[0], saved[0], 64);
    std::memcpy(m[6], saved[1], 64);
    std::memcpy(m[7], saved[2], 64);

    ShaderSymbol* palette = sh.findSymbol("mPallet");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->indirectSource, &state.mPallet);
    const f32* before = state.mPallet;
    static const f32 bones[2][16] = {};
    state.mPallet = bones[0];
    palette->evaluate(state);
    EXPECT_EQ(palette->source, bones[0]) << "the palette that moved is found";
    state.mPallet = before;
    palette->evaluate(state);
    EXPECT_EQ(palette->source, before);
}

TEST_F(ShaderTest, VertexInputsMapToSemanticsAndTheSystemInputsGetNone) {
    ShpProgram p;
    p.source = "unused";
    p.inputs = {ShpInput{"gl_VertexID", 0, 0},  ShpInput{"in_NORMAL0", 3, 38}, ShpInput{"in_a10", 1, 37},
                ShpInput{"in_UNKNOWN", 2, 39},  ShpInput{"in_COLOR1", 4, 39},  ShpInput{"gl_InstanceID", 5, 0},
                ShpInput{"in_TEXCOORD7", 6, 37}};
    make(p);
    struct Expect {
        u8 semantic, location;
    };
    const Expect expected[] = {{5, 3}, {7, 1}, {19, 4}, {16, 6}};
    ASSERT_EQ(shader.getAttributeCount(), std::size(expected));
    for (u32 i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(shader.getAttribute(i).semantic, expected[i].semantic) << i;
        EXPECT_EQ(shader.getAttribute(i).semanticIndex, 0);
        EXPECT_EQ(shader.getAttribute(i).location, expected[i].location) << i;
    }
    struct Type {
        u32 number;
        u8 element;
        u16 components, bytes;
    };
    const Type types[] = {{0, 3, 1, 4},   {7, 4, 4, 16},   {11, 8, 4, 4},   {19, 4, 4, 32},
                          {39, 0, 4, 16}, {50, 0, 16, 64}, {56, 0, 12, 48}, {59, 0, 16, 128}};
    for (const Type& t : types) {
        u8 element = 0;
        u16 components = 0, bytes = 0;
        ASSERT_TRUE(reflectionType(t.number, &element, &components, &bytes)) << t.number;
        EXPECT_EQ(element, t.element) << t.number;
        EXPECT_EQ(components, t.components) << t.number;
        EXPECT_EQ(bytes, t.bytes) << t.number;
    }
    u8 e;
    u16 c, b;
    EXPECT_FALSE(reflectionType(66, &e, &c, &b));
}

TEST_F(ShaderTest, AttributeStatesTakeTheLayoutElementOfEachInputsSemanticAtItsLocation) {
    ShpProgram p;
    p.source = "unused";
    p.inputs = {ShpInput{"in_POSITION0", 2, 38}, ShpInput{"in_a10", 0, 37}, ShpInput{"in_NORMAL0", 5, 38}};
    make(p);
    VertexLayout layout;
    ASSERT_TRUE(layout.append(3, 4, 4, 7));  // texture coordinates 0, unorm8 x4 at 0
    ASSERT_TRUE(layout.append(1, 2, 4, 7));  // a second set: semantic index 1, not asked for
    ASSERT_TRUE(layout.append(0, 3, 12, 0)); // position, float32 x3 at 8
    nvn::VertexAttribState out[nvn::kMaxVertexAttribs];
    out[9].setFormat(nvn::Format::VertexR32F, 4); // left over from before: reset
    EXPECT_EQ(shader.buildVertexAttribState(out, layout), 6u);
    EXPECT_EQ(out[0].format, static_cast<nvn::Format>(static_cast<u32>(nvn::Format::VertexR32F) + 3 * 4 + 3));
    EXPECT_EQ(out[0].relativeOffset, 0u);
    EXPECT_EQ(out[2].format, static_cast<nvn::Format>(static_cast<u32>(nvn::Format::VertexR32F) + 2));
    EXPECT_EQ(out[2].relativeOffset, 8u);
    EXPECT_EQ(out[2].streamIndex, 0u);
    for (u32 off : {1u, 3u, 4u, 5u, 9u}) // no input there, or no element for the normal
        EXPECT_EQ(out[off].format, nvn::Format::None) << off;

    ShpProgram none;
    none.source = "unused";
    const kivo::tools::Bytes noneBytes = kivo::tools::shpProgram(none);
    ShaderProgramFile f2;
    ASSERT_TRUE(f2.parse(noneBytes.data(), noneBytes.size(), nullptr));
    Shader empty;
    ASSERT_TRUE(empty.create(f2, pool.get()));
    EXPECT_EQ(empty.buildVertexAttribState(out, layout), 0u);
}

TEST_F(ShaderTest, UniformBlocksTakeTheRingIn256ByteStepsAndBindNothingWhenOneDoesNotFit) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev.isReady()) << "no OpenGL 4.5 context";
    ShpProgram p;
    p.source = "unused";
    p.blocks = {block("cbA", 96, 0), block("cbB", 272, 1)};
    make(p);
    dev.beginFrame();
    const u8 probe[16] = {};
    const u64 before = dev.bindProgramConstants(probe, sizeof probe);
    EXPECT_EQ(shader.uploadUniformBlocks(dev), 2u);
    const u64 after = dev.bindProgramConstants(probe, sizeof probe);
    EXPECT_EQ(after - before, 256u + 256u + 512u) << "the probe, 96 bytes in 256 and 272 bytes in 512";
    // A used size below the full size copies less.
    shader.getUniformBlock(1)->usedSize = 200;
    const u64 start = dev.bindProgramConstants(probe, sizeof probe);
    EXPECT_EQ(shader.uploadUniformBlocks(dev), 2u);
    EXPECT_EQ(dev.bindProgramConstants(probe, sizeof probe) - start, 256u + 256u + 256u);

    // A second block larger than the ring: the first is copied, nothing is bound.
    ShpProgram big;
    big.source = "unused";
    big.blocks = {block("cbSmall", 16, 0), block("cbHuge", 3 << 20, 1)};
    kivo::test::RegisteredPool roomy(8u << 20, "gfx");
    Shader huge;
    const kivo::tools::Bytes hugeBytes = kivo::tools::shpProgram(big);
    ShaderProgramFile hugeFile;
    ASSERT_TRUE(hugeFile.parse(hugeBytes.data(), hugeBytes.size(), nullptr));
    ASSERT_TRUE(huge.create(hugeFile, roomy.get()));
    EXPECT_EQ(huge.uploadUniformBlocks(dev), 0u);
    dev.endCommandRecording();
    dev.present();
    dev.measureGpuTime();
}

TEST_F(ShaderTest, TexturesAndStorageBuffersBindAtTheirBindingsForTheirStage) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev.isReady()) << "no OpenGL 4.5 context";
    ShpProgram p;
    p.stage = 2;
    p.source = "unused";
    p.uniforms = {texture("tMask_obj", 3), texture("tex0", 4)};
    ShpBlock storage = block("sbWeights", 64, 5);
    storage.bindings[2] = 5;
    p.storage = {storage};
    make(p);
    ShaderSymbol* mask = shader.findSymbol("tMask");
    ShaderSymbol* weights = shader.findSymbol("sbWeights");
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->kind, ShaderSymbol::StorageBuffer);

    // "tex0" is a built-in name: without a texture of its own it samples the material unit of
    // its binding (4).
    Texture unit0, own;
    ASSERT_TRUE(unit0.setUp(2, 2, nvn::Format::RGBA8, 0));
    ASSERT_TRUE(own.setUp(2, 2, nvn::Format::RGBA8, 0));
    dev.setMaterialTexture(&unit0, 4);

    const u32 at = dev.allocatePoolMemory(RenderDev::PoolGeneral, 256, 256);
    ASSERT_NE(at, 0u);
    dev.beginFrame();
    shader.updateSymbols(true); // no buffer yet: only the textures (tMask with handle 0)
    weights->storageAddress = dev.getPoolGpuAddress(RenderDev::PoolGeneral, at);
    weights->storageSize = 64;
    shader.findSymbol("tex0")->texture = &own;
    shader.updateSymbols(true);
    dev.endCommandRecording();
    dev.setMaterialTexture(nullptr, 4);
    struct Bound {
        nvn::CommandOp op;
        u32 stage, index;
        u64 size; // storage buffers: the size; textures: the texture's name
    };
    std::vector<Bound> bound;
    nvn::CommandBuffer::forEachCommand(dev.getClosedCommands(), [&](nvn::CommandOp op, const void* q, u32) {
        if (op == nvn::CommandOp::BindTexture) {
            const auto* t = static_cast<const nvn::cmd::TextureBinding*>(q);
            if (t->index == 3 || t->index == 4) bound.push_back({op, t->stage, t->index, t->texture});
        } else if (op == nvn::CommandOp::BindStorageBuffer) {
            const auto* b = static_cast<const nvn::cmd::UniformBuffer*>(q);
            bound.push_back({op, b->stage, b->index, b->size});
        }
    });
    dev.present();
    dev.measureGpuTime();
    dev.freePoolMemory(RenderDev::PoolGeneral, at);
    ASSERT_EQ(bound.size(), 5u);
    const u32 fragment = static_cast<u32>(nvn::ShaderStage::Fragment);
    const u64 unit0Name = unit0.getNvnTexture()->glName(), ownName = own.getNvnTexture()->glName();
    const Bound expected[] = {
        {nvn::CommandOp::BindTexture, fragment, 3, 0},        {nvn::CommandOp::BindTexture, fragment, 4, unit0Name},
        {nvn::CommandOp::BindTexture, fragment, 3, 0},        {nvn::CommandOp::BindTexture, fragment, 4, ownName},
        {nvn::CommandOp::BindStorageBuffer, fragment, 5, 64},
    };
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bound[i].op, expected[i].op);
        EXPECT_EQ(bound[i].stage, expected[i].stage);
        EXPECT_EQ(bound[i].index, expected[i].index);
        EXPECT_EQ(bound[i].size, expected[i].size);
    }
}

// A sampler symbol's texture whose sampler settings changed binds with the sampler the graphics
// system's cache gives for the new settings, and keeps it while they stay.
TEST_F(ShaderTest, ASamplerSymbolTakesItsTexturesSamplerAnewAfterItsSettingsChange) {
    RenderDev& dev = kivo::test::GfxDevice::get();
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(dev.isReady()) << "no OpenGL 4.5 context";
    kivo::test::GfxCore core;
    ShpProgram p;
    p.stage = 2;
    p.source = "unused";
    p.uniforms = {texture("tMask_obj", 3)};
    make(p);
    ShaderSymbol* mask = shader.findSymbol("tMask");
    ASSERT_NE(mask, nullptr);
    Texture own;
    ASSERT_TRUE(own.setUp(2, 2, nvn::Format::RGBA8, 0));
    mask->texture = &own;

    dev.beginFrame();
    shader.updateSymbols(true);
    SamplerDesc d = own.getSamplerDescription();
    d.magFilter = 0;
    d.wrap[0] = 2;
    own.setSamplerDescription(d);
    shader.updateSymbols(true);
    shader.updateSymbols(true);
    dev.endCommandRecording();
    std::vector<u32> samplers;
    nvn::CommandBuffer::forEachCommand(dev.getClosedCommands(), [&](nvn::CommandOp op, const void* q, u32) {
        if (op != nvn::CommandOp::BindTexture) return;
        const auto* t = static_cast<const nvn::cmd::TextureBinding*>(q);
        if (t->index == 3) samplers.push_back(t->sampler);
    });
    dev.present();
    dev.measureGpuTime();

    ASSERT_EQ(samplers.size(), 3u);
    EXPECT_NE(samplers[1], samplers[0]) << "the first sampler is kept after the change";
    EXPECT_EQ(samplers[2], samplers[1]) << "a sampler is acquired again without a change";
    const Sampler* now = core->getSamplerCache()->getSampler(own.getSamplerId());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->getDescription().magFilter, 0);
    EXPECT_EQ(now->getDescription().wrap[0], 2);
}

} // namespace
} // namespace ks::gfx
