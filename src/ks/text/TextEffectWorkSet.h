#pragma once
// The text caches: an off-screen atlas texts with blurred shadows are drawn into once, the
// half-size targets their shadows are blurred through, the passes and composite programs, and
// the slots that hold one text's cells. A slot belongs to the text (address and serial) that
// reserved it until the cached text path returns it.
#include <mutex>

#include "common/Types.h"
#include "ks/font/PoolHashMap.h"
#include "ks/fnd/Allocator.h"
#include "ks/gfx/CustomPrimitiveRenderer.h"
#include "ks/lyt/GroupPane.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {
class FilterDrawable;
class ShaderInstance;
class Surface;
} // namespace ks::gfx

namespace ks::util {
class ShelfAllocator;
}

namespace ks::text {

struct TextEffectOwner {
    const void* pointer = nullptr;
    u64 word = 0;
    bool operator==(const TextEffectOwner& o) const { return pointer == o.pointer && word == o.word; }
};
// h = h * 33 + byte over the 16 bytes, then h + h / 32.
u32 hashTextEffectOwner(const TextEffectOwner& owner);

struct TextEffectSlot {
    static constexpr u32 NoCell = 0xFFFFFFFFu;
    enum Pass : u32 { Downsample = 0, GaussX = 1, GaussY = 2, PassCount = 3 };
    static constexpr u32 SubRegions = 8;

    ks::gfx::FilterDrawable* blurChain[PassCount] = {};
    ks::gfx::ShaderInstance* blurComposite = nullptr;
    ks::gfx::FilterDrawable* glowChain[PassCount] = {};
    ks::gfx::ShaderInstance* glowComposite = nullptr;
    // The composites' blur passes: "vAlphaBorder", "vMaskAlpha", "vMaskOffset" and "vMaskRect"
    // are looked up by name on their first draw.
    ks::gfx::BlurPass blurPass;
    ks::gfx::BlurPass glowPass;
    f32 region[4] = {};
    u32 regionCell = NoCell;
    f32 subRegions[SubRegions][4] = {};
    u32 subRegionCells[SubRegions] = {NoCell, NoCell, NoCell, NoCell, NoCell, NoCell, NoCell, NoCell};
    ks::gfx::ShaderInstance* separateComposites[4] = {};
    i32 alphaOffsetUniform = 0;
    TextEffectOwner owner;
    u32 inUse = 0;
    // 2 while the slot was drawn in the current frame.
    u8 state = 0;
    // 1 once the batches that draw the picture into the cells have run (set atomically by the
    // thread that draws them).
    u32 rendered = 0;
};

class TextEffectWorkSet {
public:
    static constexpr i32 MarginX = 64, MarginY = 32;
    static constexpr i32 CellSize = 32;
    static constexpr u32 OwnerBuckets = 1024;
    static constexpr u32 BottomThreshold = 256;
    static constexpr u32 NoRoom = 0x10000;
    enum Target : u32 { GaussHalf = 2, GaussWorkHalf = 3, GlowHalf = 5, TargetCount = 6 };

    // The atlas of each set, in texels.
    static constexpr u16 AtlasSizes[2][2] = {{2048, 6144}, {13312, 160}};
    // (atlas - margin) / cell in integer division; -1 gives margin - atlas, 0 gives 0.
    static i32 gridCount(i32 atlas, i32 margin, i32 cell);

    TextEffectWorkSet() = default;
    ~TextEffectWorkSet();
    static void operator delete(void* p);
    TextEffectWorkSet(const TextEffectWorkSet&) = delete;
    TextEffectWorkSet& operator=(const TextEffectWorkSet&) = delete;

    // Builds set 0 or 1 with `slotCount` slots. Targets need the graphics system; without it
    // the grid, map, slots and stack are built all the same.
    void initialize(ks::memory::MemoryPool* pool, u32 slotCount, u32 set);
    // The composite program and the passes and programs of the slot the next reservation takes
    // (made again when the shader archives were not read before); true when they all draw.
    bool ensureShaders();

    // A slot and an atlas region of `size` texels for the owner: false without a free slot
    // (out untouched) or without room ((0x10000, 0x10000)).
    bool reserveSlot(const void* ownerPointer, u64 ownerWord, i32 out[2], const i32 size[2]);
    // A further cell of the current slot for sub-region `sub` (0-7): the same reservation rule
    // as the region. False with (0x10000, 0x10000) and the rectangle at 0x10000 on failure.
    bool reserveSubRegion(u32 slot, u32 sub, i32 out[2], const i32 size[2]);
    // The slot the owner holds, or -1.
    i32 findSlot(const void* ownerPointer, u64 ownerWord) const;
    // Back on the free stack, its cells freed, its owner forgotten.
    void releaseSlot(u32 slot);
    // Once a frame, before drawing: slots not drawn in the frame before are released, the
    // others start the frame undrawn. The number released.
    u32 beginFrame();

    // Held by the drawer over one text's draw and by the frame hook: the frame's batches may be
    // built on another thread than the one that begins the frame.
    std::mutex& getLock() { return lock; }

    u32 getSet() const { return set; }
    u32 getSlotCount() const { return slotCount; }
    u32 getFreeCount() const { return freeCount; }
    const u16* getFreeStack() const { return freeStack; }
    i32 getCurrentSlot() const { return currentSlot; }
    TextEffectSlot* getSlot(u32 i) const { return i < slotArrayCount ? &slots[i] : nullptr; }
    ks::util::ShelfAllocator* getCells() const { return cells; }
    u32 getColumns() const { return columns; }
    u32 getRows() const { return rows; }
    u32 getOwnerCount() const { return owners.size(); }
    const ks::lyt::TextureInstanceRef& getAtlas() const { return atlas; }
    const ks::lyt::TextureInstanceRef& getTarget(Target t) const { return targets[t]; }
    ks::gfx::Surface* getAtlasSurface() const;
    ks::gfx::Surface* getSurface(Target t) const;
    ks::gfx::ShaderInstance* getComposite() const { return composite; }

private:
    struct OwnerHash {
        u64 operator()(const TextEffectOwner& o) const { return hashTextEffectOwner(o); }
    };

    // Columns x rows cells for `size` from the grid: the allocator's answer, or NoCell.
    u32 allocateCells(const i32 size[2]);
    void freeCells(u32& cell);
    void buildSlot(TextEffectSlot& s);
    static bool slotReady(const TextEffectSlot& s);
    void releaseSlotObjects(TextEffectSlot& s);
    void releaseAll();

    ks::lyt::TextureInstanceRef atlas;
    i32 currentSlot = 0;
    u16* freeStack = nullptr;
    u32 freeCapacity = 0;
    u32 freeCount = 0;
    ks::text::font::PoolHashMap<TextEffectOwner, u16, OwnerHash> owners;
    ks::lyt::TextureInstanceRef targets[TargetCount];
    u32 slotCount = 0;
    TextEffectSlot* slots = nullptr;
    u32 slotArrayCount = 0;
    ks::gfx::ShaderInstance* composite = nullptr;
    ks::util::ShelfAllocator* cells = nullptr;
    ks::fnd::PoolAllocator cellMemory;
    ks::memory::MemoryPool* pool = nullptr;
    std::mutex lock;
    u32 set = 0;
    u32 columns = 0;
    u32 rows = 0;
};

} // namespace ks::text
