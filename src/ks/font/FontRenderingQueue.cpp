#include "ks/font/FontRenderingQueue.h"

#include <cstring>
#include <new>

#include "ks/font/FontAsset.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"
#include "nn/os/Thread.h"

namespace ks::text::font {

void FontRenderingJob::operator delete(void* p) {
    ks::memory::free(p);
}

FontRenderingJob::FontRenderingJob(ks::memory::MemoryPool* pool_, FontTexture* texture_, FontAsset* asset_)
    : pool(pool_), texture(texture_), asset(asset_) {
    if (texture != nullptr) texture->addReference();
    if (asset != nullptr) asset->addReference();
}

FontRenderingJob::~FontRenderingJob() {
    if (pixels != nullptr) ks::memory::free(pixels);
    if (asset != nullptr) asset->releaseReference();
    if (texture != nullptr) texture->releaseReference();
}

u8* FontRenderingJob::allocatePixels(u64 size) {
    if (pixels != nullptr) return pixels;
    if (pool == nullptr || size == 0) return nullptr;
    pixels = static_cast<u8*>(pool->allocateZeroed(size, 64));
    return pixels;
}

void FontRenderingJob::run() {
    FontRenderingQueue::Processor* p =
        queue != nullptr && processorIndex < queue->processorCount ? &queue->processors[processorIndex] : nullptr;
    render(p != nullptr ? p->scratch : nullptr, p != nullptr ? p->scratchSize : 0);
    // Only this processor's one worker appends, and the main thread reads after waitIdle.
    if (p != nullptr) p->finished.pushBack(this);
}

void FontRenderingQueue::operator delete(void* p) {
    ks::memory::free(p);
}

FontRenderingQueue::FontRenderingQueue(ks::memory::MemoryPool* pool_, const FontRenderingQueueDesc& desc)
    : pool(pool_) {
    if (pool == nullptr) return;
    const u32 n = desc.processorCount > 1 ? desc.processorCount : 1;
    void* block = pool->allocate(u64(n) * sizeof(Processor), 16);
    if (block == nullptr) return;
    processors = static_cast<Processor*>(block);
    const u32 scratchSize = (desc.scratchSize + 63u) & ~63u;
    bool ok = true;
    for (u32 i = 0; i < n; ++i) {
        Processor* p = ::new (&processors[i]) Processor{nullptr, {}, nullptr, 0};
        ++processorCount;
        if (scratchSize != 0) {
            p->scratch = static_cast<u8*>(pool->allocate(scratchSize, 64));
            if (p->scratch == nullptr) {
                ok = false;
                break;
            }
            p->scratchSize = scratchSize;
        }
        void* jp = pool->allocate(sizeof(ks::thread::JobProcessor), 16);
        if (jp == nullptr) {
            ok = false;
            break;
        }
        p->jobProcessor = ::new (jp) ks::thread::JobProcessor();
        p->jobProcessor->initialize(pool, "FontRenderingJob", desc.jobSlots, 1, desc.priority,
                                    static_cast<u32>(desc.coreMask), WorkerStackSize);
        if (p->jobProcessor->getWorkerCount() != 1 || p->jobProcessor->getJobCapacity() != desc.jobSlots) ok = false;
    }
    valid = ok ? 1 : 0;
}

FontRenderingQueue::~FontRenderingQueue() {
    synchronize();
    for (u32 i = 0; i < processorCount; ++i) {
        Processor& p = processors[i];
        if (p.scratch != nullptr) pool->free(p.scratch);
        if (p.jobProcessor != nullptr) {
            p.jobProcessor->finalize();
            p.jobProcessor->~JobProcessor();
            pool->free(p.jobProcessor);
        }
        p.~Processor();
    }
    if (processors != nullptr) pool->free(processors);
}

bool FontRenderingQueue::submit(FontRenderingJob* job) {
    if (job == nullptr || processorCount == 0) return false;
    nextProcessor = (nextProcessor + 1) % processorCount;
    Processor& p = processors[nextProcessor];
    if (p.jobProcessor == nullptr || p.jobProcessor->getJobCapacity() == 0) return false;
    job->queue = this;
    job->processorIndex = nextProcessor;
    while (!p.jobProcessor->submit(job))
        nn::os::YieldThread();
    return true;
}

void FontRenderingQueue::synchronize() {
    for (u32 i = 0; i < processorCount; ++i) {
        if (processors[i].jobProcessor == nullptr) continue;
        processors[i].jobProcessor->waitIdle();
        processors[i].jobProcessor->dispatch();
    }
    for (u32 i = 0; i < processorCount; ++i) {
        while (FontRenderingJob* job = processors[i].finished.popFront())
            job->handOver();
    }
}

void FontRenderingJob::handOver() {
    if (asset != nullptr) {
        FontAsset* held = asset;
        asset = nullptr;
        held->releaseReference();
    }
    FontTexture* held = texture;
    if (held == nullptr) {
        delete this;
        return;
    }
    texture = nullptr;
    held->addPending(this);
    held->releaseReference();
}

} // namespace ks::text::font
