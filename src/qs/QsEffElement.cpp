// The element record's dispatch by type, the common initialisation and frame step, the
// release, and the emission of one element with its shape.
#include "qs/QsEffElement.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ks/math/Math.h"
#include "ks/util/LittleEndian.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffMath.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffTrack.h"
#include "qs/QsEffView.h"

using namespace QsEffLayout;
using ks::util::loadLE16;

namespace {

constexpr f32 TwoPi = 6.2831855f;
constexpr u32 NeutralTint = 0x80808080u;

const QsEffTrack& Track(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(def + at);
}
const QsEffVecTrack& VecTrack(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(def + at);
}
const QsEffColorTrack& ColorTrack(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffColorTrack*>(def + at);
}

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

// p' = x row0 + y row1 + z row2 + row3, all four components.
QsVec4 Point(const QsVec4& p, const Mat4& m) {
    return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
            p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
            p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2),
            p.x * m.at(0, 3) + p.y * m.at(1, 3) + p.z * m.at(2, 3) + m.at(3, 3)};
}

Mat4 Rot(const QsVec4& v, u8 order) {
    Mat4 m = Mat4::Identity();
    const f32 r[3] = {v.x, v.y, v.z};
    QsEffEulerMatrix(r, m, order);
    return m;
}

u32 Modulate(u32 a, u32 b) {
    u32 out = 0;
    for (int k = 0; k < 4; ++k) {
        const u32 p = ((a >> (8 * k)) & 0xff) * ((b >> (8 * k)) & 0xff);
        const u32 c = (p >> 15) != 0 ? 255u : (p >> 7);
        out |= c << (8 * k);
    }
    return out;
}

f32 Wrap(f32 v) {
    if (v > TwoPi) return v - TwoPi;
    if (v < -TwoPi) return v + TwoPi;
    return v;
}

const QsEffNode* NodeFor(const QsEffSpawner* s, u32 index) {
    return index != 0 ? QsEffFindNode(static_cast<u32>(s->id) & 0xffffu, index) : nullptr;
}

void CopyPair(QsEffElement* e, const QsEffNode* n) {
    e->parentCopy[0] = n->world;
    e->parentCopy[1] = n->unscaled;
}

// The parent of an element by its spawner definition's attach mode.
void Attach(QsEffElement* e, QsEffSpawner* s) {
    const u8* d = s->spawnerDef;
    const u8 mode = d[SpawnerAttachAt];
    const u32 defNode = loadLE16(d + SpawnerNodeAt);
    e->nodeIndex = 0;
    switch (mode) {
    case 2:
    case 6:
    case 9:
        if (const QsEffNode* n = NodeFor(s, defNode); n != nullptr) {
            e->nodeIndex = static_cast<u16>(defNode);
            if (mode == 2) {
                e->parent = &n->world; // world and unscaled lie one after the other
            } else {
                CopyPair(e, n);
                e->parent = e->parentCopy;
                if (mode == 9) e->flags |= 2;
            }
        }
        break;
    case 7: {
        const QsEffElement* pe = s->parent;
        if (pe == nullptr || pe->spawnerDef == nullptr) break;
        const u8 parentMode = pe->spawnerDef[SpawnerAttachAt];
        if (parentMode < 2) break;
        const u32 index = parentMode == 7 ? pe->nodeIndex : loadLE16(pe->spawnerDef + SpawnerNodeAt);
        const QsEffNode* n = NodeFor(s, index);
        if (n == nullptr) break;
        e->nodeIndex = static_cast<u16>(index);
        if (parentMode == 9) {
            CopyPair(e, n);
            e->parent = e->parentCopy;
            e->flags |= 2;
        } else {
            e->parent = &n->world;
        }
        break;
    }
    case 10: {
        QsEffElement* pe = s->parent;
        if (pe == nullptr || pe->spawner == nullptr) break;
        for (Mat4& m : e->parentCopy) {
            m = Mat4::Identity();
            m.at(3, 0) = pe->worldPosition.x, m.at(3, 1) = pe->worldPosition.y, m.at(3, 2) = pe->worldPosition.z;
        }
        e->followed = pe;
        e->followedId = pe->spawner->id;
        e->followedSubId = pe->spawner->subId;
        e->followedDefIndex = pe->spawner->defIndex;
        e->flags |= 4;
        e->parent = e->parentCopy;
        break;
    }
    default:
        break;
    }
    e->worldPosition = e->parent != nullptr ? Point(e->localPosition, e->parent[0]) : e->localPosition;
}

void RefreshParentCopy(QsEffElement* e, QsEffSpawner* s) {
    if ((e->flags & 2) != 0) {
        if (const QsEffNode* n = NodeFor(s, e->nodeIndex); n != nullptr) CopyPair(e, n);
    }
    if ((e->flags & 4) != 0) {
        const QsEffInstance* inst = g_qsCurrentInstance;
        if (inst == nullptr) return;
        for (const QsEffSpawner* t = inst->spawnerList.first; t != nullptr; t = t->next) {
            if (t->id != e->followedId || t->subId != e->followedSubId || t->defIndex != e->followedDefIndex) continue;
            for (const QsEffElement* x = t->liveHead; x != nullptr; x = x->next)
                if (x == e->followed) {
                    for (Mat4& m : e->parentCopy) {
                        m.at(3, 0) = x->worldPosition.x, m.at(3, 1) = x->worldPosition.y;
                        m.at(3, 2) = x->worldPosition.z;
                    }
                    return;
                }
            return;
        }
    }
}

void Integrate(QsEffElement* e, i32 n) {
    for (i32 k = 0; k < n; ++k) {
        e->rotation.x = Wrap(e->rotation.x + e->angularVelocity.x);
        e->rotation.y = Wrap(e->rotation.y + e->angularVelocity.y);
        e->rotation.z = Wrap(e->rotation.z + e->angularVelocity.z);
        e->rotation.w += e->angularVelocity.w;
        const f32 I = e->inertia;
        if (I == 0.0f) {
            e->velocity.x += e->acceleration.x, e->velocity.y += e->acceleration.y;
            e->velocity.z += e->acceleration.z, e->velocity.w += e->acceleration.w;
        } else {
            const f32 kk = (I - e->damping) * 0.1f, h = 1.0f / (I * 0.1f);
            e->velocity.x = h * (kk * e->velocity.x + e->acceleration.x);
            e->velocity.y = h * (kk * e->velocity.y + e->acceleration.y) - e->gravity * 0.1f;
            e->velocity.z = h * (kk * e->velocity.z + e->acceleration.z);
        }
        e->localPosition.x += e->velocity.x, e->localPosition.y += e->velocity.y;
        e->localPosition.z += e->velocity.z;
        e->acceleration.x += e->jerk.x, e->acceleration.y += e->jerk.y;
        e->acceleration.z += e->jerk.z, e->acceleration.w += e->jerk.w;
    }
    e->localPosition.w = 1.0f;
}

// Screen copies named by slot bytes 1 and 2; other values name no copy.
template <class Fn> void ForScreenCopies(const QsEffElement* e, Fn&& fn) {
    if (e->elementDef == nullptr) return;
    for (u16 at : ScreenCopySlotBytes(e->elementDef[ElementTypeAt])) {
        const u8 slot = e->elementDef[at];
        if (slot == 1 || slot == 2) fn(slot - 1);
    }
}

QsEffElementRoutines g_routines[256];

} // namespace

QsEffElementRoutines& QsEffElementRoutinesOf(u8 type) {
    return g_routines[type];
}

bool QsEffElementTypePooled(u8 type) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 65:
    case 102:
    case 103:
    case 107:
    case 162:
    case 165:
    case 166:
    case 208:
    case 209:
        return true;
    default:
        return false;
    }
}

u32 QsEffElementRecordSize(u8) {
    // Every record form fits the common record with its type area.
    return (sizeof(QsEffElement) + 15u) & ~15u;
}

bool QsEffElementInitCommon(QsEffElement* e, QsEffSpawner* s, f32 time) {
    const u8* sd = s != nullptr ? s->spawnerDef : nullptr;
    const u8* ed = s != nullptr ? s->elementDef : nullptr;
    if (sd == nullptr || ed == nullptr) return false;
    e->spawner = s;
    e->parent = nullptr;
    e->flags = static_cast<u8>(e->flags & ~6u);
    e->spawnerDef = sd;
    e->elementDef = ed;
    e->followed = nullptr;
    e->localPosition = s->localPosition;
    e->velocity = s->velocity;
    Attach(e, s);
    e->previousWorld = e->worldPosition;
    e->life = QsEffEvalIntTrack(Track(sd, SpawnerLifeTrackAt), static_cast<i32>(time));
    e->inertiaScale = s->inertiaScale;
    e->gravityOffset = s->gravityOffset;
    e->dampingOffset = s->dampingOffset;
    e->acceleration = s->acceleration;
    e->jerk = s->jerk;
    e->rotation = s->rotation;
    e->angularVelocity = s->angularVelocity;
    e->scale = s->scale;
    e->tint = ed[ElementTintFromSpawnerAt] != 0 ? s->tint : NeutralTint;
    if (const QsEffInstance* inst = g_qsCurrentInstance; inst != nullptr) {
        u32 it = 0;
        std::memcpy(&it, inst->drawParams.tint, 4);
        if (it != NeutralTint) e->tint = Modulate(e->tint, it);
    }
    e->outputColour = e->tint;
    e->startRotation = e->rotation;
    e->startScale = e->scale;
    e->age = 0;
    e->frame = e->loopFrame = 0;
    e->stepCount = 0;
    e->type = ed[ElementTypeAt];
    for (i32& f : e->triggerFrames)
        f = -1;
    e->spare = 0;
    e->flags = static_cast<u8>(e->flags & ~1u);
    e->up = {0, 1, 0, 0};
    e->direction = {0, 0, 0, 0};
    e->bornStamp = g_qsCurrentInstance != nullptr ? static_cast<u32>(g_qsCurrentInstance->spawnerList.counter) : 0;
    e->inertia = e->inertiaScale;
    e->gravity = e->gravityOffset;
    e->damping = e->dampingOffset;
    e->ownerId = static_cast<u32>(g_qsCurrentSpawner != nullptr ? g_qsCurrentSpawner->id : s->id);
    e->alphaPercent = QsEffEvalIntTrack(Track(ed, ElementAlphaTrackAt), 0);
    return true;
}

u32 QsEffElementUpdateCommon(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    const QsEffInstance* inst = g_qsCurrentInstance;
    if (inst != nullptr && e->bornStamp == static_cast<u32>(inst->spawnerList.counter)) return 0;
    e->age += dt;
    if (e->life != 0 && e->age > static_cast<f32>(e->life)) {
        QsEffTriggerChildSpawners(3, e);
        QsEffElementRelease(e, s);
        return 0;
    }
    const i32 n = static_cast<i32>(e->age) - static_cast<i32>(e->frame);
    if (n < 1) return 0;
    const u8* ed = e->elementDef;
    e->frame = static_cast<u32>(e->age);
    ++e->stepCount;
    const u16 loop = loadLE16(ed + ElementLoopLengthAt);
    e->loopFrame = ed[ElementLoopAt] != 0 && loop != 0 ? e->frame % loop : e->frame;
    if (ed[ElementTypeAt] > 159) return static_cast<u32>(n);
    const i32 lf = static_cast<i32>(e->loopFrame);
    e->inertia = QsEffEvalTrack(Track(ed, ElementInertiaTrackAt), lf) * e->inertiaScale;
    e->gravity = e->gravityOffset + QsEffEvalTrack(Track(ed, ElementGravityTrackAt), lf);
    e->damping = e->dampingOffset + QsEffEvalTrack(Track(ed, ElementDampingTrackAt), lf);
    Integrate(e, n);
    RefreshParentCopy(e, s);
    if (e->type == 0) {
        e->outputColour = e->tint;
        const QsVec4 old = e->worldPosition;
        e->worldPosition = e->parent != nullptr ? Point(e->localPosition, e->parent[0]) : e->localPosition;
        e->previousWorld = old;
        QsEffTriggerChildSpawners(2, e);
    }
    return static_cast<u32>(n);
}

bool QsEffElementInit(QsEffElement* e, QsEffSpawner* s, f32 time) {
    const u8 type = s != nullptr && s->elementDef != nullptr ? s->elementDef[ElementTypeAt] : e->type;
    const QsEffElementRoutines& r = g_routines[type];
    switch (type) {
    case 0:
    case 1:
    case 3:
        if (!QsEffElementInitCommon(e, s, time)) return false;
        if (r.after != nullptr) (void)r.after(e, s, 0.0f);
        return true;
    case 2:
    case 5:
    case 102:
    case 103:
    case 107:
    case 162:
    case 165:
    case 166:
        if (r.init != nullptr) return r.init(e, s, time);
        // Until the family's own start exists, the common part; a family start acquires its
        // screen copies itself.
        if (!QsEffElementInitCommon(e, s, time)) return false;
        ForScreenCopies(e, [](int k) { QsEffScreenCopyAcquire(k); });
        return true;
    case 65:
    case 208: {
        if (!QsEffElementInitCommon(e, s, time)) return false;
        if (QsEffElementUpdateCommon(e, s, time) != 0) {
            const i32 lf = static_cast<i32>(e->loopFrame);
            e->keyColours[0] = QsEffEvalColorTrack(ColorTrack(e->elementDef, ElementKeyColourAt), lf);
            if (type == 208) {
                e->keyColours[1] = QsEffEvalColorTrack(ColorTrack(e->elementDef, Element208ColourAt[0]), lf);
                e->keyColours[2] = QsEffEvalColorTrack(ColorTrack(e->elementDef, Element208ColourAt[1]), lf);
            }
        }
        return true;
    }
    case 209:
        if (r.init != nullptr) return r.init(e, s, time);
        return QsEffElementInitCommon(e, s, time);
    default:
        return false;
    }
}

u32 QsEffElementUpdate(QsEffElement* e, QsEffSpawner* s, f32 dt) {
    const u8 type = e->type;
    const QsEffElementRoutines& r = g_routines[type];
    switch (type) {
    case 162:
    case 165:
    case 166:
        if (r.update != nullptr) return r.update(e, s, dt);
        return QsEffElementUpdateCommon(e, s, dt);
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 65:
    case 102:
    case 103:
    case 107:
    case 208:
    case 209: {
        const u32 n = QsEffElementUpdateCommon(e, s, dt);
        if (n == 0) return 0;
        if (type == 65 || type == 208) {
            const i32 lf = static_cast<i32>(e->loopFrame);
            e->keyColours[0] = QsEffEvalColorTrack(ColorTrack(e->elementDef, ElementKeyColourAt), lf);
            if (type == 208) {
                e->keyColours[1] = QsEffEvalColorTrack(ColorTrack(e->elementDef, Element208ColourAt[0]), lf);
                e->keyColours[2] = QsEffEvalColorTrack(ColorTrack(e->elementDef, Element208ColourAt[1]), lf);
            }
        } else if (r.update != nullptr) {
            (void)r.update(e, s, dt);
        }
        return n;
    }
    default:
        return 0;
    }
}

void QsEffElementRelease(QsEffElement* e, QsEffSpawner* s) {
    if (e == nullptr || s == nullptr) return;
    ForScreenCopies(e, [](int k) { QsEffScreenCopyRelease(k); });
    if (e->elementDef != nullptr)
        if (auto free = g_routines[e->elementDef[ElementTypeAt]].release; free != nullptr) free(e);
    if (e->type == 209 && g_qsLibrary.hooks.cameraHoldEnd != nullptr) g_qsLibrary.hooks.cameraHoldEnd(e);
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else if (s->liveHead == e)
        s->liveHead = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else if (s->liveTail == e)
        s->liveTail = e->prev;
    if (s->liveCount > 0) --s->liveCount;
    e->prev = nullptr;
    e->next = s->freeHead;
    if (s->freeHead != nullptr) s->freeHead->prev = e;
    s->freeHead = e;
    e->elementDef = nullptr;
}

// Emission ---------------------------------------------------------------------------------------

namespace {

f32 Length3(const QsVec4& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void NormaliseInPlace(QsVec4& v) {
    const f32 len = Length3(v);
    if (len <= 1.1920929e-07f) {
        v.x = v.y = v.z = 0;
        return;
    }
    v.x /= len, v.y /= len, v.z /= len;
}

Mat4 Diag(const QsVec4& s, bool keepY) {
    Mat4 m = Mat4::Identity();
    m.at(0, 0) = s.x;
    m.at(1, 1) = keepY ? 1.0f : s.y;
    m.at(2, 2) = s.z;
    return m;
}

void ApplyAttachment(QsEffSpawner* s) {
    const u8* d = s->spawnerDef;
    const QsEffNode* cn = NodeFor(s, loadLE16(d + SpawnerNodeAt));
    if (cn == nullptr) return;
    QsEffNode* n = const_cast<QsEffNode*>(cn);
    QsVec4& p = s->localPosition;
    QsVec4 a;
    switch (d[SpawnerAttachAt]) {
    case 3:
        if (QsEffNodeAnchorA(n, a)) p = {p.x + a.x, p.y + a.y, p.z + a.z, p.w + a.w};
        break;
    case 4:
        if (QsEffNodeAnchorB(n, a)) p = {p.x + a.x, p.y + a.y, p.z + a.z, p.w + a.w};
        break;
    case 5:
        p.x += n->world.at(3, 0), p.y += n->world.at(3, 1), p.z += n->world.at(3, 2);
        p.w = 1.0f;
        break;
    case 8:
    case 11:
        p = Point(p, n->world);
        break;
    default:
        break;
    }
}

f32 Radius(f32 r0, f32 spread, bool sampled) {
    return sampled ? r0 + spread * QsEffRandomFloat() : r0 + spread;
}

QsVec4 BoxPoint(const QsVec4& b, u8 sampling, u8 vertical) {
    QsVec4 p{0, 0, 0, 1};
    if (sampling == 0) {
        const f32 u1 = QsEffRandomFloat(), u2 = QsEffRandomFloat(), u3 = QsEffRandomFloat();
        p.x = b.x * u1 - b.x / 2, p.y = b.y * u2, p.z = b.z * u3 - b.z / 2;
    } else if (sampling == 1) {
        const i32 face = static_cast<i32>(6 * QsEffRandomFloat());
        f32 c[3] = {b.x, b.y, b.z};
        const f32 size[3] = {b.x, b.y, b.z};
        const int fixedAxis[6] = {2, 0, 1, 2, 0, 1};
        const int axis = fixedAxis[face < 0 ? 0 : (face > 5 ? 5 : face)];
        for (int k = 0; k < 3; ++k)
            if (k != axis) c[k] = size[k] * QsEffRandomFloat();
        c[axis] = face < 3 ? size[axis] : 0.0f;
        p.x = c[0] - b.x / 2, p.y = c[1], p.z = c[2] - b.z / 2;
    } else if (sampling == 2) {
        const i32 c = static_cast<i32>(8 * QsEffRandomFloat());
        p.x = ((c & 1) != 0 ? b.x : 0) - b.x / 2;
        p.y = (c & 2) != 0 ? b.y : 0;
        p.z = ((c & 4) != 0 ? b.z : 0) - b.z / 2;
    }
    // Other sampling modes emit at the box origin.
    if (vertical == 1)
        p.y -= b.y;
    else if (vertical == 0)
        p.y -= b.y / 2;
    return p;
}

const QsEffMesh* MeshAt(const u8* d, u32 i) {
    if (i >= 32) return nullptr;
    const QsEffMesh* m = nullptr;
    std::memcpy(&m, d + Shape8MeshesAt + 8 * i, sizeof m);
    return m != nullptr && m->arrays[0] != nullptr && m->counts[2] > 0 ? m : nullptr;
}

QsVec4 MeshVertex(const QsEffMesh* m, u32 index) {
    f32 v[3];
    std::memcpy(v, m->arrays[0] + 16u * index, sizeof v);
    return {v[0], v[1], v[2], 1.0f};
}

QsVec4 QsEffBaseRotation(const QsEffInstance* i) {
    // The instance's rotation is the first pair and the first angle of the second pair that
    // control record 5 stores (radians); stateFlags bit 10 holds the instance still.
    if (i == nullptr || (i->stateFlags & QsStateStill) != 0) return {0, 0, 0, 0};
    const f32* r = i->drawParams.rotation;
    return {r[0], r[1], r[2], 0.0f};
}

// Shape routines: the local position, velocity and emission frame of the next element.
// Returns false when a mesh shape leaves the start values as they were.
bool Shape(QsEffSpawner* s, f32 time) {
    const u8* d = s->spawnerDef;
    const u8 shape = d[SpawnerShapeAt], order = d[SpawnerRotationOrderAt], sampling = d[SpawnerSamplingAt];
    const u8 vframe = d[SpawnerVelocityFrameAt];
    const i32 f = QsEffTrackFrameOfTime(time);
    QsVec4 A = QsEffEvalVecTrack(VecTrack(d, SpawnerAnglesTrackAt), f);
    const QsVec4 base = QsEffBaseRotation(s->instance != nullptr ? s->instance : g_qsCurrentInstance);
    A = {A.x + base.x, A.y + base.y, A.z + base.z, A.w};
    const f32 speed = QsEffEvalTrack(Track(d, SpawnerSpeedTrackAt), f);
    const QsVec4 P = QsEffEvalVecTrack(VecTrack(d, SpawnerPathTrackAt), f);
    Mat4 O = Mat4::Identity();
    switch (d[SpawnerOrientationAt]) {
    case 1:
        O = g_qsDrawState.cameraViewMatrixFlat;
        break;
    case 2:
        O = g_qsDrawState.billboardMatrix;
        break;
    case 3:
        O = QsEffBasisX(s->pathMotion, s->orientation);
        break;
    default:
        break;
    }
    auto L = [&] {
        NormaliseInPlace(s->pathMotion);
        return QsEffBasisX(s->pathMotion, s->orientation);
    };
    Mat4 V;
    if (shape == 1) {
        s->localPosition = P;
        V = vframe == 2 ? Mul(Rot(A, order), L()) : Mul(Rot(A, order), O);
    } else {
        u32 rotAt = 0, scaleAt = 0;
        QsVec4 c{0, 0, 0, 1}, Q{0, 0, 0, 0};
        bool turn = false, keepY = false;
        switch (shape) {
        case 2: {
            rotAt = Shape2RotationAt, scaleAt = Shape2ScaleAt, keepY = true;
            const f32 r0 = QsEffEvalTrack(Track(d, ShapeRadiusAt), f), sp = QsEffEvalTrack(Track(d, ShapeSpreadAt), f);
            const f32 a = QsEffEvalTrack(Track(d, ShapeAngleAt), f);
            if (a != 0) Q = {0, a * (QsEffRandomFloat() - 0.5f), 0, 0}, turn = true;
            c = {Radius(r0, sp, sampling == 0), 0, 0, 1};
            break;
        }
        case 3: {
            rotAt = Shape3RotationAt, scaleAt = Shape3ScaleAt, turn = true;
            const f32 r0 = QsEffEvalTrack(Track(d, ShapeRadiusAt), f), sp = QsEffEvalTrack(Track(d, ShapeSpreadAt), f);
            const QsVec4 g = QsEffEvalVecTrack(VecTrack(d, ShapeAngleAt), f);
            const f32 u1 = QsEffRandomFloat(), u2 = QsEffRandomFloat();
            Q = {0, g.y * (u1 - 0.5f), g.x * (u2 - 0.5f), 0};
            c = {Radius(r0, sp, sampling == 0), 0, 0, 1};
            break;
        }
        case 4:
            rotAt = Shape4RotationAt, scaleAt = Shape4ScaleAt;
            c = BoxPoint(QsEffEvalVecTrack(VecTrack(d, ShapeRadiusAt), f), sampling, d[SpawnerVerticalAt]);
            break;
        case 5: {
            rotAt = Shape56RotationAt, scaleAt = Shape56ScaleAt;
            const f32 r0 = QsEffEvalTrack(Track(d, ShapeRadiusAt), f), sp = QsEffEvalTrack(Track(d, ShapeSpreadAt), f);
            const f32 a = QsEffEvalTrack(Track(d, ShapeAngleAt), f), h = QsEffEvalTrack(Track(d, Shape5HeightAt), f);
            if (a != 0) Q = {0, a * (QsEffRandomFloat() - 0.5f), 0, 0}, turn = true;
            const f32 r = Radius(r0, sp, sampling == 0);
            const u8 vertical = d[SpawnerVerticalAt];
            f32 y = h;
            if (vertical <= 2) {
                const f32 u = QsEffRandomFloat();
                y = vertical == 0 ? h * u - h / 2 : vertical == 1 ? h * u - h : h * u;
            }
            c = {r, y, 0, 1};
            break;
        }
        case 6: {
            rotAt = Shape56RotationAt, scaleAt = Shape56ScaleAt, turn = true;
            const f32 r0 = QsEffEvalTrack(Track(d, ShapeRadiusAt), f), sp = QsEffEvalTrack(Track(d, ShapeSpreadAt), f);
            const f32 a = QsEffEvalTrack(Track(d, ShapeAngleAt), f), b = QsEffEvalTrack(Track(d, Shape6AngleBAt), f);
            const f32 u1 = QsEffRandomFloat(), u2 = QsEffRandomFloat();
            Q = {a * (u1 - 0.5f), 0, b * u2, 0};
            c = {Radius(r0, sp, sampling < 4), 0, 0, 1};
            break;
        }
        case 7: {
            rotAt = Shape7RotationAt, scaleAt = Shape7ScaleAt, turn = true;
            const f32 r0 = QsEffEvalTrack(Track(d, ShapeRadiusAt), f);
            const i32 n = QsEffEvalIntTrack(Track(d, Shape7CountAt), f);
            i32 k = 0;
            if (n > 0) {
                if (sampling == 3) {
                    k = s->stepCounter;
                    s->stepCounter = static_cast<u16>(s->stepCounter + 1 >= n ? 0 : s->stepCounter + 1);
                } else {
                    k = static_cast<i32>(QsEffRandomFloat() * static_cast<f32>(n));
                }
                Q = {0, TwoPi * static_cast<f32>(k) / static_cast<f32>(n), 0, 0};
            }
            c = {r0, 0, 0, 1};
            break;
        }
        case 8: {
            rotAt = Shape8RotationAt, scaleAt = Shape8ScaleAt;
            const f32 t = QsEffEvalTrack(Track(d, Shape8MorphAt), f);
            const QsEffMesh* m = nullptr;
            const QsEffMesh* second = nullptr;
            f32 w = 0;
            if (t == 0) {
                m = MeshAt(d, 0);
            } else if (t > 0) {
                const i32 i = static_cast<i32>(t);
                m = MeshAt(d, static_cast<u32>(i));
                const QsEffMesh* next = MeshAt(d, static_cast<u32>(i) + 1);
                if (m != nullptr && next != nullptr && next->counts[2] >= m->counts[2]) second = next;
                w = t - static_cast<f32>(i);
            }
            if (m != nullptr) {
                if (sampling == 0 || sampling == 1) return false;
                const u32 count = m->counts[2];
                u32 index;
                if (sampling == 3) {
                    index = s->stepCounter % count;
                    s->stepCounter = static_cast<u16>(index + 1 >= count ? 0 : index + 1);
                } else {
                    index = static_cast<u32>(std::rand()) % count;
                }
                c = MeshVertex(m, index);
                if (second != nullptr) {
                    const QsVec4 v2 = MeshVertex(second, index);
                    c = {(1 - w) * c.x + w * v2.x, (1 - w) * c.y + w * v2.y, (1 - w) * c.z + w * v2.z, 1};
                }
            }
            break;
        }
        default:
            break;
        }
        const QsVec4 scale = QsEffEvalVecTrack(VecTrack(d, scaleAt), f);
        const QsVec4 R = QsEffEvalVecTrack(VecTrack(d, rotAt), f);
        Mat4 B = Mul(Mul(Diag(scale, keepY), Rot(R, order)), O);
        if (turn) B = Mul(Rot(Q, order), B);
        const bool local = shape == 8 && s->elementDef[ElementLocalSpaceAt] != 0;
        if (local) {
            s->localPosition = {c.x + P.x, c.y + P.y, c.z + P.z, 1};
            s->localFrame = B;
        } else {
            const QsVec4 q = Point({c.x, c.y, c.z, 1}, B);
            s->localPosition = {q.x + P.x, q.y + P.y, q.z + P.z, q.w};
        }
        const Mat4& frame = local ? Mat4::Identity() : B;
        switch (vframe) {
        case 0:
            V = Rot(A, order);
            break;
        case 1:
            V = Mul(Rot(A, order), frame);
            break;
        case 2:
            V = Mul(Rot(A, order), L());
            break;
        default:
            V = frame;
            break;
        }
    }
    s->emissionFrame = V;
    ApplyAttachment(s);
    if (d[SpawnerVelocityModeAt] == 0) {
        s->velocity = Point({speed, 0, 0, 1}, V);
    } else {
        QsVec4 v = Point({1, 0, 0, 1}, V);
        NormaliseInPlace(v);
        s->velocity = {v.x * speed, v.y * speed, v.z * speed, 0};
    }
    s->velocity.w = 1.0f;
    return true;
}

} // namespace

bool QsEffEmit(QsEffSpawner* s, QsEffElement* parent, f32 time) {
    if (s == nullptr || s->spawnerDef == nullptr || s->freeHead == nullptr) return false;
    const u8* d = s->spawnerDef;
    if (d[SpawnerOrientationAt] == 3 || d[SpawnerVelocityFrameAt] == 2) {
        if (parent != nullptr) {
            if (parent->frame == 0) return false;
            s->pathMotion = {
                parent->worldPosition.x - parent->previousWorld.x, parent->worldPosition.y - parent->previousWorld.y,
                parent->worldPosition.z - parent->previousWorld.z, parent->worldPosition.w - parent->previousWorld.w};
        } else if (s->frame == 0) {
            return false;
        }
    }
    const u8 shape = d[SpawnerShapeAt];
    if (shape == 0) {
        s->localPosition = {0, 0, 0, 1};
        s->velocity = {0, 0, 0, 1};
    } else if (shape <= 8) {
        (void)Shape(s, time);
    }
    if (parent != nullptr) {
        const u8 mode = d[SpawnerAttachAt];
        const QsVec4 add = mode == 7 ? parent->localPosition : parent->worldPosition;
        if (mode == 7 || mode == 0)
            s->localPosition.x += add.x, s->localPosition.y += add.y, s->localPosition.z += add.z;
    }
    QsEffElement* e = s->freeHead;
    s->freeHead = e->next;
    if (s->freeHead != nullptr) s->freeHead->prev = nullptr;
    ++s->emitted;
    bool front = false;
    const u8 placement = d[SpawnerPlacementAt];
    if (placement == 0)
        front = true;
    else if (placement == 2)
        front = static_cast<i32>(2 * QsEffRandomFloat()) == 1;
    if (front) {
        e->prev = nullptr;
        e->next = s->liveHead;
        if (s->liveHead != nullptr)
            s->liveHead->prev = e;
        else
            s->liveTail = e;
        s->liveHead = e;
    } else {
        e->next = nullptr;
        e->prev = s->liveTail;
        if (s->liveTail != nullptr)
            s->liveTail->next = e;
        else
            s->liveHead = e;
        s->liveTail = e;
    }
    ++s->liveCount;
    const i32 f = static_cast<i32>(time);
    s->inertiaScale = QsEffEvalTrack(Track(d, SpawnerInertiaTrackAt), f);
    s->gravityOffset = QsEffEvalTrack(Track(d, SpawnerGravityTrackAt), f);
    s->dampingOffset = QsEffEvalTrack(Track(d, SpawnerDampingTrackAt), f);
    s->acceleration = QsEffEvalVecTrack(VecTrack(d, SpawnerAccelerationTrackAt), f);
    s->jerk = QsEffEvalVecTrack(VecTrack(d, SpawnerJerkTrackAt), f);
    s->rotation = QsEffEvalVecTrack(VecTrack(d, SpawnerRotationTrackAt), f);
    const QsVec4 av = QsEffEvalVecTrack(VecTrack(d, SpawnerAngularTrackAt), f);
    if (d[SpawnerStepRotationAt] == 0) {
        s->angularVelocity = av;
    } else {
        const f32 k = static_cast<f32>(s->emitted - 1);
        s->rotation = {s->rotation.x + av.x * k, s->rotation.y + av.y * k, s->rotation.z + av.z * k,
                       s->rotation.w + av.w * k};
        s->angularVelocity.x = s->angularVelocity.y = s->angularVelocity.z = 0;
    }
    s->scale = QsEffEvalVecTrack(VecTrack(d, SpawnerScaleTrackAt), f);
    s->tint = QsEffEvalColorTrack(ColorTrack(d, SpawnerTintTrackAt), f);
    if (parent != nullptr) {
        const u8* in = d + SpawnerInheritAt;
        if (in[0] != 0) {
            s->velocity = {s->velocity.x + parent->velocity.x, s->velocity.y + parent->velocity.y,
                           s->velocity.z + parent->velocity.z, 1.0f};
            s->acceleration.x += parent->acceleration.x, s->acceleration.y += parent->acceleration.y;
            s->acceleration.z += parent->acceleration.z;
            s->jerk.x += parent->jerk.x, s->jerk.y += parent->jerk.y, s->jerk.z += parent->jerk.z;
        }
        if (in[1] != 0) {
            s->inertiaScale *= parent->inertiaScale;
            s->gravityOffset += parent->gravityOffset;
            s->dampingOffset += parent->dampingOffset;
        }
        if (in[2] != 0) {
            s->rotation.x += parent->startRotation.x, s->rotation.y += parent->startRotation.y;
            s->rotation.z += parent->startRotation.z;
            s->angularVelocity.x += parent->angularVelocity.x, s->angularVelocity.y += parent->angularVelocity.y;
            s->angularVelocity.z += parent->angularVelocity.z;
        }
        if (in[3] != 0) {
            s->scale.x *= parent->startScale.x, s->scale.y *= parent->startScale.y;
            s->scale.z *= parent->startScale.z;
        }
        if (in[4] != 0) s->tint = Modulate(s->tint, parent->tint);
    }
    if (QsEffElementInit(e, s, time)) return true;
    // An element that cannot start goes back to the pool.
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        s->liveHead = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        s->liveTail = e->prev;
    --s->liveCount;
    e->prev = nullptr;
    e->next = s->freeHead;
    if (s->freeHead != nullptr) s->freeHead->prev = e;
    s->freeHead = e;
    return false;
}
