#include "kivo/application/menu/MenuSaveLoadThumbnailSlots.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "ov/graphics/PixelTexture.h"
#include "nn/diag/Log.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application::MenuSaveLoad {

namespace {

struct TextureName {
    char text[24];
    explicit TextureName(int slot) { std::snprintf(text, sizeof text, "save_thumb_%d", slot); }
};

std::shared_ptr<Ov::Graphics::PixelTexture> MakeTexture(int slot, const u8* pixels, u32 width, u32 height) {
    const Ov::Graphics::GraphicsManager* graphics = Ov::Graphics::GraphicsManager::GetInstance();
    if (graphics == nullptr) return {};
    const TextureName name(slot);
    return graphics->CreatePixelTexture(name.text, pixels, u64(width) * height * 4, {},
                                        Ov::Graphics::TextureFormatRGBA8, width, height, width * 4);
}

// Writes a decoded picture into the slot's layout texture, making it first; without a graphics
// manager the slot keeps only its CPU copy.
void WritePicture(ThumbnailSlot& s, int slot, const u8* pixels) {
    Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
    if (g == nullptr) return;
    if (s.picture == nullptr) {
        Ov::Graphics::TextureDescription d;
        d.name = TextureName(slot).text;
        d.width = ThumbnailWidth;
        d.height = ThumbnailHeight;
        s.picture = g->CreateRenderTexture(d);
        if (s.picture == nullptr) {
            nn::diag::LogVerbose(0, "save thumbnail: no texture for slot %d; its row shows no picture", slot);
            return;
        }
    }
    Ov::Graphics::ImageRecord image;
    image.width = ThumbnailWidth;
    image.height = ThumbnailHeight;
    image.rowPitch = ThumbnailWidth * 4;
    image.external = pixels;
    image.externalSize = ThumbnailPixelBytes;
    g->WriteTexturePixels(s.picture, image);
}

} // namespace

bool CreateThumbnailTextures(ThumbnailSlot* slots, u32 width, u32 height) {
    bool all = true;
    for (u32 n = 0; n < ThumbnailSlotCount; ++n) {
        // A null source gives a zero-filled texture.
        slots[n].texture = MakeTexture(int(n), nullptr, width, height);
        all = all && slots[n].texture != nullptr;
    }
    return all;
}

void ResetThumbnailSlots(ThumbnailSlot* slots) {
    for (u32 n = 0; n < ThumbnailSlotCount; ++n) {
        ThumbnailSlot& s = slots[n];
        if (s.holder.texture) s.holder.Release();
        const bool numbered = n >= 1 && n <= 100;
        if (!numbered || s.state != ThumbnailSlot::Holds) s.state = ThumbnailSlot::Nothing;
    }
}

void ReleaseThumbnailSlots(ThumbnailSlot* slots) {
    ResetThumbnailSlots(slots);
    for (u32 n = ThumbnailSlotCount; n-- > 0;) {
        slots[n].picture.reset();
        slots[n].texture.reset();
        slots[n].holder.Release();
    }
}

void UploadSlotThumbnail(MenuSaveLoadThumbnailDecoder& decoder, ThumbnailSlot* slots, int slot) {
    if (slot < 0 || u32(slot) >= ThumbnailSlotCount) return;
    ThumbnailSlot& s = slots[slot];
    if (s.state != ThumbnailSlot::Requested) return;
    bool found = false;
    const MenuSaveLoadThumbnailDecoder::OutputRecord* record = decoder.FindDecodeJob(found, slot);
    if (record == nullptr) {
        if (!found) s.state = ThumbnailSlot::Nothing;
        return;
    }
    const i32 state = record->state.load(std::memory_order_acquire);
    if (state != MenuSaveLoadThumbnailDecoder::Decoded && state != MenuSaveLoadThumbnailDecoder::Shown) return;
    Ov::Graphics::PixelTexture* t = s.texture.get();
    if (t != nullptr && t->storage && t->size >= ThumbnailPixelBytes)
        std::memcpy(t->storage.get(), record->pixels, ThumbnailPixelBytes);
    else
        s.texture = MakeTexture(slot, record->pixels, ThumbnailWidth, ThumbnailHeight);
    WritePicture(s, slot, record->pixels);
    s.holder.texture = s.texture;
    // The rows draw the slot's layout texture of the same picture.
    if (s.picture != nullptr) s.holder.UseBackEnd(s.picture);
    s.holder.name = TextureName(slot).text;
    s.state = ThumbnailSlot::Holds;
}

void UploadSlotThumbnail(int slot) {
    MenuSaveLoadManager* m = g_menuSaveLoadManager;
    if (m == nullptr || m->decoder == nullptr || m->thumbnailSlots == nullptr) return;
    UploadSlotThumbnail(*m->decoder, m->thumbnailSlots.get(), slot);
}

} // namespace Kivo::Application::MenuSaveLoad
