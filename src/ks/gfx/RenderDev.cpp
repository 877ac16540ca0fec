#include "ks/gfx/RenderDev.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "ks/fnd/BitSet.h"
#include "ks/gfx/FrameBuffer.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/Video.h"
#include "ks/gfx/Sampler.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/Surface.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPoolLocalMemory.h"
#include "ks/util/IncrementalBuffer.h"
#include "nvn/CommandBuffer.h"
#include "nvn/Device.h"
#include "nvn/Graphics.h"
#include "nvn/MemoryPool.h"
#include "nvn/Program.h"
#include "nvn/Queue.h"
#include "nvn/Texture.h"
#include "nvn/Window.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

constexpr u32 MiB = 1u << 20;
constexpr u32 kGeneralPoolSize = 24 * MiB;
constexpr u32 kLargeBufferPoolSize = 96 * MiB;
constexpr u32 kRenderTargetPoolSize = 0x1B400000;
constexpr u32 kMinRestPoolSize = 0x10000;
constexpr u64 kNoTimeout = ~u64{0};
constexpr u32 kRuntimeBlockSize = 8 * MiB;
constexpr u32 kSecondaryCommandSize = 0x18000;
constexpr u32 kControlSizePerSlice = 0x20000;
constexpr u32 kFastClearFormat = 154;

constexpr u64 roundUp(u64 v, u64 a) {
    return a <= 1 ? v : (v + a - 1) / a * a;
}

constexpr u64 roundDown(u64 v, u64 a) {
    return a <= 1 ? v : v / a * a;
}

nvn::Format vertexFormat(u8 type, u8 components) {
    if (components < 1 || components > 4 || type > 3) return nvn::Format::None;
    return static_cast<nvn::Format>(static_cast<u32>(nvn::Format::VertexR32F) + type * 4u + (components - 1u));
}

} // namespace

// The platform objects the device owns.
struct HostDevice {
    nvn::Device device;
    nvn::Queue queue;
    nvn::Sync frameFence;
    nvn::CommandBuffer commands;
    nvn::CommandBuffer copyCommands;
    nvn::Sync copyFence;
    nvn::MemoryPool pools[RenderDev::kPoolCount];
    nvn::TexturePool texturePool;
    nvn::SamplerPool samplerPool;
    std::optional<ks::fnd::BitSet> textureIds; // the first ids are the platform's own
    u32* textureIdWords = nullptr;             // from the graphics pool
    nvn::MemoryPool dynamicPool;
    nvn::Window* window = nullptr; // the frame buffer's
    // The main set records the frames, the secondary one copies.
    struct CommandSet {
        nvn::CommandBuffer* commands = nullptr;
        u32 slices = 0;
        u32 current = 0;
        u32 commandMemory = 0; // pool value of the first slice
        u32 commandSize = 0;   // per slice
        u8* controlMemory = nullptr;
        u32 controlSize = 0; // per slice
        u32 scratchMemory = 0;
        u32 scratchSize = 0;
    } sets[2];
    nvn::GenericFuncPtr procs[nvn::kEntryPointCount] = {};
    nn::vi::Display* display = nullptr;
    nn::vi::Layer* layer = nullptr;
    nn::vi::NativeWindowHandle nativeWindow = nullptr;
};

RenderDev::RenderDev() {
    for (GpuPool& p : pools) {
        p.name = "noname";
        nn::os::InitializeMutex(&p.mutex, false, 0);
    }
    nn::os::InitializeMutex(&shaderMemoryMutex, false, 0);
    commandMemorySets = kCommandMemorySets;
    programBinding.layout = &getDefaultVertexLayout();
}

RenderDev::~RenderDev() {
    // At exit the pools the device took its memory from may be gone already: only the
    // platform objects are released, the memory goes with the process.
    if (initialized) releaseDevice(false);
    for (GpuPool& p : pools)
        nn::os::FinalizeMutex(&p.mutex);
    nn::os::FinalizeMutex(&shaderMemoryMutex);
}

void RenderDev::beginSamplesQuery() {
    if (recording != 0) host->commands.resetCounter(nvn::CounterType::SamplesPassed);
}

void RenderDev::endSamplesQuery(u64 gpuAddress) {
    if (recording != 0 && gpuAddress != 0) host->commands.reportCounter(nvn::CounterType::SamplesPassed, gpuAddress);
}

nvn::CommandBuffer& RenderDev::getCommandBuffer() {
    return host->commands;
}

nvn::Device& RenderDev::getNvnDevice() {
    return host->device;
}

nvn::Queue& RenderDev::getQueue() {
    return host->queue;
}

u32 RenderDev::computeShaderCodePoolSize(u32 commandMemorySize, i32 i23, i32 i24, i32 i25, i32 i26) {
    const u64 s1 = roundUp(roundUp(static_cast<u64>(i24) * 10240, static_cast<u64>(i26)), static_cast<u64>(i25));
    const u64 s2 = roundUp(roundUp(static_cast<u64>(i23) * 1024, static_cast<u64>(i26)), static_cast<u64>(i25));
    return static_cast<u32>(2 * (static_cast<u64>(commandMemorySize) + 0x48000) + s1 + 3 * s2);
}

void RenderDev::initialize(ks::memory::MemoryPool* graphics, ks::memory::MemoryPool* debug, GpuMemoryHolder* holders,
                           u32 holderCount, const GfxInitParam& param) {
    if (initialized) return;
    initialized = 1;
    graphicsPool = graphics;
    debugPool = debug;
    deviceFlags = param.deviceFlags;
    gpuMemoryHolders = holders;
    gpuMemoryHolderCount = holderCount;
    resetStateBlock();
    initializeDevice(param);
}

void RenderDev::finalize() {
    if (!initialized) return;
    finalizeDevice();
    initialized = 0;
}

namespace {

bool loadEntryPoints(nvn::DeviceGetProcAddressFunc getProc, const nvn::Device* device,
                     nvn::GenericFuncPtr (&table)[nvn::kEntryPointCount]) {
    for (u32 i = 0; i < nvn::kEntryPointCount; ++i) {
        table[i] = getProc(device, nvn::kEntryPointNames[i]);
        if (table[i] == nullptr) return false;
    }
    return true;
}

} // namespace

bool RenderDev::createDynamicPool(u32 sliceSize) {
    DynamicPool& p = dynamicPool;
    // The memory is made again only for a larger slice.
    if (p.memory == nullptr || sliceSize > p.capacity) {
        if (p.memory != nullptr) {
            host->dynamicPool.finalize();
            graphicsPool->free(p.memory);
            p.memory = nullptr;
        }
        p.memory = graphicsPool != nullptr ? static_cast<u8*>(ks::memory::allocateFromPool(
                                                 graphicsPool, u64{sliceSize} * kCommandMemorySets, 4096))
                                           : nullptr;
        if (p.memory == nullptr) return false;
        p.capacity = sliceSize;
        nvn::MemoryPoolBuilder pb;
        pb.setDefaults();
        pb.setDevice(&host->device);
        pb.setStorage(p.memory, u64{sliceSize} * kCommandMemorySets);
        pb.setFlags(0x22);
        if (!host->dynamicPool.initialize(pb)) return false;
    }
    p.sliceSize = sliceSize;
    p.current = 0;
    for (u32 i = 0; i < kCommandMemorySets; ++i) {
        u8* start = static_cast<u8*>(host->dynamicPool.map()) + u64{sliceSize} * i;
        p.slices[i] = {sliceSize, start, start, start + sliceSize};
    }
    return true;
}

bool RenderDev::createCommandBufferSet(u32 index, u32 commandSize, u32 slices, u32 scratchFactor, bool secondary) {
    HostDevice::CommandSet& set = host->sets[index];
    const nvn::Device& d = host->device;
    set.commands = secondary ? &host->copyCommands : &host->commands;
    set.slices = slices;
    set.current = 0;
    set.commandSize = static_cast<u32>(
        roundUp(commandSize, static_cast<u64>(d.getInteger(nvn::DeviceInfo::CommandBufferCommandAlignment))));
    set.controlSize = static_cast<u32>(
        roundUp(kControlSizePerSlice, static_cast<u64>(d.getInteger(nvn::DeviceInfo::CommandBufferControlAlignment))));
    const i32 factor = d.getInteger(secondary ? nvn::DeviceInfo::ShaderScratchMemoryScaleFactorMinimum
                                              : nvn::DeviceInfo::ShaderScratchMemoryScaleFactorRecommended);
    set.scratchSize = static_cast<u32>(
        roundUp(roundUp(static_cast<u64>(factor) * std::max(scratchFactor, 1024u),
                        static_cast<u64>(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryGranularity))),
                static_cast<u64>(d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryAlignment))));
    set.commandMemory = allocatePoolMemory(PoolShaderCode, set.commandSize * slices, 1024);
    set.scratchMemory = allocatePoolMemory(PoolShaderCode, set.scratchSize, 1024);
    set.controlMemory = static_cast<u8*>(ks::memory::allocateFromPool(graphicsPool, u64{set.controlSize} * slices, 16));
    if (set.commandMemory == 0 || set.scratchMemory == 0 || set.controlMemory == nullptr) return false;
    // The first slice goes in at once; each frame start adds its own.
    set.commands->addCommandMemory(pools[PoolShaderCode].pool, set.commandMemory - kAllocatorBase, set.commandSize);
    set.commands->addControlMemory(set.controlMemory, set.controlSize);
    return true;
}

RenderDev::CommandBufferSetSizes RenderDev::getCommandBufferSetSizes(bool secondary) const {
    if (!host) return {0, 0, 0, 0};
    const HostDevice::CommandSet& set = host->sets[secondary ? 1 : 0];
    return {set.commandSize, set.controlSize, set.scratchSize, set.slices};
}

i32 RenderDev::displayPresentInterval() {
    return static_cast<i32>(Video::getInstance().getPresentIntervalFlag()) + 1;
}

void RenderDev::releasePoolMemoryLater(PoolIndex pool, u32 address) {
    if (address == 0) return;
    ReleaseList& l = releaseLists[frameParity % kCommandMemorySets];
    if (!ready || l.entries == nullptr) {
        freePoolMemory(pool, address);
        return;
    }
    if (l.count == kReleaseListCapacity) {
        // Full: the GPU finishes what it has, then nothing can still read the listed blocks.
        host->queue.finish();
        drainReleaseList(0);
        drainReleaseList(1);
    }
    l.entries[l.count++] = {pool, address};
}

void RenderDev::drainReleaseList(u32 list) {
    ReleaseList& l = releaseLists[list];
    for (u32 i = 0; i < l.count; ++i)
        freePoolMemory(l.entries[i].pool, l.entries[i].address);
    l.count = 0;
}

u32 RenderDev::getPendingReleaseCount() const {
    return releaseLists[0].count + releaseLists[1].count;
}

u64 RenderDev::getPresentCount() const {
    return host && host->window != nullptr ? host->window->getPresentCount() : 0;
}

void RenderDev::startupFailure(const char* message) {
    startupError = message;
    nn::diag::LogVerbose(0, "kivo: the render device could not start: %s", message);
    releaseDevice(true);
}

void RenderDev::initializeDevice(const GfxInitParam& param) {
    if (ready) return;
    startupError = nullptr;
    host = std::make_unique<HostDevice>();
    // 1. The graphics runtime's memory, then the display's window.
    runtimeBlock =
        graphicsPool != nullptr ? ks::memory::allocateFromPool(graphicsPool, kRuntimeBlockSize, 4096) : nullptr;
    if (runtimeBlock == nullptr || !nv::InitializeGraphics(runtimeBlock, kRuntimeBlockSize)) {
        startupFailure("the graphics pool has no room for the graphics runtime's 8 MiB");
        return;
    }
    if (!Video::getInstance().openDisplay(&host->display, &host->layer, &host->nativeWindow)) {
        startupFailure("the display's window could not be opened");
        return;
    }

    // 2. The entry points, looked up without and again with the device.
    const auto getProc =
        reinterpret_cast<nvn::DeviceGetProcAddressFunc>(nvn::bootstrapLoader("nvnDeviceGetProcAddress"));
    if (getProc == nullptr || !loadEntryPoints(getProc, nullptr, host->procs)) {
        startupFailure("nvnBootstrapLoader gave no entry points");
        return;
    }
    nvn::DeviceBuilder builder;
    builder.setDefaults();
    builder.setFlags(0x100);
    builder.setNativeWindow(host->nativeWindow);
    if (!host->device.initialize(builder)) {
        startupFailure(host->device.getError());
        return;
    }
    nvn::Device& d = host->device;
    if (!loadEntryPoints(getProc, &d, host->procs)) {
        startupFailure("nvnDeviceGetProcAddress found no entry point for the device");
        return;
    }
    d.setWindowOriginMode(nvn::WindowOriginMode::UpperLeft);
    d.setDepthMode(nvn::DepthMode::NearIsZero);
    const f32 clearZero[4] = {0, 0, 0, 0};
    d.registerFastClearColor(clearZero, static_cast<nvn::Format>(kFastClearFormat));
    d.registerFastClearDepth(1.0f);

    // 4. The per-frame dynamic pool.
    const u32 dynamicSize =
        static_cast<u32>(roundUp(roundUp(param.uploadSizes[0], 1024) + roundUp(param.uploadSizes[1], 1024), 4096));
    if (!createDynamicPool(dynamicSize)) {
        startupFailure("the graphics pool has no room for the per-frame dynamic pool");
        return;
    }

    // The GPU heap: what the "vram" pool has room for, in whole MiB.
    const u32 commandSize = std::max(param.commandMemorySize, 0x1000u);
    const u32 shaderCodeSize = static_cast<u32>(roundUp(
        computeShaderCodePoolSize(commandSize, d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryScaleFactorMinimum),
                                  d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryScaleFactorRecommended),
                                  d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryAlignment),
                                  d.getInteger(nvn::DeviceInfo::ShaderScratchMemoryGranularity)),
        4096));
    const u64 needed =
        roundUp(shaderCodeSize + kGeneralPoolSize, 65536) + kLargeBufferPoolSize + kRenderTargetPoolSize + 2 * 65536;
    vramPool = param.devicePool;
    const u64 available = vramPool != nullptr ? roundDown(vramPool->getMaxFreeSize(), MiB) : 0;
    if (available < needed || available > 0xFFFFFFFFull) {
        startupFailure(vramPool == nullptr ? "no \"vram\" pool was given for the GPU heap"
                                           : "the \"vram\" pool has too little room for the GPU heap");
        return;
    }
    gpuHeapBlock = ks::memory::allocateFromPool(vramPool, available, 4096);
    if (gpuHeapBlock == nullptr) {
        startupFailure("the GPU heap could not be taken from the \"vram\" pool");
        return;
    }
    gpuHeap = new (std::nothrow) ks::util::IncrementalBuffer(gpuHeapBlock, static_cast<u32>(available));
    if (gpuHeap == nullptr) {
        startupFailure("out of memory for the GPU heap");
        return;
    }

    // The five pools, cut from the heap in member order.
    struct Cut {
        u32 size;
        u32 alignment;
        u32 flags;
        u32 granule;
    };
    const Cut cuts[kPoolCount] = {
        {shaderCodeSize, 4096, 0x52, 1024},
        {kGeneralPoolSize, 4096, 0x62, 256},
        {kLargeBufferPoolSize, 65536, 0x22, 65536},
        {kRenderTargetPoolSize, 65536, 0xA1, 65536},
        {0, 65536, 0xA2, 65536},
    };
    for (u32 i = 0; i < kPoolCount; ++i) {
        u32 size = cuts[i].size;
        if (i == PoolCompressible) size = static_cast<u32>(roundDown(gpuHeap->getFreeSize() - 65536, 65536));
        void* storage = gpuHeap->allocate(size, cuts[i].alignment);
        if (storage == nullptr || size < kMinRestPoolSize) {
            startupFailure("the GPU heap could not be cut into its pools");
            return;
        }
        GpuPool& p = pools[i];
        nvn::MemoryPoolBuilder pb;
        pb.setDefaults();
        pb.setDevice(&d);
        pb.setStorage(storage, size);
        pb.setFlags(cuts[i].flags);
        if (!host->pools[i].initialize(pb)) {
            startupFailure("nvn memory pool initialisation failed");
            return;
        }
        ks::memory::MemoryPoolLocalMemory::Desc ad;
        ad.base = kAllocatorBase;
        ad.size = size;
        ad.alignment = cuts[i].granule;
        ad.maxBlocks = size / cuts[i].granule;
        ad.bookkeeping = graphicsPool;
        void* m = graphicsPool != nullptr
                      ? ks::memory::allocateFromPool(graphicsPool, sizeof(ks::memory::MemoryPoolLocalMemory), 16)
                      : nullptr;
        if (m == nullptr) {
            startupFailure("the graphics pool has no room for the GPU pool allocators");
            return;
        }
        p.allocator = ::new (m) ks::memory::MemoryPoolLocalMemory(ad);
        if (!p.allocator->isValid()) {
            startupFailure("the graphics pool has no room for the GPU pool allocators");
            return;
        }
        p.pool = &host->pools[i];
        p.storage = static_cast<u8*>(storage);
        p.size = size;
        p.flags = cuts[i].flags;
        p.granule = cuts[i].granule;
        p.allocatorBase = kAllocatorBase;
    }
    slotPool.attach(graphicsPool, &pools[PoolShaderCode], &pools[PoolShaderCode]);
    if (gpuMemoryHolders != nullptr && gpuMemoryHolderCount >= 3) {
        gpuMemoryHolders[0] = {pools[PoolCompressible].allocator, pools[PoolCompressible].granule};
        gpuMemoryHolders[1] = {pools[PoolGeneral].allocator, pools[PoolGeneral].granule};
        gpuMemoryHolders[2] = {pools[PoolRenderTarget].allocator, pools[PoolRenderTarget].granule};
    }

    // 7. The frame buffer: two window textures in the render-target pool.
    void* fbMemory = ks::memory::allocateFromPool(graphicsPool, sizeof(FrameBuffer), 16);
    if (fbMemory == nullptr) {
        startupFailure("the graphics pool has no room for the frame buffer");
        return;
    }
    frameBuffer = ::new (fbMemory) FrameBuffer();
    FrameBuffer::InitArg fb;
    fb.textureCount = 2;
    fb.format = displayTextureFormat(deviceFlags);
    fb.device = this;
    fb.nativeWindow = host->nativeWindow;
    fb.operationMode = operationHandler.getOperationMode();
    fb.performanceMode = operationHandler.getPerformanceMode();
    fb.presentInterval = displayPresentInterval();
    if (!frameBuffer->initialize(fb)) {
        startupFailure("the frame buffer's textures could not be made in the render-target pool");
        return;
    }
    host->window = frameBuffer->getWindow();
    display.width = frameBuffer->getWidth();
    display.height = frameBuffer->getHeight();

    // 8, 9. The queue and both command-buffer sets.
    if (!host->queue.initialize(&d) || !host->commands.initialize(&d) || !host->copyCommands.initialize(&d)) {
        startupFailure("nvn queue or command buffer initialisation failed");
        return;
    }
    if (!createCommandBufferSet(0, commandSize, kCommandMemorySets, 10240, false) ||
        !createCommandBufferSet(1, kSecondaryCommandSize, kCommandMemorySets, 1024, true)) {
        startupFailure("the shader-code pool has no room for the command memory");
        return;
    }

    // The per-frame constant-data ring.
    constantRing.count = kCommandMemorySets;
    constantRing.blockSize = static_cast<u32>(roundUp(std::max(commandSize, 0x200000u), 1024));
    const u32 ring = allocatePoolMemory(PoolGeneral, constantRing.blockSize * constantRing.count, 256);
    if (ring == 0) {
        startupFailure("the general pool has no room for the constant-data ring");
        return;
    }
    for (u32 i = 0; i < constantRing.count; ++i) {
        const u32 at = ring + i * constantRing.blockSize;
        constantRing.entries[i] = {getPoolCpuAddress(PoolGeneral, at), 0, constantRing.blockSize,
                                   getPoolGpuAddress(PoolGeneral, at)};
    }
    constantRing.current = 0;

    // 12. The frame sync.
    if (!host->frameFence.initialize(&d) || !host->copyFence.initialize(&d)) {
        startupFailure("nvn sync initialisation failed");
        return;
    }

    // 13. Descriptor pools, their descriptors in the general pool.
    const u32 descriptors = std::max<u32>(param.textureCapacity, 1);
    for (nvn::DeviceInfo size : {nvn::DeviceInfo::TextureDescriptorSize, nvn::DeviceInfo::SamplerDescriptorSize}) {
        if (allocatePoolMemory(PoolGeneral, static_cast<u32>(d.getInteger(size)) * descriptors, 256) == 0) {
            startupFailure("the general pool has no room for the descriptor pools");
            return;
        }
    }
    host->texturePool.initialize(descriptors);
    host->samplerPool.initialize(descriptors);
    host->textureIdWords = static_cast<u32*>(
        ks::memory::allocateZeroedFromPool(graphicsPool, u64{ks::fnd::BitSet::bufferWords(descriptors)} * 4, 4));
    if (host->textureIdWords == nullptr) {
        startupFailure("the graphics pool has no room for the texture descriptor ids");
        return;
    }
    host->textureIds.emplace(descriptors, host->textureIdWords);
    const u32 reserved = static_cast<u32>(d.getInteger(nvn::DeviceInfo::ReservedTextureDescriptors));
    for (u32 i = 0; i < reserved && i < descriptors; ++i)
        host->textureIds->set(i);

    // 15. The release lists.
    for (ReleaseList& l : releaseLists) {
        l.entries = static_cast<PendingRelease*>(
            ks::memory::allocateFromPool(graphicsPool, sizeof(PendingRelease) * kReleaseListCapacity, 16));
        l.count = 0;
        if (l.entries == nullptr) {
            startupFailure("the graphics pool has no room for the release lists");
            return;
        }
    }

    for (u32& r : reportAddresses) {
        r = allocatePoolMemory(PoolGeneral, 16,
                               static_cast<u32>(std::max(d.getInteger(nvn::DeviceInfo::UniformBufferAlignment), 16)));
        if (r == 0) {
            startupFailure("the general pool has no room for the report buffers");
            return;
        }
    }
    blockBufferAddress = allocatePoolMemory(PoolGeneral, sizeof(RenderStateValues), 256);
    if (blockBufferAddress == 0) {
        startupFailure("the general pool has no room for the render-state block");
        return;
    }

    setInitialStates();
    ready = 1;
}

void RenderDev::releaseDevice(bool returnMemory) {
    ready = 0;
    recording = 0;
    geometryStageBound = 0;
    presented = 0;
    closedPending = 0;
    closedCommands = 0;
    if (host) {
        host->queue.finalize();
        host->frameFence.finalize();
        host->copyFence.finalize();
        host->commands.finalize();
        host->copyCommands.finalize();
        host->texturePool.finalize();
        host->samplerPool.finalize();
        for (HostDevice::CommandSet& set : host->sets)
            if (set.controlMemory != nullptr && returnMemory) graphicsPool->free(set.controlMemory);
    }
    for (u32 i = 0; i < kCommandMemorySets; ++i) {
        ReleaseList& l = releaseLists[i];
        if (returnMemory) {
            if (host) drainReleaseList(i);
            if (l.entries != nullptr) graphicsPool->free(l.entries);
        }
        l = ReleaseList{};
    }
    if (frameBuffer != nullptr) {
        // Its storage goes back to the render-target pool while that still exists; at exit the
        // object stays with the process like the pools.
        if (returnMemory) {
            frameBuffer->~FrameBuffer();
            graphicsPool->free(frameBuffer);
        }
        frameBuffer = nullptr;
    }
    // The slot chunks go back before the pool they came from.
    if (returnMemory)
        slotPool.releaseAll();
    slotPool.detach();
    for (u32 i = 0; i < kPoolCount; ++i) {
        GpuPool& p = pools[i];
        if (p.allocator != nullptr && returnMemory) {
            p.allocator->~MemoryPoolLocalMemory();
            graphicsPool->free(p.allocator);
        }
        if (host) host->pools[i].finalize();
        p.allocator = nullptr;
        p.pool = nullptr;
        p.storage = nullptr;
        p.size = 0;
    }
    if (host) {
        host->dynamicPool.finalize();
        host->device.finalize();
        if (host->textureIdWords != nullptr && returnMemory) graphicsPool->free(host->textureIdWords);
        if (host->display != nullptr || host->layer != nullptr)
            Video::getInstance().closeDisplay(host->display, host->layer);
    }
    if (dynamicPool.memory != nullptr && returnMemory) graphicsPool->free(dynamicPool.memory);
    dynamicPool = DynamicPool{};
    host.reset();
    delete gpuHeap;
    gpuHeap = nullptr;
    if (gpuHeapBlock != nullptr && vramPool != nullptr && returnMemory) vramPool->free(gpuHeapBlock);
    gpuHeapBlock = nullptr;
    if (runtimeBlock != nullptr) {
        nv::FinalizeGraphics();
        if (returnMemory) graphicsPool->free(runtimeBlock);
        runtimeBlock = nullptr;
    }
    constantRing = ConstantRing{};
    for (u32& r : reportAddresses)
        r = 0;
    blockBufferAddress = 0;
    programs[0] = programs[1] = programs[2] = nullptr;
    for (u32 i = 0; i < 3; ++i)
        shaders[i] = nullptr, appliedShaders[i] = nullptr;
    attribCacheCount = 0;
    lastAttribs = nullptr;
}

void RenderDev::finalizeDevice() {
    if (host && ready) host->queue.finish();
    releaseDevice(true);
}

RenderDevBase::Size RenderDev::getDisplaySize() const {
    if (frameBuffer != nullptr) return {frameBuffer->getWidth(), frameBuffer->getHeight()};
    return {display.width, display.height};
}

u32 RenderDev::allocatePoolMemory(PoolIndex index, u32 size, u32 alignment) {
    if (index >= kPoolCount || size == 0) return 0;
    GpuPool& p = pools[index];
    if (p.allocator == nullptr) return 0;
    nn::os::LockMutex(&p.mutex);
    void* a = p.allocator->allocate(size, std::max(alignment, 1u));
    nn::os::UnlockMutex(&p.mutex);
    return static_cast<u32>(reinterpret_cast<uintptr_t>(a));
}

void RenderDev::freePoolMemory(PoolIndex index, u32 address) {
    if (index >= kPoolCount || address == 0) return;
    GpuPool& p = pools[index];
    if (p.allocator == nullptr) return;
    nn::os::LockMutex(&p.mutex);
    p.allocator->free(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
    nn::os::UnlockMutex(&p.mutex);
}

u8* RenderDev::getPoolCpuAddress(PoolIndex index, u32 address) const {
    if (index >= kPoolCount || address < kAllocatorBase || pools[index].storage == nullptr) return nullptr;
    const u32 offset = address - pools[index].allocatorBase;
    return offset < pools[index].size ? pools[index].storage + offset : nullptr;
}

u64 RenderDev::getPoolGpuAddress(PoolIndex index, u32 address) const {
    if (index >= kPoolCount || address < kAllocatorBase || pools[index].pool == nullptr) return 0;
    return pools[index].pool->getBufferAddress() + (address - pools[index].allocatorBase);
}

u8* RenderDev::allocateFrameUpload(u32 size, u32 alignment, u64* gpuAddress) {
    if (!host || dynamicPool.memory == nullptr || size == 0) return nullptr;
    DynamicPool::Slice& slice = dynamicPool.slices[dynamicPool.current];
    const u64 a = alignment != 0 ? alignment : 1;
    u8* base = static_cast<u8*>(host->dynamicPool.map());
    const u64 at = roundUp(static_cast<u64>(slice.current - base), a);
    if (at + size > static_cast<u64>(slice.end - base)) return nullptr;
    slice.current = base + at + size;
    if (gpuAddress != nullptr) *gpuAddress = host->dynamicPool.getBufferAddress() + at;
    return base + at;
}

void RenderDev::flushFrameUpload(const u8* cpu, u32 size) {
    if (!host || dynamicPool.memory == nullptr || cpu == nullptr) return;
    const u8* base = static_cast<const u8*>(host->dynamicPool.map());
    host->dynamicPool.flushMappedRange(static_cast<u64>(cpu - base), size);
}

void RenderDev::flushPoolMemory(PoolIndex index, u32 address, u32 size) {
    if (index >= kPoolCount || address < kAllocatorBase || pools[index].pool == nullptr) return;
    pools[index].pool->flushMappedRange(address - pools[index].allocatorBase, size);
}

i32 RenderDev::allocateTextureDescriptor() {
    if (!host || !host->textureIds) return -1;
    const ks::fnd::BitSet::SearchResult r = host->textureIds->setFirstZero(0);
    return r.found ? static_cast<i32>(r.index) : -1;
}

void RenderDev::freeTextureDescriptor(i32 id) {
    if (!host || !host->textureIds || id < 0) return;
    const u32 reserved = static_cast<u32>(host->device.getInteger(nvn::DeviceInfo::ReservedTextureDescriptors));
    if (static_cast<u32>(id) < reserved) return;
    host->texturePool.registerTexture(id, nullptr);
    host->textureIds->reset(static_cast<u32>(id));
}

void RenderDev::registerTexture(i32 id, const nvn::Texture* texture) {
    if (host) host->texturePool.registerTexture(id, texture);
}

void RenderDev::registerSampler(i32 id, const Sampler* sampler) {
    if (host) host->samplerPool.registerSampler(id, sampler != nullptr ? &sampler->getNvnSampler() : nullptr);
}

void RenderDev::beginFrame() {
    if (!ready) return;
    nvn::CommandBuffer& cb = host->commands;
    // The display texture this frame draws into; the queue's later work waits for it.
    if (frameBuffer->acquire()) host->queue.waitSync(frameBuffer->getAcquireSync());
    frameParity ^= 1;
    // The blocks released two frames ago: that frame's work is done (its sync was waited on).
    drainReleaseList(frameParity % kCommandMemorySets);
    constantRing.current = (constantRing.current + 1) % constantRing.count;
    constantRing.entries[constantRing.current].used = 0;
    HostDevice::CommandSet& set = host->sets[0];
    set.current = (set.current + 1) % set.slices;
    dynamicPool.current = (dynamicPool.current + 1) % kCommandMemorySets;
    DynamicPool::Slice& slice = dynamicPool.slices[dynamicPool.current];
    slice.current = slice.start;
    ++frameUploadSerial;
    // A new command stream inherits nothing.
    pendingTargetsDirty = 0;
    std::fill(std::begin(pendingColors), std::end(pendingColors), nullptr);
    pendingDepth = nullptr;
    cb.addCommandMemory(pools[PoolShaderCode].pool, set.commandMemory - kAllocatorBase + set.current * set.commandSize,
                        set.commandSize);
    cb.addControlMemory(set.controlMemory + u64{set.current} * set.controlSize, set.controlSize);
    cb.beginRecording();
    recording = 1;
    cb.reportCounter(nvn::CounterType::TimestampTop, getPoolGpuAddress(PoolGeneral, reportAddresses[1]));
    cb.setTexturePool(&host->texturePool);
    cb.setSamplerPool(&host->samplerPool);
    frameBuffer->applyViewport();
    frameBuffer->applyScissor();
    lastStreamStateId = 0;
    lastVertexBufferAddress = 0;
    lastAttribs = nullptr;
    for (const Shader*& s : appliedShaders)
        s = nullptr;
    const u64 blockAddress = getPoolGpuAddress(PoolGeneral, blockBufferAddress);
    for (nvn::ShaderStage s : {nvn::ShaderStage::Vertex, nvn::ShaderStage::Fragment, nvn::ShaderStage::Geometry})
        cb.bindUniformBuffer(s, kRenderStateBlockBinding, blockAddress, sizeof(RenderStateValues));
    blockDirtyBegin = 0;
    blockDirtyEnd = sizeof(RenderStateValues);
    bindDefaultStates();
}

bool RenderDev::submitRecordedCommands() {
    if (!ready || !recording) return false;
    nvn::CommandBuffer& cb = host->commands;
    const nvn::CommandHandle part = cb.endRecording();
    host->queue.submitCommands(1, &part);
    host->queue.flush();
    // The queue keeps its bound state: the rest of the frame goes on from it.
    cb.beginRecording();
    return true;
}

u32 RenderDev::endCommandRecording() {
    if (!ready || !recording) return 0;
    nvn::CommandBuffer& cb = host->commands;
    // The queue runs other streams after this one: none of them inherits a geometry stage.
    if (geometryStageBound) {
        cb.bindProgram(nullptr, nvn::stageBit(nvn::ShaderStage::Geometry));
        geometryStageBound = 0;
    }
    cb.reportCounter(nvn::CounterType::Timestamp, getPoolGpuAddress(PoolGeneral, reportAddresses[2]));
    closedCommands = cb.endRecording();
    commandMemoryUsed = cb.getCommandMemoryUsed();
    controlMemoryUsed = cb.getControlMemoryUsed();
    recording = 0;
    ++closedPending;
    return static_cast<u32>(commandMemoryUsed);
}

void RenderDev::present() {
    if (!ready) return;
    if (closedPending != 0) {
        host->queue.submitCommands(1, &closedCommands);
        host->queue.fenceSync(&host->frameFence, nvn::SyncCondition::AllGpuCommandsComplete, nvn::kSyncFlagFlushForCpu);
        host->queue.presentTexture(host->window, frameBuffer->getAcquiredIndex());
        host->queue.flush();
        presented = 1;
        closedPending = 0;
    }
    if (operationHandler.takeChange()) {
        frameBuffer->updateMode(operationHandler.getOperationMode(), operationHandler.getPerformanceMode());
        display.width = frameBuffer->getWidth();
        display.height = frameBuffer->getHeight();
    }
}

void RenderDev::waitForDisplay() {
    if (ready) frameBuffer->waitAcquire();
}

void RenderDev::measureGpuTime() {
    if (!ready || !presented) return;
    host->frameFence.wait(kNoTimeout);
    presented = 0;
    u64 start[2], end[2];
    std::memcpy(start, getPoolCpuAddress(PoolGeneral, reportAddresses[1]), sizeof start);
    std::memcpy(end, getPoolCpuAddress(PoolGeneral, reportAddresses[2]), sizeof end);
    const u64 t0 = host->device.getTimestampInNanoseconds(start[1]);
    const u64 t1 = host->device.getTimestampInNanoseconds(end[1]);
    const u64 us = t1 > t0 ? static_cast<u64>(static_cast<f64>(t1 - t0) / 1000.0) : 0;
    gpuFrameTime = us + 1229 + (commandMemorySets != 2 ? 499 : 0);
}

void RenderDev::setPrograms(const nvn::Program* vertex, const nvn::Program* fragment, const nvn::Program* geometry) {
    programs[0] = vertex;
    programs[1] = fragment;
    programs[2] = geometry;
    for (Shader*& s : shaders)
        s = nullptr;
}

void RenderDev::setShaders(Shader* vertex, Shader* fragment, Shader* geometry) {
    shaders[0] = vertex;
    shaders[1] = fragment;
    shaders[2] = geometry;
    for (u32 i = 0; i < 3; ++i)
        programs[i] = shaders[i] != nullptr ? &shaders[i]->getProgram() : nullptr;
}

void RenderDev::forgetProgram(const nvn::Program* program) {
    if (program == nullptr) return;
    for (u32 i = 0; i < 3; ++i) {
        if (programs[i] == program) programs[i] = nullptr;
        if (shaders[i] != nullptr && &shaders[i]->getProgram() == program) shaders[i] = nullptr;
        if (appliedShaders[i] != nullptr && &appliedShaders[i]->getProgram() == program) appliedShaders[i] = nullptr;
    }
    // A later program at the same address must not find this one's attribute states.
    u32 kept = 0;
    for (u32 i = 0; i < attribCacheCount; ++i)
        if (attribCache[i].program != program) {
            if (kept != i) attribCache[kept] = attribCache[i];
            ++kept;
        }
    if (kept != attribCacheCount) lastAttribs = nullptr;
    attribCacheCount = kept;
}

void RenderDev::applyShaders() {
    for (u32 i = 0; i < 3; ++i) {
        Shader* s = shaders[i];
        if (s == nullptr) continue;
        s->updateSymbols(s != appliedShaders[i]);
        appliedShaders[i] = s;
        s->uploadUniformBlocks(*this);
    }
}

u64 RenderDev::bindProgramConstants(const void* data, u32 size) {
    if (!ready || data == nullptr || size == 0) return 0;
    ConstantRing::Entry& e = constantRing.entries[constantRing.current];
    const u64 advance = roundUp(size, 256);
    if (e.used + advance >= e.size) return 0;
    std::memcpy(e.cpu + e.used, data, size);
    const u32 at = static_cast<u32>(e.cpu - pools[PoolGeneral].storage) + e.used;
    pools[PoolGeneral].pool->flushMappedRange(at, size);
    const u64 address = e.gpu + e.used;
    e.used += static_cast<u32>(advance);
    return address;
}

void RenderDev::setPendingColorTarget(u32 index, const nvn::Texture* texture) {
    if (index < 8) pendingColors[index] = texture;
}

void RenderDev::setPendingDepthTarget(const nvn::Texture* texture) {
    pendingDepth = texture;
}

void RenderDev::setMultisampleOff() {
    multisampleState.setMultisampleEnable(false);
    multisampleState.setSamples(0);
    dirty |= DirtyMultisample;
}

void RenderDev::setMultisampleSamples(u32 samples) {
    multisampleState.setMultisampleEnable(samples != 0);
    multisampleState.setSamples(samples);
    dirty |= DirtyMultisample;
}

void RenderDev::colorTargetBarrier() {
    if (ready) host->commands.barrier(nvn::kBarrierOrderFragments | nvn::kBarrierInvalidateTexture);
}

void RenderDev::depthTargetBarrier() {
    if (ready) host->commands.barrier(nvn::kBarrierOrderFragments | nvn::kBarrierInvalidateTexture);
}

void RenderDev::resolveTexture(const nvn::Texture& multisample, const nvn::Texture& single) {
    if (!ready) return;
    host->commands.resolveTexture(&multisample, &single);
}

void RenderDev::bindPendingTargets() {
    if (!pendingTargetsDirty) return;
    if (pendingColors[0] != nullptr) {
        u32 count = 0;
        while (count < 8 && pendingColors[count] != nullptr)
            ++count;
        host->commands.setRenderTargets(count, pendingColors, pendingDepth);
    }
    pendingTargetsDirty = 0;
}

void RenderDev::uploadStateBlock() {
    if (blockDirtyBegin >= blockDirtyEnd) return;
    // Whole 16-byte rows, so that a partly written row is not torn.
    const u32 begin = blockDirtyBegin & ~15u;
    const u32 end = std::min<u32>((blockDirtyEnd + 15u) & ~15u, sizeof(RenderStateValues));
    host->commands.updateUniformBuffer(getPoolGpuAddress(PoolGeneral, blockBufferAddress), sizeof(RenderStateValues),
                                       begin, end - begin, reinterpret_cast<const u8*>(&block.v) + begin);
    blockDirtyBegin = blockDirtyEnd = 0;
}

void RenderDev::bindPrograms() {
    nvn::CommandBuffer& cb = host->commands;
    // A shader binds itself at its stage; bare programs (set without their shader) bind here.
    if (shaders[0] != nullptr)
        shaders[0]->bind(cb);
    else if (programs[0] != nullptr)
        cb.bindProgram(programs[0], nvn::stageBit(nvn::ShaderStage::Vertex));
    if (shaders[1] != nullptr)
        shaders[1]->bind(cb);
    else if (programs[1] != nullptr)
        cb.bindProgram(programs[1], nvn::stageBit(nvn::ShaderStage::Fragment));
    // A geometry stage stays bound on the queue until it is replaced: a draw without one unbinds
    // it, once.
    if (programs[2] != nullptr) {
        if (shaders[2] != nullptr)
            shaders[2]->bind(cb);
        else
            cb.bindProgram(programs[2], nvn::stageBit(nvn::ShaderStage::Geometry));
        geometryStageBound = 1;
    } else if (geometryStageBound) {
        cb.bindProgram(nullptr, nvn::stageBit(nvn::ShaderStage::Geometry));
        geometryStageBound = 0;
    }
}

void RenderDev::drawGeometry(const GeometryCore& g, u32 instances) {
    if (!ready) return;
    nvn::CommandBuffer& cb = host->commands;
    bindPendingTargets();
    if (dirty != 0) flushDeviceState();
    updateDerivedMatrices();
    uploadStateBlock();
    bindPrograms();
    if (!g.ready) return;
    applyShaders();
    bindGeometryStreams(g);
    const auto primitive = static_cast<nvn::DrawPrimitive>(g.nvnPrimitive);
    if (g.indexCount == 0 || g.indexAddress == 0) {
        if (instances == 0)
            cb.drawArrays(primitive, 0, static_cast<i32>(g.vertexCount));
        else
            cb.drawArraysInstanced(primitive, 0, static_cast<i32>(g.vertexCount), 0, static_cast<i32>(instances));
    } else {
        if (instances == 0)
            cb.drawElements(primitive, nvn::IndexType::UnsignedShort, static_cast<i32>(g.indexCount), g.indexAddress);
        else
            cb.drawElementsInstanced(primitive, nvn::IndexType::UnsignedShort, static_cast<i32>(g.indexCount),
                                     g.indexAddress, 0, 0, static_cast<i32>(instances));
    }
}

void RenderDev::bindGeometryStreams(const GeometryCore& g) {
    nvn::CommandBuffer& cb = host->commands;
    if (g.streamStateId != lastStreamStateId) {
        nvn::VertexStreamState s;
        s.setDefaults();
        s.setStride(g.streamStride != 0 ? g.streamStride : g.stride);
        cb.bindVertexStreamState(1, &s);
        lastStreamStateId = g.streamStateId;
    }
    const u64 address = g.vertexAddress + g.vertexOffset;
    if (address != lastVertexBufferAddress) {
        cb.bindVertexBuffer(0, address, g.vertexBytes);
        lastVertexBufferAddress = address;
    }

    // Attribute states are built once per (program, layout).
    const VertexLayout* layout = g.layout != nullptr ? g.layout : block.vertexLayout;
    const AttribCacheEntry* entry = nullptr;
    for (u32 i = 0; i < attribCacheCount; ++i)
        if (attribCache[i].program == programs[0] && attribCache[i].layout == layout) entry = &attribCache[i];
    if (entry == nullptr && layout != nullptr) {
        AttribCacheEntry& e = attribCache[attribCacheCount < kAttribCacheSize ? attribCacheCount++ : 0];
        e = AttribCacheEntry{programs[0], layout, 0, {}};
        if (shaders[0] != nullptr)
            e.count = shaders[0]->buildVertexAttribState(e.attribs, *layout);
        else
            for (u32 a = 0; a < layout->count && a < VertexLayout::kMaxAttributes; ++a) {
                const VertexLayout::Attribute& at = layout->attributes[a];
                // Shader inputs are numbered by the attribute slot; slots past 15 have no input here.
                if (at.slot >= nvn::kMaxVertexAttribs) continue;
                e.attribs[at.slot].setFormat(vertexFormat(at.formatType, at.componentCount), at.offset);
                e.attribs[at.slot].setStreamIndex(0);
                e.count = std::max<u32>(e.count, at.slot + 1u);
            }
        entry = &e;
    }
    if (entry != nullptr && entry != lastAttribs) {
        cb.bindVertexAttribState(entry->count, entry->attribs);
        lastAttribs = entry;
    }
}

void RenderDev::drawStreamOutput(const StreamOutputRecord& r) {
    if (!ready) return;
    nvn::CommandBuffer& cb = host->commands;
    bindPendingTargets();
    if (dirty != 0) flushDeviceState();
    updateDerivedMatrices();
    uploadStateBlock();
    if (!r.ready) return;
    bindPrograms();
    applyShaders();
    GeometryCore g;
    g.ready = 1;
    g.layout = r.layout;
    g.streamStateId = r.formatId;
    g.streamStride = r.layout != nullptr ? r.layout->stride : 0;
    g.vertexAddress = r.outputAddress;
    g.vertexBytes = r.outputSize;
    bindGeometryStreams(g);
    if (r.feedback)
        cb.drawTransformFeedback(nvn::DrawPrimitive::Points,
                                 r.controlAddress != 0 ? r.controlAddress : r.outputAddress);
    else
        cb.drawArrays(nvn::DrawPrimitive::Points, 0, static_cast<i32>(r.vertexCount));
}

void RenderDev::setViewport(i32 x, i32 y, i32 w, i32 h) {
    if (ready) host->commands.setViewport(x, y, w, h);
}

void RenderDev::setScissor(i32 x, i32 y, i32 w, i32 h) {
    if (ready) host->commands.setScissor(x, y, w, h);
}

void RenderDev::clearColor(u32 target, const f32 color[4], u32 channelMask) {
    if (!ready) return;
    bindPendingTargets();
    host->commands.clearColor(target, color, channelMask);
}

void RenderDev::clearDepthStencil(f32 depth, bool depthMask, u32 stencil, u32 mask) {
    if (!ready) return;
    bindPendingTargets();
    host->commands.clearDepthStencil(depth, depthMask, stencil, mask);
}

void RenderDev::copyTextureToBuffer(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, u64 address) {
    if (!ready) return;
    host->commands.barrier(nvn::kBarrierOrderFragments);
    host->commands.setCopyRowStride(0);
    host->commands.copyTextureToBuffer(&texture, 0, nvn::CopyRegion{x, y, 0, w, h, 1}, address);
}

void RenderDev::copyBufferToTexture(u64 address, const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h) {
    if (!ready) return;
    host->commands.setCopyRowStride(0);
    host->commands.copyBufferToTexture(address, &texture, 0, nvn::CopyRegion{x, y, 0, w, h, 1});
}

bool RenderDev::copyTextureToStaging(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, u64 rowStride,
                                     u64 address, i32 z, const nvn::Texture* resolveFrom) {
    if (!ready || address == 0 || w <= 0 || h <= 0) return false;
    nvn::CommandBuffer& cb = host->copyCommands;
    HostDevice::CommandSet& set = host->sets[1];
    set.current = (set.current + 1) % set.slices;
    cb.addCommandMemory(pools[PoolShaderCode].pool, set.commandMemory - kAllocatorBase + set.current * set.commandSize,
                        set.commandSize);
    cb.beginRecording();
    cb.barrier(nvn::kBarrierOrderFragments);
    if (resolveFrom != nullptr) cb.resolveTexture(resolveFrom, &texture);
    cb.setCopyRowStride(rowStride);
    cb.copyTextureToBuffer(&texture, 0, nvn::CopyRegion{x, y, z, w, h, 1}, address);
    cb.setCopyRowStride(0);
    const nvn::CommandHandle handle = cb.endRecording();
    host->queue.submitCommands(1, &handle);
    host->queue.fenceSync(&host->copyFence, nvn::SyncCondition::AllGpuCommandsComplete, nvn::kSyncFlagFlushForCpu);
    const nvn::SyncWaitResult r = host->copyFence.wait(kNoTimeout);
    return r == nvn::SyncWaitResult::AlreadySignaled || r == nvn::SyncWaitResult::ConditionSatisfied;
}

bool RenderDev::readPixels(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, void* out, u64 outSize, i32 z) {
    if (!ready || out == nullptr || w <= 0 || h <= 0) return false;
    const u32 bpp = nvn::getFormatBitsPerTexel(texture.getFormat()) / 8;
    const u64 bytes = static_cast<u64>(w) * static_cast<u64>(h) * bpp;
    if (bpp == 0 || bytes > outSize || bytes > 0xFFFFFFFFull) return false;
    const u32 staging = allocatePoolMemory(PoolLargeBuffer, static_cast<u32>(bytes), 65536);
    if (staging == 0) return false;
    const bool ok = copyTextureToStaging(texture, x, y, w, h, 0, getPoolGpuAddress(PoolLargeBuffer, staging), z);
    if (ok) std::memcpy(out, getPoolCpuAddress(PoolLargeBuffer, staging), bytes);
    freePoolMemory(PoolLargeBuffer, staging);
    return ok;
}

} // namespace ks::gfx
