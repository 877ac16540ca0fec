#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ks/gfx/DeviceFixture.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Sampler.h"
#include "ks/gfx/Surface.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Device.h"
#include "nvn/Commands.h"
#include "nvn/MemoryPool.h"
#include "nvn/Program.h"
#include "ks/memory/MemoryPoolLocalMemory.h"

namespace {

using kivo::test::GfxDevice;
using ks::gfx::RenderDev;

std::vector<nvn::CommandOp> opsOf(nvn::CommandHandle h) {
    std::vector<nvn::CommandOp> ops;
    nvn::CommandBuffer::forEachCommand(h, [&](nvn::CommandOp op, const void*, u32) { ops.push_back(op); });
    return ops;
}

size_t countOf(const std::vector<nvn::CommandOp>& ops, nvn::CommandOp op) {
    size_t n = 0;
    for (nvn::CommandOp o : ops)
        n += o == op ? 1 : 0;
    return n;
}

class RenderDevTest : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDev& d = GfxDevice::get();
        ASSERT_TRUE(d.isReady()) << (d.getStartupError() ? d.getStartupError() : "not ready");
        d.resetStateBlock();
    }
    RenderDev& dev() { return RenderDev::getInstance(); }
    // Clears every dirty bit (records the binds into whatever the command buffer holds).
    void clean() {
        dev().flushDeviceState();
        ASSERT_EQ(dev().getDirtyWord(), 0);
    }
};

TEST_F(RenderDevTest, DeviceComesUpWithFivePools) {
    struct Expected {
        RenderDev::PoolIndex index;
        u32 size; // 0: not fixed
        u32 flags;
        u32 granule;
    };
    const u32 shaderCode =
        (RenderDev::computeShaderCodePoolSize(GfxDevice::param().commandMemorySize, 1, 1, 4096, 4096) + 4095) & ~4095u;
    const Expected table[] = {
        {RenderDev::PoolShaderCode, shaderCode, 0x52, 1024},  {RenderDev::PoolGeneral, 24u << 20, 0x62, 256},
        {RenderDev::PoolLargeBuffer, 96u << 20, 0x22, 65536}, {RenderDev::PoolRenderTarget, 0x1B400000, 0xA1, 65536},
        {RenderDev::PoolCompressible, 0, 0xA2, 65536},
    };
    for (const Expected& e : table) {
        const RenderDev::GpuPool& p = dev().getPool(e.index);
        SCOPED_TRACE(e.index);
        if (e.size != 0) {
            EXPECT_EQ(p.size, e.size);
        }
        EXPECT_EQ(p.flags, e.flags);
        EXPECT_EQ(p.granule, e.granule);
        EXPECT_EQ(p.allocatorBase, RenderDev::kAllocatorBase);
        EXPECT_STREQ(p.name, "noname");
        ASSERT_NE(p.pool, nullptr);
    }
    // The rest of the heap, whole 64 KiB.
    const RenderDev::GpuPool& rest = dev().getPool(RenderDev::PoolCompressible);
    EXPECT_GT(rest.size, 0u);
    EXPECT_EQ(rest.size % 65536, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rest.storage) % 65536, 0u);
    // The graphics system's holders: compressible, general, render-target pools.
    EXPECT_EQ(GfxDevice::holders()[0].allocator, static_cast<ks::memory::MemoryPool*>(rest.allocator));
    EXPECT_EQ(GfxDevice::holders()[1].allocator,
              static_cast<ks::memory::MemoryPool*>(dev().getPool(RenderDev::PoolGeneral).allocator));
    EXPECT_EQ(GfxDevice::holders()[2].allocator,
              static_cast<ks::memory::MemoryPool*>(dev().getPool(RenderDev::PoolRenderTarget).allocator));
}

TEST_F(RenderDevTest, ShaderCodePoolSizeFollowsTheCommandMemory) {
    EXPECT_EQ(RenderDev::computeShaderCodePoolSize(0x100000, 1, 1, 1, 1), 2700288u);
}

TEST_F(RenderDevTest, SubAllocationsAnswerBasePlusOffset) {
    const auto pool = RenderDev::PoolLargeBuffer;
    const RenderDev::GpuPool& p = dev().getPool(pool);
    const u32 a = dev().allocatePoolMemory(pool, 1000, 65536);
    const u32 b = dev().allocatePoolMemory(pool, 1000, 65536);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a, 0x100000u); // the first block of an empty pool: offset 0
    EXPECT_EQ(b, 0x100000u + 65536);
    EXPECT_EQ(dev().getPoolCpuAddress(pool, b), p.storage + 65536);
    EXPECT_EQ(dev().getPoolGpuAddress(pool, b), p.pool->getBufferAddress() + 65536);
    // More than the pool holds fails with 0.
    EXPECT_EQ(dev().allocatePoolMemory(pool, p.size, 65536), 0u);
    dev().freePoolMemory(pool, a);
    dev().freePoolMemory(pool, b);
}

TEST_F(RenderDevTest, BlockDefaults) {
    const ks::gfx::RenderStateValues& v = dev().getStateBlock().v;
    EXPECT_FLOAT_EQ(v.vDisplayGamma[0], 2.2f);
    EXPECT_FLOAT_EQ(v.vDisplayGamma[1], 1.0f / 2.2f);
    EXPECT_EQ(v.vAtest[0], 7u);
    EXPECT_EQ(v.vAtest[1], 0u);
    EXPECT_FLOAT_EQ(v.vDitherParam[1], 0.001f);
    for (u32 m = 0; m < ks::gfx::kMatrixCount; ++m) {
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(v.matrices[m][i], i % 5 == 0 ? 1.0f : 0.0f) << m << "," << i;
        EXPECT_EQ(dev().getStateBlock().matrixCounters[m], 0u);
    }
    EXPECT_FLOAT_EQ(v.vModifierColor[3], 1.0f);
    EXPECT_FLOAT_EQ(v.vEmissionColor[3], 1.0f);
    EXPECT_FLOAT_EQ(v.vFogParam[7], 1.0f);
    EXPECT_FLOAT_EQ(v.vFogParam[8], 0.0f);
    EXPECT_FLOAT_EQ(v.vLitParam[2], 0.5f);
    EXPECT_FLOAT_EQ(v.vTexCoordScl[15][1], 1.0f);
    EXPECT_FLOAT_EQ(v.vDirLights[3][0], 1.0f);
    EXPECT_FLOAT_EQ(v.vPointLights[3][12], 1.0f);
    EXPECT_EQ(dev().getStateBlock().vertexLayout, &RenderDev::getDefaultVertexLayout());
    EXPECT_EQ(RenderDev::getDefaultVertexLayout().stride, 36);
}

TEST_F(RenderDevTest, SetMatrixCountsEachWriteOfItsIndexOnly) {
    f32 m[16] = {};
    m[0] = 2.0f;
    dev().setMatrix(3, m);
    dev().setMatrix(3, m);
    dev().setMatrix(22, m); // no such matrix
    const ks::gfx::RenderStateValues& v = dev().getStateBlock().v;
    for (u32 i = 0; i < ks::gfx::kMatrixCount; ++i)
        EXPECT_EQ(dev().getStateBlock().matrixCounters[i], i == 3 ? 2u : 0u);
    EXPECT_EQ(v.matrices[3][0], 2.0f);
}

TEST_F(RenderDevTest, BonePaletteRangesAboveTheLimitChangeNothing) {
    f32 p[16], q[16];
    const ks::gfx::RenderStateBlock& b = dev().getStateBlock();
    dev().setBonePalette(200, p, 56);
    EXPECT_EQ(b.mPallet, p);
    EXPECT_EQ(b.v.boneMatrixCount, 256u);
    dev().setBonePalette(200, q, 57);
    EXPECT_EQ(b.mPallet, p);
    EXPECT_EQ(b.v.boneMatrixCount, 256u);
    dev().setBonePalette(0, q, 0);
    EXPECT_EQ(b.v.boneMatrixCount, 0u);
    EXPECT_EQ(b.mPallet, p);
    dev().setPreviousBonePalette(0, q, 0);
    dev().setPreviousBonePalette(1, q, 256);
    EXPECT_EQ(b.mPrevPallet, nullptr);
    dev().setPreviousBonePalette(1, q, 255);
    EXPECT_EQ(b.mPrevPallet, q);
}

TEST_F(RenderDevTest, TextureBindingsKeepToTheirSlotsAndValidity) {
    kivo::test::TestTexture good(true), bad(false);
    const ks::gfx::RenderStateBlock& b = dev().getStateBlock();
    dev().setMaterialTexture(&good, 3);
    dev().setMaterialTexture(&bad, 3); // not valid: the entry keeps its texture
    dev().setMaterialTexture(&good, 16);
    EXPECT_EQ(b.materialTextures[3], &good);
    dev().setMorphTexture(&good, 5);
    dev().setMorphTexture(&good, 6);
    EXPECT_EQ(b.morphTextures[5], &good);
    dev().bindTexture(&good, ks::gfx::SlotShadowMap);
    EXPECT_EQ(b.textureSlots[ks::gfx::SlotShadowMap], &good);
    dev().bindTexture(&bad, ks::gfx::SlotShadowMap); // an invalid texture unbinds
    EXPECT_EQ(b.textureSlots[ks::gfx::SlotShadowMap], nullptr);
    dev().setTextureSlot(&good, 92);
    dev().bindTexture(&good, 1000);
    dev().setTextureSlot(&good, 91);
    EXPECT_EQ(b.textureSlots[91], &good);
    dev().unbindTexture(91);
    EXPECT_EQ(b.textureSlots[91], nullptr);
}

TEST_F(RenderDevTest, LightsFillFourRecordsAndSkipUnchangedSerials) {
    ks::gfx::Light* lights[6];
    for (u32 i = 0; i < 6; ++i) {
        lights[i] = new ks::gfx::Light(ks::gfx::Light::Point);
        lights[i]->position[0] = static_cast<f32>(i + 1);
        lights[i]->intensity = 2.0f;
    }
    const ks::gfx::LightPool pool{lights, 6};
    ks::gfx::setLightPool(&pool);
    u32 local[5] = {0, 1, 2, 3, 4};
    u32 global[1] = {5};
    ks::gfx::LightContainerSet set;
    set.localLights.count = 5;
    set.localLights.items = local;
    set.globalLights.count = 1;
    set.globalLights.items = global;

    const ks::gfx::RenderStateValues& v = dev().getStateBlock().v;
    dev().setLights(true, &set);
    EXPECT_EQ(v.pointLightCount, 4u);
    EXPECT_EQ(v.sLightCount, 1u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(v.pointLightSerials[i], lights[i]->serial);
        EXPECT_FLOAT_EQ(v.vPointLights[i][0], static_cast<f32>(i + 1)); // view matrix is the identity
        EXPECT_FLOAT_EQ(v.vPointLights[i][7], 2.0f);
    }
    EXPECT_EQ(v.dirLightSerials[0], lights[5]->serial);
    EXPECT_EQ(v.dirLightSerials[1], 0xFFFFFFFFu);

    // Same lights again: their records are not written, so a change to a light does not show.
    lights[0]->intensity = 9.0f;
    dev().setLights(true, &set);
    EXPECT_FLOAT_EQ(v.vPointLights[0][7], 2.0f);

    // Fewer lights: the slots past the count become empty slots.
    set.localLights.count = 2;
    dev().setLights(true, &set);
    EXPECT_EQ(v.pointLightCount, 2u);
    EXPECT_EQ(v.pointLightSerials[2], 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.vPointLights[2][7], 0.0f);
    EXPECT_FLOAT_EQ(v.vPointLights[2][12], 1.0f);
    EXPECT_FLOAT_EQ(v.vPointLights[2][13], 0.0f);
    EXPECT_FLOAT_EQ(v.vPointLights[2][14], 0.0f);

    dev().setLights(false, &set);
    EXPECT_EQ(v.pointLightCount, 0u);
    EXPECT_EQ(v.sLightCount, 0u);
    EXPECT_EQ(v.pointLightSerials[0], 0xFFFFFFFFu);
    EXPECT_EQ(v.pointLightSerials[1], 0xFFFFFFFFu);
    EXPECT_EQ(v.dirLightSerials[0], 0xFFFFFFFFu);
    ks::gfx::setLightPool(nullptr);
    for (ks::gfx::Light* l : lights)
        delete l;
}

TEST_F(RenderDevTest, BlockOnlyWriters) {
    const ks::gfx::RenderStateValues& v = dev().getStateBlock().v;
    const f32 params[4] = {0.25f, 0.75f, 0.0f, 123.0f};
    dev().setLightParams(3, params);
    EXPECT_FLOAT_EQ(v.vLitParam[2], 0.0001f);
    EXPECT_FLOAT_EQ(v.vLitParam[3], 3.0f);
    f32 scene[14];
    for (u32 i = 0; i < 14; ++i)
        scene[i] = static_cast<f32>(i + 1);
    dev().setSceneParameters(scene, nullptr);
    EXPECT_FLOAT_EQ(v.vFogParam[10], 11.0f);
    EXPECT_FLOAT_EQ(v.vFogParam[11], 0.0f);
    EXPECT_FLOAT_EQ(v.vFogParam[14], 14.0f);
    EXPECT_FLOAT_EQ(v.vFogParam[15], 0.0f);
    dev().setDiffuseColor(255, 0, 51, 255);
    EXPECT_FLOAT_EQ(v.vDiffuseColor[2], 0.2f);
    dev().setTextureCount(2);
    EXPECT_EQ(v.textureCountFlags[0], 1);
    EXPECT_EQ(v.textureCountFlags[1], 1);
    dev().setTexCoordOffset(0.5f, 0.5f, 16); // no such unit
    dev().setTexCoordScale(2.0f, 3.0f, 15);
    EXPECT_FLOAT_EQ(v.vTexCoordScl[15][1], 3.0f);
}

TEST_F(RenderDevTest, SettersSetTheirDirtyBits) {
    struct Case {
        const char* name;
        void (*apply)(RenderDev&);
        u16 bits;
    };
    static const f32 kZero[4] = {0, 0, 0, 0};
    const Case cases[] = {
        {"raster", [](RenderDev& d) { d.setRasterState(ks::gfx::RasterState{}); }, 0x201},
        {"depth", [](RenderDev& d) { d.setDepthState(1, 0, 4); }, 0x004},
        {"opaque blend switches blending off", [](RenderDev& d) { d.setBlendState(1, kZero); }, 0x012},
        {"opaque again", [](RenderDev& d) { d.setBlendState(1, kZero); }, 0x002},
        {"alpha blend switches it on", [](RenderDev& d) { d.setBlendState(0, kZero); }, 0x012},
        {"target blend", [](RenderDev& d) { d.setTargetBlendState(2, 1, kZero); }, 0x012},
        {"colour mask",
         [](RenderDev& d) {
             const u8 m[8] = {};
             d.setColorMask(m);
         },
         0x008},
        {"stencil, same mask and reference", [](RenderDev& d) { d.setStencilState(0, 1, 0, 0xFF, 0, 0, 0); }, 0x004},
        {"stencil mask", [](RenderDev& d) { d.setStencilState(0, 1, 0, 0x0F, 0, 0, 0); }, 0x044},
        {"stencil reference", [](RenderDev& d) { d.setStencilState(0, 1, 7, 0x0F, 0, 0, 0); }, 0x084},
        {"coverage stays off without the alpha test", [](RenderDev& d) { d.setAlphaToCoverage(6, 127, 1, 0); }, 0},
        {"coverage on", [](RenderDev& d) { d.setAlphaToCoverage(6, 127, 1, 1); }, 0x020},
        {"coverage unchanged", [](RenderDev& d) { d.setAlphaToCoverage(6, 127, 1, 1); }, 0},
    };
    // The cases run from blending on, whatever earlier tests left behind.
    dev().setBlendState(0, kZero);
    for (const Case& c : cases) {
        clean();
        c.apply(dev());
        EXPECT_EQ(dev().getDirtyWord(), c.bits) << c.name;
    }
    dev().setAlphaToCoverage(6, 127, 1, 0);
    dev().setStencilState(0, 1, 0, 0xFF, 0, 0, 0);
    clean();
}

TEST_F(RenderDevTest, SettersWriteThePresetValues) {
    const f32 zero[4] = {0, 0, 0, 0};
    dev().setBlendState(1, zero);
    EXPECT_FALSE(dev().getColorState().getBlendEnable(0));
    EXPECT_EQ(dev().getStateBlock().v.blendingOn, 0);
    dev().setBlendState(0, zero);
    EXPECT_TRUE(dev().getColorState().getBlendEnable(0));
    EXPECT_EQ(dev().getBlendState(0).dstColor, nvn::BlendFunc::OneMinusSrcAlpha);

    // Test off: the function is set, the operations stay.
    const nvn::StencilOp before = dev().getDepthStencilState().fail[0];
    dev().setStencilState(0, 2, 0, 0xFF, 2, 2, 2);
    EXPECT_EQ(dev().getDepthStencilState().stencilFunc[1], nvn::CompareFunc::Equal);
    EXPECT_EQ(dev().getDepthStencilState().fail[0], before);
    dev().setStencilState(1, 2, 0, 0xFF, 2, 3, 4);
    EXPECT_EQ(dev().getDepthStencilState().fail[1], nvn::StencilOp::Replace);
    EXPECT_EQ(dev().getDepthStencilState().depthFail[0], nvn::StencilOp::Invert);
    EXPECT_EQ(dev().getDepthStencilState().depthPass[0], nvn::StencilOp::Increment);
    dev().setStencilState(0, 1, 0, 0xFF, 0, 0, 0);

    ks::gfx::RasterState r;
    r.cullMode = 1;
    r.polygonMode = 1;
    r.polygonOffsetUnits = 2.0f;
    dev().setRasterState(r);
    EXPECT_EQ(dev().getPolygonState().cullFace, nvn::Face::Back);
    EXPECT_EQ(dev().getPolygonState().frontFace, nvn::FrontFace::Clockwise);
    EXPECT_EQ(dev().getPolygonState().polygonMode, nvn::PolygonMode::Line);
    EXPECT_EQ(dev().getPolygonState().polygonOffsetEnables, nvn::kPolygonOffsetFill);
    dev().setRasterState(ks::gfx::RasterState{});

    // A target whose own mask is 0x0F takes 0xFF as all channels, 0x01 as red only.
    kivo::test::TestTarget target(4, 4);
    ks::gfx::RenderTargetGroup group;
    group.push(&target);
    dev().setRenderTargetGroup(group);
    EXPECT_EQ(dev().getChannelMaskState().mask[0], 0xF);
    const u8 red[8] = {0x01};
    dev().setColorMask(red);
    EXPECT_EQ(dev().getChannelMaskState().mask[0], 0x1);
    const u8 all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    dev().setColorMask(all);
    clean();
}

TEST_F(RenderDevTest, FrameStartMarksEveryObjectAndTheFlushKeepsItsOrder) {
    dev().beginFrame();
    EXPECT_EQ(dev().getDirtyWord(), RenderDev::DirtyFrameAll);
    dev().flushDeviceState();
    dev().flushDeviceState(); // nothing dirty: binds nothing
    // Everything dirty, stencil mask and reference included.
    dev().setStencilState(0, 1, 3, 0x7F, 0, 0, 0);
    dev().setRasterState(ks::gfx::RasterState{});
    const f32 zero[4] = {0, 0, 0, 0};
    dev().setBlendState(0, zero);
    dev().setAlphaToCoverage(6, 0, 1, 1);
    const u8 all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    dev().setColorMask(all);
    dev().setBlendState(1, zero);
    dev().flushDeviceState();
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();

    using Op = nvn::CommandOp;
    const std::vector<Op> ops = opsOf(dev().getClosedCommands());
    std::vector<Op> frameFlush(8, Op::BindBlendState);
    // 0x31F: no multisample state, no stencil values.
    for (Op o : {Op::BindPolygonState, Op::SetPolygonOffsetClamp, Op::BindDepthStencilState, Op::BindChannelMaskState,
                 Op::BindColorState})
        frameFlush.push_back(o);
    std::vector<Op> fullFlush(8, Op::BindBlendState);
    for (Op o : {Op::BindPolygonState, Op::SetPolygonOffsetClamp, Op::BindDepthStencilState, Op::SetStencilMask,
                 Op::SetStencilValueMask, Op::SetStencilRef, Op::BindMultisampleState, Op::BindChannelMaskState,
                 Op::BindColorState})
        fullFlush.push_back(o);
    // The stream ends: frame flush, (empty flush), two blend colours set at once, full flush, end report.
    std::vector<Op> tail = frameFlush;
    tail.push_back(Op::SetBlendColor);
    tail.push_back(Op::SetBlendColor);
    tail.insert(tail.end(), fullFlush.begin(), fullFlush.end());
    tail.push_back(Op::ReportCounter);
    ASSERT_GE(ops.size(), tail.size());
    EXPECT_EQ(std::vector<Op>(ops.end() - static_cast<long>(tail.size()), ops.end()), tail);
    EXPECT_EQ(dev().getDirtyWord(), 0);
    dev().setStencilState(0, 1, 0, 0xFF, 0, 0, 0);
    dev().setAlphaToCoverage(6, 127, 1, 0);
    clean();

    // The frame's GPU time lands in word 5 of the statistics.
    u32 stats[8] = {};
    dev().getGpuFrameTime(stats);
    EXPECT_GE(stats[5], 1229u);
}

TEST_F(RenderDevTest, ResetAndDefaultRenderStateRestoreTheDefaults) {
    kivo::test::TestTexture good(true);
    const f32 c[4] = {1, 1, 1, 1};
    dev().setBlendState(4, c);
    dev().setAlphaToCoverage(2, 9, 1, 1);
    dev().setDepthState(0, 0, 0);
    dev().setStencilState(1, 3, 5, 0x0F, 1, 1, 1);
    ks::gfx::RasterState r;
    r.cullMode = 2;
    dev().setRasterState(r);
    dev().setMaterialTexture(&good, 0);
    dev().setTextureSlot(&good, 53);
    dev().setTextureSlot(&good, ks::gfx::SlotShadowMap);
    dev().setTextureCount(3);
    dev().setSkinningMode(4);

    ks::gfx::RenderStateCache cache;
    dev().resetState();
    RenderDev::applyDefaultRenderState(cache, dev());

    const ks::gfx::RenderStateBlock& b = dev().getStateBlock();
    EXPECT_EQ(b.v.blendMode, 1);
    EXPECT_EQ(b.v.blendingOn, 0);
    EXPECT_EQ(b.v.vAtest[0], 6u);
    EXPECT_EQ(b.v.vAtest[1], 0u);
    EXPECT_EQ(b.v.alphaTestEnable, 0);
    EXPECT_EQ(b.v.textureCountFlags[0], 0);
    EXPECT_EQ(b.v.nRefPallet, 0);
    EXPECT_EQ(b.materialTextures[0], nullptr);
    EXPECT_EQ(b.textureSlots[53], nullptr);
    EXPECT_EQ(b.textureSlots[ks::gfx::SlotShadowMap], &good); // named slots stay across layers
    EXPECT_FLOAT_EQ(b.v.vDitherParam[1], 0.001f);
    EXPECT_EQ(b.vertexLayout, &RenderDev::getDefaultVertexLayout());
    EXPECT_FLOAT_EQ(b.v.vDiffuseColor[0], 1.0f);

    EXPECT_FALSE(dev().getColorState().getBlendEnable(0));
    EXPECT_TRUE(dev().getDepthStencilState().depthTest);
    EXPECT_TRUE(dev().getDepthStencilState().depthWrite);
    EXPECT_EQ(dev().getDepthStencilState().depthFunc, nvn::CompareFunc::LessEqual);
    EXPECT_FALSE(dev().getDepthStencilState().stencilTest);
    EXPECT_EQ(dev().getDepthStencilState().stencilFunc[0], nvn::CompareFunc::Always);
    EXPECT_EQ(dev().getPolygonState().cullFace, nvn::Face::None);
    EXPECT_FALSE(dev().getMultisampleState().alphaToCoverage);

    EXPECT_EQ(cache.depth[2], 5);
    EXPECT_EQ(cache.alpha[0], 6);
    EXPECT_EQ(cache.stencil[3], 0xFF);
    EXPECT_EQ(cache.diffuseColor, 0xFFFFFFFFu);
    EXPECT_EQ(cache.textureIds[15], 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(cache.emissionColor[3], 1.0f);
    clean();
}

TEST_F(RenderDevTest, ProgramConstantsFillTheRingBlockAndFailWhenFull) {
    dev().beginFrame();
    const u8 data[300] = {1, 2, 3};
    const u64 a = dev().bindProgramConstants(data, 10);
    const u64 b = dev().bindProgramConstants(data, 300);
    const u64 c = dev().bindProgramConstants(data, 1);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(b, a + 256);
    EXPECT_EQ(c, b + 512);
    // A block of 2 MiB: an append that would reach its size appends nothing.
    std::vector<u8> big(2u << 20);
    EXPECT_EQ(dev().bindProgramConstants(big.data(), static_cast<u32>(big.size())), 0u);
    EXPECT_EQ(dev().bindProgramConstants(data, 1), c + 256);
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();
}

TEST_F(RenderDevTest, TextureDescriptorIdsSkipTheReservedOnes) {
    const i32 a = dev().allocateTextureDescriptor();
    const i32 b = dev().allocateTextureDescriptor();
    EXPECT_EQ(a, 256);
    EXPECT_EQ(b, 257);
    dev().freeTextureDescriptor(a);
    dev().freeTextureDescriptor(3); // reserved: stays taken
    EXPECT_EQ(dev().allocateTextureDescriptor(), a);
    dev().freeTextureDescriptor(a);
    dev().freeTextureDescriptor(b);
}

TEST_F(RenderDevTest, SamplersKeepTheirDescription) {
    ks::gfx::SamplerDesc d;
    d.minFilter = 2;
    d.wrap[0] = 0;
    d.lodBias = 0.5f;
    ks::gfx::Sampler s(d);
    EXPECT_TRUE(s.isValid());
    EXPECT_EQ(std::memcmp(&s.getDescription(), &d, sizeof d), 0);
    dev().registerSampler(7, &s);
    dev().registerSampler(7, nullptr);
    EXPECT_EQ(ks::gfx::toNvnMinFilter(9), nvn::MinFilter::LinearMipmapLinear);
}

// Position-only vertices and a program whose fragment colour is the block's modifier colour.
struct TriangleScene {
    ks::gfx::VertexLayout layout;
    nvn::Program vertex, fragment;
    u32 vertices = 0;
    ks::gfx::GeometryCore geometry;

    explicit TriangleScene(RenderDev& d) {
        layout.append(0, 3, 12, 0);
        layout.flags = 0x1;
        const std::string vs = std::string("#version 450\n") + ks::gfx::kRenderStateBlockGlsl +
                               "layout(location = 0) in vec3 aPosition;\n"
                               "out gl_PerVertex { vec4 gl_Position; };\n"
                               "void main() { gl_Position = mMatrices[0] * vec4(aPosition, 1.0); }\n";
        const std::string fs = std::string("#version 450\n") + ks::gfx::kRenderStateBlockGlsl +
                               "layout(location = 0) out vec4 oColor;\n"
                               "void main() { oColor = vModifierColor; }\n";
        const nvn::ShaderData v{nvn::ShaderStage::Vertex, vs.c_str()};
        const nvn::ShaderData f{nvn::ShaderStage::Fragment, fs.c_str()};
        vertex.initialize(&d.getNvnDevice());
        fragment.initialize(&d.getNvnDevice());
        EXPECT_TRUE(vertex.setShaders(1, &v)) << vertex.getInfoLog();
        EXPECT_TRUE(fragment.setShaders(1, &f)) << fragment.getInfoLog();

        const f32 data[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0}; // covers the whole target
        vertices = d.allocatePoolMemory(RenderDev::PoolGeneral, sizeof data, 256);
        std::memcpy(d.getPoolCpuAddress(RenderDev::PoolGeneral, vertices), data, sizeof data);
        d.flushPoolMemory(RenderDev::PoolGeneral, vertices, sizeof data);
        geometry.ready = 1;
        geometry.layout = &layout;
        geometry.vertexCount = 3;
        geometry.stride = 12;
        geometry.streamStride = 12;
        geometry.streamStateId = 1;
        geometry.nvnPrimitive = static_cast<u32>(nvn::DrawPrimitive::Triangles);
        geometry.vertexAddress = d.getPoolGpuAddress(RenderDev::PoolGeneral, vertices);
        geometry.vertexBytes = sizeof data;
    }
    ~TriangleScene() { RenderDev::getInstance().freePoolMemory(RenderDev::PoolGeneral, vertices); }
};

// Each stage binds its own uniform buffers: the vertex stage's binding 0 and the fragment stage's
// binding 0 are two buffers, as on the console (GL shares one set of binding points).
TEST_F(RenderDevTest, EachStageBindsItsOwnUniformBuffers) {
    TriangleScene scene(dev());
    const std::string vs = std::string("#version 450\n") + ks::gfx::kRenderStateBlockGlsl +
                           "layout(std140, binding = 0) uniform cbMove { vec4 vMove; };\n"
                           "layout(location = 0) in vec3 aPosition;\n"
                           "out gl_PerVertex { vec4 gl_Position; };\n"
                           "void main() { gl_Position = mMatrices[0] * vec4(aPosition + vMove.xyz, 1.0); }\n";
    const std::string fs = "#version 450\n"
                           "layout(std140, binding = 0) uniform cbPaint { vec4 vPaint; };\n"
                           "layout(location = 0) out vec4 oColor;\n"
                           "void main() { oColor = vPaint; }\n";
    nvn::Program vertex, fragment;
    const nvn::ShaderData v{nvn::ShaderStage::Vertex, vs.c_str()};
    const nvn::ShaderData f{nvn::ShaderStage::Fragment, fs.c_str()};
    vertex.initialize(&dev().getNvnDevice());
    fragment.initialize(&dev().getNvnDevice());
    ASSERT_TRUE(vertex.setShaders(1, &v)) << vertex.getInfoLog();
    ASSERT_TRUE(fragment.setShaders(1, &f)) << fragment.getInfoLog();
    EXPECT_EQ(fragment.getBlockBinding(nvn::Program::Resource::UniformBlock, "cbPaint"), 0) << "within its stage";
    // The first binding past what the context gives a stage.
    const std::string past =
        "#version 450\nlayout(std140, binding = " + std::to_string(nvn::uniformBindingsPerStage()) +
        ") uniform cbFar { vec4 v; };\n"
        "layout(location = 0) out vec4 o;\nvoid main() { o = v; }\n";
    const nvn::ShaderData pastData{nvn::ShaderStage::Fragment, past.c_str()};
    nvn::Program far;
    far.initialize(&dev().getNvnDevice());
    EXPECT_FALSE(far.setShaders(1, &pastData)) << "a binding past a stage's bindings";

    const f32 values[8] = {0, 0, 0, 0, 0, 1, 0, 1}; // no move; green
    const u32 block = dev().allocatePoolMemory(RenderDev::PoolGeneral, sizeof values, 256);
    std::memcpy(dev().getPoolCpuAddress(RenderDev::PoolGeneral, block), values, sizeof values);
    dev().flushPoolMemory(RenderDev::PoolGeneral, block, sizeof values);
    const u64 at = dev().getPoolGpuAddress(RenderDev::PoolGeneral, block);
    kivo::test::TestTarget target(8, 8);
    ASSERT_TRUE(target.isValid());
    dev().beginFrame();
    ks::gfx::RenderTargetGroup group;
    group.push(&target);
    dev().setRenderTargetGroup(group);
    dev().setViewport(0, 0, 8, 8);
    dev().setScissor(0, 0, 8, 8);
    const f32 black[4] = {0, 0, 0, 1};
    dev().clearColor(0, black);
    dev().setPrograms(&vertex, &fragment, nullptr);
    dev().getCommandBuffer().bindUniformBuffer(nvn::ShaderStage::Vertex, 0, at, 16);
    dev().getCommandBuffer().bindUniformBuffer(nvn::ShaderStage::Fragment, 0, at + 16, 16);
    dev().drawGeometry(scene.geometry, 0);
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();
    std::vector<u8> pixels(8 * 8 * 4);
    ASSERT_TRUE(dev().readPixels(target.texture, 0, 0, 8, 8, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[(4 * 8 + 4) * 4 + 0], 0);
    EXPECT_EQ(pixels[(4 * 8 + 4) * 4 + 1], 255) << "the fragment stage reads its own buffer";
    EXPECT_EQ(pixels[0 * 4 + 1], 255) << "the vertex stage's move is its own zero";
    dev().setPrograms(nullptr, nullptr, nullptr);
    dev().freePoolMemory(RenderDev::PoolGeneral, block);
}

TEST_F(RenderDevTest, DrawGeometryDrawsIntoAnOffscreenTarget) {
    TriangleScene scene(dev());
    kivo::test::TestTarget target(32, 32);
    ASSERT_TRUE(target.isValid());

    dev().beginFrame();
    ks::gfx::RenderTargetGroup group;
    group.push(&target);
    dev().setRenderTargetGroup(group);
    dev().setViewport(0, 0, 32, 32);
    dev().setScissor(0, 0, 32, 32);
    const f32 black[4] = {0, 0, 0, 1};
    dev().clearColor(0, black);
    dev().setPrograms(&scene.vertex, &scene.fragment, nullptr);
    dev().setModifierColor(1.0f, 0.5f, 0.0f, 1.0f);
    dev().drawGeometry(scene.geometry, 0);
    dev().drawGeometry(scene.geometry, 0); // same stream: nothing rebound
    ks::gfx::GeometryCore notReady = scene.geometry;
    notReady.ready = 0;
    dev().drawGeometry(notReady, 0);
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();

    std::vector<u8> pixels(32 * 32 * 4);
    ASSERT_TRUE(dev().readPixels(target.texture, 0, 0, 32, 32, pixels.data(), pixels.size()));
    for (u32 at : {0u, (16u * 32 + 16) * 4, (31u * 32 + 31) * 4}) {
        EXPECT_EQ(pixels[at + 0], 255) << at;
        EXPECT_NEAR(pixels[at + 1], 128, 1) << at;
        EXPECT_EQ(pixels[at + 2], 0) << at;
        EXPECT_EQ(pixels[at + 3], 255) << at;
    }

    const std::vector<nvn::CommandOp> ops = opsOf(dev().getClosedCommands());
    EXPECT_EQ(countOf(ops, nvn::CommandOp::BindVertexStreamState), 1u);
    EXPECT_EQ(countOf(ops, nvn::CommandOp::BindVertexBuffer), 1u);
    EXPECT_EQ(countOf(ops, nvn::CommandOp::BindVertexAttribState), 1u);
    EXPECT_EQ(countOf(ops, nvn::CommandOp::SetRenderTargets), 1u);
    EXPECT_EQ(countOf(ops, nvn::CommandOp::DrawArrays), 2u); // the record that is not ready draws nothing
    dev().setPrograms(nullptr, nullptr, nullptr);
}

// A geometry stage that drops every triangle: a draw that still goes through it leaves the
// target black.
TEST_F(RenderDevTest, ADrawWithoutAGeometryStageUnbindsTheOneBeforeIt) {
    TriangleScene scene(dev());
    nvn::Program drop;
    const std::string gs = "#version 450\n"
                           "layout(triangles) in;\n"
                           "layout(triangle_strip, max_vertices = 3) out;\n"
                           "in gl_PerVertex { vec4 gl_Position; } gl_in[];\n"
                           "out gl_PerVertex { vec4 gl_Position; };\n"
                           "void main() {}\n";
    const nvn::ShaderData g{nvn::ShaderStage::Geometry, gs.c_str()};
    drop.initialize(&dev().getNvnDevice());
    ASSERT_TRUE(drop.setShaders(1, &g)) << drop.getInfoLog();
    const u32 dropName = drop.glName();

    // 'G' draws through the dropping stage, '-' without one. The geometry-stage binds recorded
    // (0 unbinds) and whether the target shows the colour.
    struct Case {
        const char* draws;
        std::vector<u32> binds;
        bool coloured;
    } cases[] = {
        {"--", {}, true},
        {"G", {dropName, 0}, false}, // the stream ends without it
        {"G--", {dropName, 0}, true},
        {"GG-", {dropName, dropName, 0}, true},
        {"-G-G", {dropName, 0, dropName, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws);
        kivo::test::TestTarget target(8, 8);
        ASSERT_TRUE(target.isValid());
        dev().beginFrame();
        ks::gfx::RenderTargetGroup group;
        group.push(&target);
        dev().setRenderTargetGroup(group);
        dev().setViewport(0, 0, 8, 8);
        dev().setScissor(0, 0, 8, 8);
        const f32 black[4] = {0, 0, 0, 1};
        dev().clearColor(0, black);
        dev().setModifierColor(0.0f, 1.0f, 0.0f, 1.0f);
        for (const char* d = c.draws; *d != 0; ++d) {
            dev().setPrograms(&scene.vertex, &scene.fragment, *d == 'G' ? &drop : nullptr);
            dev().drawGeometry(scene.geometry, 0);
        }
        dev().endCommandRecording();
        dev().present();
        dev().measureGpuTime();

        std::vector<u32> binds;
        nvn::CommandBuffer::forEachCommand(dev().getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32) {
            if (op != nvn::CommandOp::BindProgram) return;
            const auto* b = static_cast<const nvn::cmd::Program*>(p);
            if ((b->stageBits & nvn::stageBit(nvn::ShaderStage::Geometry)) != 0) binds.push_back(b->glName);
        });
        EXPECT_EQ(binds, c.binds);
        u8 pixel[4] = {};
        ASSERT_TRUE(dev().readPixels(target.texture, 4, 4, 1, 1, pixel, sizeof pixel));
        EXPECT_EQ(pixel[1], c.coloured ? 255 : 0);
    }
    dev().setPrograms(nullptr, nullptr, nullptr);
    dev().forgetProgram(&drop);
}

TEST_F(RenderDevTest, RenderTargetsBindLazilyByLeadingTargets) {
    kivo::test::TestTarget a(4, 4), b(4, 4), c(4, 4);
    ks::gfx::GeometryCore none; // not ready: binds targets and state, draws nothing
    dev().beginFrame();
    ks::gfx::RenderTargetGroup group;
    group.push(&a);
    group.push(&b);
    group.push(&c);
    dev().setRenderTargetGroup(group);
    EXPECT_EQ(dev().getStateBlock().v.renderTargetCount, 3u);
    EXPECT_EQ(dev().getStateBlock().v.renderTargetMasks[2], 0x0F);
    dev().drawGeometry(none, 0);
    dev().drawGeometry(none, 0);
    // A group whose first target is missing binds nothing, then or later.
    ks::gfx::RenderTargetGroup empty;
    empty.count = 1;
    dev().setRenderTargetGroup(empty);
    dev().markRenderTargetsDirty();
    dev().drawGeometry(none, 0);
    dev().drawGeometry(none, 0);
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();

    u32 binds = 0, count = 0;
    nvn::CommandBuffer::forEachCommand(dev().getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32) {
        if (op != nvn::CommandOp::SetRenderTargets) return;
        ++binds;
        count = static_cast<const nvn::cmd::RenderTargets*>(p)->count;
    });
    EXPECT_EQ(binds, 1u);
    EXPECT_EQ(count, 3u);
}

} // namespace

namespace {

TEST_F(RenderDevTest, StreamOutputDrawsPointsFromItsBuffer) {
    ks::gfx::VertexLayout layout;
    layout.append(0, 4, 16, 0);
    const u32 out = dev().allocatePoolMemory(RenderDev::PoolGeneral, 1024, 256);
    ks::gfx::StreamOutputRecord r;
    r.layout = &layout;
    r.formatId = 9;
    r.outputAddress = dev().getPoolGpuAddress(RenderDev::PoolGeneral, out);
    r.outputSize = 1024;
    r.vertexCount = 5;
    dev().beginFrame();
    dev().drawStreamOutput(r); // not ready: nothing drawn
    r.ready = 1;
    dev().drawStreamOutput(r);
    r.feedback = 1;
    dev().drawStreamOutput(r);
    dev().endCommandRecording();
    dev().present();
    dev().measureGpuTime();
    u32 arrays = 0, feedback = 0, points = 0;
    nvn::CommandBuffer::forEachCommand(dev().getClosedCommands(), [&](nvn::CommandOp op, const void* p, u32) {
        if (op == nvn::CommandOp::DrawArrays) {
            ++arrays;
            const auto* d = static_cast<const nvn::cmd::Draw*>(p);
            if (d->primitive == nvn::DrawPrimitive::Points && d->count == 5) ++points;
        }
        if (op == nvn::CommandOp::DrawTransformFeedback) ++feedback;
    });
    EXPECT_EQ(arrays, 1u);
    EXPECT_EQ(points, 1u);
    EXPECT_EQ(feedback, 1u);
    dev().freePoolMemory(RenderDev::PoolGeneral, out);
}

} // namespace

namespace {

TEST_F(RenderDevTest, DepthBlendAndIndexedDrawsReachTheRasteriser) {
    TriangleScene scene(dev());
    kivo::test::TestTarget color(16, 16);
    kivo::test::TestTarget depth(16, 16, nvn::Format::Depth24Stencil8);
    ASSERT_TRUE(depth.isValid());
    color.depthStencil = &depth;
    const u16 indices[3] = {0, 1, 2};
    const u32 ib = dev().allocatePoolMemory(RenderDev::PoolGeneral, sizeof indices, 256);
    std::memcpy(dev().getPoolCpuAddress(RenderDev::PoolGeneral, ib), indices, sizeof indices);
    dev().flushPoolMemory(RenderDev::PoolGeneral, ib, sizeof indices);
    ks::gfx::GeometryCore indexed = scene.geometry;
    indexed.indexCount = 3;
    indexed.indexAddress = dev().getPoolGpuAddress(RenderDev::PoolGeneral, ib);

    auto at = [](f32 z) {
        f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1};
        RenderDev::getInstance().setMatrix(0, m);
    };
    auto frame = [&](f32 clearDepth, auto&& draws) {
        dev().beginFrame();
        ks::gfx::RenderTargetGroup group;
        group.push(&color);
        dev().setRenderTargetGroup(group);
        dev().setViewport(0, 0, 16, 16);
        dev().setScissor(0, 0, 16, 16);
        const f32 black[4] = {0, 0, 0, 1};
        dev().clearColor(0, black);
        dev().clearDepthStencil(clearDepth, true, 0, 0xFF);
        dev().setPrograms(&scene.vertex, &scene.fragment, nullptr);
        draws();
        dev().endCommandRecording();
        dev().present();
        dev().measureGpuTime();
        std::vector<u8> px(16 * 16 * 4);
        EXPECT_TRUE(dev().readPixels(color.texture, 0, 0, 16, 16, px.data(), px.size()));
        return std::vector<u8>(px.begin() + (8 * 16 + 8) * 4, px.begin() + (8 * 16 + 8) * 4 + 4);
    };
    const f32 zero[4] = {0, 0, 0, 0};

    // Less or equal: the nearer red stays in front of the later green.
    std::vector<u8> c = frame(1.0f, [&] {
        dev().setDepthState(1, 1, 5);
        at(0.2f);
        dev().setModifierColor(1, 0, 0, 1);
        dev().drawGeometry(indexed, 0);
        at(0.6f);
        dev().setModifierColor(0, 1, 0, 1);
        dev().drawGeometry(scene.geometry, 0);
    });
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0);

    // Greater, over a depth cleared to 0: the farther green wins.
    c = frame(0.0f, [&] {
        dev().setDepthState(1, 1, 6);
        at(0.2f);
        dev().setModifierColor(1, 0, 0, 1);
        dev().drawGeometry(scene.geometry, 0);
        at(0.6f);
        dev().setModifierColor(0, 1, 0, 1);
        dev().drawGeometry(scene.geometry, 0);
    });
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 255);

    // Alpha blending over red, depth off.
    c = frame(1.0f, [&] {
        dev().setDepthState(0, 0, 1);
        at(0.5f);
        dev().setModifierColor(1, 0, 0, 1);
        dev().drawGeometry(scene.geometry, 0);
        dev().setBlendState(0, zero);
        dev().setModifierColor(0, 0, 1, 0.5f);
        dev().drawGeometry(indexed, 2); // two instances: the second blends over the first
        dev().setBlendState(1, zero);
    });
    EXPECT_NEAR(c[0], 64, 2);
    EXPECT_EQ(c[1], 0);
    EXPECT_NEAR(c[2], 191, 2);

    dev().setDepthState(1, 1, 5);
    dev().setPrograms(nullptr, nullptr, nullptr);
    dev().freePoolMemory(RenderDev::PoolGeneral, ib);
}

// Column-major products, independent of the device's own: a point through M2 after M1.
void transform(const f32 m[16], const f32 in[4], f32 out[4]) {
    for (u32 r = 0; r < 4; ++r)
        out[r] = m[0 * 4 + r] * in[0] + m[1 * 4 + r] * in[1] + m[2 * 4 + r] * in[2] + m[3 * 4 + r] * in[3];
}

TEST_F(RenderDevTest, ShadowCameraDerivesItsMatricesAndParameters) {
    ks::gfx::ShadowCameraRecord c{};
    // M1: scale by 2, translate (1, 2, 3); M2: rotate x->y, translate (0, 0, 5); M3: scale by 0.5.
    const f32 m1[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const f32 m2[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    const f32 m3[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    std::memcpy(c.m1, m1, sizeof m1);
    std::memcpy(c.m2, m2, sizeof m2);
    std::memcpy(c.m3, m3, sizeof m3);
    c.params[0] = 0.25f;
    c.params[1] = 0.75f;
    c.params[2] = 3.0f;
    kivo::test::TestTarget shadowMap(4, 512);
    const ks::gfx::RenderStateBlock& b = dev().getStateBlock();
    const u32 counters[3] = {b.matrixCounters[11], b.matrixCounters[12], b.matrixCounters[13]};
    dev().setShadowCamera(c, &shadowMap);

    const f32 point[4] = {1, -1, 2, 1};
    f32 a[4], e1[4], e2[4], e3[4];
    transform(m1, point, e1);
    transform(m2, e1, e2);
    transform(b.v.matrices[11], point, a);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], e2[i], 1e-5f) << "matrix 11, row " << i;
    transform(m3, e2, e3);
    transform(b.v.matrices[12], point, a);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], e3[i], 1e-5f) << "matrix 12, row " << i;
    // Matrix 13 undoes M2.
    transform(b.v.matrices[13], e2, a);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], e1[i], 1e-5f) << "matrix 13, row " << i;
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(b.matrixCounters[11 + i], counters[i] + 1);
    EXPECT_FLOAT_EQ(b.v.vShadowParam[0], 0.25f);
    EXPECT_FLOAT_EQ(b.v.vShadowParam[1], 0.75f);
    EXPECT_FLOAT_EQ(b.v.vShadowParam[2], 1.0f / 512);
    EXPECT_FLOAT_EQ(b.v.vShadowParam[3], 3.0f);
}

TEST_F(RenderDevTest, CommandBufferSetsAndTheDynamicPoolHaveTwoSlices) {
    const nvn::Device& d = dev().getNvnDevice();
    const auto scratch = [&](i32 factor, u32 size) {
        const u64 g = static_cast<u64>(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryGranularity));
        const u64 a = static_cast<u64>(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryAlignment));
        const u64 v = (static_cast<u64>(factor) * size + g - 1) / g * g;
        return static_cast<u32>((v + a - 1) / a * a);
    };
    const RenderDev::CommandBufferSetSizes main = dev().getCommandBufferSetSizes(false);
    EXPECT_EQ(main.slices, 2u);
    EXPECT_EQ(main.command, GfxDevice::param().commandMemorySize);
    EXPECT_EQ(main.control, 0x20000u);
    EXPECT_EQ(main.scratch, scratch(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryScaleFactorRecommended), 10240));
    const RenderDev::CommandBufferSetSizes secondary = dev().getCommandBufferSetSizes(true);
    EXPECT_EQ(secondary.slices, 2u);
    EXPECT_EQ(secondary.command, 0x18000u);
    EXPECT_EQ(secondary.scratch, scratch(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryScaleFactorMinimum), 1024));
    // Both sets fit the shader-code pool the formula sized.
    EXPECT_LE(2 * (main.command + secondary.command) + main.scratch + secondary.scratch,
              dev().getPool(RenderDev::PoolShaderCode).size);

    // The dynamic pool: both upload sizes, each rounded to 1024, in a 4096-aligned slice.
    EXPECT_EQ(dev().getDynamicPoolSliceSize(), 0x80000u);
    const u32 slice = dev().getDynamicPoolSlice();
    dev().beginFrame();
    EXPECT_EQ(dev().getDynamicPoolSlice(), (slice + 1) % 2);
    dev().endCommandRecording();
    dev().present();
    dev().waitForDisplay();
    dev().measureGpuTime();
}

} // namespace

namespace {

TEST_F(RenderDevTest, ReleasedBlocksReturnWhenTheFrameAfterNextStarts) {
    const auto pool = RenderDev::PoolLargeBuffer;
    const auto frame = [&] {
        dev().beginFrame();
        dev().endCommandRecording();
        dev().present();
        dev().waitForDisplay();
        dev().measureGpuTime();
    };
    const u32 a = dev().allocatePoolMemory(pool, 65536, 65536);
    ASSERT_NE(a, 0u);
    dev().releasePoolMemoryLater(pool, a);
    EXPECT_EQ(dev().getPendingReleaseCount(), 1u);
    frame();
    EXPECT_EQ(dev().getPendingReleaseCount(), 1u) << "the next frame may still read it";
    const u32 size = dev().getPool(pool).size;
    EXPECT_EQ(dev().allocatePoolMemory(pool, size, 65536), 0u) << "its block is still taken";
    frame();
    EXPECT_EQ(dev().getPendingReleaseCount(), 0u);
    // The whole pool is free again.
    const u32 all = dev().allocatePoolMemory(pool, size, 65536);
    EXPECT_NE(all, 0u);
    dev().freePoolMemory(pool, all);
}

} // namespace
