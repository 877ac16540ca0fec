#pragma once
// The operations through which the game steers effects by handle. Each does nothing (or
// answers 0) for handle 0, a kind other than 1 and 2, a stale handle or a missing instance,
// except where it says that the slot or node is written before the start.
#include "common/Types.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"

// Runs the row of a control record's body (`length` bytes); returns the bytes it consumed,
// never more than `length`. A row that runs past the end is malformed and consumes it all.
u64 QsEffControlRecord(const u8* body, u64 length);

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
// Stops the running instance: its definition runs go, the instance stays to be started again.
void QsEffReset(QsEffHandle handle);
// An integer the effect's commands can read: the instance's external value.
void QsEffSetIntValue(QsEffHandle handle, i32 value);
// The texture resource named `targetName` of the target's file shares the texture of the
// source's resource `sourceName`; the target's old texture goes with its last reference.
// False (nothing changed) when either effect or either resource is missing.
bool QsEffShareTexture(QsEffHandle target, const char* targetName, QsEffHandle source, const char* sourceName);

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
