#include "qs/QsEffInstance.h"

#include <cstring>

#include "nn/diag/Log.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffNode.h"
#include "qs/QsEffSound.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffView.h"

QsEffInstance* g_qsCurrentInstance = nullptr;
QsEffDefRun* g_qsCurrentDefRun = nullptr;
QsEffSeqRun* g_qsCurrentSeqRun = nullptr;

QsEffCurrent QsEffSaveCurrent() {
    return {g_qsCurrentInstance, g_qsCurrentFile, g_qsCurrentDefRun, g_qsCurrentSeqRun};
}

void QsEffRestoreCurrent(const QsEffCurrent& saved) {
    g_qsCurrentInstance = saved.instance;
    g_qsCurrentFile = saved.file;
    g_qsCurrentDefRun = saved.defRun;
    g_qsCurrentSeqRun = saved.seqRun;
}

void QsEffForgetRunsOf(const QsEffInstance& instance, QsEffCurrent& saved) {
    for (const QsEffDefRun* run : instance.defRuns) {
        if (run == nullptr) continue;
        if (run == saved.defRun) saved.defRun = nullptr;
        for (const QsEffSeqRun* s : run->runs)
            if (s != nullptr && s == saved.seqRun) saved.seqRun = nullptr;
    }
}

void QsEffMakeCurrent(QsEffInstance* instance) {
    g_qsCurrentInstance = instance;
    if (instance != nullptr) g_qsCurrentFile = instance->file;
}

namespace {

void ResetSpawnerList(QsEffInstance& i) {
    i.spawnerList.counter = 0;
    i.spawnerList.first = i.spawnerList.last = nullptr;
    for (QsEffRegistration& e : i.spawnerList.entries)
        e = {-1, 0, 0, 0};
}

// Both work on the instance made current by the caller.
void ReleaseSpawners(QsEffInstance&) {
    QsEffReleaseAllSpawners();
}
void ReleaseNodes(QsEffInstance&) {
    QsEffFreeAllNodes();
}

// Fields common to both starts (steps 4-7), with the caller's request.
void SetUp(QsEffInstance& i, const QsEffStartParams& p) {
    i.position = {0, 0, 0, 1};
    QsEffMakeCurrent(&i);
    i.nodeList.first = i.nodeList.last = nullptr;
    for (QsEffDefRun*& r : i.defRuns)
        r = nullptr;
    ResetSpawnerList(i);
    i.initialised = 1;
    i.id = p.id;
    i.targetSize = p.targetSize;
    i.targetIndex = -1;
    i.updateClass = p.updateClass;
    const u64 bytes = static_cast<u64>(p.targetSize) * p.targetCount;
    if (p.targets != nullptr && bytes > 0)
        std::memcpy(i.targets, p.targets, bytes < sizeof i.targets ? bytes : sizeof i.targets);
    i.targetCount = static_cast<u8>(p.targetCount);
    i.repeatInterval = p.repeatInterval;
    i.origin = p.origin;
    i.aimPoint = p.aimPoint;
    for (f32& s : i.drawParams.scale)
        s = 1.0f;
    for (u8& t : i.drawParams.tint)
        t = 128;
    i.phase = QsPhaseStarting;
    i.flags |= QsInstOneShot;
    i.stateFlags |= QsStateStarted;
    i.markedRun = -1;
}

QsEffListNode* NodeOfInstance(const QsEffInstance* instance) {
    for (QsEffListNode* n = g_qsList.activeHead; n != nullptr; n = n->next)
        if (n->instance == instance) return n;
    return nullptr;
}

// One update of a running instance: the nodes, then the step; the end of its runs decides
// between holding, ending and playing again.
void RunOnce(QsEffInstance& i, u8 phaseAfter, bool single) {
    QsEffPrepareView();
    QsEffUpdateNodes(1.0f);
    const bool playing = QsEffStepInstance(1.0f);
    if (!playing) {
        QsEffReleaseAllDefRuns();
        if (!single) {
            if ((i.flags & QsInstOneShot) != 0) {
                i.phase = (i.flags & QsInstHoldAtEnd) != 0 ? QsPhaseStopped : QsPhaseEnding;
            } else {
                i.targetHitMask = 0;
                i.phase = QsPhaseStarting;
            }
        }
    }
    if (single) i.phase = phaseAfter;
}

void Update(QsEffInstance& i, bool run) {
    switch (i.phase) {
    case QsPhaseRunning:
        if (!run) { // held: the nodes are recomputed with a time step of 0, nothing advances
            QsEffPrepareView();
            QsEffUpdateNodes(0.0f);
            break;
        }
        if (i.frameSkip != 0) {
            if (++i.skipCounter <= i.frameSkip) break;
            i.skipCounter = 0;
        }
        RunOnce(i, 0, false);
        break;
    case QsPhaseStarting:
        QsEffRestartDef(i.entry);
        i.phase = QsPhaseRunning;
        break;
    case QsPhaseEnding:
        if ((i.flags & QsInstHoldAtEnd) != 0) {
            i.phase = QsPhaseStopped;
        } else if (i.group == 1) {
            for (QsEffMagicSlot& s : g_qsMagic.slots)
                if (s.instance == &i) (void)QsEffReleaseSlot(s.handle);
        } else {
            if (QsEffListNode* n = NodeOfInstance(&i); n != nullptr) {
                // The node goes back to the free list; the instance is destroyed below.
                n->instance = nullptr;
                QsEffReleaseListNode(n->handle);
            }
            QsEffUnlinkInstance(&i);
            QsEffDestroyInstance(&i, true);
        }
        break;
    case QsPhaseRestartPaused:
        QsEffRestartDef(i.entry);
        i.phase = QsPhasePaused;
        break;
    case QsPhasePaused:
        if ((i.stateFlags & QsStateResumeMask) != 0) {
            i.stateFlags = static_cast<u16>(i.stateFlags - 0x10);
            i.phase = QsPhaseRunning;
        }
        break;
    case QsPhaseSingleStep:
        RunOnce(i, QsPhasePaused, true);
        break;
    default:
        break;
    }
}

} // namespace

QsEffHandle QsEffStartMagic(const QsEffStartParams& p) {
    QsEffMagicSlot* s = QsEffFindSlot(p.handle);
    if (s == nullptr || s->state.load(std::memory_order_acquire) != QsSlotReady || s->instance != nullptr) return 0;
    QsEffFile* f = s->file;
    const u32 index = s->definition + 1u;
    if (f == nullptr || f->defCount <= static_cast<i32>(s->definition) || index >= QsEffLayout::DefCount ||
        f->defs[index] == nullptr) {
        (void)QsEffReleaseSlot(s->handle);
        return 0;
    }
    QsEffInstance* i = QsEffNewInstance(f, 1, s->handle);
    if (i == nullptr) return 0;
    SetUp(*i, p);
    i->userData = s->userData;
    if (s->holdAtEnd != 0) i->flags |= QsInstHoldAtEnd;
    s->instance = i;
    s->state.store(QsSlotStarted, std::memory_order_release);
    i->entry = static_cast<u16>(index);
    i->special = s->special;
    return s->handle;
}

QsEffHandle QsEffStartList(const QsEffStartParams& p, i32 targetIndex) {
    QsEffListNode* n = QsEffFindListNode(p.handle);
    // Without the common file there is nothing for a list effect to play.
    if (n == nullptr || n->instance != nullptr || g_qsLibrary.commonFile == nullptr) return 0;
    n->state = 3;
    QsEffInstance* i = QsEffNewInstance(g_qsLibrary.commonFile, 2, n->handle);
    if (i == nullptr) return 0;
    SetUp(*i, p);
    i->targetIndex = targetIndex;
    i->userData = n->userData;
    if (n->holdAtEnd != 0) i->flags |= QsInstHoldAtEnd;
    n->instance = i;
    i->entry = static_cast<u16>(n->entry);
    return n->handle;
}

void QsEffUpdateGroup(u32 group, u32 classMask) {
    if (group < 1 || group > 6) return;
    const bool run = ((g_qsLibrary.groupRunMask >> (group - 1)) & 1) != 0;
    for (QsEffInstance* i = g_qsLibrary.groupLists[group]; i != nullptr;) {
        QsEffInstance* next = i->next;
        const void* filter = g_qsLibrary.userDataFilter;
        const bool skip = (!run && i->phase != QsPhaseRunning) ||
                          (filter != nullptr && i->userData != nullptr && i->userData != filter) ||
                          i->phase == QsPhaseDead || (i->stateFlags & QsStateDisabled) != 0 || i->updateClass > 31 ||
                          ((classMask >> i->updateClass) & 1) == 0;
        if (!skip) {
            QsEffMakeCurrent(i);
            if (nn::diag::GetLogLevel() < 2) {
                Update(*i, run);
            } else {
                const QsEffHandle h = i->handle;
                const u8 before = i->phase;
                Update(*i, run);
                // The instance may be gone (phase 3): only its handle is read again.
                const QsEffInstance* now = QsEffFindInstance(h);
                const int after = now != nullptr ? now->phase : -1;
                if (after != before) nn::diag::LogVerbose(2, "kivo: effect %08x: phase %d -> %d", h, before, after);
            }
        }
        i = next;
    }
    g_qsCurrentInstance = nullptr;
}

void QsEffSignalInstanceEnd(QsEffInstance* i) {
    QsEffHooks& h = g_qsLibrary.hooks;
    if (h.instanceDestroyed != nullptr) h.instanceDestroyed(i, 0);
    if ((i->eventFlags & 2) != 0) {
        if (h.event != nullptr) (void)h.event(35, i->eventFlags >> 3, 0);
        i->eventFlags &= 5;
    }
    if ((i->eventFlags & 1) != 0) {
        if (h.event != nullptr) (void)h.event(34, 0, 0);
        i->eventFlags &= ~1u;
    }
}

void QsEffDestroyInstance(QsEffInstance* i, bool freeIt) {
    if (i == nullptr) return;
    QsEffMakeCurrent(i);
    ReleaseSpawners(*i);
    ReleaseNodes(*i);
    QsEffReleaseAllDefRuns();
    QsEffSoundStopInstance(i, false);
    QsEffSignalInstanceEnd(i);
    if (freeIt) {
        nn::diag::LogVerbose(1, "kivo: effect %08x: released after %d frames", i->handle, i->playedFrames);
        QsEffSoundForget(i, nullptr);
        QsFree(i);
    }
    g_qsCurrentInstance = nullptr;
    g_qsCurrentDefRun = nullptr;
    g_qsCurrentSeqRun = nullptr;
}

QsEffInstance* QsEffFindInstance(QsEffHandle handle) {
    switch (QsEffHandleKind(handle)) {
    case QsEffHandleKindMagic: {
        const int state = QsEffGetState(handle);
        QsEffMagicSlot* s = QsEffFindSlot(handle);
        return state == 0 || state == 1 || s == nullptr ? nullptr : s->instance;
    }
    case QsEffHandleKindList: {
        QsEffListNode* n = QsEffFindListNode(handle);
        return n != nullptr ? n->instance : nullptr;
    }
    default:
        return nullptr;
    }
}

namespace {
bool Reset(QsEffInstance* i, u8 phase) {
    QsEffCurrent saved = QsEffSaveCurrent();
    QsEffForgetRunsOf(*i, saved);
    QsEffDestroyInstance(i, false);
    i->nodeList.first = i->nodeList.last = nullptr;
    for (QsEffDefRun*& r : i->defRuns)
        r = nullptr;
    ResetSpawnerList(*i);
    i->phase = phase;
    QsEffRestoreCurrent(saved);
    return true;
}
} // namespace

bool QsEffRestart(QsEffHandle handle) {
    QsEffInstance* i = QsEffFindInstance(handle);
    return i != nullptr && Reset(i, QsPhaseStarting);
}

bool QsEffRestartWith(QsEffHandle handle, u32 id, const void* targets, u32 targetSize, u32 targetCount,
                      const QsVec4& origin, const QsVec4& aimPoint, i32 targetIndex) {
    QsEffInstance* i = QsEffFindInstance(handle);
    if (i == nullptr) return false;
    i->id = id;
    i->origin = origin;
    i->aimPoint = aimPoint;
    i->targetCount = static_cast<u8>(targetCount);
    i->targetSize = targetSize;
    const u64 bytes = static_cast<u64>(targetSize) * targetCount;
    if (targets != nullptr && bytes > 0)
        std::memcpy(i->targets, targets, bytes < sizeof i->targets ? bytes : sizeof i->targets);
    i->targetIndex = targetIndex;
    return Reset(i, QsPhaseStarting);
}

bool QsEffKill(QsEffHandle handle) {
    QsEffInstance* i = QsEffFindInstance(handle);
    return i != nullptr && Reset(i, QsPhaseDead);
}

// Definition start and the instance step -------------------------------------------------------

void QsEffStartDef(u32 index) {
    QsEffInstance* i = g_qsCurrentInstance;
    QsEffFile* f = g_qsCurrentFile;
    if (i == nullptr || f == nullptr || index >= QsEffLayout::DefCount || f->defs[index] == nullptr) return;
    u32 slot = 0;
    while (slot < QsEffDefRunCount && i->defRuns[slot] != nullptr)
        ++slot;
    if (slot == QsEffDefRunCount) return;
    auto* run = static_cast<QsEffDefRun*>(QsCalloc(sizeof(QsEffDefRun), QsAreaEffRam));
    if (run == nullptr) return;
    QsEffDef* d = f->defs[index];
    run->def = d;
    if (d->repeat != 0 && d->loopSequence != 0) run->flags = 1;
    run->runCounter = 1;
    i->runCounter = 0;
    i->stateFlags = static_cast<u16>((i->stateFlags & ~QsStateLayerMask) | ((d->layer & 15) << QsStateLayerShift));
    const i32 c = d->intervalSource == 0 ? d->loopStart : d->intervalEnd;
    const i32 e = d->intervalSource == 0 ? d->startFrames[1] : d->loopStart;
    run->interval = c < e ? 0 : c - e;
    i->defRuns[slot] = run;
}

namespace {
void ResetAllRuns(QsEffInstance* i) {
    for (QsEffDefRun* run : i->defRuns)
        if (run != nullptr) QsEffDefRunReset(run);
}
} // namespace

void QsEffStartFirstDef() {
    QsEffInstance* i = g_qsCurrentInstance;
    QsEffFile* f = g_qsCurrentFile;
    if (i == nullptr || f == nullptr) return;
    for (u32 k = 0; k < QsEffLayout::DefCount; ++k)
        if (f->defs[k] != nullptr) {
            QsEffStartDef(k);
            break;
        }
    ResetAllRuns(i);
}

void QsEffRestartDef(u32 index) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    while (i->spawnerList.first != nullptr)
        QsEffSpawnerRelease(i->spawnerList.first);
    i->spawnerList.counter = 0;
    i->spawnerList.first = i->spawnerList.last = nullptr;
    ReleaseNodes(*i);
    i->playedFrames = 0;
    i->playedTime = 0;
    QsEffReleaseAllDefRuns();
    QsEffFile* f = g_qsCurrentFile;
    if (f != nullptr && index < QsEffLayout::DefCount && f->defs[index] != nullptr) {
        QsEffStartDef(index);
    } else if (index == 1 && f != nullptr) {
        for (u32 k = 1; k < QsEffLayout::DefCount; ++k)
            if (f->defs[k] != nullptr) {
                QsEffStartDef(k);
                break;
            }
    }
    ResetAllRuns(i);
}

void QsEffReleaseAllDefRuns() {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return;
    for (QsEffDefRun*& run : i->defRuns)
        if (run != nullptr) {
            QsEffDefRunRelease(run);
            if (g_qsCurrentDefRun == run) g_qsCurrentDefRun = nullptr;
            QsFree(run);
            run = nullptr;
        }
}

namespace {
// One fade countdown; true when the fade ends in this step. A fade of no frames, or a step
// past the frames left, ends at once instead of dividing by zero or wrapping.
bool CountDown(QsEffInstance& i, f32 dt) {
    const i32 step = static_cast<i32>(dt);
    if (i.fadeFrames <= 0 || i.fadeLeft <= step) {
        i.fadeLeft = 0;
        return true;
    }
    i.fadeLeft = static_cast<i16>(i.fadeLeft - step);
    if (i.fadeLeft == 0) return true;
    i.fadeFactor = static_cast<f32>(i.fadeLeft) / static_cast<f32>(i.fadeFrames);
    return false;
}
} // namespace

bool QsEffStepInstance(f32 dt) {
    QsEffInstance* i = g_qsCurrentInstance;
    if (i == nullptr) return false;
    if ((i->flags & QsInstFadeOthers) != 0 && CountDown(*i, dt)) {
        for (QsEffDefRun* run : i->defRuns)
            if (run != nullptr) QsEffStopOtherNumbers(run, i->markedRun, QsEffSparedSequence(run));
        i->flags &= static_cast<u8>(~QsInstFadeOthers);
    }
    if ((i->flags & QsInstFadeMarked) != 0 && CountDown(*i, dt)) {
        for (QsEffDefRun* run : i->defRuns)
            if (run != nullptr) QsEffStopRunOf(run, i->markedRun, QsEffSparedSequence(run));
        i->flags &= static_cast<u8>(~QsInstFadeMarked);
    }
    i->spawnerList.counter += 2;
    QsEffSpawner* const savedSpawner = g_qsCurrentSpawner;
    for (QsEffSpawner* s = i->spawnerList.first; s != nullptr;) {
        QsEffSpawner* next = s->next;
        g_qsCurrentSpawner = s;
        if (QsEffSpawnerUpdate(s, dt) == 0) QsEffSpawnerRelease(s);
        s = next;
    }
    g_qsCurrentSpawner = savedSpawner;
    i->playedTime += dt;
    bool hadRun = false;
    for (QsEffDefRun*& run : i->defRuns) {
        if (run == nullptr) continue;
        hadRun = true;
        if (!QsEffDefRunStep(run, dt)) {
            QsEffDefRunRelease(run);
            if (g_qsCurrentDefRun == run) g_qsCurrentDefRun = nullptr;
            QsFree(run);
            run = nullptr;
        }
    }
    i->playedFrames = static_cast<i32>(i->playedTime);
    return i->spawnerList.first != nullptr || hadRun;
}
