// The render device's fixed-function side: setters that record into the state objects and mark
// dirty bits, the flush that binds what is marked, the per-frame defaults and the reset.
#include <algorithm>

#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderStatePresets.h"
#include "ks/gfx/Surface.h"
#include "nvn/CommandBuffer.h"

namespace ks::gfx {

void RenderDev::setInitialStates() {
    polygonState.setDefaults();
    polygonState.setCullFace(nvn::Face::None);
    polygonState.setFrontFace(nvn::FrontFace::Clockwise);
    polygonState.setPolygonMode(nvn::PolygonMode::Fill);
    polygonState.setPolygonOffsetEnables(0);
    multisampleState.setDefaults();
    multisampleState.setMultisampleEnable(false);
    multisampleState.setAlphaToCoverageEnable(false);
    multisampleState.setSamples(0);
    for (u32 i = 0; i < 8; ++i) {
        nvn::BlendState& b = blendStates[i];
        b.setDefaults();
        b.setBlendTarget(i);
        if (i == 0)
            b.setBlendFunc(nvn::BlendFunc::SrcAlpha, nvn::BlendFunc::OneMinusSrcAlpha, nvn::BlendFunc::OneMinusDstAlpha,
                           nvn::BlendFunc::One);
        else
            b.setBlendFunc(nvn::BlendFunc::One, nvn::BlendFunc::Zero, nvn::BlendFunc::One, nvn::BlendFunc::Zero);
        b.setBlendEquation(nvn::BlendEquation::Add, nvn::BlendEquation::Add);
    }
    depthStencilState.setDefaults();
    depthStencilState.setDepthFunc(nvn::CompareFunc::LessEqual);
    depthStencilState.setDepthTestEnable(true);
    depthStencilState.setDepthWriteEnable(true);
    depthStencilState.setStencilFunc(nvn::Face::Front, nvn::CompareFunc::Always);
    depthStencilState.setStencilOp(nvn::Face::Front, nvn::StencilOp::Keep, nvn::StencilOp::Keep, nvn::StencilOp::Keep);
    depthStencilState.setStencilTestEnable(false);
    colorState.setDefaults();
    colorState.setAlphaTest(nvn::CompareFunc::Always);
    for (u32 i = 0; i < 8; ++i)
        colorState.setBlendEnable(i, true);
    channelMaskState.setDefaults();
    for (u32 i = 0; i < 8; ++i)
        channelMaskState.setChannelMask(i, true, true, true, true);
    alphaToCoverageCache = 0;
    stencilFaces = 3;
    stencilRef = 0;
    stencilMask = 0xFF;
    polygonOffsetUnits = 0.0f;
    dirty = 0;
}

void RenderDev::bindDefaultStates() {
    nvn::CommandBuffer& cb = getCommandBuffer();
    cb.bindPolygonState(&polygonState);
    for (const nvn::BlendState& b : blendStates)
        cb.bindBlendState(&b);
    cb.bindChannelMaskState(&channelMaskState);
    cb.bindDepthStencilState(&depthStencilState);
    cb.bindColorState(&colorState);
    cb.bindMultisampleState(&multisampleState);
    dynamicWord = 0;
    // The first draw of a frame binds them again.
    dirty = DirtyFrameAll;
}

void RenderDev::flushDeviceState() {
    if (!ready) {
        dirty = 0;
        return;
    }
    nvn::CommandBuffer& cb = getCommandBuffer();
    const u16 d = dirty;
    const nvn::Face faces = static_cast<nvn::Face>(stencilFaces & 3);
    if (d & DirtyBlend)
        for (const nvn::BlendState& b : blendStates)
            cb.bindBlendState(&b);
    if (d & DirtyPolygon) cb.bindPolygonState(&polygonState);
    if (d & DirtyPolygonOffset) cb.setPolygonOffsetClamp(0.0f, polygonOffsetUnits, 0.0f);
    if (d & DirtyDepthStencil) cb.bindDepthStencilState(&depthStencilState);
    if (d & DirtyStencilMask) {
        cb.setStencilMask(faces, stencilMask);
        cb.setStencilValueMask(faces, stencilMask);
    }
    if (d & DirtyStencilRef) cb.setStencilRef(faces, stencilRef);
    if (d & DirtyMultisample) cb.bindMultisampleState(&multisampleState);
    if (d & DirtyChannelMask) cb.bindChannelMaskState(&channelMaskState);
    if (d & DirtyColor) cb.bindColorState(&colorState);
    dirty = 0;
}

void RenderDev::setDepthState(u8 test, u8 write, u8 function) {
    RenderDevBase::setDepthState(test, write, function);
    depthStencilState.setDepthTestEnable(test != 0);
    depthStencilState.setDepthWriteEnable(write != 0);
    depthStencilState.setDepthFunc(presetCompareFunc(function));
    dirty |= DirtyDepthStencil;
}

void RenderDev::setAlphaToCoverage(u8 function, u8 reference, u8 allowCoverage, u8 alphaTest) {
    RenderDevBase::setAlphaToCoverage(function, reference, allowCoverage, alphaTest);
    const u8 coverage = allowCoverage != 0 && alphaTest != 0 ? 1 : 0;
    if (coverage != alphaToCoverageCache) {
        multisampleState.setAlphaToCoverageEnable(coverage != 0);
        alphaToCoverageCache = coverage;
        dirty |= DirtyMultisample;
    }
}

void RenderDev::setTargetBlendState(u32 target, u8 mode, const f32 color[4]) {
    if (target >= 8) return;
    const BlendPreset& row = presetBlend(mode, block.v.alternativeBlendTable != 0);
    nvn::BlendState& b = blendStates[target];
    b.setBlendFunc(row.colorSrc, row.colorDst, row.alphaSrc, row.alphaDst);
    b.setBlendEquation(row.colorEquation, row.alphaEquation);
    const bool enable = mode != kBlendModeOpaque;
    if (colorState.getBlendEnable(target) != enable) {
        colorState.setBlendEnable(target, enable);
        dirty |= DirtyColor;
    }
    if (ready) getCommandBuffer().setBlendColor(color);
    dirty |= DirtyBlend;
}

void RenderDev::setBlendState(u8 mode, const f32 color[4]) {
    RenderDevBase::setBlendState(mode, color);
    setTargetBlendState(0, mode, color);
}

void RenderDev::setColorMask(const u8 masks[8]) {
    const u32 count = std::min<u32>(block.v.renderTargetCount, 8);
    for (u32 i = 0; i < count; ++i) {
        const u8 m = static_cast<u8>(masks[i] & block.v.renderTargetMasks[i]);
        if ((m & 0xF) == 0xF)
            channelMaskState.setChannelMask(i, true, true, true, true);
        else
            channelMaskState.setChannelMask(i, m & 1, m & 2, m & 4, m & 8);
    }
    dirty |= DirtyChannelMask;
}

void RenderDev::setStencilState(u8 test, u8 function, u8 reference, u8 mask, u8 fail, u8 depthFail, u8 pass) {
    RenderDevBase::setStencilState(test, function, reference, mask, fail, depthFail, pass);
    depthStencilState.setStencilTestEnable(test != 0);
    depthStencilState.setStencilFunc(nvn::Face::FrontAndBack, presetCompareFunc(function));
    if (mask != stencilMask) {
        stencilMask = mask;
        dirty |= DirtyStencilMask;
    }
    if (reference != stencilRef) {
        stencilRef = reference;
        stencilFaces = 3;
        dirty |= DirtyStencilRef;
    }
    if (test != 0)
        depthStencilState.setStencilOp(nvn::Face::FrontAndBack, presetStencilOp(fail), presetStencilOp(depthFail),
                                       presetStencilOp(pass));
    dirty |= DirtyDepthStencil;
}

void RenderDev::setRasterState(const RasterState& raster) {
    RenderDevBase::setRasterState(raster);
    const CullPreset cull = presetCullMode(raster.cullMode);
    polygonState.setFrontFace(cull.frontFace);
    polygonState.setCullFace(cull.cullFace);
    polygonState.setPolygonMode(presetPolygonMode(raster.polygonMode));
    polygonState.setPolygonOffsetEnables(nvn::kPolygonOffsetFill);
    polygonOffsetUnits = raster.polygonOffsetUnits;
    dirty |= DirtyPolygon | DirtyPolygonOffset;
}

void RenderDev::setDepthClamp(bool on) {
    // Sent only on a change, and only once there is a command buffer to record it in.
    if ((depthClampCache != 0) == on || !ready) return;
    getCommandBuffer().setDepthClamp(on);
    depthClampCache = on ? 1 : 0;
}

void RenderDev::setRenderTargetGroup(const RenderTargetGroup& group) {
    RenderDevBase::setRenderTargetGroup(group);
    std::fill(std::begin(pendingColors), std::end(pendingColors), nullptr);
    pendingDepth = nullptr;
    const u32 count = std::min(group.count, RenderTargetGroup::kMaxColorTargets);
    for (u32 i = 0; i < count; ++i)
        if (group.colors[i] != nullptr) group.colors[i]->bindAsRenderTarget(i, i == 0 ? group.depthStencil : nullptr);
}

void RenderDev::resetState() {
    RenderDevBase::resetState();
}

void RenderDev::applyDefaultRenderState(RenderStateCache& cache, RenderDev& device) {
    static const RenderState defaults{};
    const RenderState& s = defaults;
    device.setBlendState(s.blendMode, s.blendColor);
    cache.blendMode = s.blendMode;
    std::copy(std::begin(s.blendColor), std::end(s.blendColor), cache.blendColor);
    device.setColorMask(s.colorMasks);
    std::copy(std::begin(s.colorMasks), std::end(s.colorMasks), cache.colorMasks);
    device.setAlphaToCoverage(s.alphaFunc, s.alphaRef, s.alphaToCoverage, s.alphaTest);
    cache.alpha[0] = s.alphaFunc;
    cache.alpha[1] = s.alphaRef;
    cache.alpha[2] = s.alphaToCoverage;
    cache.alpha[3] = s.alphaTest;
    device.setStencilState(s.stencilTest, s.stencilFunc, s.stencilRef, s.stencilMask, s.stencilOpFail,
                           s.stencilOpDepthFail, s.stencilOpPass);
    const u8 stencil[7] = {s.stencilTest,   s.stencilFunc,        s.stencilRef,   s.stencilMask,
                           s.stencilOpFail, s.stencilOpDepthFail, s.stencilOpPass};
    std::copy(std::begin(stencil), std::end(stencil), cache.stencil);
    cache.secondLighting = (s.flags >> 1) & 1;
    device.setSecondLightingFlag(cache.secondLighting != 0);
    device.setDepthState(s.depthTest, s.depthWrite, s.depthFunc);
    cache.depth[0] = s.depthTest;
    cache.depth[1] = s.depthWrite;
    cache.depth[2] = s.depthFunc;
    RasterState raster;
    raster.polygonOffsetUnits = s.polygonOffsetUnits;
    raster.polygonMode = s.polygonMode;
    raster.cullMode = s.cullMode;
    device.setRasterState(raster);
    cache.raster = raster;
    device.setModifierColor(s.modifierColor[0], s.modifierColor[1], s.modifierColor[2], s.modifierColor[3]);
    std::copy(std::begin(s.modifierColor), std::end(s.modifierColor), cache.modifierColor);
    device.setDiffuseColor(0xFF, 0xFF, 0xFF, 0xFF);
    cache.diffuseColor = 0xFFFFFFFFu;
    device.setEmissionColor(s.emissionColor[0], s.emissionColor[1], s.emissionColor[2], s.emissionColor[3]);
    std::copy(std::begin(s.emissionColor), std::end(s.emissionColor), cache.emissionColor);
    std::fill(std::begin(cache.textureIds), std::end(cache.textureIds), 0xFFFFFFFFu);
    cache.textureCount = 0;
    device.setTextureCount(0);
    device.commit();
}

} // namespace ks::gfx
