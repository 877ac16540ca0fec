#include "kivo/application/unit/UnitGaugeDraw.h"

#include <cstring>

#include "kivo/application/unit/UnitGauges.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

Vec4 Along(const Vec4& anchor, const Vec4& right, f32 h, const Vec4& up, f32 v) {
    return {anchor.x + right.x * h + up.x * v, anchor.y + right.y * h + up.y * v, anchor.z + right.z * h + up.z * v,
            1.0f};
}

} // namespace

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
