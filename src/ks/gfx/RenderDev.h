#pragma once
// The render device: the engine's one device over the host graphics layer. The base keeps the
// shader-visible render-state block; the device adds the platform side: device, queue, the
// frame command buffer, the GPU memory pools, the fixed-function state objects with their dirty
// word, and every draw.
#include <cstring>
#include <memory>

#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/GpuSlotPool.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderStateBlock.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/VertexLayout.h"
#include "ks/gfx/platform/OperationChangeEventHandler.h"
#include "nn/os/Mutex.h"
#include "nvn/State.h"

namespace ks::memory {
class MemoryPool;
class MemoryPoolLocalMemory;
} // namespace ks::memory

namespace ks::util {
class IncrementalBuffer;
}

namespace nvn {
class Program;
class Texture;
} // namespace nvn

namespace ks::gfx {

class FrameBuffer;
class Sampler;
class Surface;
class Shader;
class TextureCoreBase;
struct GfxInitParam;
struct LightContainerSet;
struct RenderTargetGroup;
struct HostDevice;

// {allocator, alignment}: how the graphics system's GPU memory holders hand out memory.
struct GpuMemoryHolder {
    ks::memory::MemoryPool* allocator = nullptr;
    u32 alignment = 0;
};

// What the shadow caster hands the device: three matrices and three parameter words.
struct ShadowCameraRecord {
    f32 m1[16];
    f32 m2[16];
    f32 m3[16];
    f32 params[3];
};

class RenderDevBase {
public:
    struct Size {
        u32 width;
        u32 height;
    };

    RenderDevBase();
    virtual ~RenderDevBase();
    RenderDevBase(const RenderDevBase&) = delete;
    RenderDevBase& operator=(const RenderDevBase&) = delete;

    // Slots 2-9.
    virtual void present() = 0;
    virtual void beginFrame() = 0;
    virtual u32 endCommandRecording() = 0;
    virtual void waitForDisplay() = 0;
    virtual void measureGpuTime() = 0;
    virtual bool isReady() const = 0;
    virtual FrameBuffer* getFrameBuffer() const = 0;
    virtual Size getDisplaySize() const;
    // Slots 10-18: the block side of each setting.
    virtual void setRenderTargetGroup(const RenderTargetGroup& group);
    virtual void resetState();
    virtual void setViewOffset(f32 x, f32 y, f32 z);
    virtual void setDepthState(u8 test, u8 write, u8 function);
    virtual void setAlphaToCoverage(u8 function, u8 reference, u8 allowCoverage, u8 alphaTest);
    virtual void setBlendState(u8 mode, const f32 color[4]);
    virtual void setColorMask(const u8 masks[8]);
    virtual void setStencilState(u8 test, u8 function, u8 reference, u8 mask, u8 fail, u8 depthFail, u8 pass);
    virtual void setRasterState(const RasterState& raster);
    // Slots 19-40: block only.
    virtual void setSecondLightingFlag(bool flag);
    virtual void setSceneParameters(const f32 values[14], const f32 lens[4]);
    virtual void setAmbientColor(f32 r, f32 g, f32 b, f32 a);
    virtual void setDiffuseColor(u8 r, u8 g, u8 b, u8 a);
    virtual void setEmissionColor(f32 r, f32 g, f32 b, f32 a);
    virtual void setModifierColor(f32 r, f32 g, f32 b, f32 a);
    // "vColorCorrectParam": the six values the layout batches write before they draw.
    void setColorCorrectParam(const f32 values[6]);
    // Entry `index` (0-3) of "vMorphWeights"; others are ignored.
    void setMorphWeight(u32 index, f32 weight);
    virtual void setTextureCount(u32 n);
    virtual void setMaterialTexture(const TextureCoreBase* texture, u32 unit);
    virtual void setTexCoordOffset(f32 u, f32 v, u32 unit);
    virtual void setTexCoordScale(f32 u, f32 v, u32 unit);
    virtual void reserved29(u32) {}
    virtual void setMorphTexture(const TextureCoreBase* texture, u32 unit);
    virtual void bindTexture(const TextureCoreBase* texture, u32 slot);
    virtual void unbindTexture(u32 slot);
    virtual void setLights(bool lighting, const LightContainerSet* lights);
    virtual void setVertexLayout(const VertexLayout* layout);
    virtual void commit() {}
    virtual void setCameraPosition(f32 x, f32 y, f32 z);
    virtual void setMatrix(u32 index, const f32 matrix[16]);
    virtual void setSkinningMode(u8 mode);
    virtual void setBonePalette(u32 count, const f32* matrices, u32 offset);
    virtual void setPreviousBonePalette(u32 count, const f32* matrices, u32 offset);
    // Slots 41-61.
    virtual void drawGeometry(const GeometryCore& geometry, u32 instances) = 0;
    virtual void drawStreamOutput(const StreamOutputRecord&) {}
    virtual void setSrgbOutput(bool on);
    virtual bool isSrgbOutput() const;
    virtual GpuSlot getGpuSlot() { return {}; }
    // Depth values outside the depth range are clamped rather than clipped.
    virtual void setDepthClamp(bool) {}
    virtual void reserved47() {}
    virtual void reserved48() {}
    virtual void reserved49() {}
    virtual void reserved50() {}
    virtual void reserved51() {}
    virtual void reserved52() {}
    virtual void reserved53() {}
    // Writes the GPU frame time (microseconds) into word 5 of the statistics when it is known.
    virtual void getGpuFrameTime(u32* statistics) const;
    virtual void reserved55() {}
    virtual void reserved56() {}
    virtual void reserved57() {}
    virtual bool isEnabled() const { return true; }
    virtual void initializeDevice(const GfxInitParam& param) = 0;
    virtual void finalizeDevice() = 0;
    virtual void setTextureSlot(const TextureCoreBase* texture, u16 slot);

    // Non-virtual block writers.
    // The shader time and the frame's elapsed time ("vTimeCount").
    void setTimeCount(f32 time, f32 dt);
    // The screen draw's constants: current and previous projection jitter ("vJitter") and the
    // render size ("vResolutionInfo", "vResolutionInfo2").
    void setJitter(const f32 current[2], const f32 previous[2]);
    void setRenderSize(f32 width, f32 height);
    void setLightParams(i32 count, const f32 values[4]);
    // Global lights of a set into "vDirLights" (at most 4).
    void setDirectionalLights(const LightContainerSet* lights);
    void resetStateBlock();
    // The matrices the shaders read that follow from others, each recomputed only when a
    // matrix it comes from was written since: "mWI" (6) and "mWIT" (7) from the world matrix,
    // "mVPI" (8) from the view-projection, "mWLVP" (14) and "mWLVPB" (15) as the world matrix
    // times shadow-camera matrix 11 and 12. Runs before every draw.
    void updateDerivedMatrices();

    // The shadow camera: matrix 11 = M2 * M1, 12 = M3 * matrix 11, 13 = inverse of M2, and
    // "vShadowParam" = {parameter 0, parameter 1, 1 / shadow map height, parameter 2}.
    void setShadowCamera(const ShadowCameraRecord& camera, const Surface* shadowMap);

    const RenderStateBlock& getStateBlock() const { return block; }
    // The allocator of the device's CPU-side objects.
    ks::memory::MemoryPool* getCpuAllocator() const { return graphicsPool; }
    RenderStateBlock& getStateBlock() { return block; }
    u32 getDeviceFlags() const { return deviceFlags; }
    bool isInitialized() const { return initialized != 0; }

    // The default vertex layout (position, normal, colour, texture coordinate).
    static const VertexLayout& getDefaultVertexLayout();

    // Draw-state flags that feed the shader variant key at their own bit positions: 3 the screen
    // texture, 9 and 21 the screen's render pass, 10 and 11 the mesh being drawn (blend-shape
    // weights, vertex colours), 18 the model's parameter, 22 the material's normals. Bit 12 is
    // the state block's reset byte.
    static constexpr u32 DrawStateFlagMask = 0x8 | 0x200 | 0x400 | 0x800 | 0x40000 | 0x200000 | 0x400000;
    void setDrawStateFlags(u32 bits, bool on) {
        drawStateFlags = on ? (drawStateFlags | (bits & DrawStateFlagMask)) : (drawStateFlags & ~bits);
    }
    u32 getDrawStateFlags() const { return drawStateFlags; }
    // A drawn model's parameter (four floats) and whether its programs use it: it feeds
    // draw-state bit 18. Disabled, the device keeps the neutral value.
    void setModelParameter(const f32 value[4], bool enabled) {
        static constexpr f32 Neutral[4] = {0.0f, 0.001f, 0.0f, 0.0f};
        std::memcpy(modelParameter, enabled ? value : Neutral, sizeof modelParameter);
        setDrawStateFlags(0x40000, enabled);
    }
    const f32* getModelParameter() const { return modelParameter; }
    // Whether the draws that follow receive shadows (the screen's shadow map is bound for them).
    void setShadowReceive(bool on) { shadowReceive = on ? 1 : 0; }
    bool getShadowReceive() const { return shadowReceive != 0; }
    // The per-model flag: set for every list of a model unless the model opts out.
    void setPerModelFlag(bool on) { perModelFlag = on ? 1 : 0; }
    bool getPerModelFlag() const { return perModelFlag != 0; }
    // The programs the last setShaders bound: vertex, fragment, geometry.
    virtual Shader* getBoundShader(u32) const { return nullptr; }

protected:
    // Marks [field, field + size) of the block's values for the next upload.
    void markBlock(const void* field, u64 size);

    ks::memory::MemoryPool* graphicsPool = nullptr;
    ks::memory::MemoryPool* debugPool = nullptr;
    u32 deviceFlags = 0;
    GpuMemoryHolder* gpuMemoryHolders = nullptr;
    u32 gpuMemoryHolderCount = 0;
    RenderStateBlock block;
    u32 blockDirtyBegin = 0;
    u32 blockDirtyEnd = sizeof(RenderStateValues);
    // The source counters each derived matrix was last computed at: world for 6 and 7,
    // view-projection for 8, world and 11 for 14, world and 12 for 15.
    u32 derivedCounters[6] = {};
    struct ProgramBinding {
        i64 ids[2] = {-1, -1};
        const void* pointers[2] = {nullptr, nullptr};
        const VertexLayout* layout = nullptr;
        u32 word = 0x1010000;
        u16 half = 0;
    } programBinding;
    u8 initialized = 0;
    u32 drawStateFlags = 0;
    f32 modelParameter[4] = {0.0f, 0.001f, 0.0f, 0.0f};
    u8 perModelFlag = 0;
    u8 shadowReceive = 0;
    u64 gpuFrameTime = 0;
};

class RenderDev : public RenderDevBase, public ks::fnd::Singleton<RenderDev> {
public:
    static constexpr u32 DefaultDisplayWidth = 1280;
    static constexpr u32 DefaultDisplayHeight = 720;

    // Dirty word bits.
    static constexpr u16 DirtyPolygon = 0x001;
    static constexpr u16 DirtyBlend = 0x002;
    static constexpr u16 DirtyDepthStencil = 0x004;
    static constexpr u16 DirtyChannelMask = 0x008;
    static constexpr u16 DirtyColor = 0x010;
    static constexpr u16 DirtyMultisample = 0x020;
    static constexpr u16 DirtyStencilMask = 0x040;
    static constexpr u16 DirtyStencilRef = 0x080;
    static constexpr u16 DirtyFrameStart = 0x100;
    static constexpr u16 DirtyPolygonOffset = 0x200;
    static constexpr u16 DirtyFrameAll = 0x31F;

    static constexpr u32 kPoolCount = 5;
    static constexpr u32 kAllocatorBase = 0x100000;
    static constexpr u32 kCommandMemorySets = 2;

    // The five GPU memory pools, in member order.
    enum PoolIndex : u32 {
        PoolShaderCode = 0,
        PoolGeneral = 1,
        PoolLargeBuffer = 2,
        PoolRenderTarget = 3,
        PoolCompressible = 4,
    };

    using GpuPool = GpuPoolRecord;

    struct Display {
        u32 width = DefaultDisplayWidth;
        u32 height = DefaultDisplayHeight;
        u32 getWidth() const { return width; }
        u32 getHeight() const { return height; }
    };

    const Display& getDisplay() const { return display; }
    // The host's window layer reports a new size here.
    void setDisplaySize(u32 width, u32 height) {
        display.width = width;
        display.height = height;
    }

    // Advanced once a frame by the graphics-system module.
    ShaderClock& getShaderClock() { return shaderClock; }
    const ShaderClock& getShaderClock() const { return shaderClock; }

    // Once per process: stores the pools, flags and holders, clears the block and brings the
    // device up. A device that cannot come up logs why, stays not ready and draws nothing.
    void initialize(ks::memory::MemoryPool* graphicsPool, ks::memory::MemoryPool* debugPool, GpuMemoryHolder* holders,
                    u32 holderCount, const GfxInitParam& param);
    // Finalises an initialised device and clears the flag.
    void finalize();
    // Why the device did not come up (the failing EGL call, a heap too small), or null.
    const char* getStartupError() const { return startupError; }

    // Slot 2: submits a recorded frame, fences the frame sync and presents the acquired window
    // texture; then applies a reported mode change to the frame buffer.
    void present() override;
    // Slot 3: acquires the window texture, advances the per-frame rings and starts recording.
    void beginFrame() override;
    // Slot 4: ends recording; the command memory the frame used.
    u32 endCommandRecording() override;
    // Slot 5: waits until the acquired window texture may be written.
    void waitForDisplay() override;
    // Slot 6: after a present, waits for the frame and keeps its GPU time.
    void measureGpuTime() override;
    bool isReady() const override { return ready != 0; }
    FrameBuffer* getFrameBuffer() const override { return frameBuffer; }
    Size getDisplaySize() const override;

    platform::OperationChangeEventHandler& getOperationChangeHandler() { return operationHandler; }
    // The modes the frame buffer starts with (the system singleton's, read by whoever brings the
    // device up), given before initialize().
    void setInitialModes(i32 operationMode, i32 performanceMode) {
        operationHandler.setModes(operationMode, performanceMode);
    }
    // Frames recorded and not yet presented; presents so far.
    u32 getRecordedFrames() const { return closedPending; }
    u64 getPresentCount() const;
    // Per-frame dynamic pool: slice size and the slice this frame writes.
    u32 getDynamicPoolSliceSize() const { return dynamicPool.sliceSize; }
    u32 getDynamicPoolSlice() const { return dynamicPool.current; }
    // `size` bytes of this frame's slice, which the GPU reads in place: the CPU address, and the
    // GPU address in `gpuAddress`; null when the slice has no room left. What is written there
    // lasts until the slice comes round again, two frames on.
    u8* allocateFrameUpload(u32 size, u32 alignment, u64* gpuAddress);
    // Announces bytes written into frame upload space to the GPU.
    void flushFrameUpload(const u8* cpu, u32 size);
    // Changes whenever the frame's slice does: uploads made under another value are gone.
    u32 getFrameUploadSerial() const { return frameUploadSerial; }
    // Command-buffer set sizes: {command memory per slice, control memory per slice, scratch}.
    struct CommandBufferSetSizes {
        u32 command;
        u32 control;
        u32 scratch;
        u32 slices;
    };
    CommandBufferSetSizes getCommandBufferSetSizes(bool secondary) const;

    void setRenderTargetGroup(const RenderTargetGroup& group) override;
    void resetState() override;
    void setDepthState(u8 test, u8 write, u8 function) override;
    void setAlphaToCoverage(u8 function, u8 reference, u8 allowCoverage, u8 alphaTest) override;
    void setBlendState(u8 mode, const f32 color[4]) override;
    void setColorMask(const u8 masks[8]) override;
    void setStencilState(u8 test, u8 function, u8 reference, u8 mask, u8 fail, u8 depthFail, u8 pass) override;
    void setRasterState(const RasterState& raster) override;
    void setDepthClamp(bool on) override;
    bool isDepthClampOn() const { return depthClampCache != 0; }
    void drawGeometry(const GeometryCore& geometry, u32 instances) override;
    void drawStreamOutput(const StreamOutputRecord& record) override;
    void initializeDevice(const GfxInitParam& param) override;
    void finalizeDevice() override;

    // As setBlendState for one render target, without touching the block.
    void setTargetBlendState(u32 target, u8 mode, const f32 color[4]);
    // Binds the state objects and dynamic state whose dirty bits are set, then clears them.
    void flushDeviceState();
    // Sends the default render state group by group and records it in the cache.
    static void applyDefaultRenderState(RenderStateCache& cache, RenderDev& device);

    // The programs the next draws use (the geometry program may be null: a draw without one
    // unbinds the geometry stage an earlier draw bound, and so does the end of recording). Bare programs carry
    // no input reflection: their inputs are read at the layout elements' semantic numbers.
    void setPrograms(const nvn::Program* vertex, const nvn::Program* fragment, const nvn::Program* geometry);
    // The shader stages the next draws use (the geometry stage may be null). Before each draw
    // their symbols are applied (all of them on the first draw after a change of stage), their
    // uniform blocks go through the constant ring and textures and storage buffers are bound;
    // the vertex attributes come from the vertex stage's inputs over the draw's layout.
    void setShaders(Shader* vertex, Shader* fragment, Shader* geometry);
    Shader* getBoundShader(u32 i) const override { return i < 3 ? shaders[i] : nullptr; }
    // Drops every cached reference to a program that is going away.
    void forgetProgram(const nvn::Program* program);
    // Appends a program's constant data to this frame's block of the constant-data ring: the
    // GPU address, or 0 when the block is full.
    u64 bindProgramConstants(const void* data, u32 size);

    // Surfaces record their platform textures here when they bind themselves as targets.
    void setPendingColorTarget(u32 index, const nvn::Texture* texture);
    void setPendingDepthTarget(const nvn::Texture* texture);
    void markRenderTargetsDirty() { pendingTargetsDirty = 1; }
    void setMultisampleOff();
    // Multisampling on for a target of `samples` samples (0: off).
    void setMultisampleSamples(u32 samples);
    // The pending colour and depth targets, as a clear that binds targets of its own saves them.
    const nvn::Texture* getPendingColorTarget(u32 index) const { return index < 8 ? pendingColors[index] : nullptr; }
    const nvn::Texture* getPendingDepthTarget() const { return pendingDepth; }
    bool hasPendingTargets() const { return pendingTargetsDirty != 0; }
    // Binds the pending targets now when they changed.
    void flushPendingTargets() {
        if (ready) bindPendingTargets();
    }
    // Barriers after drawing into a colour or a depth-stencil target, before it is sampled.
    void colorTargetBarrier();
    void depthTargetBarrier();
    // Copies a multisample texture's samples, resolved, into a single-sample one.
    void resolveTexture(const nvn::Texture& multisample, const nvn::Texture& single);

    void setViewport(i32 x, i32 y, i32 w, i32 h);
    void setScissor(i32 x, i32 y, i32 w, i32 h);
    // Clears of the bound targets (binds pending targets first).
    void clearColor(u32 target, const f32 color[4], u32 channelMask = 0xF);
    void clearDepthStencil(f32 depth, bool depthMask, u32 stencil, u32 stencilMask);
    void copyTextureToBuffer(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, u64 address);
    void copyBufferToTexture(u64 address, const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h);
    // Hands the commands this frame has recorded so far to the queue and records on: a read of a
    // target in the middle of a frame (a screen capture) then sees the drawing before it.
    // False when nothing is being recorded.
    bool submitRecordedCommands();
    // Reads a region of a texture into `out` (4 bytes per texel for RGBA8) as the submitted work
    // left it, and waits for the copy. False when the device is not ready or has no room.
    bool readPixels(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, void* out, u64 outSize, i32 z = 0);
    // Copies a region of a texture into GPU memory at `address`, rows `rowStride` bytes apart
    // (0: packed), through the secondary command buffer, and waits for it.
    // With `resolveFrom`, a multisample texture is resolved into `texture` first.
    bool copyTextureToStaging(const nvn::Texture& texture, i32 x, i32 y, i32 w, i32 h, u64 rowStride, u64 address,
                              i32 z = 0, const nvn::Texture* resolveFrom = nullptr);

    // Returns a pool block once the GPU is done with the frames that may still read it: the
    // block goes back when the frame after next starts (or when the device goes).
    void releasePoolMemoryLater(PoolIndex pool, u32 address);
    u32 getPendingReleaseCount() const;

    // Pool sub-allocation under the pool's mutex: base 0x100000 + offset, 0 on failure.
    u32 allocatePoolMemory(PoolIndex pool, u32 size, u32 alignment);
    void freePoolMemory(PoolIndex pool, u32 address);
    u8* getPoolCpuAddress(PoolIndex pool, u32 address) const;
    u64 getPoolGpuAddress(PoolIndex pool, u32 address) const;
    const GpuPool& getPool(PoolIndex pool) const { return pools[pool]; }
    // A 16-byte GPU buffer slot of the shader-code pool (not valid when the pool is full or the
    // device is not up).
    GpuSlot getGpuSlot() override { return slotPool.allocate(); }
    GpuSlotPool& getSlotPool() { return slotPool; }
    nn::os::MutexType& getShaderMemoryMutex() { return shaderMemoryMutex; }
    // Makes CPU writes of a pool range visible to the GPU.
    void flushPoolMemory(PoolIndex pool, u32 address, u32 size);

    // Descriptor pools. Texture descriptor ids come from the device (-1 when none is free);
    // sampler ids are the sampler cache's own.
    i32 allocateTextureDescriptor();
    void freeTextureDescriptor(i32 id);
    void registerTexture(i32 id, const nvn::Texture* texture);
    void registerSampler(i32 id, const Sampler* sampler);

    u16 getDirtyWord() const { return dirty; }
    u16 getFrameParity() const { return frameParity; }
    nvn::CommandBuffer& getCommandBuffer();
    // Counts the samples that pass between the two; the end's report {samples, 0} reaches the
    // 16 bytes at `gpuAddress` once the frame has run. Nothing outside recording.
    void beginSamplesQuery();
    void endSamplesQuery(u64 gpuAddress);
    nvn::Device& getNvnDevice();
    nvn::Queue& getQueue();
    // The closed command stream of the last endFrame() (0 before the first frame).
    nvn::CommandHandle getClosedCommands() const { return closedCommands; }
    const nvn::BlendState& getBlendState(u32 target) const { return blendStates[target & 7]; }
    const nvn::ColorState& getColorState() const { return colorState; }
    const nvn::ChannelMaskState& getChannelMaskState() const { return channelMaskState; }
    const nvn::DepthStencilState& getDepthStencilState() const { return depthStencilState; }
    const nvn::MultisampleState& getMultisampleState() const { return multisampleState; }
    const nvn::PolygonState& getPolygonState() const { return polygonState; }

    // The window textures' format: sRGB (0x38) when device flag bit 2 is set, else 0x25.
    static u32 displayTextureFormat(u32 deviceFlags) { return (deviceFlags & 4u) != 0 ? 0x38 : 0x25; }
    // The window's present interval: 2 when the video system runs at half rate, else 1.
    static i32 displayPresentInterval();

    // Sizes of the shader-code pool for a command memory size and the device's scratch integers
    // (23, 24, 25, 26).
    static u32 computeShaderCodePoolSize(u32 commandMemorySize, i32 i23, i32 i24, i32 i25, i32 i26);

private:
    friend class ks::fnd::Singleton<RenderDev>;
    RenderDev();
    ~RenderDev() override;

    void startupFailure(const char* message);
    bool createCommandBufferSet(u32 index, u32 commandSize, u32 slices, u32 scratchFactor, bool secondary);
    bool createDynamicPool(u32 sliceSize);
    // Frees the blocks of one release list.
    void drainReleaseList(u32 list);
    void bindDefaultStates();
    void setInitialStates();
    void bindPendingTargets();
    void uploadStateBlock();
    void bindPrograms();
    // The current stages' symbols and uniform blocks.
    void applyShaders();
    // Vertex stream state, vertex buffer and attribute states, each only when it changed.
    void bindGeometryStreams(const GeometryCore& geometry);
    // Releases the platform objects; with returnMemory also the pool memory they took.
    void releaseDevice(bool returnMemory);

    Display display;
    ShaderClock shaderClock;
    platform::OperationChangeEventHandler operationHandler{this};
    void* runtimeBlock = nullptr; // the graphics runtime's 8 MiB

    // Frame flags.
    u8 ready = 0;
    u8 recording = 0;
    u8 presented = 0;
    u32 closedPending = 0;
    u16 frameParity = 0;
    u32 frameUploadSerial = 1;
    u16 commandMemorySets = kCommandMemorySets;
    FrameBuffer* frameBuffer = nullptr;
    ks::memory::MemoryPool* vramPool = nullptr;
    const nvn::Program* programs[3] = {nullptr, nullptr, nullptr}; // vertex, fragment, geometry
    Shader* shaders[3] = {nullptr, nullptr, nullptr};              // the same order, or null
    const Shader* appliedShaders[3] = {nullptr, nullptr, nullptr};
    u8 geometryStageBound = 0; // the recorded stream has a geometry program bound
    const char* startupError = nullptr;

    struct ConstantRing {
        u32 current = 0;
        u32 blockSize = 0;
        u32 count = 0;
        struct Entry {
            u8* cpu = nullptr;
            u32 used = 0;
            u32 size = 0;
            u64 gpu = 0;
        } entries[kCommandMemorySets];
    } constantRing;
    // Two slices of CPU memory the GPU reads in place, one per frame in flight.
    struct DynamicPool {
        u8* memory = nullptr;
        u32 sliceSize = 0;
        u32 capacity = 0; // slice size the memory was made for
        u32 current = 0;
        struct Slice {
            u32 size = 0;
            u8* start = nullptr;
            u8* current = nullptr;
            u8* end = nullptr;
        } slices[kCommandMemorySets];
    } dynamicPool;
    // The GPU-memory release lists, one per frame in flight.
    static constexpr u32 kReleaseListCapacity = 1024;
    struct PendingRelease {
        PoolIndex pool;
        u32 address;
    };
    struct ReleaseList {
        PendingRelease* entries = nullptr;
        u32 count = 0;
    } releaseLists[kCommandMemorySets];
    ks::util::IncrementalBuffer* gpuHeap = nullptr;
    void* gpuHeapBlock = nullptr;

    std::unique_ptr<HostDevice> host; // device, queue, fence, command buffer, descriptor pools
    GpuPool pools[kPoolCount];
    GpuSlotPool slotPool;
    nn::os::MutexType shaderMemoryMutex;

    nvn::CommandHandle closedCommands = 0;
    u64 commandMemoryUsed = 0;
    u64 controlMemoryUsed = 0;

    // Pending render targets.
    u8 pendingTargetsDirty = 0;
    const nvn::Texture* pendingColors[8] = {};
    const nvn::Texture* pendingDepth = nullptr;

    // Vertex caches.
    u32 lastStreamStateId = 0;
    u64 lastVertexBufferAddress = 0;
    nvn::VertexAttribState attribStates[nvn::kMaxVertexAttribs];
    struct AttribCacheEntry {
        const nvn::Program* program;
        const VertexLayout* layout;
        u32 count;
        nvn::VertexAttribState attribs[nvn::kMaxVertexAttribs];
    };
    static constexpr u32 kAttribCacheSize = 64;
    AttribCacheEntry attribCache[kAttribCacheSize];
    u32 attribCacheCount = 0;
    const AttribCacheEntry* lastAttribs = nullptr;

    // Report buffers: start timestamp, end timestamp, a third.
    u32 reportAddresses[3] = {};
    // The render-state block's uniform buffer in the general pool.
    u32 blockBufferAddress = 0;

    // State objects and cached dynamic state.
    u8 alphaToCoverageCache = 0;
    u8 depthClampCache = 0;
    nvn::PolygonState polygonState;
    nvn::BlendState blendStates[8];
    nvn::DepthStencilState depthStencilState;
    nvn::ChannelMaskState channelMaskState;
    nvn::ColorState colorState;
    nvn::MultisampleState multisampleState;
    u16 dynamicWord = 0;
    f32 polygonOffsetUnits = 0.0f;
    u32 stencilFaces = 3;
    u8 stencilRef = 0;
    u8 stencilMask = 0xFF;
    u16 dirty = 0;
};

} // namespace ks::gfx
