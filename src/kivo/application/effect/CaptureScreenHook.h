#pragma once
// The effect layer's screen capture: effects that draw with a copy of the screen ask for it
// through two channels, and a render callback of the frame records the copies into the graphics
// device's two buffer pairs and keeps the captured buffers.
#include <memory>

#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application::Effect {

struct CaptureState {
    u8 captureEnabled = 0;
    u32 requestA = 0;
    u32 requestB = 0;
    std::shared_ptr<Ov::Graphics::Texture> capturedA;
    std::shared_ptr<Ov::Graphics::Texture> capturedB;
    u32 countA = 0; // captures made, held at 2
    u32 countB = 0;
};
extern CaptureState g_captureState;

// What the graphics device gives the capture: the current screen buffer and its two pairs.
struct CaptureBuffers {
    std::shared_ptr<Ov::Graphics::Texture> screen;
    std::shared_ptr<Ov::Graphics::Texture> pairs[2];
};
CaptureBuffers DeviceCaptureBuffers();

// Channel A while either request is set (the current screen into the device's first pair),
// channel B while request B is (the first pair into the second); nothing while capture is off.
// Answers the channels captured (bit 0 A, bit 1 B).
u32 CaptureScreenHook(Ov::Graphics::CommandContext& context, const CaptureBuffers& device);
u32 CaptureScreenHook(Ov::Graphics::CommandContext& context);
// The effect library's requests of this frame: its screen copies in use ask for their channels.
void TakeCaptureRequests();
// The frame's render callback: the library's requests, then the hook.
void CaptureScreenEntry(Ov::Graphics::CommandContext& context);

} // namespace Kivo::Application::Effect
