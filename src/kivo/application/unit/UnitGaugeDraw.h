#pragma once
// Camera-facing pictures over a unit: the corners of a gauge image and the bar's coloured
// strip, in world space along the camera's right and up axes.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

constexpr f32 GaugePixel = 0.044194173f;  // world units per texture pixel
constexpr i32 GaugeStripFormat = 38;      // u, v, colour, x, y, z

// High-resolution textures (kinds 1 and 2) are drawn at a quarter.
f32 GaugeImageScale(i32 textureKind);

// Corners of an image `width` by `height` pixels centred at the anchor + (x, y + dy): left top,
// right top, left bottom, right bottom. With `fill` below 100 the right edge moves in to that
// share of the width, the left edge staying put.
struct GaugeCorners {
    Vec4 corner[4];
};
GaugeCorners GaugeImageCorners(const Vec4& anchor, const Vec4& right, const Vec4& up, f32 x, f32 y, f32 dy,
                               f32 width, f32 height, f32 scale, i32 fill = 100);

// Spacing of the action marks for a mark image `markWidth` pixels wide: neighbours overlap by
// about half a mark.
f32 BuffMarkStep(f32 markWidth, f32 scale);

struct GaugeVertex {
    f32 u, v;
    u32 colour;
    f32 x, y, z;
};
static_assert(sizeof(GaugeVertex) == 24);

// The bar's strip: the left two vertices in `low`, the right two moved towards `high` by
// `percent`; the whole image is squeezed into the filled length.
void BuildGaugeBarStrip(const GaugeCorners& c, u32 low, u32 high, i32 percent, GaugeVertex out[4]);

// Emits a built strip (four vertices, primitive 4) in the current draw state.
void EmitGaugeStrip(Ov::Graphics::CommandContext& context, const GaugeVertex strip[4]);

} // namespace Kivo::Application
