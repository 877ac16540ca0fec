#pragma once
// The layout system: its profiler's per-frame counters, its factory and the two shader
// instances layouts draw with.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {
class ShaderInstance;
}

namespace ks::lyt {

class TextPaneInitializer;

// Counts of one frame, and the copies of the frame before.
class Profiler : public ks::fnd::SingletonPtr<Profiler> {
public:
    struct Counters {
        u32 instancesUpdated = 0;
        u32 panesDrawn = 0;
        u32 drawCalls = 0;
        u32 textsComposed = 0;
        u32 windowsUpdated = 0;
        u32 windowsDrawn = 0;
        u32 slidersUpdated = 0;
        u32 slidersDrawn = 0;
        u32 nineSlicesBuilt = 0; // sprites whose slices were built again
    };

    // Keeps this frame's counts as the last frame's and starts from zero.
    void nextFrame() {
        last = current;
        current = Counters{};
    }
    // Instances update on job workers too, so counts are added atomically.
    void add(u32 Counters::*counter, u32 n = 1) {
        std::atomic_ref<u32>(current.*counter).fetch_add(n, std::memory_order_relaxed);
    }
    // The profiler of the layout system, when there is one.
    static void count(u32 Counters::*counter, u32 n = 1);

    Counters current;
    Counters last;
};

// Layout objects come from the layout pool.
class UnitPools;

// Layout objects come from the layout pool; texture and slice units from the factory's own
// pools first.
class Factory : public ks::fnd::SingletonPtr<Factory> {
public:
    ~Factory() override;
    void setPool(ks::memory::MemoryPool* p) { pool = p; }
    ks::memory::MemoryPool* getPool() const { return pool; }
    // The layout pool and unit pools of `textureUnits` and `sliceUnits` units from it; false
    // (no unit pools) when it has no room.
    bool initialize(ks::memory::MemoryPool* pool, u32 textureUnits, u32 sliceUnits);
    void finalizeUnitPools();
    UnitPools* getUnitPools() const { return unitPools; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    UnitPools* unitPools = nullptr;
};

class Sys : public ks::fnd::SingletonPtr<Sys>, public ks::fnd::UnCopyable {
public:
    static constexpr u32 ShaderCount = 2;
    static constexpr u32 LayerCount = 64;

    Sys();
    ~Sys() override;

    // Shader kind of the layout's groups in the shader database.
    static constexpr u32 ShaderPack = 8;
    static constexpr const char* ShaderGroupName = "layout";
    static constexpr const char* WindowShaderGroupName = "lyt_window";

    // `params`: the most layout instances, and the panes over all of them. Takes `pool` for the
    // layout engine and its factory, and binds the shader instances of groups "layout" and
    // "lyt_window" (made from `pool`). False when the pool has no room for them; a group the
    // shader database lacks leaves its instance unbound, and renderers then draw nothing.
    bool initialize(const i32 params[2], ks::memory::MemoryPool* pool);
    bool setup(u32 instanceCapacity, u32 paneCapacity, ks::memory::MemoryPool* pool) {
        const i32 params[2] = {static_cast<i32>(instanceCapacity), static_cast<i32>(paneCapacity)};
        return initialize(params, pool);
    }
    void releaseShaders();

    ks::memory::MemoryPool* getPool() const { return pool; }
    // The speed factor of a screen layer; a layout instance multiplies its step by it.
    f32 getLayerSpeed(u32 layer) const { return layer < LayerCount ? layerSpeeds[layer] : 1.0f; }
    void setLayerSpeed(u32 layer, f32 speed) {
        if (layer < LayerCount) layerSpeeds[layer] = speed;
    }

    // The text-pane hook of the layout module (not owned); null when none is installed.
    void setTextPaneInitializer(TextPaneInitializer* initializer) { textPaneInitializer = initializer; }
    TextPaneInitializer* getTextPaneInitializer() const { return textPaneInitializer; }

    // The colour-offset pair the graphics manager hands over each frame; layout drawing adds it
    // to every pane's colour-correction factors.
    void setColorOffset(f32 first, f32 second) {
        colorOffset[0] = first;
        colorOffset[1] = second;
    }
    const f32* getColorOffset() const { return colorOffset; }

    // 0: the "layout" instance, every layout renderer's default; 1: the "lyt_window" instance.
    ks::gfx::ShaderInstance* getShader(u32 i) const { return i < ShaderCount ? shaders[i] : nullptr; }
    ks::gfx::ShaderInstance* getShader() const { return shaders[0]; }
    ks::gfx::ShaderInstance* getWindowShader() const { return shaders[1]; }
    u32 getInstanceCapacity() const { return instanceCapacity; }
    u32 getPaneCapacity() const { return paneCapacity; }

    Profiler profiler;
    Factory factory;

private:
    ks::memory::MemoryPool* pool = nullptr;
    u32 instanceCapacity = 0;
    u32 paneCapacity = 0;
    ks::gfx::ShaderInstance* shaders[ShaderCount] = {};
    TextPaneInitializer* textPaneInitializer = nullptr;
    f32 layerSpeeds[LayerCount] = {};
    f32 colorOffset[2] = {0.0f, 0.0f};
};

} // namespace ks::lyt
