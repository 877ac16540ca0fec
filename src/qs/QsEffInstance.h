#pragma once
// The running effect: its record, the definition runs and sequence runs that play its
// definition, and the library's current pointers that the routines working on an instance read.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

struct QsEffDef;
struct QsEffSequence;
struct QsEffCue;
struct QsEffSpawner;
struct QsEffNode;
struct QsEffSeqRun;

constexpr u32 QsEffDefRunCount = 16;
constexpr u32 QsEffSeqRunCount = 16;
constexpr u32 QsEffChildCount = 32;

// Written by control records; the draw parameters of the instance.
struct QsEffDrawParams {
    f32 rotation[4]; // two rotation pairs, radians
    f32 scalePairs[4];
    f32 scale[3];   // 1.0 at creation
    u8 tint[4];     // R G B A, 128 at creation
};

struct QsEffNodeList {
    QsEffNode* first;
    QsEffNode* last;
};

// One registration: the spawners of one (id, target index); used entries packed at the front.
struct QsEffRegistration {
    i32 id; // -1 free
    i8 targetIndex;
    u8 flags; // bit 0 release requested
    i16 count;
};

struct QsEffSpawnerList {
    i32 counter; // the pass stamp: raised by 2 before every spawner pass
    QsEffSpawner* first;
    QsEffSpawner* last;
    QsEffRegistration entries[32];
};

enum QsEffInstanceFlags : u8 {
    QsInstOneShot = 0x01,
    QsInstFadeOthers = 0x04,
    QsInstFadeMarked = 0x08,
    QsInstHoldAtEnd = 0x10,
    QsInstRelative = 0x20,
    QsInstAttached = 0x80,
};

enum QsEffStateFlags : u16 {
    QsStateStarted = 0x100,
    QsStateStartsSuspended = 0x200,
    QsStateStill = 0x400, // the draw parameters' rotation pairs count as 0
    QsStateResumeMask = 0xf0,
    QsStateLayerShift = 11,
    QsStateLayerMask = 0x7800,
    QsStateDisabled = 0x8000,
};

enum QsEffPhase : u8 {
    QsPhaseStopped = 0,
    QsPhaseRunning = 1,
    QsPhaseStarting = 2,
    QsPhaseEnding = 3,
    QsPhaseRestartPaused = 4,
    QsPhasePaused = 5,
    QsPhaseSingleStep = 6,
    QsPhaseDead = 100,
};

struct QsEffDefRun;

struct QsEffInstance {
    u8 group; // group list 1 (magic slots) or 2 (list nodes)
    u8 initialised;
    u8 drawOrder;
    QsEffHandle handle;
    u32 id;
    u32 targetHitMask;
    u8 targets[1024];
    u32 updateClass;
    u32 targetSize;
    i32 targetIndex;
    QsVec4 origin;
    QsVec4 aimPoint;
    QsEffNodeList nodeList;
    QsEffDefRun* defRuns[QsEffDefRunCount];
    QsEffSpawnerList spawnerList;
    QsEffDrawParams drawParams;
    u64 externalValue;
    QsEffFile* file;
    QsEffInstance* next;
    QsEffInstance* prev;
    i16 fadeFrames;
    i16 fadeLeft;
    f32 fadeFactor;
    u8 frameSkip;
    u8 skipCounter;
    u8 flags;
    u16 childMode;
    u8 phase;
    u8 targetCount;
    u16 entry;
    u16 stateFlags;
    i32 markedRun;
    i32 runCounter;
    QsVec4 position;
    void* userData;
    u32 eventFlags;
    u32 soundsMuted;
    i32 repeatInterval;
    u32 special;
    i32 playedFrames;
    f32 playedTime;
};

// The start request that battle and event code fill.
struct QsEffStartParams {
    u32 id;
    const void* targets;
    u32 targetSize;
    u32 targetCount;
    u32 updateClass;
    QsVec4 origin;
    QsVec4 aimPoint;
    QsEffHandle handle;
    i32 repeatInterval;
};

struct QsEffDefRun {
    QsEffSeqRun* runs[QsEffSeqRunCount];
    QsEffDef* def;
    i32 lastFrame;
    f32 time;
    u8 flags; // bit 0 the loop sequence repeats, bit 1 the end sequence started
    i8 step;
    i8 runCounter;
    i32 interval;
    i32 accumulator;
};

struct QsEffSeqRun {
    QsEffSequence* sequence;
    u16 runNumber;
    u16 lastFrame;
    f32 time;
    u8 repeatIndex;
    u8 tag;
    u8 reserved;
    QsEffHandle children[QsEffChildCount];
    u8 childCount;
};

// The current pointers; a routine that works on another instance saves and restores them.
struct QsEffCurrent {
    QsEffInstance* instance;
    QsEffFile* file;
    QsEffDefRun* defRun;
    QsEffSeqRun* seqRun;
};
extern QsEffInstance* g_qsCurrentInstance;
extern QsEffDefRun* g_qsCurrentDefRun;
extern QsEffSeqRun* g_qsCurrentSeqRun;
QsEffCurrent QsEffSaveCurrent();
void QsEffRestoreCurrent(const QsEffCurrent& saved);
// Drops from `saved` the runs that belong to `instance`, before a routine frees them: restored,
// they would point into freed memory.
void QsEffForgetRunsOf(const QsEffInstance& instance, QsEffCurrent& saved);
// Makes the instance and its file current.
void QsEffMakeCurrent(QsEffInstance* instance);

// Instances ------------------------------------------------------------------------------------

QsEffHandle QsEffStartMagic(const QsEffStartParams& params);
QsEffHandle QsEffStartList(const QsEffStartParams& params, i32 targetIndex);
// Advances every instance of the group by one update whose class mask is `classMask`.
void QsEffUpdateGroup(u32 group, u32 classMask);
// The instance's contents: spawners, nodes, runs, sounds, the game's attachments; the record
// too when freeIt is set. The caller unlinks it from its group list first.
void QsEffDestroyInstance(QsEffInstance* instance, bool freeIt);
// What the game attached to the instance goes (hook 20), and its raised events end.
void QsEffSignalInstanceEnd(QsEffInstance* instance);
// Unlinks an instance from its group list (and from the slot or node that ran it).
void QsEffUnlinkInstance(QsEffInstance* instance);
// The instance of a slot or node handle; null when the effect is not at least loaded.
QsEffInstance* QsEffFindInstance(QsEffHandle handle);
bool QsEffRestart(QsEffHandle handle);
bool QsEffRestartWith(QsEffHandle handle, u32 id, const void* targets, u32 targetSize, u32 targetCount,
                      const QsVec4& origin, const QsVec4& aimPoint, i32 targetIndex);
bool QsEffKill(QsEffHandle handle);

// Instance step and definition start (on the current instance) ---------------------------------

void QsEffStartDef(u32 index);
void QsEffStartFirstDef();
void QsEffRestartDef(u32 index);
void QsEffReleaseAllDefRuns();
// Fades, spawners and definition runs; non-zero while the instance still plays.
bool QsEffStepInstance(f32 dt);

// Definition and sequence runs (on the current instance) ---------------------------------------

void QsEffDefRunReset(QsEffDefRun* run);
bool QsEffDefRunStep(QsEffDefRun* run, f32 dt);
void QsEffDefRunRelease(QsEffDefRun* run);
void QsEffSeqRunCreate(QsEffDefRun* run, QsEffSequence* sequence, u8 repeatIndex);
void QsEffSeqRunCreateTagged(QsEffDefRun* run, QsEffSequence* sequence, u8 tag, u8 repeatIndex);
bool QsEffSeqRunStart(QsEffSeqRun* seqRun, u32 place);
bool QsEffSeqRunStep(QsEffSeqRun* seqRun, u32 place, f32 dt);
// The entry-15 sequence when the definition's start-entry flag is set; spared by fade ends.
QsEffSequence* QsEffSparedSequence(const QsEffDefRun* run);

void QsEffStopRun(QsEffDefRun* run, QsEffSeqRun* seqRun);
void QsEffStopRunOf(QsEffDefRun* run, i32 runNumber, const QsEffSequence* sequence);
void QsEffStopOthers(QsEffDefRun* run, QsEffSeqRun* seqRun, const QsEffSequence* sequence);
void QsEffStopOtherNumbers(QsEffDefRun* run, i32 runNumber, const QsEffSequence* sequence);
void QsEffStopTagged(QsEffDefRun* run, u8 tag);
void QsEffStopAll(QsEffDefRun* run, bool endElements);
void QsEffStopAllBut(QsEffDefRun* run, QsEffSeqRun* seqRun);
void QsEffStopOrFade(QsEffDefRun* run, i32 frames);
void QsEffStopChildren(QsEffSeqRun* seqRun);
void QsEffFadeChildren(QsEffSeqRun* seqRun, i32 frames);
// Releases every child of the run by kind and clears its child count.
void QsEffReleaseChildren(QsEffSeqRun* seqRun);

// Executes the due commands of a command-list cue for the current sequence run.
bool QsEffRunCommands(const QsEffCue* cue, u32 runNumber, f32 time);
