#pragma once
// Payloads of the recorded commands, one per CommandOp; trivially copyable, 8-byte aligned.
#include "nvn/CommandBuffer.h"
#include "nvn/Texture.h"

namespace nvn::cmd {

struct VertexAttribs {
    u32 count;
    VertexAttribState attribs[kMaxVertexAttribs];
};
struct VertexStreams {
    u32 count;
    VertexStreamState streams[kMaxVertexAttribs];
};
struct VertexBuffer {
    u32 index;
    u64 address;
    u64 size;
};
struct Program {
    u32 glName;
    u32 stageBits;
};
struct UniformBuffer {
    u32 stage;
    u32 index;
    u64 address;
    u64 size;
};
struct UniformUpdate {
    u64 address;
    u64 size;
    u64 offset;
    u64 dataSize; // the data follows
};
struct TextureBinding {
    u32 stage;
    u32 index;
    u32 texture;
    u32 sampler;
};
struct RenderTargets {
    u32 count;
    u32 colors[8];
    u32 depthStencil;
    u32 keepContent; // every colour target keeps what is drawn into it
};
struct Rect {
    i32 x, y, w, h;
};
struct Color {
    f32 rgba[4];
};
struct StencilValue {
    u32 faces;
    u32 value;
};
struct PolygonOffset {
    f32 factor, units, clamp;
};
struct ClearColor {
    u32 index;
    f32 rgba[4];
    u32 mask;
};
struct ClearDepthStencil {
    f32 depth;
    u32 depthMask;
    u32 stencil;
    u32 stencilMask;
};
struct TextureCopy {
    u64 address;
    u32 texture;
    u32 level;
    Format format;
    TextureTarget target;
    CopyRegion region;
    u64 rowStride;
};
struct BufferCopy {
    u64 src;
    u64 dst;
    u64 size;
};
struct Barrier {
    u32 bits;
};
struct Resolve {
    u32 source;
    u32 destination;
    i32 width;
    i32 height;
};
struct Counter {
    CounterType type;
    u64 address;
};
struct Draw {
    DrawPrimitive primitive;
    IndexType indexType;
    i32 first; // arrays: first vertex; elements: base vertex
    i32 count;
    i32 baseInstance;
    i32 instances; // 0: not instanced
    u64 indices;   // 0: arrays
};
struct TransformFeedbackDraw {
    DrawPrimitive primitive;
    u64 address;
};
struct TransformFeedbackBegin {
    u64 control;
    u64 data;
    u64 size;
};
struct TransformFeedbackEnd {
    u64 control;
};
struct RasterizerDiscard {
    u32 enable;
};
struct DepthClamp {
    u32 enable;
};
struct BufferClear {
    u64 address;
    u64 size;
    u32 value;
};

} // namespace nvn::cmd
