#pragma once
// Fixed-function state objects. They are plain values: binding one copies it into the command
// stream, so an object may change after it was bound without touching recorded work.
#include "nvn/Types.h"

namespace nvn {

struct BlendState {
    u32 target = 0;
    BlendFunc srcColor = BlendFunc::One;
    BlendFunc dstColor = BlendFunc::Zero;
    BlendFunc srcAlpha = BlendFunc::One;
    BlendFunc dstAlpha = BlendFunc::Zero;
    BlendEquation colorEquation = BlendEquation::Add;
    BlendEquation alphaEquation = BlendEquation::Add;

    void setDefaults() { *this = BlendState{}; }
    void setBlendTarget(u32 t) { target = t; }
    void setBlendFunc(BlendFunc sc, BlendFunc dc, BlendFunc sa, BlendFunc da) {
        srcColor = sc;
        dstColor = dc;
        srcAlpha = sa;
        dstAlpha = da;
    }
    void setBlendEquation(BlendEquation c, BlendEquation a) {
        colorEquation = c;
        alphaEquation = a;
    }
};

struct ChannelMaskState {
    static constexpr u32 kTargets = 8;
    u8 mask[kTargets] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF}; // bit 0 red .. bit 3 alpha

    void setDefaults() { *this = ChannelMaskState{}; }
    void setChannelMask(u32 target, bool r, bool g, bool b, bool a) {
        if (target < kTargets) mask[target] = static_cast<u8>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
    }
};

struct ColorState {
    static constexpr u32 kTargets = 8;
    u8 blendEnable = 0; // bit per target
    CompareFunc alphaTest = CompareFunc::Always;

    void setDefaults() { *this = ColorState{}; }
    void setBlendEnable(u32 target, bool enable) {
        if (target >= kTargets) return;
        if (enable)
            blendEnable = static_cast<u8>(blendEnable | (1u << target));
        else
            blendEnable = static_cast<u8>(blendEnable & ~(1u << target));
    }
    bool getBlendEnable(u32 target) const { return target < kTargets && (blendEnable >> target & 1) != 0; }
    // The shaders carry the alpha test on this host; the value is kept for them.
    void setAlphaTest(CompareFunc f) { alphaTest = f; }
};

struct DepthStencilState {
    u8 depthTest = 0;
    u8 depthWrite = 0;
    u8 stencilTest = 0;
    CompareFunc depthFunc = CompareFunc::Less;
    CompareFunc stencilFunc[2] = {CompareFunc::Always, CompareFunc::Always}; // front, back
    StencilOp fail[2] = {StencilOp::Keep, StencilOp::Keep};
    StencilOp depthFail[2] = {StencilOp::Keep, StencilOp::Keep};
    StencilOp depthPass[2] = {StencilOp::Keep, StencilOp::Keep};

    void setDefaults() { *this = DepthStencilState{}; }
    void setDepthTestEnable(bool e) { depthTest = e ? 1 : 0; }
    void setDepthWriteEnable(bool e) { depthWrite = e ? 1 : 0; }
    void setDepthFunc(CompareFunc f) { depthFunc = f; }
    void setStencilTestEnable(bool e) { stencilTest = e ? 1 : 0; }
    void setStencilFunc(Face faces, CompareFunc f) {
        if ((static_cast<u32>(faces) & 1) != 0) stencilFunc[0] = f;
        if ((static_cast<u32>(faces) & 2) != 0) stencilFunc[1] = f;
    }
    void setStencilOp(Face faces, StencilOp sfail, StencilOp dfail, StencilOp dpass) {
        for (u32 i = 0; i < 2; ++i) {
            if ((static_cast<u32>(faces) >> i & 1) == 0) continue;
            fail[i] = sfail;
            depthFail[i] = dfail;
            depthPass[i] = dpass;
        }
    }
};

struct MultisampleState {
    u8 multisampleEnable = 1;
    u8 alphaToCoverage = 0;
    u32 samples = 0;

    void setDefaults() { *this = MultisampleState{}; }
    void setMultisampleEnable(bool e) { multisampleEnable = e ? 1 : 0; }
    void setAlphaToCoverageEnable(bool e) { alphaToCoverage = e ? 1 : 0; }
    void setSamples(u32 n) { samples = n; }
};

struct PolygonState {
    Face cullFace = Face::None;
    FrontFace frontFace = FrontFace::CounterClockwise;
    PolygonMode polygonMode = PolygonMode::Fill;
    u32 polygonOffsetEnables = 0;

    void setDefaults() { *this = PolygonState{}; }
    void setCullFace(Face f) { cullFace = f; }
    void setFrontFace(FrontFace f) { frontFace = f; }
    void setPolygonMode(PolygonMode m) { polygonMode = m; }
    void setPolygonOffsetEnables(u32 bits) { polygonOffsetEnables = bits; }
};

struct VertexAttribState {
    Format format = Format::None; // None: the attribute is off
    u32 relativeOffset = 0;
    u32 streamIndex = 0;

    void setDefaults() { *this = VertexAttribState{}; }
    void setFormat(Format f, u32 offset) {
        format = f;
        relativeOffset = offset;
    }
    void setStreamIndex(u32 i) { streamIndex = i; }
};

struct VertexStreamState {
    u32 stride = 0;
    u32 divisor = 0;

    void setDefaults() { *this = VertexStreamState{}; }
    void setStride(u32 s) { stride = s; }
    void setDivisor(u32 d) { divisor = d; }
};

constexpr u32 kMaxVertexAttribs = 16;

} // namespace nvn
