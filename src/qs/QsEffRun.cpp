// Definition runs, sequence runs and the commands of command-list cues.
#include <cstring>

#include "ks/util/LittleEndian.h"
#include "qs/QsEffControl.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffSound.h"
#include "qs/QsEffSpawner.h"

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

QsEffSequence* SequenceOf(const QsEffDef* d, u8 number) {
    return d != nullptr && number != 0 && number < QsEffLayout::SequenceSlots ? d->sequences[number] : nullptr;
}

u8 TargetIndexByte(const QsEffInstance* i) {
    return i != nullptr ? static_cast<u8>(i->targetIndex) : 255;
}

bool AnyRun(const QsEffDefRun* run) {
    for (const QsEffSeqRun* s : run->runs)
        if (s != nullptr) return true;
    return false;
}

// Freeing a sequence run: its children by kind, then the record.
void FreeSeqRun(QsEffDefRun* run, u32 place) {
    QsEffSeqRun* s = run->runs[place];
    if (s == nullptr) return;
    QsEffReleaseChildren(s);
    if (g_qsCurrentSeqRun == s) g_qsCurrentSeqRun = nullptr;
    QsEffSoundForget(nullptr, s);
    QsFree(s);
    run->runs[place] = nullptr;
}

// The run number of a spawner is the low byte of its id.
bool OfRun(const QsEffSpawner* s, u32 runNumber) {
    return (static_cast<u32>(s->id) & 0xffu) == (runNumber & 0xffu);
}

template <class Pred> void DestroySpawners(Pred&& pred) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffSpawner* s = i->spawnerList.first; s != nullptr;) {
        QsEffSpawner* next = s->next;
        if (pred(s)) QsEffSpawnerRelease(s);
        s = next;
    }
}

template <class Pred> void EndSpawners(Pred&& pred) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffSpawner* s = i->spawnerList.first; s != nullptr; s = s->next)
        if (pred(s)) s->stopped = 1;
}

// Releases the live elements of a spawner, after their end triggers when asked.
void ReleaseElements(QsEffSpawner* s, bool endTriggers) {
    while (s->liveHead != nullptr) {
        QsEffElement* e = s->liveHead;
        if (endTriggers) QsEffTriggerChildSpawners(3, e);
        QsEffElementRelease(e, s);
    }
}

// The nodes of a dead sequence run go unless a registration still holds them; the last
// spawner of a registration whose release was requested frees them instead.
void ReleaseRunNodes(const QsEffSeqRun* s) {
    const i8 tag = static_cast<i8>(s->repeatIndex);
    if (QsEffRegistered(s->runNumber, tag)) {
        if (QsEffRequestRegistrationRelease(s->runNumber, tag) != 0) return;
    }
    QsEffFreeNodesOf(s->runNumber, tag);
}

// Frees the nodes whose run-number byte is neither this run's nor the instance's runCounter.
void FreeOtherRunNodes(u32 runNumber) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffNode* n = i->nodeList.first; n != nullptr;) {
        QsEffNode* next = n->next;
        const u32 b = n->ownerId & 0xffu;
        if (b != (runNumber & 0xffu) && b != (static_cast<u32>(i->runCounter) & 0xffu)) QsEffFreeNode(n);
        n = next;
    }
}

bool CueHit(const QsEffCue* cue, const QsEffSeqRun* s) {
    const QsEffInstance* inst = g_qsCurrentInstance;
    return cue->hitCondition == 0 ||
           (s->repeatIndex < 32 && inst != nullptr && ((inst->targetHitMask >> s->repeatIndex) & 1) != 0);
}

// The next loop repeat index; false when the search ran round to the target count.
bool NextRepeatIndex(QsEffDefRun* run, u8* out) {
    const QsEffInstance* inst = g_qsCurrentInstance;
    const i32 targetCount = inst->targetCount;
    i8 i = run->step;
    for (;;) {
        // Negative indices are never taken: past 127 the search wraps round to 0.
        const bool take = inst->childMode != 0 ? (i < 0 ? 0 : i) < g_qsDrawParams.repeatLimit
                                               : i >= 0 && targetCount != 0 && i <= targetCount;
        if (take) {
            *out = static_cast<u8>(i);
            return true;
        }
        i = static_cast<i8>(static_cast<u8>(i) + 1);
        run->step = i;
        if (i == targetCount) return false;
    }
}

void StartLoop(QsEffDefRun* run) {
    QsEffSequence* loop = SequenceOf(run->def, run->def->loopSequence);
    if (loop == nullptr) return;
    u8 index;
    if (!NextRepeatIndex(run, &index)) return;
    QsEffSeqRunCreate(run, loop, index);
    ++run->step;
    if (g_qsCurrentInstance->repeatInterval > 0) run->interval = g_qsCurrentInstance->repeatInterval;
}

void StartStartSequence(QsEffDefRun* run, u32 k) {
    QsEffSeqRunCreate(run, SequenceOf(run->def, run->def->startSequences[k]), TargetIndexByte(g_qsCurrentInstance));
    if (k == 1) g_qsCurrentInstance->runCounter = run->runCounter - 1;
}

// Runs a routine on another instance with every current pointer saved around it.
template <class Fn> void OnChild(QsEffHandle handle, Fn&& fn) {
    QsEffInstance* child = QsEffFindInstance(handle);
    if (child == nullptr) return;
    const QsEffCurrent saved = QsEffSaveCurrent();
    QsEffMakeCurrent(child);
    fn(child);
    QsEffRestoreCurrent(saved);
}

} // namespace

QsEffSequence* QsEffSparedSequence(const QsEffDefRun* run) {
    if (run == nullptr || run->def == nullptr || run->def->startEntryFlag == 0) return nullptr;
    return SequenceOf(run->def, run->def->entries[15]);
}

// Creation and the steps --------------------------------------------------------------------------

void QsEffSeqRunCreate(QsEffDefRun* run, QsEffSequence* sequence, u8 repeatIndex) {
    QsEffSeqRunCreateTagged(run, sequence, 0, repeatIndex);
}

void QsEffSeqRunCreateTagged(QsEffDefRun* run, QsEffSequence* sequence, u8 tag, u8 repeatIndex) {
    g_qsCurrentDefRun = run;
    if (run == nullptr || sequence == nullptr) return;
    u32 place = 0;
    while (place < QsEffSeqRunCount && run->runs[place] != nullptr)
        ++place;
    if (place == QsEffSeqRunCount) {
        ++run->runCounter;
        return;
    }
    auto* s = static_cast<QsEffSeqRun*>(QsCalloc(sizeof(QsEffSeqRun), QsAreaEffRam));
    if (s == nullptr) {
        ++run->runCounter;
        return;
    }
    s->sequence = sequence;
    s->runNumber = static_cast<u16>(static_cast<u8>(run->runCounter));
    s->repeatIndex = repeatIndex;
    s->tag = tag;
    run->runs[place] = s;
    if (!QsEffSeqRunStart(s, place) && run->runs[place] == s) FreeSeqRun(run, place);
    ++run->runCounter;
}

bool QsEffSeqRunStart(QsEffSeqRun* s, u32 place) {
    QsEffDefRun* run = g_qsCurrentDefRun;
    g_qsCurrentSeqRun = s;
    s->lastFrame = 0;
    s->time = 0;
    const QsEffSequence& q = *s->sequence;
    if (q.mode == 1) {
        const u32 n = q.nodeCount < sizeof q.data ? q.nodeCount : sizeof q.data;
        for (u32 k = 0; k < n; ++k)
            if (QsEffFindNode(s->runNumber, q.data[k]) == nullptr)
                (void)QsEffNodeCreate(q.data[k], s->runNumber, static_cast<i8>(s->repeatIndex));
    }
    const u32 count = QsEffSequenceCueCount(q);
    if (count == 1) return true;
    for (u32 k = 1; k < count; ++k) {
        const QsEffCue* cue = q.cues[k];
        if (cue == nullptr || cue->kind != 2 || cue->enabled == 0) continue;
        (void)QsEffRunCommands(cue, s->runNumber, 0.0f);
        if (run == nullptr || run->runs[place] != s) return false;
        g_qsCurrentSeqRun = s;
    }
    for (u32 k = 1; k < count; ++k) {
        const QsEffCue* cue = q.cues[k];
        if (cue == nullptr || cue->kind != 1 || cue->enabled == 0 || !CueHit(cue, s)) continue;
        const u16 spawner = loadLE16(cue->body);
        if (spawner == 0 || QsEffSpawnerDefAt(spawner) == nullptr) continue;
        const u8 subNode = reinterpret_cast<const u8*>(cue)[20];
        if (q.mode == 0 && subNode == 0) QsEffNodesForSpawner(spawner, 0, s->runNumber, s->repeatIndex);
        if (cue->startFrame != 0) continue;
        QsEffStartCueSpawner(cue, s);
        g_qsCurrentSeqRun = s;
    }
    return true;
}

bool QsEffSeqRunStep(QsEffSeqRun* s, u32 place, f32 dt) {
    QsEffDefRun* run = g_qsCurrentDefRun;
    g_qsCurrentSeqRun = s;
    s->time += dt;
    bool alive = false;
    u32 kept = 0;
    for (u32 k = 0; k < s->childCount && k < QsEffChildCount; ++k) {
        const QsEffHandle h = s->children[k];
        if (QsEffHandleKind(h) == QsEffHandleKindList && QsEffFindListNode(h) == nullptr) continue;
        s->children[kept++] = h;
        const int code = QsEffHandleKind(h) == QsEffHandleKindMagic ? QsEffGetState(h) : QsEffGetListState(h);
        if (code != 0 && code != 5) alive = true;
    }
    for (u32 k = kept; k < s->childCount && k < QsEffChildCount; ++k)
        s->children[k] = 0;
    s->childCount = static_cast<u8>(kept);
    if (QsEffSoundRunHasRecord(s)) alive = true;
    const u32 count = QsEffSequenceCueCount(*s->sequence);
    if (count >= 2) {
        for (u32 k = 1; k < count; ++k) {
            const QsEffCue* cue = s->sequence->cues[k];
            if (cue == nullptr) continue;
            if (cue->endless != 0) alive = true;
            if (cue->kind == 2 && cue->enabled != 0 && s->time <= static_cast<f32>(cue->endFrame) + 1.0f) {
                alive = true;
                if (s->time >= static_cast<f32>(cue->startFrame)) {
                    (void)QsEffRunCommands(cue, s->runNumber, s->time);
                    if (run == nullptr || run->runs[place] != s) return false;
                    g_qsCurrentSeqRun = s;
                }
            }
        }
        for (u32 k = 1; k < count; ++k) {
            const QsEffCue* cue = s->sequence->cues[k];
            if (cue == nullptr || cue->enabled == 0) continue;
            if (s->time < static_cast<f32>(cue->endFrame)) alive = true;
            // A spawner cue waiting for its start frame keeps the run and spawns once reached.
            if (cue->kind == 1 && CueHit(cue, s) && cue->startFrame > static_cast<i32>(s->lastFrame)) {
                QsEffStartCueSpawner(cue, s);
                g_qsCurrentSeqRun = s;
                alive = true;
            }
        }
    }
    s->lastFrame = static_cast<u16>(static_cast<i32>(s->time));
    return alive;
}

void QsEffDefRunReset(QsEffDefRun* run) {
    QsEffInstance* inst = g_qsCurrentInstance;
    g_qsCurrentDefRun = run;
    if (run == nullptr || inst == nullptr) return;
    run->time = 0;
    run->lastFrame = 0;
    run->step = 0;
    inst->runCounter = 0;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        FreeSeqRun(run, p);
    const QsEffDef* d = run->def;
    for (u32 k = 0; k < 7; ++k)
        if (d->startSequences[k] != 0 && d->startFrames[k] == 0) StartStartSequence(run, k);
    if (inst->targetCount == 0 && d->startEntryFlag != 0) {
        const QsEffCurrent saved = QsEffSaveCurrent();
        (void)QsEffPlayEntry(inst, 15);
        QsEffRestoreCurrent(saved);
    }
    if ((run->flags & 1) != 0 && d->loopStart == 0 && d->loopSequence != 0) StartLoop(run);
}

bool QsEffDefRunStep(QsEffDefRun* run, f32 dt) {
    QsEffInstance* inst = g_qsCurrentInstance;
    g_qsCurrentDefRun = run;
    if (run == nullptr || inst == nullptr) return false;
    run->time += dt;
    const QsEffDef* d = run->def;
    const u8 layer = d->layer & 15;
    if (layer < 8) g_qsLibrary.frameLayers = static_cast<u8>(g_qsLibrary.frameLayers | (1u << layer));
    u32 pending = 0;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p) {
        QsEffSeqRun* s = run->runs[p];
        if (s == nullptr) continue;
        if (QsEffSeqRunStep(s, p, dt)) {
            pending |= 1;
        } else {
            if (run->runs[p] == s) ReleaseRunNodes(s);
            FreeSeqRun(run, p);
        }
        g_qsCurrentDefRun = run;
    }
    const i32 now = static_cast<i32>(run->time);
    if ((inst->stateFlags & QsStateStartsSuspended) == 0) {
        for (u32 k = 0; k < 7; ++k) {
            if (d->startSequences[k] == 0 || d->startFrames[k] <= run->lastFrame) continue;
            if (now < d->startFrames[k]) {
                pending |= 2;
            } else {
                StartStartSequence(run, k);
                pending |= 1;
            }
        }
        if ((run->flags & 2) != 0) {
            if (!AnyRun(run) && pending == 0) return false;
        } else if (inst->targetCount != 0 && (pending != 0 || (run->flags & 1) != 0) &&
                   (pending > 1 || d->stopAfterLastTarget == 0 || run->step != inst->targetCount)) {
            bool start = true;
            if (run->step != 0) {
                run->accumulator += static_cast<i32>(dt);
                if (run->accumulator < run->interval)
                    start = false;
                else
                    run->accumulator -= run->interval;
            } else if ((run->flags & 1) == 0 || run->lastFrame >= d->loopStart || now < d->loopStart) {
                start = false;
            }
            if (start) StartLoop(run);
        } else if (!AnyRun(run) && inst->spawnerList.first == nullptr) {
            if (QsEffSequence* end = SequenceOf(d, d->endSequence); end != nullptr) {
                QsEffSeqRunCreate(run, end, 255);
                run->flags |= 2;
            } else if (pending == 0) {
                return false;
            }
        }
    }
    run->lastFrame = static_cast<i32>(run->time);
    return true;
}

void QsEffDefRunRelease(QsEffDefRun* run) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        FreeSeqRun(run, p);
}

// Stop operations: the sequence runs, then the spawners of the same runs.

void QsEffReleaseChildren(QsEffSeqRun* s) {
    if (s == nullptr) return;
    const u32 n = s->childCount < QsEffChildCount ? s->childCount : QsEffChildCount;
    QsEffHandle children[QsEffChildCount];
    std::memcpy(children, s->children, n * sizeof(QsEffHandle));
    s->childCount = 0;
    std::memset(s->children, 0, sizeof s->children);
    const QsEffCurrent saved = QsEffSaveCurrent();
    for (u32 k = 0; k < n; ++k)
        QsEffRelease(children[k]);
    QsEffRestoreCurrent(saved);
}

void QsEffStopRun(QsEffDefRun* run, QsEffSeqRun* seqRun) {
    if (run == nullptr || seqRun == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        if (run->runs[p] == seqRun) {
            const u32 number = seqRun->runNumber;
            FreeSeqRun(run, p);
            DestroySpawners([number](const QsEffSpawner* s) { return OfRun(s, number); });
            return;
        }
}

void QsEffStopRunOf(QsEffDefRun* run, i32 runNumber, const QsEffSequence* sequence) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p) {
        const QsEffSeqRun* s = run->runs[p];
        if (s == nullptr || (sequence != nullptr && s->sequence == sequence) || s->runNumber != runNumber) continue;
        FreeSeqRun(run, p);
        break;
    }
    DestroySpawners([runNumber](const QsEffSpawner* s) { return OfRun(s, static_cast<u32>(runNumber)); });
}

void QsEffStopOthers(QsEffDefRun* run, QsEffSeqRun* seqRun, const QsEffSequence* sequence) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p) {
        const QsEffSeqRun* s = run->runs[p];
        if (s == nullptr || s == seqRun || (sequence != nullptr && s->sequence == sequence)) continue;
        FreeSeqRun(run, p);
    }
    if (seqRun == nullptr) return;
    const u32 number = seqRun->runNumber;
    DestroySpawners([number](const QsEffSpawner* s) { return !OfRun(s, number); });
}

void QsEffStopOtherNumbers(QsEffDefRun* run, i32 runNumber, const QsEffSequence* sequence) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p) {
        const QsEffSeqRun* s = run->runs[p];
        if (s == nullptr || s->runNumber == runNumber || (sequence != nullptr && s->sequence == sequence)) continue;
        FreeSeqRun(run, p);
    }
    DestroySpawners([runNumber](const QsEffSpawner* s) { return !OfRun(s, static_cast<u32>(runNumber)); });
}

void QsEffStopTagged(QsEffDefRun* run, u8 tag) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        if (run->runs[p] != nullptr && run->runs[p]->tag == tag) FreeSeqRun(run, p);
    DestroySpawners([tag](const QsEffSpawner* s) { return s->runTag == tag; });
}

void QsEffStopAll(QsEffDefRun* run, bool endElements) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        FreeSeqRun(run, p);
    EndSpawners([](const QsEffSpawner*) { return true; });
    if (!endElements || g_qsCurrentInstance == nullptr) return;
    for (QsEffSpawner* s = g_qsCurrentInstance->spawnerList.first; s != nullptr; s = s->next)
        if (s->elementDef != nullptr) ReleaseElements(s, false);
}

void QsEffStopAllBut(QsEffDefRun* run, QsEffSeqRun* seqRun) {
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p) {
        const QsEffSeqRun* s = run->runs[p];
        if (s != nullptr && s != seqRun) FreeSeqRun(run, p);
    }
    if (seqRun == nullptr) return;
    const u32 number = seqRun->runNumber;
    EndSpawners([number](const QsEffSpawner* s) { return !OfRun(s, number); });
}

void QsEffStopOrFade(QsEffDefRun* run, i32 frames) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (frames > 1 && i != nullptr) {
        i->flags = static_cast<u8>((i->flags | QsInstFadeOthers) & ~QsInstFadeMarked);
        i->markedRun = -1;
        i->fadeFrames = i->fadeLeft = static_cast<i16>(frames);
        i->fadeFactor = 1.0f;
        return;
    }
    if (run == nullptr) return;
    for (u32 p = 0; p < QsEffSeqRunCount; ++p)
        if (run->runs[p] != nullptr) QsEffStopRun(run, run->runs[p]);
}

void QsEffStopChildren(QsEffSeqRun* s) {
    if (s == nullptr) return;
    for (u32 k = 0; k < s->childCount && k < QsEffChildCount; ++k) {
        if (QsEffHandleKind(s->children[k]) != QsEffHandleKindList) continue;
        if (QsEffFindListNode(s->children[k]) == nullptr) {
            s->children[k] = 0;
            continue;
        }
        OnChild(s->children[k], [](QsEffInstance* child) {
            for (QsEffDefRun* r : child->defRuns)
                if (r != nullptr) QsEffStopAll(r, false);
        });
    }
}

void QsEffFadeChildren(QsEffSeqRun* s, i32 frames) {
    if (s == nullptr) return;
    for (u32 k = 0; k < s->childCount && k < QsEffChildCount; ++k) {
        if (QsEffHandleKind(s->children[k]) != QsEffHandleKindList) continue;
        OnChild(s->children[k], [frames](QsEffInstance* child) {
            for (QsEffDefRun* r : child->defRuns)
                if (r != nullptr) QsEffStopOrFade(r, frames);
        });
    }
}

// Commands -------------------------------------------------------------------------------------------

namespace {

enum class Which { This, All, Others };

template <class Fn> void ForRuns(QsEffDefRun* run, const QsEffSeqRun* self, Which which, Fn&& fn) {
    for (QsEffSeqRun* s : run->runs) {
        if (s == nullptr) continue;
        if ((which == Which::This && s != self) || (which == Which::Others && s == self)) continue;
        fn(s);
    }
}

bool Present(const QsEffDefRun* run, const QsEffSeqRun* s) {
    for (const QsEffSeqRun* r : run->runs)
        if (r == s) return true;
    return false;
}

void StartRunFade(QsEffInstance* i, u32 frames, u32 runNumber, u8 bitOn, u8 bitOff) {
    i->flags = static_cast<u8>((i->flags | bitOn) & ~bitOff);
    i->fadeFrames = i->fadeLeft = static_cast<i16>(frames);
    i->fadeFactor = 1.0f;
    i->markedRun = static_cast<i32>(runNumber);
}

void CallCallback(const QsEffInstance* i, u32 value) {
    if (QsEffMagicSlot* s = QsEffFindSlot(i->handle); s != nullptr) {
        if (s->callback != nullptr) s->callback(i->handle, static_cast<i32>(value), s->userData);
    } else if (QsEffListNode* n = QsEffFindListNode(i->handle); n != nullptr) {
        if (n->callback != nullptr) n->callback(i->handle, static_cast<i32>(value), n->userData);
    }
}

} // namespace

bool QsEffRunCommands(const QsEffCue* cue, u32 runNumber, f32 time) {
    QsEffInstance* inst = g_qsCurrentInstance;
    QsEffDefRun* run = g_qsCurrentDefRun;
    QsEffSeqRun* self = g_qsCurrentSeqRun;
    if (cue == nullptr || inst == nullptr || run == nullptr || self == nullptr) return true;
    const u8* bytes = reinterpret_cast<const u8*>(cue);
    const u32 count = bytes[16] < 16 ? bytes[16] : 16;
    const i32 f = static_cast<i32>(time);
    const u32 index = self->repeatIndex == 255 ? 0 : self->repeatIndex;
    QsEffHooks& h = g_qsLibrary.hooks;
    for (u32 k = 0; k < count; ++k) {
        const u8* c = bytes + 20 + 20 * k;
        const u8 type = c[0];
        const i32 frame = loadLE16(c + 2);
        const u32 v1 = loadLE32(c + 4), v2 = loadLE32(c + 8), v3 = loadLE32(c + 12);
        const u8 extra = c[17];
        if (frame > f) break;
        if (frame < f) continue;
        if (c[16] == 1 && static_cast<i32>(inst->targetCount) - 1 != static_cast<i8>(self->repeatIndex)) continue;
        bool endsList = false;
        switch (type) {
        case 1:
            if (index < inst->targetCount && h.targetHit != nullptr) h.targetHit(inst->id, static_cast<i32>(index));
            break;
        case 2:
            if (inst != nullptr)
                for (QsEffNode* n = inst->nodeList.first; n != nullptr; n = n->next) {
                    if ((n->ownerId & 0xffu) != (runNumber & 0xffu)) continue;
                    n->time = 0;
                    n->frame = 0;
                    n->flags &= static_cast<u8>(~QsNodeUpdated);
                    (void)QsEffNodeUpdate(n, 0.0f);
                }
            break;
        case 3:
            QsEffStopAll(run, true);
            FreeOtherRunNodes(runNumber);
            break;
        case 4:
            DestroySpawners([runNumber](const QsEffSpawner* s) { return OfRun(s, runNumber); });
            break;
        case 5:
            QsEffStopAll(run, false);
            break;
        case 6:
            QsEffStopAllBut(run, self);
            break;
        case 7:
            QsEffStopOthers(run, self, nullptr);
            FreeOtherRunNodes(runNumber);
            break;
        case 9:
        case 10:
            for (const u32 number : {v1, v2, v3}) {
                if (number == 0) continue;
                for (QsEffSpawner* s = inst->spawnerList.first; s != nullptr; s = s->next)
                    if (s->elementDef != nullptr && loadLE16(s->elementDef + QsEffLayout::ElementIndexAt) == number)
                        ReleaseElements(s, type == 10);
            }
            break;
        case 27:
            QsEffStopAll(run, false);
            FreeOtherRunNodes(runNumber);
            for (QsEffSpawner* s = inst->spawnerList.first; s != nullptr; s = s->next)
                if (s->elementDef != nullptr) ReleaseElements(s, false);
            break;
        case 8:
            QsEffStopTagged(run, static_cast<u8>(v1));
            break;
        case 11:
            if (v1 > 1)
                StartRunFade(inst, v1, runNumber, QsInstFadeMarked, QsInstFadeOthers);
            else
                QsEffStopRun(run, self);
            break;
        case 12:
            if (v1 > 1)
                StartRunFade(inst, v1, runNumber, QsInstFadeOthers, QsInstFadeMarked);
            else
                QsEffStopOthers(run, self, QsEffSparedSequence(run));
            break;
        case 13:
            if (h.spawnChild != nullptr) {
                const QsEffCurrent saved = QsEffSaveCurrent();
                h.spawnChild(self, v1, v2, v3);
                QsEffRestoreCurrent(saved);
            }
            break;
        case 14:
            QsEffReleaseChildren(self);
            break;
        case 15:
        case 16:
            ForRuns(run, self, type == 15 ? Which::All : Which::Others,
                    [](QsEffSeqRun* s) { QsEffReleaseChildren(s); });
            endsList = true;
            break;
        case 17:
            QsEffStopChildren(self);
            break;
        case 18:
        case 19:
            ForRuns(run, self, type == 18 ? Which::All : Which::Others, [](QsEffSeqRun* s) { QsEffStopChildren(s); });
            endsList = true;
            break;
        case 20:
            QsEffFadeChildren(self, static_cast<i32>(v1));
            break;
        case 21:
        case 22:
            ForRuns(run, self, type == 21 ? Which::All : Which::Others,
                    [v1](QsEffSeqRun* s) { QsEffFadeChildren(s, static_cast<i32>(v1)); });
            endsList = true;
            break;
        case 23: {
            QsVec4 p{0, 0, 0, 1};
            const u8 mode = static_cast<u8>(v2);
            if (mode == 2 && h.targetPosition != nullptr)
                (void)h.targetPosition(&p, static_cast<i32>(index), 0);
            else if (mode == 1 && h.unitPosition != nullptr)
                (void)h.unitPosition(&p, static_cast<i32>(inst->id), 0);
            else if (mode == 0)
                p = inst->origin;
            if (h.positionNotice != nullptr) h.positionNotice(inst->handle, &p, v1);
            break;
        }
        case 24:
            if (v1 == 2) {
                if (h.unitsHidden != nullptr) h.unitsHidden(24);
            } else if (v1 == 1) {
                if (h.unitsShown != nullptr) h.unitsShown(24);
            } else if (index < inst->targetCount && h.targetFlag != nullptr) {
                h.targetFlag(static_cast<i32>(index));
            }
            break;
        case 25:
            if (h.darken != nullptr) h.darken(static_cast<i32>(v1));
            break;
        case 26:
            if (h.brighten != nullptr) h.brighten(static_cast<i32>(v1));
            break;
        case 28:
            CallCallback(inst, v1);
            break;
        case 29:
            if (inst->soundsMuted != 1) QsEffSoundPlay(static_cast<i32>(v1), inst, self, extra, v2);
            break;
        case 30:
            if (inst->soundsMuted != 1) QsEffSoundStopRun(self, static_cast<i32>(v1), extra);
            break;
        case 33:
            inst->eventFlags |= 1;
            if (h.event != nullptr) (void)h.event(33, v1, v2);
            break;
        case 34:
            inst->eventFlags &= ~1u;
            if (h.event != nullptr) (void)h.event(34, 0, 0);
            break;
        case 35:
            if (h.event != nullptr) (void)h.event(35, inst->eventFlags >> 3, 0);
            inst->eventFlags &= 5;
            break;
        case 36: {
            const u32 r = h.event != nullptr ? h.event(36, 0, 0) : 0;
            inst->eventFlags |= (r << 3) | 2;
            break;
        }
        case 37:
            if (inst->soundsMuted != 1) QsEffSoundStopOthers(inst, self, static_cast<i32>(v1));
            break;
        default:
            // 31, 32 and unknown types do nothing.
            break;
        }
        if (!Present(run, self)) return true;
        g_qsCurrentSeqRun = self;
        if (endsList) break;
    }
    return true;
}
