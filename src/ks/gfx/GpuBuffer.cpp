#include "ks/gfx/GpuBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Device.h"

namespace ks::gfx {

namespace {

constexpr RenderDev::PoolIndex BufferPool = RenderDev::PoolLargeBuffer;

// Offsets of storage buffers must keep the driver's alignment (16 on the console's rule).
u32 storageAlignment(RenderDev& device) {
    const i32 a = device.getNvnDevice().getInteger(nvn::DeviceInfo::ShaderStorageBufferAlignment);
    return std::max<u32>(16u, a > 0 ? static_cast<u32>(a) : 16u);
}

bool makeBuffer(RenderDev& device, u32 block, u32 at, u32 bytes, nvn::Buffer& out) {
    const RenderDev::GpuPool& p = device.getPool(BufferPool);
    nvn::BufferBuilder b;
    b.setDefaults();
    b.setStorage(p.pool, (block - p.allocatorBase) + at, bytes);
    return out.initialize(b);
}

// Holds the last reference of a buffer until the tick after next.
template <class T> class BufferDelayDisposer : public DelayDisposableVsync {
public:
    explicit BufferDelayDisposer(T* b) : DelayDisposableVsync(1), buffer(b) {}
    ~BufferDelayDisposer() override { drop(); }
    void dispose() override { drop(); }
    static void operator delete(void* p) { ks::memory::free(p); }

private:
    void drop() {
        if (T* b = buffer) {
            buffer = nullptr;
            b->releaseReference();
        }
    }
    T* buffer;
};
using SsboDelayDisposer = BufferDelayDisposer<Ssbo>;
using SobDelayDisposer = BufferDelayDisposer<Sob>;

template <class Disposer, class T> void releaseLater(T*& slot) {
    T* b = slot;
    slot = nullptr;
    if (b == nullptr) return;
    // Only the last reference is queued, and a buffer is queued once: the disposer's own release
    // destroys it at once.
    if (b->getReferenceCount() == 1 && b->released == 0) {
        Gfx* gfx = Gfx::getInstance();
        ks::memory::MemoryPool* pool =
            gfx != nullptr && gfx->isDelayDisposeEnabled() ? gfx->getGenericPool() : nullptr;
        if (pool != nullptr)
            if (auto* d = new (pool, 16u) Disposer(b)) {
                b->released = 1;
                gfx->addDelayDisposable(d);
                return;
            }
    }
    b->releaseReference();
}

} // namespace

// --- Ssbo ---

void SsboBase::operator delete(void* p) {
    ks::memory::free(p);
}

void SobBase::operator delete(void* p) {
    ks::memory::free(p);
}

Ssbo::Ssbo(const SsboDesc& desc) : SsboBase(desc), device(&RenderDev::getInstance()) {}

Ssbo::~Ssbo() {
    if (block != 0) device->freePoolMemory(static_cast<RenderDev::PoolIndex>(pool), block);
}

bool Ssbo::setData(const SsboDesc& desc) {
    size = desc.size;
    if (size == 0) return true;
    // Without a running device there is no buffer memory.
    if (!device->isReady()) {
        size = 0;
        return false;
    }
    const u32 bytes = (size + 15) & ~15u;
    block = device->allocatePoolMemory(BufferPool, bytes, storageAlignment(*device));
    if (block == 0) {
        size = 0;
        return false;
    }
    pool = BufferPool;
    allocatedBytes = bytes;
    offset = block - device->getPool(BufferPool).allocatorBase;
    if (!makeBuffer(*device, block, 0, bytes, buffer)) return false;
    address = buffer.getAddress();
    if (desc.data != nullptr) {
        if (void* m = map()) {
            std::memcpy(m, desc.data, size);
            flush();
        }
    }
    return true;
}

void* Ssbo::map() {
    void* m = buffer.map();
    if (m != nullptr) mapped = 1;
    return m;
}

void Ssbo::flush() {
    if (mapped != 0 && block != 0) device->flushPoolMemory(BufferPool, block, size);
}

void Ssbo::setView(const SsboDesc& desc, const nvn::Buffer& over) {
    address = over.getAddress();
    size = desc.size;
    view = 1;
}

Ssbo* createSsbo(const SsboDesc& desc, ks::memory::MemoryPool* allocator) {
    if (allocator == nullptr) return nullptr;
    auto* s = new (allocator, 16u) Ssbo(desc);
    if (s == nullptr) return nullptr;
    s->addReference();
    if (!s->setData(desc)) {
        s->releaseReference();
        return nullptr;
    }
    return s;
}

// --- Sob ---

SobBase::~SobBase() {
    if (stream != nullptr) {
        stream->~VertexStreamFlexible();
        ks::memory::free(stream);
    }
}

Sob::Sob() : device(&RenderDev::getInstance()) {}

Sob::~Sob() {
    for (Ssbo*& v : readViews)
        if (v != nullptr) {
            v->releaseReference();
            v = nullptr;
        }
    if (block != 0) device->freePoolMemory(static_cast<RenderDev::PoolIndex>(pool), block);
}

bool Sob::takeBlock(const SobDesc& desc, ks::memory::MemoryPool* pairAllocator) {
    allocator = pairAllocator;
    bufferBytes = desc.bufferBytes;
    written = 0;
    blockBytes = blockRequest(bufferBytes);
    if (!device->isReady()) return false;
    block = bufferBytes != 0 ? device->allocatePoolMemory(BufferPool, blockBytes, storageAlignment(*device)) : 0;
    if (block == 0) return false;
    pool = BufferPool;
    blockOffset = block - device->getPool(BufferPool).allocatorBase;
    controlOffset = blockOffset;
    dataOffset = blockOffset + ControlBytes;
    const u32 a = dataStride(bufferBytes);
    if (!makeBuffer(*device, block, 0, ControlBytes, controlBuffer)) return false;
    for (u32 i = 0; i < 2; ++i) {
        buffers[i].controlAddress = controlBuffer.getAddress() + 32 * i;
        if (!makeBuffer(*device, block, ControlBytes + a * i, bufferBytes, buffers[i].buffer)) return false;
    }
    // The control slots start empty.
    std::memset(controlBuffer.map(), 0, ControlBytes);
    device->flushPoolMemory(BufferPool, block, ControlBytes);
    return true;
}

bool Sob::initialize(const SobDesc& desc, ks::memory::MemoryPool* pairAllocator) {
    if (!takeBlock(desc, pairAllocator)) return false;
    if ((desc.flags & SobDesc::FlagClear) != 0) clearFrom = 0;
    ready = 1;
    return true;
}

bool Sob::initialize(const SobDesc& desc, const VertexStreamInterface& source, ks::memory::MemoryPool* pairAllocator) {
    if (!takeBlock(desc, pairAllocator)) return false;
    const VertexLayout& l = source.getLayout();
    const u64 initial = std::min<u64>(u64{source.getCount()} * l.stride, bufferBytes);
    for (const DataBuffer& b : buffers) {
        if (initial != 0 && source.getData() != nullptr) {
            std::memcpy(b.buffer.map(), source.getData(), initial);
            device->flushPoolMemory(BufferPool, static_cast<u32>(block + (b.buffer.getMemoryOffset() - blockOffset)),
                                    static_cast<u32>(initial));
        }
    }
    // Behind the initial data the buffers read zero, cleared on the GPU.
    if ((desc.flags & SobDesc::FlagClear) != 0) clearFrom = static_cast<u32>((initial + 3) & ~u64{3});
    layout = &l;
    if (allocator != nullptr) {
        void* m = ks::memory::allocateFromPool(allocator, sizeof(VertexStreamFlexible), 16);
        if (m != nullptr)
            stream = ::new (m) VertexStreamFlexible(l, source.getCount(), buffers[0].buffer.map(), dataAddress(0));
    }
    vertexStreamStride = l.stride;
    if ((desc.flags & SobDesc::FlagReadViews) != 0 && allocator != nullptr) {
        for (u32 i = 0; i < 2; ++i) {
            SsboDesc v;
            v.kind = 1;
            v.flags = 0;
            v.size = bufferBytes;
            v.stride = l.stride;
            auto* s = new (allocator, 16u) Ssbo(v);
            if (s == nullptr) continue;
            s->setView(v, buffers[i].buffer);
            s->addReference();
            readViews[i] = s;
        }
    }
    ready = 1;
    return true;
}

void Sob::applyPendingClear() {
    if (ready == 0 || !device->isReady() || clearFrom >= bufferBytes) return;
    nvn::CommandBuffer& cb = device->getCommandBuffer();
    for (const DataBuffer& b : buffers)
        cb.clearBuffer(b.buffer.getAddress() + clearFrom, (bufferBytes - clearFrom) & ~3u, 0);
    clearFrom = ~0u;
}

void Sob::beginStreamOut() {
    if (ready == 0 || !device->isReady()) return;
    applyPendingClear();
    nvn::CommandBuffer& cb = device->getCommandBuffer();
    const DataBuffer& w = buffers[writeIndex];
    cb.beginTransformFeedback(w.controlAddress, w.buffer.getAddress(), bufferBytes);
    cb.setRasterizerDiscard(true);
}

void Sob::endStreamOut() {
    if (ready == 0 || !device->isReady()) return;
    nvn::CommandBuffer& cb = device->getCommandBuffer();
    cb.endTransformFeedback(buffers[writeIndex].controlAddress);
    cb.barrier(nvn::kBarrierTransformFeedback);
    written = 1;
    readIndex = writeIndex;
    writeIndex = 1 - writeIndex;
    cb.setRasterizerDiscard(false);
}

Ssbo* Sob::getReadView() {
    Ssbo* v = readViews[readIndex & 1u];
    if (v != nullptr) v->addReference();
    return v;
}

u64 Sob::dataAddress(u32 index) const {
    return ready != 0 || buffers[index & 1u].buffer.getMemoryPool() != nullptr
               ? buffers[index & 1u].buffer.getAddress()
               : 0;
}

StreamOutputRecord Sob::readRecord() const {
    StreamOutputRecord r;
    r.ready = ready;
    r.feedback = written;
    r.layout = layout;
    r.formatId = 0x80000000u | vertexStreamStride; // apart from the geometry cores' ids
    r.outputAddress = dataAddress(readIndex);
    r.outputSize = bufferBytes;
    r.controlAddress = buffers[readIndex & 1u].controlAddress;
    r.vertexCount = stream != nullptr ? stream->getCount() : 1;
    return r;
}

void assignSsbo(Ssbo*& slot, Ssbo* value) {
    if (value != nullptr) value->addReference();
    releaseSsbo(slot);
    slot = value;
}

void assignSob(Sob*& slot, Sob* value) {
    if (value != nullptr) value->addReference();
    dropSob(slot);
    slot = value;
}

void releaseSsbo(Ssbo*& slot) {
    releaseLater<SsboDelayDisposer>(slot);
}

void dropSob(Sob*& slot) {
    releaseLater<SobDelayDisposer>(slot);
}

Sob* createSob(const SobDesc& desc, const VertexStreamInterface& stream, ks::memory::MemoryPool* allocator) {
    if (allocator == nullptr) return nullptr;
    auto* s = new (allocator, 16u) Sob();
    if (s == nullptr) return nullptr;
    s->addReference();
    s->initialize(desc, stream, allocator);
    return s;
}

} // namespace ks::gfx
