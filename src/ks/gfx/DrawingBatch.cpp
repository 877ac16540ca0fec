#include "ks/gfx/DrawingBatch.h"

#include "ks/gfx/DrawContext.h"
#include "nn/os/Thread.h"

namespace ks::gfx {

i32 DrawingBatch::nextTypeId() {
    static std::atomic<i32> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

i32 DrawingBatch::getTypeId() {
    static const i32 id = nextTypeId();
    return id;
}

void DrawingBatch::execute(DrawContext& ctx) {
    for (Drawable& d : drawables)
        d.draw(ctx);
}

bool DrawingBatch::prepareFrame(DrawContext& ctx) {
    // The lock is held through the whole preparation: a second pass of the same batch (another
    // layer, another worker) waits for the depth and the culled flag its keys are made from.
    while (spinLock.exchange(1, std::memory_order_acquire) != 0)
        nn::os::YieldThread();
    if ((flags & FlagPrepared) != 0) {
        const bool wasCulled = (flags & FlagCulled) != 0;
        spinLock.store(0, std::memory_order_release);
        return wasCulled;
    }
    flags |= FlagPrepared;
    const bool culled = prepareOnce(ctx);
    spinLock.store(0, std::memory_order_release);
    return culled;
}

u32 DrawingBatch::readFlags() {
    while (spinLock.exchange(1, std::memory_order_acquire) != 0)
        nn::os::YieldThread();
    const u32 f = flags;
    spinLock.store(0, std::memory_order_release);
    return f;
}

bool DrawingBatch::prepareOnce(DrawContext& ctx) {
    camera = ownCamera != nullptr ? ownCamera : ctx.camera;
    prepare(ctx);
    update(ctx);
    if ((flags & (FlagCulled | FlagEmpty)) != 0) return false;
    for (Drawable& d : drawables)
        d.prepare(ctx, *this);

    bool culled = false;
    const u64 count = drawables.size();
    if (count >= 1 && (flags & FlagNoCulling) == 0) {
        u64 votes = 0;
        for (Drawable& d : drawables)
            votes += d.isCulled(ctx, *this) ? 1 : 0;
        if (votes == count) {
            ctx.addStatistic(FrameStatistics::BatchesCulled, 1);
            culled = (flags & FlagNeverCulled) == 0;
        }
    }
    if (culled)
        flags |= FlagCulled;
    else
        flags &= ~u32{FlagCulled};
    postUpdate(ctx);
    if ((flags & FlagKeepDepth) == 0) depth = getDepth(ctx);
    return culled;
}

} // namespace ks::gfx
