#include "ov/graphics/KestoGraphicsManager.h"

namespace Ov::Graphics::ksGraphics {

KestoGraphicsManager::KestoGraphicsManager(u32 rw, u32 rh, u32 dw, u32 dh, ks::memory::MemoryPool* p)
    : renderWidth(rw), renderHeight(rh), displayWidth(dw), displayHeight(dh), pool(p) {}

void KestoGraphicsManager::Initialize() {
    screenWidth = static_cast<int>(renderWidth);
    screenHeight = static_cast<int>(renderHeight);
    initialized = 1;
}

void KestoGraphicsManager::PresentLetterboxed() {
    ComputeLetterbox(static_cast<i32>(displayWidth), static_cast<i32>(displayHeight), renderState.presentRect);
    ++renderState.presentCount;
}

void KestoGraphicsManager::Resize(int width, int height) {
    screenWidth = width;
    screenHeight = height;
    renderWidth = static_cast<u32>(width);
    renderHeight = static_cast<u32>(height);
    ++resizeCount;
}

} // namespace Ov::Graphics::ksGraphics
