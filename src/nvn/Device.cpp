#include "nvn/Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "nn/diag/Log.h"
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

u32 setUniformBlockLimits(i32 vertex, i32 geometry, i32 fragment, i32 bindingPoints) {
    // Six stages share the binding points; each gets the least any stage allows, up to the table.
    i64 n = kUniformBindingsPerStage;
    for (i32 v : {vertex, geometry, fragment})
        n = std::min<i64>(n, std::max(v, 0));
    n = std::min<i64>(n, std::max(bindingPoints, 0) / 6);
    detail::g_uniformBindingsPerStage = static_cast<u32>(std::max<i64>(n, 1));
    return detail::g_uniformBindingsPerStage;
}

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
    GLint vertexBlocks = 0, geometryBlocks = 0, fragmentBlocks = 0, bindingPoints = 0;
    gl.GetIntegerv(GL_MAX_VERTEX_UNIFORM_BLOCKS, &vertexBlocks);
    gl.GetIntegerv(GL_MAX_GEOMETRY_UNIFORM_BLOCKS, &geometryBlocks);
    gl.GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &fragmentBlocks);
    gl.GetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &bindingPoints);
    const u32 perStage = setUniformBlockLimits(vertexBlocks, geometryBlocks, fragmentBlocks, bindingPoints);
    nn::diag::LogVerbose(1,
                         "nvn: %u uniform blocks a stage (the context gives vertex %d, geometry %d, fragment %d, %d "
                         "binding points)",
                         perStage, vertexBlocks, geometryBlocks, fragmentBlocks, bindingPoints);
    if (perStage < kMinUniformBindingsPerStage)
        nn::diag::LogVerbose(0, "nvn: the context gives only %u uniform blocks a stage (%u expected)", perStage,
                             kMinUniformBindingsPerStage);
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
