#include "kivo/application/background/MapColours.h"

#include <algorithm>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/platform/BgResourceProxy.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

// The bit position each offset applies to.
constexpr int OffsetShift[4] = {24, 8, 16, 0};

f32 Clamp01(f32 v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

u32 AnimateColour(u32 colour, const ColourOffset& a, const ColourOffset& b, f32 t) {
    return LerpColor(OffsetColour(colour, a), OffsetColour(colour, b), t);
}

// The levels the colours blend between; `from` -1: nothing blended yet.
struct MapColourBlend {
    i32 from = -1;
    i32 to = 0;
    i32 target = 0;
    f32 t = 1.0f;
    bool done = false;
} g_colourBlend;

const BgLevelColourOffsets& OffsetsOfLevel(const std::vector<BgLevelColourOffsets>& table, i32 level) {
    return table[static_cast<u64>(std::clamp<i32>(level, 0, static_cast<i32>(table.size()) - 1))];
}

} // namespace

u32 OffsetColour(u32 colour, const ColourOffset& offset) {
    u32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = OffsetShift[i];
        const int v = std::clamp(static_cast<int>((colour >> shift) & 0xFFu) + offset.v[i], 0, 255);
        out |= static_cast<u32>(v) << shift;
    }
    return out;
}

void AnimateMapColours(const ColourOffset& a, const ColourOffset& b, f32 t) {
    BgSkyColors& sky = g_bgLoadState.map.sky;
    for (u32* colour : {&sky.top, &sky.bottom, &sky.base})
        *colour = AnimateColour(*colour, a, b, t);
}

void AnimateSkyColour(const ColourOffset& a, const ColourOffset& b, f32 t) {
    u32& colour = g_bgLoadState.map.sky.haze;
    colour = AnimateColour(colour, a, b, t);
}

void MapPartBlendWeights(int from, int to, f32 t, f32 out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    if (from >= 2 && from <= 4) out[from - 2] = Clamp01(1.0f - t);
    if (to >= 2 && to <= 4) out[to - 2] = Clamp01(t);
}

void SetMapPartBlend(int from, int to, f32 t) {
    Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr) return;
    f32 weights[4];
    MapPartBlendWeights(from, to, t, weights);
    // The parts hand their second colour to the sheet processing: it carries the weights.
    for (const auto& part : map->parts)
        if (part != nullptr)
            for (int i = 0; i < 4; ++i)
                part->colour2[i] = weights[i];
}

void ResetMapColourAnimation() {
    g_colourBlend = MapColourBlend{};
}

void ApplyMapColourAnimation() {
    const MapColourBlend& blend = g_colourBlend;
    BgMapRecord& m = g_bgLoadState.map;
    if (blend.from < 0 || m.colourOffsets.empty()) return;
    const BgLevelColourOffsets& a = OffsetsOfLevel(m.colourOffsets, blend.from);
    const BgLevelColourOffsets& b = OffsetsOfLevel(m.colourOffsets, blend.to);
    m.sky = m.skyBase;
    AnimateMapColours(a.map, b.map, blend.t);
    AnimateSkyColour(a.sky, b.sky, blend.t);
}

void StepMapColourAnimation() {
    const AmbienceLevelRecord& ambience = g_ambienceLevel;
    MapColourBlend& blend = g_colourBlend;
    BgMapRecord& m = g_bgLoadState.map;
    if (blend.from < 0 || ambience.target != blend.target) {
        blend.from = blend.from < 0 ? ambience.target : blend.target;
        blend.to = ambience.target;
        blend.target = ambience.target;
        blend.done = blend.from == blend.to;
        if (!blend.done && !m.colourOffsets.empty())
            nn::diag::LogVerbose(1, "bg: the map colours blend from ambience level %d to %d", blend.from, blend.to);
    }
    const bool running = (ambience.flags & AmbienceLevelRecord::Running) != 0;
    blend.t = running ? Clamp01(static_cast<f32>(ambience.counter) / static_cast<f32>(AmbienceLevelRecord::BlendFrames))
                      : 1.0f;
    SetMapPartBlend(blend.from, blend.to, blend.t);
    if (m.colourOffsets.empty()) return;
    ApplyMapColourAnimation();
    if (!blend.done && blend.t >= 1.0f) {
        blend.done = true;
        f32 w[4];
        MapPartBlendWeights(blend.from, blend.to, blend.t, w);
        const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
        nn::diag::LogVerbose(1,
                             "bg: the map colours reach ambience level %d: top 0x%08X, bottom 0x%08X, horizon 0x%08X, "
                             "sky 0x%08X; %u part(s) blend by (%.2f, %.2f, %.2f, %.2f)",
                             blend.to, m.sky.top, m.sky.bottom, m.sky.base, m.sky.haze,
                             map != nullptr ? static_cast<unsigned>(map->parts.size()) : 0u, w[0], w[1], w[2], w[3]);
    }
}

} // namespace Kivo::Application
