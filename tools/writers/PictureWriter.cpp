#include "writers/PictureWriter.h"

#include <algorithm>

namespace kivo::tools {

namespace {

void padTo4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

} // namespace

Bytes pictureImage(const PictureImage& image) {
    Bytes out(kPictureImagePixelsAt, 0);
    putU32(out, 4, image.declaredPixelSize.value_or(static_cast<u32>(image.pixels.size())));
    putU32(out, 8, static_cast<u32>(kPictureImagePixelsAt));
    putU32(out, 12, static_cast<u32>(kPictureImageHeaderSize));
    putU16(out, 20, image.width);
    putU16(out, 22, image.height);
    putU16(out, 24, image.bitsPerPixel);
    putU64(out, 32, image.id);
    putU32(out, kPictureImageHeaderSize, image.tiled ? 1u : 0u);
    appendBytes(out, image.pixels);
    return out;
}

Bytes imageRecord(const ImageRecordSpec& spec) {
    const u64 start = std::max<u64>(spec.recordStart, 12);
    Bytes out(start + 28, 0);
    putU16(out, 10, static_cast<u16>(start));
    const u64 count = spec.palettes.size();
    const u64 tableAt = 28;
    out.resize(start + tableAt + 4 * count, 0);
    padTo4(out);

    u64 imageAt = 0;
    if (spec.image && !spec.imageAtPaletteArea) {
        imageAt = out.size() - start;
        appendBytes(out, pictureImage(*spec.image));
        padTo4(out);
    }
    const u64 paletteArea = out.size() - start;
    for (u64 i = 0; i < count; ++i) {
        putU32(out, start + tableAt + 4 * i, static_cast<u32>(out.size() - start - paletteArea));
        const std::vector<u32>& colors = spec.palettes[i];
        appendU32(out, 0);
        appendU32(out, static_cast<u32>(4 * colors.size()));
        appendU32(out, 12);
        for (u32 c : colors)
            appendU32(out, c);
    }
    if (spec.imageAtPaletteArea) imageAt = paletteArea;
    putU32(out, start + 4, static_cast<u32>(imageAt));
    putU32(out, start + 8, static_cast<u32>(paletteArea));
    putU32(out, start + 12, static_cast<u32>(tableAt));
    putU16(out, start + 16, static_cast<u16>(count));
    putU32(out, start + 20, spec.values[0]);
    putU32(out, start + 24, spec.values[1]);
    return out;
}

Bytes picturePack(u32 kind, const std::vector<Bytes>& entries) {
    Bytes out = toBytes(std::string_view("pak\0", 4));
    appendU32(out, static_cast<u32>(entries.size()));
    const u64 offsetsAt = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
        appendU32(out, 0);
    appendU32(out, 0);
    appendU32(out, kind);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        padTo4(out);
        putU32(out, offsetsAt + 4 * i, static_cast<u32>(out.size()));
        appendBytes(out, entries[i]);
    }
    return out;
}

Bytes btxBlock(std::span<const u8> body) {
    Bytes out = toBytes(std::string_view("btx\0", 4));
    appendBytes(out, body);
    return out;
}

Bytes pictureBlockRaw(u8 method, u8 distanceBits, u32 decompressedSize, std::span<const u8> coded) {
    Bytes out(16, 0);
    putU32(out, 4, static_cast<u32>(16 + coded.size()));
    putU32(out, 8, decompressedSize);
    out[12] = method;
    out[13] = distanceBits;
    appendBytes(out, coded);
    return out;
}

Bytes runLengthCode(std::span<const u8> data) {
    Bytes out;
    std::size_t i = 0;
    std::size_t literalStart = 0;
    auto flushLiterals = [&](std::size_t end) {
        while (literalStart < end) {
            const std::size_t n = std::min<std::size_t>(128, end - literalStart);
            out.push_back(static_cast<u8>(n - 1));
            out.insert(out.end(), data.begin() + literalStart, data.begin() + literalStart + n);
            literalStart += n;
        }
    };
    while (i < data.size()) {
        std::size_t run = 1;
        while (i + run < data.size() && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            flushLiterals(i);
            out.push_back(static_cast<u8>(0x80 | (run - 1)));
            out.push_back(data[i]);
            i += run;
            literalStart = i;
        } else {
            i += run;
        }
    }
    flushLiterals(data.size());
    return out;
}

Bytes windowCode(std::span<const u8> data, u8 distanceBits) {
    const u32 bits = std::min<u32>(distanceBits, 15);
    const std::size_t maxDistance = std::size_t{1} << bits;
    const std::size_t maxLength = (0x7FFFu >> bits) + 3;
    constexpr std::size_t kHashSize = 1 << 14;
    constexpr int kChainLimit = 128;
    std::vector<i64> head(kHashSize, -1);
    std::vector<i64> prev(data.size(), -1);
    auto hashAt = [&](std::size_t p) {
        return ((static_cast<u32>(data[p]) << 10) ^ (static_cast<u32>(data[p + 1]) << 5) ^ data[p + 2]) &
               (kHashSize - 1);
    };
    auto insert = [&](std::size_t p) {
        if (p + 2 >= data.size()) return;
        const u32 h = hashAt(p);
        prev[p] = head[h];
        head[h] = static_cast<i64>(p);
    };

    Bytes out;
    Bytes literals;
    auto flushLiterals = [&]() {
        std::size_t at = 0;
        while (at < literals.size()) {
            const std::size_t n = std::min<std::size_t>(127, literals.size() - at);
            out.push_back(static_cast<u8>(n));
            out.insert(out.end(), literals.begin() + at, literals.begin() + at + n);
            at += n;
        }
        literals.clear();
    };

    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (pos + 2 < data.size()) {
            i64 candidate = head[hashAt(pos)];
            for (int tries = 0; candidate >= 0 && tries < kChainLimit; ++tries, candidate = prev[candidate]) {
                const std::size_t distance = pos - static_cast<std::size_t>(candidate);
                if (distance > maxDistance) break;
                std::size_t length = 0;
                while (length < maxLength && pos + length < data.size() &&
                       data[static_cast<std::size_t>(candidate) + length] == data[pos + length])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        // A run of one byte repeated also matches at distance 1 (the chain finds it too, but
        // only once three bytes are hashed).
        if (bestLength < 3 && pos > 0) {
            std::size_t length = 0;
            while (length < maxLength && pos + length < data.size() && data[pos - 1 + length] == data[pos + length])
                ++length;
            if (length >= 3 && length > bestLength) {
                bestLength = length;
                bestDistance = 1;
            }
        }
        if (bestLength >= 3) {
            flushLiterals();
            const u32 v = static_cast<u32>(((bestLength - 3) << bits) | (bestDistance - 1));
            out.push_back(static_cast<u8>(0x80 | (v >> 8)));
            out.push_back(static_cast<u8>(v));
            for (std::size_t i = 0; i < bestLength; ++i)
                insert(pos + i);
            pos += bestLength;
        } else {
            literals.push_back(data[pos]);
            insert(pos);
            ++pos;
        }
    }
    flushLiterals();
    return out;
}

Bytes pictureBlock(u8 method, std::span<const u8> data, u8 distanceBits) {
    const u32 size = static_cast<u32>(data.size());
    switch (method) {
    case kPictureRunLength:
        return pictureBlockRaw(method, 0, size, runLengthCode(data));
    case kPictureWindow: {
        const u8 bits = static_cast<u8>(std::min<u32>(distanceBits, 15));
        return pictureBlockRaw(method, bits, size, windowCode(data, bits));
    }
    default:
        return pictureBlockRaw(kPictureStored, 0, size, data);
    }
}

Bytes rawUnitGraphic(const Bytes& readyPicture, const Bytes& compressedBlock) {
    Bytes out(20, 0);
    padTo4(out);
    const u32 readyAt = static_cast<u32>(out.size());
    appendBytes(out, readyPicture);
    padTo4(out);
    const u32 blockAt = static_cast<u32>(out.size());
    appendBytes(out, compressedBlock);
    putU32(out, 8, readyAt);
    putU32(out, 12, blockAt);
    putU32(out, 16, static_cast<u32>(out.size()));
    return out;
}

} // namespace kivo::tools
