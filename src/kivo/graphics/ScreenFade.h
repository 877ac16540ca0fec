#pragma once
// The screen fades: 16 channels, each moving from a start colour to a target colour over a
// number of frames; the draw composites a group of channels into one full-screen quad.
// Colours are RGBA with red in the low byte and alpha in the high byte.
#include "common/Types.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Graphics {

constexpr int ScreenFadeChannelCount = 16;
// In the update and the state query: every channel.
constexpr int ScreenFadeAllChannels = 6;
constexpr u32 ScreenFadeDefaultPriority = 128;

struct ScreenFadeChannel {
    u32 targetColour = 0;
    u32 duration = 0;
    u32 priority = ScreenFadeDefaultPriority;
    u32 elapsed = 0;
    u8 enabled = 0;
    i32 state = 1; // 1 finished, 0 running
};

struct ScreenFadeTable {
    u32 startColour[ScreenFadeChannelCount] = {};
    u32 currentColour[ScreenFadeChannelCount] = {};
    u32 compositeColour = 0;
    u8 compositeKeep[4] = {255, 255, 255, 255};
    ScreenFadeChannel channels[ScreenFadeChannelCount];
};

struct ScreenFadeRequest {
    u32 targetColour = 0;
    u32 duration = 0;
    u32 priority = ScreenFadeDefaultPriority;
};

struct ScreenFadeColourRequest {
    u32 rgb = 0;
    u32 duration = 0;
    u32 priority = ScreenFadeDefaultPriority;
};

inline ScreenFadeTable g_screenFades;

// Start colours and current colours cleared, every channel enabled and finished.
void ResetScreenFades(ScreenFadeTable& table = g_screenFades);
// Taken when the request's priority is at least the channel's; the fade starts from the
// channel's current colour. An unknown channel is ignored.
void SetScreenFade(int channel, const ScreenFadeRequest& request);
void SetScreenFadeColour(bool opaque, int channel, const ScreenFadeColourRequest& request);
// The channel shows `colour` from this frame on, finished (start, current and target alike), when
// `priority` is at least the channel's; otherwise nothing changes.
void SetScreenFadeAtOnce(int channel, u32 colour, u32 priority = ScreenFadeDefaultPriority);
void UpdateScreenFades(int channel);
int GetScreenFadeState(int channel);
u32 GetScreenFadeTarget(int channel);
u32 GetScreenFadeStart(int channel);
// Composites channels `first` to `last` and, when anything shows, records the full-screen
// quad into `context`.
void CompositeScreenFades(Ov::Graphics::CommandContext& context, int first, int last);

// The menus' and event scripts' fade slots 0-3 on layers {4, 2, 1, 2}, at priority 128.
int ScreenFadeSlotLayer(int slot);
// A fade on fade slot 0-3 to colour 0 clear, 1 black, 2 white or 3 black at alpha 200; with 0
// frames at once, unless the layer holds a request of a higher priority.
void StartScreenFade(int colour, int frames, int slot);
// A tint of preset colour `colour` (the fade colours above) at `percent` of its alpha on fade
// slot `slot`, over `frames` (0: at once, as above); a percent outside 1-100 does nothing.
void RequestScreenTint(int colour, f32 percent, int frames, int slot);

} // namespace Kivo::Graphics
