#pragma once
// Drawing state the game keeps for its 3D drawing and the effect library reads: drawing matrix A
// (the model matrix of world-space primitives), drawing matrix B, the view matrix and the view
// scale.
#include "common/Types.h"

namespace Kivo::Application {

struct DrawMatrixState {
    f32 matrixA[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 matrixB[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 viewScale = 33.333f;
};

inline DrawMatrixState g_drawMatrixState;

} // namespace Kivo::Application
