#include "kivo/application/texture/TextureBank.h"

#include <cstring>

#include "kivo/application/texture/ColorFilter.h"
#include "kivo/application/texture/PictureData.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

void ConvertPicturePalette(MenuDynamicTexture& holder, bool sepia, bool greyed) {
    u8* colors = nullptr;
    u32 bytes = 0;
    if (!holder.GetPalette(0, colors, bytes)) return;
    for (u32 at = 0; at + 4 <= bytes; at += 4) {
        u32 c = 0;
        ReadLE32(colors, bytes, at, c);
        if (sepia) c = ApplyColorFilter(c);
        if (greyed) c = GreyColor(c);
        WriteLE32(colors, at, c);
    }
}

u8* RotatingTextureBankB::PictureBuffer(int half, int k) const {
    if (half < 0 || half > 1 || k < 0 || k > 1 || halfBuffers[half] == nullptr) return nullptr;
    return halfBuffers[half] + static_cast<u64>(k) * PictureBufferSize;
}

namespace {

// Copies the holder's first palette into the frame's memory and records its upload.
void UploadPalette(const MenuDynamicTexture& holder, Ov::Graphics::CommandContext& context) {
    u8* colors = nullptr;
    u32 bytes = 0;
    if (!holder.GetPalette(0, colors, bytes) || bytes < 4) return;
    u8* copy = context.AllocateRaw(bytes);
    if (copy == nullptr) return;
    std::memcpy(copy, colors, bytes);
    context.SetUniformData(copy, static_cast<i32>(bytes / 4));
}

u32 ScaleByte(u32 value, u32 scale) { return value * scale / 255; }

} // namespace

bool RotatingTextureBankB::DrawMenuUnitPicture(MenuUnitPictureDraw& object, u8 windowAlpha, f32 sepiaValue,
                                               Ov::Graphics::CommandContext& context) {
    int found = -1;
    for (int i = 0; i < IndexCount && found < 0; ++i) {
        if (index[i].picture == object.picture) found = i;
    }
    if (found < 0 || index[found].storedSize == 0 || pictures == nullptr) return false;
    const u8* block = pictures + static_cast<u64>(found) * PictureBlockSize;
    const u64 storeLeft = static_cast<u64>(IndexCount - found) * PictureBlockSize;
    const u64 blockBytes = index[found].storedSize < storeLeft ? index[found].storedSize : storeLeft;

    const u8 greyed = (object.flags & 0x60) != 0 ? 1 : 0;
    const u8 sepia = sepiaValue == 1.0f ? 1 : 0;
    auto recordSwitches = [&]() {
        if (greyed) context.SetStateFlag(PictureStateGreyed, true);
        if (sepia) context.SetStateFlag(PictureStateSepia, true);
    };

    const int base = (currentHalf & 1) * 2;
    bool drawn = false;
    for (int k = 0; k < 2 && !drawn; ++k) {
        DrawEntry& d = entries[base + k];
        if (d.picture != object.picture || d.greyed != greyed || d.sepia != sepia || !d.holder.texture) continue;
        recordSwitches();
        UploadPalette(d.holder, context);
        d.holder.Bind(context);
        d.inUse = 1;
        drawn = true;
    }

    if (!drawn) {
        int k = toggle & 1;
        if (entries[base + k].inUse != 0) k ^= 1;
        if (entries[base + k].inUse != 0) return false;
        toggle ^= 1;
        DrawEntry& d = entries[base + k];
        u8* buffer = PictureBuffer(currentHalf & 1, k);
        if (buffer == nullptr) return false;
        const PictureDecodeResult decoded = DecompressPicture(buffer, PictureBufferSize, block, blockBytes);
        // The buffer is overwritten now: whatever the entry held is gone.
        d.holder.texture.reset();
        if (!decoded.complete || !d.holder.SetData(buffer, decoded.written, nullptr, object.picture) ||
            !d.holder.texture) {
            d.holder.texture.reset();
            d.holder.state = MenuDynamicTexture::StateEmpty;
            return false;
        }
        recordSwitches();
        if (d.holder.texture->layerKind == Ov::Graphics::TextureLayerPlain) {
            ConvertPicturePalette(d.holder, sepia != 0, greyed != 0);
            UploadPalette(d.holder, context);
        }
        d.holder.Bind(context);
        d.picture = object.picture;
        d.greyed = greyed;
        d.sepia = sepia;
        d.inUse = 1;
    }

    const u32 alpha = (static_cast<u32>(object.alpha) * windowAlpha * 129) >> 15;
    object.alpha = static_cast<u8>(alpha);
    if (!(object.alpha2 == 255 && alpha == 255)) {
        const u32 c = object.color;
        object.color = ScaleByte(c & 0xFF, alpha) | (ScaleByte((c >> 8) & 0xFF, alpha) << 8) |
                       (ScaleByte((c >> 16) & 0xFF, alpha) << 16) | (ScaleByte(c >> 24, object.alpha2) << 24);
    }
    return true;
}

} // namespace Kivo::Application
