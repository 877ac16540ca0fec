#pragma once
// The unit of drawing: one object a screen layer holds for a frame, prepares once, may cull,
// sorts by its depth and draws through a fixed sequence of virtual operations.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/thread/Runnable.h"

namespace ks::gfx {

class Camera;
class DrawingBatch;
struct DrawContext;

// Something attached to a batch that draws itself and votes on culling.
class Drawable : public ks::fnd::IntrusiveList<Drawable>::Node {
public:
    virtual ~Drawable() = default;
    virtual void prepare(DrawContext&, DrawingBatch&) {}
    virtual bool isCulled(DrawContext&, DrawingBatch&) { return false; }
    virtual void collect(DrawContext&, DrawingBatch&) {}
    virtual void draw(DrawContext&) {}
};

class DrawingBatch : public ks::thread::Runnable {
public:
    enum Flag : u32 {
        FlagNoCulling = 0x1,
        FlagNeverCulled = 0x2,
        FlagKeepDepth = 0x8,
        FlagCulled = 0x10,
        FlagEmpty = 0x20,
        FlagPrepared = 0x40,
        FlagCollected = 0x80,
        Flag2D = 0x100,
        FlagParallel = 0x200,
    };
    // The flags that describe one frame.
    static constexpr u32 FrameFlags = FlagCulled | FlagPrepared | FlagCollected;

    DrawingBatch() = default;
    ~DrawingBatch() override = default;
    DrawingBatch(const DrawingBatch&) = delete;
    DrawingBatch& operator=(const DrawingBatch&) = delete;

    void run() override {}
    virtual void setName(const char* n) { name = n; }
    virtual void hook4() {}
    virtual f32 getDepth(DrawContext&) { return 0.0f; }
    // Orders batches whose layer keys are equal, smaller first (0: submission order).
    virtual u64 getStateSortKey() const { return 0; }
    // Camera mode from the 2D flag.
    virtual void prepare(DrawContext&) { cameraMode = (flags & Flag2D) != 0 ? 1 : 0; }
    // The screen shadow record the batch uses.
    virtual u32 getPassIndex() { return 0; }
    // One id per class, drawn from a process-wide counter the first time a class asks.
    virtual i32 getTypeId();
    virtual void update(DrawContext&) {}
    virtual void postUpdate(DrawContext&) {}
    virtual void collect(DrawContext&) {}
    virtual bool draw(DrawContext&) { return true; }
    // Draws every attached drawable in list order.
    virtual void execute(DrawContext& ctx);
    virtual void endDraw(DrawContext&) {}

    // Once per frame, whatever the number of callers and threads: prepare, update, the
    // drawables' preparation and culling vote, post-update and depth. True when culled.
    bool prepareFrame(DrawContext& ctx);
    // The flags as they are between preparations: a worker may be preparing the batch for
    // another pass at the same time.
    u32 readFlags();

    void attach(Drawable* d) { drawables.pushBack(d); }
    // The class's id from the shared counter.
    static i32 nextTypeId();

private:
    bool prepareOnce(DrawContext& ctx);

public:
    ks::fnd::IntrusiveList<Drawable> drawables;
    f32 depth = 0.0f;
    u32 flags = 0;
    Camera* camera = nullptr;    // in use, chosen at preparation
    Camera* ownCamera = nullptr; // null: the context's current camera
    u32 cameraMode = 0;
    std::atomic<u8> spinLock{0};
    const char* name = "DrawingBatch";
};

// One per class: `static` storage makes the id per overriding class.
#define KS_GFX_BATCH_TYPE_ID                                                                                           \
    i32 getTypeId() override {                                                                                         \
        static const i32 id = ks::gfx::DrawingBatch::nextTypeId();                                                     \
        return id;                                                                                                     \
    }

} // namespace ks::gfx
