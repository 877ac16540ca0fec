#pragma once
// Emitted elements: the record every element type shares, the init and update dispatch by
// type, the common initialisation and frame step, the release, and emission.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

struct QsEffSpawner;

struct QsEffElement {
    u8 type;
    u8 flags; // bit 1 the parent is the own copy refreshed from a node; bit 2 it follows an element
    u16 spare;
    QsEffSpawner* spawner;
    const Mat4* parent; // two matrices: with and without scale
    const u8* spawnerDef;
    const u8* elementDef;
    QsEffElement* prev;
    QsEffElement* next;
    u32 bornStamp;
    f32 age;
    u32 frame;
    u32 loopFrame;
    i32 stepCount;
    i32 life;
    f32 inertiaScale;
    f32 gravityOffset;
    f32 dampingOffset;
    QsVec4 localPosition;
    QsVec4 worldPosition;
    QsVec4 previousWorld;
    u32 keyColours[3];            // types 65 and 208
    alignas(16) u8 typeArea[512]; // the type routines' own state
    QsVec4 velocity;
    QsVec4 acceleration;
    QsVec4 jerk;
    QsVec4 rotation;
    QsVec4 angularVelocity;
    QsVec4 scale;
    QsVec4 startRotation;
    QsVec4 startScale;
    QsVec4 direction;
    QsVec4 up;
    Mat4 parentCopy[2];
    i32 triggerFrames[8];
    u32 tint;
    u32 outputColour;
    f32 inertia, gravity, damping;
    u16 nodeIndex;
    u32 ownerId;
    QsEffElement* followed;
    i32 followedId;
    u16 followedSubId;
    u16 followedDefIndex;
    i32 alphaPercent;
};

using QsEffElementInitFn = bool (*)(QsEffElement* element, QsEffSpawner* spawner, f32 time);
using QsEffElementUpdateFn = u32 (*)(QsEffElement* element, QsEffSpawner* spawner, f32 dt);

// The type routines that the element families enter; null runs the common part only.
struct QsEffElementRoutines {
    QsEffElementInitFn init;     // replaces the common init (types 2, 5, 102, 103, 107, 162, 165, 166)
    QsEffElementUpdateFn update; // after an advancing frame step (or alone for 162, 165, 166)
    QsEffElementUpdateFn after;  // types 1 and 3: run once after the common init
    void (*release)(QsEffElement* element); // frees what the type allocated
};
// Entries for the element types; the families fill theirs in.
QsEffElementRoutines& QsEffElementRoutinesOf(u8 type);

// Whether the type gets a pool, and the size of its record.
bool QsEffElementTypePooled(u8 type);
u32 QsEffElementRecordSize(u8 type);

bool QsEffElementInit(QsEffElement* element, QsEffSpawner* spawner, f32 time);
u32 QsEffElementUpdate(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
bool QsEffElementInitCommon(QsEffElement* element, QsEffSpawner* spawner, f32 time);
u32 QsEffElementUpdateCommon(QsEffElement* element, QsEffSpawner* spawner, f32 dt);
void QsEffElementRelease(QsEffElement* element, QsEffSpawner* spawner);

// Emits one element of the spawner at `time`; false when nothing was emitted or it could not
// start (and went back to the pool).
bool QsEffEmit(QsEffSpawner* spawner, QsEffElement* parent, f32 time);
