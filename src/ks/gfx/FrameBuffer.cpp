#include "ks/gfx/FrameBuffer.h"

#include <cstring>
#include <new>

#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/Queue.h"
#include "nvn/Texture.h"
#include "nvn/Window.h"

namespace ks::gfx {

namespace {

template <class T> T* makeObject(ks::memory::MemoryPool* pool) {
    if (pool == nullptr) return nullptr;
    void* m = ks::memory::allocateFromPool(pool, sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    return m != nullptr ? ::new (m) T() : nullptr;
}

template <class T> void freeObject(ks::memory::MemoryPool* pool, T*& object) {
    if (object == nullptr) return;
    object->~T();
    pool->free(object);
    object = nullptr;
}

// A window texture seen through the texture interface: its own descriptor and sampler, the
// storage the frame buffer's.
class WindowTextureView final : public Texture {
public:
    WindowTextureView(nvn::Texture* window, RenderDev& dev) {
        nvnTexture = window;
        width = window->getWidth();
        height = window->getHeight();
        viewport = scissor = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
        descriptorIndex = dev.allocateTextureDescriptor();
        if (descriptorIndex >= 0) dev.registerTexture(descriptorIndex, window);
    }
};

} // namespace

FrameBuffer::FrameBuffer() = default;

Texture* FrameBuffer::getColorSampler() {
    if (device == nullptr || colorTexture == nullptr || acquiredIndex < 0 ||
        static_cast<u32>(acquiredIndex) >= textureCount)
        return nullptr;
    Texture*& view = samplers[acquiredIndex];
    if (view == nullptr) {
        view = new (device->getCpuAllocator(), 16u) WindowTextureView(colorTexture, *device);
        if (view != nullptr) view->addReference();
    }
    return view;
}

FrameBuffer::~FrameBuffer() {
    release();
}

void FrameBuffer::finalize() {
    release();
}

void FrameBuffer::release() {
    if (device == nullptr) return;
    ks::memory::MemoryPool* cpu = device->getCpuAllocator();
    freeObject(cpu, acquireSync);
    freeObject(cpu, window);
    for (u32 i = 0; i < kMaxTextures; ++i) {
        if (samplers[i] != nullptr) samplers[i]->releaseReference();
        samplers[i] = nullptr;
        freeObject(cpu, textures[i]);
        device->freePoolMemory(RenderDev::PoolRenderTarget, textureStorage[i]);
        textureStorage[i] = 0;
    }
    freeObject(cpu, depthTexture);
    device->freePoolMemory(RenderDev::PoolRenderTarget, depthStorage);
    depthStorage = 0;
    colorTexture = nullptr;
    textureCount = 0;
    device = nullptr;
}

bool FrameBuffer::initialize(const InitArg& arg) {
    release();
    if (arg.device == nullptr || arg.textureCount == 0 || arg.textureCount > kMaxTextures) return false;
    device = arg.device;
    ks::memory::MemoryPool* cpu = device->getCpuAllocator();
    nvn::Device* nvnDevice = &device->getNvnDevice();
    handheldSize = arg.handheld;
    dockedSize = arg.docked;

    // The size follows the performance mode alone at first; the crop both modes.
    const Size start = arg.performanceMode == 1 ? dockedSize : handheldSize;
    width = start.width;
    height = start.height;
    viewport = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    scissor = viewport;

    // Every texture is made at the docked size, so a mode change only moves the crop.
    nvn::TextureBuilder b;
    b.setDefaults();
    b.setDevice(nvnDevice);
    b.setFlags(8);
    b.setTarget(nvn::TextureTarget::Target2D);
    b.setFormat(static_cast<nvn::Format>(kDepthFormat));
    b.setSize2D(dockedSize.width, dockedSize.height);
    b.setSamples(1);
    depthStorage = device->allocatePoolMemory(RenderDev::PoolRenderTarget, static_cast<u32>(b.getStorageSize()), 512);
    depthTexture = makeObject<nvn::Texture>(cpu);
    if (depthStorage == 0 || depthTexture == nullptr) {
        release();
        return false;
    }
    b.setStorage(device->getPool(RenderDev::PoolRenderTarget).pool, depthStorage - RenderDev::kAllocatorBase);
    if (!depthTexture->initialize(b)) {
        release();
        return false;
    }

    b.setDefaults();
    b.setDevice(nvnDevice);
    b.setFlags(9);
    b.setTarget(nvn::TextureTarget::Target2D);
    b.setFormat(static_cast<nvn::Format>(arg.format));
    b.setSize2D(dockedSize.width, dockedSize.height);
    const u32 storageSize = static_cast<u32>(b.getStorageSize());
    for (u32 i = 0; i < arg.textureCount; ++i) {
        textures[i] = makeObject<nvn::Texture>(cpu);
        textureStorage[i] = device->allocatePoolMemory(RenderDev::PoolRenderTarget, storageSize, 512);
        textureCount = i + 1;
        if (textures[i] == nullptr || textureStorage[i] == 0) {
            release();
            return false;
        }
        b.setStorage(device->getPool(RenderDev::PoolRenderTarget).pool, textureStorage[i] - RenderDev::kAllocatorBase);
        if (!textures[i]->initialize(b)) {
            release();
            return false;
        }
    }

    window = makeObject<nvn::Window>(cpu);
    acquireSync = makeObject<nvn::Sync>(cpu);
    if (window == nullptr || acquireSync == nullptr) {
        release();
        return false;
    }
    nvn::WindowBuilder wb;
    wb.setDefaults();
    wb.setDevice(nvnDevice);
    wb.setNativeWindow(arg.nativeWindow);
    wb.setPresentInterval(arg.presentInterval);
    wb.setNumActiveTextures(static_cast<i32>(textureCount));
    wb.setTextures(static_cast<i32>(textureCount), textures);
    if (!window->initialize(wb)) {
        release();
        return false;
    }
    colorTexture = textures[0];
    acquiredIndex = 0;
    dockedCrop = arg.operationMode == 1 && arg.performanceMode == 1;
    const Size crop = dockedCrop ? dockedSize : handheldSize;
    window->setCrop(0, 0, static_cast<i32>(crop.width), static_cast<i32>(crop.height));
    if (!acquireSync->initialize(nvnDevice)) {
        release();
        return false;
    }
    return true;
}

void FrameBuffer::updateMode(i32 operationMode, i32 performanceMode) {
    dockedCrop = operationMode == 1 && performanceMode == 1;
    const Size s = dockedCrop ? dockedSize : handheldSize;
    width = s.width;
    height = s.height;
    viewport = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    scissor = viewport;
    if (window != nullptr) window->setCrop(0, 0, static_cast<i32>(width), static_cast<i32>(height));
}

bool FrameBuffer::acquire() {
    if (window == nullptr) return false;
    i32 index = 0;
    if (window->acquireTexture(acquireSync, &index) != nvn::WindowAcquireTextureResult::Success) return false;
    acquiredIndex = index;
    colorTexture = textures[index];
    acquirePending = 1;
    return true;
}

void FrameBuffer::waitAcquire() {
    if (acquireSync != nullptr && acquirePending != 0) (void)acquireSync->wait(~u64{0});
    acquirePending = 0;
}

void FrameBuffer::applyViewport() {
    if (device != nullptr) device->setViewport(viewport.x, viewport.y, viewport.w, viewport.h);
}

void FrameBuffer::applyScissor() {
    if (device != nullptr) device->setScissor(scissor.x, scissor.y, scissor.w, scissor.h);
}

void FrameBuffer::bindAsRenderTarget(u32 index, Surface*) {
    if (device == nullptr || index >= 8) return;
    device->setPendingColorTarget(index, colorTexture);
    if (index == 0) device->setPendingDepthTarget(depthTexture);
    device->markRenderTargetsDirty();
    device->setMultisampleOff();
}

void FrameBuffer::activate() {
    if (device == nullptr || colorTexture == nullptr) return;
    device->setPendingColorTarget(0, colorTexture);
    for (u32 i = 1; i < 8; ++i)
        device->setPendingColorTarget(i, nullptr);
    device->setPendingDepthTarget(depthTexture);
    device->markRenderTargetsDirty();
    const i32 w = static_cast<i32>(colorTexture->getWidth()), h = static_cast<i32>(colorTexture->getHeight());
    device->setViewport(0, 0, w, h);
    device->setScissor(0, 0, w, h);
    if (clearMask & 1u) device->clearColor(0, clearColor);
    if (clearMask & 6u)
        device->clearDepthStencil(clearDepth, (clearMask & 2u) != 0, clearStencil, (clearMask & 4u) ? 0xFF : 0);
    if (clearMask & 2u) {
        applyViewport();
        applyScissor();
    }
}

bool FrameBuffer::readBack(void* out, u64 size) {
    if (out == nullptr || device == nullptr || colorTexture == nullptr || width == 0 || height == 0) return false;
    const u64 rowBytes = u64{width} * 4;
    if (size < rowBytes * height) return false;
    const u32 pitch = readBackPitch(width);
    const u64 stagingSize = u64{pitch} * height;
    if (stagingSize > 0xFFFFFFFFull) return false;
    // Without staging memory there is nothing to copy through: the destination keeps its bytes.
    const u32 staging = device->allocatePoolMemory(RenderDev::PoolLargeBuffer, static_cast<u32>(stagingSize), 256);
    if (staging == 0) return false;
    const bool copied =
        device->copyTextureToStaging(*colorTexture, 0, 0, static_cast<i32>(width), static_cast<i32>(height), pitch,
                                     device->getPoolGpuAddress(RenderDev::PoolLargeBuffer, staging));
    if (copied) {
        const u8* src = device->getPoolCpuAddress(RenderDev::PoolLargeBuffer, staging);
        u8* dst = static_cast<u8*>(out);
        for (u32 y = 0; y < height; ++y)
            std::memcpy(dst + rowBytes * y, src + u64{pitch} * y, rowBytes);
    }
    device->freePoolMemory(RenderDev::PoolLargeBuffer, staging);
    return copied;
}

} // namespace ks::gfx
