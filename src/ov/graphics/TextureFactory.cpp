#include "ov/graphics/TextureFactory.h"

#include <cstring>

#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"

namespace Ov::Graphics {

namespace {

u64 HashBytes(const u8* p, u64 n, u64 h) {
    for (u64 i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

void LogMade(const char* kind, const std::shared_ptr<Texture>& t) {
    if (t)
        nn::diag::LogVerbose(1, "graphics: effect %s texture is engine texture %d \"%s\"", kind, t->GetInstanceId(),
                             t->name.c_str());
}

} // namespace

std::shared_ptr<Texture> GetPixelTexture(const TextureDescription& d) {
    if (d.format != 2 || d.width == 0 || d.height == 0 || d.rowPitch < d.width * 4u || d.pixels == nullptr) return {};
    GraphicsManager* manager = GraphicsManager::GetInstance();
    if (manager == nullptr) return {};
    // Same pixels and size: the live texture of that content again.
    TextureDescription plain = d;
    plain.renderTarget = 0;
    plain.rawPixelCount = 1;
    const u32 dims[3] = {d.width, d.height, d.rowPitch};
    u64 key = HashBytes(static_cast<const u8*>(d.pixels), u64{d.rowPitch} * d.height, 0xcbf29ce484222325ull);
    plain.contentHash = HashBytes(reinterpret_cast<const u8*>(dims), sizeof dims, key);
    std::shared_ptr<Texture> t = manager->GetRenderTexture(plain);
    LogMade("pixel", t);
    return t;
}

std::shared_ptr<Texture> GetPalettedTexture(const TextureDescription& d, const u8* colors, u32 colorCount) {
    if (d.format != 2 || d.width == 0 || d.height == 0 || d.rowPitch < d.width * 4u || d.pixels == nullptr ||
        colors == nullptr || colorCount == 0)
        return {};
    GraphicsManager* manager = GraphicsManager::GetInstance();
    if (manager == nullptr) return {};
    // Every index the texture may hold reads a defined colour: past the palette, transparent black.
    u8 table[PaletteTextureSize * 4] = {};
    std::memcpy(table, colors, u64{colorCount < PaletteTextureSize ? colorCount : PaletteTextureSize} * 4);
    TextureDescription p;
    p.name = d.name + ".palette";
    p.width = PaletteTextureSize;
    p.height = 1;
    p.rowPitch = sizeof table;
    p.pixels = table;
    std::shared_ptr<Texture> palette = GetPixelTexture(p);
    if (!palette) return {};
    // The colours join the content key: holders sharing a picture but not its colours must not
    // share the texture that carries them.
    TextureDescription plain = d;
    plain.renderTarget = 0;
    plain.rawPixelCount = 1;
    const u32 dims[3] = {d.width, d.height, d.rowPitch};
    u64 key = HashBytes(static_cast<const u8*>(d.pixels), u64{d.rowPitch} * d.height, 0xcbf29ce484222325ull);
    key = HashBytes(table, sizeof table, key);
    plain.contentHash = HashBytes(reinterpret_cast<const u8*>(dims), sizeof dims, key);
    std::shared_ptr<Texture> t = manager->GetRenderTexture(plain);
    if (!t) return {};
    t->kind = 1;
    // The first entry is the index form, which the texture itself is.
    t->palettes = {nullptr, std::move(palette)};
    return t;
}

std::shared_ptr<Texture> GetPlaneTexture(const TextureDescription& d) {
    if ((d.format != 10 && d.format != 11) || d.width == 0 || d.height == 0) return {};
    const u32 texelBytes = d.format == 10 ? 1u : 2u;
    if (d.rowPitch < d.width * texelBytes) return {};
    GraphicsManager* manager = GraphicsManager::GetInstance();
    if (manager == nullptr) return {};
    TextureDescription plain = d;
    plain.renderTarget = 0;
    plain.contentHash = 0;
    plain.pixels = nullptr;
    plain.rawPixelCount = 0;
    plain.initialPixels.clear();
    std::shared_ptr<Texture> t = manager->CreateRenderTexture(plain);
    return t != nullptr && t->IsValid() ? t : nullptr;
}

std::shared_ptr<Texture> GetBtxTexture(const void* data, u64 size, u32) {
    if (data == nullptr || size < 4 || std::memcmp(data, "btx", 4) != 0) return {};
    GraphicsManager* manager = GraphicsManager::GetInstance();
    if (manager == nullptr) return {};
    std::shared_ptr<Texture> t = manager->GetTextureFromBtx(data, size, BtxDescription{});
    LogMade("BTX", t);
    return t;
}

} // namespace Ov::Graphics
