#include "nvn/CommandBuffer.h"

#include <cstring>

#include "nvn/Commands.h"
#include "nvn/Program.h"

namespace nvn {

CommandBuffer::~CommandBuffer() {
    finalize();
}

bool CommandBuffer::initialize(Device* d) {
    finalize();
    device = d;
    return d != nullptr;
}

void CommandBuffer::finalize() {
    device = nullptr;
    recording = false;
    stream.clear();
    closed.clear();
    commandMemorySize = 0;
    controlUsed = 0;
}

void CommandBuffer::addCommandMemory(const MemoryPool*, u64, u64 size) {
    commandMemorySize = size;
}

void CommandBuffer::addControlMemory(void*, u64) {}

void CommandBuffer::beginRecording() {
    stream.clear();
    controlUsed = 0;
    recording = true;
}

CommandHandle CommandBuffer::endRecording() {
    if (!recording) return 0;
    recording = false;
    auto c = std::make_unique<Closed>();
    commandUsed = stream.size();
    c->bytes.swap(stream);
    stream.reserve(c->bytes.capacity());
    controlUsed = sizeof(Closed);
    const CommandHandle h = reinterpret_cast<CommandHandle>(c.get());
    closed.push_back(std::move(c));
    while (closed.size() > kKeptStreams)
        closed.pop_front();
    return h;
}

void* CommandBuffer::append(CommandOp op, u32 payloadSize) {
    const u32 padded = (payloadSize + 7u) & ~7u;
    const size_t at = stream.size();
    stream.resize(at + sizeof(Header) + padded);
    Header h{op, padded};
    std::memcpy(stream.data() + at, &h, sizeof h);
    return stream.data() + at + sizeof(Header);
}

void CommandBuffer::bindBlendState(const BlendState* s) {
    put(CommandOp::BindBlendState, *s);
}
void CommandBuffer::bindChannelMaskState(const ChannelMaskState* s) {
    put(CommandOp::BindChannelMaskState, *s);
}
void CommandBuffer::bindColorState(const ColorState* s) {
    put(CommandOp::BindColorState, *s);
}
void CommandBuffer::bindDepthStencilState(const DepthStencilState* s) {
    put(CommandOp::BindDepthStencilState, *s);
}
void CommandBuffer::bindMultisampleState(const MultisampleState* s) {
    put(CommandOp::BindMultisampleState, *s);
}
void CommandBuffer::bindPolygonState(const PolygonState* s) {
    put(CommandOp::BindPolygonState, *s);
}

void CommandBuffer::bindVertexAttribState(u32 count, const VertexAttribState* attribs) {
    cmd::VertexAttribs p{};
    p.count = count < kMaxVertexAttribs ? count : kMaxVertexAttribs;
    for (u32 i = 0; i < p.count; ++i)
        p.attribs[i] = attribs[i];
    put(CommandOp::BindVertexAttribState, p);
}

void CommandBuffer::bindVertexStreamState(u32 count, const VertexStreamState* streams) {
    cmd::VertexStreams p{};
    p.count = count < kMaxVertexAttribs ? count : kMaxVertexAttribs;
    for (u32 i = 0; i < p.count; ++i)
        p.streams[i] = streams[i];
    put(CommandOp::BindVertexStreamState, p);
}

void CommandBuffer::bindVertexBuffer(u32 index, BufferAddress address, u64 size) {
    put(CommandOp::BindVertexBuffer, cmd::VertexBuffer{index, address, size});
}

void CommandBuffer::bindProgram(const Program* program, u32 stageBits) {
    put(CommandOp::BindProgram, cmd::Program{program != nullptr ? program->glName() : 0u, stageBits});
}

void CommandBuffer::bindUniformBuffer(ShaderStage stage, u32 index, BufferAddress address, u64 size) {
    put(CommandOp::BindUniformBuffer, cmd::UniformBuffer{static_cast<u32>(stage), index, address, size});
}

void CommandBuffer::bindStorageBuffer(ShaderStage stage, u32 index, BufferAddress address, u64 size) {
    put(CommandOp::BindStorageBuffer, cmd::UniformBuffer{static_cast<u32>(stage), index, address, size});
}

void CommandBuffer::updateUniformBuffer(BufferAddress address, u64 size, u64 offset, u64 dataSize, const void* data) {
    if (dataSize == 0 || data == nullptr || offset > size || dataSize > size - offset) return;
    u8* p = static_cast<u8*>(
        append(CommandOp::UpdateUniformBuffer, static_cast<u32>(sizeof(cmd::UniformUpdate) + dataSize)));
    const cmd::UniformUpdate u{address, size, offset, dataSize};
    std::memcpy(p, &u, sizeof u);
    std::memcpy(p + sizeof u, data, dataSize);
}

void CommandBuffer::bindTexture(ShaderStage stage, u32 index, TextureHandle handle) {
    const Texture* t =
        texturePool != nullptr ? texturePool->getTexture(static_cast<i32>(handle & 0xFFFFFFFFu)) : nullptr;
    const Sampler* s = samplerPool != nullptr ? samplerPool->getSampler(static_cast<i32>(handle >> 32)) : nullptr;
    put(CommandOp::BindTexture, cmd::TextureBinding{static_cast<u32>(stage), index, t != nullptr ? t->glName() : 0u,
                                                    s != nullptr ? s->glName() : 0u});
}

void CommandBuffer::setRenderTargets(u32 colorCount, const Texture* const* colors, const Texture* depthStencil) {
    cmd::RenderTargets p{};
    p.count = colorCount < 8 ? colorCount : 8;
    for (u32 i = 0; i < p.count; ++i)
        p.colors[i] = colors != nullptr && colors[i] != nullptr ? colors[i]->glName() : 0;
    p.depthStencil = depthStencil != nullptr ? depthStencil->glName() : 0;
    p.keepContent = p.count != 0 ? 1u : 0u;
    for (u32 i = 0; i < p.count; ++i)
        if (colors == nullptr || colors[i] == nullptr || !colors[i]->keepsContent()) p.keepContent = 0;
    put(CommandOp::SetRenderTargets, p);
}

void CommandBuffer::setViewport(i32 x, i32 y, i32 w, i32 h) {
    put(CommandOp::SetViewport, cmd::Rect{x, y, w, h});
}
void CommandBuffer::setScissor(i32 x, i32 y, i32 w, i32 h) {
    put(CommandOp::SetScissor, cmd::Rect{x, y, w, h});
}
void CommandBuffer::setBlendColor(const f32 color[4]) {
    put(CommandOp::SetBlendColor, cmd::Color{{color[0], color[1], color[2], color[3]}});
}
void CommandBuffer::setStencilMask(Face faces, u32 mask) {
    put(CommandOp::SetStencilMask, cmd::StencilValue{static_cast<u32>(faces), mask});
}
void CommandBuffer::setStencilValueMask(Face faces, u32 mask) {
    put(CommandOp::SetStencilValueMask, cmd::StencilValue{static_cast<u32>(faces), mask});
}
void CommandBuffer::setStencilRef(Face faces, u32 ref) {
    put(CommandOp::SetStencilRef, cmd::StencilValue{static_cast<u32>(faces), ref});
}
void CommandBuffer::setPolygonOffsetClamp(f32 factor, f32 units, f32 clamp) {
    put(CommandOp::SetPolygonOffsetClamp, cmd::PolygonOffset{factor, units, clamp});
}

void CommandBuffer::clearColor(u32 index, const f32 color[4], u32 mask) {
    put(CommandOp::ClearColor, cmd::ClearColor{index, {color[0], color[1], color[2], color[3]}, mask});
}

void CommandBuffer::clearDepthStencil(f32 depth, bool depthMask, u32 stencil, u32 stencilMask) {
    put(CommandOp::ClearDepthStencil, cmd::ClearDepthStencil{depth, depthMask ? 1u : 0u, stencil, stencilMask});
}

void CommandBuffer::copyBufferToTexture(BufferAddress src, const Texture* dst, u32 level, const CopyRegion& region) {
    if (dst == nullptr) return;
    put(CommandOp::CopyBufferToTexture,
        cmd::TextureCopy{src, dst->glName(), level, dst->getFormat(), dst->getTarget(), region, copyRowStride});
}

void CommandBuffer::copyTextureToBuffer(const Texture* src, u32 level, const CopyRegion& region, BufferAddress dst) {
    if (src == nullptr) return;
    put(CommandOp::CopyTextureToBuffer,
        cmd::TextureCopy{dst, src->glName(), level, src->getFormat(), src->getTarget(), region, copyRowStride});
}

void CommandBuffer::copyBufferToBuffer(BufferAddress src, BufferAddress dst, u64 size) {
    put(CommandOp::CopyBufferToBuffer, cmd::BufferCopy{src, dst, size});
}

void CommandBuffer::barrier(u32 bits) {
    put(CommandOp::Barrier, cmd::Barrier{bits});
}

void CommandBuffer::resolveTexture(const Texture* multisample, const Texture* single) {
    if (multisample == nullptr || single == nullptr) return;
    put(CommandOp::ResolveTexture,
        cmd::Resolve{multisample->glName(), single->glName(), static_cast<i32>(single->getWidth()),
                     static_cast<i32>(single->getHeight())});
}

void CommandBuffer::reportCounter(CounterType type, BufferAddress address) {
    put(CommandOp::ReportCounter, cmd::Counter{type, address});
}

void CommandBuffer::resetCounter(CounterType type) {
    put(CommandOp::ResetCounter, cmd::Counter{type, 0});
}

void CommandBuffer::drawArrays(DrawPrimitive primitive, i32 first, i32 count) {
    put(CommandOp::DrawArrays, cmd::Draw{primitive, IndexType::UnsignedShort, first, count, 0, 0, 0});
}

void CommandBuffer::drawArraysInstanced(DrawPrimitive primitive, i32 first, i32 count, i32 baseInstance,
                                        i32 instances) {
    put(CommandOp::DrawArrays,
        cmd::Draw{primitive, IndexType::UnsignedShort, first, count, baseInstance, instances, 0});
}

void CommandBuffer::drawElements(DrawPrimitive primitive, IndexType type, i32 count, BufferAddress indices) {
    put(CommandOp::DrawElements, cmd::Draw{primitive, type, 0, count, 0, 0, indices});
}

void CommandBuffer::drawElementsInstanced(DrawPrimitive primitive, IndexType type, i32 count, BufferAddress indices,
                                          i32 baseVertex, i32 baseInstance, i32 instances) {
    put(CommandOp::DrawElements, cmd::Draw{primitive, type, baseVertex, count, baseInstance, instances, indices});
}

void CommandBuffer::beginTransformFeedback(BufferAddress controlAddress, BufferAddress data, u64 size) {
    put(CommandOp::BeginTransformFeedback, cmd::TransformFeedbackBegin{controlAddress, data, size});
}

void CommandBuffer::endTransformFeedback(BufferAddress controlAddress) {
    put(CommandOp::EndTransformFeedback, cmd::TransformFeedbackEnd{controlAddress});
}

void CommandBuffer::setDepthClamp(bool clamp) {
    put(CommandOp::SetDepthClamp, cmd::DepthClamp{clamp ? 1u : 0u});
}

void CommandBuffer::setRasterizerDiscard(bool discard) {
    put(CommandOp::SetRasterizerDiscard, cmd::RasterizerDiscard{discard ? 1u : 0u});
}

void CommandBuffer::clearBuffer(BufferAddress address, u64 size, u32 value) {
    put(CommandOp::ClearBuffer, cmd::BufferClear{address, size, value});
}

void CommandBuffer::drawTransformFeedback(DrawPrimitive primitive, BufferAddress controlAddress) {
    put(CommandOp::DrawTransformFeedback, cmd::TransformFeedbackDraw{primitive, controlAddress});
}

} // namespace nvn
