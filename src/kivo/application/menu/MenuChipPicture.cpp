#include "kivo/application/menu/MenuChipPicture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kivo/application/texture/MenuDynamicTexture.h"
#include "kivo/framework/MenuChipTexture.h"
#include "ks/gfx/BtxImage.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

bool BuildMenuChipTexture(Kivo::Framework::ChipTexture& chip, const u8* data, u64 size) {
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr || data == nullptr || size < 4) return false;
    const bool marked = std::memcmp(data, "btx\0", 4) == 0;
    ks::gfx::BtxImage btx;
    if (marked && btx.parse(data, size, nullptr)) {
        chip.texture = g->GetTextureFromBtx(data, size, Ov::Graphics::BtxDescription{});
        chip.width = static_cast<u16>(btx.levelWidth(0));
        chip.height = static_cast<u16>(btx.levelHeight(0));
        return chip.texture != nullptr;
    }
    // The reader may rewrite fields of the bytes it is given: it works on a copy.
    const u8* body = marked ? data + 4 : data;
    std::vector<u8> copy(body, data + size);
    char label[32];
    std::snprintf(label, sizeof label, "chip(%u,%u)", chip.code >> 16, chip.code & 0xFFFF);
    MenuDynamicTexture holder;
    if (copy.empty() || !holder.SetData(copy.data(), copy.size(), label, 0) || holder.texture == nullptr) return false;
    const Ov::Graphics::PixelTexture& t = *holder.texture;
    if (t.Pixels() == nullptr || t.width == 0 || t.height == 0 || t.width > 0xFFFF || t.height > 0xFFFF) return false;
    std::vector<u8> rgba(u64(t.width) * t.height * 4);
    if (t.format == Ov::Graphics::TextureFormatRGBA8) {
        for (u32 y = 0; y < t.height; ++y)
            std::memcpy(&rgba[u64(y) * t.width * 4], t.Pixels() + u64(y) * t.pitch, u64(t.width) * 4);
    } else if (t.format == Ov::Graphics::TextureFormatIndex8) {
        u8* colors = nullptr;
        u32 bytes = 0;
        if (!holder.GetPalette(0, colors, bytes)) return false;
        for (u32 y = 0; y < t.height; ++y)
            for (u32 x = 0; x < t.width; ++x) {
                const u32 i = t.Pixels()[u64(y) * t.pitch + x];
                // Indices past the palette are clear.
                if (4 * u64(i) + 4 <= bytes) std::memcpy(&rgba[(u64(y) * t.width + x) * 4], colors + 4 * i, 4);
            }
    } else {
        return false;
    }
    Ov::Graphics::TextureDescription d;
    d.name = label;
    d.width = t.width;
    d.height = t.height;
    std::shared_ptr<Ov::Graphics::Texture> out = g->CreateRenderTexture(d);
    if (!out) return false;
    Ov::Graphics::ImageRecord image;
    image.width = t.width;
    image.height = t.height;
    image.rowPitch = t.width * 4;
    image.external = rgba.data();
    image.externalSize = rgba.size();
    g->WriteTexturePixels(out, image);
    chip.texture = std::move(out);
    chip.width = static_cast<u16>(t.width);
    chip.height = static_cast<u16>(t.height);
    return true;
}

} // namespace Kivo::Application
