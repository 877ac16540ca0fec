#pragma once
// A dynamic texture holder: the texture, palettes and layers built from one picture loaded at
// run time. Three picture forms are taken: a BTX block ("btx\0"), an image record, and a "pak"
// pack of one picture or of a picture with its aura and mask layers.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/PixelTexture.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

inline constexpr u32 PackKindPicture = 0x1FF10000;
inline constexpr u32 PackKindLayered = 0x1FF10001;

class MenuDynamicTexture {
public:
    using Texture = Ov::Graphics::PixelTexture;
    enum : u8 { StateEmpty = 0, StateReady = 1 };
    struct CacheEntry {
        std::shared_ptr<Texture> texture;
        std::shared_ptr<void> owner; // the converted pixel bytes, when a conversion made them
    };

    // Builds the holder's texture from the picture bytes, which stay the caller's and must live
    // as long as the holder uses them (the palette list points into them; an image record whose
    // image offset equals its palette-area offset gets that field zeroed). `size` bounds every
    // read. An unnamed holder is named "<label>(<number>)", "unknown" standing in for a null
    // label. False for damaged or unrecognised data or when the texture cannot be created; a
    // record with palettes and no image is not a failure. The holder is ready when the picture
    // gave it a texture; a refused picture or one without an image leaves it not ready.
    bool SetData(void* data, u64 size, const char* label, i32 number);

    // Records the binding of the current texture to a texture slot; false without a texture.
    bool Bind(Ov::Graphics::CommandContext& context, i32 slot = 0) const;

    // The texture as the graphics back-end samples it, made once per texture: an index texture
    // goes up with its indices in the red channel (sampled through the draw's palette), a colour
    // texture as it is, a BTX block through the graphics manager's loader. Null without a
    // texture, without a graphics manager, or when the back-end could not make it.
    Ov::Graphics::Texture* BackEndTexture() const;
    // The holder's pictures are drawn from `drawn` (a texture made elsewhere of the same
    // picture, or a capture), until the holder's texture changes.
    void UseBackEnd(std::shared_ptr<Ov::Graphics::Texture> drawn);
    // Records the binding of the back-end texture to a texture slot, of the texture itself when
    // there is no back-end one; false without a texture.
    bool BindBackEnd(Ov::Graphics::CommandContext& context, i32 slot = 0) const;

    // Records the texture's binding to slot 0; nothing without a texture.
    void BindTexture(Ov::Graphics::CommandContext& context) const { (void)Bind(context, 0); }
    // Copies palette `index` into the context's frame memory and records it as the draw's
    // uniform data (its length in 32-bit words). False, recording nothing, without that
    // palette or when the frame memory is used up.
    bool LoadClut(Ov::Graphics::CommandContext& context, u32 index) const;
    // The texture's size in texels; 0 without a texture.
    u32 GetWidth() const;
    u32 GetHeight() const;
    // The colour bytes of palette `index` (RGBA8 each) and their size; false when there is none.
    bool GetPalette(u32 index, u8*& colors, u32& byteSize) const;

    // Back to empty: no name, resource id -1, no textures, no palettes.
    void Release();

    std::string name;
    i32 resourceId = -1;
    u8 state = StateEmpty;
    // The request map: each image built into the holder, by image id, with its texture, so the
    // same image set again is not converted again. BTX blocks and layers stay out of it.
    std::map<u64, CacheEntry> requests;
    std::shared_ptr<Texture> texture;
    std::vector<u8*> palettes; // null where a palette lay outside the picture data
    u32 recordValues[2] = {};  // the two values at bytes 20 and 24 of an image record
    mutable std::shared_ptr<Ov::Graphics::Texture> backEnd;
    mutable const Texture* backEndOf = nullptr; // the texture `backEnd` was made from

private:
    enum class Built { Failed, Cached, New };
    bool ApplyBtx(const u8* data, u64 size);
    Built ApplyRecord(u8* data, u64 size);
    Built BuildFromImage(const u8* image, u64 available);
    std::shared_ptr<Texture> CreateLayerTexture(const std::string& layerName, u8* data, u64 size);
    bool ApplyPack(u8* data, u64 size);
};

// A drawn object's own texture on a texture stage: when `holder` is ready and its request map
// holds exactly one texture, the draw takes shader stage `stage` and that texture in texture
// slot `slot`. False, recording nothing, otherwise.
bool BindObjectTexture(const MenuDynamicTexture& holder, Ov::Graphics::CommandContext& context, i32 stage, i32 slot);
inline bool BindObjectTexture(const MenuDynamicTexture& holder, Ov::Graphics::CommandContext& context, i32 stage) {
    return BindObjectTexture(holder, context, stage, stage);
}

// The kind word of a holder's texture: 2 for pictures kept at four texels per layout unit
// (marked by their BTX mode byte), else the texture's own kind; 0 without a texture.
int GetSlotKind(const MenuDynamicTexture* texture);

} // namespace Kivo::Application
