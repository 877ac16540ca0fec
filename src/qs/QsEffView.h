#pragma once
// The camera half of the library's draw state: the frame's camera matrices, taken once per
// frame from the game's active camera and read by camera anchors, billboards and the draws.
#include <memory>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"
#include "qs/QsEffTypes.h"

namespace Kivo::Graphics {
class OrderTable;
}

// What the game hands over for the active camera record: its view (the camera's main matrix,
// which the effect layer-4 pass pushes as the view) and projection (its second matrix, pushed as
// the projection), both as the back-end takes them, eye and target, the screen scale factor.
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

    // Drawing: set per spawner and per element, read by the primitive builders.
    u32 colourCombineMode;
    i32 drawPriority;
    i8 orderLayer;
    QsVec4 sortPosition;
    Mat4 textureMatrix;
    u8 meshWork[16384];
    // Rebuilt per spawner on the frame's command memory; every entry calls the first and ends
    // with the second when it is not empty.
    Ov::Graphics::CommandContext renderStateList;
    Ov::Graphics::CommandContext restoreList;
};
extern QsEffDrawState g_qsDrawState;

// The game's camera; false (or unset) leaves identity matrices and a zero delta.
extern bool (*g_qsCameraSource)(QsEffCameraFrame* out);
void QsEffPrepareView();
// The next QsEffPrepareView computes the camera part again.
void QsEffInvalidateView();

// What the effect draws record into, taken by each effect draw pass from the game: the frame's
// command memory, the current colour target with its size, the capture texture that copies of
// it go to, and the pass's order table (null: nothing is recorded).
struct QsEffDrawTarget {
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> memory;
    std::shared_ptr<Ov::Graphics::Texture> colourTarget;
    std::shared_ptr<Ov::Graphics::Texture> captureTexture;
    u32 width = 0;
    u32 height = 0;
    Kivo::Graphics::OrderTable* orderTable = nullptr;
};
extern QsEffDrawTarget g_qsDrawTarget;
