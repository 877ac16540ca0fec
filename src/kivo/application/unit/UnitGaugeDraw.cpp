#include "kivo/application/unit/UnitGaugeDraw.h"

#include <cstring>

#include <cstdio>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/hud/MenuGaugeIcon.h"
#include "kivo/application/unit/UnitGauges.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

Vec4 Along(const Vec4& anchor, const Vec4& right, f32 h, const Vec4& up, f32 v) {
    return {anchor.x + right.x * h + up.x * v, anchor.y + right.y * h + up.y * v, anchor.z + right.z * h + up.z * v,
            1.0f};
}

const GaugeImage* ImageNamed(const char* name) {
    MenuGaugeIcon* w = GetMenuGaugeIcon();
    if (w == nullptr) return nullptr;
    const GaugeImage& image = w->Image(name);
    return image.Valid() ? &image : nullptr;
}

GaugeCorners CornersOf(const GaugeImage& image, const Vec4& anchor, f32 x, f32 y, f32 dy, i32 fill = 100) {
    const SpriteViewBasis& b = g_spriteViewBasis;
    return GaugeImageCorners(anchor, b.right, b.up, x, y, dy, static_cast<f32>(image.width),
                             static_cast<f32>(image.height), GaugeImageScale(image.textureKind), fill);
}

} // namespace

const char* GaugeBarTexture(int number) {
    static char name[32];
    std::snprintf(name, sizeof name, "bt_chr_gauge_%04d_00", number);
    return name;
}

bool DrawGaugeImage(Ov::Graphics::CommandContext& context, const GaugeImage& image, const Vec4& anchor, f32 x, f32 y,
                    f32 dy) {
    if (!image.Valid()) return false;
    auto* v = static_cast<GaugeRectVertex*>(Kivo::Platform::LinearAlloc(context, 2 * sizeof(GaugeRectVertex)));
    if (v == nullptr) return false;
    const GaugeCorners c = CornersOf(image, anchor, x, y, dy);
    v[0] = GaugeRectVertex{0.0f, 0.0f, c.corner[0].x, c.corner[0].y, c.corner[0].z};
    v[1] = GaugeRectVertex{1.0f, 1.0f, c.corner[3].x, c.corner[3].y, c.corner[3].z};
    context.PushTextureSlot(0, image.texture);
    context.SetState2A(GaugeRectFormat);
    context.SetVertexData(v);
    context.Draw(6, 2);
    return true;
}

bool DrawGaugeFrame(const UNIT&, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy) {
    const GaugeImage* image = ImageNamed(GaugeFrameTexture);
    return image != nullptr && DrawGaugeImage(context, *image, anchor, x, y, dy);
}

bool DrawGaugeBar(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy) {
    const GaugeImage* image = ImageNamed(GaugeBarTexture(0));
    if (image == nullptr) return false;
    const i32 percent = GaugeBarPercent(unit.gauges, unit.param.pool0, unit.param.derived[0]);
    if (percent <= 0) return false;
    const GaugeColours colours = GetGaugeColours(unit, g_battleHudSettings.gaugeMode);
    GaugeVertex strip[4];
    // The bar's left edge stays put; its right edge moves in to the share.
    BuildGaugeBarStrip(CornersOf(*image, anchor, x, y, dy, percent), colours.low, colours.high, percent, strip);
    context.PushTextureSlot(0, image->texture);
    EmitGaugeStrip(context, strip);
    return true;
}

bool DrawGaugeCover(const UNIT&, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy) {
    const GaugeImage* image = ImageNamed(GaugeCoverTexture);
    return image != nullptr && DrawGaugeImage(context, *image, anchor, x, y, dy);
}

int DrawBuffMarks(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy) {
    const int count = CountBuffMarks(unit.param.ring);
    if (count == 0) return 0;
    const GaugeImage* image = ImageNamed(BuffMarkTexture);
    if (image == nullptr) return 0;
    const f32 g = BuffMarkStep(static_cast<f32>(image->width), GaugeImageScale(image->textureKind));
    int drawn = 0;
    for (int i = 0; i < count; ++i)
        if (DrawGaugeImage(context, *image, anchor, x + BuffMarkColumn(i, count, g) / GaugePixel, y, dy)) ++drawn;
    return drawn;
}

bool DrawTargetArrow(const UNIT& unit, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y,
                     f32 dy) {
    const MenuGaugeIcon* w = GetMenuGaugeIcon();
    const f32 frame = static_cast<f32>(unit.gauges.arrowFrame);
    const f32 bob = w != nullptr ? w->ArrowValue(false, 8, frame) : 1.0f;
    const f32 glow = w != nullptr ? w->ArrowValue(true, 0, frame) : 0.0f;
    const GaugeImage* image = ImageNamed(ArrowTexture);
    if (image == nullptr) return false;
    static constexpr f32 Zero[4] = {};
    context.SetStateFlag(16, false);
    const f32 lift = -bob * GaugePixel * GaugeImageScale(image->textureKind) / 2.0f;
    DrawGaugeImage(context, *image, anchor, x, y, dy + lift);
    // Once more in white, as bright as the second pane says.
    f32 a = glow * 255.0f;
    a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
    context.SetColor(0x00FFFFFFu | (static_cast<u32>(a) << 24));
    context.SetTexture(1, Zero, Zero);
    DrawGaugeImage(context, *image, anchor, x, y, dy + lift);
    context.SetTexture(4, Zero, Zero);
    context.SetColor(0xFFFFFFFFu);
    context.SetStateFlag(16, true);
    return true;
}

bool DrawArrowText(const UNIT&, Ov::Graphics::CommandContext& context, const Vec4& anchor, f32 x, f32 y, f32 dy) {
    const GaugeImage* image = ImageNamed(ArrowTextTexture);
    if (image == nullptr) return false;
    context.SetStateFlag(16, false);
    DrawGaugeImage(context, *image, anchor, x, y, dy);
    context.SetStateFlag(16, true);
    return true;
}

f32 GetArrowFrameCount() {
    const MenuGaugeIcon* w = GetMenuGaugeIcon();
    return w != nullptr ? w->ArrowFrameCount() : 0.0f;
}

f32 GaugeImageScale(i32 textureKind) {
    return textureKind == 1 || textureKind == 2 ? 0.25f : 1.0f;
}

f32 BuffMarkStep(f32 markWidth, f32 scale) {
    return scale * GaugePixel * markWidth / 2.0f - 0.4f * GaugePixel;
}

GaugeCorners GaugeImageCorners(const Vec4& anchor, const Vec4& right, const Vec4& up, f32 x, f32 y, f32 dy,
                               f32 width, f32 height, f32 scale, i32 fill) {
    const f32 halfW = scale * GaugePixel * width / 2.0f;
    const f32 halfH = scale * GaugePixel * height / 2.0f;
    const f32 left = x * GaugePixel - halfW;
    const f32 rightEdge = left + 2.0f * halfW * static_cast<f32>(fill) / 100.0f;
    const f32 top = y * GaugePixel + dy + halfH;
    const f32 bottom = y * GaugePixel + dy - halfH;
    GaugeCorners c;
    c.corner[0] = Along(anchor, right, left, up, top);
    c.corner[1] = Along(anchor, right, rightEdge, up, top);
    c.corner[2] = Along(anchor, right, left, up, bottom);
    c.corner[3] = Along(anchor, right, rightEdge, up, bottom);
    return c;
}

void BuildGaugeBarStrip(const GaugeCorners& c, u32 low, u32 high, i32 percent, GaugeVertex out[4]) {
    const u32 edge = BlendGaugeColour(low, high, percent);
    const f32 us[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const f32 vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        out[i] = GaugeVertex{us[i], vs[i], (i & 1) ? edge : low, c.corner[i].x, c.corner[i].y, c.corner[i].z};
}

void EmitGaugeStrip(Ov::Graphics::CommandContext& context, const GaugeVertex strip[4]) {
    u8* block = context.AllocateRaw(sizeof(GaugeVertex) * 4);
    if (block == nullptr) return;
    std::memcpy(block, strip, sizeof(GaugeVertex) * 4);
    context.SetState2A(GaugeStripFormat);
    context.SetVertexData(block);
    context.Draw(4, 4);
}

} // namespace Kivo::Application
