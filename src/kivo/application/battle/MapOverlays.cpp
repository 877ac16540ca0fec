#include "kivo/application/battle/MapOverlays.h"

#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MovePerformances.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr i32 PanelQuadPrimitive = 34;
constexpr u8 SixRowSequence[11] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1};
constexpr u8 FiveRowSequence[8] = {0, 1, 2, 3, 4, 3, 2, 1};

f32 Dot(const Vec4& a, const Vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

PanelFrame RowFrame(u32 row, f32 rowHeight, bool mirrored) {
    PanelFrame f;
    f.v0 = static_cast<f32>(row) * rowHeight;
    f.v1 = f.v0 + rowHeight;
    if (mirrored) {
        f.u0 = 1;
        f.u1 = 0;
    }
    return f;
}

} // namespace

PanelFrame GetPanelFrame(u32 kind, i32 cx, i32 cy, const PanelAnimCounters& c) {
    switch (kind) {
    case 1: {
        const u32 at = c.stepA % 11;
        return RowFrame(SixRowSequence[at], 1.0f / 6.0f, at > 5);
    }
    case 2: {
        const u32 at = c.stepB % 8;
        return RowFrame(FiveRowSequence[at], 0.2f, at > 4);
    }
    case 3:
        return PanelFrame{};
    default: {
        PanelFrame f;
        const f32 s = c.animate != 0 ? c.scroll + static_cast<f32>(((cx + cy) % 4 + 4) % 4) * 0.25f : 0.0f;
        f.v0 = s;
        f.v1 = s + 0.5f;
        return f;
    }
    }
}

void BuildCellPanel(PanelVertex out[PanelVerticesPerCell], PackedCell cell, f32 height, const PanelFrame& f) {
    const f32 x0 = static_cast<f32>(cell.SignedX()), z0 = static_cast<f32>(cell.SignedY());
    const f32 x1 = x0 + 1.0f, z1 = z0 + 1.0f;
    const PanelVertex a{f.u0, f.v0, x0, height, z0}, b{f.u1, f.v0, x1, height, z0};
    const PanelVertex c{f.u0, f.v1, x0, height, z1}, d{f.u1, f.v1, x1, height, z1};
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = c;
    out[4] = b;
    out[5] = d;
}

void DrawCellPanels(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour, bool depthWrite,
                    u32 kind, f32 heightOffset, Ov::Graphics::Texture* texture) {
    if (cells == nullptr || count <= 0) return;
    const u64 bytes = static_cast<u64>(count) * PanelVerticesPerCell * sizeof(PanelVertex);
    auto* vertices = reinterpret_cast<PanelVertex*>(list.AllocateRaw(bytes));
    if (vertices == nullptr) return;
    const PanelAnimCounters& counters = PanelRender::counters;
    if (counters.animate == 0 && kind != 3) {
        const u32 alpha = (colour >> 24) / 2;
        colour = (colour & 0x00FFFFFFu) | alpha << 24;
    }
    for (i32 i = 0; i < count; ++i) {
        const PackedCell c = cells[i];
        const f32 h = GetCellTerrainHeight(c.SignedX(), c.SignedY()) + heightOffset;
        BuildCellPanel(vertices + i * PanelVerticesPerCell, c, h,
                       GetPanelFrame(kind, c.SignedX(), c.SignedY(), counters));
    }
    if (texture != nullptr) {
        list.PushTextureSlot(0, texture);
        list.SetStateFlag(PanelTextureFlag, true);
    }
    list.SetState13(1, depthWrite ? 1 : 0);
    list.SetColor(colour);
    list.SetState2A(PanelVertexFormat);
    list.SetVertexData(vertices);
    list.Draw(PanelTrianglePrimitive, count * static_cast<i32>(PanelVerticesPerCell));
    // What draws next untextured samples white again.
    if (texture != nullptr) {
        list.SetStateFlag(PanelTextureFlag, false);
        list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
    }
}

bool BuildPanelQuads(PanelQuads& quads, Ov::Graphics::CommandContext& list, u32 colour, bool depthWrite, u32 kind,
                     Ov::Graphics::Texture* texture) {
    auto* v = reinterpret_cast<PanelVertex*>(list.AllocateRaw(16 * sizeof(PanelVertex)));
    if (v == nullptr) return false;
    const PanelAnimCounters& counters = PanelRender::counters;
    for (u32 q = 0; q < 4; ++q) {
        PanelFrame f = GetPanelFrame(kind, 0, 0, counters);
        if (kind != 1 && kind != 2 && kind != 3) {
            // The strip's four phases, whatever the cell.
            const f32 s = (counters.animate != 0 ? counters.scroll : 0.0f) + static_cast<f32>(q) * 0.25f;
            f.v0 = s;
            f.v1 = s + 0.5f;
        }
        PanelVertex* o = v + 4 * q;
        o[0] = PanelVertex{f.u0, f.v0, -0.5f, 0.0f, -0.5f};
        o[1] = PanelVertex{f.u1, f.v0, 0.5f, 0.0f, -0.5f};
        o[2] = PanelVertex{f.u1, f.v1, 0.5f, 0.0f, 0.5f};
        o[3] = PanelVertex{f.u0, f.v1, -0.5f, 0.0f, 0.5f};
        quads.quads[q] = o;
    }
    if (texture != nullptr) {
        list.PushTextureSlot(0, texture);
        list.SetStateFlag(PanelTextureFlag, true);
    }
    list.SetState13(1, depthWrite ? 1 : 0);
    list.SetColor(colour);
    return true;
}

void DrawPanelAt(Ov::Graphics::CommandContext& list, const PanelQuads& quads, i32 cx, i32 cy, u32 extra, bool useExtra,
                 f32 heightOffset) {
    f32 m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[12] = static_cast<f32>(cx) + 0.5f;
    m[13] = GetCellTerrainHeight(cx, cy) + heightOffset;
    m[14] = static_cast<f32>(cy) + 0.5f;
    list.SetMatrix(m);
    if (useExtra) {
        const PanelOutline* outline = PanelRender::Outline(extra);
        if (outline != nullptr && outline->commands != nullptr) list.PushSubList(*outline->commands);
        return;
    }
    const PanelVertex* q = quads.quads[static_cast<u32>(cx + cy) & 3];
    if (q == nullptr) return;
    list.SetState2A(PanelVertexFormat);
    list.SetVertexData(q);
    list.Draw(PanelQuadPrimitive, 4);
}

Vec4 TransformDirection(const f32 m[16], const Vec4& v) {
    Vec4 r;
    r.x = m[0] * v.x + m[4] * v.y + m[8] * v.z;
    r.y = m[1] * v.x + m[5] * v.y + m[9] * v.z;
    r.z = m[2] * v.x + m[6] * v.y + m[10] * v.z;
    r.w = m[3] * v.x + m[7] * v.y + m[11] * v.z;
    return r;
}

Vec4 SubtractPoints(const Vec4& a, const Vec4& b) {
    Vec4 r = a;
    r.x -= b.x;
    r.y -= b.y;
    r.z -= b.z;
    return r;
}

bool IntersectRayPlane(Vec4& out, const Vec4& origin, const Vec4& direction, const Vec4& planePoint,
                       const Vec4& normal) {
    const f32 denominator = Dot(direction, normal);
    if (denominator == 0.0f) return false;
    const f32 t = Dot(SubtractPoints(planePoint, origin), normal) / denominator;
    out = origin;
    out.x += direction.x * t;
    out.y += direction.y * t;
    out.z += direction.z * t;
    return true;
}

} // namespace Kivo::Application
