#pragma once
// The layout's shared work set: one full-size target an image's coverage is drawn into, two
// half-size targets the filter passes blur through, and the passes. Image outlines and blurs
// are spread here once and kept in targets of their own.
#include "common/Types.h"
#include "ks/lyt/GroupPane.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {
class FilterDrawable;
class Surface;
struct LayerPosition;
struct ScreenId;
} // namespace ks::gfx

namespace ks::lyt {

class LytWorkSet {
public:
    enum Target : u32 { Work = 0, Half1 = 1, Half2 = 2, TargetCount = 3 };
    enum Pass : u32 { Copy = 0, Downsample = 1, GaussX = 2, GaussY = 3, AlphaSmoothStep = 4, PassCount = 5 };
    static constexpr u16 WorkSize = 2048;
    static constexpr u16 HalfSize = 1024;
    static constexpr u16 TargetFormat = 16;
    static constexpr const char* TargetNames[TargetCount] = {"lyt_work", "lyt_work_half1", "lyt_work_half2"};
    static constexpr const char* PassNames[PassCount] = {"copy", "downsample", "gaus_x_font", "gaus_y_font",
                                                         "alpha_smoothstep"};

    LytWorkSet() = default;
    ~LytWorkSet();
    // Made by pool placement new: freed back to its pool by address.
    static void operator delete(void* p);
    LytWorkSet(const LytWorkSet&) = delete;
    LytWorkSet& operator=(const LytWorkSet&) = delete;

    // The three targets and the five passes; a pass already there is replaced. False when a
    // target could not be made.
    bool initialize(ks::memory::MemoryPool* pool);
    // Passes made before their filter groups were loaded are made again; true when all draw.
    bool ensurePasses();

    const TextureInstanceRef& getTarget(Target t) const { return targets[t]; }
    ks::gfx::Surface* getSurface(Target t) const;
    ks::gfx::FilterDrawable* getPass(Pass p) const { return passes[p]; }

    // The set the layout module made, which image panes draw their effects through.
    static LytWorkSet* getCurrent() { return current; }
    static void setCurrent(LytWorkSet* set) { current = set; }

private:
    void releasePass(u32 p);
    // A new filter for pass `p` from the pool; the slot stays empty when the pool is full.
    void makePass(u32 p);

    ks::memory::MemoryPool* pool = nullptr;
    TextureInstanceRef targets[TargetCount];
    ks::gfx::FilterDrawable* passes[PassCount] = {};
    static inline LytWorkSet* current = nullptr;
};

// Every rectangle (x0, y0, x1, y1) a chain reads the work target over is kept inside it.
void clampWorkRect(const f32 in[4], f32 out[4]);

// The off-screen pass: camera 2, the three work targets and `effectTargets` (null entries
// skipped) cleared, and the drawing turned to the work target. Its size, 0 x 0 without one.
void beginWorkPass(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen,
                   ks::gfx::Surface* const effectTargets[2], u32 size[2]);

// The work target's coverage over `padded` spread by `strength` into `dest` over `destRect`.
// False when no batch was filed; `drawnWord` is set to 1 once the batch drew.
bool submitOutlineChain(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen,
                        ks::gfx::Surface* dest, const f32 padded[4], const f32 destRect[4], f32 strength,
                        u32* drawnWord = nullptr);
// The same blurred; with `smoothStep` and a source, from that source's outline made solid
// (read over `destRect`) instead of the work target. A strength of 0 is one copy.
bool submitBlurChain(const LytWorkSet& set, ks::gfx::LayerPosition at, ks::gfx::ScreenId screen, ks::gfx::Surface* dest,
                     bool smoothStep, const i32* smoothStepSource, const f32 padded[4], const f32 destRect[4],
                     f32 strength, u32* drawnWord = nullptr);

} // namespace ks::lyt
