#pragma once
// The game's graphics device: the render targets of the current resolution mode, the two 4 MiB
// frame buffers the frame's commands and scratch memory come from, and the command list that
// records into the current one. Textures come from the graphics manager.
#include <memory>

#include "common/Types.h"
#include "ov/graphics/CommandContext.h"
#include "ov/graphics/Texture.h"

namespace Kivo::Platform {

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
