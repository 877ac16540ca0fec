#pragma once
// Spawners: the running form of a spawner definition. Each lives in its instance's spawner
// list, owns a fixed pool of elements of one element definition, emits them over time and
// updates them, and dies once it has stopped emitting and no element of it is left.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

struct QsEffElement;
struct QsEffCue;
struct QsEffSeqRun;

struct QsEffSpawner {
    QsEffSpawner* prev;
    QsEffSpawner* next;
    QsEffInstance* instance;
    u16 active;
    u16 serial;
    i32 id;
    u16 subId;
    u16 defIndex;
    u16 poolSize;
    u16 stepCounter;
    i32 emitted;
    u32 life; // frames of emission, 0 unlimited
    f32 time;
    i32 frame;
    f32 lastEmission;
    Mat4 emissionFrame;
    QsVec4 localPosition;
    QsVec4 velocity;
    QsVec4 acceleration;
    QsVec4 jerk;
    QsVec4 rotation;
    QsVec4 angularVelocity;
    QsVec4 scale;
    u32 tint;
    f32 inertiaScale;
    f32 gravityOffset;
    f32 dampingOffset;
    const u8* spawnerDef;
    const u8* elementDef;
    u8* pool;
    QsEffElement* liveHead;
    QsEffElement* freeHead;
    QsEffElement* liveTail;
    QsEffElement* parent;
    u8 flags; // bits 0-1 set at set-up; bit 2 the definition run's loop repeats
    u8 stopped;
    u8 runTag;
    i8 targetIndex;
    QsVec4 pathPosition;
    QsVec4 pathMotion;
    QsVec4 orientation; // up vector words of the look-along frame
    Mat4 localFrame;
    u8 attachFlag;
    u32 liveCount; // elements in the live list
};

// The library's current spawner (set while a spawner is updated or spawns).
extern QsEffSpawner* g_qsCurrentSpawner;

// Finds or creates the spawner and makes its first emission; its serial, or 0.
u32 QsEffSpawn(u32 spawnerIndex, u32 elementIndex, u32 life, i32 id, u16 subId, QsEffElement* parent, u8 runTag,
               u8 attachFlag, f32 timeOffset);
// Non-zero while the spawner lives on.
u32 QsEffSpawnerUpdate(QsEffSpawner* spawner, f32 dt);
void QsEffSpawnerRelease(QsEffSpawner* spawner);
// Registration table: 0 when the entry is gone, 1 otherwise.
i32 QsEffReleaseRegistration(i32 id, i8 targetIndex);
i32 QsEffRequestRegistrationRelease(i32 id, i8 targetIndex);
void QsEffResetSpawnerList();
// Whether the current instance has a registration for (id, target index).
bool QsEffRegistered(i32 id, i8 targetIndex);
// Every spawner of the current instance released and the list reset.
void QsEffReleaseAllSpawners();
// Occasion 1 element start, 2 element update, 3 element end.
void QsEffTriggerChildSpawners(u32 occasion, QsEffElement* element);
// The spawner cue of a running sequence.
void QsEffStartCueSpawner(const QsEffCue* cue, QsEffSeqRun* run);
// Creates the nodes that a spawner definition chain needs, for owner (sub << 8 | runNumber).
void QsEffNodesForSpawner(u32 spawnerIndex, u32 sub, u32 runNumber, u8 repeatIndex);
// The spawner definition by index from the current file, null when missing or of an
// unknown shape.
const u8* QsEffSpawnerDefAt(u32 index);
const u8* QsEffElementDefAt(u32 index);
// Definition size of an element definition (its type's layout), 0 for an unknown type.
u32 QsEffElementDefSize(const u8* elementDef);
