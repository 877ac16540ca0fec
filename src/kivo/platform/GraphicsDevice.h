#pragma once
// The game's graphics device. Filled in with the graphics back-end's game side.
#include "common/Types.h"

namespace Kivo::Platform {

class GraphicsDevice {
public:
    GraphicsDevice(u16 w, u16 h) : width(w), height(h) {}
    void Shutdown() { shutDown = 1; }

    u16 width;
    u16 height;
    u32 displayMode = 0;
    u32 currentFrameBuffer = 0;
    u8 shutDown = 0;
};

inline GraphicsDevice* g_graphicsDevice = nullptr;

} // namespace Kivo::Platform
