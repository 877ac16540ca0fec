#pragma once
// The deferred draw-command list. The game records one command per renderer call into a
// singly linked list of packed records carved from a per-frame block; once per frame the
// executor walks it and turns each command into calls of the graphics manager.
//
// Record: u64 link (0 ends the list), u32 header (payload size << 16 | opcode), 4 unused
// bytes, then the payload. Records follow each other with no padding, so 8-byte payload
// fields may be unaligned: always read and write them with memcpy.
#include <cstring>
#include <memory>

#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace Ov::Graphics {

class GraphicsManager;
class Texture;

constexpr u32 CommandHeaderSize = 16;
constexpr u32 CommandOpcodeCount = 65;

// A host draw (opcode 0x40): called with the drawing's place in the frame when the frame's
// batches are made, so what it submits there draws in the list's order.
using HostDrawFunction = void (*)(u8 layer, u8 subLayer, void* user);

constexpr u32 CommandHeaderWord(u32 opcode, u32 payloadSize) {
    return (payloadSize << 16) | opcode;
}

// Reads of a record's fields; `record` is any byte address inside a command buffer.
inline u64 ReadCommandLink(const u8* record) {
    u64 v;
    std::memcpy(&v, record, 8);
    return v;
}
// The record the link leads to; null after the last one.
inline const u8* NextCommand(const u8* record) {
    return reinterpret_cast<const u8*>(static_cast<uintptr_t>(ReadCommandLink(record)));
}
inline u32 ReadCommandHeader(const u8* record) {
    u32 v;
    std::memcpy(&v, record + 8, 4);
    return v;
}
inline u16 ReadCommandOpcode(const u8* record) {
    return static_cast<u16>(ReadCommandHeader(record) & 0xFFFF);
}
inline const u8* CommandPayload(const u8* record) {
    return record + CommandHeaderSize;
}

class CommandContextBuffer {
public:
    virtual ~CommandContextBuffer();

    // Bump allocation of `size` bytes with no alignment; null (and one more refusal counted)
    // when the block is missing or the bytes would run past its end. After a refusal every
    // allocation is refused until the rewind: a full frame loses its tail, never a command in
    // its middle (a dropped vertex pointer before a draw that still fits, say).
    u8* Allocate(u64 size);
    // Back to an empty block, once per frame or list; the refusal count restarts.
    void Rewind();
    u64 GetUsedSize() const { return static_cast<u64>(current - begin); }
    u64 GetRemaining() const { return begin ? capacity - GetUsedSize() : 0; }

    u8* begin = nullptr;
    u8* current = nullptr;
    u64 capacity = 0;
    u8* block = nullptr;
    u32 reserved = 0; // stored 0 at creation; nothing reads it
    // Records and raw blocks refused since the last rewind: a full frame drops its tail
    // instead of writing past the block.
    u32 refusedCount = 0;

protected:
    CommandContextBuffer() = default;
};

namespace ksGraphics {
// The only buffer kind: `capacity` bytes from `pool` with alignment 16. When the block
// cannot be had, begin, current and block stay null and every allocation is refused.
class CommandContextBufferKesto final : public CommandContextBuffer {
public:
    CommandContextBufferKesto(ks::memory::MemoryPool* pool, u64 capacity);
};
} // namespace ksGraphics

// Creates a buffer of `size` bytes in memory area max(memoryArea, 0).
std::shared_ptr<CommandContextBuffer> CreateCommandContextBuffer(int memoryArea, u64 size);

class CommandContext {
public:
    CommandContext() { Init(); }
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // Empty list, no buffer.
    void Init();
    // Takes a share of the new buffer, drops the old one and empties the list; the buffer's
    // cursor is not touched.
    void SetAllocator(const std::shared_ptr<CommandContextBuffer>& newBuffer);
    // Empties the list and keeps the buffer.
    void Clear();

    // Appends one record of `opcode` with a declared payload of `declaredSize` bytes and
    // copies `writtenSize` bytes of `payload` into it (the rest of the payload is left as it
    // is). Answers the record's payload, or null when the buffer refused it.
    u8* Append(u32 opcode, u32 declaredSize, const void* payload, u32 writtenSize);
    u8* Append(u32 opcode, u32 payloadSize, const void* payload) {
        return Append(opcode, payloadSize, payload, payloadSize);
    }
    // Raw per-frame bytes from the list's buffer, with no record header.
    u8* AllocateRaw(u64 size);

    const u8* GetFirst() const { return reinterpret_cast<const u8*>(static_cast<uintptr_t>(first)); }
    CommandContextBuffer* GetBuffer() const { return buffer.get(); }
    // Walks the links; for tests and diagnostics.
    u32 CountCommands() const;

    // Recorders, one command each (opcode in the comment).
    void PushFrameStart();                                                   // 0x00
    void SetResource(const std::shared_ptr<Texture>& texture);               // 0x02
    void SetResource(Texture* texture);                                      // 0x02
    void SetAuxResource(const void* pointer);                                // 0x03
    void SetClearColor(f32 r, f32 g, f32 b, f32 a);                          // 0x04
    void SetClearDepth(f32 depth);                                           // 0x05
    void SetClearStencil(i32 value);                                         // 0x06
    void ClearSurface(i32 flags);                                            // 0x07
    void PushTextureSlot(i32 slot, const std::shared_ptr<Texture>& texture); // 0x08
    void PushTextureSlot(i32 slot, Texture* texture);                        // 0x08
    void SetVertexData(const void* vertices);                                // 0x09
    void PushBufferPair(const std::shared_ptr<Texture>& destination,
                        const std::shared_ptr<Texture>& source); // 0x0E
    void PushBufferPair(Texture* destination, Texture* source);        // 0x0E
    // 0x0F: the texture of a buffer record and of a screen buffer record, for the back-end's
    // chained copy.
    void PushScreenBufferPair(const std::shared_ptr<Texture>& buffer, const std::shared_ptr<Texture>& screen);
    void SetDraw(const std::shared_ptr<Texture>& dst, i32 dstX, i32 dstY, const std::shared_ptr<Texture>& src, i32 srcX,
                 i32 srcY, i32 width,
                 i32 height);                                               // 0x10
    void SetUniformData(const void* table, i32 count);                      // 0x11
    void SetState13(i32 depthTest, i32 depthWrite);                         // 0x13
    void PushMatrixA(const f32 m[16]);                                      // 0x14
    void PushMatrixB(const f32 m[16]);                                      // 0x15
    void SetMatrix(const f32 m[16]);                                        // 0x16
    void SetTexture(i32 mode, const f32 a[4], const f32 b[4]);              // 0x18
    void SetColor(u32 rgba);                                                // 0x19
    void PushColor(f32 value);                                              // 0x1A
    void SetState1B(i32 value);                                             // 0x1B
    // The blurred background of the current screen in texture slot 0, tinted by the record.
    void PushRecord3F(const f32 record[4]); // 0x3F
    void SetState1C(i32 a, i32 b);                                          // 0x1C
    void SetParamB(f32 a, f32 b);                                           // 0x1D
    void SetParamA(f32 a, f32 b);                                           // 0x1E
    void SetState1F(i32 value);                                             // 0x1F
    void SetDepthRange(f32 nearValue, f32 farValue);                        // 0x21
    void SetDepthValue(i32 offset);                                         // 0x22, stored as float
    void PushVec4(f32 x, f32 y, f32 width, f32 height);                     // 0x23
    // The clip rectangle {x, y, width, height} in the 480 x 270 screen: an origin off the screen
    // falls back to 0 and an extent beyond it to the screen's; none is the whole screen. (0x23)
    void SetClipRect(const f32* rect);
    void Draw(i32 primitive, i32 vertexCount);                              // 0x24
    void PushScreenEffect(bool fullResolution, i32 a, i32 b, f32 x, f32 y); // 0x28
    void BeginDistortion();                                                 // 0x35
    void EndDistortion();                                                   // 0x36
    void PushRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height, const f32 color[4],
                    Texture* pattern, const f32 blendRatio[4], i32 variant); // 0x37
    void PushSubList(const CommandContext& list);                           // 0x29
    void PushSubList(const u8* firstCommand);                               // 0x29
    void SetState2A(i32 vertexFormatFlags);                                 // 0x2A
    void PushStateMask(u32 mask);                                           // 0x2B
    void PopStateMask();                                                    // 0x2C
    void SetStateFlag(i32 bits, bool enable);                               // 0x2D
    void SetMode(i32 bits);                                                 // 0x2D, 0x2D
    void PushInt(i32 shaderType);                                           // 0x31
    void PushDraw32(const void* block96);                                   // 0x32
    // A paletted texture's palette on slot 2 (shader type 1); nothing for other textures.
    void PushPaletteBind(const Texture& texture); // 0x31, 0x08
    void PushModelDraw(const void* model);                                  // 0x26
    void PushDunmarDraw(u32 value, bool flag);                              // 0x3A
    void PushParameterBlock(const void* block160);                          // 0x3D
    // A movie frame from its luma and chroma planes, over the whole target.
    void PushMovieFrame(const std::shared_ptr<Texture>& luma, const std::shared_ptr<Texture>& chroma); // 0x3E
    void PushClosingMarker();                                                                          // 0x01
    void PushHostDraw(HostDrawFunction function, void* user);                                          // 0x40
    // Four vertices {s16 u, s16 v, f32 x, y, z} in the list's buffer, then 0x2A, 0x09, 0x24.
    void AddQuad(i32 orientation, f32 x, f32 y, f32 z, f32 w, f32 h, f32 u, f32 v, f32 uw, f32 vh);

    // The list head: `first` has a record link's layout so the head serves as the
    // predecessor of the first record; `tail` is the link that receives the next record.
    u64 first = 0;
    u32 count = 0;
    u64* tail = &first;
    std::shared_ptr<CommandContextBuffer> buffer;
};

// The executor's state, reset by its owner before each run.
struct CommandListState {
    struct FlagLevel {
        u32 mask;
        u32 flags;
    };
    static constexpr int FlagLevels = 4;

    void Reset();
    u32 CurrentFlags() const { return stack[level].flags; }

    f32 rangeStart = 0.0f;
    f32 rangeEnd = 65535.0f;
    f32 rangeOffset = 0.0f;
    FlagLevel stack[FlagLevels] = {};
    i32 level = 0;
};
using CommandExecutionState = CommandListState;

// Runs the list from `firstCommand` against `manager`. Null does nothing.
void ExecuteCommandList(CommandListState& state, GraphicsManager& manager, const u8* firstCommand);

} // namespace Ov::Graphics
