#pragma once
// A full-screen textured pass into a screen buffer record.
#include "kivo/platform/GraphicsDevice.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Application {
class MenuDynamicTexture;
}

namespace Kivo::Platform {

// Draws the whole dynamic texture over the 480 x 270 screen of `target`: opaque (blending,
// alpha test and depth off), untinted.
void DrawFullScreenPass(Ov::Graphics::CommandContext& context, const ScreenBuffer& target,
                        const Kivo::Application::MenuDynamicTexture& texture);

} // namespace Kivo::Platform
