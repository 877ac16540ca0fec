#include "kivo/application/texture/PictureData.h"

#include <cstring>
#include <new>

#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

bool ReadLE16(const u8* base, u64 limit, u64 at, u16& out) {
    if (base == nullptr || limit < 2 || at > limit - 2) return false;
    out = ks::util::loadLE16(base + at);
    return true;
}

bool ReadLE32(const u8* base, u64 limit, u64 at, u32& out) {
    if (base == nullptr || limit < 4 || at > limit - 4) return false;
    out = ks::util::loadLE32(base + at);
    return true;
}

bool ReadLE64(const u8* base, u64 limit, u64 at, u64& out) {
    if (base == nullptr || limit < 8 || at > limit - 8) return false;
    out = ks::util::loadLE64(base + at);
    return true;
}

void WriteLE32(u8* base, u64 at, u32 value) {
    ks::util::storeLE32(base + at, value);
}

namespace {

// The block's bytes across its two segments, bounded by the stored size and by what was given.
struct BlockSource {
    const u8* first;
    u64 firstLength; // L
    const u8* second;
    u64 secondLength;
    u64 end;

    bool Get(u64 offset, u8& out) const {
        if (offset >= end) return false;
        if (offset < firstLength) {
            out = first[offset];
            return true;
        }
        const u64 index = offset - firstLength;
        if (second == nullptr || index >= secondLength) return false;
        out = second[index];
        return true;
    }
};

bool ReadHeaderBytes(const BlockSource& source, u8 (&bytes)[PictureBlockHeader::Size]) {
    for (u32 i = 0; i < PictureBlockHeader::Size; ++i) {
        if (!source.Get(i, bytes[i])) return false;
    }
    return true;
}

} // namespace

bool ReadPictureBlockHeader(const u8* first, u64 firstLength, const u8* second, u64 secondLength,
                            PictureBlockHeader& header) {
    if (first == nullptr) firstLength = 0;
    const BlockSource whole{first, firstLength, second, secondLength, ~0ull};
    u8 bytes[PictureBlockHeader::Size];
    if (!ReadHeaderBytes(whole, bytes)) return false;
    u32 stored = 0;
    u32 decompressed = 0;
    ReadLE32(bytes, sizeof bytes, 4, stored);
    ReadLE32(bytes, sizeof bytes, 8, decompressed);
    if (stored < PictureBlockHeader::Size) return false;
    header.storedSize = stored;
    header.decompressedSize = decompressed;
    header.method = bytes[12];
    header.distanceBits = bytes[13];
    return true;
}

PictureDecodeResult DecompressPicture(u8* destination, u64 capacity, const u8* first, u64 firstLength,
                                      const u8* second, u64 secondLength) {
    PictureDecodeResult result;
    if (first == nullptr) firstLength = 0;
    PictureBlockHeader header;
    if (destination == nullptr || !ReadPictureBlockHeader(first, firstLength, second, secondLength, header))
        return result;

    const u64 splitAt = header.storedSize < firstLength ? header.storedSize : firstLength;
    const BlockSource source{first, splitAt, second, secondLength, header.storedSize};
    const u64 target = header.decompressedSize < capacity ? header.decompressedSize : capacity;
    u64 w = 0;
    u64 pos = PictureBlockHeader::Size;
    bool known = true;

    switch (header.method) {
    case PictureMethodStored:
        for (u8 b = 0; w < target && source.Get(pos, b); ++pos)
            destination[w++] = b;
        break;
    case PictureMethodRunLength:
        while (w < target) {
            u8 c = 0;
            if (!source.Get(pos, c)) break;
            const u64 count = static_cast<u64>(c & 0x7F) + 1;
            if ((c & 0x80) != 0) {
                u8 value = 0;
                if (!source.Get(pos + 1, value)) break;
                pos += 2;
                for (u64 i = 0; i < count && w < target; ++i)
                    destination[w++] = value;
            } else {
                ++pos;
                bool cut = false;
                for (u64 i = 0; i < count && w < target; ++i, ++pos) {
                    u8 b = 0;
                    if (!source.Get(pos, b)) {
                        cut = true;
                        break;
                    }
                    destination[w++] = b;
                }
                if (cut) break;
            }
        }
        break;
    case PictureMethodWindow: {
        // v has 15 bits, so widths past 16 behave like 16: every bit is distance.
        const u32 bits = header.distanceBits < 16 ? header.distanceBits : 16;
        const u32 mask = (1u << bits) - 1;
        bool stop = false;
        while (w < target && !stop) {
            u8 c = 0;
            if (!source.Get(pos, c)) break;
            if ((c & 0x80) != 0) {
                u8 low = 0;
                if (!source.Get(pos + 1, low)) break;
                pos += 2;
                const u32 v = (static_cast<u32>(c & 0x7F) << 8) | low;
                const u64 length = static_cast<u64>(v >> bits) + 3;
                const u64 distance = static_cast<u64>(v & mask) + 1;
                if (distance > w) break; // reaches before the first byte written
                for (u64 i = 0; i < length && w < target; ++i, ++w)
                    destination[w] = destination[w - distance];
            } else if (c != 0) {
                ++pos;
                for (u32 i = 0; i < c && w < target; ++i, ++pos) {
                    u8 b = 0;
                    if (!source.Get(pos, b)) {
                        stop = true;
                        break;
                    }
                    destination[w++] = b;
                }
            } else {
                ++pos;
            }
        }
        break;
    }
    default:
        known = false;
        break;
    }

    result.written = w;
    result.complete = known && w == header.decompressedSize;
    return result;
}

bool ConvertIndexedImage(u32 width, u32 height, u32 bitsPerPixel, const u8* pixels, bool tiled,
                         const PaletteView* palette, u64 dataSize, ConvertedImage& out) {
    out = ConvertedImage{};
    if (width == 0 || height == 0) return false;
    // The game's pictures are far smaller; a damaged header must not claim gigabytes.
    if (width > MaxPictureSide || height > MaxPictureSide) return false;
    if (pixels == nullptr) dataSize = 0;
    if (bitsPerPixel == 32) {
        out.format = 2;
        out.width = width;
        out.height = height;
        out.pitch = 4 * width;
        out.pixels = pixels;
        out.size = dataSize;
        return true;
    }
    if (bitsPerPixel != 4 && bitsPerPixel != 8) return false;

    const bool lookUp = palette != nullptr;
    const u32 bytesPerPixel = lookUp ? 4 : 1;
    const u64 size = static_cast<u64>(width) * height * bytesPerPixel;
    u8* block = new (std::nothrow) u8[size]();
    if (block == nullptr) return false;
    out.buffer = std::shared_ptr<u8[]>(block);
    out.format = lookUp ? 2 : 5;
    out.width = width;
    out.height = height;
    out.pitch = width * bytesPerPixel;
    out.pixels = block;
    out.size = size;

    auto put = [&](u32 x, u32 y, u32 index) {
        u8* p = block + (static_cast<u64>(y) * width + x) * bytesPerPixel;
        if (!lookUp) {
            *p = static_cast<u8>(index);
        } else if (palette->colors != nullptr && index < palette->count) {
            std::memcpy(p, palette->colors + 4ull * index, 4);
        }
        // An index past the palette's end leaves the pixel 0.
    };

    if (!tiled) {
        const u64 rowBytes = bitsPerPixel == 8 ? width : width / 2;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                const u64 at = y * rowBytes + (bitsPerPixel == 8 ? x : x / 2);
                if (at >= dataSize) return true; // rows are in order: nothing later is readable
                const u8 b = pixels[at];
                put(x, y, bitsPerPixel == 8 ? b : ((x & 1) == 0 ? (b & 0x0F) : (b >> 4)));
            }
        }
        return true;
    }

    const u32 tilePixelsAcross = bitsPerPixel == 8 ? 16 : 32;
    const u32 tilesAcross = width / tilePixelsAcross;
    const u32 tilesDown = height / 8;
    for (u32 ty = 0; ty < tilesDown; ++ty) {
        for (u32 tx = 0; tx < tilesAcross; ++tx) {
            const u64 tileStart = (static_cast<u64>(ty) * tilesAcross + tx) * 128;
            for (u32 row = 0; row < 8; ++row) {
                for (u32 col = 0; col < 16; ++col) {
                    const u64 at = tileStart + row * 16 + col;
                    if (at >= dataSize) return true; // tiles are in order too
                    const u8 b = pixels[at];
                    const u32 y = ty * 8 + row;
                    if (bitsPerPixel == 8) {
                        put(tx * 16 + col, y, b);
                    } else {
                        put(tx * 32 + col * 2, y, b & 0x0F);
                        put(tx * 32 + col * 2 + 1, y, b >> 4);
                    }
                }
            }
        }
    }
    return true;
}

} // namespace Kivo::Application
