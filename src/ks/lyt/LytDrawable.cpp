#include "ks/lyt/LytDrawable.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "ks/gfx/VertexLayout.h"

namespace ks::lyt {

namespace {

ks::gfx::VertexLayout makeLytLayout() {
    ks::gfx::VertexLayout l;
    l.append(0, 3, 12, 0); // position
    l.append(3, 4, 4, 6);  // colour, unsigned normalised bytes
    l.append(0, 4, 16, 7); // texCoord and localPosition as one attribute
    l.flags = kLytVertexFormatMask;
    return l;
}

const ks::gfx::VertexLayout gLytLayout = makeLytLayout();

u32 channel(f32 c) {
    if (!(c > 0.0f)) return 0; // NaN too
    if (c > 1.0f) c = 1.0f;
    return static_cast<u32>(std::nearbyint(c * 255.0f));
}

} // namespace

const ks::gfx::VertexLayout& lytVertexLayout() {
    return gLytLayout;
}

u32 packLytColor(const f32 rgba[4]) {
    return channel(rgba[0]) | channel(rgba[1]) << 8 | channel(rgba[2]) << 16 | channel(rgba[3]) << 24;
}

bool LytDrawable::anyCornerVisible() const {
    for (const auto& c : cornerColors)
        if (c[3] > 0.0f) return true;
    return false;
}

void LytDrawable::writeQuad(LytVertex* out, const f32 rect[4], const f32 uv[4]) const {
    f32 uA = uv[0], vA = uv[1], uB = uv[2], vB = uv[3];
    if ((flags & FlagMirrorU) != 0) std::swap(uA, uB);
    if ((flags & FlagMirrorV) != 0) std::swap(vA, vB);
    // Vertex order: (x0, y1), (x0, y0), (x1, y1), (x1, y0).
    const f32 local[4][2] = {{rect[0], rect[3]}, {rect[0], rect[1]}, {rect[2], rect[3]}, {rect[2], rect[1]}};
    f32 tex[4][2];
    if ((flags & FlagQuarterTurn) != 0) {
        const f32 t[4][2] = {{uA, vA}, {uB, vA}, {uA, vB}, {uB, vB}};
        std::memcpy(tex, t, sizeof tex);
    } else {
        const f32 t[4][2] = {{uA, vB}, {uA, vA}, {uB, vB}, {uB, vA}};
        std::memcpy(tex, t, sizeof tex);
    }
    const f32 w = size[0] != 0.0f ? size[0] : 1.0f;
    const f32 h = size[1] != 0.0f ? size[1] : 1.0f;
    const f32 s = rotation != 0.0f ? std::sin(rotation) : 0.0f;
    const f32 c = rotation != 0.0f ? std::cos(rotation) : 1.0f;
    for (u32 i = 0; i < 4; ++i) {
        LytVertex& v = out[i];
        f32 x = local[i][0], y = local[i][1];
        if (useCornerPositions != 0) {
            // The corner of the whole drawable at this vertex's side, when the quad touches it.
            const u32 corner = (x >= w ? 1u : 0u) + (y >= h ? 2u : 0u);
            if ((x <= 0.0f || x >= w) && (y <= 0.0f || y >= h)) {
                x = cornerPositions[corner][0];
                y = cornerPositions[corner][1];
            }
        }
        f32 px = x - pivot[0] + offset[0];
        f32 py = y - pivot[1] + offset[1];
        if (rotation != 0.0f) {
            const f32 rx = px * c - py * s;
            py = px * s + py * c;
            px = rx;
        }
        v.position[0] = px;
        v.position[1] = py;
        v.position[2] = depth;
        v.texCoord[0] = tex[i][0] + uvOffset[0];
        v.texCoord[1] = tex[i][1] + uvOffset[1];
        v.localPosition[0] = local[i][0];
        v.localPosition[1] = local[i][1];
        // Bilinear over the corner colours by the vertex's place in the drawable.
        const f32 fx = std::fmin(std::fmax(local[i][0] / w, 0.0f), 1.0f);
        const f32 fy = std::fmin(std::fmax(local[i][1] / h, 0.0f), 1.0f);
        f32 rgba[4];
        for (u32 k = 0; k < 4; ++k) {
            const f32 top = cornerColors[0][k] + (cornerColors[1][k] - cornerColors[0][k]) * fx;
            const f32 bottom = cornerColors[2][k] + (cornerColors[3][k] - cornerColors[2][k]) * fx;
            rgba[k] = top + (bottom - top) * fy;
        }
        v.color = packLytColor(rgba);
    }
}

u32 buildSpriteQuad(const LytSprite& sprite, LytVertex* out) {
    const f32 rect[4] = {0.0f, 0.0f, sprite.size[0], sprite.size[1]};
    sprite.writeQuad(out, rect, sprite.texRect);
    return 4;
}

LytNineSliceSprite::LytNineSliceSprite() {
    for (auto& r : sliceUvRects) {
        r[0] = r[1] = 0.0f;
        r[2] = r[3] = 1.0f;
    }
    std::memset(cachedVertices, 0, sizeof cachedVertices);
}

void LytNineSliceSprite::rebuildCache() {
    for (u32 s = 0; s < 9; ++s)
        buildNineSliceQuad(*this, cachedVertices + 4 * s, s);
    flags |= FlagCachedValid;
    dirty = 0;
}

u32 buildNineSliceQuad(const LytNineSliceSprite& sprite, LytVertex* out, u32 slice) {
    if (slice > 8) return 0;
    const f32 w = sprite.size[0], h = sprite.size[1];
    // Borders larger than the sprite meet in the middle.
    const f32 left = std::fmin(sprite.borders[0], w), right = std::fmax(w - sprite.borders[2], left);
    const f32 top = std::fmin(sprite.borders[1], h), bottom = std::fmax(h - sprite.borders[3], top);
    const f32 xs[4] = {0.0f, left, right, w};
    const f32 ys[4] = {0.0f, top, bottom, h};
    const u32 col = slice % 3, row = slice / 3;
    const f32 rect[4] = {xs[col], ys[row], xs[col + 1], ys[row + 1]};
    sprite.writeQuad(out, rect, sprite.sliceUvRects[slice]);
    return 4;
}

} // namespace ks::lyt
