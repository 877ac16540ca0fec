#pragma once
// Glyph images are rendered off the main thread: jobs go round-robin to a set of job
// processors "FontRenderingJob" (one worker each, so each worker's scratch memory is its own);
// once a frame the queue waits for them and hands the finished jobs to their textures.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/font/FontTexture.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::text::font {

class FontRenderingQueue;

struct FontRenderingQueueDesc {
    u32 jobSlots = 512;      // per processor
    u32 processorCount = 2;  // 0 and 1 both mean 1
    u32 scratchSize = 66560; // bytes per processor, rounded up to 64
    i32 priority = 16;
    u64 coreMask = 6;
};

class FontAsset;

// One glyph rendering: up to three images (face, outline, shadow) in one pixel block. The job
// and its block come from its pool.
class FontRenderingJob : public ks::thread::Runnable,
                         public ks::fnd::IntrusiveList<FontRenderingJob>::Node,
                         public ks::fnd::UnCopyable {
public:
    // Holds a reference to the texture and to the asset while the job is queued or finished.
    FontRenderingJob(ks::memory::MemoryPool* pool, FontTexture* texture, FontAsset* asset);
    ~FontRenderingJob() override;
    static void operator delete(void* p);

    // Renders, then joins its processor's finished list (on that processor's worker).
    void run() override;
    // After the rendering, on the main thread: lets go of the asset and moves onto the texture's
    // pending list (the texture owns the job from then on), or is destroyed without a texture.
    void handOver();

    const RenderedGlyphImage& getImage(u32 kind) const { return images[kind < FontTextureKinds ? kind : 0]; }
    FontTexture* getTexture() const { return texture; }
    FontAsset* getAsset() const { return asset; }
    u32 getProcessorIndex() const { return processorIndex; }
    ks::memory::MemoryPool* getPool() const { return pool; }

protected:
    // Fills the images; `scratch` is the processor's working memory.
    virtual void render(u8* scratch, u32 scratchSize) = 0;
    // The job's one pixel block, zeroed, 64-byte aligned; null when there is no room.
    u8* allocatePixels(u64 size);

    RenderedGlyphImage images[FontTextureKinds];

private:
    friend class FontRenderingQueue;
    friend class FontTexture; // marks the images it has copied

    ks::memory::MemoryPool* pool;
    FontTexture* texture;
    FontAsset* asset;
    u8* pixels = nullptr;
    FontRenderingQueue* queue = nullptr;
    u32 processorIndex = 0;
};

class FontRenderingQueue : public ks::fnd::SingletonPtr<FontRenderingQueue>, public ks::fnd::UnCopyable {
public:
    static constexpr u32 WorkerStackSize = 0x10000;

    struct Processor {
        ks::thread::JobProcessor* jobProcessor;
        ks::fnd::IntrusiveList<FontRenderingJob> finished;
        u8* scratch;
        u32 scratchSize;
    };

    FontRenderingQueue(ks::memory::MemoryPool* pool, const FontRenderingQueueDesc& desc);
    // Synchronises once more, then stops the processors.
    ~FontRenderingQueue() override;
    static void operator delete(void* p);

    // All processors could be made.
    bool isValid() const { return valid != 0; }
    // Queues on the next processor round-robin; while its slots are all taken, yields and tries
    // again. False only when the queue has no processor.
    bool submit(FontRenderingJob* job);
    // Waits for every processor and hands the finished jobs to their textures (or destroys the
    // jobs of none); the jobs let go of their assets.
    void synchronize();

    u32 getProcessorCount() const { return processorCount; }
    const Processor& getProcessor(u32 i) const { return processors[i]; }

private:
    friend class FontRenderingJob;

    ks::memory::MemoryPool* pool;
    Processor* processors = nullptr;
    u32 processorCount = 0;
    u32 nextProcessor = 0;
    u8 valid = 0;
};

} // namespace ks::text::font
