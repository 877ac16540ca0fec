#pragma once
// The sounds that effects play: one record per sound, so that the sound stops with its run or
// instance and keeps its sequence run alive while it plays. Sounds play through the game's
// sound-effect call and stop through the sound engine.
#include "common/Types.h"
#include "qs/QsEffInstance.h"

constexpr u32 QsEffSoundRecordCount = 32;

struct QsEffSoundRecord {
    i32 soundId; // the id that was played (after the file's bank mapping)
    QsEffSoundRecord* prev;
    QsEffSoundRecord* next;
    QsEffInstance* instance;
    QsEffSeqRun* run;
    u32 group;
    i32 sound; // the play id; -1 once stopped
};

struct QsEffSoundList {
    QsEffSoundRecord records[QsEffSoundRecordCount];
    QsEffSoundRecord* activeFirst;
    QsEffSoundRecord* activeLast;
    i32 activeCount;
    QsEffSoundRecord* freeFirst;
    QsEffSoundRecord* freeLast;
    i32 freeCount;
};

extern QsEffSoundList g_qsSounds;

// All 32 records free, in storage order.
void QsEffSoundInit();
// The id a sound plays under: the first entry of the file's sound-bank table whose bank id is
// `id` gives its bank's handle, unless that bank failed to load (handle -1).
i32 QsEffSoundMapId(const QsEffFile* file, i32 id);
void QsEffSoundPlay(i32 id, QsEffInstance* instance, QsEffSeqRun* run, u32 group, u32 volumePercent);
void QsEffSoundStopRun(const QsEffSeqRun* run, i32 frames, u32 group);
// The sounds of the instance's other runs.
void QsEffSoundStopOthers(const QsEffInstance* instance, const QsEffSeqRun* run, i32 frames);
// Stops the instance's known sounds with the default fade; with `silenceFirst` their volume
// goes to 0 first.
void QsEffSoundStopInstance(const QsEffInstance* instance, bool silenceFirst);
// Returns the records whose sound has finished or is no longer known to the free list.
void QsEffSoundSweep();
void QsEffSoundStopAll();
// A freed run or instance leaves its records: a later run or instance at the same address must
// not take them for its own.
void QsEffSoundForget(const QsEffInstance* instance, const QsEffSeqRun* run);
// True while a record of the run is on the active list.
bool QsEffSoundRunHasRecord(const QsEffSeqRun* run);
// The fade of a stop over `frames` frames, in engine seconds.
f32 QsEffSoundFadeSeconds(i32 frames);
