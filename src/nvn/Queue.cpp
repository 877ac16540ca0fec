#include "nvn/Queue.h"
#include "nvn/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "nn/vi/Vi.h"
#include "nvn/Commands.h"
#include "nvn/Device.h"
#include "nvn/GlEnums.h"
#include "nvn/GlContext.h"
#include "nvn/MemoryPool.h"
#include "nvn/Replay.h"
#include "nn/diag/Log.h"

namespace nvn {

using detail::gl;

using detail::glBlendFactor;
using detail::glCompare;
using detail::glEquation;
using detail::glStencilOp;

namespace {

GLenum glPrimitive(DrawPrimitive p) {
    switch (p) {
    case DrawPrimitive::Points:
        return GL_POINTS;
    case DrawPrimitive::Lines:
        return GL_LINES;
    case DrawPrimitive::LineLoop:
        return GL_LINE_LOOP;
    case DrawPrimitive::LineStrip:
        return GL_LINE_STRIP;
    case DrawPrimitive::Triangles:
    case DrawPrimitive::Quads:
        return GL_TRIANGLES;
    case DrawPrimitive::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case DrawPrimitive::TriangleFan:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

GLenum glIndexType(IndexType t) {
    switch (t) {
    case IndexType::UnsignedByte:
        return GL_UNSIGNED_BYTE;
    case IndexType::UnsignedShort:
        return GL_UNSIGNED_SHORT;
    case IndexType::UnsignedInt:
        return GL_UNSIGNED_INT;
    }
    return GL_UNSIGNED_SHORT;
}

u32 indexSize(IndexType t) {
    return t == IndexType::UnsignedByte ? 1u : t == IndexType::UnsignedShort ? 2u : 4u;
}

struct VertexFormat {
    GLint size;
    GLenum type;
    bool normalized;
    bool integer;
};

bool glVertexFormat(Format f, VertexFormat* out) {
    const u32 v = static_cast<u32>(f);
    if (v < static_cast<u32>(Format::VertexR32F) || v > static_cast<u32>(Format::VertexRGBA8)) return false;
    const u32 i = v - static_cast<u32>(Format::VertexR32F);
    const GLint components = static_cast<GLint>(i % 4 + 1);
    switch (i / 4) {
    case 0:
        *out = {components, GL_FLOAT, false, false};
        return true;
    case 1:
        *out = {components, GL_HALF_FLOAT, false, false};
        return true;
    case 2:
        *out = {components, GL_UNSIGNED_BYTE, false, true};
        return true;
    case 3:
        *out = {components, GL_UNSIGNED_BYTE, true, false};
        return true;
    }
    return false;
}

// Resolves an address to the pool's GL buffer and the offset in it.
bool resolve(Device& device, BufferAddress address, u32* buffer, u64* offset, MemoryPool** poolOut = nullptr) {
    MemoryPool* pool = device.findPool(address);
    if (pool == nullptr) return false;
    *buffer = pool->glBuffer();
    *offset = address & kPoolOffsetMask;
    if (poolOut != nullptr) *poolOut = pool;
    return *buffer != 0;
}

// An address range that lies inside its pool: the pool's GL buffer and the range's offset in it.
bool resolveRange(Device& device, BufferAddress address, u64 size, u32* buffer, u64* offset) {
    MemoryPool* pool = nullptr;
    return size != 0 && resolve(device, address, buffer, offset, &pool) && *offset + size <= pool->getSize();
}

class Replayer {
public:
    // Without `drawing` the draws and clears are left out (a frame nobody looks at); state,
    // uploads and copies still run, so the frames that are drawn see the same resources.
    Replayer(Device& d, bool drawing) : device(d), state(d.replayState()), drawing(drawing) {}

    void run(CommandHandle handle) {
        CommandBuffer::forEachCommand(handle, [this](CommandOp op, const void* p, u32 size) { execute(op, p, size); });
    }

    // A copy out of a texture reads what the frame drew, so such a frame is drawn in full.
    static bool readsTextures(CommandHandle handle) {
        bool reads = false;
        CommandBuffer::forEachCommand(handle, [&reads](CommandOp op, const void*, u32) {
            if (op == CommandOp::CopyTextureToBuffer) reads = true;
        });
        return reads;
    }

    // Whether a copy in this replay read a texture that a left-out draw or clear wrote last.
    bool readStaleTexture() const { return staleRead; }

private:
    template <class T> static const T& as(const void* p) { return *static_cast<const T*>(p); }

    void applyStencilFunc() {
        for (u32 i = 0; i < 2; ++i)
            gl.StencilFuncSeparate(i == 0 ? GL_FRONT : GL_BACK, state.stencilFunc[i],
                                   static_cast<GLint>(state.stencilRef[i]), state.stencilValueMask[i]);
    }

    static void applyChannelMask(u32 target, u32 m) {
        gl.ColorMaski(target, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    }

    void applyVertexBuffer(u32 index) {
        gl.VertexArrayVertexBuffer(state.vao, index, state.vertexBuffer[index],
                                   static_cast<GLintptr>(state.vertexOffset[index]),
                                   static_cast<GLsizei>(state.streams[index].stride));
    }

    void bindFramebuffer(const cmd::RenderTargets& t) {
        detail::ReplayState::FramebufferKey key{};
        for (u32 i = 0; i < t.count; ++i)
            key.colors[i] = t.colors[i];
        key.depthStencil = t.depthStencil;
        auto it = state.framebuffers.find(key);
        u32 fbo = 0;
        if (it != state.framebuffers.end()) {
            fbo = it->second;
        } else {
            gl.CreateFramebuffers(1, &fbo);
            GLenum draw[8];
            for (u32 i = 0; i < 8; ++i) {
                gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0 + i, key.colors[i], 0);
                draw[i] = key.colors[i] != 0 ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
            }
            if (key.depthStencil != 0)
                gl.NamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, key.depthStencil, 0);
            gl.NamedFramebufferDrawBuffers(fbo, 8, draw);
            // Mesa reports depth-only attachments of depth formats without stencil as errors.
            if (gl.GetError() != GL_NO_ERROR && key.depthStencil != 0)
                gl.NamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, key.depthStencil, 0);
            state.framebuffers.emplace(key, fbo);
        }
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        state.framebuffer = fbo;
        state.targetCount = 0;
        for (u32 i = 0; i < t.count && i < 8; ++i)
            state.targets[state.targetCount++] = t.colors[i];
        state.targets[state.targetCount++] = t.depthStencil;
        state.targetsKeepContent = t.keepContent != 0;
    }

    void ensureQuadIndices(u32 quads) {
        const u32 needed = quads * 6;
        if (state.quadIndexCount >= needed && state.quadIndices != 0) return;
        std::vector<u32> idx(needed);
        for (u32 q = 0; q < quads; ++q) {
            const u32 b = q * 4;
            const u32 tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
            std::memcpy(&idx[q * 6], tri, sizeof tri);
        }
        if (state.quadIndices != 0) gl.DeleteBuffers(1, &state.quadIndices);
        gl.CreateBuffers(1, &state.quadIndices);
        gl.NamedBufferStorage(state.quadIndices, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), 0);
        state.quadIndexCount = needed;
    }

    void draw(const cmd::Draw& d) {
        ++state.gpuWork;
        const GLenum mode = glPrimitive(d.primitive);
        const GLsizei instances = d.instances != 0 ? d.instances : 1;
        if (d.primitive == DrawPrimitive::Quads) {
            drawQuads(d, instances);
            return;
        }
        if (d.indices == 0) {
            gl.DrawArraysInstancedBaseInstance(mode, d.first, d.count, instances, static_cast<GLuint>(d.baseInstance));
            return;
        }
        u32 buffer = 0;
        u64 offset = 0;
        if (!resolve(device, d.indices, &buffer, &offset)) return;
        gl.VertexArrayElementBuffer(state.vao, buffer);
        gl.DrawElementsInstancedBaseVertexBaseInstance(mode, d.count, glIndexType(d.indexType),
                                                       reinterpret_cast<const void*>(offset), instances, d.first,
                                                       static_cast<GLuint>(d.baseInstance));
    }

    // Core GL has no quads: each quad becomes two triangles.
    void drawQuads(const cmd::Draw& d, GLsizei instances) {
        const u32 quads = static_cast<u32>(std::max(d.count, 0)) / 4;
        if (quads == 0) return;
        if (d.indices == 0) {
            ensureQuadIndices(quads);
            gl.VertexArrayElementBuffer(state.vao, state.quadIndices);
            gl.DrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, static_cast<GLsizei>(quads * 6),
                                                           GL_UNSIGNED_INT, nullptr, instances, d.first,
                                                           static_cast<GLuint>(d.baseInstance));
            return;
        }
        MemoryPool* pool = device.findPool(d.indices);
        if (pool == nullptr) return;
        const u64 offset = d.indices & kPoolOffsetMask;
        const u32 size = indexSize(d.indexType);
        if (offset + static_cast<u64>(quads) * 4 * size > pool->getSize()) return;
        const u8* src = static_cast<const u8*>(pool->map()) + offset;
        std::vector<u32> idx(quads * 6);
        for (u32 q = 0; q < quads; ++q) {
            u32 v[4];
            for (u32 k = 0; k < 4; ++k) {
                const u8* e = src + (q * 4 + k) * size;
                v[k] = size == 1   ? e[0]
                       : size == 2 ? static_cast<u32>(e[0] | e[1] << 8)
                                   : [&] {
                                         u32 x;
                                         std::memcpy(&x, e, 4);
                                         return x;
                                     }();
            }
            const u32 tri[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
            std::memcpy(&idx[q * 6], tri, sizeof tri);
        }
        u32 temp = 0;
        gl.CreateBuffers(1, &temp);
        gl.NamedBufferStorage(temp, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(), 0);
        gl.VertexArrayElementBuffer(state.vao, temp);
        gl.DrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT,
                                                       nullptr, instances, d.first,
                                                       static_cast<GLuint>(d.baseInstance));
        gl.DeleteBuffers(1, &temp);
    }

    void copyTextureToBuffer(const cmd::TextureCopy& c) {
        ++state.gpuWork;
        detail::GlFormat f{};
        MemoryPool* pool = device.findPool(c.address);
        if (pool == nullptr || !detail::toGlFormat(c.format, &f) || f.compressed) return;
        const u32 bpp = getFormatBitsPerTexel(c.format) / 8;
        const u64 rowBytes = c.rowStride != 0 ? c.rowStride : static_cast<u64>(c.region.width) * bpp;
        const u64 bytes = rowBytes * static_cast<u64>(c.region.height) * static_cast<u64>(std::max(c.region.depth, 1));
        const u64 offset = c.address & kPoolOffsetMask;
        if (c.region.width <= 0 || c.region.height <= 0 || offset + bytes > pool->getSize()) return;
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(rowBytes / bpp));
        gl.GetTextureSubImage(c.texture, static_cast<GLint>(c.level), c.region.x, c.region.y, c.region.z,
                              c.region.width, c.region.height, std::max(c.region.depth, 1), f.format, f.type,
                              static_cast<GLsizei>(bytes), static_cast<u8*>(pool->map()) + offset);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    }

    void copyBufferToTexture(const cmd::TextureCopy& c) {
        ++state.gpuWork;
        detail::GlFormat f{};
        MemoryPool* pool = device.findPool(c.address);
        if (pool == nullptr || !detail::toGlFormat(c.format, &f) || f.compressed) return;
        const u32 bpp = getFormatBitsPerTexel(c.format) / 8;
        const u64 rowBytes = c.rowStride != 0 ? c.rowStride : static_cast<u64>(c.region.width) * bpp;
        const u64 offset = c.address & kPoolOffsetMask;
        const u64 bytes = rowBytes * static_cast<u64>(c.region.height) * static_cast<u64>(std::max(c.region.depth, 1));
        if (c.region.width <= 0 || c.region.height <= 0 || offset + bytes > pool->getSize()) return;
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowBytes / bpp));
        const u8* src = static_cast<const u8*>(pool->map()) + offset;
        if (c.target == TextureTarget::Target3D || c.target == TextureTarget::Target2DArray)
            gl.TextureSubImage3D(c.texture, static_cast<GLint>(c.level), c.region.x, c.region.y, c.region.z,
                                 c.region.width, c.region.height, c.region.depth, f.format, f.type, src);
        else
            gl.TextureSubImage2D(c.texture, static_cast<GLint>(c.level), c.region.x, c.region.y, c.region.width,
                                 c.region.height, f.format, f.type, src);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    void resetCounter(const cmd::Counter& c) {
        // An undrawn frame draws nothing to count: the report keeps the last drawn frame's.
        if (c.type != CounterType::SamplesPassed || !drawing) return;
        if (state.openSamples != 0) {
            gl.EndQuery(GL_SAMPLES_PASSED);
            state.freeSampleQueries.push_back(state.openSamples);
        }
        u32 q = 0;
        if (!state.freeSampleQueries.empty()) {
            q = state.freeSampleQueries.back();
            state.freeSampleQueries.pop_back();
        } else {
            gl.CreateQueries(GL_SAMPLES_PASSED, 1, &q);
        }
        gl.BeginQuery(GL_SAMPLES_PASSED, q);
        state.openSamples = q;
    }

    void reportCounter(const cmd::Counter& c) {
        MemoryPool* pool = device.findPool(c.address);
        const u64 offset = c.address & kPoolOffsetMask;
        if (c.type == CounterType::SamplesPassed) {
            if (state.openSamples == 0) return;
            gl.EndQuery(GL_SAMPLES_PASSED);
            if (pool != nullptr && offset + 16 <= pool->getSize())
                state.counters.push_back({state.openSamples, pool, offset, true});
            else
                state.freeSampleQueries.push_back(state.openSamples);
            state.openSamples = 0;
            return;
        }
        if (pool == nullptr || offset + 16 > pool->getSize()) return;
        // With no rasteriser work since the last fence (an undrawn frame) the processor's clock
        // answers: a query would make every rasteriser thread run a frame of nothing.
        if (!detail::hasTimerQueries() || (state.gpuWork == state.gpuWorkAtFence && state.counters.empty())) {
            const u64 report[2] = {0, device.getTimestampInNanoseconds()};
            std::memcpy(static_cast<u8*>(pool->map()) + offset, report, sizeof report);
            return;
        }
        u32 q = 0;
        if (!state.freeQueries.empty()) {
            q = state.freeQueries.back();
            state.freeQueries.pop_back();
        } else {
            gl.CreateQueries(GL_TIMESTAMP, 1, &q);
        }
        gl.QueryCounter(q, GL_TIMESTAMP);
        state.counters.push_back({q, pool, offset});
    }

    void execute(CommandOp op, const void* p, u32) {
        switch (op) {
        case CommandOp::BindBlendState: {
            const BlendState& b = as<BlendState>(p);
            gl.BlendFuncSeparatei(b.target, glBlendFactor(b.srcColor), glBlendFactor(b.dstColor),
                                  glBlendFactor(b.srcAlpha), glBlendFactor(b.dstAlpha));
            gl.BlendEquationSeparatei(b.target, glEquation(b.colorEquation), glEquation(b.alphaEquation));
            break;
        }
        case CommandOp::BindChannelMaskState: {
            const ChannelMaskState& m = as<ChannelMaskState>(p);
            for (u32 i = 0; i < ChannelMaskState::kTargets; ++i) {
                state.channelMask[i] = m.mask[i];
                applyChannelMask(i, m.mask[i]);
            }
            break;
        }
        case CommandOp::BindColorState: {
            const ColorState& c = as<ColorState>(p);
            for (u32 i = 0; i < ColorState::kTargets; ++i) {
                if (c.getBlendEnable(i))
                    gl.Enablei(GL_BLEND, i);
                else
                    gl.Disablei(GL_BLEND, i);
            }
            break;
        }
        case CommandOp::BindDepthStencilState: {
            const DepthStencilState& s = as<DepthStencilState>(p);
            if (s.depthTest)
                gl.Enable(GL_DEPTH_TEST);
            else
                gl.Disable(GL_DEPTH_TEST);
            state.depthWrite = s.depthWrite;
            gl.DepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
            gl.DepthFunc(glCompare(s.depthFunc));
            if (s.stencilTest)
                gl.Enable(GL_STENCIL_TEST);
            else
                gl.Disable(GL_STENCIL_TEST);
            for (u32 i = 0; i < 2; ++i) {
                state.stencilFunc[i] = glCompare(s.stencilFunc[i]);
                gl.StencilOpSeparate(i == 0 ? GL_FRONT : GL_BACK, glStencilOp(s.fail[i]), glStencilOp(s.depthFail[i]),
                                     glStencilOp(s.depthPass[i]));
            }
            applyStencilFunc();
            break;
        }
        case CommandOp::BindMultisampleState: {
            const MultisampleState& m = as<MultisampleState>(p);
            if (m.multisampleEnable)
                gl.Enable(GL_MULTISAMPLE);
            else
                gl.Disable(GL_MULTISAMPLE);
            if (m.alphaToCoverage)
                gl.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            else
                gl.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            break;
        }
        case CommandOp::BindPolygonState: {
            const PolygonState& s = as<PolygonState>(p);
            if (s.cullFace == Face::None) {
                gl.Disable(GL_CULL_FACE);
            } else {
                gl.Enable(GL_CULL_FACE);
                gl.CullFace(s.cullFace == Face::Front  ? GL_FRONT
                            : s.cullFace == Face::Back ? GL_BACK
                                                       : GL_FRONT_AND_BACK);
            }
            gl.FrontFace(s.frontFace == FrontFace::Clockwise ? GL_CW : GL_CCW);
            gl.PolygonMode(GL_FRONT_AND_BACK, s.polygonMode == PolygonMode::Point  ? GL_POINT
                                              : s.polygonMode == PolygonMode::Line ? GL_LINE
                                                                                   : GL_FILL);
            const GLenum offsets[3] = {GL_POLYGON_OFFSET_POINT, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_FILL};
            for (u32 i = 0; i < 3; ++i) {
                if ((s.polygonOffsetEnables >> i & 1) != 0)
                    gl.Enable(offsets[i]);
                else
                    gl.Disable(offsets[i]);
            }
            break;
        }
        case CommandOp::BindVertexAttribState: {
            const cmd::VertexAttribs& a = as<cmd::VertexAttribs>(p);
            for (u32 i = 0; i < kMaxVertexAttribs; ++i) {
                VertexFormat f{};
                if (i >= a.count || !glVertexFormat(a.attribs[i].format, &f)) {
                    gl.DisableVertexArrayAttrib(state.vao, i);
                    continue;
                }
                gl.EnableVertexArrayAttrib(state.vao, i);
                if (f.integer)
                    gl.VertexArrayAttribIFormat(state.vao, i, f.size, f.type, a.attribs[i].relativeOffset);
                else
                    gl.VertexArrayAttribFormat(state.vao, i, f.size, f.type, f.normalized ? GL_TRUE : GL_FALSE,
                                               a.attribs[i].relativeOffset);
                gl.VertexArrayAttribBinding(state.vao, i, a.attribs[i].streamIndex % kMaxVertexAttribs);
            }
            break;
        }
        case CommandOp::BindVertexStreamState: {
            const cmd::VertexStreams& s = as<cmd::VertexStreams>(p);
            for (u32 i = 0; i < s.count; ++i) {
                state.streams[i] = s.streams[i];
                gl.VertexArrayBindingDivisor(state.vao, i, s.streams[i].divisor);
                applyVertexBuffer(i);
            }
            break;
        }
        case CommandOp::BindVertexBuffer: {
            const cmd::VertexBuffer& v = as<cmd::VertexBuffer>(p);
            if (v.index >= kMaxVertexAttribs) break;
            u32 buffer = 0;
            u64 offset = 0;
            if (!resolve(device, v.address, &buffer, &offset)) buffer = 0, offset = 0;
            state.vertexBuffer[v.index] = buffer;
            state.vertexOffset[v.index] = offset;
            applyVertexBuffer(v.index);
            break;
        }
        case CommandOp::BindProgram: {
            const cmd::Program& pr = as<cmd::Program>(p);
            GLbitfield bits = 0;
            if (pr.stageBits & stageBit(ShaderStage::Vertex)) bits |= GL_VERTEX_SHADER_BIT;
            if (pr.stageBits & stageBit(ShaderStage::Fragment)) bits |= GL_FRAGMENT_SHADER_BIT;
            if (pr.stageBits & stageBit(ShaderStage::Geometry)) bits |= GL_GEOMETRY_SHADER_BIT;
            if (pr.stageBits & stageBit(ShaderStage::TessControl)) bits |= GL_TESS_CONTROL_SHADER_BIT;
            if (pr.stageBits & stageBit(ShaderStage::TessEvaluation)) bits |= GL_TESS_EVALUATION_SHADER_BIT;
            if (pr.stageBits & stageBit(ShaderStage::Compute)) bits |= GL_COMPUTE_SHADER_BIT;
            gl.UseProgramStages(state.pipeline, bits, pr.glName);
            break;
        }
        case CommandOp::BindUniformBuffer: {
            const cmd::UniformBuffer& u = as<cmd::UniformBuffer>(p);
            u32 buffer = 0;
            u64 offset = 0;
            if (u.size == 0 || u.index >= uniformBindingsPerStage() ||
                u.stage > static_cast<u32>(ShaderStage::Compute) || !resolve(device, u.address, &buffer, &offset))
                break;
            gl.BindBufferRange(GL_UNIFORM_BUFFER, uniformBindingPoint(static_cast<ShaderStage>(u.stage), u.index),
                               buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(u.size));
            break;
        }
        case CommandOp::BindStorageBuffer: {
            const cmd::UniformBuffer& u = as<cmd::UniformBuffer>(p);
            u32 buffer = 0;
            u64 offset = 0;
            if (!resolveRange(device, u.address, u.size, &buffer, &offset)) break;
            gl.BindBufferRange(GL_SHADER_STORAGE_BUFFER, u.index, buffer, static_cast<GLintptr>(offset),
                               static_cast<GLsizeiptr>(u.size));
            break;
        }
        case CommandOp::UpdateUniformBuffer: {
            const cmd::UniformUpdate& u = as<cmd::UniformUpdate>(p);
            u32 buffer = 0;
            u64 offset = 0;
            MemoryPool* pool = nullptr;
            if (!resolve(device, u.address, &buffer, &offset, &pool)) break;
            if (offset + u.offset + u.dataSize > pool->getSize()) break;
            const u8* data = static_cast<const u8*>(p) + sizeof(cmd::UniformUpdate);
            gl.NamedBufferSubData(buffer, static_cast<GLintptr>(offset + u.offset), static_cast<GLsizeiptr>(u.dataSize),
                                  data);
            break;
        }
        case CommandOp::BindTexture: {
            const cmd::TextureBinding& t = as<cmd::TextureBinding>(p);
            gl.BindTextureUnit(t.index, t.texture);
            gl.BindSampler(t.index, t.sampler);
            break;
        }
        case CommandOp::SetRenderTargets:
            bindFramebuffer(as<cmd::RenderTargets>(p));
            break;
        case CommandOp::SetViewport: {
            const cmd::Rect& r = as<cmd::Rect>(p);
            gl.ViewportIndexedf(0, static_cast<f32>(r.x), static_cast<f32>(r.y), static_cast<f32>(r.w),
                                static_cast<f32>(r.h));
            break;
        }
        case CommandOp::SetScissor: {
            const cmd::Rect& r = as<cmd::Rect>(p);
            gl.Enable(GL_SCISSOR_TEST);
            gl.ScissorIndexed(0, r.x, r.y, r.w, r.h);
            break;
        }
        case CommandOp::SetBlendColor: {
            const cmd::Color& c = as<cmd::Color>(p);
            gl.BlendColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
            break;
        }
        case CommandOp::SetStencilMask: {
            const cmd::StencilValue& s = as<cmd::StencilValue>(p);
            const GLenum face = s.faces == 1 ? GL_FRONT : s.faces == 2 ? GL_BACK : GL_FRONT_AND_BACK;
            gl.StencilMaskSeparate(face, s.value);
            if (s.faces & 1) state.stencilWriteMask[0] = s.value;
            if (s.faces & 2) state.stencilWriteMask[1] = s.value;
            break;
        }
        case CommandOp::SetStencilValueMask:
        case CommandOp::SetStencilRef: {
            const cmd::StencilValue& s = as<cmd::StencilValue>(p);
            u32* target = op == CommandOp::SetStencilRef ? state.stencilRef : state.stencilValueMask;
            if (s.faces & 1) target[0] = s.value;
            if (s.faces & 2) target[1] = s.value;
            applyStencilFunc();
            break;
        }
        case CommandOp::SetPolygonOffsetClamp: {
            const cmd::PolygonOffset& o = as<cmd::PolygonOffset>(p);
            gl.PolygonOffset(o.factor, o.units);
            break;
        }
        case CommandOp::ClearColor: {
            const cmd::ClearColor& c = as<cmd::ClearColor>(p);
            if (c.index >= 8) break;
            if (!noteTargetsWritten()) break;
            ++state.gpuWork;
            // The clear's own channel mask, not the bound state's.
            applyChannelMask(c.index, c.mask);
            gl.ClearNamedFramebufferfv(state.framebuffer, GL_COLOR, static_cast<GLint>(c.index), c.rgba);
            applyChannelMask(c.index, state.channelMask[c.index]);
            break;
        }
        case CommandOp::ClearDepthStencil: {
            const cmd::ClearDepthStencil& c = as<cmd::ClearDepthStencil>(p);
            if (!noteTargetsWritten()) break;
            ++state.gpuWork;
            gl.DepthMask(c.depthMask ? GL_TRUE : GL_FALSE);
            gl.StencilMaskSeparate(GL_FRONT_AND_BACK, c.stencilMask);
            gl.ClearNamedFramebufferfi(state.framebuffer, GL_DEPTH_STENCIL, 0, c.depth, static_cast<GLint>(c.stencil));
            gl.DepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
            gl.StencilMaskSeparate(GL_FRONT, state.stencilWriteMask[0]);
            gl.StencilMaskSeparate(GL_BACK, state.stencilWriteMask[1]);
            break;
        }
        case CommandOp::CopyBufferToTexture:
            copyBufferToTexture(as<cmd::TextureCopy>(p));
            break;
        case CommandOp::CopyTextureToBuffer:
            if (state.staleTextures.count(as<cmd::TextureCopy>(p).texture) != 0) staleRead = true;
            copyTextureToBuffer(as<cmd::TextureCopy>(p));
            break;
        case CommandOp::CopyBufferToBuffer: {
            const cmd::BufferCopy& c = as<cmd::BufferCopy>(p);
            MemoryPool* src = device.findPool(c.src);
            MemoryPool* dst = device.findPool(c.dst);
            const u64 so = c.src & kPoolOffsetMask, d = c.dst & kPoolOffsetMask;
            if (src == nullptr || dst == nullptr || so + c.size > src->getSize() || d + c.size > dst->getSize()) break;
            ++state.gpuWork;
            gl.CopyNamedBufferSubData(src->glBuffer(), dst->glBuffer(), static_cast<GLintptr>(so),
                                      static_cast<GLintptr>(d), static_cast<GLsizeiptr>(c.size));
            break;
        }
        case CommandOp::Barrier:
            // Nothing written since the last barrier: nothing to order.
            if (state.gpuWork == state.gpuWorkAtBarrier) break;
            state.gpuWorkAtBarrier = state.gpuWork;
            if (as<cmd::Barrier>(p).bits == kBarrierTransformFeedback) {
                gl.MemoryBarrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT |
                                 GL_TRANSFORM_FEEDBACK_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
                break;
            }
            gl.TextureBarrier();
            gl.MemoryBarrier(GL_ALL_BARRIER_BITS);
            break;
        case CommandOp::ResolveTexture:
            resolveTexture(as<cmd::Resolve>(p));
            break;
        case CommandOp::ReportCounter:
            reportCounter(as<cmd::Counter>(p));
            break;
        case CommandOp::ResetCounter:
            resetCounter(as<cmd::Counter>(p));
            break;
        case CommandOp::DrawArrays:
        case CommandOp::DrawElements:
            // Captures run on undrawn frames too: what they write is the next frame's input.
            if (state.activeFeedback != 0) {
                startFeedback();
                draw(as<cmd::Draw>(p));
            } else if (noteTargetsWritten()) {
                draw(as<cmd::Draw>(p));
            }
            break;
        case CommandOp::DrawTransformFeedback: {
            // The count stays on the GPU: the object of the slot knows what it captured last.
            const cmd::TransformFeedbackDraw& t = as<cmd::TransformFeedbackDraw>(p);
            if (state.activeFeedback == 0 && !noteTargetsWritten()) break;
            ++state.gpuWork;
            startFeedback();
            gl.DrawTransformFeedback(glPrimitive(t.primitive), state.feedbackObject(t.address));
            break;
        }
        case CommandOp::BeginTransformFeedback: {
            const cmd::TransformFeedbackBegin& t = as<cmd::TransformFeedbackBegin>(p);
            u32 buffer = 0;
            u64 offset = 0;
            if (state.activeFeedback != 0 || !resolveRange(device, t.data, t.size, &buffer, &offset)) break;
            const u32 object = state.feedbackObject(t.control);
            gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, object);
            gl.TransformFeedbackBufferRange(object, 0, buffer, static_cast<GLintptr>(offset),
                                            static_cast<GLsizeiptr>(t.size));
            // GL checks the bound programs' captured outputs when the capture begins; the console
            // does not, and the programs come with the draw. So it begins at the next draw.
            state.activeFeedback = object;
            state.feedbackStarted = false;
            break;
        }
        case CommandOp::EndTransformFeedback: {
            const cmd::TransformFeedbackEnd& t = as<cmd::TransformFeedbackEnd>(p);
            if (state.activeFeedback == 0 || state.activeFeedback != state.feedbackObject(t.control)) break;
            if (state.feedbackStarted) gl.EndTransformFeedback();
            state.feedbackStarted = false;
            gl.BindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
            state.activeFeedback = 0;
            break;
        }
        case CommandOp::SetRasterizerDiscard:
            if (as<cmd::RasterizerDiscard>(p).enable != 0)
                gl.Enable(GL_RASTERIZER_DISCARD);
            else
                gl.Disable(GL_RASTERIZER_DISCARD);
            break;
        case CommandOp::SetDepthClamp:
            if (as<cmd::DepthClamp>(p).enable != 0)
                gl.Enable(GL_DEPTH_CLAMP);
            else
                gl.Disable(GL_DEPTH_CLAMP);
            break;
        case CommandOp::ClearBuffer: {
            const cmd::BufferClear& c = as<cmd::BufferClear>(p);
            u32 buffer = 0;
            u64 offset = 0;
            if (!resolveRange(device, c.address, c.size, &buffer, &offset) || (offset | c.size) % 4 != 0) break;
            ++state.gpuWork;
            gl.ClearNamedBufferSubData(buffer, GL_R32UI, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(c.size),
                                       GL_RED_INTEGER, GL_UNSIGNED_INT, &c.value);
            break;
        }
        }
    }

    void startFeedback() {
        if (state.activeFeedback == 0 || state.feedbackStarted) return;
        gl.BeginTransformFeedback(GL_POINTS);
        state.feedbackStarted = true;
    }

    // A blit between two framebuffers of their own; the scissor would cut it.
    void resolveTexture(const cmd::Resolve& r) {
        if (!drawing) {
            state.staleTextures.insert(r.destination);
            return;
        }
        if (state.staleTextures.count(r.source) != 0) staleRead = true;
        state.staleTextures.erase(r.destination);
        ++state.gpuWork;
        u32 fbo[2] = {};
        gl.CreateFramebuffers(2, fbo);
        gl.NamedFramebufferTexture(fbo[0], GL_COLOR_ATTACHMENT0, r.source, 0);
        gl.NamedFramebufferTexture(fbo[1], GL_COLOR_ATTACHMENT0, r.destination, 0);
        const GLboolean scissor = gl.IsEnabled(GL_SCISSOR_TEST);
        gl.Disable(GL_SCISSOR_TEST);
        gl.BlitNamedFramebuffer(fbo[0], fbo[1], 0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT,
                                GL_NEAREST);
        if (scissor) gl.Enable(GL_SCISSOR_TEST);
        gl.DeleteFramebuffers(2, fbo);
    }

    // Keeps track of the targets a left-out draw would have written; true when the draw runs.
    // Targets that keep their content are drawn into in every frame: a frame later reads them.
    bool noteTargetsWritten() {
        const bool runs = drawing || state.targetsKeepContent;
        for (u32 i = 0; i < state.targetCount; ++i)
            if (state.targets[i] != 0) {
                if (runs)
                    state.staleTextures.erase(state.targets[i]);
                else
                    state.staleTextures.insert(state.targets[i]);
            }
        return runs;
    }

    Device& device;
    detail::ReplayState& state;
    bool drawing;
    bool staleRead = false;
};

} // namespace

namespace detail {

bool ReplayState::FramebufferKey::operator<(const FramebufferKey& o) const {
    return std::memcmp(this, &o, sizeof *this) < 0;
}

void ReplayState::make(Device&) {
    if (made) return;
    gl.CreateVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.CreateProgramPipelines(1, &pipeline);
    gl.BindProgramPipeline(pipeline);
    made = true;
}

u32 ReplayState::feedbackObject(u64 controlAddress) {
    auto it = feedbackObjects.find(controlAddress);
    if (it != feedbackObjects.end()) return it->second;
    u32 object = 0;
    gl.CreateTransformFeedbacks(1, &object);
    feedbackObjects.emplace(controlAddress, object);
    return object;
}

void ReplayState::release() {
    if (!made) return;
    resolveCounters();
    if (activeFeedback != 0 && feedbackStarted) gl.EndTransformFeedback();
    for (auto& [slot, object] : feedbackObjects)
        gl.DeleteTransformFeedbacks(1, &object);
    feedbackObjects.clear();
    for (auto& [key, fbo] : framebuffers)
        gl.DeleteFramebuffers(1, &fbo);
    framebuffers.clear();
    if (!freeQueries.empty()) gl.DeleteQueries(static_cast<GLsizei>(freeQueries.size()), freeQueries.data());
    freeQueries.clear();
    if (openSamples != 0) {
        gl.EndQuery(GL_SAMPLES_PASSED);
        freeSampleQueries.push_back(openSamples);
        openSamples = 0;
    }
    if (!freeSampleQueries.empty())
        gl.DeleteQueries(static_cast<GLsizei>(freeSampleQueries.size()), freeSampleQueries.data());
    freeSampleQueries.clear();
    if (quadIndices != 0) gl.DeleteBuffers(1, &quadIndices);
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteVertexArrays(1, &vao);
    *this = ReplayState{};
}

void ReplayState::resolveCounters() {
    for (const PendingCounter& c : counters) {
        GLuint64 t = 0;
        gl.GetQueryObjectui64v(c.query, GL_QUERY_RESULT, &t);
        const u64 report[2] = {c.samples ? static_cast<u64>(t) : 0, c.samples ? 0 : static_cast<u64>(t)};
        if (c.offset + sizeof report <= c.pool->getSize())
            std::memcpy(static_cast<u8*>(c.pool->map()) + c.offset, report, sizeof report);
        (c.samples ? freeSampleQueries : freeQueries).push_back(c.query);
    }
    counters.clear();
}

} // namespace detail

Sync::~Sync() {
    finalize();
}

bool Sync::initialize(Device* d) {
    finalize();
    device = d;
    return d != nullptr;
}

void Sync::finalize() {
    if (glSync != nullptr && detail::hasContext()) gl.DeleteSync(static_cast<GLsync>(glSync));
    glSync = nullptr;
    signaled = false;
    device = nullptr;
}

SyncWaitResult Sync::wait(u64 timeoutNs) {
    if (glSync == nullptr || device == nullptr || !detail::hasContext()) return SyncWaitResult::Failed;
    if (signaled) {
        device->replayState().resolveCounters();
        return SyncWaitResult::AlreadySignaled;
    }
    const GLenum r = gl.ClientWaitSync(static_cast<GLsync>(glSync), GL_SYNC_FLUSH_COMMANDS_BIT, timeoutNs);
    switch (r) {
    case GL_ALREADY_SIGNALED:
        signaled = true;
        device->replayState().resolveCounters();
        return SyncWaitResult::AlreadySignaled;
    case GL_CONDITION_SATISFIED:
        signaled = true;
        device->replayState().resolveCounters();
        return SyncWaitResult::ConditionSatisfied;
    case GL_TIMEOUT_EXPIRED:
        return SyncWaitResult::TimeoutExpired;
    default:
        return SyncWaitResult::Failed;
    }
}

Queue::~Queue() {
    finalize();
}

bool Queue::initialize(Device* d) {
    finalize();
    if (d == nullptr || !d->isInitialized()) return false;
    device = d;
    return true;
}

void Queue::finalize() {
    if (device != nullptr && device->isInitialized()) finish();
    device = nullptr;
}

void Queue::submitCommands(u32 count, const CommandHandle* handles) {
    if (device == nullptr || !device->isInitialized()) return;
    bool drawing = nn::vi::host::IsDrawnFrame(presents) || nn::vi::host::IsRecordedFrameDrawRequested();
    for (u32 i = 0; i < count && !drawing; ++i)
        drawing = Replayer::readsTextures(handles[i]);
    Replayer r(*device, drawing);
    for (u32 i = 0; i < count; ++i)
        r.run(handles[i]);
    if (r.readStaleTexture() && !staleReadWarned) {
        staleReadWarned = true;
        nn::diag::LogVerbose(
            1,
            "kivo: --draw-captured-only: display frame %llu reads back a picture last drawn on a frame "
            "that was not drawn; capture the frames before it too",
            static_cast<unsigned long long>(presents));
    }
}

void Queue::fenceSync(Sync* sync, SyncCondition, u32) {
    if (device == nullptr || sync == nullptr || !device->isInitialized()) return;
    detail::ReplayState& state = device->replayState();
    // Nothing for the rasteriser since this sync's fence, the last placed: it covers this point
    // too. Undrawn frames give none, and a fresh fence would wake every rasteriser thread.
    if (sync->glSync != nullptr && sync == lastFenced && state.gpuWork == state.gpuWorkAtFence) return;
    if (sync->glSync != nullptr) gl.DeleteSync(static_cast<GLsync>(sync->glSync));
    sync->glSync = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    sync->signaled = false;
    lastFenced = sync;
    state.gpuWorkAtFence = state.gpuWork;
    unflushedFence = true;
}

void Queue::flush() {
    if (device == nullptr || !device->isInitialized()) return;
    detail::ReplayState& state = device->replayState();
    if (state.gpuWork == gpuWorkAtFlush && !unflushedFence) return;
    gl.Flush();
    gpuWorkAtFlush = state.gpuWork;
    unflushedFence = false;
}

void Queue::presentTexture(Window* window, i32 index) {
    if (device == nullptr || window == nullptr || !device->isInitialized()) return;
    window->present(index);
    ++presents;
    nn::vi::host::EndRecordedFrame();
}

void Queue::finish() {
    if (device == nullptr || !device->isInitialized()) return;
    gl.Finish();
    device->replayState().resolveCounters();
}

} // namespace nvn
