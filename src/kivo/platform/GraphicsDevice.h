#pragma once
// The game's graphics device: the render targets of the current resolution mode, the two 4 MiB
// frame buffers the frame's commands and scratch memory come from, and the command list that
// records into the current one. It also keeps the texture creation the dynamic textures use: a
// texture there is a CPU-side object that keeps the uploaded pixels with their format, size and
// pitch.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Platform {

// Pixel formats the device takes from converted pictures.
enum : u32 {
    TextureFormatNone = 0,   // not decoded here (a BTX block kept as handed)
    TextureFormatRGBA8 = 2,  // four bytes per pixel, R G B A
    TextureFormatIndex8 = 5, // one palette index per pixel
};

// Layer kinds of a texture: plain, layered (aura and mask layers), indexed with layering data.
enum : u8 {
    TextureLayerPlain = 0,
    TextureLayerLayered = 1,
    TextureLayerIndexed = 2,
};

// A texture held in CPU memory. `storage` owns the pixel bytes (or the BTX block); it may be
// shared with whoever made the pixels, so a conversion buffer is not copied twice.
class CpuTexture : public Ov::Graphics::Texture {
public:
    const u8* Pixels() const { return storage.get(); }
    bool IsBtx() const { return btx; }

    u32 format = TextureFormatNone;
    u32 width = 0;
    u32 height = 0;
    u32 pitch = 0;
    u64 size = 0; // bytes in storage
    std::shared_ptr<u8[]> storage;
    bool btx = false;
    u8 layerKind = TextureLayerPlain;
    std::vector<std::shared_ptr<CpuTexture>> layers;
};

// A screen buffer: one render target of the resolution mode with the linear frame buffer of
// the same index. Its size and pixel format are the target's.
struct ScreenBuffer {
    std::shared_ptr<Ov::Graphics::Texture> target;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> frameBuffer;

    // 0 without a target, or for a target the back-end did not make.
    u32 GetWidth() const;
    u32 GetHeight() const;
    u32 GetFormat() const;
};

class GraphicsDevice {
public:
    static constexpr u64 FrameBufferSize = 0x400000;
    static constexpr u32 RenderTargetCount = 6;
    static constexpr int FrameBufferCount = 2;

    // Both frame buffers in area 19 (through the graphics manager when there is one), then the
    // render targets of the size's mode.
    GraphicsDevice(u16 w, u16 h);
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    void Shutdown() { shutDown = 1; }

    // 1920 x 1080 is mode 0, 1280 x 720 mode 1, any other size keeps the mode; the mode's six
    // targets are fetched from the graphics manager again either way.
    void SetResolution(int w, int h);
    // The target of index `current` with its frame buffer, and the other one.
    ScreenBuffer GetCurrentScreenBuffer() const { return ScreenBufferAt(current); }
    ScreenBuffer GetOtherScreenBuffer() const { return ScreenBufferAt(current ^ 1); }
    bool HasFrameBuffers() const {
        return frameBuffers[0] && frameBuffers[0]->begin != nullptr && frameBuffers[1] &&
               frameBuffers[1]->begin != nullptr;
    }

    // The game draw's start of a frame: `current` flips, that buffer is rewound and the command
    // list records into it from empty.
    Ov::Graphics::CommandContext& StartCommandList();
    // End of the game's draw step: the list's first command becomes the list to execute.
    void SubmitCommandList() { listToExecute = commands.GetFirst(); }
    const u8* GetListToExecute() const { return listToExecute; }

    // A texture from converted pixels (format 2 or 5). `shared` is the buffer that holds
    // `pixels` when the caller made one: the texture then shares it. Otherwise (pixels that
    // belong to someone else) the bytes are uploaded into a new buffer: min(size, height x
    // pitch) bytes are copied and the rest of the image is zero. Null for a bad format, a zero
    // size or when memory is short.
    std::shared_ptr<CpuTexture> CreateTexture(const char* textureName, const u8* pixels, u64 size,
                                              const std::shared_ptr<u8[]>& shared, u32 format, u32 w, u32 h,
                                              u32 rowPitch) const {
        if (shutDown != 0 || (format != TextureFormatRGBA8 && format != TextureFormatIndex8)) return {};
        if (w == 0 || h == 0 || rowPitch < (format == TextureFormatRGBA8 ? 4 * w : w)) return {};
        const u64 imageBytes = static_cast<u64>(h) * rowPitch;
        std::shared_ptr<u8[]> bytes;
        if (shared && shared.get() == pixels && size >= imageBytes) {
            bytes = shared;
        } else {
            bytes = AllocateBytes(imageBytes);
            if (!bytes) return {};
            if (pixels != nullptr) std::memcpy(bytes.get(), pixels, size < imageBytes ? size : imageBytes);
        }
        CpuTexture* texture = new (std::nothrow) CpuTexture;
        if (texture == nullptr) return {};
        std::shared_ptr<CpuTexture> result(texture);
        if (textureName != nullptr) result->name = textureName;
        result->format = format;
        result->width = w;
        result->height = h;
        result->pitch = rowPitch;
        result->size = imageBytes;
        result->storage = std::move(bytes);
        return result;
    }

    // The graphics core's BTX texture loader takes the whole block; it begins with "btx" and 0.
    // The block is uploaded as it stands (its inner layout is the loader's business).
    std::shared_ptr<CpuTexture> CreateTextureFromBtx(const char* textureName, const u8* block, u64 size) const {
        if (shutDown != 0 || block == nullptr || size < 4 || std::memcmp(block, "btx\0", 4) != 0) return {};
        std::shared_ptr<u8[]> bytes = AllocateBytes(size);
        if (!bytes) return {};
        std::memcpy(bytes.get(), block, size);
        CpuTexture* texture = new (std::nothrow) CpuTexture;
        if (texture == nullptr) return {};
        std::shared_ptr<CpuTexture> result(texture);
        if (textureName != nullptr) result->name = textureName;
        result->btx = true;
        result->size = size;
        result->storage = std::move(bytes);
        return result;
    }

    // A zero-filled buffer, or null when memory is short.
    static std::shared_ptr<u8[]> AllocateBytes(u64 size) {
        if (size == 0) return {};
        u8* block = new (std::nothrow) u8[size]();
        if (block == nullptr) return {};
        return std::shared_ptr<u8[]>(block);
    }

    std::shared_ptr<Ov::Graphics::Texture> renderTargets[RenderTargetCount];
    // Copies of the colour target go here (made by the first draw that needs one).
    std::shared_ptr<Ov::Graphics::Texture> captureTexture;
    // The screen-copy pass's two copies of the screen (made when the effects first use one).
    std::shared_ptr<Ov::Graphics::Texture> screenCopyTextures[2];
    Ov::Graphics::CommandContext commands;
    std::shared_ptr<Ov::Graphics::CommandContextBuffer> frameBuffers[FrameBufferCount];
    int current = 0;
    u16 width;
    u16 height;
    u32 displayMode = 0; // the resolution mode
    u8 shutDown = 0;

private:
    ScreenBuffer ScreenBufferAt(int i) const { return {renderTargets[i & 1], frameBuffers[i & 1]}; }

    const u8* listToExecute = nullptr;
};

inline GraphicsDevice* g_graphicsDevice = nullptr;

// Destroys the published device, frees its block (through `freeBlock` when given, as it was
// allocated) and clears the pointer (the game's teardown).
void DestroyGraphicsDevice(void (*freeBlock)(void*) = nullptr);
// The screen buffers of the published device; empty records without one.
ScreenBuffer GetCurrentScreenBuffer();
ScreenBuffer GetOtherScreenBuffer();

// The pixel size of a texture the back-end made; 0 for others and for null.
u32 TextureWidth(const Ov::Graphics::Texture* texture);
u32 TextureHeight(const Ov::Graphics::Texture* texture);

// Scratch memory of the frame: the cursor of the context's command buffer, advanced by `size`.
// Past the buffer's end it answers null and the frame keeps what it recorded so far; callers
// skip their draw.
void* LinearAlloc(Ov::Graphics::CommandContext& context, u64 size);
// LinearAlloc on the published device's command list; null without a device.
void* AllocFrameMemory(u64 size);

} // namespace Kivo::Platform
