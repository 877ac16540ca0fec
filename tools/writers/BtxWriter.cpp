#include "writers/BtxWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/TextureFormat.h"

namespace kivo::tools {

Bytes btxImage(const BtxSpec& s) {
    const ks::gfx::TextureFormatInfo* info = ks::gfx::getTextureFormatInfo(s.format);
    if (info == nullptr) throw std::invalid_argument("unknown BTX format");
    if (s.width == 0 || s.height == 0) throw std::invalid_argument("a BTX image needs texels");
    const bool cube = (s.flags & 1) != 0;
    const bool volume = !cube && ((s.flags & 4) != 0 || s.depth > 1);
    const std::size_t faces = cube ? 6 : 1;
    if (s.levels.empty() || s.levels.size() % faces != 0 || s.levels.size() / faces > ks::gfx::BtxImage::MaxLevels)
        throw std::invalid_argument("a BTX image has 1 to 16 levels per face");
    const std::size_t levelCount = s.levels.size() / faces;
    const u64 nameAt = 0x40;
    const u64 frameAt = alignUp(nameAt + s.name.size() + 1, 4);
    const u64 dataAt = alignUp(s.hasFrame ? frameAt + 24 : nameAt + s.name.size() + 1, 16);
    Bytes out(dataAt, 0);
    std::memcpy(out.data(), "btx\0", 4);
    putU16(out, 4, s.version);
    out[6] = s.colourSpace;
    putU16(out, 8, s.width);
    putU16(out, 0x0A, s.height);
    putU32(out, 0x0C, static_cast<u32>(nameAt));
    out[0x10] = s.format;
    out[0x11] = s.tiling;
    out[0x12] = static_cast<u8>(levelCount - 1);
    out[0x13] = s.wrap;
    out[0x14] = s.magFilter;
    out[0x15] = s.minFilter;
    out[0x16] = s.mode;
    out[0x17] = s.flags;
    putU32(out, 0x18, static_cast<u32>(dataAt));
    putU16(out, 0x28, volume ? std::max<u16>(s.depth, 1) : 1);
    std::memcpy(out.data() + nameAt, s.name.data(), s.name.size());
    if (s.hasFrame) {
        putU32(out, 44, static_cast<u32>(frameAt));
        for (int k = 0; k < 6; ++k)
            putF32(out, frameAt + 4 * k, s.frame[k]);
    }
    for (std::size_t entry = 0; entry < s.levels.size(); ++entry) {
        const std::size_t level = entry % levelCount;
        const u32 w = level < 32 ? s.width >> level : 0, h = level < 32 ? s.height >> level : 0;
        // A level that shifts to no texels takes no bytes.
        if (w == 0 || h == 0) {
            if (!s.levels[entry].empty()) throw std::invalid_argument("a BTX level of the wrong size");
            continue;
        }
        const u32 d = volume ? std::max<u32>(std::max<u16>(s.depth, 1) >> level, 1) : 1;
        const u64 rowBytes =
            info->compressed ? (u64{w} + 3) / 4 * info->bitsPerPixel * 2 : (u64{w} * info->bitsPerPixel + 7) / 8;
        const u64 rows = info->compressed ? (u64{h} + 3) / 4 : h;
        if (s.levels[entry].size() != rowBytes * rows * d) throw std::invalid_argument("a BTX level of the wrong size");
        // Tiling mode 2 pads every row to a width of 32 texels and every slice to 32 rows.
        const bool padded = s.tiling == 2;
        const u32 pitch = ks::gfx::computeRowPitch(s.format, w, 0, 0, padded ? 2 : 0);
        const u64 slotRows = ks::gfx::computeTextureDataSize(s.format, w, h, 0, 0, padded ? 2 : 0, 0) / pitch;
        const u64 at = out.size();
        out.resize(at + u64{pitch} * slotRows * d, 0);
        for (u64 z = 0; z < d; ++z)
            for (u64 r = 0; r < rows; ++r)
                std::memcpy(out.data() + at + (z * slotRows + r) * pitch,
                            s.levels[entry].data() + (z * rows + r) * rowBytes, rowBytes);
    }
    return out;
}

Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba, const f32* frame) {
    if (frame == nullptr) return btxFromRgba(name, width, height, rgba, 0, false);
    if (width == 0 || height == 0 || rgba.size() != u64{width} * height * 4)
        throw std::invalid_argument("an RGBA8 picture of the wrong size");
    BtxSpec spec;
    spec.name = name;
    spec.width = width;
    spec.height = height;
    spec.levels.push_back(rgba);
    spec.hasFrame = true;
    std::copy(frame, frame + 6, spec.frame);
    return btxImage(spec);
}

namespace {

void checkPicture(u16 width, u16 height, const Bytes& rgba) {
    if (width == 0 || height == 0 || rgba.size() != u64{width} * height * 4)
        throw std::invalid_argument("an RGBA8 picture of the wrong size");
}

// R8G8B8 rows of an RGBA8 picture: the alpha bytes go.
Bytes dropAlpha(const Bytes& rgba) {
    Bytes out;
    out.reserve(rgba.size() / 4 * 3);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        out.insert(out.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i), rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return out;
}

u16 pack565(const int c[3]) {
    return static_cast<u16>((c[0] * 31 + 127) / 255 << 11 | (c[1] * 63 + 127) / 255 << 5 | (c[2] * 31 + 127) / 255);
}

void unpack565(u16 v, int c[3]) {
    c[0] = (v >> 11 & 31) * 255 / 31;
    c[1] = (v >> 5 & 63) * 255 / 63;
    c[2] = (v & 31) * 255 / 31;
}

// The block's 16 texels, the edges repeated for a picture smaller than the block.
void loadBlock(u16 width, u16 height, const Bytes& rgba, u32 bx, u32 by, u8 texels[16][4]) {
    for (u32 i = 0; i < 16; ++i) {
        const u32 x = std::min<u32>(bx * 4 + i % 4, width - 1u), y = std::min<u32>(by * 4 + i / 4, height - 1u);
        std::memcpy(texels[i], rgba.data() + (u64{y} * width + x) * 4, 4);
    }
}

// The colour half of a block: two 5:6:5 end points and 2-bit indices. With `alphaBit` texels
// under half alpha take index 3 of the three-colour mode.
void encodeColours(const u8 texels[16][4], bool alphaBit, u8 out[8]) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    bool anyTransparent = false, anyOpaque = false;
    for (u32 i = 0; i < 16; ++i) {
        if (alphaBit && texels[i][3] < 128) {
            anyTransparent = true;
            continue;
        }
        anyOpaque = true;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min<int>(lo[c], texels[i][c]);
            hi[c] = std::max<int>(hi[c], texels[i][c]);
        }
    }
    if (!anyOpaque) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;
    // The end points are the texels farthest apart along the widest channel.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (hi[c] - lo[c] > hi[axis] - lo[axis]) axis = c;
    int a[3] = {lo[0], lo[1], lo[2]}, b[3] = {hi[0], hi[1], hi[2]};
    int best = 256, worst = -1;
    for (u32 i = 0; i < 16 && anyOpaque; ++i) {
        if (alphaBit && texels[i][3] < 128) continue;
        const int v = texels[i][axis];
        if (v < best) best = v, a[0] = texels[i][0], a[1] = texels[i][1], a[2] = texels[i][2];
        if (v > worst) worst = v, b[0] = texels[i][0], b[1] = texels[i][1], b[2] = texels[i][2];
    }
    u16 c0 = pack565(b), c1 = pack565(a);
    // Four-colour mode needs c0 > c1, three-colour mode (transparent index 3) c0 <= c1.
    const bool threeColour = anyTransparent;
    if (threeColour ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    if (!threeColour && c0 == c1) {
        if (c1 > 0) --c1;
        else ++c0;
    }
    int p[4][3];
    unpack565(c0, p[0]);
    unpack565(c1, p[1]);
    for (int c = 0; c < 3; ++c) {
        if (threeColour) {
            p[2][c] = (p[0][c] + p[1][c]) / 2;
            p[3][c] = 0;
        } else {
            p[2][c] = (2 * p[0][c] + p[1][c]) / 3;
            p[3][c] = (p[0][c] + 2 * p[1][c]) / 3;
        }
    }
    u32 indices = 0;
    for (u32 i = 0; i < 16; ++i) {
        u32 pick = 0;
        if (threeColour && texels[i][3] < 128) {
            pick = 3;
        } else {
            int bestDistance = -1;
            for (u32 k = 0; k < (threeColour ? 3u : 4u); ++k) {
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d += (texels[i][c] - p[k][c]) * (texels[i][c] - p[k][c]);
                if (bestDistance < 0 || d < bestDistance) bestDistance = d, pick = k;
            }
        }
        indices |= pick << (2 * i);
    }
    out[0] = static_cast<u8>(c0);
    out[1] = static_cast<u8>(c0 >> 8);
    out[2] = static_cast<u8>(c1);
    out[3] = static_cast<u8>(c1 >> 8);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<u8>(indices >> (8 * k));
}

// The alpha half of a BC3 block: the extremes as end points (eight-value mode), 3-bit indices.
void encodeAlpha(const u8 texels[16][4], u8 out[8]) {
    int lo = 255, hi = 0;
    for (u32 i = 0; i < 16; ++i) {
        lo = std::min<int>(lo, texels[i][3]);
        hi = std::max<int>(hi, texels[i][3]);
    }
    if (hi == lo) {
        // One value: both end points equal it and every index names it.
        out[0] = out[1] = static_cast<u8>(hi);
        std::memset(out + 2, 0, 6);
        return;
    }
    int v[8];
    v[0] = hi;
    v[1] = lo;
    for (int k = 1; k < 7; ++k)
        v[k + 1] = ((7 - k) * hi + k * lo) / 7;
    u64 bits = 0;
    for (u32 i = 0; i < 16; ++i) {
        u32 pick = 0;
        int bestDistance = 256;
        for (u32 k = 0; k < 8; ++k) {
            const int d = std::abs(texels[i][3] - v[k]);
            if (d < bestDistance) bestDistance = d, pick = k;
        }
        bits |= u64{pick} << (3 * i);
    }
    out[0] = static_cast<u8>(hi);
    out[1] = static_cast<u8>(lo);
    for (int k = 0; k < 6; ++k)
        out[2 + k] = static_cast<u8>(bits >> (8 * k));
}

Bytes encodeBlocks(u16 width, u16 height, const Bytes& rgba, bool withAlpha) {
    checkPicture(width, height, rgba);
    const u32 bw = (width + 3u) / 4, bh = (height + 3u) / 4;
    const u32 blockBytes = withAlpha ? 16 : 8;
    Bytes out(u64{bw} * bh * blockBytes, 0);
    u8 texels[16][4];
    for (u32 by = 0; by < bh; ++by)
        for (u32 bx = 0; bx < bw; ++bx) {
            loadBlock(width, height, rgba, bx, by, texels);
            u8* block = out.data() + (u64{by} * bw + bx) * blockBytes;
            if (withAlpha) encodeAlpha(texels, block);
            encodeColours(texels, !withAlpha, block + (withAlpha ? 8 : 0));
        }
    return out;
}

} // namespace

std::vector<Bytes> rgbaMipChain(u16 width, u16 height, const Bytes& rgba, u32 maxLevels) {
    checkPicture(width, height, rgba);
    std::vector<Bytes> levels{rgba};
    u32 w = width, h = height;
    while (w > 1 && h > 1 && levels.size() < std::max<u32>(maxLevels, 1)) {
        const Bytes& up = levels.back();
        const u32 nw = w / 2, nh = h / 2;
        Bytes down(u64{nw} * nh * 4);
        for (u32 y = 0; y < nh; ++y)
            for (u32 x = 0; x < nw; ++x)
                for (u32 c = 0; c < 4; ++c) {
                    u32 sum = 0;
                    for (u32 k = 0; k < 4; ++k) {
                        const u32 sx = std::min(2 * x + k % 2, w - 1), sy = std::min(2 * y + k / 2, h - 1);
                        sum += up[(u64{sy} * w + sx) * 4 + c];
                    }
                    down[(u64{y} * nw + x) * 4 + c] = static_cast<u8>((sum + 2) / 4);
                }
        levels.push_back(std::move(down));
        w = nw;
        h = nh;
    }
    return levels;
}

Bytes encodeBc1(u16 width, u16 height, const Bytes& rgba) {
    return encodeBlocks(width, height, rgba, false);
}

Bytes encodeBc3(u16 width, u16 height, const Bytes& rgba) {
    return encodeBlocks(width, height, rgba, true);
}

Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba, u8 format, bool mipmaps) {
    if (format != 0 && format != 1 && format != 7 && format != 9)
        throw std::invalid_argument("RGBA8 pictures become formats 0, 1, 7 or 9");
    BtxSpec s;
    s.name = name;
    s.format = format;
    s.width = width;
    s.height = height;
    if (mipmaps) s.minFilter = 5; // linear between levels
    std::vector<Bytes> chain = mipmaps ? rgbaMipChain(width, height, rgba) : std::vector<Bytes>{rgba};
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const u16 w = static_cast<u16>(std::max(width >> level, 1)), h = static_cast<u16>(std::max(height >> level, 1));
        s.levels.push_back(format == 7   ? encodeBc1(w, h, chain[level])
                           : format == 9 ? encodeBc3(w, h, chain[level])
                           : format == 1 ? dropAlpha(chain[level])
                                         : std::move(chain[level]));
    }
    return btxImage(s);
}

} // namespace kivo::tools
