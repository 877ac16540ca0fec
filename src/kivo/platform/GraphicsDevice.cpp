#include "kivo/platform/GraphicsDevice.h"

#include "ov/graphics/GraphicsManager.h"
#include "ov/graphics/TextureKesto.h"
#include "ov/memory/Memory.h"

namespace Kivo::Platform {

namespace {

const Ov::Graphics::ksGraphics::TextureKesto* KestoOf(const std::shared_ptr<Ov::Graphics::Texture>& t) {
    return dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(t.get());
}

} // namespace

u32 ScreenBuffer::GetWidth() const {
    const auto* k = KestoOf(target);
    return k != nullptr ? k->width : 0;
}

u32 ScreenBuffer::GetHeight() const {
    const auto* k = KestoOf(target);
    return k != nullptr ? k->height : 0;
}

u32 ScreenBuffer::GetFormat() const {
    const auto* k = KestoOf(target);
    return k != nullptr ? k->descFormat : 0;
}

GraphicsDevice::GraphicsDevice(u16 w, u16 h) : width(w), height(h) {
    commands.Init();
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    for (auto& b : frameBuffers)
        b = manager != nullptr ? manager->CreateCommandBuffer(Ov::Memory::MS_GRAPHICS, FrameBufferSize)
                               : Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, FrameBufferSize);
    commands.SetAllocator(frameBuffers[current]);
    SetResolution(w, h);
}

GraphicsDevice::~GraphicsDevice() {
    listToExecute = nullptr;
    commands.Init();
    for (auto& b : frameBuffers)
        b.reset();
    for (auto& t : renderTargets)
        t.reset();
}

void GraphicsDevice::SetResolution(int w, int h) {
    if (w == 1920 && h == 1080)
        displayMode = 0;
    else if (w == 1280 && h == 720)
        displayMode = 1;
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    for (u32 i = 0; i < RenderTargetCount; ++i)
        renderTargets[i] = manager != nullptr ? manager->GetRenderTarget(displayMode, i) : nullptr;
}

Ov::Graphics::CommandContext& GraphicsDevice::StartCommandList() {
    current ^= 1;
    listToExecute = nullptr;
    if (frameBuffers[current]) frameBuffers[current]->Rewind();
    commands.SetAllocator(frameBuffers[current]);
    return commands;
}

void DestroyGraphicsDevice(void (*freeBlock)(void*)) {
    GraphicsDevice* device = g_graphicsDevice;
    g_graphicsDevice = nullptr;
    if (device == nullptr) return;
    device->~GraphicsDevice();
    if (freeBlock != nullptr)
        freeBlock(device);
    else
        Ov::Memory::Free(device);
}

ScreenBuffer GetCurrentScreenBuffer() {
    return g_graphicsDevice != nullptr ? g_graphicsDevice->GetCurrentScreenBuffer() : ScreenBuffer{};
}

ScreenBuffer GetOtherScreenBuffer() {
    return g_graphicsDevice != nullptr ? g_graphicsDevice->GetOtherScreenBuffer() : ScreenBuffer{};
}

u32 TextureWidth(const Ov::Graphics::Texture* texture) {
    const auto* k = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(texture);
    return k != nullptr ? k->width : 0;
}

u32 TextureHeight(const Ov::Graphics::Texture* texture) {
    const auto* k = dynamic_cast<const Ov::Graphics::ksGraphics::TextureKesto*>(texture);
    return k != nullptr ? k->height : 0;
}

void* LinearAlloc(Ov::Graphics::CommandContext& context, u64 size) {
    return context.AllocateRaw(size);
}

void* AllocFrameMemory(u64 size) {
    return g_graphicsDevice != nullptr ? LinearAlloc(g_graphicsDevice->commands, size) : nullptr;
}

} // namespace Kivo::Platform
