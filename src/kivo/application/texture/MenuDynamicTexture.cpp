#include "kivo/application/texture/MenuDynamicTexture.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "kivo/application/texture/PictureData.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/TextureFormat.h"
#include "ov/graphics/PixelTexture.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/Texture.h"
#include "ov/graphics/TextureFactory.h"

namespace Kivo::Application {

namespace {

bool IsBtx(const u8* data, u64 size) {
    return size >= 4 && std::memcmp(data, "btx\0", 4) == 0;
}
bool IsPack(const u8* data, u64 size) {
    return size >= 3 && std::memcmp(data, "pak", 3) == 0;
}

// A bare image: offsets are from the image's start.
struct ImageInfo {
    u32 pixelSize = 0;
    u32 pixelOffset = 0;
    u32 layoutOffset = 0;
    u16 width = 0;
    u16 height = 0;
    u16 bitsPerPixel = 0;
    u64 id = 0;
};
constexpr u64 ImageHeaderSize = 40;

bool ReadImage(const u8* image, u64 available, ImageInfo& info) {
    return ReadLE32(image, available, 4, info.pixelSize) && ReadLE32(image, available, 8, info.pixelOffset) &&
           ReadLE32(image, available, 12, info.layoutOffset) && ReadLE16(image, available, 20, info.width) &&
           ReadLE16(image, available, 22, info.height) && ReadLE16(image, available, 24, info.bitsPerPixel) &&
           ReadLE64(image, available, 32, info.id) && available >= ImageHeaderSize;
}

// The pixel bytes that may be read: what lies in the data, cut to the declared size when given.
bool PixelSpan(const u8* image, u64 available, const ImageInfo& info, const u8*& pixels, u64& size) {
    if (info.pixelOffset > available) return false;
    pixels = image + info.pixelOffset;
    size = available - info.pixelOffset;
    if (info.pixelSize != 0 && info.pixelSize < size) size = info.pixelSize;
    return true;
}

// Textures come from the graphics manager; without one nothing is made.
Ov::Graphics::GraphicsManager* Graphics() {
    return Ov::Graphics::GraphicsManager::GetInstance();
}

std::shared_ptr<MenuDynamicTexture::Texture> CreateFromImage(const char* name, const ConvertedImage& converted) {
    Ov::Graphics::GraphicsManager* graphics = Graphics();
    if (graphics == nullptr) return {};
    return graphics->CreatePixelTexture(name, converted.pixels, converted.size, converted.buffer, converted.format,
                                        converted.width, converted.height, converted.pitch);
}

} // namespace

bool MenuDynamicTexture::SetData(void* dataIn, u64 size, const char* label, i32 number) {
    if (name.empty()) {
        char text[96];
        std::snprintf(text, sizeof text, "%s(%d)", label != nullptr ? label : "unknown", number);
        name = text;
    }
    u8* data = static_cast<u8*>(dataIn);
    if (data == nullptr || size == 0) {
        state = StateEmpty;
        return false;
    }

    bool ok = false;
    if (IsBtx(data, size)) {
        palettes.clear();
        ok = ApplyBtx(data, size);
    } else if (IsPack(data, size)) {
        ok = ApplyPack(data, size);
    } else {
        ok = ApplyRecord(data, size) != Built::Failed;
    }

    if (!requests.empty()) {
        auto last = std::prev(requests.end());
        if (!last->second.texture && !last->second.owner) requests.erase(last);
    }
    state = ok && texture ? StateReady : StateEmpty;
    return ok;
}

bool MenuDynamicTexture::ApplyBtx(const u8* data, u64 size) {
    Ov::Graphics::GraphicsManager* graphics = Graphics();
    std::shared_ptr<Texture> built =
        graphics != nullptr ? graphics->CreateBtxBlockTexture(name.c_str(), data, size) : nullptr;
    if (!built) return false;
    // The block stays undecoded; its size in texels is the header's.
    u16 w = 0, h = 0;
    if (ReadLE16(data, size, 8, w) && ReadLE16(data, size, 10, h)) {
        built->width = w;
        built->height = h;
    }
    texture = std::move(built);
    return true;
}

MenuDynamicTexture::Built MenuDynamicTexture::ApplyRecord(u8* data, u64 size) {
    resourceId = -1;
    u16 recordStart = 0;
    if (!ReadLE16(data, size, 10, recordStart) || recordStart > size) return Built::Failed;
    u8* record = data + recordStart;
    const u64 available = size - recordStart;
    u32 imageOffset = 0;
    u32 paletteArea = 0;
    u32 tableOffset = 0;
    u16 countWord = 0;
    u32 value20 = 0;
    u32 value24 = 0;
    if (!ReadLE32(record, available, 4, imageOffset) || !ReadLE32(record, available, 8, paletteArea) ||
        !ReadLE32(record, available, 12, tableOffset) || !ReadLE16(record, available, 16, countWord) ||
        !ReadLE32(record, available, 20, value20) || !ReadLE32(record, available, 24, value24))
        return Built::Failed;

    Built built = Built::Cached;
    if (imageOffset != 0 && imageOffset == paletteArea) {
        WriteLE32(record, 4, 0);
    } else if (imageOffset != 0) {
        if (imageOffset >= available) return Built::Failed;
        built = BuildFromImage(record + imageOffset, available - imageOffset);
        if (built == Built::Failed) return Built::Failed;
    }

    palettes.clear();
    const i16 count = static_cast<i16>(countWord);
    if (count > 0) {
        palettes.resize(static_cast<u32>(count), nullptr);
        for (i32 i = 0; i < count; ++i) {
            u32 entry = 0;
            if (!ReadLE32(record, available, tableOffset + 4ull * i, entry)) break;
            const i64 at = static_cast<i64>(paletteArea) + static_cast<i32>(entry);
            if (at < 0) continue;
            u32 colorBytes = 0;
            u32 colorOffset = 0;
            if (!ReadLE32(record, available, static_cast<u64>(at) + 4, colorBytes) ||
                !ReadLE32(record, available, static_cast<u64>(at) + 8, colorOffset))
                continue;
            if (static_cast<u64>(at) + colorOffset + colorBytes > available) continue;
            palettes[i] = record + at;
        }
    }
    recordValues[0] = value20;
    recordValues[1] = value24;
    return built;
}

MenuDynamicTexture::Built MenuDynamicTexture::BuildFromImage(const u8* image, u64 available) {
    ImageInfo info;
    if (!ReadImage(image, available, info)) return Built::Failed;
    auto found = requests.find(info.id);
    if (found != requests.end() && found->second.texture) {
        texture = found->second.texture;
        return Built::Cached;
    }
    u32 layout = 0;
    if (!ReadLE32(image, available, info.layoutOffset, layout)) return Built::Failed;
    const u8* pixels = nullptr;
    u64 pixelBytes = 0;
    if (!PixelSpan(image, available, info, pixels, pixelBytes)) return Built::Failed;
    ConvertedImage converted;
    if (!ConvertIndexedImage(info.width, info.height, info.bitsPerPixel, pixels, (layout & 1) != 0, nullptr, pixelBytes,
                             converted))
        return Built::Failed;
    std::shared_ptr<Texture> created = CreateFromImage(name.c_str(), converted);
    if (!created) return Built::Failed;
    CacheEntry& entry = requests[info.id];
    entry.texture = created;
    entry.owner = converted.buffer;
    texture = std::move(created);
    return Built::New;
}

std::shared_ptr<MenuDynamicTexture::Texture> MenuDynamicTexture::CreateLayerTexture(const std::string& layerName,
                                                                                    u8* data, u64 size) {
    if (IsBtx(data, size)) {
        // Built through the BTX loader like the holder's own texture; the picture it belongs to
        // stays current.
        Ov::Graphics::GraphicsManager* graphics = Graphics();
        return graphics != nullptr ? graphics->CreateBtxBlockTexture(layerName.c_str(), data, size) : nullptr;
    }
    ImageInfo info;
    const u8* pixels = nullptr;
    u64 pixelBytes = 0;
    if (!ReadImage(data, size, info) || !PixelSpan(data, size, info, pixels, pixelBytes)) return {};
    ConvertedImage converted;
    if (!ConvertIndexedImage(info.width, info.height, info.bitsPerPixel, pixels, false, nullptr, pixelBytes, converted))
        return {};
    return CreateFromImage(layerName.c_str(), converted);
}

bool MenuDynamicTexture::ApplyPack(u8* data, u64 size) {
    u32 countWord = 0;
    if (!ReadLE32(data, size, 4, countWord)) return false;
    const i32 count = static_cast<i32>(countWord);
    if (count < 1 || count > 0x3FFFFFFF) return false;
    u32 kind = 0;
    if (!ReadLE32(data, size, 12 + 4ull * count, kind)) return false;
    if (kind != PackKindPicture && kind != PackKindLayered) return false;
    const i32 needed = kind == PackKindLayered ? 3 : 1;
    if (count < needed) return false;
    u32 offsets[3] = {};
    for (i32 i = 0; i < needed; ++i) {
        if (!ReadLE32(data, size, 8 + 4ull * i, offsets[i]) || offsets[i] >= size) return false;
    }

    u8* picture = data + offsets[0];
    const u64 pictureSize = size - offsets[0];
    bool fresh = false;
    if (IsBtx(picture, pictureSize)) {
        if (!ApplyBtx(picture, pictureSize)) return false;
        fresh = true;
    } else {
        const Built built = ApplyRecord(picture, pictureSize);
        if (built == Built::Failed) return false;
        fresh = built == Built::New;
    }
    if (!fresh || !texture) return true;

    if (kind == PackKindPicture) {
        texture->layerKind = Ov::Graphics::TextureLayerIndexed;
        return true;
    }
    texture->layers.assign(2, nullptr);
    texture->layerKind = Ov::Graphics::TextureLayerLayered;
    const std::string layerNames[2] = {name + "_aura", name + "_mask"};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<Texture> layer =
            CreateLayerTexture(layerNames[i], data + offsets[1 + i], size - offsets[1 + i]);
        if (!layer) {
            ok = false;
            continue;
        }
        layer->layerKind = Ov::Graphics::TextureLayerLayered;
        texture->layers[i] = std::move(layer);
    }
    return ok;
}

bool MenuDynamicTexture::Bind(Ov::Graphics::CommandContext& context, i32 slot) const {
    if (!texture) return false;
    // The record carries the holder's texture handle.
    context.PushTextureSlot(slot, texture.get());
    return true;
}

Ov::Graphics::Texture* MenuDynamicTexture::BackEndTexture() const {
    // A holder given its back-end texture (a capture, a picture drawn elsewhere) answers it.
    if (backEnd && backEndOf == texture.get()) return backEnd.get();
    if (!texture || texture->Pixels() == nullptr) return nullptr;
    // Index texels go to the back-end as red (alpha 255), which it samples through the palette.
    const u8* pixels = texture->Pixels();
    u32 w = texture->width;
    u32 h = texture->height;
    u32 pitch = texture->pitch;
    u32 bitsPerIndex = texture->format == Ov::Graphics::TextureFormatIndex8 ? 8 : 0;
    if (texture->IsBtx()) {
        // The engine's loader has no palette to convert a paletted BTX with; its indices are
        // taken here, like an index picture's (P4: the low nibble is the left texel).
        ks::gfx::BtxImage image;
        const bool paletted = image.parse(pixels, texture->size, nullptr) &&
                              (image.format() == ks::gfx::FormatP8 || image.format() == ks::gfx::FormatP4);
        if (!paletted) {
            // Any other BTX block goes to the graphics manager's loader as it stands.
            Ov::Graphics::GraphicsManager* g = Ov::Graphics::GraphicsManager::GetInstance();
            if (g == nullptr) return nullptr;
            backEnd = g->GetTextureFromBtx(pixels, texture->size, Ov::Graphics::BtxDescription{});
            backEndOf = backEnd ? texture.get() : nullptr;
            return backEnd.get();
        }
        bitsPerIndex = image.format() == ks::gfx::FormatP8 ? 8 : 4;
        w = image.levelWidth(0);
        h = image.levelHeight(0);
        pitch = image.levelPitch(0);
        const u8* level = image.levelData(0);
        // The parse bounds the chain by the block; a level that does not fit is not drawn.
        if (level == nullptr || static_cast<u64>(level - pixels) + static_cast<u64>(pitch) * h > texture->size)
            return nullptr;
        pixels = level;
    } else if (texture->pitch < (bitsPerIndex != 0 ? w : 4 * w) || texture->size < static_cast<u64>(texture->pitch) * h) {
        return nullptr;
    }
    if (w == 0 || h == 0 || pitch < (bitsPerIndex == 0 ? 4 * w : (w * bitsPerIndex + 7) / 8)) return nullptr;
    std::vector<u8> rgba(static_cast<size_t>(w) * h * 4);
    for (u32 y = 0; y < h; ++y) {
        const u8* row = pixels + static_cast<u64>(pitch) * y;
        u8* out = rgba.data() + static_cast<size_t>(w) * 4 * y;
        if (bitsPerIndex == 0) {
            std::memcpy(out, row, static_cast<size_t>(w) * 4);
            continue;
        }
        for (u32 x = 0; x < w; ++x) {
            out[4 * x] = bitsPerIndex == 8 ? row[x] : static_cast<u8>((row[x / 2] >> (4 * (x & 1))) & 0x0F);
            out[4 * x + 1] = 0;
            out[4 * x + 2] = 0;
            out[4 * x + 3] = 255;
        }
    }
    const bool indexed = bitsPerIndex != 0;
    Ov::Graphics::TextureDescription d;
    d.name = texture->name;
    d.format = 2;
    d.width = w;
    d.height = h;
    d.rowPitch = 4 * w;
    d.pixels = rgba.data();
    // Kind 1 is what the back-end samples through the palette; with the first palette's colours
    // it also carries them as the palette texture a palette bind hands to the draw.
    u8* colors = nullptr;
    u32 colorBytes = 0;
    std::shared_ptr<Ov::Graphics::Texture> made = indexed && GetPalette(0, colors, colorBytes) && colorBytes >= 4
                                                      ? Ov::Graphics::GetPalettedTexture(d, colors, colorBytes / 4)
                                                      : Ov::Graphics::GetPixelTexture(d);
    if (!made) return nullptr;
    if (indexed) made->kind = 1;
    backEnd = std::move(made);
    backEndOf = texture.get();
    return backEnd.get();
}

bool MenuDynamicTexture::BindBackEnd(Ov::Graphics::CommandContext& context, i32 slot) const {
    Ov::Graphics::Texture* t = BackEndTexture();
    // Without a graphics manager the list records the texture as it is.
    if (t == nullptr) return Bind(context, slot);
    context.PushTextureSlot(slot, t);
    return true;
}

bool MenuDynamicTexture::LoadClut(Ov::Graphics::CommandContext& context, u32 index) const {
    u8* colors = nullptr;
    u32 byteSize = 0;
    if (!GetPalette(index, colors, byteSize)) return false;
    void* copy = Kivo::Platform::LinearAlloc(context, byteSize);
    if (copy == nullptr) return false;
    std::memcpy(copy, colors, byteSize);
    context.SetUniformData(copy, static_cast<i32>(byteSize / 4));
    return true;
}

u32 MenuDynamicTexture::GetWidth() const {
    return texture ? texture->width : 0;
}

u32 MenuDynamicTexture::GetHeight() const {
    return texture ? texture->height : 0;
}

bool MenuDynamicTexture::GetPalette(u32 index, u8*& colors, u32& byteSize) const {
    if (index >= palettes.size() || palettes[index] == nullptr) return false;
    u8* palette = palettes[index];
    u32 colorBytes = 0;
    u32 colorOffset = 0;
    ReadLE32(palette, 12, 4, colorBytes);
    ReadLE32(palette, 12, 8, colorOffset);
    colors = palette + colorOffset;
    byteSize = colorBytes;
    return true;
}

void MenuDynamicTexture::Release() {
    name.clear();
    resourceId = -1;
    state = StateEmpty;
    requests.clear();
    texture.reset();
    palettes.clear();
    recordValues[0] = 0;
    recordValues[1] = 0;
    backEnd.reset();
    backEndOf = nullptr;
}

bool BindObjectTexture(const MenuDynamicTexture& holder, Ov::Graphics::CommandContext& context, i32 stage, i32 slot) {
    if (holder.state != MenuDynamicTexture::StateReady || holder.requests.size() != 1) return false;
    const std::shared_ptr<MenuDynamicTexture::Texture>& only = holder.requests.begin()->second.texture;
    if (!only) return false;
    context.PushInt(stage);
    // The current texture goes as the back-end samples it; an older one as it stands.
    if (only == holder.texture) return holder.BindBackEnd(context, slot);
    context.PushTextureSlot(slot, only.get());
    return true;
}

void MenuDynamicTexture::UseBackEnd(std::shared_ptr<Ov::Graphics::Texture> drawn) {
    backEnd = std::move(drawn);
    backEndOf = texture.get();
}

int GetSlotKind(const MenuDynamicTexture* texture) {
    if (texture == nullptr || !texture->texture) return 0;
    const auto& picture = texture->texture;
    ks::gfx::BtxImage image;
    if (picture->IsBtx() && image.parse(picture->Pixels(), picture->size, nullptr))
        return image.modeByte() == 2 ? 2 : 0;
    return picture->kind;
}

} // namespace Kivo::Application
