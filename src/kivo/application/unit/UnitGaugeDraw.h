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

// Format 34: a camera-facing rectangle given by its top-left and bottom-right corners.
struct GaugeRectVertex {
    f32 u, v;
    f32 x, y, z;
};
static_assert(sizeof(GaugeRectVertex) * 2 == 40);
constexpr i32 GaugeRectFormat = 34;

struct GaugeImage;
class UNIT;

// The pictures over a unit, from the battle's gauge icon window. Each is placed at the anchor
// + (x, y + dy) in texture pixels (dy in world units) along the camera's right and up axes and
// draws nothing without the window or its picture. Answer whether they drew.
bool DrawGaugeImage(Ov::Graphics::CommandContext& context, const GaugeImage& image, const Vec4& anchor, f32 x, f32 y,
                    f32 dy);
bool DrawGaugeFrame(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy);
// The bar filled to the animated or current share, its colours by the unit (an empty bar draws
// nothing).
bool DrawGaugeBar(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy);
bool DrawGaugeCover(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy);
// One mark per recent action, the row centred on x; answers the marks drawn.
int DrawBuffMarks(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy);
// The arrow bobbing by its animation at the unit's arrow frame, then again in white at the
// second pane's alpha; and its text plate.
bool DrawTargetArrow(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y,
                     f32 dy);
bool DrawArrowText(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy);
// The frame length of the arrow's animation; 0 without the gauge icon window.
f32 GetArrowFrameCount();

inline constexpr const char* GaugeFrameTexture = "bt_chr_gauge_base_00";
inline constexpr const char* GaugeCoverTexture = "bt_chr_gauge_cover_00";
inline constexpr const char* BuffMarkTexture = "bt_chr_buff_01";
inline constexpr const char* ArrowTexture = "com_parts00_wt_arrow";
inline constexpr const char* ArrowTextTexture = "com_parts00_wt_arrow_text";
// "bt_chr_gauge_%04d_00" of the bar's number.
const char* GaugeBarTexture(int number = 0);

} // namespace Kivo::Application
