#include "nvn/Device.h"

#include <chrono>
#include <cstring>

#include "nvn/GlContext.h"
#include "nvn/MemoryPool.h"
#include "nvn/Replay.h"

namespace nvn {

using detail::gl;

Device::Device() : replay(std::make_unique<detail::ReplayState>()) {}

Device::~Device() {
    finalize();
}

// Every entry point the engine fetches by name, with or without a device.
const char* const kEntryPointNames[kEntryPointCount] = {"nvnDeviceBuilderSetDefaults",
                                                        "nvnDeviceBuilderSetFlags",
                                                        "nvnDeviceInitialize",
                                                        "nvnDeviceFinalize",
                                                        "nvnDeviceGetInteger",
                                                        "nvnDeviceSetWindowOriginMode",
                                                        "nvnDeviceSetDepthMode",
                                                        "nvnDeviceRegisterFastClearColor",
                                                        "nvnDeviceRegisterFastClearDepth",
                                                        "nvnDeviceGetTextureHandle",
                                                        "nvnDeviceGetSeparateSamplerHandle",
                                                        "nvnDeviceGetTimestampInNanoseconds",
                                                        "nvnMemoryPoolInitialize",
                                                        "nvnMemoryPoolMap",
                                                        "nvnMemoryPoolFinalize",
                                                        "nvnMemoryPoolGetBufferAddress",
                                                        "nvnMemoryPoolFlushMappedRange",
                                                        "nvnQueueInitialize",
                                                        "nvnQueueSubmitCommands",
                                                        "nvnQueueFenceSync",
                                                        "nvnQueuePresentTexture",
                                                        "nvnQueueWaitSync",
                                                        "nvnQueueFlush",
                                                        "nvnQueueFinish",
                                                        "nvnQueueFinalize",
                                                        "nvnCommandBufferInitialize",
                                                        "nvnCommandBufferAddCommandMemory",
                                                        "nvnCommandBufferAddControlMemory",
                                                        "nvnCommandBufferBeginRecording",
                                                        "nvnCommandBufferEndRecording",
                                                        "nvnTexturePoolInitialize",
                                                        "nvnSamplerPoolInitialize",
                                                        "nvnBufferInitialize",
                                                        "nvnBufferGetAddress",
                                                        "nvnSyncInitialize",
                                                        "nvnSyncWait",
                                                        "nvnSyncFinalize",
                                                        "nvnWindowInitialize",
                                                        "nvnWindowAcquireTexture",
                                                        "nvnWindowSetCrop",
                                                        "nvnTextureInitialize",
                                                        "nvnTextureGetFormat",
                                                        "nvnTextureGetTarget"};

namespace {

void entryPoint() {}

GenericFuncPtr getProcAddress(const Device*, const char* name) {
    if (name == nullptr) return nullptr;
    for (const char* n : kEntryPointNames)
        if (std::strcmp(n, name) == 0) return entryPoint;
    return nullptr;
}

} // namespace

GenericFuncPtr bootstrapLoader(const char* name) {
    if (name == nullptr || std::strcmp(name, "nvnDeviceGetProcAddress") != 0) return nullptr;
    return reinterpret_cast<GenericFuncPtr>(getProcAddress);
}

bool Device::initialize(const DeviceBuilder& builder) {
    if (initialized) return true;
    const char* e = nullptr;
    const bool made = builder.nativeWindow != nullptr && builder.nativeWindow->sdlWindow != nullptr
                          ? detail::createWindowContext(builder.nativeWindow->sdlWindow, &e)
                          : detail::createContext(&e);
    if (!made) {
        error = e;
        return false;
    }
    error = nullptr;
    flags = builder.flags;
    replay->make(*this);
    GLint alignment = 0;
    gl.GetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment > 0) storageAlignment = alignment;
    initialized = true;
    setWindowOriginMode(originMode);
    return true;
}

void Device::finalize() {
    if (!initialized) return;
    replay->release();
    detail::destroyContext();
    initialized = false;
}

i32 Device::getInteger(DeviceInfo info) const {
    switch (info) {
    case DeviceInfo::UniformBufferAlignment:
        return 256;
    case DeviceInfo::ShaderStorageBufferAlignment:
        return storageAlignment;
    case DeviceInfo::TextureDescriptorSize:
        return 32;
    case DeviceInfo::SamplerDescriptorSize:
        return 32;
    case DeviceInfo::ReservedTextureDescriptors:
        return 256;
    case DeviceInfo::ReservedSamplerDescriptors:
        return 256;
    case DeviceInfo::CommandBufferCommandAlignment:
        return 4;
    case DeviceInfo::CommandBufferControlAlignment:
        return 8;
    // GL allocates shader scratch itself; the engine's sizes stay small.
    case DeviceInfo::ShaderScratchMemoryScaleFactorMinimum:
        return 1;
    case DeviceInfo::ShaderScratchMemoryScaleFactorRecommended:
        return 1;
    case DeviceInfo::ShaderScratchMemoryAlignment:
        return 4096;
    case DeviceInfo::ShaderScratchMemoryGranularity:
        return 4096;
    case DeviceInfo::QueueCommandMemoryDefaultSize:
        return 0x10000;
    case DeviceInfo::QueueCommandMemoryDefaultFlushThreshold:
        return 0x10000;
    }
    return 0;
}

u64 Device::getTimestampInNanoseconds() const {
    if (initialized && detail::hasTimerQueries()) {
        GLint64 t = 0;
        gl.GetInteger64v(GL_TIMESTAMP, &t);
        return static_cast<u64>(t);
    }
    return static_cast<u64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void Device::setWindowOriginMode(WindowOriginMode mode) {
    originMode = mode;
    if (initialized)
        gl.ClipControl(mode == WindowOriginMode::UpperLeft ? GL_UPPER_LEFT : GL_LOWER_LEFT,
                       depthMode == DepthMode::NearIsZero ? GL_ZERO_TO_ONE : GL_NEGATIVE_ONE_TO_ONE);
}

void Device::setDepthMode(DepthMode mode) {
    depthMode = mode;
    setWindowOriginMode(originMode);
}

u32 Device::registerPool(MemoryPool* pool) {
    for (u32 i = 1; i < kMaxPools; ++i) {
        if (pools[i] == nullptr) {
            pools[i] = pool;
            return i;
        }
    }
    return 0;
}

void Device::unregisterPool(u32 id) {
    if (id > 0 && id < kMaxPools) pools[id] = nullptr;
}

MemoryPool* Device::findPool(BufferAddress address) const {
    const u64 id = address >> kPoolAddressShift;
    if (id == 0 || id >= kMaxPools) return nullptr;
    MemoryPool* p = pools[id];
    if (p == nullptr || (address & kPoolOffsetMask) >= p->getSize()) return nullptr;
    return p;
}

} // namespace nvn
