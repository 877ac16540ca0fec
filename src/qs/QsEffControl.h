#pragma once
// The operations through which the game steers effects by handle. Each does nothing (or
// answers 0) for handle 0, a kind other than 1 and 2, a stale handle or a missing instance,
// except where it says that the slot or node is written before the start.
#include "common/Types.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"

// Plays entry 1-15 of the instance's first definition run; false when nothing started.
bool QsEffPlayEntry(QsEffInstance* instance, i32 entry);
void QsEffSetUserData(QsEffHandle handle, void* userData);
void QsEffSetCallback(QsEffHandle handle, QsEffCallback callback);
// hold = !release, kept by the slot or node for a later start.
void QsEffSetHoldAtEnd(QsEffHandle handle, bool release);
// The state code for a magic handle, else the handle.
u32 QsEffSetRelative(QsEffHandle handle, bool on);
void QsEffSetActive(QsEffHandle handle, bool active);
// Silences and stops the sounds of the effect and of its children; they play no more.
void QsEffStopSounds(QsEffHandle handle);
void QsEffSetExternalValue(QsEffHandle handle, u64 value);
bool QsEffIsBusy(const QsEffInstance* instance);
bool QsEffHasRunTag(QsEffHandle handle, u8 tag);

// Names that other parts of the game use for the same operations.
inline void QsEffSetVisible(QsEffHandle handle, bool release) {
    QsEffSetHoldAtEnd(handle, release);
}
inline void QsEffStop(QsEffHandle handle) {
    QsEffStopSounds(handle);
}

// Calls fn(child instance) for the instance of every child effect of every sequence run.
template <class Fn> void QsEffForEachChild(const QsEffInstance* instance, Fn&& fn) {
    if (instance == nullptr) return;
    for (QsEffDefRun* run : instance->defRuns) {
        if (run == nullptr) continue;
        for (QsEffSeqRun* seq : run->runs) {
            if (seq == nullptr) continue;
            for (u32 k = 0; k < seq->childCount && k < QsEffChildCount; ++k)
                if (QsEffInstance* child = QsEffFindInstance(seq->children[k]); child != nullptr) fn(child);
        }
    }
}
