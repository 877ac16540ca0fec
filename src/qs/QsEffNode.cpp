// Transform nodes and their anchors.
#include "qs/QsEffNode.h"

#include <cmath>

#include "ks/math/Math.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffMath.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;
using ks::util::loadLE16;

namespace {

const QsEffTrack& Track(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(def + at);
}
const QsEffVecTrack& VecTrack(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(def + at);
}
const QsEffArcRecord& Arc(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffArcRecord*>(def + at);
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

void SetRow3(Mat4& m, const QsVec4& v) {
    m.at(3, 0) = v.x, m.at(3, 1) = v.y, m.at(3, 2) = v.z, m.at(3, 3) = v.w;
}

QsVec4 Add(const QsVec4& a, const QsVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
QsVec4 Sub(const QsVec4& a, const QsVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
QsVec4 Scale(const QsVec4& a, f32 s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
f32 Length3(const QsVec4& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

u8 KindOf(const u8* def) {
    return def[NodeKindAt];
}

// The anchor records of a node as its orientation modes and the anchor evaluations name them.
const u8* AnchorA(const u8* def) {
    return def + (KindOf(def) == 1 ? Node1AnchorAAt : Node0AnchorAt);
}
const u8* AnchorB(const u8* def) {
    switch (KindOf(def)) {
    case 0:
        return def + Node0AnchorAt;
    case 1:
        return def + Node1AnchorBAt;
    default:
        return def + NodePathAnchorBAt;
    }
}
QsEffAnchorStore& StoreB(QsEffNode* n) {
    return KindOf(n->def) == 0 ? n->storeA : n->storeB;
}

const QsEffInstance* Inst() {
    return g_qsCurrentInstance;
}

QsEffNode* FindForAnchor(const u8* anchor, const QsEffAnchorStore& store) {
    const QsEffInstance* i = Inst();
    const u8 index = anchor[AnchorNodeAt];
    if (i == nullptr || index == 0) return nullptr;
    const u32 owner = anchor[AnchorKindAt] == 9 ? (store.ownerId & 0xffu) : static_cast<u32>(i->runCounter);
    QsEffNode* n = QsEffFindNode(owner, index);
    if (n != nullptr && (n->flags & QsNodeUpdated) == 0) (void)QsEffNodeUpdate(n, 2.0f);
    return n;
}

bool TargetCentre(QsVec4& centre) {
    const QsEffInstance* i = Inst();
    const i32 n = i != nullptr ? i->targetCount : 0;
    if (n <= 0) return false;
    const QsEffHooks& h = g_qsLibrary.hooks;
    QsVec4 sum{0, 0, 0, 0};
    for (i32 k = 0; k < n; ++k) {
        QsVec4 p{0, 0, 0, 1};
        if (h.targetPosition != nullptr) (void)h.targetPosition(&p, k, 0);
        sum.x += p.x, sum.y += p.y, sum.z += p.z;
    }
    centre = {sum.x / static_cast<f32>(n), sum.y / static_cast<f32>(n), sum.z / static_cast<f32>(n), 1.0f};
    return true;
}

i32 UnitNumber(const u8* anchor) {
    const i32 id = static_cast<i32>(ks::util::loadLE32(anchor + AnchorUnitAt));
    if (id == 0) return Inst() != nullptr ? static_cast<i32>(Inst()->id) : 0;
    const QsEffHooks& h = g_qsLibrary.hooks;
    return h.unitPresent != nullptr ? h.unitPresent(id) : 0;
}

bool Latchable(u8 kind) {
    return kind == 1 || kind == 2 || kind == 8 || kind == 9 || kind == 13 || kind == 14;
}

} // namespace

// Anchors ----------------------------------------------------------------------------------------

bool QsEffAnchorPosition(const u8* a, i8 tag, i32 frame, QsEffAnchorStore& store, QsVec4& out) {
    out = QsEffEvalVecTrack(VecTrack(a, 0), frame);
    out.w = 1.0f;
    if (const QsEffInstance* i = Inst(); i != nullptr) {
        out.x += i->position.x, out.y += i->position.y, out.z += i->position.z;
    }
    const u8 kind = a[AnchorKindAt];
    const QsEffHooks& h = g_qsLibrary.hooks;
    auto useStore = [&] {
        out.x += store.matrix.at(3, 0), out.y += store.matrix.at(3, 1), out.z += store.matrix.at(3, 2);
        return true;
    };
    auto notFound = [&] {
        if (frame == 0) {
            store.matrix = Mat4{};
            return false;
        }
        return useStore();
    };
    if (Latchable(kind) && frame != 0 && a[AnchorLatchAt] == 1) return useStore();
    switch (kind) {
    case 1: {
        QsVec4 p{0, 0, 0, 1};
        if (h.unitPosition != nullptr) (void)h.unitPosition(&p, UnitNumber(a), a[AnchorPartAt]);
        SetRow3(store.matrix, p);
        return useStore();
    }
    case 2: {
        QsVec4 p{0, 0, 0, 1};
        if (h.targetPosition != nullptr) (void)h.targetPosition(&p, tag < 0 ? 0 : tag, a[AnchorPartAt]);
        SetRow3(store.matrix, p);
        return useStore();
    }
    case 8: {
        QsVec4 c;
        if (!TargetCentre(c)) return notFound();
        store.matrix.at(3, 0) = c.x, store.matrix.at(3, 1) = c.y, store.matrix.at(3, 2) = c.z;
        return useStore();
    }
    case 9:
    case 13: {
        QsEffNode* n = FindForAnchor(a, store);
        if (n == nullptr) return notFound();
        store.matrix = n->world;
        out.x += n->world.at(3, 0), out.y += n->world.at(3, 1), out.z += n->world.at(3, 2);
        return true;
    }
    case 14: {
        const Mat4& c = g_qsDrawState.cameraViewMatrix;
        const QsVec4 o = out;
        out.x = o.x * c.at(0, 0) + o.y * c.at(1, 0) + o.z * c.at(2, 0) + c.at(3, 0);
        out.y = o.x * c.at(0, 1) + o.y * c.at(1, 1) + o.z * c.at(2, 1) + c.at(3, 1);
        out.z = o.x * c.at(0, 2) + o.y * c.at(1, 2) + o.z * c.at(2, 2) + c.at(3, 2);
        out.w = o.x * c.at(0, 3) + o.y * c.at(1, 3) + o.z * c.at(2, 3) + c.at(3, 3);
        QsVec4 v = g_qsDrawState.cameraDelta;
        const f32 len = Length3(v);
        v = len <= 1.1920929e-07f ? QsVec4{0, 0, 0, 0} : Scale(v, 1.0f / len);
        out.x += 5.0f * v.x, out.y += 5.0f * v.y, out.z += 5.0f * v.z;
        SetRow3(store.matrix, out);
        return true;
    }
    case 15:
        if (Inst() != nullptr) SetRow3(store.matrix, Inst()->origin);
        return useStore();
    case 16:
        if (Inst() != nullptr) SetRow3(store.matrix, Inst()->aimPoint);
        return useStore();
    default:
        return true;
    }
}

bool QsEffAnchorMatrix(const u8* a, QsEffNode* node, QsEffAnchorStore& store, Mat4& out) {
    const QsVec4 o = QsEffEvalVecTrack(VecTrack(a, 0), node->frame);
    const u8 kind = a[AnchorKindAt];
    const QsEffHooks& h = g_qsLibrary.hooks;
    auto moved = [&](const Mat4& m) {
        out = m;
        out.at(3, 0) += o.x, out.at(3, 1) += o.y, out.at(3, 2) += o.z;
    };
    auto useStore = [&] {
        if (node->frame == 0) {
            store.matrix = Mat4{};
            out = Mat4{};
            return false;
        }
        moved(store.matrix);
        return true;
    };
    if (kind != 14 && Latchable(kind) && node->frame != 0 && a[AnchorLatchAt] == 1) {
        moved(store.matrix);
        return true;
    }
    const u32 flags = a[AnchorFlagBitAt[0]] | (a[AnchorFlagBitAt[1]] << 1) | (a[AnchorFlagBitAt[2]] << 2);
    switch (kind) {
    case 1:
    case 2: {
        QsVec4 p{0, 0, 0, 1};
        Mat4 r = Mat4::Identity();
        if (kind == 1) {
            const i32 unit = UnitNumber(a);
            if (h.unitPosition != nullptr) (void)h.unitPosition(&p, unit, a[AnchorPartAt]);
            if (h.unitMatrix != nullptr) (void)h.unitMatrix(r.m, unit, flags);
        } else {
            const i32 target = node->tag < 0 ? 0 : node->tag;
            if (h.targetPosition != nullptr) (void)h.targetPosition(&p, target, a[AnchorPartAt]);
            if (h.targetMatrix != nullptr) (void)h.targetMatrix(r.m, target, flags);
        }
        out = r;
        out.at(3, 0) = p.x, out.at(3, 1) = p.y, out.at(3, 2) = p.z;
        store.matrix = out;
        return true;
    }
    case 8: {
        QsVec4 c;
        if (!TargetCentre(c)) return useStore();
        store.matrix.at(3, 0) = c.x, store.matrix.at(3, 1) = c.y, store.matrix.at(3, 2) = c.z;
        // No kind-8 evaluation fills rotation rows: the identity stands there.
        out = Mat4::Identity();
        out.at(3, 0) = c.x + o.x, out.at(3, 1) = c.y + o.y, out.at(3, 2) = c.z + o.z;
        return true;
    }
    case 9:
    case 13: {
        QsEffNode* n = FindForAnchor(a, store);
        if (n == nullptr) return useStore();
        store.matrix = n->world;
        moved(n->world);
        return true;
    }
    case 3:
    case 4:
    case 6:
    case 11:
        return useStore();
    default:
        out = Mat4::Identity();
        out.at(3, 0) = o.x, out.at(3, 1) = o.y, out.at(3, 2) = o.z;
        return true;
    }
}

bool QsEffNodeAnchorA(QsEffNode* n, QsVec4& out) {
    if (n == nullptr || KindOf(n->def) > 3) return false;
    return QsEffAnchorPosition(AnchorA(n->def), n->tag, n->frame, n->storeA, out);
}

bool QsEffNodeAnchorB(QsEffNode* n, QsVec4& out) {
    if (n == nullptr || KindOf(n->def) > 3) return false;
    return QsEffAnchorPosition(AnchorB(n->def), n->tag, n->frame, StoreB(n), out);
}

// Nodes ------------------------------------------------------------------------------------------

u8 QsEffNodeKind(const QsEffNode* n) {
    return KindOf(n->def);
}

u16 QsEffNodeDefIndex(const QsEffNode* n) {
    return loadLE16(n->def + NodeIndexAt);
}

QsEffNode* QsEffFindNode(u32 ownerId, u32 index) {
    const QsEffInstance* i = Inst();
    if (i == nullptr) return nullptr;
    for (QsEffNode* n = i->nodeList.first; n != nullptr; n = n->next)
        if (n->ownerId == ownerId && QsEffNodeDefIndex(n) == index) return n;
    return nullptr;
}

QsEffNode* QsEffNodeCreate(i32 index, u16 ownerId, i8 tag) {
    QsEffInstance* i = g_qsCurrentInstance;
    const QsEffFile* f = g_qsCurrentFile;
    if (i == nullptr || f == nullptr || f->nodeDefs == nullptr || index < 0 || static_cast<u32>(index) >= NodeDefCount)
        return nullptr;
    const u8* def = f->nodeDefs[index];
    if (def == nullptr || KindOf(def) > 3) return nullptr;
    auto* n = static_cast<QsEffNode*>(QsCalloc(sizeof(QsEffNode), QsAreaEffRam));
    if (n == nullptr) return nullptr;
    n->world = n->unscaled = Mat4::Identity();
    n->position = n->previous = {0, 0, 0, 1};
    n->scale = {1, 1, 1, 1};
    n->up = {0, 1, 0, 0};
    n->flags = 0;
    n->ownerId = ownerId;
    n->tag = tag;
    n->def = def;
    n->prev = i->nodeList.last;
    if (i->nodeList.last != nullptr)
        i->nodeList.last->next = n;
    else
        i->nodeList.first = n;
    i->nodeList.last = n;
    const bool started = QsEffNodeStart(n);
    nn::diag::LogVerbose(2, "kivo: effect %08x: node %d (kind %u) for owner %u%s at %.2f,%.2f,%.2f", i->handle, index,
                         KindOf(def), ownerId, started ? "" : " (anchor not found)",
                         static_cast<double>(n->world.at(3, 0)), static_cast<double>(n->world.at(3, 1)),
                         static_cast<double>(n->world.at(3, 2)));
    return n;
}

bool QsEffNodeStart(QsEffNode* n) {
    const u8* d = n->def;
    const u8 kind = KindOf(d);
    n->storeA.ownerId = n->storeB.ownerId = n->ownerId;
    n->storeA.marker = n->storeB.marker = -1;
    if (kind == 0) {
        if (QsEffNodeStep(n, 0.0f)) {
            QsVec4 offset;
            if (!QsEffAnchorPosition(d + Node0AnchorAt, n->tag, n->frame, n->storeA, offset)) return false;
            QsEffNodeCompose(n, offset);
        }
        return true;
    }
    if (kind == 2 || kind == 3) {
        if (d[NodeArc1At + ArcFixedAt] != 0) n->fixedAngles[0] = QsEffEvalTrack(Track(d, NodeArc1At + ArcAngleAt), 0);
        if (kind == 3 && d[Node3Arc2At + ArcFixedAt] != 0)
            n->fixedAngles[1] = QsEffEvalTrack(Track(d, Node3Arc2At + ArcAngleAt), 0);
    }
    return QsEffNodeUpdate(n, 0.0f);
}

bool QsEffNodeStep(QsEffNode* n, f32 dt) {
    const u8* d = n->def;
    n->time += dt;
    n->frame = static_cast<i32>(n->time) - static_cast<i32>(loadLE16(d + NodeStartFrameAt));
    const u32 end = loadLE16(d + NodeEndFrameAt);
    // A negative frame reads as a large unsigned one: before the start the node holds too.
    if (end != 0 && static_cast<u32>(n->frame) > end) return false;
    const QsVec4 v = QsEffEvalVecTrack(VecTrack(d, NodePositionAt), n->frame);
    if (d[NodeOrientationAt] == 0) {
        n->position = v;
    } else if (n->frame == 0) {
        n->position = n->previous = v;
        n->up = {0, 1, 0, 0};
    } else if (v.x != n->position.x || v.y != n->position.y || v.z != n->position.z) {
        n->previous = n->position;
        n->position = v;
    }
    n->rotation = QsEffEvalVecTrack(VecTrack(d, NodeRotationAt), n->frame);
    n->scale = QsEffEvalVecTrack(VecTrack(d, NodeScaleAt), n->frame);
    n->flags |= QsNodeUpdated;
    return true;
}

namespace {

QsVec4 Spline(const QsVec4& p0, const QsVec4& p1, const QsVec4& p2, f32 u) {
    const f32 a = 0.5f * (1 - u) * (1 - u), b = u * (1 - u) + 0.5f, c = 0.5f * u * u;
    return Add(Add(Scale(p0, a), Scale(p1, b)), Scale(p2, c));
}

QsVec4 Lerp(const QsVec4& a, const QsVec4& b, f32 t) {
    return Add(a, Scale(Sub(b, a), t));
}

QsVec4 ControlPoint(const QsEffNode* n, u32 at, int fixedSlot, const QsVec4& a, const QsVec4& b) {
    QsVec4 m;
    if (n->def[at + ArcFixedAt] != 0)
        QsEffArcPointFixed(n->fixedAngles[fixedSlot], Arc(n->def, at), n->frame, a, b, m);
    else
        QsEffArcPoint(Arc(n->def, at), n->frame, a, b, m);
    return m;
}

bool BothAnchors(QsEffNode* n, QsVec4& a, QsVec4& b) {
    const u8* d = n->def;
    const bool blend = KindOf(d) == 1;
    if (!QsEffAnchorPosition(d + (blend ? Node1AnchorAAt : NodePathAnchorAAt), n->tag, n->frame, n->storeA, a))
        return false;
    return QsEffAnchorPosition(d + (blend ? Node1AnchorBAt : NodePathAnchorBAt), n->tag, n->frame, n->storeB, b);
}

} // namespace

bool QsEffNodeUpdate(QsEffNode* n, f32 dt) {
    const u8* d = n->def;
    const u8 kind = KindOf(d);
    if (kind > 3) return false;
    if (!QsEffNodeStep(n, dt)) return true;
    if (kind == 0) {
        QsVec4 offset;
        if (!QsEffAnchorPosition(d + Node0AnchorAt, n->tag, n->frame, n->storeA, offset)) return false;
        QsEffNodeCompose(n, offset);
        return true;
    }
    QsVec4 a, b;
    if (!BothAnchors(n, a, b)) return false;
    if (kind == 1) {
        QsEffNodeCompose(n, Lerp(a, b, QsEffEvalTrack(Track(d, Node1BlendAt), n->frame)));
        return true;
    }
    QsVec4 p;
    if (kind == 2) {
        const QsVec4 m = ControlPoint(n, NodeArc1At, 0, a, b);
        const f32 d1 = Length3(Sub(m, a)), d2 = Length3(Sub(b, m));
        const f32 L = 2 * (d1 + d2);
        if (L == 0) return true;
        const f32 lo = d1 / L, hi = 1 - d2 / L, t = QsEffEvalTrack(Track(d, Node2PathAt), n->frame);
        if (t <= lo) {
            p = 2 * lo == 0 ? a : Lerp(a, m, t / (2 * lo));
        } else if (t >= hi) {
            p = 1 - 2 * lo == 0 ? b : Lerp(m, b, (t - 2 * lo) / (1 - 2 * lo));
        } else {
            p = hi - lo == 0 ? m : Spline(a, m, b, (t - lo) / (hi - lo));
        }
    } else {
        const QsVec4 m1 = ControlPoint(n, NodeArc1At, 0, a, b), m2 = ControlPoint(n, Node3Arc2At, 1, a, b);
        const f32 d1 = Length3(Sub(m1, a)), d2 = Length3(Sub(m2, m1)), d3 = Length3(Sub(b, m2));
        const f32 L = 2 * (d1 + d2 + d3);
        if (L == 0) return true;
        const f32 ea = d1 / L, eb = 2 * ea + d2 / L, ec = 1 - d3 / L,
                  t = QsEffEvalTrack(Track(d, Node3PathAt), n->frame);
        if (t < ea) {
            p = 2 * ea == 0 ? a : Lerp(a, m1, t / (2 * ea));
        } else if (t >= ec) {
            const f32 div = 2 * (1 - ec);
            p = div == 0 ? b : Lerp(m2, b, (t - (1 - div)) / div);
        } else if (t < eb) {
            p = eb - ea == 0 ? m1 : Spline(a, m1, m2, (t - ea) / (eb - ea));
        } else {
            p = ec - eb == 0 ? m2 : Spline(m1, m2, b, (t - eb) / (ec - eb));
        }
    }
    QsEffNodeCompose(n, p);
    return true;
}

void QsEffNodeCompose(QsEffNode* n, const QsVec4& o) {
    const u8* d = n->def;
    const u8 kind = KindOf(d), order = d[NodeRotationOrderAt], space = d[NodeOffsetSpaceAt];
    Mat4 r = Mat4::Identity();
    const f32 angles[3] = {n->rotation.x, n->rotation.y, n->rotation.z};
    QsEffEulerMatrix(angles, r, order);
    if (space == 0) {
        n->position.x += o.x, n->position.y += o.y, n->position.z += o.z;
        n->position.w = 1.0f;
    }
    auto face = [&](const QsVec4& target) {
        const QsVec4 from = space == 0 ? n->position : o;
        const QsVec4 dir = Sub(target, from);
        if (order == 1 || order == 4) return QsEffBasisY(dir, n->up);
        if (order == 3 || order == 5) return QsEffBasisX(dir, n->up);
        return QsEffBasisZ(dir, n->up);
    };
    Mat4 f = Mat4::Identity();
    switch (d[NodeOrientationAt]) {
    case 1:
        f = face(n->previous);
        break;
    case 2:
    case 3: {
        const bool first = d[NodeOrientationAt] == 2;
        const u8* anchor = first ? AnchorA(d) : AnchorB(d);
        QsEffAnchorStore& store = first ? n->storeA : StoreB(n);
        (void)QsEffAnchorMatrix(anchor, n, store, f);
        f.at(3, 0) = f.at(3, 1) = f.at(3, 2) = 0.0f;
        f.at(3, 3) = 1.0f;
        break;
    }
    case 4:
    case 5: {
        const bool first = d[NodeOrientationAt] == 4;
        QsVec4 t;
        (void)QsEffAnchorPosition(first ? AnchorA(d) : AnchorB(d), n->tag, n->frame, first ? n->storeA : StoreB(n), t);
        f = face(t);
        break;
    }
    default:
        break;
    }
    Mat4 m = Mul(r, f);
    if (kind == 0 && d[Node0AnchorAt + AnchorKindAt] == 14 && d[Node0AnchorAt + AnchorBillboardAt] == 1)
        m = Mul(g_qsDrawState.cameraViewMatrix, m);
    if (space != 0) {
        const QsVec4 p = n->position;
        QsVec4 q;
        q.x = p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0);
        q.y = p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1);
        q.z = p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2);
        q.w = p.x * m.at(0, 3) + p.y * m.at(1, 3) + p.z * m.at(2, 3) + m.at(3, 3);
        n->position = Add(q, o);
    }
    n->position.w = 1.0f;
    n->unscaled = m;
    SetRow3(n->unscaled, n->position);
    n->world = m;
    const f32 s[3] = {n->scale.x, n->scale.y, n->scale.z};
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c)
            n->world.at(row, c) = m.at(row, c) * s[row];
    SetRow3(n->world, n->position);
}

namespace {

// Elements that follow a node live keep its last matrices in their own copy once it goes.
void Orphan(QsEffInstance* i, const QsEffNode* n) {
    for (QsEffSpawner* s = i->spawnerList.first; s != nullptr; s = s->next)
        for (QsEffElement* e = s->liveHead; e != nullptr; e = e->next)
            if (e->parent == &n->world) {
                e->parentCopy[0] = n->world;
                e->parentCopy[1] = n->unscaled;
                e->parent = e->parentCopy;
            }
}

} // namespace

void QsEffFreeNode(QsEffNode* n) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (n == nullptr || i == nullptr) return;
    Orphan(i, n);
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else
        i->nodeList.first = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else
        i->nodeList.last = n->prev;
    QsFree(n);
}

void QsEffFreeAllNodes() {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffNode* n = i->nodeList.first; n != nullptr;) {
        QsEffNode* next = n->next;
        Orphan(i, n);
        QsFree(n);
        n = next;
    }
    i->nodeList.first = i->nodeList.last = nullptr;
}

void QsEffFreeNodesOf(u32 ownerId, i32 tag) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffNode* n = i->nodeList.first; n != nullptr;) {
        QsEffNode* next = n->next;
        if (n->ownerId == static_cast<u16>(ownerId) && (tag == -2 || n->tag == tag)) QsEffFreeNode(n);
        n = next;
    }
}

void QsEffUpdateNodes(f32 dt) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffNode* n = i->nodeList.first; n != nullptr; n = n->next)
        n->flags &= static_cast<u8>(~QsNodeUpdated);
    for (QsEffNode* n = i->nodeList.first; n != nullptr; n = n->next)
        if ((n->flags & QsNodeUpdated) == 0) (void)QsEffNodeUpdate(n, dt);
}

void QsEffFreeNodeDefs() {
    QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr || f->nodeDefs == nullptr) return;
    // Definitions lie in the file buffer, which the context keeps and frees whole.
    for (u32 k = 0; k < NodeDefCount; ++k)
        f->nodeDefs[k] = nullptr;
    QsFree(f->nodeDefs);
    f->nodeDefs = nullptr;
}
