#include "kivo/framework/MenuSprite.h"

#include <cmath>
#include <cstring>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuPartsData.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Framework {

MenuSpriteRect SpriteRect(const PartsSprite& s) {
    return {s.u, s.v, static_cast<u16>(s.u + s.Width()), static_cast<u16>(s.v + s.Height())};
}


const u32* DarkenPalette() {
    static const struct Table {
        u32 words[256];
        Table() {
            words[0] = 0;
            for (int i = 1; i < 256; ++i)
                words[i] = 0x30000000u;
        }
    } table;
    return table.words;
}

void WriteQuadBlock(u8* block, const ChipTexture* chip, const MenuSpriteRect& rect, const f32 px[4], const f32 py[4],
                    const u32 colors[4]) {
    f32 l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    f32 tw = 1.0f, th = 1.0f;
    if (chip != nullptr && chip->width != 0 && chip->height != 0) {
        if (chip->kind == 2) {
            l *= 4;
            t *= 4;
            r *= 4;
            b *= 4;
        }
        tw = chip->width;
        th = chip->height;
    }
    const f32 u[4] = {l / tw, r / tw, l / tw, r / tw};
    const f32 v[4] = {t / th, t / th, b / th, b / th};
    for (int i = 0; i < 4; ++i) {
        u8* e = block + 24 * i;
        ks::util::storeLEF32(e, u[i]);
        ks::util::storeLEF32(e + 4, v[i]);
        ks::util::storeLE32(e + 8, colors[i]);
        ks::util::storeLEF32(e + 12, px[i]);
        ks::util::storeLEF32(e + 16, py[i]);
        ks::util::storeLE32(e + 20, 0);
    }
}

void TransformCorners(const f32* m, f32 px[4], f32 py[4]) {
    if (m == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        const f32 x = px[i], y = py[i];
        const f32 tx = m[0] * x + m[4] * y + m[12];
        const f32 ty = m[1] * x + m[5] * y + m[13];
        const f32 tw = m[3] * x + m[7] * y + m[15];
        px[i] = tw != 0.0f ? tx / tw : tx;
        py[i] = tw != 0.0f ? ty / tw : ty;
    }
}

SpriteBatch::SpriteBatch(Ov::Graphics::CommandContext& ctx, const ChipTexture* c, u32 col, const f32* m)
    : context(ctx), chip(c != nullptr && c->IsLoaded() ? c : nullptr), color(col), matrix(m) {
    if (chip == nullptr) {
        context.SetStateFlag(8, false);
        context.SetState2A(VertexFormatSprite);
        context.SetColor(color);
        return;
    }
    context.SetStateFlag(8, true);
    context.PushTextureSlot(0, chip->texture.get());
    const ChipTexture::Block* palette = chip->FindPalette(chip->palette);
    if (palette != nullptr) {
        context.SetState2A(VertexFormatPalette);
        if (u8* copy = context.AllocateRaw(4 * u64(palette->count))) {
            std::memcpy(copy, palette->words, 4 * u64(palette->count));
            context.SetUniformData(copy, static_cast<i32>(palette->count));
        }
    } else {
        context.SetState2A(VertexFormatSprite);
    }
    context.SetColor(color);
}

void SpriteBatch::SetColor(u32 c) {
    color = c;
    context.SetColor(c);
}

void SpriteBatch::Quad(const MenuSpriteRect& rect, f32 x0, f32 y0, f32 x1, f32 y1, f32) {
    const u32 colors[4] = {color, color, color, color};
    Quad4(rect, x0, y0, x1, y1, colors);
}

void SpriteBatch::Quad4(const MenuSpriteRect& rect, f32 x0, f32 y0, f32 x1, f32 y1, const u32 colors[4]) {
    const f32 px[4] = {x0, x1, x0, x1};
    const f32 py[4] = {y0, y0, y1, y1};
    QuadCorners(rect, px, py, colors);
}

void SpriteBatch::QuadCorners(const MenuSpriteRect& rect, const f32 px[4], const f32 py[4], const u32 colors[4]) {
    u8* block = context.AllocateRaw(QuadBlockSize);
    if (block == nullptr) return;
    f32 x[4] = {px[0], px[1], px[2], px[3]}, y[4] = {py[0], py[1], py[2], py[3]};
    TransformCorners(matrix, x, y);
    WriteQuadBlock(block, chip, rect, x, y, colors);
    context.SetVertexData(block);
    context.Draw(QuadPrimitive, 4);
}

} // namespace Kivo::Framework
