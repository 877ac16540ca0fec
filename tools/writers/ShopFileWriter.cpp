#include "writers/ShopFileWriter.h"

#include <stdexcept>

namespace kivo::tools {

namespace {

constexpr u32 HeaderSize = 16;

void align16(Bytes& out) {
    while (out.size() % 16 != 0) {
        out.push_back(0);
    }
}

} // namespace

Bytes lzCompressedBlock(std::span<const u8> data, u8 width, u32 maxChain) {
    if (width < 8 || width > 12) {
        throw std::invalid_argument("the distance width is 8-12");
    }
    const u32 window = 1u << width;
    const u32 lengthField = (1u << (16 - width)) - 1;
    const u32 maxLength = 3 + lengthField + 255;
    Bytes out(HeaderSize, 0);
    out[0] = 'l', out[1] = 'z', out[2] = 'b';
    out[12] = 2;
    out[13] = width;
    putU32(out, 8, static_cast<u32>(data.size()));
    // Hash chains over three-byte prefixes, newest first.
    constexpr u32 HashBits = 15;
    std::vector<i64> head(1u << HashBits, -1);
    std::vector<i64> prev(data.size(), -1);
    auto hashAt = [&](u64 i) {
        const u32 v = static_cast<u32>(data[i]) | static_cast<u32>(data[i + 1]) << 8 |
                      static_cast<u32>(data[i + 2]) << 16;
        return (v * 2654435761u) >> (32 - HashBits);
    };
    auto insert = [&](u64 i) {
        if (i + 3 > data.size()) {
            return;
        }
        const u32 h = hashAt(i);
        prev[i] = head[h];
        head[h] = static_cast<i64>(i);
    };
    u64 flagAt = 0;
    u32 bit = 8;
    u64 i = 0;
    while (i < data.size()) {
        if (bit == 8) {
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        u32 bestLength = 0, bestDistance = 0;
        if (maxChain != 0 && i + 3 <= data.size()) {
            u32 chain = 0;
            for (i64 c = head[hashAt(i)]; c >= 0 && chain < maxChain; c = prev[static_cast<u64>(c)], ++chain) {
                const u64 distance = i - static_cast<u64>(c);
                if (distance > window) {
                    break;
                }
                u32 n = 0;
                while (n < maxLength && i + n < data.size() && data[static_cast<u64>(c) + n] == data[i + n]) {
                    ++n;
                }
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = static_cast<u32>(distance);
                }
            }
        }
        if (bestLength >= 3) {
            out[flagAt] = static_cast<u8>(out[flagAt] | (1u << bit));
            const u32 field = bestLength - 3 >= lengthField ? lengthField : bestLength - 3;
            appendU16(out, static_cast<u16>((bestDistance - 1) | field << width));
            if (field == lengthField) {
                out.push_back(static_cast<u8>(bestLength - 3 - lengthField));
            }
            for (u32 k = 0; k < bestLength; ++k) {
                insert(i + k);
            }
            i += bestLength;
        } else {
            out.push_back(data[i]);
            insert(i);
            ++i;
        }
        ++bit;
    }
    putU32(out, 4, static_cast<u32>(out.size()));
    return out;
}

Bytes shopSpriteFile(const std::vector<ShopSprite>& sprites) {
    if (sprites.empty() || sprites.size() > 3) {
        throw std::invalid_argument("a shop sprite file holds one to three sprites");
    }
    Bytes out{'s', 'h', 'p', 's', 0, 0, 0, 0};
    out.resize(8 + 8 * sprites.size(), 0);
    align16(out);
    for (u64 k = 0; k < sprites.size(); ++k) {
        putU32(out, 8 + 8 * k, static_cast<u32>(out.size()));
        appendBytes(out, sprites[k].texturePack);
        align16(out);
        putU32(out, 12 + 8 * k, static_cast<u32>(out.size()));
        appendBytes(out, sprites[k].animation);
        align16(out);
    }
    return out;
}

} // namespace kivo::tools
