#include "kivo/framework/MenuSprite.h"

#include <cstring>

#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuPartsData.h"
#include "kivo/framework/MenuWindow.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/util/LittleEndian.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Framework {

namespace {

using ks::util::storeLE16;
using ks::util::storeLE32;
using ks::util::storeLEF32;

const ChipTexture* BoundChip(const SpriteTextureBinding* binding) {
    if (binding == nullptr || binding->slot == nullptr || !binding->slot->IsLoaded()) return nullptr;
    return binding->slot;
}

// The texel rectangle, quadrupled for a slot of resource kind 2.
struct TexelRect {
    f32 uL, vT, uR, vB;
};
TexelRect Texels(const ChipTexture* chip, const SpriteUv& uv) {
    TexelRect t{f32(uv.uL), f32(uv.vT), f32(uv.uR), f32(uv.vB)};
    if (chip != nullptr && chip->kind == 2) {
        t.uL *= 4;
        t.vT *= 4;
        t.uR *= 4;
        t.vB *= 4;
    }
    return t;
}

TexelRect Normalised(const ChipTexture* chip, const SpriteUv& uv) {
    TexelRect t = Texels(chip, uv);
    if (chip != nullptr && chip->width != 0 && chip->height != 0) {
        t.uL /= chip->width;
        t.uR /= chip->width;
        t.vT /= chip->height;
        t.vB /= chip->height;
    }
    return t;
}

struct Position {
    f32 x, y, z;
};

// Corner `i` of the scratch record at (x, y), through the context's matrix.
Position TransformCorner(const MenuSpriteContext& sprite, int i, i32 x, i32 y) {
    SpriteCorner& c = SpriteCorners()[i];
    c.x = static_cast<f32>(x);
    c.y = static_cast<f32>(y);
    const f32* m = sprite.matrix;
    const f32 d = c.x * m[3] + c.y * m[7] + c.z * m[11] + c.w * m[15];
    const f32 t = d != 0.0f ? 1.0f / d : 1.0f;
    return {(m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12] * c.w) * t,
            (m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13] * c.w) * t,
            (m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14] * c.w) * t};
}

u8* StorePosition(u8* e, const Position& p) {
    storeLEF32(e, p.x);
    storeLEF32(e + 4, p.y);
    storeLEF32(e + 8, p.z);
    return e + 12;
}

u8* StoreTextured(u8* e, f32 u, f32 v, u32 color, const Position& p) {
    storeLEF32(e, u);
    storeLEF32(e + 4, v);
    storeLE32(e + 8, color);
    return StorePosition(e + 12, p);
}

void Submit(Ov::Graphics::CommandContext& context, i32 format, const void* block, i32 primitive, i32 count) {
    context.SetState2A(format);
    context.SetVertexData(block);
    context.Draw(primitive, count);
}

void TexturedRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                  const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                  const SpriteColors& colors) {
    u8* block = static_cast<u8*>(Kivo::Platform::LinearAlloc(context, 48));
    if (block == nullptr) return;
    const TexelRect t = Normalised(BoundChip(binding), uv);
    u8* e = StoreTextured(block, t.uL, t.vT, colors.c[0], TransformCorner(sprite, 0, x0, y0));
    StoreTextured(e, t.uR, t.vB, colors.c[3], TransformCorner(sprite, 3, x1, y1));
    Submit(context, SpriteFormatTexturedColored, block, SpritePrimitiveRect, 2);
}

} // namespace

MenuSpriteContext SpriteContextOf(const MenuDrawState& state) {
    MenuSpriteContext sprite;
    if (state.matrix != nullptr) std::memcpy(sprite.matrix, state.matrix, sizeof sprite.matrix);
    sprite.defaultColor = state.color2;
    sprite.alpha[0] = static_cast<u8>(state.alpha);
    sprite.alpha[1] = static_cast<u8>(state.brightness);
    return sprite;
}

SpriteCorner* SpriteCorners() {
    static SpriteCorner corners[4];
    return corners;
}

bool BindChipPalette(Ov::Graphics::CommandContext& context, const ChipTexture* chip) {
    if (chip == nullptr || !chip->IsLoaded()) return false;
    const ChipTexture::Block* palette = chip->FindPalette(chip->palette);
    if (palette == nullptr) return false;
    void* copy = Kivo::Platform::LinearAlloc(context, 4 * u64(palette->count));
    if (copy == nullptr) return false;
    std::memcpy(copy, palette->words, 4 * u64(palette->count));
    context.SetUniformData(copy, static_cast<i32>(palette->count));
    return true;
}

const SpriteTextureBinding* ChipBinding(Ov::Graphics::CommandContext& context, const ChipTexture* chip,
                                        SpriteTextureBinding& storage) {
    if (chip == nullptr || !chip->IsLoaded()) {
        context.SetStateFlag(8, false);
        return nullptr;
    }
    BindChipPalette(context, chip);
    storage = SpriteTextureBinding{chip, -1};
    return &storage;
}

void BindSpriteTexture(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                       const SpriteTextureBinding* binding, const SpriteColors* colors) {
    const ChipTexture* chip = BoundChip(binding);
    i32 format = SpriteBindFormat;
    if (binding == nullptr) format -= 1;
    if (colors == nullptr) format -= 4;
    context.SetState2A(format);
    if (binding != nullptr) {
        context.SetStateFlag(8, true);
        context.PushTextureSlot(0, chip != nullptr ? chip->texture.get() : nullptr);
        if (binding->sampler >= 0) context.SetState1F(binding->sampler);
    }
    if (colors == nullptr) context.SetColor(sprite.defaultColor);
}

void DrawTexturedRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                      const SpriteColors& colors) {
    BindSpriteTexture(sprite, context, binding, &colors);
    TexturedRect(sprite, context, binding, uv, x0, y0, x1, y1, colors);
}

void DrawTexturedRectNoBind(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                            const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                            const SpriteColors& colors) {
    TexturedRect(sprite, context, binding, uv, x0, y0, x1, y1, colors);
}

void DrawColorRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context, i32 x0, i32 y0, i32 x1, i32 y1,
                   const SpriteColors& colors) {
    context.SetStateFlag(8, false);
    u8* block = static_cast<u8*>(Kivo::Platform::LinearAlloc(context, 32));
    if (block == nullptr) return;
    storeLE32(block, colors.c[0]);
    StorePosition(block + 4, TransformCorner(sprite, 0, x0, y0));
    storeLE32(block + 16, colors.c[3]);
    StorePosition(block + 20, TransformCorner(sprite, 3, x1, y1));
    Submit(context, SpriteFormatColored, block, SpritePrimitiveRect, 2);
}

void DrawTexturedQuad(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                      const SpriteColors& colors) {
    BindSpriteTexture(sprite, context, binding, &colors);
    u8* block = static_cast<u8*>(Kivo::Platform::LinearAlloc(context, 96));
    if (block == nullptr) return;
    const TexelRect t = Normalised(BoundChip(binding), uv);
    u8* e = StoreTextured(block, t.uL, t.vB, colors.c[1], TransformCorner(sprite, 0, x0, y0));
    e = StoreTextured(e, t.uL, t.vT, colors.c[0], TransformCorner(sprite, 1, x0, y1));
    e = StoreTextured(e, t.uR, t.vB, colors.c[3], TransformCorner(sprite, 2, x1, y0));
    StoreTextured(e, t.uR, t.vT, colors.c[2], TransformCorner(sprite, 3, x1, y1));
    Submit(context, SpriteFormatTexturedColored, block, SpritePrimitiveQuad, 4);
}

bool DrawQuadVertices(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const f32 corners[4][3],
                      const SpriteColors* colors) {
    const bool textured = binding != nullptr;
    if (textured) {
        context.SetStateFlag(8, true);
        const ChipTexture* chip = BoundChip(binding);
        context.PushTextureSlot(0, chip != nullptr ? chip->texture.get() : nullptr);
        if (binding->sampler >= 0) context.SetState1F(binding->sampler);
    }
    if (colors == nullptr) context.SetColor(sprite.defaultColor);
    const u64 size = textured && colors != nullptr ? 96 : (!textured && colors == nullptr ? 48 : 64);
    u8* block = static_cast<u8*>(Kivo::Platform::LinearAlloc(context, size));
    if (block == nullptr) return false;
    // Vertex order p1, p0, p3, p2: a strip over the quad.
    static constexpr int Order[4] = {1, 0, 3, 2};
    const ChipTexture* chip = BoundChip(binding);
    const TexelRect texels = Texels(chip, uv);
    const TexelRect unit = Normalised(chip, uv);
    u8* e = block;
    for (int k : Order) {
        const bool right = k >= 2, bottom = (k & 1) != 0;
        const Position p{corners[k][0], corners[k][1], corners[k][2]};
        if (textured && colors != nullptr) {
            e = StoreTextured(e, right ? unit.uR : unit.uL, bottom ? unit.vB : unit.vT, colors->c[k], p);
        } else if (textured) {
            storeLE16(e, static_cast<u16>(right ? texels.uR : texels.uL));
            storeLE16(e + 2, static_cast<u16>(bottom ? texels.vB : texels.vT));
            e = StorePosition(e + 4, p);
        } else if (colors != nullptr) {
            storeLE32(e, colors->c[k]);
            e = StorePosition(e + 4, p);
        } else {
            e = StorePosition(e, p);
        }
    }
    const i32 format = textured ? (colors != nullptr ? SpriteFormatTexturedColored : SpriteFormatTextured)
                                : (colors != nullptr ? SpriteFormatColored : SpriteFormatPlain);
    Submit(context, format, block, SpritePrimitiveQuad, 4);
    return true;
}

void DrawTexturedRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& b,
                      const SpriteColors& colors) {
    DrawTexturedRect(sprite, context, binding, uv, b.x, b.y, b.x + b.w, b.y + b.h, colors);
}

void DrawTexturedRectNoBind(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                            const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& b,
                            const SpriteColors& colors) {
    DrawTexturedRectNoBind(sprite, context, binding, uv, b.x, b.y, b.x + b.w, b.y + b.h, colors);
}

void DrawColorRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context, const SpriteBox& b,
                   const SpriteColors& colors) {
    DrawColorRect(sprite, context, b.x, b.y, b.x + b.w, b.y + b.h, colors);
}

void DrawTexturedQuad(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& b,
                      const SpriteColors& colors) {
    DrawTexturedQuad(sprite, context, binding, uv, b.x, b.y, b.x + b.w, b.y + b.h, colors);
}

void ResetSpriteState(MenuSpriteContext&, Ov::Graphics::CommandContext& context) {
    static constexpr f32 Empty[4] = {};
    context.SetStateFlag(8 | 128, true);
    context.SetTexture(4, Empty, Empty);
    context.SetParamA(0.0f, 0.0f);
    context.SetParamB(1.0f, 1.0f);
    context.SetState1F(2);
    context.SetColor(0xFFFFFFFFu);
    context.SetStateFlag(256 | 2 | 16, false);
    context.SetState2A(SpriteFormatTexturedColored);
}

void SetSpriteStateMode(MenuSpriteContext&, Ov::Graphics::CommandContext& context) {
    context.SetState1F(1);
}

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

} // namespace Kivo::Framework
