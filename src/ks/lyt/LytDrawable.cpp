#include "ks/lyt/LytDrawable.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/Surface.h"
#include "ks/gfx/TextureDb.h"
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

void LytNineSliceSprite::sliceSize(u32 slice, f32 out[2]) const {
    out[0] = out[1] = 0.0f;
    if (slice > 8) return;
    const f32 W = size[0], H = size[1];
    auto nw = [&](u32 i) { return textureSize[0] * (sliceUvRects[i][2] - sliceUvRects[i][0]); };
    auto nh = [&](u32 i) { return textureSize[1] * (sliceUvRects[i][3] - sliceUvRects[i][1]); };
    // A corner (or the side edges' width, the top and bottom edges' height) keeps its natural
    // size unless the pair it sits in does not fit, then both take half.
    auto keep = [](f32 whole, f32 natural, f32 pair) { return whole == 0.0f ? 0.0f : whole < pair ? whole * 0.5f : natural; };
    auto width = [&](u32 i) -> f32 {
        const u32 col = i % 3, row = i / 3;
        if (row == 1 && col != 1) return keep(W, nw(i), nw(3) + nw(5));
        if (col != 1) return keep(W, nw(i), nw(row * 3) + nw(row * 3 + 2));
        return 0.0f;
    };
    auto height = [&](u32 i) -> f32 {
        const u32 col = i % 3, row = i / 3;
        if (col == 1 && row != 1) return keep(H, nh(i), nh(1) + nh(7));
        if (row != 1) return keep(H, nh(i), nh(col) + nh(6 + col));
        return 0.0f;
    };
    const u32 col = slice % 3, row = slice / 3;
    // The middle column and row take what the slices beside them leave.
    if (col != 1)
        out[0] = width(slice);
    else if (row == 1)
        out[0] = W - width(3) - width(5);
    else
        out[0] = std::fmax(W - width(row * 3) - width(row * 3 + 2), 0.0f);
    if (row != 1)
        out[1] = height(slice);
    else if (col == 1)
        out[1] = H - height(1) - height(7);
    else
        out[1] = std::fmax(H - height(col) - height(6 + col), 0.0f);
}

void LytNineSliceSprite::buildSlice(u32 slice) {
    if (slice > 8) return;
    buildNineSliceQuad(*this, cachedVertices + 4 * slice, slice);
    vertexCount = 36;
}

void LytNineSliceSprite::rebuildCache() {
    for (u32 s = 0; s < 9; ++s)
        buildSlice(s);
    flags |= FlagCachedValid;
    dirty = 0;
}

u32 buildNineSliceQuad(const LytNineSliceSprite& sprite, LytVertex* out, u32 slice) {
    if (slice > 8) return 0;
    const u32 col = slice % 3, row = slice / 3;
    f32 own[2], other[2];
    sprite.sliceSize(slice, own);
    // The local origin: the slices to the left in the row and above in the column.
    f32 ox = 0.0f, oy = 0.0f;
    for (u32 c = 0; c < col; ++c) {
        sprite.sliceSize(row * 3 + c, other);
        ox += other[0];
    }
    for (u32 r = 0; r < row; ++r) {
        sprite.sliceSize(r * 3 + col, other);
        oy += other[1];
    }
    const f32* uv = sprite.sliceUvRects[slice];
    const bool mu = (sprite.flags & LytDrawable::FlagMirrorU) != 0, mv = (sprite.flags & LytDrawable::FlagMirrorV) != 0;
    const f32 uL = sprite.uvOffset[0] + (mu ? uv[2] : uv[0]), uR = sprite.uvOffset[0] + (mu ? uv[0] : uv[2]);
    const f32 vT = sprite.uvOffset[1] + (mv ? uv[3] : uv[1]), vB = sprite.uvOffset[1] + (mv ? uv[1] : uv[3]);
    // Written bottom-left, top-left, bottom-right, top-right.
    const f32 local[4][2] = {{ox, oy + own[1]}, {ox, oy}, {ox + own[0], oy + own[1]}, {ox + own[0], oy}};
    const f32 tex[4][2] = {{uL, vB}, {uL, vT}, {uR, vB}, {uR, vT}};
    // Without the quarter-turn bit the sets go by corner (top-left 0, top-right 1, bottom-left 2,
    // bottom-right 3), with it in the written order.
    static constexpr u32 byCorner[4] = {2, 0, 3, 1};
    const bool written = (sprite.flags & LytDrawable::FlagQuarterTurn) != 0;
    // The vertex that is the sprite's outer corner in slices 0, 2, 6 and 8, and which custom corner.
    i32 outer = -1, custom = 0;
    if (sprite.useCornerPositions != 0 && col != 1 && row != 1) {
        outer = row == 0 ? (col == 0 ? 1 : 3) : (col == 0 ? 0 : 2);
        custom = static_cast<i32>((row == 0 ? 0 : 2) + (col == 0 ? 0 : 1));
    }
    const f32 sn = sprite.rotation != 0.0f ? std::sin(sprite.rotation) : 0.0f;
    const f32 cs = sprite.rotation != 0.0f ? std::cos(sprite.rotation) : 1.0f;
    for (u32 i = 0; i < 4; ++i) {
        LytVertex& v = out[i];
        f32 x = local[i][0] - sprite.pivot[0], y = local[i][1] - sprite.pivot[1];
        if (static_cast<i32>(i) == outer) {
            x = sprite.cornerPositions[custom][0];
            y = sprite.cornerPositions[custom][1];
        }
        v.position[0] = sprite.offset[0] + x * cs - y * sn;
        v.position[1] = sprite.offset[1] + x * sn + y * cs;
        v.position[2] = sprite.depth;
        v.texCoord[0] = tex[i][0];
        v.texCoord[1] = tex[i][1];
        v.localPosition[0] = local[i][0];
        v.localPosition[1] = local[i][1];
        v.color = packLytColor(sprite.cornerColors[written ? i : byCorner[i]]);
    }
    return 4;
}

void LytNumberTexture::initialize(const InitParam& init) {
    flags = init.flags;
    size[0] = init.cellSize[0];
    size[1] = init.cellSize[1];
    uvOffset[0] = uvOffset[1] = 0.0f;
    for (auto& c : cornerColors)
        c[0] = c[1] = c[2] = c[3] = 1.0f;
    for (auto& c : alternateCornerColors) {
        c[0] = c[1] = c[2] = 0.0f;
        c[3] = 1.0f;
    }
    textureId = init.textureId;
    spacing = 0.0f;
    alignment[0] = 0;
    alignment[1] = 1;
    alternateColorCount = 0;
    setCharacters("");
    if (init.cellRects != nullptr) std::memcpy(cellRects, init.cellRects, sizeof cellRects);
    narrowWidth = narrowHeight = 0.0f;
    textureSize[0] = textureSize[1] = 0;
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (textureId != -1 && db != nullptr) {
        if (const ks::gfx::TextureDb::InstanceInfo* info = db->getInstance(static_cast<u32>(textureId))) {
            textureSize[0] = info->size[0];
            textureSize[1] = info->size[1];
            // Instances registered without a size pair: the texture's own.
            if (textureSize[0] == 0 || textureSize[1] == 0)
                if (const auto* surface = dynamic_cast<const ks::gfx::Surface*>(info->texture)) {
                    textureSize[0] = static_cast<i32>(surface->getWidth());
                    textureSize[1] = static_cast<i32>(surface->getHeight());
                }
            if (size[0] == 0.0f) size[0] = static_cast<f32>(info->size[0]);
            if (size[1] == 0.0f) size[1] = static_cast<f32>(info->size[1]);
        }
    }
    pivot[0] = size[0] * 0.5f;
    pivot[1] = size[1] * 0.5f;
}

void LytNumberTexture::setCharacters(const char* text) {
    u32 n = 0;
    if (text != nullptr)
        while (n < MaxCharacters && text[n] != '\0') {
            characters[n] = text[n];
            ++n;
        }
    characters[n] = '\0';
    characterLength = n;
}

f32 LytNumberTexture::measure(u32 k) const {
    if (k > characterLength) k = characterLength;
    u32 narrow = 0;
    for (u32 i = 0; i < k; ++i)
        if (characters[i] == narrowCharacter) ++narrow;
    return size[0] * static_cast<f32>(k - narrow) + narrowWidth * static_cast<f32>(narrow) +
           (static_cast<f32>(k) - 1.0f) * spacing;
}

i32 LytNumberTexture::cellIndexOf(char c) {
    switch (c) {
    case '/': return 10;
    case '(': return 11;
    case ')': return 12;
    case '+': return 13;
    case '-': return 14;
    case '%': return 15;
    case 'x': return 16;
    case '*': return 17;
    case ',': return 18;
    case '.': return 19;
    case ' ': return 20;
    default: {
        // Digits, and the characters after them reuse the symbol cells in code order.
        const i32 cell = static_cast<i32>(static_cast<unsigned char>(c)) - '0';
        return cell >= 0 && cell < static_cast<i32>(CellCount) ? cell : -1;
    }
    }
}

u32 LytNumberTexture::writeVertices(LytVertex* out, u32 index) const {
    if (index >= characterLength) return 0;
    const char ch = characters[index];
    const i32 cell = cellIndexOf(ch);
    if (cell < 0) return 0;
    const f32 e = characterLength == 0 ? 0.0f : measure(characterLength) - size[0];
    const f32 shift = alignment[0] == 2 ? -e : alignment[0] == 1 ? -e * 0.5f : 0.0f;
    const f32 x = shift + measure(index) + spacing + offset[0];
    const f32 width = ch == narrowCharacter ? narrowWidth : size[0];
    const f32 x0 = x - pivot[0], x1 = x + width - pivot[0];
    const f32 y0 = offset[1] - pivot[1], y1 = offset[1] + size[1] - pivot[1];
    const f32* r = cellRects[cell];
    f32 uA = r[0], vA = r[1], uB = r[2], vB = r[3];
    if ((flags & FlagMirrorU) != 0) std::swap(uA, uB);
    if ((flags & FlagMirrorV) != 0) std::swap(vA, vB);
    // Same vertex and texture order as every layout quad.
    const f32 pos[4][2] = {{x0, y1}, {x0, y0}, {x1, y1}, {x1, y0}};
    const f32 quarter[4][2] = {{uA, vA}, {uB, vA}, {uA, vB}, {uB, vB}};
    const f32 plain[4][2] = {{uA, vB}, {uA, vA}, {uB, vB}, {uB, vA}};
    const auto& tex = (flags & FlagQuarterTurn) != 0 ? quarter : plain;
    const auto& colors = index < alternateColorCount ? alternateCornerColors : cornerColors;
    // Bottom left, top left, bottom right, top right of the corner colours.
    const u32 corner[4] = {2, 0, 3, 1};
    for (u32 i = 0; i < 4; ++i) {
        LytVertex& v = out[i];
        v.position[0] = pos[i][0];
        v.position[1] = pos[i][1];
        v.position[2] = depth;
        v.texCoord[0] = tex[i][0] + uvOffset[0];
        v.texCoord[1] = tex[i][1] + uvOffset[1];
        v.localPosition[0] = v.localPosition[1] = 0.0f;
        v.color = packLytColor(colors[corner[i]]);
    }
    return 4;
}

} // namespace ks::lyt
