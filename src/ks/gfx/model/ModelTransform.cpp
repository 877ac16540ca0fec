// The per-frame transform side of a model: animators, node transforms, the world matrix with
// attachments, and the bounds.
#include <cmath>
#include <cstring>

#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelInstance.h"
#include "ks/math/Math.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

void normalize4(f32 v[4]) {
    const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    for (int i = 0; i < 4; ++i)
        v[i] = l > 0.0f ? v[i] / l : 0.0f;
}

void cross3(f32 out[4], const f32 a[4], const f32 b[4]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    out[3] = 0.0f;
}

// Stable merge sort of entry pointers by key; short runs by insertion.
void sortByKey(ModelAnimatorList::Entry** a, ModelAnimatorList::Entry** buffer, u32 n) {
    constexpr u32 Run = 33;
    for (u32 start = 0; start < n; start += Run) {
        const u32 end = start + Run < n ? start + Run : n;
        for (u32 i = start + 1; i < end; ++i) {
            ModelAnimatorList::Entry* e = a[i];
            u32 j = i;
            for (; j > start && a[j - 1]->key > e->key; --j)
                a[j] = a[j - 1];
            a[j] = e;
        }
    }
    for (u32 width = Run; width < n; width *= 2) {
        for (u32 lo = 0; lo < n; lo += 2 * width) {
            const u32 mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
            u32 i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = a[j]->key < a[i]->key ? a[j++] : a[i++];
            while (i < mid)
                buffer[k++] = a[i++];
            while (j < hi)
                buffer[k++] = a[j++];
        }
        std::memcpy(a, buffer, sizeof(*a) * n);
    }
}

} // namespace

namespace mdl {

void eulerRows(f32 rows[3][3], const f32 e[3]) {
    const f32 cx = std::cos(e[0]), sx = std::sin(e[0]), cy = std::cos(e[1]), sy = std::sin(e[1]);
    const f32 cz = std::cos(e[2]), sz = std::sin(e[2]);
    const f32 r[3][3] = {{cy * cz, cy * sz, -sy},
                         {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                         {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
    std::memcpy(rows, r, sizeof r);
}

bool offsetMatrix(f32 out[16], const f32 t[3], const f32 e[3], const f32 s[3]) {
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && e[0] == 0 && e[1] == 0 && e[2] == 0 && s[0] == 1 && s[1] == 1 &&
        s[2] == 1)
        return false;
    f32 rows[3][3];
    eulerRows(rows, e);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[4 * r + c] = rows[r][c] * s[r];
        out[4 * r + 3] = 0.0f;
    }
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
    out[15] = 1.0f;
    return true;
}

} // namespace mdl

bool ModelAnimatorList::attach(Model& model, ModelAnimator* animator, i32 key) {
    if (animator == nullptr || count >= Capacity) return false;
    for (u32 i = 0; i < count; ++i)
        if (entries[i].animator == animator) return false;
    animator->addReference();
    entries[count++] = {animator, key};
    animator->bind(model);
    return true;
}

bool ModelAnimatorList::attachEmpty(i32 key) {
    if (count >= Capacity) return false;
    entries[count++] = {nullptr, key};
    return true;
}

void ModelAnimatorList::detachAll(Model& model) {
    for (u32 i = 0; i < count; ++i)
        if (ModelAnimator* a = entries[i].animator) {
            a->unbind(model);
            a->releaseReference();
        }
    count = 0;
}

void ModelAnimatorList::apply(Model& model) {
    const u32 n = count;
    if (n == 0) return;
    for (u32 i = 0; i < n; ++i)
        scratch[i] = &entries[i];
    if (n > 1) sortByKey(scratch, scratch + Capacity, n);
    for (u32 i = 0; i < n; ++i)
        if (ModelAnimator* a = scratch[i]->animator) a->apply(i, model);
}

bool Model::refreshNodeTransforms() {
    if ((flags & ModelNodesRefreshed) != 0) return false;
    flags |= ModelNodesRefreshed;
    bool changed = false;
    for (u32 i = 0; i < nodes.count; ++i) {
        mdl::Node& n = nodes.entries[i];
        if ((n.flags & mdl::NodeNoController) != 0) continue;
        if (n.transform.update(localMatrices + 16 * i)) {
            n.flags |= mdl::NodeLocalChanged;
            changed = true;
        }
    }
    if (changed) flags |= ModelLocalChanged;
    return changed;
}

void Model::setWorldMatrix(const f32 m[16], WorldMatrixOptions options) {
    if (options.refresh) refreshNodeTransforms();
    flags &= ~ModelNodesRefreshed;
    if ((flags & ModelLocalChanged) == 0 && !options.force) return;
    flags &= ~(ModelLocalChanged | ModelNodesRefreshed | ModelWorldUpdated | ModelPaletteBuilt);
    flags |= ModelWorldUpdated;
    f32 w[16];
    std::memcpy(w, m, sizeof w);
    if (attachment != nullptr) attachment->computeTransform(w);
    std::memcpy(worldMatrix, w, sizeof w);
    const bool first = options.keepPrevious && previousWorldMatrices == nullptr && nodes.count != 0;
    if (first)
        previousWorldMatrices = static_cast<f32*>(desc.pool->allocate(u64{nodes.count} * 64, 16));
    if (options.keepPrevious && previousWorldMatrices != nullptr) {
        flags |= ModelKeepsPrevious;
        // On the first kept update the previous matrices are the new ones.
        if (!first) std::memcpy(previousWorldMatrices, worldMatrices, u64{nodes.count} * 64);
    }
    updateNodeMatrices(w);
    if (first && previousWorldMatrices != nullptr)
        std::memcpy(previousWorldMatrices, worldMatrices, u64{nodes.count} * 64);
    updateBounds(w);
}

void Model::updateNodeMatrices(const f32 w[16]) {
    if (attachment != nullptr && attachment->isActive()) attachment->copyLinkedNodes();
    for (u32 i = 0; i < nodes.count; ++i) {
        mdl::Node& n = nodes.entries[i];
        if ((n.flags & (mdl::NodeLinked | mdl::NodeNoPass)) != 0) continue;
        const f32* parent = n.parent != 0xFFFF && n.parent < i ? worldMatrices + 16 * n.parent : w;
        mdl::mulRows(worldMatrices + 16 * i, localMatrices + 16 * i, parent);
        n.flags = (n.flags & ~(mdl::NodeLocalChanged | mdl::NodeWorldComputed)) | mdl::NodeWorldComputed;
    }
    if (constraints != nullptr) constraints->applyAll(*this);
}

void Model::updateBounds(const f32 w[16]) {
    if ((flags & (ModelCullByBounds | ModelUnitBounds | ModelSortByDistance)) != 0) {
        for (int c = 0; c < 3; ++c) {
            bounds.worldSphere[c] = w[12 + c] + bounds.localCentre[c];
            bounds.worldBox[c] = bounds.worldSphere[c] - bounds.localRadius;
            bounds.worldBox[3 + c] = bounds.worldSphere[c] + bounds.localRadius;
        }
        bounds.worldSphere[3] = bounds.localRadius;
        if ((flags & (ModelUnitBounds | ModelSortByDistance)) != 0)
            for (u32 i = 0; i < drawUnits.count; ++i) {
                mdl::DrawUnit& u = drawUnits.entries[i];
                if (u.node == nullptr) continue;
                const f32* nw = worldMatrices + 16 * u.nodeIndex;
                const f32* l = u.bounds.localSphere;
                for (int c = 0; c < 3; ++c)
                    u.bounds.worldSphere[c] = l[0] * nw[c] + l[1] * nw[4 + c] + l[2] * nw[8 + c] + nw[12 + c];
                u.bounds.worldSphere[3] = l[3];
                for (int c = 0; c < 3; ++c) {
                    u.bounds.worldBox[c] = u.bounds.worldSphere[c] - l[3];
                    u.bounds.worldBox[3 + c] = u.bounds.worldSphere[c] + l[3];
                }
            }
    }
    if ((flags & ModelMarkDrawLists) != 0)
        for (u32 l = 0; l < 3; ++l)
            for (u32 i = 0; i < drawListCounts[l]; ++i)
                drawUnits.entries[drawLists[l][i]].needsUpdate = 1;
}

void ModelAttachment::computeTransform(f32 m[16]) const {
    if (!isActive() || parentNode >= parent->getNodeCount()) return;
    f32 p[16];
    std::memcpy(p, parent->getNodeWorldMatrix(parentNode), sizeof p);
    if ((flags & 0x8) != 0) {
        f32 x[4], y[4], z[4];
        std::memcpy(y, p + 4, sizeof y);
        normalize4(y);
        cross3(z, p, p + 4);
        normalize4(z);
        cross3(x, p + 4, z);
        normalize4(x);
        std::memcpy(p, x, sizeof x);
        std::memcpy(p + 4, y, sizeof y);
        std::memcpy(p + 8, z, sizeof z);
    }
    f32 o[16];
    if (mdl::offsetMatrix(o, offsetTranslation, offsetRotation, offsetScale))
        mdl::mulRows(m, o, p);
    else
        std::memcpy(m, p, sizeof p);
    if (own != nullptr && attachNode != 0xFFFF && attachNode < own->getNodeCount()) {
        f32 inv[16];
        ks::math::Matrix44::Inverse(inv, own->getLocalMatrix(attachNode));
        mdl::mulRows(m, inv, m);
    }
}

void ModelAttachment::copyLinkedNodes() {
    if (own == nullptr || parent == nullptr) return;
    for (u32 i = 0; i < linkCount; ++i) {
        const Link& l = links[i];
        if (l.parentNode >= parent->getNodeCount() || l.ownNode >= own->getNodeCount()) continue;
        std::memcpy(own->editNodeWorldMatrix(l.ownNode), parent->getNodeWorldMatrix(l.parentNode), 64);
        own->getNode(l.ownNode)->flags |= mdl::NodeLinked;
    }
}

ModelAttachment* Model::attachTo(Model& parent, u16 parentNode) {
    detach();
    if (&parent == this || parent.attachedCount >= 8) return nullptr;
    void* m = desc.pool->allocate(sizeof(ModelAttachment), 16);
    if (m == nullptr) return nullptr;
    attachment = ::new (m) ModelAttachment();
    attachment->own = this;
    attachment->parent = &parent;
    attachment->parentNode = parentNode;
    parent.attached[parent.attachedCount++] = this;
    return attachment;
}

void Model::detach() {
    if (attachment == nullptr) return;
    if (Model* p = attachment->parent; p != nullptr && attachment->parentGone == 0)
        for (u32 i = 0; i < p->attachedCount; ++i)
            if (p->attached[i] == this) {
                p->attached[i] = p->attached[--p->attachedCount];
                break;
            }
    attachment->~ModelAttachment();
    ks::memory::free(attachment);
    attachment = nullptr;
}

} // namespace ks::gfx
