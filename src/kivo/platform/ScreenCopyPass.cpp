#include "kivo/platform/ScreenCopyPass.h"

#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Platform {

std::shared_ptr<Ov::Graphics::Texture> ScreenSizedTexture(std::shared_ptr<Ov::Graphics::Texture>& slot,
                                                          const char* name) {
    if (!slot) {
        const ScreenBuffer screen = GetCurrentScreenBuffer();
        Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
        if (g == nullptr || screen.GetWidth() == 0 || screen.GetHeight() == 0) return {};
        Ov::Graphics::TextureDescription d;
        d.name = name;
        d.width = screen.GetWidth();
        d.height = screen.GetHeight();
        d.renderTarget = 1;
        slot = g->GetRenderTexture(d);
    }
    return slot;
}

std::shared_ptr<Ov::Graphics::Texture> ScreenCopyTexture(int index) {
    GraphicsDevice* device = g_graphicsDevice;
    if (device == nullptr || index < 0 || index > 1) return {};
    return ScreenSizedTexture(device->screenCopyTextures[index], index == 0 ? "ScreenCopy0" : "ScreenCopy1");
}

void ScreenCopyPass(Ov::Graphics::CommandContext& c, const bool used[2], u32* const state[2]) {
    const ScreenBuffer screen = GetCurrentScreenBuffer();
    for (int k = 0; k < 2; ++k) {
        if (!used[k] || state[k] == nullptr) continue;
        const std::shared_ptr<Ov::Graphics::Texture> copy = ScreenCopyTexture(k);
        if (!copy || !screen.target) continue;
        c.PushBufferPair(copy, screen.target);
        if (*state[k] < 2) ++*state[k];
    }
}

} // namespace Kivo::Platform
