#pragma once
// The passes a deferred screen runs before its own composite: the geometry buffer, the global
// lights, the half-size depth copy, the refraction ping-pong over the volumes' light and the
// reduced translucency. The deferred sample and the lit battle map set them up alike.
#include <memory>

#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/ScreenPassManagers.h"

namespace Kivo::Application {

// The targets every deferred screen makes first, by their index in its target list.
enum DeferredTarget : u32 {
    BaseColour,
    Normal,
    Emission,
    LitParameters,
    VolumeLight,
    SceneLight,
    HalfDepth,
    PingA,
    PingB,
    Reduced,
    DeferredTargetCount
};

struct DeferredPassDrawables {
    std::unique_ptr<ks::gfx::FilterDrawable>& depthCopy;
    std::unique_ptr<ks::gfx::GlobalLightRenderer>& global;
    std::unique_ptr<ks::gfx::FilterDrawable>& pingPong;
};

// `targets` holds the texture ids in DeferredTarget order. False when the base colour has no
// depth to share; the drawables are made here and kept by the caller.
bool ConfigureDeferredPasses(ks::gfx::ScreenPassManagerSet& m, const u32* targets, ks::memory::MemoryPool* pool,
                             DeferredPassDrawables out);

} // namespace Kivo::Application
