#pragma once
// The render-to-texture targets every map background and menu picture shares.
#include "common/Types.h"

namespace Ov::Graphics {
class GraphicsManager;
}

namespace Kivo::Platform {

inline constexpr int CommonRenderTextureCount = 15;

// Reserves the graphics manager's table of common targets and makes them, largest first:
// 2 of 2048 x 1024, 4 of 1024 x 1024, 7 of 512 x 512 and 2 of 256 x 256. Nothing without a
// graphics manager.
void CreateCommonRenderTextures(Ov::Graphics::GraphicsManager* graphics);
void CreateCommonRenderTextures();

} // namespace Kivo::Platform
