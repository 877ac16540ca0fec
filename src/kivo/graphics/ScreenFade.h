#pragma once
// The screen fades: 17 channels, among them the overlay fade. Filled in with the game's drawing.
#include "common/Types.h"

namespace Kivo::Graphics {

struct ScreenFade {
    static constexpr int ChannelCount = 17;
    static constexpr int OverlayChannel = 16;

    u32 startColor = 0;
    u32 targetColor = 0;
    u16 mode = 0;
    u16 level = 0;
    u32 counter = 0;
    u8 running = 0;

    // From the start colour towards the target.
    void Restart() {
        running = 1;
        counter = 0;
    }
};

inline ScreenFade g_screenFades[ScreenFade::ChannelCount];
inline u32 g_screenFadeUpdates = 0;
inline int g_lastScreenFadeChannel = -1;

inline ScreenFade& OverlayFade() {
    return g_screenFades[ScreenFade::OverlayChannel];
}

inline void ResetScreenFades() {
    for (ScreenFade& f : g_screenFades)
        f = ScreenFade{};
}

// With 6 every unfinished channel advances.
inline void UpdateScreenFades(int channel) {
    ++g_screenFadeUpdates;
    g_lastScreenFadeChannel = channel;
    if (channel != 6) return;
    for (ScreenFade& f : g_screenFades)
        if (f.running != 0) ++f.counter;
}

} // namespace Kivo::Graphics
