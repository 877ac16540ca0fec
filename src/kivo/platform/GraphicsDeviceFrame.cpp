#include "kivo/platform/GraphicsDeviceFrame.h"

#include "ov/graphics/GraphicsManager.h"
#include "ov/memory/Memory.h"

namespace Kivo::Platform {

bool GraphicsDeviceFrame::Initialize() {
    Ov::Graphics::GraphicsManager* manager = Ov::Graphics::GraphicsManager::GetInstance();
    for (auto& b : buffers) {
        if (b) continue;
        b = manager != nullptr ? manager->CreateCommandBuffer(Ov::Memory::MS_GRAPHICS, CommandBufferSize)
                               : Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, CommandBufferSize);
    }
    listToExecute = nullptr;
    return IsReady();
}

void GraphicsDeviceFrame::Shutdown() {
    context.Init();
    listToExecute = nullptr;
    for (auto& b : buffers)
        b.reset();
    for (auto& mode : targets)
        for (auto& t : mode)
            t.reset();
    bufferIndex = 0;
}

void GraphicsDeviceFrame::SetRenderTarget(u32 mode, u32 index, std::shared_ptr<Ov::Graphics::Texture> target) {
    if (mode >= ModeCount || index >= TargetsPerMode) return;
    targets[mode][index] = std::move(target);
}

std::shared_ptr<Ov::Graphics::Texture> GraphicsDeviceFrame::GetRenderTarget(u32 mode, u32 index) const {
    if (mode >= ModeCount || index >= TargetsPerMode) return nullptr;
    return targets[mode][index];
}

Ov::Graphics::CommandContext& GraphicsDeviceFrame::StartCommandList() {
    bufferIndex = (bufferIndex + 1) % CommandBufferCount;
    listToExecute = nullptr;
    if (buffers[bufferIndex]) buffers[bufferIndex]->Rewind();
    context.SetAllocator(buffers[bufferIndex]);
    return context;
}

} // namespace Kivo::Platform
