#pragma once
// GPU buffers the effects keep beside the graphics core's geometry: storage buffers read by
// programs (Ssbo) and stream-output pairs written by transform feedback and read by the next pass
// (Sob). Both live in the render device's buffer memory and are counted; the last release hands
// them to a delay disposer, so the GPU is done with the memory before it goes back.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/VertexLayout.h"
#include "nvn/MemoryPool.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class RenderDev;

// A vertex stream of any layout: its layout, its vertex count and its bytes.
class VertexStreamFlexible : public VertexStreamInterface {
public:
    VertexStreamFlexible(const VertexLayout& layout, u32 count, const void* data, u64 address = 0)
        : layout(&layout), count(count), data(data), address(address) {}
    const VertexLayout& getLayout() const override { return *layout; }
    u32 getCount() const override { return count; }
    const void* getData() const override { return data; }
    bool isPerInstance() const override { return false; }
    void setData(void* vertices, u32 n) override {
        data = vertices;
        count = n;
    }
    // The GPU address of the stream's buffer (0: CPU data only).
    u64 getAddress() const { return address; }

private:
    const VertexLayout* layout;
    u32 count;
    const void* data;
    u64 address;
};

struct SsboDesc {
    u8 kind = 0;  // 0 owns memory, 1 a view over a stream-output buffer
    u8 flags = 2; // 2 owns memory, 0 views
    u8 extra = 0;
    u32 size = 0;
    u32 stride = 4;
    const void* data = nullptr;
};

class SsboBase : public ks::fnd::IntrusiveRefCounter {
public:
    explicit SsboBase(const SsboDesc& d) : kind(d.kind), flags(d.flags), extra(d.extra) {}
    // Made in the caller's pool; the last release frees it there.
    static void operator delete(void* p);
    virtual bool setData(const SsboDesc& desc) = 0;
    virtual void* map() = 0;
    virtual void flush() = 0;

    u8 kind, flags, extra;
    u8 released = 0;
    u32 size = 0;
};

class Ssbo : public SsboBase {
public:
    explicit Ssbo(const SsboDesc& desc);
    ~Ssbo() override;
    // Stores the size; a nonzero one takes the memory, copies the data and flushes it. False when
    // the memory could not be taken.
    bool setData(const SsboDesc& desc) override;
    void* map() override;
    void flush() override;
    // A view of `desc.size` bytes over a buffer it does not own.
    void setView(const SsboDesc& desc, const nvn::Buffer& buffer);

    RenderDev* device;
    u8 mapped = 0;
    u8 view = 0;
    u64 address = 0;
    nvn::Buffer buffer;
    u32 pool = 0; // the device pool's index, when memory is owned
    u64 offset = 0;
    u32 allocatedBytes = 0;
    u32 block = 0; // the device's block address (0: none owned)
};

struct SobDesc {
    static constexpr u32 FlagReadViews = 1u << 1;
    static constexpr u32 FlagClear = 1u << 2;
    u32 bufferBytes = 0;
    u32 flags = 0;
};

class SobBase : public ks::fnd::IntrusiveRefCounter {
public:
    ~SobBase() override;
    static void operator delete(void* p);
    virtual bool initialize(const SobDesc& desc, ks::memory::MemoryPool* allocator) = 0;
    virtual bool initialize(const SobDesc& desc, const VertexStreamInterface& stream,
                            ks::memory::MemoryPool* allocator) = 0;
    virtual void beginStreamOut() = 0;
    virtual void endStreamOut() = 0;
    virtual Ssbo* getReadView() = 0;
    virtual u32 reserved() { return 0; }

    ks::memory::MemoryPool* allocator = nullptr;
    VertexStreamFlexible* stream = nullptr;
    u32 bufferBytes = 0;
    u8 written = 0;
    u8 released = 0; // handed to its delay disposer
};

class Sob : public SobBase {
public:
    // The "xfbObj" block: two 32-byte control slots, then the two data buffers.
    static constexpr u32 ControlBytes = 64;
    static u32 blockRequest(u32 bufferBytes) { return (2 * bufferBytes + 94) & ~31u; }
    static u32 dataStride(u32 bufferBytes) { return (bufferBytes + 15) & ~15u; }

    Sob();
    ~Sob() override;
    bool initialize(const SobDesc& desc, ks::memory::MemoryPool* allocator) override;
    bool initialize(const SobDesc& desc, const VertexStreamInterface& stream,
                    ks::memory::MemoryPool* allocator) override;
    void beginStreamOut() override;
    void endStreamOut() override;
    Ssbo* getReadView() override;

    // The device draw of the read buffer: the captured count once written, else the stream's.
    StreamOutputRecord readRecord() const;
    // Records the clear behind the initial data, once. Pairs are made where effects update, off
    // the render thread, so the clear waits for the pair's first use in drawing.
    void applyPendingClear();
    u64 dataAddress(u32 index) const;

    struct DataBuffer {
        u64 controlAddress = 0;
        nvn::Buffer buffer;
    };

    RenderDev* device;
    u8 ready = 0;
    u32 readIndex = 0, writeIndex = 1;
    DataBuffer buffers[2];
    u32 pool = 0;
    u64 blockOffset = 0;
    u32 blockBytes = 0;
    u32 block = 0;
    u64 controlOffset = 0, dataOffset = 0;
    nvn::Buffer controlBuffer;
    u32 vertexStreamStride = 12;
    const VertexLayout* layout = nullptr;
    Ssbo* readViews[2] = {nullptr, nullptr};
    u32 clearFrom = ~0u; // where the pending clear starts (~0: none)

private:
    bool takeBlock(const SobDesc& desc, ks::memory::MemoryPool* allocator);
};

// Counted assignment: takes a reference of `value`, releases the old one.
void assignSsbo(Ssbo*& slot, Ssbo* value);
void assignSob(Sob*& slot, Sob* value);
// Drops the slot's reference; the last one goes through the delay disposer (once) so the GPU can
// finish with the memory; without delayed disposal the buffer goes now.
void releaseSsbo(Ssbo*& slot);
void dropSob(Sob*& slot);
// A pair from `allocator` made with its initial stream; null when the allocation failed. Whether
// its block exists shows in `ready`. The caller holds the first reference.
Sob* createSob(const SobDesc& desc, const VertexStreamInterface& stream, ks::memory::MemoryPool* allocator);
// A storage buffer from `allocator` with `desc`'s data; null when nothing could be made.
Ssbo* createSsbo(const SsboDesc& desc, ks::memory::MemoryPool* allocator);

} // namespace ks::gfx
