#include "qs/QsEffControl.h"

#include <cstring>

#include "nn/diag/Log.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffSound.h"

namespace {

// The slot's or node's fields that a set-up before the start writes.
struct Owner {
    QsEffMagicSlot* slot = nullptr;
    QsEffListNode* node = nullptr;
    QsEffInstance* instance() const {
        return slot != nullptr ? slot->instance : node != nullptr ? node->instance : nullptr;
    }
    explicit operator bool() const { return slot != nullptr || node != nullptr; }
};

Owner Find(QsEffHandle handle) {
    Owner o;
    if (QsEffHandleKind(handle) == QsEffHandleKindMagic)
        o.slot = QsEffFindSlot(handle);
    else if (QsEffHandleKind(handle) == QsEffHandleKindList)
        o.node = QsEffFindListNode(handle);
    return o;
}

void SetDisabled(QsEffInstance* i, bool disabled) {
    if (disabled)
        i->stateFlags |= QsStateDisabled;
    else
        i->stateFlags = static_cast<u16>(i->stateFlags & ~QsStateDisabled);
}

} // namespace

bool QsEffPlayEntry(QsEffInstance* i, i32 entry) {
    if (i == nullptr || entry < 0 || entry > 15) return false;
    QsEffMakeCurrent(i);
    if (i->defRuns[0] == nullptr) {
        if (i->phase == QsPhaseStarting) {
            QsEffRestartDef(i->entry);
            i->phase = QsPhaseRunning;
            if (i->defRuns[0] == nullptr) return false;
        } else {
            QsEffStartDef(i->entry);
            if (i->defRuns[0] == nullptr) return false;
            i->phase = QsPhaseRunning;
        }
    }
    QsEffDefRun* run = i->defRuns[0];
    const u8 number = run->def->entries[entry];
    QsEffSequence* sequence = number < QsEffLayout::SequenceSlots ? run->def->sequences[number] : nullptr;
    if (number == 0) return false;
    const u8 repeatIndex = g_qsCurrentSeqRun != nullptr ? g_qsCurrentSeqRun->repeatIndex : 255;
    QsEffSeqRunCreateTagged(run, sequence, static_cast<u8>(entry), repeatIndex);
    nn::diag::LogVerbose(1, "kivo: effect %08x: entry %d plays sequence %u", i->handle, entry, number);
    return true;
}

void QsEffSetUserData(QsEffHandle handle, void* userData) {
    const Owner o = Find(handle);
    if (!o) return;
    if (o.slot != nullptr) o.slot->userData = userData;
    if (o.node != nullptr) o.node->userData = userData;
    if (QsEffInstance* i = o.instance(); i != nullptr) {
        i->userData = userData;
        QsEffForEachChild(i, [userData](QsEffInstance* child) { child->userData = userData; });
    }
}

void QsEffSetCallback(QsEffHandle handle, QsEffCallback callback) {
    const Owner o = Find(handle);
    if (o.slot != nullptr) o.slot->callback = callback;
    if (o.node != nullptr) o.node->callback = callback;
}

void QsEffSetHoldAtEnd(QsEffHandle handle, bool release) {
    const Owner o = Find(handle);
    if (!o) return;
    const u8 hold = release ? 0 : 1;
    if (o.slot != nullptr) o.slot->holdAtEnd = hold;
    if (o.node != nullptr) o.node->holdAtEnd = hold;
    if (QsEffInstance* i = o.instance(); i != nullptr)
        i->flags = static_cast<u8>(hold != 0 ? i->flags | QsInstHoldAtEnd : i->flags & ~QsInstHoldAtEnd);
}

u32 QsEffSetRelative(QsEffHandle handle, bool on) {
    if (QsEffInstance* i = Find(handle).instance(); i != nullptr)
        i->flags = static_cast<u8>(on ? i->flags | QsInstRelative : i->flags & ~QsInstRelative);
    return QsEffHandleKind(handle) == QsEffHandleKindMagic ? static_cast<u32>(QsEffGetState(handle)) : handle;
}

void QsEffSetActive(QsEffHandle handle, bool active) {
    QsEffInstance* i = Find(handle).instance();
    if (i == nullptr) return;
    SetDisabled(i, !active);
    QsEffForEachChild(i, [active](QsEffInstance* child) { SetDisabled(child, !active); });
}

void QsEffStopSounds(QsEffHandle handle) {
    QsEffInstance* i = Find(handle).instance();
    if (i == nullptr) return;
    QsEffSoundStopInstance(i, true);
    i->soundsMuted = 1;
    QsEffForEachChild(i, [](QsEffInstance* child) {
        if (child->soundsMuted == 1) return;
        QsEffSoundStopInstance(child, true);
        child->soundsMuted = 1;
    });
}

void QsEffSetExternalValue(QsEffHandle handle, u64 value) {
    if (QsEffInstance* i = Find(handle).instance(); i != nullptr) i->externalValue = value;
}

bool QsEffIsBusy(const QsEffInstance* i) {
    if (i == nullptr) return false;
    for (const QsEffDefRun* run : i->defRuns) {
        if (run == nullptr) continue;
        for (const QsEffSeqRun* s : run->runs)
            if (s != nullptr) return true;
    }
    // Spawners emit nothing until the element types exist.
    return false;
}

bool QsEffHasRunTag(QsEffHandle handle, u8 tag) {
    const QsEffInstance* i = Find(handle).instance();
    if (i == nullptr) return false;
    for (const QsEffDefRun* run : i->defRuns) {
        if (run == nullptr) continue;
        for (const QsEffSeqRun* s : run->runs)
            if (s != nullptr && s->tag == tag) return true;
    }
    return false;
}

void QsEffReset(QsEffHandle handle) {
    QsEffInstance* i = Find(handle).instance();
    if (i == nullptr) return;
    QsEffCurrent saved = QsEffSaveCurrent();
    QsEffForgetRunsOf(*i, saved);
    QsEffMakeCurrent(i);
    QsEffReleaseAllDefRuns();
    QsEffRestoreCurrent(saved);
    i->phase = QsPhaseStarting;
}

void QsEffSetIntValue(QsEffHandle handle, i32 value) {
    QsEffSetExternalValue(handle, static_cast<u64>(static_cast<u32>(value)));
}

namespace {

QsEffTexture* FindTexture(QsEffHandle handle, const char* name) {
    const Owner o = Find(handle);
    const QsEffInstance* i = o.instance();
    QsEffFile* file = i != nullptr ? i->file : o.slot != nullptr ? o.slot->file : nullptr;
    if (file == nullptr || name == nullptr) return nullptr;
    for (QsEffResource* r = file->resources.head; r != nullptr; r = r->next) {
        if (r->kind != 'R') continue;
        auto* t = static_cast<QsEffTexture*>(r);
        if (std::strncmp(t->name, name, sizeof t->name) == 0) return t;
    }
    return nullptr;
}

} // namespace

bool QsEffShareTexture(QsEffHandle target, const char* targetName, QsEffHandle source, const char* sourceName) {
    QsEffTexture* to = FindTexture(target, targetName);
    const QsEffTexture* from = FindTexture(source, sourceName);
    if (to == nullptr || from == nullptr) return false;
    to->texture = from->texture;
    return true;
}
