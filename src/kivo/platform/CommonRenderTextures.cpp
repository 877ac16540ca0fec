#include "kivo/platform/CommonRenderTextures.h"

#include "ov/graphics/GraphicsManager.h"

namespace Kivo::Platform {

namespace {

struct TargetSize {
    u16 width;
    u16 height;
    int count;
};
constexpr TargetSize CommonSizes[] = {{2048, 1024, 2}, {1024, 1024, 4}, {512, 512, 7}, {256, 256, 2}};

} // namespace

void CreateCommonRenderTextures(Ov::Graphics::GraphicsManager* graphics) {
    if (graphics == nullptr) return;
    graphics->ReserveCommonRenderTargets(CommonRenderTextureCount);
    for (const TargetSize& size : CommonSizes)
        for (int i = 0; i < size.count; ++i)
            graphics->CreateCommonRenderTarget(size.width, size.height, 0);
}

void CreateCommonRenderTextures() {
    CreateCommonRenderTextures(Ov::Graphics::GraphicsManager::GetInstance());
}

} // namespace Kivo::Platform
