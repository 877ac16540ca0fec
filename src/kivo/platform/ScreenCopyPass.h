#pragma once
// The screen-copy pass: while the effects use a screen-copy view, the current screen is copied
// into that view's texture before the effects draw, and the view's state word says the copy is
// there.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Platform {

// The render texture in `slot`, made at the current screen's size when the slot is empty; null
// while there is no graphics manager or screen.
std::shared_ptr<Ov::Graphics::Texture> ScreenSizedTexture(std::shared_ptr<Ov::Graphics::Texture>& slot,
                                                          const char* name);

// The graphics device's screen-copy texture 0 or 1, made at the screen's size on first use;
// null without a device or for another index.
std::shared_ptr<Ov::Graphics::Texture> ScreenCopyTexture(int index);

// Records the copy of the current screen into each texture `used` names and raises that view's
// state word by 1, up to 2.
void ScreenCopyPass(Ov::Graphics::CommandContext& context, const bool used[2], u32* const state[2]);

} // namespace Kivo::Platform
