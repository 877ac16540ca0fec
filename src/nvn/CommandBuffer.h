#pragma once
// Command buffers record into a host command stream; a queue replays the closed stream on the
// device's GL context at submit, in order. The stream can be walked (forEachCommand), which is
// how the replay reads it and how tools inspect what a frame recorded.
#include <deque>
#include <memory>
#include <vector>

#include "nvn/State.h"
#include "nvn/Types.h"

namespace nvn {

enum class CommandOp : u32 {
    BindBlendState = 1,
    BindChannelMaskState,
    BindColorState,
    BindDepthStencilState,
    BindMultisampleState,
    BindPolygonState,
    BindVertexAttribState,
    BindVertexStreamState,
    BindVertexBuffer,
    BindProgram,
    BindUniformBuffer,
    UpdateUniformBuffer,
    BindTexture,
    SetRenderTargets,
    SetViewport,
    SetScissor,
    SetBlendColor,
    SetStencilMask,
    SetStencilValueMask,
    SetStencilRef,
    SetPolygonOffsetClamp,
    ClearColor,
    ClearDepthStencil,
    CopyBufferToTexture,
    CopyTextureToBuffer,
    CopyBufferToBuffer,
    Barrier,
    ReportCounter,
    ResetCounter,
    DrawArrays,
    DrawElements,
    DrawTransformFeedback,
    BindStorageBuffer,
    ResolveTexture,
    BeginTransformFeedback,
    EndTransformFeedback,
    SetRasterizerDiscard,
    ClearBuffer,
    SetDepthClamp,
};

struct CopyRegion {
    i32 x = 0, y = 0, z = 0;
    i32 width = 0, height = 0, depth = 1;
};

class CommandBuffer {
public:
    CommandBuffer() = default;
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    bool initialize(Device* device);
    void finalize();

    // Command and control memory: the engine hands its rings over each frame. The stream itself
    // lives in host memory; the given sizes bound what getCommandMemoryUsed() reports as free.
    void addCommandMemory(const MemoryPool* pool, u64 offset, u64 size);
    void addControlMemory(void* memory, u64 size);
    // While recording: so far; after endRecording: what the closed recording took.
    u64 getCommandMemoryUsed() const { return recording ? stream.size() : commandUsed; }
    u64 getControlMemoryUsed() const { return controlUsed; }
    u64 getCommandMemorySize() const { return commandMemorySize; }

    void beginRecording();
    // The closed stream's handle; it stays valid for the next few recordings of this buffer.
    CommandHandle endRecording();
    bool isRecording() const { return recording; }

    void bindBlendState(const BlendState* s);
    void bindChannelMaskState(const ChannelMaskState* s);
    void bindColorState(const ColorState* s);
    void bindDepthStencilState(const DepthStencilState* s);
    void bindMultisampleState(const MultisampleState* s);
    void bindPolygonState(const PolygonState* s);
    void bindVertexAttribState(u32 count, const VertexAttribState* attribs);
    void bindVertexStreamState(u32 count, const VertexStreamState* streams);
    void bindVertexBuffer(u32 index, BufferAddress address, u64 size);
    void bindProgram(const Program* program, u32 stageBits);
    void bindUniformBuffer(ShaderStage stage, u32 index, BufferAddress address, u64 size);
    // Writes `dataSize` bytes into a uniform buffer at `offset`, in command order.
    void updateUniformBuffer(BufferAddress address, u64 size, u64 offset, u64 dataSize, const void* data);
    void setTexturePool(const TexturePool* pool) { texturePool = pool; }
    void setSamplerPool(const SamplerPool* pool) { samplerPool = pool; }
    void bindTexture(ShaderStage stage, u32 index, TextureHandle handle);
    void bindStorageBuffer(ShaderStage stage, u32 index, BufferAddress address, u64 size);
    void setShaderScratchMemory(const MemoryPool*, u64, u64) {}
    void setRenderTargets(u32 colorCount, const Texture* const* colors, const Texture* depthStencil);
    void setViewport(i32 x, i32 y, i32 w, i32 h);
    void setScissor(i32 x, i32 y, i32 w, i32 h);
    void setBlendColor(const f32 color[4]);
    void setStencilMask(Face faces, u32 mask);
    void setStencilValueMask(Face faces, u32 mask);
    void setStencilRef(Face faces, u32 ref);
    void setPolygonOffsetClamp(f32 factor, f32 units, f32 clamp);
    void clearColor(u32 index, const f32 color[4], u32 mask);
    void clearDepthStencil(f32 depth, bool depthMask, u32 stencil, u32 stencilMask);
    void setCopyRowStride(u64 stride) { copyRowStride = stride; }
    void copyBufferToTexture(BufferAddress src, const Texture* dst, u32 level, const CopyRegion& region);
    void copyTextureToBuffer(const Texture* src, u32 level, const CopyRegion& region, BufferAddress dst);
    void copyBufferToBuffer(BufferAddress src, BufferAddress dst, u64 size);
    void barrier(u32 bits);
    // Resolves a multisample texture into a single-sample one of the same size (level 0).
    void resolveTexture(const Texture* multisample, const Texture* single);
    void reportCounter(CounterType type, BufferAddress address);
    // Starts counting again (samples passed; other counters have nothing to reset).
    void resetCounter(CounterType type);
    void drawArrays(DrawPrimitive primitive, i32 first, i32 count);
    void drawArraysInstanced(DrawPrimitive primitive, i32 first, i32 count, i32 baseInstance, i32 instances);
    void drawElements(DrawPrimitive primitive, IndexType type, i32 count, BufferAddress indices);
    void drawElementsInstanced(DrawPrimitive primitive, IndexType type, i32 count, BufferAddress indices,
                               i32 baseVertex, i32 baseInstance, i32 instances);
    // Transform feedback: each data buffer has a 32-byte control slot that stands for what was
    // last captured into it. begin binds [data, data + size) as output buffer 0 and starts
    // capturing points; end closes the capture of that slot; the draw draws as many points as the
    // slot's last capture wrote, counted on the GPU.
    void beginTransformFeedback(BufferAddress controlAddress, BufferAddress data, u64 size);
    void endTransformFeedback(BufferAddress controlAddress);
    void drawTransformFeedback(DrawPrimitive primitive, BufferAddress controlAddress);
    void setRasterizerDiscard(bool discard);
    void setDepthClamp(bool clamp);
    // Fills [address, address + size) with the 32-bit value, on the GPU.
    void clearBuffer(BufferAddress address, u64 size, u32 value);

    // Every command of a closed stream in order: visitor(op, payload, payloadSize).
    template <class F> static void forEachCommand(CommandHandle handle, F&& visitor);

    struct Closed {
        std::vector<u8> bytes;
    };
    struct Header {
        CommandOp op;
        u32 size; // payload bytes, a multiple of 8
    };

private:
    static constexpr size_t kKeptStreams = 4;

    void* append(CommandOp op, u32 payloadSize);
    template <class T> void put(CommandOp op, const T& payload) { *static_cast<T*>(append(op, sizeof(T))) = payload; }

    Device* device = nullptr;
    bool recording = false;
    std::vector<u8> stream;
    std::deque<std::unique_ptr<Closed>> closed;
    const TexturePool* texturePool = nullptr;
    const SamplerPool* samplerPool = nullptr;
    u64 commandMemorySize = 0;
    u64 controlUsed = 0;
    u64 commandUsed = 0;
    u64 copyRowStride = 0;
};

template <class F> void CommandBuffer::forEachCommand(CommandHandle handle, F&& visitor) {
    const Closed* c = reinterpret_cast<const Closed*>(handle);
    // An empty closed buffer has no storage at all: no pointer arithmetic on it.
    if (c == nullptr || c->bytes.empty()) return;
    const u8* p = c->bytes.data();
    std::size_t left = c->bytes.size();
    while (left >= sizeof(Header)) {
        const Header* h = reinterpret_cast<const Header*>(p);
        p += sizeof(Header);
        left -= sizeof(Header);
        visitor(h->op, static_cast<const void*>(p), h->size);
        if (h->size >= left) break;
        p += h->size;
        left -= h->size;
    }
}

} // namespace nvn
