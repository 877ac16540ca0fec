#pragma once
// Vertex layouts and the geometry record the device draws: the data the geometry code fills.
#include "common/Types.h"

namespace ks::gfx {

struct VertexLayout {
    struct Attribute {
        u16 offset;
        u8 formatType; // 0 float32, 1 float16, 2 uint8, 3 unorm8
        u8 componentCount;
        u8 slot;
        u8 second;
        u8 normalize;
    };
    static constexpr u32 kMaxAttributes = 16;

    u64 flags = 0;
    u16 stride = 0;
    u8 count = 0;
    Attribute attributes[kMaxAttributes] = {};

    void clear() { *this = VertexLayout{}; }
    bool append(u8 formatType, u8 componentCount, u16 byteSize, u8 slot, u8 second = 0, u8 normalize = 0) {
        if (count >= kMaxAttributes) return false;
        attributes[count++] = {stride, formatType, componentCount, slot, second, normalize};
        stride = static_cast<u16>(stride + byteSize);
        return true;
    }
};

// The first attribute whose slot is `kind`: 0x10000 | its offset; 0 when there is none.
u32 findVertexAttribute(const VertexLayout& layout, u8 kind);

// Fills `out` from a format-flag word: the attribute groups in their fixed order, offsets growing
// in that order, the first matching flag of a group winning. `initVertexLayout` clears the whole
// record first.
void MakeVertexLayout(VertexLayout& out, u64 flags);
void initVertexLayout(VertexLayout& out, u64 flags);

// The draw description of one geometry (its core's fields that the device reads).
struct GeometryCore {
    u32 primitiveType = 3; // engine primitive
    u32 indexFormat = 1;   // 1: 16-bit indices
    const VertexLayout* layout = nullptr;
    u32 vertexCount = 0;
    u32 vertexOffset = 0;
    u32 indexCount = 0;
    u32 drawCount = 0;
    u16 stride = 0;
    u16 bytesPerIndex = 2;
    u8 perInstance = 0;
    u8 flags = 0;
    u8 dynamic = 0;
    u8 ready = 0;
    u32 nvnPrimitive = 4;  // the platform primitive
    u32 streamStateId = 0; // identity of the vertex stream state below (0: none yet)
    u32 streamStride = 0;
    u64 vertexAddress = 0; // GPU address of the vertex data
    u64 indexAddress = 0;  // GPU address of the index data (0: no indices)
    u32 vertexBytes = 0;
    u32 indexBytes = 0;
};

} // namespace ks::gfx

namespace ks::gfx {

// What a stream output hands the device to draw the vertices it captured.
struct StreamOutputRecord {
    u8 ready = 0;
    u8 feedback = 0; // 1: draw the captured count from the transform-feedback result
    u32 formatId = 0;
    const VertexLayout* layout = nullptr;
    u64 outputAddress = 0;
    u32 outputSize = 0;
    u64 controlAddress = 0; // the capture's control slot (0: the output address stands for it)
    u32 vertexCount = 0;
};

} // namespace ks::gfx
