#pragma once
// Camera records: one 3D scene camera each (eye, look-at, zoom) with the timed motions and
// zoom ramps the game starts on it. The camera driver updates the active records once a frame
// and makes the last one current.
#include "common/Types.h"

namespace Kivo::Framework {

struct CameraRecord {
    using MoveCallback = bool (*)(CameraRecord& record, u64 arg);

    f32 eye[4] = {0, 0, 0, 1};
    f32 moveTarget[4] = {0, 0, 0, 1};
    f32 moveStart[4] = {0, 0, 0, 1};
    f32 lookAt[4] = {0, 0, 0, 1};
    f32 lookAtStart[4] = {0, 0, 0, 1};
    f32 direction[4] = {0, 0, 1, 0};
    f32 up[4] = {0, 1, 0, 0};
    f32 slideX = 0, slideY = 0;
    MoveCallback moveCallback = nullptr;
    u64 moveCallbackArg = 0;
    CameraRecord* blendSource = nullptr;
    f32 stepLength = 0;
    f32 approachFactor[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    i32 stepCount = 0;
    i16 motionStep = 0, motionSteps = 0;
    i16 zoomStep = 0, zoomSteps = 0;
    u8 panMode = 0;
    u8 motionMode = 0;
    u8 zoomMode = 0;
    u8 active = 0;
    u8 motionEase = 0;
    u8 zoomEase = 0;
    u8 motionDone = 0;
    f32 ground[4] = {0, 0, 0, 1};
    f32 lookAtHeight = 0;
    f32 zoom = 1, zoomTarget = 1;
    f32 zoomFrom = 1, zoomTo = 1;
    f32 zoomSpeed = 0, zoomMax = 1, zoomMin = 0;
    i32 zoomCurveA = 0, zoomCurveB = 0;
    i32 rampFrames = 0, rampStep = 0, rampSteps = 0;
    f32 rampSpeed = 0, rampFrom = 0, rampTo = 0;
    u8 zoomInput = 0;
    // The two world points a pan keeps on screen, and the value SetMoveTarget stores.
    f32 panPoints[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    i32 moveValue = 0;
    // The view values a blend starts from.
    f32 blendEye[4] = {0, 0, 0, 1};
    f32 blendLookAt[4] = {0, 0, 0, 1};
    f32 blendDirection[4] = {0, 0, 1, 0};
    f32 blendUp[4] = {0, 1, 0, 0};
    // Set when the record must be applied to the view again.
    u8 changed = 0;
    // The mode word and the two bytes a timed move of the battle camera sets.
    u16 moveModeWord = 0;
    u8 moveBytes[2] = {0, 0};
    // The shake's two bytes; the event's hand-over waits for both to clear.
    u8 shake[2] = {0, 0};
    // What the effect camera writes while camera elements hold it: the first offset moves the
    // whole view, the second the eye alone; the distance scales the view about the default
    // camera distance; the 32-bit value is the elements' summed second value.
    f32 offsetA[4] = {0, 0, 0, 1};
    f32 offsetB[4] = {0, 0, 0, 1};
    u32 value = 0;
    f32 distance = DefaultDistance;
    static constexpr f32 DefaultDistance = 1000.0f;

    // The ends of a timed zoom (mode 4, set by the caller with its ease).
    void StartZoomLerp(i32 frames, f32 target);
    // Blends from `from`'s position towards `source` over `frames`; the record becomes active.
    void StartBlend(const CameraRecord& from, CameraRecord* source, i32 frames);
    void SetMoveTarget(const f32 position[3], i32 value);
    bool IsMovingOrZooming() const { return motionMode != 0 || zoomMode != 0; }
};

// The per-frame update; nothing for an inactive record.
void Update(CameraRecord& record);

// The side vector of the record's view: normalised cross product of its direction and up.
void CameraSideVector(f32 out[4], const CameraRecord& record);
// The point on the line from p through q that is `distance` short of q (negative: beyond it).
void PositionTowards(f32 out[4], f32 distance, const f32 p[4], const f32 q[4]);

// The slide's world units per slide unit.
inline f32 g_cameraScale = 0.0441941738f; // sqrt(2) / 32

// Row-major 4 x 4 matrices.
void MakeOrtho(f32 out[16], f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);
void Transpose4x4(f32 out[16], const f32 m[16]);
// The two view-projection matrices the projections read (column vectors, row-major storage).
inline f32 g_cameraViewProjection[2][16] = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};
// Corners of the box spanned by P and Q in 480 x 270 layout units: {x of (P.x, P.y, Q.z),
// x of (Q.x, P.y, P.z), y of (P.x, Q.y, P.z), y of (Q.x, P.y, Q.z)}.
void ProjectBoxToScreen(f32 out[4], const f32 p[4], const f32 q[4], bool useSecondMatrix);

inline constexpr int CameraRecordCount = 5;
inline CameraRecord g_cameraRecords[CameraRecordCount];
// The record the view was last built from; null before the first update.
inline CameraRecord* g_currentCamera = nullptr;
// The index of the record the camera walk made current this frame; -1 when none was active.
inline i32 g_activeCameraRecordIndex = -1;
inline f32 g_cameraZoom = 1.0f;
// The battle's camera: battle-variant menus wait while it moves or zooms.
inline CameraRecord& BattleCamera() {
    return g_cameraRecords[0];
}

} // namespace Kivo::Framework

namespace Kivo::Application {
// The camera driver's frame: every active record updated, the last one current, its zoom
// published.
void UpdateCameras();
} // namespace Kivo::Application
