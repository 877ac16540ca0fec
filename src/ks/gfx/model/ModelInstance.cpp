#include "ks/gfx/model/ModelInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ks/gfx/Camera.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/model/Model.h"
#include "ks/memory/Allocation.h"

namespace ks::gfx {

namespace {

constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

f32 distanceTo(const f32 a[3], const f32 b[3]) {
    const f32 d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

} // namespace

IdentityMatrixArray::~IdentityMatrixArray() {
    if (matrices != nullptr) pool->free(matrices);
}

bool IdentityMatrixArray::resize(ks::memory::MemoryPool* p, u32 n) {
    if (n <= count) return true;
    if (matrices != nullptr) pool->free(matrices);
    matrices = nullptr;
    count = 0;
    pool = p;
    matrices = static_cast<f32*>(p->allocate(u64{n} * 64, 16));
    if (matrices == nullptr) return false;
    for (u32 i = 0; i < n; ++i)
        std::memcpy(matrices + 16 * i, Identity, sizeof Identity);
    count = n;
    return true;
}

ModelMatrixPalette::~ModelMatrixPalette() {
    if (block != nullptr) pool->free(block);
}

bool ModelMatrixPalette::construct(ks::memory::MemoryPool* p, u32 n, u32 k) {
    if (block != nullptr) pool->free(block);
    block = current = previous = nullptr;
    matrixCount = ring = uses = 0;
    pool = p;
    if (n == 0 || k == 0) return true;
    block = static_cast<f32*>(p->allocate(u64{n} * k * 64, 16));
    if (block == nullptr) return false;
    for (u32 i = 0; i < n * k; ++i)
        std::memcpy(block + 16 * i, Identity, sizeof Identity);
    matrixCount = n;
    ring = k;
    current = previous = block;
    return true;
}

void ModelMatrixPalette::step() {
    previous = current;
    current += 16 * matrixCount;
    if (current >= block + 16 * matrixCount * ring) current = block;
}

void ModelMatrixPalette::advance() {
    if (matrixCount == 0 || matrixCount >= matrixCount * ring) return;
    if (uses++ != 0) step();
}

void ModelMatrixPalette::advanceUnit() {
    if (matrixCount != 0) step();
}

void advanceUnitPalettes(ModelMatrixPalette* palettes, u32 count) {
    for (u32 i = 0; i < count; ++i)
        palettes[i].advanceUnit();
}

void ModelMatrixPalette::bindPalettes(RenderDev& device) const {
    if (matrixCount == 0) return;
    device.setBonePalette(matrixCount, current, 0);
    if (ring > 1) device.setPreviousBonePalette(matrixCount, previous, 0);
}

bool sphereInFrustum(const ModelViewContext& context, const f32 s[4]) {
    return context.camera == nullptr || sphereInFrustum(*context.camera, s);
}

void ModelFade::setDistances(f32 far, f32 near) {
    farDistance = far;
    nearDistance = near;
    model->fadeDistances[0] = far;
    model->fadeDistances[1] = near;
    model->flags |= ModelFadeEnabled;
}

u32 ModelFade::update(const ModelViewContext& context) {
    if ((model->flags & ModelFadeEnabled) == 0) return 0;
    const f32* w = model->getWorldMatrix();
    const f32 d = distanceTo(context.eye, w + 12);
    f32 far = 1.0f, near = 1.0f;
    if (farDistance != 0.0f && (model->flags & ModelFadeFarOff) == 0)
        far = std::clamp((farDistance - d) / (0.1f * farDistance), 0.0f, 1.0f);
    if (nearDistance != 0.0f && (model->flags & ModelFadeNearOff) == 0)
        near = std::clamp((d - nearDistance) / (0.1f * nearDistance), 0.0f, 1.0f);
    f32 factor = 1.0f;
    u32 code = 0;
    if (far < 1.0f) {
        factor = far;
        code = 2;
    } else if (near < 1.0f) {
        factor = near;
        code = 4;
    }
    u32 alpha = 255;
    if (!(factor >= 0.0f)) factor = 0.0f; // a distance of NaN fades it out
    if (factor < 1.0f) alpha = static_cast<u32>(std::clamp(static_cast<i32>(factor * 255.5f), 0, 255));
    model->colour = (model->colour & 0x00FFFFFFu) | alpha << 24;
    return factor < 1.0f && alpha == 0 ? code : 0;
}

bool ModelFade::isCulled(const ModelViewContext& context) const {
    if ((model->flags & ModelCullByBounds) == 0) return false;
    if (visible != nullptr) return !visible(*model, context);
    return !sphereInFrustum(context, model->getBounds().worldSphere);
}

u32 UnitFade::update(const ModelViewContext& context) {
    if ((descFlags & 0x6u) != 0x6u || (descFlags & 0xE00u) == 0) return result = 0;
    u32 r = 0;
    if ((descFlags & 0x200u) != 0) {
        const bool inside = visible != nullptr ? visible(*this, context) : sphereInFrustum(context, sphere);
        if (!inside) r |= 1;
    }
    if ((descFlags & 0xC00u) != 0) {
        const u32 step = context.fadeStep;
        u32 a = colour >> 24;
        const f32 d[3] = {sphere[0] - context.eye[0], sphere[1] - context.eye[1], sphere[2] - context.eye[2]};
        const f32 d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const bool beyond = (descFlags & 0x1000u) == 0 && d2 > farDistance * farDistance;
        const bool inside = (descFlags & 0x2000u) == 0 && std::sqrt(d2) < nearDistance;
        if (beyond || inside) {
            const u32 code = beyond ? 2u : 4u;
            if (a == 0) {
                r |= code;
            } else {
                a = a > step ? a - step : 0;
                if (a == 0) r |= code;
            }
        } else if (a < 255) {
            a = std::min<u32>(a + step, 255);
        }
        colour = (colour & 0x00FFFFFFu) | a << 24;
    }
    return result = r;
}

void UnitFade::updateBounds(const f32 w[16], bool boundsFollow) {
    if ((descFlags & 0xE00u) != 0) {
        const f32* l = localSphere;
        for (int c = 0; c < 3; ++c)
            sphere[c] = l[0] * w[c] + l[1] * w[4 + c] + l[2] * w[8 + c] + w[12 + c];
        f32 scale = 0.0f;
        for (int r = 0; r < 3; ++r)
            scale = std::max(scale, std::sqrt(w[4 * r] * w[4 * r] + w[4 * r + 1] * w[4 * r + 1] + w[4 * r + 2] * w[4 * r + 2]));
        sphere[3] = l[3] * scale;
    } else if (boundsFollow) {
        for (int c = 0; c < 3; ++c)
            sphere[c] = localSphere[c] + w[12 + c];
        sphere[3] = 0.0f;
    }
}

void ModelConstraint::apply(Model& model) const {
    if (target == 0xFFFF || source == 0xFFFF || target >= model.getNodeCount() || source >= model.getNodeCount())
        return;
    f32 m[16];
    std::memcpy(m, model.getNodeWorldMatrix(source), sizeof m);
    if ((flags & 0x8u) != 0)
        for (int r = 0; r < 3; ++r) {
            const f32 l = std::sqrt(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2]);
            for (int c = 0; c < 3; ++c)
                m[4 * r + c] = l > 0.0f ? m[4 * r + c] / l : 0.0f;
        }
    f32 o[16];
    if (mdl::offsetMatrix(o, offsetTranslation, offsetRotation, offsetScale)) mdl::mulRows(m, o, m);
    if ((flags & 0x10u) != 0) mdl::mulRows(m, model.getLocalMatrix(target), m);
    std::memcpy(model.editNodeWorldMatrix(target), m, sizeof m);
}

ModelInternalConstraintManager::~ModelInternalConstraintManager() {
    for (ModelConstraint* c = first; c != nullptr;) {
        ModelConstraint* next = c->next;
        pool->free(c);
        c = next;
    }
}

void ModelInternalConstraintManager::operator delete(void* p) {
    ks::memory::free(p);
}

ModelConstraint* ModelInternalConstraintManager::add(u16 target, u16 source, u32 flags) {
    void* m = pool != nullptr ? pool->allocate(sizeof(ModelConstraint), 16) : nullptr;
    if (m == nullptr) return nullptr;
    ModelConstraint* c = ::new (m) ModelConstraint();
    c->target = target;
    c->source = source;
    c->flags = flags;
    c->prev = last;
    (last != nullptr ? last->next : first) = c;
    last = c;
    ++count;
    return c;
}

void ModelInternalConstraintManager::applyAll(Model& model) const {
    for (const ModelConstraint* c = first; c != nullptr; c = c->next)
        c->apply(model);
}

ModelInternalConstraintManager* ModelInternalConstraintManager::clone() const {
    void* m = pool != nullptr ? pool->allocate(sizeof(ModelInternalConstraintManager), 16) : nullptr;
    if (m == nullptr) return nullptr;
    auto* copy = ::new (m) ModelInternalConstraintManager(pool);
    for (const ModelConstraint* c = first; c != nullptr; c = c->next)
        if (ModelConstraint* d = copy->add(c->target, c->source, c->flags)) {
            std::memcpy(d->offsetTranslation, c->offsetTranslation, sizeof d->offsetTranslation);
            std::memcpy(d->offsetRotation, c->offsetRotation, sizeof d->offsetRotation);
            std::memcpy(d->offsetScale, c->offsetScale, sizeof d->offsetScale);
        }
    return copy;
}

// A guarded insertion sort: stable, and safe for the shader order, which is not a strict weak
// order (a unit without a shader ties with every unit).
template <class Less> void stableInsertionSort(u16* v, u32 n, Less less) {
    for (u32 i = 1; i < n; ++i) {
        const u16 x = v[i];
        u32 j = i;
        for (; j > 0 && less(x, v[j - 1]); --j)
            v[j] = v[j - 1];
        v[j] = x;
    }
}

// Runs of 33 by insertion, then stable merges: the left run wins ties. Merging only ever picks
// one of two heads, so an order that is not strict weak still ends in a permutation.
template <class Less> void stableMergeSort(u16* v, u32 n, Less less) {
    constexpr u32 Run = 33;
    for (u32 s = 0; s < n; s += Run)
        stableInsertionSort(v + s, n - s < Run ? n - s : Run, less);
    if (n <= Run) return;
    u16 local[512];
    std::vector<u16> more;
    u16* other = local;
    if (n > 512) {
        more.resize(n);
        other = more.data();
    }
    u16* from = v;
    u16* to = other;
    for (u32 width = Run; width < n; width *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * width) {
            const u32 mid = lo + width < n ? lo + width : n;
            const u32 hi = mid + width < n ? mid + width : n;
            u32 a = lo, b = mid, k = lo;
            while (a < mid && b < hi)
                to[k++] = less(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid)
                to[k++] = from[a++];
            while (b < hi)
                to[k++] = from[b++];
        }
        u16* t = from;
        from = to;
        to = t;
    }
    if (from != v) std::memcpy(v, from, sizeof(u16) * n);
}

void sortDrawList(u16* indices, u32 count, const DrawListUnit* units, DrawListOrder order, u32 list) {
    auto key = [&](u16 i) { return static_cast<u32>(units[i].materialSort) << 8 | units[i].drawSort; };
    switch (order) {
    case DrawListOrder::Key:
        stableMergeSort(indices, count, [&](u16 a, u16 b) { return key(a) < key(b); });
        break;
    case DrawListOrder::Depth:
        stableMergeSort(indices, count, [&](u16 a, u16 b) {
            if (key(a) != key(b)) return key(a) < key(b);
            return list == 0 ? units[a].depth < units[b].depth : units[a].depth > units[b].depth;
        });
        break;
    case DrawListOrder::Shader:
        stableMergeSort(indices, count, [&](u16 a, u16 b) {
            return units[a].hasShader && units[b].hasShader && units[a].shaderSort < units[b].shaderSort;
        });
        break;
    }
}

} // namespace ks::gfx
