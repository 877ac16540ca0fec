#pragma once
// The camera half of the library's draw state: the frame's camera matrices, taken once per
// frame from the game's active camera and read by camera anchors, billboards and the draws.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

// What the game hands over for the active camera record: its view and projection (the same
// sixteen floats read as row-vector matrices), eye and target, the screen scale factor.
struct QsEffCameraFrame {
    Mat4 view;
    Mat4 projection;
    QsVec4 eye;
    QsVec4 target;
    f32 screenScale;
};

struct QsEffDrawState {
    u8 computed; // cleared once per frame by the effect manager's frame update
    Mat4 modelMatrix;
    Mat4 cameraMatrix;
    Mat4 cameraViewMatrix;
    Mat4 cameraViewMatrixFlat; // the view with its last row (0, 0, 0, 1)
    Mat4 billboardMatrix;
    Mat4 viewProjection;
    Mat4 lookMatrix;
    Mat4 screenMatrix;
    QsVec4 cameraDelta;
};
extern QsEffDrawState g_qsDrawState;

// The game's camera; false (or unset) leaves identity matrices and a zero delta.
extern bool (*g_qsCameraSource)(QsEffCameraFrame* out);
void QsEffPrepareView();
// The next QsEffPrepareView computes the camera part again.
void QsEffInvalidateView();
