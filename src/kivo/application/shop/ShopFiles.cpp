#include "kivo/application/shop/ShopFiles.h"

namespace Kivo::Application {

namespace {

u32 ReadU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

} // namespace

i32 ShopFileIndex(i32 kind, ShopLoad load, bool leaderAlt) {
    switch (load) {
    case ShopLoad::Portrait:
        return kind == 16 ? 2048 : kind >= 17 && kind <= 19 ? 2050 + (kind - 17) : 2049;
    case ShopLoad::Background:
        return kind == 16 ? 2054 : kind >= 17 && kind <= 19 ? 2055 : 2053;
    case ShopLoad::SpriteA:
        return leaderAlt ? 10245 : 10244;
    case ShopLoad::SpriteB:
        return kind >= 16 && kind <= 19 ? 10247 + (kind - 16) : 10246;
    case ShopLoad::SpriteC:
        return kind == 16 ? 10251 : -1;
    case ShopLoad::SpriteDF:
        return 10252;
    }
    return -1;
}

bool ReadShopSpriteFile(const u8* file, u64 size, u32 count, u32 k, ShopSpriteParts& out) {
    out = ShopSpriteParts{};
    const u64 headerEnd = 8 + 8 * static_cast<u64>(count);
    if (file == nullptr || count == 0 || count > 3 || k >= count || size < headerEnd) {
        return false;
    }
    const u64 pack = ReadU32(file + 8 + 8 * k);
    const u64 anim = ReadU32(file + 12 + 8 * k);
    if (pack < headerEnd || anim < headerEnd || pack >= size || anim >= size) {
        return false;
    }
    // A part ends where the nearest offset above it in the header starts, or at the file's end.
    auto partEnd = [&](u64 start) {
        u64 end = size;
        for (u64 e = 0; e < 2 * static_cast<u64>(count); ++e) {
            const u64 o = ReadU32(file + 8 + 4 * e);
            if (o > start && o < end) {
                end = o;
            }
        }
        return end;
    };
    out.texturePack = file + pack;
    out.texturePackSize = partEnd(pack) - pack;
    out.animation = file + anim;
    out.animationSize = partEnd(anim) - anim;
    return true;
}

} // namespace Kivo::Application
