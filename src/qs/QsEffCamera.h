#pragma once
// The effect camera record that effects steer the battle camera through, and its step: the
// focus approach, glides towards hit targets, the watch over the followed effect and the
// offsets of the camera elements while they hold the camera.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

struct QsEffCameraRecord {
    f32 glideFrom[4];
    f32 glideTo[4];
    f32 offsetA[4]; // this frame's sums of the camera elements' offsets; w kept at 1
    f32 offsetB[4];
    f32 savedOffsetA[4];
    f32 savedOffsetB[4];
    f32 distanceSum;
    f32 baseDistance;
    f32 valueSum;
    u32 savedValue;
    QsEffHandle focusHandle; // the effect the camera follows
    u32 otherUse;
    u8 glideFrames;
    f32 glideProgress;
    u8 holdCount;
    u8 gliding;
    f32 focusStep;
    f32 focusPoint[4];
    QsEffHandle approachHandle;
};

// The battle camera fields the step moves. The offsets, value and distance are optional: a
// camera without them keeps only its target and eye moved.
struct QsEffCameraView {
    f32* target = nullptr;
    f32* eye = nullptr;
    f32* offsetA = nullptr;
    f32* offsetB = nullptr;
    u32* value = nullptr;
    f32* distance = nullptr;
    f32 defaultDistance = 0.0f;
    f32 maxDistance = 0.0f;
    // Hands the camera back when nothing holds it any more.
    void (*release)(QsEffCameraRecord& record) = nullptr;
};

// The camera elements' sums back to (0, 0, 0, 1) and 0.
void QsEffCameraClearSums(QsEffCameraRecord& record);
// Clears the record: no focus, no glide, no hold; accumulators at (0, 0, 0, 1).
void QsEffCameraReset(QsEffCameraRecord& record);
// One step standing for `fraction` of a game frame.
void QsEffCameraStep(QsEffCameraRecord& record, const QsEffCameraView& camera, f32 fraction);
