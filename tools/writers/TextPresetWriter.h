#pragma once
// Text preset archives: each preset an entry "<name>.bin" whose payload is an archive with the
// preset data as its "lpj" entry (version 1, 1, 1, 0, a 624-byte text style, tag entries).
#include <string>
#include <vector>

#include "writers/ArcBytes.h"

namespace kivo::tools {

// What one pane state replaces in the preset's style.
struct TextPresetTagDesc {
    i32 state = -1;
    std::string fontName;
    f32 glyphSize[2] = {64.0f, 64.0f};
    f32 letterSpacing = 0.0f;
    f32 italicAngle = 10.0f;
    // Style 340 (a byte for the word), 404, 405, 409, 42, 338, 339, 143, 415, 69, 70.
    u8 bytes[11] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct TextPresetDesc {
    std::string name;
    // The style starts at a new text block's defaults.
    std::string fontName;
    f32 glyphSize[2] = {64.0f, 64.0f};
    f32 textColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 letterSpacing = 0.0f;
    // Gradation (style 144-287): the eight colours, on, type and blend.
    f32 gradationColors[8][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1},
                                 {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    u8 gradationOn = 0;
    u8 gradationType = 0;
    u8 gradationBlend = 0;
    // Emboss (style 288-337): the light's elevation and azimuth in degrees, on, depth, gloss.
    f32 embossElevation = 0.0f;
    f32 embossAzimuth = 0.0f;
    u8 embossOn = 0;
    u8 embossDepth = 2;
    u8 embossGloss = 0;
    std::vector<TextPresetTagDesc> tags;
};

// The preset data (the "lpj" entry's payload).
Bytes textPresetData(const TextPresetDesc& preset);
// The whole preset archive.
Bytes textPresetArchive(const std::vector<TextPresetDesc>& presets);

} // namespace kivo::tools
