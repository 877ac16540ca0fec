#include "kivo/application/battle/MapSprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/util/LittleEndian.h"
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

u32 VertexColour(const ObjectDisplay& display) {
    const u32 c = display.colors[1];
    const u32 alpha = ((c >> 24) * display.alpha) / 255;
    return (c & 0x00FFFFFFu) | (alpha << 24);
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

        // Upright: rows above the line stand along the up axis.
        const f32 uprightTop = std::min(top, 0.0f);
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
            const Vec4 b = Along(basis, hs[c], 0.0f, 0.0f);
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

u32 SpriteFrameParts(const ObjectDisplay& display, const u8** parts) {
    if (parts != nullptr) *parts = nullptr;
    if (!Readable(display, 8, 4)) return 0;
    const u64 slot = static_cast<u64>(loadLE32(display.data + 8)) + 4 + 4ull * display.cell;
    if (!Readable(display, slot, 4)) return 0;
    const u64 frame = loadLE32(display.data + slot);
    if (!Readable(display, frame, PartTableStart)) return 0;
    const u32 count = display.data[frame + 1];
    if (count == 0 || !Readable(display, frame + PartTableStart, PartRecordSize * count)) return 0;
    if (parts != nullptr) *parts = display.data + frame + PartTableStart;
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

} // namespace Kivo::Application
