#pragma once
// The graphics device over the process's one OpenGL context. Everything the engine records is
// replayed on the thread that initialised the device.
#include <memory>

#include "nn/vi/Vi.h"
#include "nvn/Types.h"

namespace nvn {

namespace detail {
struct ReplayState;
}

struct DeviceBuilder {
    u32 flags = 0;
    // Host: the window the context must be able to show (null: off-screen only).
    nn::vi::NativeWindowHandle nativeWindow = nullptr;
    void setDefaults() { *this = DeviceBuilder{}; }
    void setFlags(u32 f) { flags = f; }
    void setNativeWindow(nn::vi::NativeWindowHandle w) { nativeWindow = w; }
};

// The names the engine looks its entry points up by; the host answers from a static table.
using GenericFuncPtr = void (*)();
using DeviceGetProcAddressFunc = GenericFuncPtr (*)(const Device* device, const char* name);
// The entry points the engine fetches, in its table order.
constexpr u32 kEntryPointCount = 43;
extern const char* const kEntryPointNames[kEntryPointCount];
// "nvnDeviceGetProcAddress" gives the look-up; any other name null.
GenericFuncPtr bootstrapLoader(const char* name);

class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Makes the OpenGL context. False when it cannot be made; getError() then names the EGL
    // call that failed.
    bool initialize(const DeviceBuilder& builder);
    void finalize();
    bool isInitialized() const { return initialized; }
    const char* getError() const { return error; }

    i32 getInteger(DeviceInfo info) const;
    // GPU time when the driver keeps timestamps, else the CPU's monotonic clock.
    u64 getTimestampInNanoseconds() const;
    // Converts a reported counter value to nanoseconds (reports are written in nanoseconds).
    u64 getTimestampInNanoseconds(u64 counter) const { return counter; }

    u32 getFlags() const { return flags; }
    // Fast clears are the driver's business on this host: registering one changes nothing.
    void registerFastClearColor(const f32 color[4], Format format) { (void)color, (void)format; }
    void registerFastClearDepth(f32 depth) { (void)depth; }

    void setWindowOriginMode(WindowOriginMode mode);
    void setDepthMode(DepthMode mode);
    WindowOriginMode getWindowOriginMode() const { return originMode; }
    DepthMode getDepthMode() const { return depthMode; }

    // Combined texture and sampler handle of two pool indices.
    TextureHandle getTextureHandle(i32 textureId, i32 samplerId) const {
        return static_cast<u64>(static_cast<u32>(textureId)) | (static_cast<u64>(static_cast<u32>(samplerId)) << 32);
    }

    // Pools register themselves so that addresses can be resolved; ids start at 1.
    u32 registerPool(MemoryPool* pool);
    void unregisterPool(u32 id);
    MemoryPool* findPool(BufferAddress address) const;

    detail::ReplayState& replayState() { return *replay; }

private:
    static constexpr u32 kMaxPools = 256;

    bool initialized = false;
    u32 flags = 0;
    const char* error = nullptr;
    WindowOriginMode originMode = WindowOriginMode::LowerLeft;
    DepthMode depthMode = DepthMode::NearIsMinusW;
    i32 storageAlignment = 256; // the driver's storage-buffer offset alignment
    MemoryPool* pools[kMaxPools] = {};
    std::unique_ptr<detail::ReplayState> replay;
};

} // namespace nvn
