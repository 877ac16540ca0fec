#include "kivo/application/background/MapColours.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/texture/ColorFilter.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuSprite.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/platform/ScreenColourPair.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

// The bit position each offset applies to.
constexpr int OffsetShift[4] = {24, 8, 16, 0};

f32 Clamp01(f32 v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

u32 AnimateColour(u32 colour, const ColourOffset& a, const ColourOffset& b, f32 t) {
    return LerpColor(OffsetColour(colour, a), OffsetColour(colour, b), t);
}

// The levels the colours blend between; `from` -1: nothing blended yet.
struct MapColourBlend {
    i32 from = -1;
    i32 to = 0;
    i32 target = 0;
    f32 t = 1.0f;
    bool done = false;
} g_colourBlend;

const BgLevelColourOffsets& OffsetsOfLevel(const std::vector<BgLevelColourOffsets>& table, i32 level) {
    return table[static_cast<u64>(std::clamp<i32>(level, 0, static_cast<i32>(table.size()) - 1))];
}

} // namespace

u32 OffsetColour(u32 colour, const ColourOffset& offset) {
    u32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = OffsetShift[i];
        const int v = std::clamp(static_cast<int>((colour >> shift) & 0xFFu) + offset.v[i], 0, 255);
        out |= static_cast<u32>(v) << shift;
    }
    return out;
}

void AnimateMapColours(const ColourOffset& a, const ColourOffset& b, f32 t) {
    BgSkyColors& sky = g_bgLoadState.map.sky;
    for (u32* colour : {&sky.top, &sky.bottom, &sky.base})
        *colour = AnimateColour(*colour, a, b, t);
}

void AnimateSkyColour(const ColourOffset& a, const ColourOffset& b, f32 t) {
    u32& colour = g_bgLoadState.map.sky.haze;
    colour = AnimateColour(colour, a, b, t);
}

void MapPartBlendWeights(int from, int to, f32 t, f32 out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    if (from >= 2 && from <= 4) out[from - 2] = Clamp01(1.0f - t);
    if (to >= 2 && to <= 4) out[to - 2] = Clamp01(t);
}

void SetMapPartBlend(int from, int to, f32 t) {
    Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr) return;
    f32 weights[4];
    MapPartBlendWeights(from, to, t, weights);
    // The parts hand their second colour to the sheet processing: it carries the weights.
    for (const auto& part : map->parts)
        if (part != nullptr)
            for (int i = 0; i < 4; ++i)
                part->colour2[i] = weights[i];
}

void ResetMapColourAnimation() {
    g_colourBlend = MapColourBlend{};
}

void ApplyMapColourAnimation() {
    const MapColourBlend& blend = g_colourBlend;
    BgMapRecord& m = g_bgLoadState.map;
    if (blend.from < 0 || m.colourOffsets.empty()) return;
    const BgLevelColourOffsets& a = OffsetsOfLevel(m.colourOffsets, blend.from);
    const BgLevelColourOffsets& b = OffsetsOfLevel(m.colourOffsets, blend.to);
    m.sky = m.skyBase;
    AnimateMapColours(a.map, b.map, blend.t);
    AnimateSkyColour(a.sky, b.sky, blend.t);
}

void StepMapColourAnimation() {
    const AmbienceLevelRecord& ambience = g_ambienceLevel;
    MapColourBlend& blend = g_colourBlend;
    BgMapRecord& m = g_bgLoadState.map;
    if (blend.from < 0 || ambience.target != blend.target) {
        blend.from = blend.from < 0 ? ambience.target : blend.target;
        blend.to = ambience.target;
        blend.target = ambience.target;
        blend.done = blend.from == blend.to;
        if (!blend.done && !m.colourOffsets.empty())
            nn::diag::LogVerbose(1, "bg: the map colours blend from ambience level %d to %d", blend.from, blend.to);
    }
    const bool running = (ambience.flags & AmbienceLevelRecord::Running) != 0;
    blend.t = running ? Clamp01(static_cast<f32>(ambience.counter) / static_cast<f32>(AmbienceLevelRecord::BlendFrames))
                      : 1.0f;
    SetMapPartBlend(blend.from, blend.to, blend.t);
    if (m.colourOffsets.empty()) return;
    ApplyMapColourAnimation();
    if (!blend.done && blend.t >= 1.0f) {
        blend.done = true;
        f32 w[4];
        MapPartBlendWeights(blend.from, blend.to, blend.t, w);
        const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
        nn::diag::LogVerbose(1,
                             "bg: the map colours reach ambience level %d: top 0x%08X, bottom 0x%08X, horizon 0x%08X, "
                             "sky 0x%08X; %u part(s) blend by (%.2f, %.2f, %.2f, %.2f)",
                             blend.to, m.sky.top, m.sky.bottom, m.sky.base, m.sky.haze,
                             map != nullptr ? static_cast<unsigned>(map->parts.size()) : 0u, w[0], w[1], w[2], w[3]);
    }
}

namespace {

constexpr u32 TileWidth = 64, TileHeight = 32;
constexpr i32 PlainMode = 6, MapMode = 4;

void PutF32(u8* at, f32 v) {
    std::memcpy(at, &v, 4);
}

} // namespace

f32 MapBackgroundFade(const BgLoadState& s) {
    // The scene's background blend level (commands 7 and 8) fades the map as the map's own fade.
    return std::max(s.draw.fade, std::clamp(g_sceneBgBlend.level, 0.0f, 1.0f));
}

void SetMapShaderConstants(Ov::Graphics::CommandContext& context, bool plain) {
    const BgLoadState& s = g_bgLoadState;
    u8 block[96] = {};
    for (int i = 0; i < 4; ++i)
        PutF32(block + 4 * i, s.draw.shadingColour[i]);
    // The effects' screen colour pair: a screen filter tints the map through it.
    const Kivo::Platform::ScreenColourPair& pair = Kivo::Platform::g_screenColourPair;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            PutF32(block + 16 + 16 * c + 4 * i, pair.colours[c][i]);
    PutF32(block + 48, MapBackgroundFade(s));
    PutF32(block + 52, s.draw.blendValue);
    PutF32(block + 56, s.draw.backgroundTime);
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map != nullptr && map->loaded) {
        PutF32(block + 64, static_cast<f32>(map->width));
        PutF32(block + 72, static_cast<f32>(map->depth));
        const void* attributes = plain ? nullptr : &map->attributeTable[0][0];
        std::memcpy(block + 80, &attributes, sizeof attributes);
    }
    context.PushInt(plain ? PlainMode : MapMode);
    context.SetState13(1, 1);
    context.Append(0x33, sizeof block, block);
}

void CellImageTileRect(u32 k, u32 atlasWidth, u32* x, u32* y) {
    const u32 n = atlasWidth >= TileWidth ? atlasWidth / TileWidth : 1;
    *x = (k % n) * TileWidth;
    *y = (k / n) * TileHeight;
}

u32 CellImageIndex(int x, int y, u32 width, u32 depth) {
    const u32 cx = width == 0 ? 0 : static_cast<u32>(std::clamp<int>(x, 0, static_cast<int>(width) - 1));
    const u32 cy = depth == 0 ? 0 : static_cast<u32>(std::clamp<int>(y, 0, static_cast<int>(depth) - 1));
    return cx + width * cy;
}

void DrawCellImage(Ov::Graphics::CommandContext& context, int x, int y, u8 alpha, f32 px, f32 py, f32 scale) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr || !map->loaded || map->textureSetA.empty() || map->textureSetA[0] == nullptr) return;
    const u32 cell = CellImageIndex(x, y, map->width, map->depth);
    const int tile = map->CellTopTile(static_cast<int>(cell % map->width), static_cast<int>(cell / map->width));
    static u32 told = ~0u;
    if (told != cell) {
        told = cell;
        nn::diag::LogVerbose(2, "bg: the image of cell %u shows atlas tile %d", cell, tile);
    }
    if (tile < 0) return;
    const u32 atlasW = map->setATextureWidth != 0 ? map->setATextureWidth : TileWidth;
    const u32 atlasH = map->setATextureHeight != 0 ? map->setATextureHeight : TileHeight;
    SetMapShaderConstants(context, false);
    context.PushInt(0);
    context.PushTextureSlot(0, map->textureSetA[0].get());
    context.SetStateFlag(8, true);
    const u32 colour = static_cast<u32>(alpha) << 24 | 0xFFFFFFu;
    u32 tx = 0, ty = 0;
    CellImageTileRect(static_cast<u32>(tile), atlasW, &tx, &ty);
    const f32 u0 = static_cast<f32>(tx) / static_cast<f32>(atlasW), u1 = static_cast<f32>(tx + TileWidth) / atlasW;
    const f32 v0 = static_cast<f32>(ty) / static_cast<f32>(atlasH), v1 = static_cast<f32>(ty + TileHeight) / atlasH;
    const f32 w = scale * TileWidth / 4.0f, h = scale * TileHeight / 4.0f;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column) {
            const f32 left = px + static_cast<f32>(column) * w, top = py + static_cast<f32>(row) * h;
            u8* v = context.AllocateRaw(4 * 24);
            if (v == nullptr) return;
            // A strip: top right, top left, bottom right, bottom left.
            const f32 corners[4][4] = {{u1, v0, left + w, top}, {u0, v0, left, top}, {u1, v1, left + w, top + h},
                                       {u0, v1, left, top + h}};
            for (int k = 0; k < 4; ++k) {
                u8* e = v + 24 * k;
                PutF32(e, corners[k][0]);
                PutF32(e + 4, corners[k][1]);
                std::memcpy(e + 8, &colour, 4);
                PutF32(e + 12, corners[k][2]);
                PutF32(e + 16, corners[k][3]);
                PutF32(e + 20, 0.0f);
            }
            context.SetState2A(Kivo::Framework::SpriteFormatTexturedColored);
            context.SetVertexData(v);
            context.Draw(Kivo::Framework::SpritePrimitiveQuad, 4);
        }
    context.SetColor(0xFFFFFFFFu);
    context.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
}

void ResetMapTextures() {
    for (MenuDynamicTexture* bank : g_bgLoadState.textureBanks)
        if (bank != nullptr)
            for (int i = 0; i < BgTextureBankSize; ++i)
                ResetTextureHolder(bank[i]);
}

void ResetTextureHolder(MenuDynamicTexture& holder) {
    holder.Release();
    holder.resourceId = -1;
    holder.requests.clear();
    holder.texture.reset();
}

void KeepTextureRequests(MenuDynamicTexture& holder, const void* texture) {
    for (auto i = holder.requests.begin(); i != holder.requests.end();)
        i = i->second.texture.get() != texture ? holder.requests.erase(i) : std::next(i);
}

} // namespace Kivo::Application
