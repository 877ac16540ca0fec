#pragma once
// The console graphics back-end. Its renderer (pipeline, shaders, passes) is filled in with the
// graphics back-end; for now it keeps the screen size, the request lists and the render state
// that the draw commands set (the base operations), and queues no drawing.
#include "ov/graphics/GraphicsManager.h"

namespace ks::memory {
class MemoryPool;
}

namespace Ov::Graphics::ksGraphics {

class KestoGraphicsManager : public GraphicsManager {
public:
    KestoGraphicsManager(u32 renderWidth, u32 renderHeight, u32 displayWidth, u32 displayHeight,
                         ks::memory::MemoryPool* pool);

    // The screen starts at the render size.
    void Initialize() override;
    void Resize(int width, int height) override;
    int GetScreenWidth() const override { return screenWidth; }
    int GetScreenHeight() const override { return screenHeight; }

    void PresentLetterboxed() override;

    u32 GetDisplayWidth() const { return displayWidth; }
    u32 GetDisplayHeight() const { return displayHeight; }
    ks::memory::MemoryPool* GetPool() const { return pool; }
    bool IsInitialized() const { return initialized != 0; }
    u32 GetResizeCount() const { return resizeCount; }

private:
    u32 renderWidth;
    u32 renderHeight;
    u32 displayWidth;
    u32 displayHeight;
    ks::memory::MemoryPool* pool;
    int screenWidth = 0;
    int screenHeight = 0;
    u32 resizeCount = 0;
    u8 initialized = 0;
};

} // namespace Ov::Graphics::ksGraphics
