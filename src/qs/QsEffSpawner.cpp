// Spawners, the instance's spawner registration table, child-spawner triggers and the spawner
// cue of a running sequence.
#include "qs/QsEffSpawner.h"

#include <cstring>

#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffTrack.h"

using namespace QsEffLayout;
using ks::util::loadLE16;

QsEffSpawner* g_qsCurrentSpawner = nullptr;

namespace {

// The layered families by name, for the log; null for the other element types.
const char* LayeredFamilyName(const u8* ed) {
    if (ed == nullptr) return nullptr;
    switch (ed[ElementTypeAt]) {
    case 5:
        return ed[Element5DualTextureAt] != 0 ? "a dual-texture mesh" : "a mesh";
    case 162:
        return "a flat quad";
    case 165:
        return "a gradient band";
    case 166:
        return "a grid quad";
    default:
        return nullptr;
    }
}

u16 g_serial = 0;

const QsEffTrack& Track(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffTrack*>(def + at);
}
const QsEffVecTrack& VecTrack(const u8* def, u32 at) {
    return *reinterpret_cast<const QsEffVecTrack*>(def + at);
}

u64 Identity(i32 id, u16 subId, u16 index) {
    return (static_cast<u64>(static_cast<i64>(id)) & 0xffffffffull) | (static_cast<u64>(subId) << 32) |
           (static_cast<u64>(index) << 48);
}

// The 64-bit identity: a negative id sign-extends into the sub id and index bits, so it
// never matches a stored one.
bool Matches(const QsEffSpawner& s, i32 id, u16 subId, u16 index) {
    if (id < 0) return false;
    return Identity(s.id, s.subId, s.defIndex) == Identity(id, subId, index);
}

QsEffRegistration* FindEntry(QsEffSpawnerList& l, i32 id, i8 target) {
    for (QsEffRegistration& e : l.entries) {
        if (e.id == -1) break;
        if (e.id == id && e.targetIndex == target) return &e;
    }
    return nullptr;
}

// Removes an entry; the used entries behind it move down one place with their flags.
void RemoveEntry(QsEffSpawnerList& l, QsEffRegistration* e) {
    const u32 k = static_cast<u32>(e - l.entries);
    for (u32 j = k; j + 1 < 32; ++j)
        l.entries[j] = l.entries[j + 1];
    l.entries[31] = {-1, 0, 0, 0};
}

void Register(QsEffSpawnerList& l, i32 id, i8 target) {
    if (QsEffRegistration* e = FindEntry(l, id, target); e != nullptr) {
        ++e->count;
        return;
    }
    for (QsEffRegistration& e : l.entries)
        if (e.id == -1) {
            e = {id, target, 0, 1};
            return;
        }
    // A full table leaves the spawner unregistered.
}

bool SetUp(QsEffSpawner* s, const u8* sdef, const u8* edef, u32 life, i32 id, u16 subId, QsEffElement* parent,
           u8 attachFlag, f32 timeOffset) {
    QsFree(s->pool);
    s->pool = nullptr;
    s->emitted = 0;
    s->stepCounter = 0;
    s->liveHead = s->liveTail = s->freeHead = nullptr;
    s->liveCount = 0;
    s->stopped = 0;
    s->flags = static_cast<u8>((s->flags & ~3u) | 3u);
    s->orientation = {0.0f, 1.0f, 0.0f, 0.0f};
    s->instance = g_qsCurrentInstance;
    s->id = id;
    s->subId = subId;
    s->life = life;
    s->time = timeOffset;
    s->frame = 0;
    s->lastEmission = 0;
    s->spawnerDef = sdef;
    s->elementDef = edef;
    s->parent = parent;
    s->attachFlag = attachFlag;
    s->defIndex = loadLE16(sdef + SpawnerIndexAt);
    s->poolSize = loadLE16(sdef + SpawnerPoolSizeAt);
    s->serial = static_cast<u16>(s->serial & 0xff);
    s->active = 1;
    s->emissionFrame = s->localFrame = Mat4::Identity();
    s->pathPosition = s->pathMotion = {0, 0, 0, 0};
    if (parent != nullptr) {
        s->targetIndex = parent->spawner != nullptr ? parent->spawner->targetIndex : 0;
    } else {
        const QsEffSeqRun* run = g_qsCurrentSeqRun;
        s->targetIndex = run != nullptr ? static_cast<i8>(run->repeatIndex) : -1;
        const QsEffDefRun* d = g_qsCurrentDefRun;
        s->flags = static_cast<u8>((s->flags & ~4u) | ((d != nullptr && (d->flags & 1) != 0) ? 4u : 0u));
    }
    const u8 type = edef[ElementTypeAt];
    if (QsEffElementTypePooled(type) && s->poolSize > 0) {
        const u32 size = QsEffElementRecordSize(type);
        s->pool = static_cast<u8*>(QsCalloc(static_cast<u64>(size) * s->poolSize, QsAreaEffRam));
        if (s->pool == nullptr) return false;
        QsEffElement* prev = nullptr;
        for (u32 k = 0; k < s->poolSize; ++k) {
            auto* e = reinterpret_cast<QsEffElement*>(s->pool + static_cast<u64>(k) * size);
            e->type = type;
            e->prev = prev;
            e->next = nullptr;
            if (prev != nullptr) prev->next = e;
            prev = e;
        }
        s->freeHead = reinterpret_cast<QsEffElement*>(s->pool);
    }
    (void)QsEffSpawnerUpdate(s, 0.0f);
    return true;
}

void Unlink(QsEffSpawnerList& l, QsEffSpawner* s) {
    if (s->prev != nullptr)
        s->prev->next = s->next;
    else if (l.first == s)
        l.first = s->next;
    if (s->next != nullptr)
        s->next->prev = s->prev;
    else if (l.last == s)
        l.last = s->prev;
    s->prev = s->next = nullptr;
}

bool ReleasesElements(u8 type) {
    switch (type) {
    case 5:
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

} // namespace

const u8* QsEffSpawnerDefAt(u32 index) {
    const QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr || f->spawnerDefs == nullptr || index >= SpawnerDefCount) return nullptr;
    const u8* d = f->spawnerDefs[index];
    // A definition of an unknown shape holds only the fields the loader writes.
    return d != nullptr && SpawnerLayout(d[SpawnerShapeAt]) != nullptr ? d : nullptr;
}

const u8* QsEffElementDefAt(u32 index) {
    const QsEffFile* f = g_qsCurrentFile;
    if (f == nullptr || f->elementDefs == nullptr || index >= ElementDefCount) return nullptr;
    const u8* d = f->elementDefs[index];
    return d != nullptr && ElementLayout(d[ElementTypeAt]) != nullptr ? d : nullptr;
}

u32 QsEffElementDefSize(const u8* d) {
    const DefLayout* l = d != nullptr ? ElementLayout(d[ElementTypeAt]) : nullptr;
    return l != nullptr ? l->size : 0;
}

u32 QsEffSpawn(u32 spawnerIndex, u32 elementIndex, u32 life, i32 id, u16 subId, QsEffElement* parent, u8 runTag,
               u8 attachFlag, f32 timeOffset) {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (inst == nullptr) return 0;
    const u8* sdef = QsEffSpawnerDefAt(spawnerIndex);
    if (sdef == nullptr || loadLE16(sdef + SpawnerPoolSizeAt) == 0) return 0;
    if (inst->group >= 4) elementIndex = loadLE16(sdef + SpawnerElementAt);
    const u8* edef = elementIndex != 0 ? QsEffElementDefAt(elementIndex) : nullptr;
    if (edef == nullptr) return 0;
    QsEffSpawnerList& l = inst->spawnerList;
    const u16 index = loadLE16(sdef + SpawnerIndexAt);
    QsEffSpawner* s = nullptr;
    for (QsEffSpawner* t = l.first; t != nullptr; t = t->next)
        if (Matches(*t, id, subId, index)) {
            s = t;
            break;
        }
    QsEffSpawner* const savedCurrent = g_qsCurrentSpawner;
    if (s == nullptr) {
        s = static_cast<QsEffSpawner*>(QsCalloc(sizeof(QsEffSpawner), QsAreaEffRam));
        if (s == nullptr) return 0;
        g_serial = static_cast<u16>(g_serial % 255 + 1);
        s->serial = g_serial;
        s->prev = l.last;
        if (l.last != nullptr)
            l.last->next = s;
        else
            l.first = s;
        l.last = s;
        g_qsCurrentSpawner = s;
        if (!SetUp(s, sdef, edef, life, id, subId, parent, attachFlag, timeOffset)) {
            // Left in the list without a pool; it is released like any other.
            g_qsCurrentSpawner = savedCurrent;
            return 0;
        }
        Register(l, id, s->targetIndex);
        nn::diag::LogVerbose(1, "kivo: effect %08x: spawner %u starts (id %d, sub %u, element %u, pool %u, life %u)",
                             inst->handle, index, id, subId, static_cast<u32>(loadLE16(edef + ElementIndexAt)),
                             s->poolSize, life);
        if (const char* family = LayeredFamilyName(edef); family != nullptr)
            nn::diag::LogVerbose(1, "kivo: effect %08x: element %u draws %s", inst->handle,
                                 static_cast<u32>(loadLE16(edef + ElementIndexAt)), family);
    }
    g_qsCurrentSpawner = s;
    s->parent = parent;
    s->runTag = runTag;
    const i32 n = QsEffEvalIntTrack(Track(sdef, SpawnerCountTrackAt), QsEffTrackFrameOfTime(timeOffset));
    for (i32 k = 0; k < n && s->freeHead != nullptr; ++k)
        (void)QsEffEmit(s, parent, timeOffset);
    g_qsCurrentSpawner = savedCurrent;
    return s->serial;
}

u32 QsEffSpawnerUpdate(QsEffSpawner* s, f32 dt) {
    if (s == nullptr || s->spawnerDef == nullptr) return 0;
    for (QsEffElement* e = s->liveHead; e != nullptr;) {
        QsEffElement* next = e->next;
        (void)QsEffElementUpdate(e, s, dt);
        e = next;
    }
    if (s->stopped != 0 || (s->life != 0 && s->time >= static_cast<f32>(s->life))) return s->liveHead != nullptr;
    s->time += dt;
    s->frame = static_cast<i32>(s->time);
    const u8* d = s->spawnerDef;
    if (d[SpawnerOrientationAt] == 3 || d[SpawnerVelocityFrameAt] == 2) {
        QsVec4 p = QsEffEvalVecTrack(VecTrack(d, SpawnerPathTrackAt), s->frame);
        const u8 attach = d[SpawnerAttachAt];
        u32 nodeIndex = 0;
        if (attach == 2 || attach == 5) {
            nodeIndex = loadLE16(d + SpawnerNodeAt);
        } else if (attach == 7 && s->parent != nullptr && s->parent->spawnerDef != nullptr) {
            const u8 parentMode = s->parent->spawnerDef[SpawnerAttachAt];
            if (parentMode >= 2)
                nodeIndex = parentMode == 7 ? s->parent->nodeIndex : loadLE16(s->parent->spawnerDef + SpawnerNodeAt);
        }
        if (nodeIndex != 0) {
            if (const QsEffNode* n = QsEffFindNode(static_cast<u32>(s->id), nodeIndex); n != nullptr) {
                const Mat4& m = n->world;
                const QsVec4 q = p;
                p.x = q.x * m.at(0, 0) + q.y * m.at(1, 0) + q.z * m.at(2, 0) + m.at(3, 0);
                p.y = q.x * m.at(0, 1) + q.y * m.at(1, 1) + q.z * m.at(2, 1) + m.at(3, 1);
                p.z = q.x * m.at(0, 2) + q.y * m.at(1, 2) + q.z * m.at(2, 2) + m.at(3, 2);
            }
        }
        if (s->frame == 0) {
            const QsEffElement* pe = s->parent;
            s->pathMotion =
                pe != nullptr
                    ? QsVec4{pe->worldPosition.x - pe->previousWorld.x, pe->worldPosition.y - pe->previousWorld.y,
                             pe->worldPosition.z - pe->previousWorld.z, pe->worldPosition.w - pe->previousWorld.w}
                    : QsVec4{0, 0, 0, 0};
            s->pathPosition = p;
            s->orientation = {0.0f, 1.0f, 0.0f, 0.0f};
        } else if (p.x != s->pathPosition.x || p.y != s->pathPosition.y || p.z != s->pathPosition.z) {
            s->pathMotion = {p.x - s->pathPosition.x, p.y - s->pathPosition.y, p.z - s->pathPosition.z,
                             p.w - s->pathPosition.w};
            s->pathPosition = p;
        }
    }
    if (s->parent != nullptr) return s->liveHead != nullptr;
    if (s->time - s->lastEmission < static_cast<f32>(QsEffEvalIntTrack(Track(d, SpawnerIntervalTrackAt), s->frame)))
        return 1;
    s->lastEmission = s->time;
    const i32 n = QsEffEvalIntTrack(Track(d, SpawnerCountTrackAt), s->frame);
    // Once the element pool is spent no later emission of this burst can succeed: a count of
    // billions must not spin on it.
    for (i32 k = 0; k < n && s->freeHead != nullptr; ++k)
        (void)QsEffEmit(s, nullptr, s->time);
    return 1;
}

void QsEffSpawnerRelease(QsEffSpawner* s) {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (s == nullptr || inst == nullptr) return;
    Unlink(inst->spawnerList, s);
    nn::diag::LogVerbose(1, "kivo: effect %08x: spawner %u ends (id %d): %d emitted, %u live", inst->handle,
                         s->defIndex, s->id, s->emitted, s->liveCount);
    if (s->pool != nullptr) {
        if (ReleasesElements(s->pool[0]))
            while (s->liveHead != nullptr)
                QsEffElementRelease(s->liveHead, s);
        // Children of its elements lose their parent with the pool; they emit no more.
        const u8* lo = s->pool;
        const u8* hi = lo + static_cast<u64>(QsEffElementRecordSize(s->pool[0])) * s->poolSize;
        for (QsEffSpawner* t = inst->spawnerList.first; t != nullptr; t = t->next) {
            const u8* p = reinterpret_cast<const u8*>(t->parent);
            if (p != nullptr && p >= lo && p < hi) {
                t->parent = nullptr;
                t->stopped = 1;
            }
        }
        QsFree(s->pool);
        s->pool = nullptr;
    }
    if (QsEffReleaseRegistration(s->id, s->targetIndex) == 0) QsEffFreeNodesOf(static_cast<u32>(s->id), s->targetIndex);
    if (g_qsCurrentSpawner == s) g_qsCurrentSpawner = nullptr;
    QsFree(s);
}

i32 QsEffReleaseRegistration(i32 id, i8 target) {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (inst == nullptr) return 1;
    QsEffSpawnerList& l = inst->spawnerList;
    QsEffRegistration* e = FindEntry(l, id, target);
    if (e == nullptr) return 1;
    --e->count;
    if (e->count != 0 || (e->flags & 1) == 0) return 1;
    RemoveEntry(l, e);
    return 0;
}

i32 QsEffRequestRegistrationRelease(i32 id, i8 target) {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (inst == nullptr) return 1;
    QsEffSpawnerList& l = inst->spawnerList;
    QsEffRegistration* e = FindEntry(l, id, target);
    if (e == nullptr) return 1;
    if (e->count != 0) {
        e->flags |= 1;
        return 1;
    }
    RemoveEntry(l, e);
    return 0;
}

bool QsEffRegistered(i32 id, i8 target) {
    QsEffInstance* inst = g_qsCurrentInstance;
    return inst != nullptr && FindEntry(inst->spawnerList, id, target) != nullptr;
}

void QsEffResetSpawnerList() {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (inst == nullptr) return;
    QsEffSpawnerList& l = inst->spawnerList;
    l.counter = 0;
    l.first = l.last = nullptr;
    for (QsEffRegistration& e : l.entries)
        e = {-1, 0, 0, 0};
}

void QsEffReleaseAllSpawners() {
    QsEffInstance* inst = g_qsCurrentInstance;
    if (inst == nullptr) return;
    while (inst->spawnerList.first != nullptr)
        QsEffSpawnerRelease(inst->spawnerList.first);
    QsEffResetSpawnerList();
}

void QsEffTriggerChildSpawners(u32 occasion, QsEffElement* e) {
    if (e == nullptr || e->spawner == nullptr) return;
    const u8* d = e->elementDef;
    // Definitions too short for the slots carry no triggers.
    if (QsEffElementDefSize(d) < ElementTriggerEnd) return;
    QsEffSpawner* own = e->spawner;
    const bool signedFrames = d[ElementTriggerArithmeticAt] == 1;
    const f32 t = e->age;
    const i32 f = static_cast<i32>(t);
    const f32 whole = static_cast<f32>(e->frame);
    for (u32 i = 0; i < ElementTriggerSlots; ++i) {
        const u8 mode = d[ElementTriggerModeAt + i];
        if (mode == 0) continue;
        const i32 start = static_cast<i16>(loadLE16(d + ElementTriggerFrameAt + 2 * i));
        const u32 spawnerIndex = loadLE16(d + ElementTriggerSpawnerAt + 2 * i);
        const u32 elementIndex = loadLE16(d + ElementTriggerElementAt + 2 * i);
        const bool reached = signedFrames ? f >= start : static_cast<u32>(f) >= static_cast<u32>(start);
        i32& last = e->triggerFrames[i];
        f32 offset;
        if (mode == 1) {
            if (last != -1 || !reached) continue;
            last = f;
            offset = t - whole;
        } else if (mode == 2) {
            if (occasion != 2) continue;
            if (last == -1) {
                if (!reached) continue;
            } else {
                const u8* child = QsEffSpawnerDefAt(spawnerIndex);
                const i32 interval = child != nullptr ? QsEffEvalIntTrack(Track(child, SpawnerIntervalTrackAt), f) : 0;
                const i32 elapsed = f - last;
                const bool due = d[ElementTriggerArithmeticAt] != 0
                                     ? elapsed >= interval
                                     : static_cast<u32>(elapsed) >= static_cast<u32>(interval);
                if (!due) continue;
            }
            last = f;
            offset = t;
        } else if (mode == 3) {
            if (occasion != 3) continue;
            offset = t - whole;
        } else {
            offset = t;
        }
        (void)QsEffSpawn(spawnerIndex, elementIndex, 2, own->id, own->subId, e, 0, own->attachFlag, offset);
    }
}

void QsEffNodesForSpawner(u32 spawnerIndex, u32 sub, u32 runNumber, u8 repeatIndex) {
    // The chain is a tree in the file: a depth bound keeps a looping chain from running away.
    struct Walker {
        u32 owner;
        i8 tag;
        void walk(u32 index, int depth) {
            while (index != 0 && depth < 16) {
                const u8* d = QsEffSpawnerDefAt(index);
                if (d == nullptr) return;
                const u32 node = loadLE16(d + SpawnerNodeAt);
                if (d[SpawnerAttachAt] > 1 && node != 0 && QsEffFindNode(owner & 0xffff, node) == nullptr)
                    (void)QsEffNodeCreate(static_cast<i32>(node), static_cast<u16>(owner), tag);
                for (u32 k = 0; k < SpawnerChainCount; ++k)
                    walk(loadLE16(d + SpawnerChainAt + 2 * k), depth + 1);
                const u32 next = loadLE16(d + SpawnerChainNextAt);
                if (next == index) return;
                index = next;
                ++depth;
            }
        }
    };
    Walker w{(sub << 8) | (runNumber & 0xff), static_cast<i8>(repeatIndex)};
    w.walk(spawnerIndex, 0);
}

void QsEffStartCueSpawner(const QsEffCue* cue, QsEffSeqRun* run) {
    if (cue == nullptr || run == nullptr) return;
    const u16 spawnerIndex = loadLE16(cue->body);
    const u16 elementIndex = loadLE16(cue->body + 2);
    const u8 subNode = reinterpret_cast<const u8*>(cue)[20];
    if (spawnerIndex == 0 || run->time < static_cast<f32>(cue->startFrame)) return;
    i32 id = run->runNumber;
    if (subNode != 0) {
        id |= cue->subNumber << 8;
        QsEffNodesForSpawner(spawnerIndex, cue->subNumber, run->runNumber, run->repeatIndex);
    }
    const u32 life = cue->endless != 0 ? 0u : static_cast<u32>(cue->endFrame - cue->startFrame);
    (void)QsEffSpawn(spawnerIndex, elementIndex, life, id, cue->subNumber, nullptr, run->tag, subNode,
                     run->time - static_cast<f32>(cue->startFrame));
}
