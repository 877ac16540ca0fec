#pragma once
// The global effect state every effect object reaches: the pool, the stencil presets, the
// camera, the shared random seed, the spin lock of the shared pools, the frame counter and the
// time scales. It is embedded in the effect module, together with its profiler and factory.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/Singleton.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::gfx {
class Camera;
class ShaderInstance;
} // namespace ks::gfx

namespace ks::efx {

class ModelTargetProvider;

struct SysInitParam {
    u32 rootCapacity = 256;
    u32 emitterCapacity = 1024;
    u32 particleCapacity = 8192;
};

// Statistics of the effect runtime; nothing fills them yet.
class Profiler : public ks::fnd::SingletonPtr<Profiler> {
public:
    u32 rootsUpdated = 0;
    u32 nodesUpdated = 0;
    u32 nodesRefused = 0;
    u32 reserved = 0;
};

// Sizes the pools and node allocators.
class Factory : public ks::fnd::SingletonPtr<Factory> {
public:
    static void initialize(const SysInitParam& param, ks::memory::MemoryPool* pool);
};

struct StencilPreset {
    u16 index = 0;
    u64 word = 0xFF000100u;
};

class Sys : public ks::fnd::SingletonPtr<Sys> {
public:
    static constexpr u32 InitialSeed = 0xDEADBEAFu;
    static constexpr f32 ReferenceFieldOfView = 0.6981318f; // 40 degrees
    static constexpr u32 LayerCount = 64;
    static constexpr u32 StencilPresetCount = 8;

    Sys();
    ~Sys() override;

    void initialize(const SysInitParam& param, ks::memory::MemoryPool* pool);
    void finalize();

    // The byte lock that serialises node, texture-unit and seed traffic across the update jobs.
    void acquireLock();
    void releaseLock() { lock.store(0, std::memory_order_release); }

    // One step of the shared seed under the lock; answers the seed before the step.
    u32 exchangeSeed();

    // tan(fov / 2) / tan(reference / 2) with the camera's vertical field of view; exactly 1
    // without a camera or when the two are equal.
    void updateFieldOfViewScale();

    // The effect renderers draw the built-in effect groups through these instances (one a
    // group); null for a group of no instance (a record's own group) and before setUpShaders.
    // The instances hold their groups: released by finalize or releaseShaders, before the
    // graphics system goes.
    void setUpShaders();
    void releaseShaders();
    static constexpr u32 ShaderGroupCount = 5;
    static const char* const ShaderGroupNames[ShaderGroupCount];
    ks::gfx::ShaderInstance* getShaderInstance(const char* groupName) const;

    ks::memory::MemoryPool* pool = nullptr;
    u8 decalStencilBit = 0x80;
    u8 presetStencilMask = 0;
    u8 presetStencilBits[StencilPresetCount] = {};
    // The blend-word table of the emitters is this table.
    StencilPreset stencilPresets[StencilPresetCount];
    const ks::gfx::Camera* camera = nullptr;
    u32 randomSeed = 0;
    i32 fallbackTextureId = -1;
    i32 shadowMapId = -1;
    Profiler profiler;
    Factory factory;
    std::atomic<u8> lock{0};
    u32 frameCounter = 0;
    f32 shadowScale = 1.0f;
    f32 referenceFieldOfView = ReferenceFieldOfView;
    f32 fieldOfViewScale = 1.0f;
    f32 effectTimeScale = 1.0f;
    f32 traceTimeScale = 1.0f;
    f32 layerTimeScales[LayerCount];
    // Read by later parts of the runtime; neutral until someone sets them.
    f32 globalScale = 1.0f;
    f32 globalFadeFactor = 1.0f;
    // The provider of external model targets (none: model particles draw only their own model).
    ModelTargetProvider* targetProvider = nullptr;
    f32 defaultValueA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 defaultValueB[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    ks::gfx::ShaderInstance* shaders[ShaderGroupCount] = {};
};

// The published system (null outside the effect module's lifetime).
inline Sys* sys() {
    return Sys::getInstance();
}

// Holds the system's lock for a scope; without a system there is nothing to lock.
class SysLock {
public:
    SysLock() : s(Sys::getInstance()) {
        if (s != nullptr) s->acquireLock();
    }
    ~SysLock() {
        if (s != nullptr) s->releaseLock();
    }
    SysLock(const SysLock&) = delete;
    SysLock& operator=(const SysLock&) = delete;

private:
    Sys* s;
};

} // namespace ks::efx
