#pragma once
// The window effect: an invisible window that gives a screen a full-screen afterimage. Each
// frame it first draws the picture it captured on the frame before over the current one with a
// colour and an opacity, then captures the result into its own render target, so moving layout
// content leaves trails that fade with the opacity. Owners create it as a child window and drive
// it through its public fields.
#include <memory>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Framework {

// The picture the effect captures: the current screen buffer the frame draws into, and its
// size; without one nothing is captured or drawn.
struct WindowFxScreen {
    std::shared_ptr<Ov::Graphics::Texture> texture;
    i32 width = 0, height = 0;
};
WindowFxScreen CurrentWindowFxScreen();

class MenuWindowFx final : public MenuWindowWrap {
public:
    static constexpr const char* TargetName = "layoutBlur";
    static constexpr i32 TargetWidth = 1920;
    static constexpr i32 TargetHeight = 1080;
    static constexpr i32 ModeOn = 1;
    static constexpr i32 VertexForm = 0xA2; // float texture coordinates, then the position
    static constexpr i32 QuadPrimitive = 4;

    ~MenuWindowFx() override;
    u64 Procedure(const WindowMsg& msg) override;

    // The effect on with a fresh picture (nothing is drawn until one frame was captured).
    void SwitchOn() {
        mode = ModeOn;
        captured = 0;
    }
    // The strength as drawn: 0..1.
    f32 DrawnStrength() const;

    std::shared_ptr<Ov::Graphics::Texture> target;
    i32 targetWidth = 0, targetHeight = 0;
    i32 mode = 0;
    i32 frameCount = 0;
    u8 captured = 0;
    f32 strength = 0.0f;
    f32 color[3] = {1.0f, 1.0f, 1.0f};
    u64 captureOrigin = 0;
    i32 sourceWidth = 0, sourceHeight = 0;

    // The draw of one frame with the screen given (the message handler passes the installed
    // source's).
    void Draw(Ov::Graphics::CommandContext& context, const WindowFxScreen& screen);

private:
    void CreateTarget();
};

// Made in the menu area and opened for `owner` (a window pointer as its owner value, or 0),
// marked factory-made; null without memory.
MenuWindowFx* CreateWindowFx(const MenuWindowArg* createArg, u64 owner);
// CreateWindowFx without an owner, given `priority` and opened as a child of `parent`, which it
// is drawn and taken down with; the effect stays off until switched on. Null without memory.
MenuWindowFx* CreateChildWindowFx(MenuWindow* parent, u8 priority);

} // namespace Kivo::Framework
