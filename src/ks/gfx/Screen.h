#pragma once
// Where drawing batches are filed and in which order they are drawn: the screen manager, its
// screens (16 slots, screen 0 made at once), the 17 layers of every screen and the per-frame
// passes with their two sort keys.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/ScreenPassManagers.h"
#include "ks/gfx/Surface.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Camera;
class DrawingBatch;
class Layer;
class RenderDev;
class Scene;
class ShadowCaster;
struct DrawContext;

struct ScreenId {
    i32 value = -1;
};
inline ScreenId makeScreenId(int v) {
    return ScreenId{v};
}

// {layer, sub-layer}; as one 16-bit value the sub-layer is the high byte (0xFF07: layer 7, 255).
struct LayerPosition {
    u8 layer = 0;
    u8 subLayer = 0;
    static LayerPosition fromValue(u16 v) { return {static_cast<u8>(v & 0xFF), static_cast<u8>(v >> 8)}; }
};

// One submission of a batch to a layer for one frame (frame memory).
class Pass : public ks::thread::Runnable {
public:
    // Prepares the batch (once per frame) and computes the keys; posted to the job workers.
    void run() override;
    void computeKeys();

    Layer* layer = nullptr;
    DrawingBatch* batch = nullptr;
    u8 subLayer = 0;
    u8 depthSort = 0;
    i64 ascendingKey = 0;
    i64 descendingKey = 0;
};

// Sub-layer << 40, and the depth term when depth sorting is on and the depth is not 0.
i64 computeAscendingKey(u8 subLayer, bool depthSort, f32 depth);

// Stable sort of `count` passes by the layer sort mode (1 ascending key, 2 descending key, 0
// submission order): insertion sort up to 33, merge sort above. `scratch` holds `count`
// pointers; the answer is whichever of the two arrays ends up holding the order.
Pass** sortPasses(Pass** passes, Pass** scratch, u32 count, u32 sortMode);

class Layer : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 Count = 17;
    static constexpr u32 GrowStep = 128;

    void setUp(u32 index, ks::memory::MemoryPool* pool);

    // Files a batch under `subLayer` for this frame; prepared at once when the layer already
    // is. Dropped when frame memory is exhausted.
    void addBatch(u8 subLayer, DrawingBatch* batch);
    void prepare(DrawContext& ctx);
    // Draws the passes whose batches are neither culled nor empty, in sort order.
    void execute(DrawContext& ctx);
    // The frame's passes are forgotten; the high-water capacity stays.
    void beginFrame();

    Layer* nextActive = nullptr;
    u32 index = 0;
    ks::memory::MemoryPool* pool = nullptr;
    DrawContext* context = nullptr;
    Pass** passes = nullptr;
    u32 capacity = 0;
    u32 count = 0;
    u32 highWater = 0;
    u32 passKind = 1;
    u32 sortMode = 2;
    u8 prepared = 0;
    u8 is2D = 0;
    u8 depthSort = 1;
    u8 enabled = 1;
};

// What a screen pass hands the batches drawn in it: the colour texture sampled at unit 55 by
// batches that ask for it, and the kind of shadow-cast programs a shadow-cast pass draws with.
struct ScreenPassRecord {
    i32 colorTextureId = -1;
    u32 shadowCastKind = 0;
};

class Screen : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 CameraCount = 4;
    static constexpr u32 PassRecordCount = 16;

    // `defaultSurface` is what the screen draws into by default (the frame buffer for screen 0);
    // without one it draws nothing.
    Screen(ks::memory::MemoryPool* pool, Surface* defaultSurface, i32 parameter);
    ~Screen() override;

    void draw(DrawContext& ctx);
    // Binds `group` unless it is the one last bound (clear and force bind again).
    void activateRenderTargetGroup(DrawContext& ctx, const RenderTargetGroup& group, bool clear, bool force);
    // Frame begin: no group bound, no passes, frame set-up to do.
    void beginFrame();

    Layer& getLayer(u32 i) { return layers[i]; }
    Scene* getScene() const { return scene; }
    Camera* getCurrentCamera() const;
    // Null past the last record.
    const ScreenPassRecord* getPassRecord(u32 i) const { return i < PassRecordCount ? &passRecords[i] : nullptr; }
    ScreenPassRecord* getPassRecord(u32 i) { return i < PassRecordCount ? &passRecords[i] : nullptr; }

    u8 enabled = 1;
    ks::memory::MemoryPool* pool;
    i32 priority = 0; // higher draws first
    u32 passCount = 0;
    Surface* currentFirstSurface = nullptr;
    Surface* defaultSurface = nullptr;
    RenderTargetGroup currentGroup;
    RenderTargetGroup lastAppliedGroup;
    Layer layers[Layer::Count];
    u32 layerBits = (1u << Layer::Count) - 1;
    Layer* activeFirst = nullptr;
    Layer* activeLast = nullptr;
    u32 activeCount = 0;
    Scene* scene = nullptr;
    u32 currentCamera = 0;
    f32 viewProjection[16];
    f32 previousViewProjection[16];
    f32 jitter[2] = {0, 0};
    f32 previousJitter[2] = {0, 0};
    u32 layerMask = 0xFFFFFFFFu;
    ScreenPassRecord passRecords[PassRecordCount];
    u8 frameSetUpDone = 0;
    u8 occlusionCulling = 0;
    u8 parallelPreparation = 0;
    // The kind of what the screen draws, handed to its batches' submissions (0: nothing kept out).
    u32 submissionKind = 0;
    // The deferred passes' managers; disabled they leave layers 6 and 8 undrawn.
    ScreenPassManagerSet passManagers;
    // The caster of layer 2's shadow maps, when the screen has one; its owner keeps it past
    // the screen's draws.
    ShadowCaster* shadowCaster = nullptr;
};

class ScreenManager : public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 SlotCount = 16;

    // Makes screen 0 over the device's frame buffer.
    ScreenManager(RenderDev* device, u32 deviceFlags, ks::memory::MemoryPool* pool);
    ~ScreenManager() override;

    // The lowest free slot; -1 (nothing stored) when all are used.
    ScreenId addScreen(Screen* screen);
    void removeScreen(const ScreenId& id);
    // Null for -1, ids of 16 or more and empty slots.
    Screen* getScreen(const ScreenId& id) const;

    // Frame begin: the draw list is rebuilt from the slots.
    void beginFrame();
    // Draws the listed screens, larger draw order first.
    void draw(DrawContext& ctx);

    u32 getDrawListCount() const { return drawCount; }

private:
    struct DrawEntry {
        i32 id;
        Screen* screen;
    };

    RenderDev* device;
    u32 screenCount = 0;
    Screen* slots[SlotCount] = {};
    DrawEntry drawList[SlotCount] = {};
    u32 drawCount = 0;
    ks::memory::MemoryPool* pool;
    ks::fnd::StaticBitSet<SlotCount> used;
};

// Files `batch` in the layer of the screen; ids, layers and empty slots out of range are ignored.
void submitDrawingBatch(DrawingBatch* batch, const LayerPosition& position, const ScreenId& screen);

} // namespace ks::gfx
