#include "kivo/graphics/ScreenFade.h"

#include <algorithm>

#include "kivo/graphics/LerpColor.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Graphics {

namespace {

bool ValidChannel(int channel) {
    return channel >= 0 && channel < ScreenFadeChannelCount;
}

bool AllFinished(const ScreenFadeTable& t) {
    for (const ScreenFadeChannel& c : t.channels)
        if (c.state != 1) return false;
    return true;
}

void Step(ScreenFadeTable& t, int i) {
    ScreenFadeChannel& c = t.channels[i];
    if (c.enabled == 0 || c.state == 1) return;
    if (t.startColour[i] == c.targetColour) {
        c.state = 1;
        return;
    }
    const f32 f = c.duration == 0 ? 1.0f : static_cast<f32>(c.elapsed) / static_cast<f32>(c.duration);
    t.currentColour[i] = LerpColor(t.startColour[i], c.targetColour, f);
    if (c.elapsed < c.duration) {
        ++c.elapsed;
    } else {
        t.startColour[i] = t.currentColour[i];
        c.state = 1;
    }
}

} // namespace

void ResetScreenFades(ScreenFadeTable& table) {
    for (int i = 0; i < ScreenFadeChannelCount; ++i) {
        table.startColour[i] = 0;
        table.currentColour[i] = 0;
        table.channels[i].enabled = 1;
        table.channels[i].state = 1;
    }
    table.compositeColour = 0;
}

void SetScreenFade(int channel, const ScreenFadeRequest& request) {
    if (!ValidChannel(channel)) return;
    ScreenFadeChannel& c = g_screenFades.channels[channel];
    if (request.priority < c.priority) return;
    c.targetColour = request.targetColour;
    c.duration = request.duration;
    c.priority = request.priority;
    c.elapsed = 0;
    c.state = 0;
    g_screenFades.startColour[channel] = g_screenFades.currentColour[channel];
}

void SetScreenFadeColour(bool opaque, int channel, const ScreenFadeColourRequest& request) {
    SetScreenFade(channel,
                  {(request.rgb & 0xFFFFFFu) | (opaque ? 0xFF000000u : 0u), request.duration, request.priority});
}

void SetScreenFadeAtOnce(int channel, u32 colour, u32 priority) {
    if (!ValidChannel(channel) || priority < g_screenFades.channels[channel].priority) return;
    SetScreenFade(channel, {colour, 0, priority});
    g_screenFades.startColour[channel] = g_screenFades.currentColour[channel] = colour;
    g_screenFades.channels[channel].state = 1;
}

void UpdateScreenFades(int channel) {
    ScreenFadeTable& t = g_screenFades;
    if (AllFinished(t)) return;
    if (channel == ScreenFadeAllChannels) {
        for (int i = 0; i < ScreenFadeChannelCount; ++i)
            Step(t, i);
    } else if (ValidChannel(channel)) {
        Step(t, channel);
    }
}

int GetScreenFadeState(int channel) {
    if (channel == ScreenFadeAllChannels) {
        for (const ScreenFadeChannel& c : g_screenFades.channels)
            if (c.state != 1) return c.state;
        return 1;
    }
    return ValidChannel(channel) ? g_screenFades.channels[channel].state : 1;
}

u32 GetScreenFadeTarget(int channel) {
    return ValidChannel(channel) ? g_screenFades.channels[channel].targetColour : 0;
}

u32 GetScreenFadeStart(int channel) {
    return ValidChannel(channel) ? g_screenFades.startColour[channel] : 0;
}

void CompositeScreenFades(Ov::Graphics::CommandContext& context, int first, int last) {
    ScreenFadeTable& t = g_screenFades;
    first = std::clamp(first, 0, ScreenFadeChannelCount - 1);
    last = std::clamp(last, 0, ScreenFadeChannelCount - 1);
    u32 r = 0, g = 0, b = 0, sum = 0, keep = 255;
    for (int i = std::max(first, last); i >= first; --i) {
        const u32 c = t.currentColour[i];
        const u32 a = c >> 24;
        if (a == 0) continue;
        sum += a;
        r = r * (255 - a) / 255 + (c & 0xFF) * a / 255;
        g = g * (255 - a) / 255 + ((c >> 8) & 0xFF) * a / 255;
        b = b * (255 - a) / 255 + ((c >> 16) & 0xFF) * a / 255;
        keep = keep * (255 - a) / 255;
    }
    t.compositeColour =
        std::min(r, 255u) | std::min(g, 255u) << 8 | std::min(b, 255u) << 16 | std::min(sum, 255u) << 24;
    const u8 k = static_cast<u8>(std::min(keep, 255u));
    t.compositeKeep[0] = t.compositeKeep[1] = t.compositeKeep[2] = k;
    t.compositeKeep[3] = 255;
    if ((t.compositeColour >> 24) == 0) return;

    context.SetStateFlag(2, false);
    context.SetStateFlag(8, false);
    context.SetStateFlag(128, true);
    auto vec = [](u32 c, f32 out[4]) {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<f32>((c >> (8 * i)) & 0xFF) / 255.0f;
    };
    f32 colour[4], kept[4];
    vec(t.compositeColour, colour);
    vec(static_cast<u32>(k) | static_cast<u32>(k) << 8 | static_cast<u32>(k) << 16 | 0xFF000000u, kept);
    context.SetTexture(6, colour, kept);
    context.SetColor(0xFFFFFFFFu);
    context.AddQuad(0, 0.0f, 0.0f, 0.0f, 480.0f, 270.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

constexpr u32 SlotFadeColours[4] = {0x00000000u, 0xFF000000u, 0xFFFFFFFFu, 0xC8000000u};
constexpr int SlotFadeLayers[4] = {4, 2, 1, 2};
constexpr u32 SlotFadePriority = 128;

// Timed, the request is taken unless a higher one holds the layer; at once, the layer jumps
// to the colour under the same rule.
void RequestSlotFade(int slot, u32 colour, int frames) {
    const int layer = SlotFadeLayers[slot];
    if (frames > 0) {
        SetScreenFade(layer, {colour, u32(frames), SlotFadePriority});
        return;
    }
    SetScreenFadeAtOnce(layer, colour, SlotFadePriority);
}

} // namespace

int ScreenFadeSlotLayer(int slot) {
    return slot >= 0 && slot < 4 ? SlotFadeLayers[slot] : -1;
}

void StartScreenFade(int colour, int frames, int slot) {
    if (colour < 0 || colour > 3 || slot < 0 || slot > 3) return;
    RequestSlotFade(slot, SlotFadeColours[colour], frames);
}

void RequestScreenTint(int colour, f32 percent, int frames, int slot) {
    if (colour < 0 || colour > 3 || slot < 0 || slot > 3 || !(percent >= 1.0f && percent <= 100.0f)) return;
    const u32 preset = SlotFadeColours[colour];
    const f32 alpha = percent / 100.0f * static_cast<f32>(preset >> 24);
    RequestSlotFade(slot, (preset & 0x00FFFFFFu) | (static_cast<u32>(alpha) << 24), frames);
}

} // namespace Kivo::Graphics
