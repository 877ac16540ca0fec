#pragma once
// The pieces of a model instance the model code relies on: record slot arrays with occupancy
// bits, matrix palettes and their rings, distance fades and culling of the model and its units,
// internal constraints between nodes and the orders of the draw lists.
#include <cstring>
#include <new>

#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

class Camera;
class Model;
class RenderDev;

// `capacity` records of T followed by one occupancy bit each (32-bit words).
template <class T> class ModelSlotArray {
public:
    ModelSlotArray() = default;
    ~ModelSlotArray() { release(); }
    ModelSlotArray(const ModelSlotArray&) = delete;
    ModelSlotArray& operator=(const ModelSlotArray&) = delete;

    // Bytes of occupancy words for a capacity.
    static constexpr u32 occupancyBytes(u32 capacity) { return 4 * ks::fnd::BitSet::bufferWords(capacity); }

    // Releases the previous block; false (capacity 0) when the pool has no room.
    bool construct(ks::memory::MemoryPool* p, u32 n) {
        release();
        if (p == nullptr || n == 0) return n == 0;
        const u64 records = (sizeof(T) * u64{n} + 3) & ~u64{3};
        void* m = p->allocate(records + occupancyBytes(n), 16);
        if (m == nullptr) return false;
        pool = p;
        block = static_cast<u8*>(m);
        words = reinterpret_cast<u32*>(block + records);
        std::memset(words, 0, occupancyBytes(n));
        capacity = n;
        return true;
    }
    template <class... A> T* place(u32 i, A&&... args) {
        if (i >= capacity) return nullptr;
        destroy(i);
        T* r = ::new (block + sizeof(T) * i) T(static_cast<A&&>(args)...);
        words[i / 32] |= 1u << (i % 32);
        return r;
    }
    void destroy(u32 i) {
        if (!occupied(i)) return;
        get(i)->~T();
        words[i / 32] &= ~(1u << (i % 32));
    }
    void release() {
        for (u32 i = 0; i < capacity; ++i)
            destroy(i);
        if (block != nullptr) pool->free(block);
        block = nullptr;
        words = nullptr;
        capacity = 0;
    }
    T* get(u32 i) const { return occupied(i) ? reinterpret_cast<T*>(block + sizeof(T) * i) : nullptr; }
    bool occupied(u32 i) const { return i < capacity && (words[i / 32] >> (i % 32) & 1u) != 0; }
    u32 getCapacity() const { return capacity; }
    const u32* getOccupancy() const { return words; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    u8* block = nullptr;
    u32* words = nullptr;
    u32 capacity = 0;
};

// A counted array of 4x4 matrices, each set to identity; grown (never shrunk) from the pool.
class IdentityMatrixArray {
public:
    ~IdentityMatrixArray();
    bool resize(ks::memory::MemoryPool* pool, u32 count);
    f32* get(u32 i) const { return i < count ? matrices + 16 * i : nullptr; }
    u32 getCount() const { return count; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    f32* matrices = nullptr;
    u32 count = 0;
};

// The skinning matrices of one draw unit, `ring` palettes kept so the shaders also have last
// frame's ("mPrevPallet").
class ModelMatrixPalette {
public:
    ~ModelMatrixPalette();
    bool construct(ks::memory::MemoryPool* pool, u32 matrixCount, u32 ring);
    // The model-level ring: moves on one palette (skipped on first use), wrapping at the block's end.
    void advance();
    // The per-unit step: always moves on by its matrix count.
    void advanceUnit();
    void bindPalettes(RenderDev& device) const;

    u32 matrixCount = 0;
    u32 ring = 0;
    f32* block = nullptr;
    f32* current = nullptr;
    f32* previous = nullptr;
    u32 uses = 0;

private:
    void step();
    ks::memory::MemoryPool* pool = nullptr;
};
// Every unit palette with matrices moves on.
void advanceUnitPalettes(ModelMatrixPalette* palettes, u32 count);

// What a fade or cull test is asked against.
struct ModelViewContext {
    f32 eye[3] = {0, 0, 0};
    const Camera* camera = nullptr; // its frustum planes; none: everything is inside
    u16 fadeStep = 16;
};
bool sphereInFrustum(const ModelViewContext& context, const f32 sphere[4]);

// Model flags of the fades and the cull.
enum ModelFadeFlag : u32 {
    ModelFadeEnabled = 0x40000,
    ModelFadeFarOff = 0x80000,
    ModelFadeNearOff = 0x100000,
};

class ModelFade {
public:
    explicit ModelFade(Model* model) : model(model) {}
    // Setting either distance turns the model's fade on.
    void setDistances(f32 far, f32 near);
    // 0, or 2 / 4 once the model has faded out beyond the far or inside the near distance.
    u32 update(const ModelViewContext& context);
    // Only with the model's cull flag: its bounds against the view.
    bool isCulled(const ModelViewContext& context) const;

    Model* model;
    f32 farDistance = 0.0f;
    f32 nearDistance = 0.0f;
    bool (*visible)(const Model& model, const ModelViewContext& context) = nullptr;
};

class UnitFade {
public:
    // Description flags: bits 1 and 2 with any of 9-11 enable the test; 9 the frustum test, 10
    // and 11 the fades; 12 no far test, 13 no near test.
    u32 descFlags = 0;
    u32 colour = 0xFFFFFFFFu; // top byte: the unit's alpha
    f32 farDistance = 0.0f;
    f32 nearDistance = 0.0f;
    f32 sphere[4] = {0, 0, 0, 0};
    f32 localSphere[4] = {0, 0, 0, 0};
    bool (*visible)(const UnitFade& unit, const ModelViewContext& context) = nullptr;
    u32 result = 0; // 1 outside, 2 faded out far, 4 faded out near

    u32 update(const ModelViewContext& context);
    // From the unit node's world matrix (bits 9-11), or the node's translation with the model's
    // bounds-follow flag.
    void updateBounds(const f32 nodeWorld[16], bool boundsFollow);
};

// One node kept on another: the target's world matrix becomes the source's (scale removed with
// flag bit 3), offset, and with bit 4 the target's own local matrix.
struct ModelConstraint {
    ModelConstraint* prev = nullptr;
    ModelConstraint* next = nullptr;
    u16 target = 0xFFFF;
    u16 source = 0xFFFF;
    u32 flags = 0;
    f32 offsetTranslation[3] = {0, 0, 0};
    f32 offsetRotation[3] = {0, 0, 0};
    f32 offsetScale[3] = {1, 1, 1};

    void apply(Model& model) const;
};

class ModelInternalConstraintManager : public ks::fnd::IntrusiveRefCounter {
public:
    explicit ModelInternalConstraintManager(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~ModelInternalConstraintManager() override;
    static void operator delete(void* p);
    // At the list's end; null when the pool has no room.
    ModelConstraint* add(u16 target, u16 source, u32 flags);
    void applyAll(Model& model) const;
    // A copy with the same constraints in order, from the same pool.
    ModelInternalConstraintManager* clone() const;
    ModelConstraint* first = nullptr;
    ModelConstraint* last = nullptr;
    u32 count = 0;

private:
    ks::memory::MemoryPool* pool;
};

// The three orders a draw list is sorted in, stable for equal keys.
enum class DrawListOrder { Key, Depth, Shader };
struct DrawListUnit {
    u8 materialSort = 128;
    u8 drawSort = 128;
    f32 depth = 0.0f;
    bool hasShader = false;
    u64 shaderSort = 0;
};
// Sorts `indices` (into `units`); the depth order is ascending for list 0, descending for the
// others.
void sortDrawList(u16* indices, u32 count, const DrawListUnit* units, DrawListOrder order, u32 list);

} // namespace ks::gfx
