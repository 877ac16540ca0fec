#pragma once
// The save/load manager's 102 thumbnail texture slots: one 384x216 texture "save_thumb_<n>"
// per save slot, filled on the main thread from the decoder's records.
#include <memory>

#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class Texture;
}

namespace Kivo::Application::MenuSaveLoad {

class MenuSaveLoadThumbnailDecoder;

struct ThumbnailSlot {
    // Nothing shown; a decode asked for; the texture holds the slot's picture; it holds an
    // older picture of the slot (decoded again when next shown).
    enum : u32 { Nothing = 0, Requested = 1, Holds = 2, Older = 3 };
    MenuDynamicTexture holder;
    std::shared_ptr<Ov::Graphics::PixelTexture> texture;
    // The same picture as a texture the layouts draw, made at the slot's first upload.
    std::shared_ptr<Ov::Graphics::Texture> picture;
    u32 state = Nothing;
};

constexpr u32 ThumbnailSlotCount = 102;

// Gives every slot a cleared RGBA texture named "save_thumb_<n>"; false when there is no
// graphics device or memory ran out (a slot without a texture shows nothing).
bool CreateThumbnailTextures(ThumbnailSlot* slots, u32 width, u32 height);
// Lets go of the shown pictures: slots 0 and 101, and every slot not holding its own picture,
// go back to nothing; slots 1-100 holding theirs keep it.
void ResetThumbnailSlots(ThumbnailSlot* slots);
// ResetThumbnailSlots, then every texture released, last slot first.
void ReleaseThumbnailSlots(ThumbnailSlot* slots);
// For a slot whose decode was asked for: once its record is decoded, copies it into the
// slot's texture (state 2); without a record, or while the decoder takes no requests, the
// slot goes back to nothing so that it is asked for again.
void UploadSlotThumbnail(MenuSaveLoadThumbnailDecoder& decoder, ThumbnailSlot* slots, int slot);
// The same over the save/load manager's decoder and slots.
void UploadSlotThumbnail(int slot);

} // namespace Kivo::Application::MenuSaveLoad
