#pragma once
// Values of the host graphics layer. The numbers of compare functions, stencil operations,
// blend equations and factors, faces and polygon modes are the ones the engine's preset tables
// are written in; the layer turns them into OpenGL values when the commands are replayed.
#include "common/Types.h"

namespace nvn {

// GPU addresses are synthetic: pool id in the high bits, byte offset below, never 0.
using BufferAddress = u64;
using TextureHandle = u64;
using CommandHandle = u64;

constexpr u32 kPoolAddressShift = 40;
constexpr u64 kPoolOffsetMask = (u64{1} << kPoolAddressShift) - 1;

enum class CompareFunc : u32 {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class StencilOp : u32 {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    Increment = 4,
    Decrement = 5,
    Invert = 6,
    IncrementWrap = 7,
    DecrementWrap = 8,
};

enum class BlendEquation : u32 {
    Add = 1,
    Subtract = 2,
    ReverseSubtract = 3,
    Min = 4,
    Max = 5,
};

enum class BlendFunc : u32 {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    OneMinusSrcColor = 4,
    SrcAlpha = 5,
    OneMinusSrcAlpha = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    DstColor = 9,
    OneMinusDstColor = 10,
    SrcAlphaSaturate = 11,
    ConstantColor = 97,
    OneMinusConstantColor = 98,
    ConstantAlpha = 99,
    OneMinusConstantAlpha = 100,
};

// Face words: bit 0 front, bit 1 back.
enum class Face : u32 {
    None = 0,
    Front = 1,
    Back = 2,
    FrontAndBack = 3,
};

enum class FrontFace : u32 {
    Clockwise = 0,
    CounterClockwise = 1,
};

enum class PolygonMode : u32 {
    Point = 0,
    Line = 1,
    Fill = 2,
};

// Bits of the polygon-offset enable word.
constexpr u32 kPolygonOffsetPoint = 1;
constexpr u32 kPolygonOffsetLine = 2;
constexpr u32 kPolygonOffsetFill = 4;

enum class DrawPrimitive : u32 {
    Points = 0,
    Lines = 1,
    LineLoop = 2,
    LineStrip = 3,
    Triangles = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
    Quads = 7,
};

enum class IndexType : u32 {
    UnsignedByte = 0,
    UnsignedShort = 1,
    UnsignedInt = 2,
};

// Texture and vertex formats. Texture codes are those of the engine's format table; the vertex
// formats have codes of their own.
enum class Format : u32 {
    None = 0,
    R8 = 1,
    R32F = 10,
    RG8 = 13,
    RG16F = 17,
    RG16UI = 20,
    RGBA8 = 37,
    Depth24Stencil8 = 53,
    RGBA8_SRGB = 56,
    RGBA4 = 57,
    RGB5A1 = 59,
    RGB565 = 60,
    BC1 = 66,
    BC2 = 67,
    BC3 = 68,
    BC1_SRGB = 70,
    BC2_SRGB = 71,
    BC3_SRGB = 72,
    BC4 = 73,
    BC5 = 75,
    BC7 = 77,
    BC7_SRGB = 78,
    BC6H = 80,
    RGBA16F = 90,
    RGBA32F = 91,
    Depth32F = 92,
    // Vertex formats.
    VertexR32F = 200,
    VertexRG32F,
    VertexRGB32F,
    VertexRGBA32F,
    VertexR16F,
    VertexRG16F,
    VertexRGB16F,
    VertexRGBA16F,
    VertexR8UI,
    VertexRG8UI,
    VertexRGB8UI,
    VertexRGBA8UI,
    VertexR8,
    VertexRG8,
    VertexRGB8,
    VertexRGBA8,
};

enum class TextureTarget : u32 {
    Target1D = 0,
    Target2D = 1,
    Target3D = 2,
    Target1DArray = 3,
    Target2DArray = 4,
    Target2DMultisample = 5,
    TargetCubemap = 7,
};

// Bits of a program's stage mask, by compiler stage.
enum class ShaderStage : u32 {
    Vertex = 0,
    Fragment = 1,
    Geometry = 2,
    TessControl = 3,
    TessEvaluation = 4,
    Compute = 5,
};
constexpr u32 stageBit(ShaderStage s) {
    return 1u << static_cast<u32>(s);
}
// Uniform buffers bind per stage, as on the console; GL shares its binding points between the
// stages, so each stage owns a range of them. The table holds at most kUniformBindingsPerStage
// blocks a stage; the context may give fewer (the device reads its limits when it starts), never
// fewer than the 12 GL and GL ES 3 promise.
constexpr u32 kUniformBindingsPerStage = 16;
constexpr u32 kMinUniformBindingsPerStage = 12;
namespace detail {
inline u32 g_uniformBindingsPerStage = 14;
}
// The blocks a stage can bind on the current context.
inline u32 uniformBindingsPerStage() {
    return detail::g_uniformBindingsPerStage;
}
// The context's limits: the blocks each of the vertex, geometry and fragment stages may have and
// the binding points shared by all six stages. Answers the blocks a stage gets.
u32 setUniformBlockLimits(i32 vertex, i32 geometry, i32 fragment, i32 bindingPoints);
inline u32 uniformBindingPoint(ShaderStage s, u32 index) {
    return static_cast<u32>(s) * uniformBindingsPerStage() + index;
}

enum class SyncCondition : u32 {
    AllGpuCommandsComplete = 0,
    GraphicsWorldSpaceComplete = 1,
};
constexpr u32 kSyncFlagFlushForCpu = 1;

enum class SyncWaitResult : u32 {
    AlreadySignaled = 0,
    ConditionSatisfied = 1,
    TimeoutExpired = 2,
    Failed = 3,
};

// Counters a command buffer can report into a buffer: 16 bytes {counter value, timestamp}.
enum class CounterType : u32 {
    Timestamp = 0,
    // The samples that passed the depth and stencil tests since the counter's reset (this host's
    // value); its report is {count, 0}.
    SamplesPassed = 1,
    TimestampTop = 16,
};

// Barrier bits.
constexpr u32 kBarrierOrderPrimitives = 1;
constexpr u32 kBarrierOrderFragments = 2;
constexpr u32 kBarrierInvalidateTexture = 4;
// Captured vertices become visible to vertex fetches and storage-buffer reads.
constexpr u32 kBarrierTransformFeedback = 8;

// Clear masks of colour clears.
constexpr u32 kClearColorAll = 0xF;

// Memory pool flags, as the engine passes them.
constexpr u32 kPoolCpuNoAccess = 0x01;
constexpr u32 kPoolCpuUncached = 0x02;
constexpr u32 kPoolCpuCached = 0x04;
constexpr u32 kPoolGpuNoAccess = 0x08;
constexpr u32 kPoolGpuUncached = 0x10;
constexpr u32 kPoolGpuCached = 0x20;
constexpr u32 kPoolShaderCode = 0x40;
constexpr u32 kPoolCompressible = 0x80;

// The numbered device integers the engine reads (sizes, alignments, reserved counts).
enum class DeviceInfo : u32 {
    UniformBufferAlignment = 10,
    ShaderStorageBufferAlignment = 11,
    TextureDescriptorSize = 15,
    SamplerDescriptorSize = 16,
    ReservedTextureDescriptors = 17,
    ReservedSamplerDescriptors = 18,
    CommandBufferCommandAlignment = 19,
    CommandBufferControlAlignment = 20,
    ShaderScratchMemoryScaleFactorMinimum = 23,
    ShaderScratchMemoryScaleFactorRecommended = 24,
    ShaderScratchMemoryAlignment = 25,
    ShaderScratchMemoryGranularity = 26,
    QueueCommandMemoryDefaultSize = 81,
    QueueCommandMemoryDefaultFlushThreshold = 86,
};

enum class WindowOriginMode : u32 {
    LowerLeft = 0,
    UpperLeft = 1,
};

enum class DepthMode : u32 {
    NearIsMinusW = 0,
    NearIsZero = 1,
};

class Device;
class MemoryPool;
class Buffer;
class Texture;
class TexturePool;
class Sampler;
class SamplerPool;
class Program;
class CommandBuffer;
class Queue;
class Sync;
class Window;

} // namespace nvn
