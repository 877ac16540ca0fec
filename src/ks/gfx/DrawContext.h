#pragma once
// What every drawing batch, screen and layer step is handed: the device, the frame allocator,
// the current screen, layer and camera, and the frame's statistics.
#include <atomic>

#include "common/Types.h"
#include "ks/gfx/Light.h"

namespace ks::fnd {
class IAllocator;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::gfx {

class Camera;
class DrawingBatch;
class Gfx;
class LightSpace;
class GfxEventTransactor;
class Pass;
class RenderDev;
struct RenderStateCache;

// The counters of one frame.
struct FrameStatistics {
    static constexpr u32 WordCount = 45;
    static constexpr u32 GpuFrameTime = 5;      // microseconds
    static constexpr u32 CommandMemoryUsed = 7; // bytes
    static constexpr u32 PassesDrawn = 30;
    static constexpr u32 BatchesCulled = 31;
    // Words cleared at every begin frame: the ones after the command-memory word, up to 39.
    static constexpr u32 FirstFrameWord = 8;
    static constexpr u32 LastFrameWord = 39;

    u32 words[WordCount] = {};
};

struct DrawContext {
    static constexpr u8 NoSubLayer = 0x80;
    static constexpr i32 InitialCameraMode = 3;
    static constexpr u32 ShadowCastPass = 16;

    RenderDev* device = nullptr;
    RenderStateCache* renderStateCache = nullptr;
    Gfx* gfx = nullptr;
    GfxEventTransactor* events = nullptr;
    ks::fnd::IAllocator* frameAllocator = nullptr; // frame memory A
    ks::thread::JobProcessor* jobProcessor = nullptr;
    i32 screenId = -1;
    i32 layerIndex = -1;
    u32 sortMode = 0;
    Camera* camera = nullptr;
    Camera* lastAppliedCamera = nullptr;
    i32 cameraMode = InitialCameraMode;
    LightContainerSet lights;
    u32 mainLightId = kInvalidLightId;
    u8 sizeFadeEnabled = 0; // the drawing scene's size-fade byte
    // The drawing screen's scene lights, which batches with lighting enumerate.
    const LightSpace* lightSpace = nullptr;
    FrameStatistics* statistics = nullptr;
    u32 passKind = 0;
    // The drawing screen's submission kind: 7, 8 and 10 keep second lists out of layer 7, 9 third
    // lists out of layer 9, 4 marks a model without a first list as having nothing to draw.
    u32 submissionKind = 0;
    u32 renderStateId = 0;
    u8 renderStateIdHeld = 0;
    DrawingBatch* batch = nullptr;
    u32 lastLightGroup = 0;
    // The palette block the last drawn geometry read (0xFFFF: none of a geometry's own).
    u16 blockKey = 0xFFFF;
    u8 subLayer = NoSubLayer;
    u8 is2D = 0;
    u8 occlusionCulling = 0;
    // Set while the screen draws through its geometry buffer (local lights come from volumes).
    u8 gbufferMode = 0;
    u8 stateDirty = 0;
    u8 parallelPreparation = 0;

    // Before each batch is drawn: the batch and its sub-layer become current, its light lists
    // empty, and a change of render-state identity (the batch class) resets the device state.
    void beginBatch(const Pass& pass);
    // Outside any layer: what a screen's draw starts from.
    void resetLayerFields();
    // Batches prepared on the job workers count too.
    void addStatistic(u32 word, u32 n) {
        if (statistics != nullptr)
            std::atomic_ref<u32>(statistics->words[word]).fetch_add(n, std::memory_order_relaxed);
    }
};

} // namespace ks::gfx
