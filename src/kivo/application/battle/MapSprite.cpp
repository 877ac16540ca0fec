#include "kivo/application/battle/MapSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/util/LittleEndian.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/graphics/OrderTable.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

constexpr u64 PartRecordSize = 12;
constexpr u64 PartTableStart = 6;

void SetIdentity(f32 m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Vec4 Along(const SpriteViewBasis& b, f32 h, f32 v, f32 d) {
    return {b.right.x * h + b.up.x * v + b.forward.x * d, b.right.y * h + b.up.y * v + b.forward.y * d,
            b.right.z * h + b.up.z * v + b.forward.z * d, 1.0f};
}

// The second colour lit by the first (the colour of the sprite's cell; grey is neutral, and black
// is no cell colour at all).
u32 VertexColour(const ObjectDisplay& display) {
    const u32 c = display.colors[1];
    const u32 lit = display.colors[0];
    const u32 alpha = ((c >> 24) * display.alpha) / 255;
    u32 rgb = c & 0x00FFFFFFu;
    if ((lit & 0x00FFFFFFu) != 0) {
        rgb = 0;
        for (int i = 0; i < 3; ++i) {
            const u32 v = ((c >> (8 * i)) & 0xFF) * ((lit >> (8 * i)) & 0xFF) / 128;
            rgb |= std::min(v, 255u) << (8 * i);
        }
    }
    return rgb | (alpha << 24);
}

bool Readable(const ObjectDisplay& d, u64 offset, u64 bytes) {
    return d.data != nullptr && offset <= d.dataSize && bytes <= d.dataSize - offset;
}

// `groundDepth` in sprite pixels.
u32 Build(const ObjectDisplay& display, MapSpriteVertex* out, i32 textureWidth, i32 textureHeight, i32 uBase, i32 vBase,
          f32 groundDepth, const SpriteViewBasis& basis) {
    const u8* parts = nullptr;
    const u32 count = SpriteFrameParts(display, &parts);
    if (count == 0 || out == nullptr || textureWidth <= 0 || textureHeight <= 0) return 0;
    const f32 k = display.data[4] != 0 ? static_cast<f32>(display.data[4]) : 1.0f;
    const f32 s = 1.0f / k;
    const f32 scale = SpritePixelScale * s; // world units per texel
    const bool flipH = (display.orientation & 1) != 0;
    const bool flipV = (display.orientation2 & 1) != 0;
    const f32 inset = 0.0f;
    const u32 colour = VertexColour(display);
    const f32 tw = static_cast<f32>(textureWidth);
    const f32 th = static_cast<f32>(textureHeight);

    for (u32 i = 0; i < count; ++i) {
        const u8* p = parts + PartRecordSize * i;
        const f32 px = static_cast<i16>(loadLE16(p));
        const f32 py = static_cast<i16>(loadLE16(p + 2));
        const f32 pw = loadLE16(p + 4);
        const f32 ph = loadLE16(p + 6);
        const f32 pu = loadLE16(p + 8);
        const f32 pv = loadLE16(p + 10);

        // Texels from the sprite origin; the ground line is at 0, negative above it.
        const f32 left = display.offsetX / s + (flipH ? -px - pw : px);
        const f32 right = left + pw;
        const f32 top = display.offsetY / s + py;
        const f32 bottom = top + ph;
        const f32 split = std::clamp(0.0f, top, bottom); // where the part meets the ground line

        f32 u0 = (static_cast<f32>(uBase) + pu + inset) / tw;
        f32 u1 = (static_cast<f32>(uBase) + pu + pw - inset) / tw;
        if (flipH) std::swap(u0, u1);
        f32 v0 = (static_cast<f32>(vBase) + pv) / th;
        f32 v1 = (static_cast<f32>(vBase) + pv + ph) / th;
        const f32 vSplit = ph > 0.0f ? v0 + (v1 - v0) * (split - top) / ph : v0;
        f32 vTop = v0, vMid = vSplit, vBottom = v1;
        if (flipV) {
            vTop = v1;
            vBottom = v0;
            vMid = v0 + v1 - vSplit;
        }

        // Upright: rows above the line stand along the up axis; a part wholly above it ends at
        // its own last row.
        const f32 uprightTop = std::min(top, 0.0f);
        const f32 uprightBottom = std::min(bottom, 0.0f);
        // Ground: rows below the line lie along the forward axis, the part's last row at the
        // full depth.
        const f32 groundExtent = std::max(bottom, 0.0f);
        auto depthOf = [&](f32 row) { return groundExtent > 0.0f ? groundDepth * row / groundExtent : 0.0f; };

        MapSpriteVertex* v = out + MapSpriteVerticesPerPart * i;
        const f32 hs[2] = {left * scale, right * scale};
        const f32 us[2] = {u0, u1};
        for (int c = 0; c < 2; ++c) {
            // Strip order: top left, bottom left, top right, bottom right.
            const Vec4 a = Along(basis, hs[c], -uprightTop * scale, 0.0f);
            const Vec4 b = Along(basis, hs[c], -uprightBottom * scale, 0.0f);
            const Vec4 g0 = Along(basis, hs[c], 0.0f, depthOf(split) * SpritePixelScale);
            const Vec4 g1 = Along(basis, hs[c], 0.0f, depthOf(groundExtent) * SpritePixelScale);
            const f32 uprightV = top < 0.0f ? vTop : vMid;
            v[2 * c] = MapSpriteVertex{a.x, a.y, a.z, 1.0f, {}, colour, us[c], uprightV};
            v[2 * c + 1] = MapSpriteVertex{b.x, b.y, b.z, 1.0f, {}, colour, us[c], vMid};
            v[4 + 2 * c] = MapSpriteVertex{g0.x, g0.y, g0.z, 1.0f, {}, colour, us[c], vMid};
            v[4 + 2 * c + 1] =
                MapSpriteVertex{g1.x, g1.y, g1.z, 1.0f, {}, colour, us[c], bottom > 0.0f ? vBottom : vMid};
        }
        // A part wholly above the line leaves a flat ground quad, one wholly below a flat upright.
        if (top >= 0.0f) {
            v[0] = v[1];
            v[2] = v[3];
        }
    }
    return MapSpriteVerticesPerPart * count;
}

// The matrix, the depth, the empty texture stage, format 256 and two four-vertex strips a part.
void RecordSpriteStrips(Ov::Graphics::CommandContext& context, const f32 matrix[16], i32 depth,
                        const MapSpriteVertex* vertices, u32 count) {
    context.SetMatrix(matrix);
    context.SetDepthValue(depth);
    static constexpr f32 Zero[4] = {};
    context.SetTexture(4, Zero, Zero);
    context.SetState2A(MapSpriteVertexFormat);
    for (u32 i = 0; i + 4 <= count; i += 4) {
        context.SetVertexData(vertices + i);
        context.Draw(4, 4);
    }
}

// The frame's quads in the frame's memory; null (with `count` 0) when there is nothing to draw
// or no room.
MapSpriteVertex* BuildFrameQuads(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, i32 textureWidth,
                                 i32 textureHeight, i32 uBase, i32 vBase, u32* count) {
    *count = 0;
    if (display.data == nullptr || textureWidth <= 0 || textureHeight <= 0) return nullptr;
    const u32 parts = SpriteFrameParts(display, nullptr);
    if (parts == 0) return nullptr;
    auto* vertices = static_cast<MapSpriteVertex*>(
        Kivo::Platform::LinearAlloc(context, sizeof(MapSpriteVertex) * MapSpriteVerticesPerPart * parts));
    if (vertices == nullptr) return nullptr;
    *count = BuildSpriteQuads(display, vertices, textureWidth, textureHeight, uBase, vBase);
    return vertices;
}

// The shadow and overlay sprites: the record's frame cut from a dynamic texture and laid by
// the fixed base matrix at `position` + the object's sprite offset.
bool DrawObjectSprite(const OBJECT& object, ObjectDisplay& record, Ov::Graphics::CommandContext& context,
                      const Vec4& position, int textureSlot) {
    const MenuDynamicTexture* texture = GetDynamicTexture(textureSlot);
    if (texture == nullptr || record.data == nullptr || SpriteFrameParts(record, nullptr) == 0) return false;
    texture->LoadClut(context, 0);
    if (!texture->BindBackEnd(context, 0)) return false;
    u32 n = 0;
    const MapSpriteVertex* vertices = BuildFrameQuads(record, context, static_cast<i32>(texture->GetWidth()),
                                                      static_cast<i32>(texture->GetHeight()), 0, 0, &n);
    if (vertices == nullptr || n < 4) return false;
    f32 m[16];
    std::memcpy(m, ShadowSpriteBase, sizeof m);
    m[12] = position.x + object.spriteOffset.x;
    m[13] = position.y + object.spriteOffset.y;
    m[14] = position.z + object.spriteOffset.z;
    context.SetState13(0, 0);
    RecordSpriteStrips(context, m, object.SpriteDepth(), vertices, n);
    context.SetState13(1, 1);
    return true;
}

} // namespace

SpriteViewBasis g_spriteViewBasis;

// Column-major: x and z stay, y goes to 0 and pushes the point back along z by half.
const f32 ShadowSpriteBase[16] = {1, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1};

u32 DrawSpriteAnimFrame(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& position,
                        i32 textureWidth, i32 textureHeight, i32 uBase, i32 vBase) {
    u32 n = 0;
    const MapSpriteVertex* vertices = BuildFrameQuads(display, context, textureWidth, textureHeight, uBase, vBase, &n);
    if (vertices == nullptr) return 0;
    DrawSpriteQuads(display, context, position, vertices, n);
    return n / MapSpriteVerticesPerPart;
}

bool OBJECT::DrawShadowSprite(Ov::Graphics::CommandContext& context, const Vec4& position, u8 value) {
    // The value stands in for the record's alpha for this draw only: the body drawn later in
    // the frame keeps its own.
    const u32 kept[2] = {display.colors[0], display.colors[1]};
    for (u32& c : display.colors)
        c = (c & 0x00FFFFFFu) | (static_cast<u32>(value) << 24);
    const bool drew = DrawObjectSprite(*this, display, context, position, ShadowSpriteTexture);
    display.colors[0] = kept[0];
    display.colors[1] = kept[1];
    return drew;
}

bool OBJECT::DrawOverlaySprite(Ov::Graphics::CommandContext& context, const Vec4& position) {
    return DrawObjectSprite(*this, overlay, context, position, OverlaySpriteTexture);
}

void CopyMatrix44(f32 out[16], const f32 in[16]) {
    std::memmove(out, in, 16 * sizeof(f32));
}

void RotateMatrixPitch(f32 m[16], f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    for (int r = 0; r < 4; ++r) {
        const f32 y = m[4 * r + 1], z = m[4 * r + 2];
        m[4 * r + 1] = y * c - z * s;
        m[4 * r + 2] = y * s + z * c;
    }
}

void RotateMatrixYaw(f32 m[16], f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    for (int r = 0; r < 4; ++r) {
        const f32 x = m[4 * r], z = m[4 * r + 2];
        m[4 * r] = x * c + z * s;
        m[4 * r + 2] = -x * s + z * c;
    }
}

void SetupViewBasis(f32 pitch, f32 yaw, SpriteViewBasis& basis) {
    f32 m[16];
    SetIdentity(m);
    RotateMatrixPitch(m, -pitch);
    RotateMatrixYaw(m, yaw);
    basis.right = {m[0], m[1], m[2], 0.0f};
    basis.up = {m[4], m[5], m[6], 0.0f};
    basis.forward = {-m[8], -m[9], -m[10], 0.0f};
}

void SetViewBasisFromView(const f32 view[16], SpriteViewBasis& basis) {
    // The view's columns hold the camera's axes: right, up and backwards.
    basis.right = {view[0], view[4], view[8], 0.0f};
    basis.up = {view[1], view[5], view[9], 0.0f};
    basis.forward = {-view[2], -view[6], -view[10], 0.0f};
}

const u8* SpriteFrameRecord(const ObjectDisplay& display) {
    if (!Readable(display, 8, 4)) return nullptr;
    const u64 slot = static_cast<u64>(loadLE32(display.data + 8)) + 4 + 4ull * display.cell;
    if (!Readable(display, slot, 4)) return nullptr;
    const u64 frame = loadLE32(display.data + slot);
    if (!Readable(display, frame, PartTableStart)) return nullptr;
    return display.data + frame;
}

u32 SpriteFrameParts(const ObjectDisplay& display, const u8** parts) {
    if (parts != nullptr) *parts = nullptr;
    const u8* frame = SpriteFrameRecord(display);
    if (frame == nullptr) return 0;
    const u32 count = frame[1];
    const u64 at = static_cast<u64>(frame - display.data) + PartTableStart;
    if (count == 0 || !Readable(display, at, PartRecordSize * count)) return 0;
    if (parts != nullptr) *parts = frame + PartTableStart;
    return count;
}

u32 BuildSpriteQuads(const ObjectDisplay& display, MapSpriteVertex* out, i32 textureWidth, i32 textureHeight, i32 uBase,
                     i32 vBase, f32 viewTilt, const SpriteViewBasis& basis) {
    const f32 f = std::clamp(2.0f * viewTilt, 0.08f, 1.0f);
    return Build(display, out, textureWidth, textureHeight, uBase, vBase, MapSpriteGroundDepth * f, basis);
}

u32 BuildSpriteQuadsWithDepth(const ObjectDisplay& display, MapSpriteVertex* out, i32 textureWidth, i32 textureHeight,
                              i32 uBase, i32 vBase, i32 depth, const SpriteViewBasis& basis) {
    return Build(display, out, textureWidth, textureHeight, uBase, vBase, static_cast<f32>(depth), basis);
}

void DrawSpriteQuads(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& anchor,
                     const MapSpriteVertex* vertices, u32 vertexCount) {
    if (vertices == nullptr || vertexCount < 4) return;
    f32 world[16];
    SetIdentity(world);
    world[12] = anchor.x + display.offset.x;
    world[13] = anchor.y + display.offset.y;
    world[14] = anchor.z + display.offset.z;
    RecordSpriteStrips(context, world, GetSpriteSortWord(display), vertices, vertexCount);
}

u32 DrawSpriteWithDepth(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& anchor,
                        i32 textureWidth, i32 textureHeight, i32 uBase, i32 vBase, i32 depth) {
    if (textureWidth <= 0 || textureHeight <= 0) return 0;
    const u32 parts = SpriteFrameParts(display, nullptr);
    if (parts == 0) return 0;
    auto* vertices = reinterpret_cast<MapSpriteVertex*>(
        context.AllocateRaw(sizeof(MapSpriteVertex) * MapSpriteVerticesPerPart * parts));
    if (vertices == nullptr) return 0;
    const u32 n = BuildSpriteQuadsWithDepth(display, vertices, textureWidth, textureHeight, uBase, vBase, depth);
    DrawSpriteQuads(display, context, anchor, vertices, n);
    return n / MapSpriteVerticesPerPart;
}

void SetMapSpriteDrawState(Ov::Graphics::CommandContext& context) {
    static constexpr f32 Zero[4] = {};
    context.SetTexture(4, Zero, Zero);
    context.SetParamA(0.0f, 0.0f);
    context.SetParamB(1.0f, 1.0f);
    context.SetState1F(2);
    context.SetStateFlag(2, true);
    context.SetStateFlag(4, false);
    context.SetStateFlag(128, true);
    context.SetStateFlag(16, true);
    context.SetStateFlag(8, true);
}

i32 GetSpriteSortWord(const ObjectDisplay& display) {
    return display.SortBias();
}

Vec4 GetSpriteCentreOffset(const ObjectDisplay& display, const SpriteViewBasis& basis) {
    const u8* parts = nullptr;
    if (SpriteFrameParts(display, &parts) == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    const f32 k = display.data[4] != 0 ? static_cast<f32>(display.data[4]) : 1.0f;
    const f32 cx = (static_cast<i16>(loadLE16(parts)) + loadLE16(parts + 4) * 0.5f) / k + display.offsetX;
    const f32 cy = (static_cast<i16>(loadLE16(parts + 2)) + loadLE16(parts + 6) * 0.5f) / k + display.offsetY;
    Vec4 v = Along(basis, cx * SpritePixelScale, -cy * SpritePixelScale, 0.0f);
    v.w = 0.0f;
    return v;
}

Vec4 GetShadowOffset(const ObjectDisplay& display) {
    if (display.transformed != 0) return {display.transform[0], 0.0f, display.transform[2], 1.0f};
    constexpr f32 Slant = 0.86602557f;
    const f32 px = display.offsetX;
    const f32 py = display.offsetY;
    return {px / 32.0f + py * Slant / 16.0f, 0.0f, py * Slant / 16.0f - px / 32.0f, 1.0f};
}

namespace {

void SetStencilPreset(Ov::Graphics::CommandContext& context, i32 preset) {
    // The recorder reserves eight bytes; the back-end reads the first four.
    const i32 payload[2] = {preset, 0};
    context.Append(0x3B, sizeof payload, payload);
}

// The eight directions of the outline ring, 45 degrees apart from 0.
constexpr f32 RingDirections[8][2] = {{1, 0},  {0.70710678f, 0.70710678f},   {0, 1},  {-0.70710678f, 0.70710678f},
                                      {-1, 0}, {-0.70710678f, -0.70710678f}, {0, -1}, {0.70710678f, -0.70710678f}};

f32 TexelDensity(const ObjectDisplay& display) {
    return display.data != nullptr && display.data[4] != 0 ? static_cast<f32>(display.data[4]) : 1.0f;
}

// The outline's passes around a draw at offset (dx, dy): the fill first when asked, the ring
// at `radius`, then the end preset. Answers the draws made.
template <class DrawAt>
u32 OutlinePasses(Ov::Graphics::CommandContext& context, bool withFill, f32 radius, DrawAt&& drawAt) {
    u32 draws = 0;
    if (withFill) {
        for (i32 preset : OutlineFillPresets) {
            SetStencilPreset(context, preset);
            draws += drawAt(0.0f, 0.0f) ? 1 : 0;
        }
    }
    SetStencilPreset(context, OutlineRingPreset);
    for (const auto& d : RingDirections)
        draws += drawAt(radius * d[0], radius * d[1]) ? 1 : 0;
    SetStencilPreset(context, OutlineEndPreset);
    return draws;
}

} // namespace

u32 DrawSpriteOutline(ObjectDisplay& display, Ov::Graphics::CommandContext& context, const u32 colour[2], i32 width,
                      i32 height, i32 uBase, i32 vBase, bool withFill) {
    if (display.data == nullptr || width <= 0 || height <= 0 || SpriteFrameParts(display, nullptr) == 0) return 0;
    const u32 kept[2] = {display.colors[0], display.colors[1]};
    const f32 keptX = display.offsetX, keptY = display.offsetY;
    display.colors[0] = colour[0];
    display.colors[1] = colour[1];
    const f32 x = std::round(keptX), y = std::round(keptY);
    const u32 draws = OutlinePasses(context, withFill, 2.0f / TexelDensity(display), [&](f32 dx, f32 dy) {
        display.offsetX = x + dx;
        display.offsetY = y + dy;
        return DrawSpriteAnimFrame(display, context, display.anchor, width, height, uBase, vBase) != 0;
    });
    display.colors[0] = kept[0];
    display.colors[1] = kept[1];
    display.offsetX = keptX;
    display.offsetY = keptY;
    return draws;
}

u32 DrawSpriteOutlineSmall(ObjectDisplay& display, Ov::Graphics::CommandContext& context, u32 colour, i32 x, i32 y,
                           f32 scale) {
    if (display.data == nullptr || SpriteFrameParts(display, nullptr) == 0) return 0;
    context.SetColor(colour);
    const u32 draws = OutlinePasses(context, true, 1.0f, [&](f32 dx, f32 dy) {
        return DrawSpriteScreen(display, context, x, y, dx, dy, scale) != 0;
    });
    context.SetColor(0xFFFFFFFFu);
    return draws;
}

u32 DrawSpriteScreen(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, i32 x, i32 y, f32 ox, f32 oy,
                     f32 scale, i32 uBase, i32 vBase) {
    const u8* parts = nullptr;
    const u32 n = SpriteFrameParts(display, &parts);
    if (n == 0) return 0;
    struct ScreenVertex {
        u16 u, v;
        f32 x, y, z;
    };
    static_assert(sizeof(ScreenVertex) == 16);
    auto* out = static_cast<ScreenVertex*>(Kivo::Platform::LinearAlloc(context, sizeof(ScreenVertex) * 2 * n));
    if (out == nullptr) return 0;
    const f32 t = scale / TexelDensity(display);
    // The margin follows the call's scale. It grows the texel window exactly as it grows the
    // rectangle, so the part's texels stay where the part is; a window that would start before
    // the sheet's first texel is cut there, rectangle and texels alike.
    const f32 m = 8.0f * scale;
    const bool flipH = (display.orientation & 1) != 0;
    const bool flipV = (display.orientation2 & 1) != 0;
    for (u32 i = 0; i < n; ++i) {
        const u8* p = parts + PartRecordSize * i;
        const f32 px = static_cast<i16>(loadLE16(p)), py = static_cast<i16>(loadLE16(p + 2));
        const f32 pw = loadLE16(p + 4), ph = loadLE16(p + 6);
        const f32 u = static_cast<f32>(uBase + loadLE16(p + 8)), v = static_cast<f32>(vBase + loadLE16(p + 10));
        const f32 left = std::min(m, std::max(u, 0.0f)), top = std::min(m, std::max(v, 0.0f));
        f32 x0 = t * (px - left), x1 = t * (px + pw + m);
        f32 y0 = t * (py - top), y1 = t * (py + ph + m);
        u16 u0 = static_cast<u16>(std::floor(u - left)), u1 = static_cast<u16>(std::floor(u + pw + m));
        u16 v0 = static_cast<u16>(std::floor(v - top)), v1 = static_cast<u16>(std::floor(v + ph + m));
        // Mirrored, the part changes sides about the origin and its texels run back.
        if (flipH) {
            std::tie(x0, x1) = std::pair{-x1, -x0};
            std::swap(u0, u1);
        }
        if (flipV) {
            std::tie(y0, y1) = std::pair{-y1, -y0};
            std::swap(v0, v1);
        }
        out[2 * i] = {u0, v0, ox + x + x0, oy + y + y0, 0.0f};
        out[2 * i + 1] = {u1, v1, ox + x + x1, oy + y + y1, 0.0f};
    }
    static constexpr f32 Zero[4] = {};
    context.SetTexture(4, Zero, Zero);
    context.SetState2A(Kivo::Framework::SpriteFormatTextured);
    context.SetVertexData(out);
    context.Draw(Kivo::Framework::SpritePrimitiveRect, static_cast<i32>(2 * n));
    return n;
}

namespace {

void DrawSpriteEntryCallback(Ov::Graphics::CommandContext& context, void* data) {
    DrawSpriteEntry(context, *static_cast<const SpriteDrawEntry*>(data));
}

} // namespace

bool AddSpriteDrawEntry(const ObjectDisplay& display, const MenuDynamicTexture* texture, u32 table, const Vec4& anchor,
                        i32 value, bool ghost, bool alternate, i16 paletteSlot) {
    Kivo::Graphics::OrderTable* t = Kivo::Graphics::GetOrderTable(table);
    if (t == nullptr) return false;
    SpriteDrawEntry entry;
    entry.display = &display;
    entry.texture = texture;
    entry.anchor = Vec4{anchor.x, anchor.y, anchor.z, 0.0f};
    entry.value = value;
    entry.paletteSlot = paletteSlot;
    entry.ghost = ghost ? 1 : 0;
    entry.alternate = alternate ? 1 : 0;
    const Kivo::Graphics::OrderTablePosition at{anchor.x, anchor.y, anchor.z};
    return t->AddEntry(DrawSpriteEntryCallback, &entry, sizeof entry, &at, display.SortBias(), 0, 0.0f);
}

void DrawSpriteEntry(Ov::Graphics::CommandContext& context, const SpriteDrawEntry& entry) {
    if (entry.display == nullptr || entry.texture == nullptr) return;
    context.SetMode(entry.alternate != 0 ? SpriteEntryAlternateMode : SpriteEntryMode);
    context.SetState1F(1);
    context.SetDepthValue(entry.value);
    const MenuDynamicTexture& texture = *entry.texture;
    const bool slotColours = entry.paletteSlot >= 0 && entry.paletteSlot < Kivo::Platform::ClutSlotCount &&
                             Kivo::Platform::g_clutSlots[entry.paletteSlot].blockCount != 0;
    bool paletted = false;
    if (slotColours) {
        Kivo::Platform::BindClutSlot(context, entry.paletteSlot);
        paletted = true;
    } else {
        paletted = texture.LoadClut(context, 0);
    }
    if (!texture.BindBackEnd(context, 0)) return;
    const Vec4 at{entry.anchor.x, entry.anchor.y, entry.anchor.z, 1.0f};
    const i32 w = static_cast<i32>(texture.GetWidth()), h = static_cast<i32>(texture.GetHeight());
    DrawSpriteAnimFrame(*entry.display, context, at, w, h);
    if (entry.ghost != 0) {
        static constexpr f32 Ghost[4] = {1.0f, 1.0f, 1.0f, 0.3f};
        static constexpr f32 Whole[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        context.SetStateFlag(1, true);
        context.SetState1B(4);
        context.Append(0x39, sizeof Ghost, Ghost);
        DrawSpriteAnimFrame(*entry.display, context, at, w, h);
        context.Append(0x39, sizeof Whole, Whole);
        context.SetStateFlag(1, false);
        context.SetState1B(7);
    }
    // A paletted texture's colours were this entry's only.
    if (paletted) context.SetUniformData(nullptr, 0);
}

} // namespace Kivo::Application
