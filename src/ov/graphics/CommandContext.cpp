#include "ov/graphics/CommandContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ks/memory/Allocation.h"
#include "ov/graphics/Texture.h"
#include "ks/memory/MemoryArea.h"

namespace Ov::Graphics {

namespace {

template <typename T> void Put(u8* payload, u32 offset, T value) {
    std::memcpy(payload + offset, &value, sizeof(T));
}

u64 AddressOf(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

CommandContextBuffer::~CommandContextBuffer() {
    if (block != nullptr) {
        ks::memory::free(block);
        block = nullptr;
    }
}

u8* CommandContextBuffer::Allocate(u64 size) {
    if (begin == nullptr || refusedCount != 0 || size > GetRemaining()) {
        ++refusedCount;
        return nullptr;
    }
    u8* p = current;
    current += size;
    return p;
}

void CommandContextBuffer::Rewind() {
    current = begin;
    refusedCount = 0;
}

namespace ksGraphics {

CommandContextBufferKesto::CommandContextBufferKesto(ks::memory::MemoryPool* pool, u64 size) {
    capacity = size;
    __atomic_store_n(&reserved, 0u, __ATOMIC_SEQ_CST);
    if (pool != nullptr && size != 0) {
        block = static_cast<u8*>(ks::memory::allocateFromPool(pool, size, 16));
    }
    begin = block;
    current = block;
}

} // namespace ksGraphics

std::shared_ptr<CommandContextBuffer> CreateCommandContextBuffer(int memoryArea, u64 size) {
    const int area = std::max(memoryArea, 0);
    return std::make_shared<ksGraphics::CommandContextBufferKesto>(ks::memory::GetAreaPool(area), size);
}

void CommandContext::Init() {
    first = 0;
    count = 0;
    tail = &first;
    buffer.reset();
}

void CommandContext::SetAllocator(const std::shared_ptr<CommandContextBuffer>& newBuffer) {
    std::shared_ptr<CommandContextBuffer> keep = newBuffer; // the old one may be the same
    buffer = std::move(keep);
    Clear();
}

void CommandContext::Clear() {
    first = 0;
    tail = &first;
}

u8* CommandContext::Append(u32 opcode, u32 declaredSize, const void* payload, u32 writtenSize) {
    if (buffer == nullptr) return nullptr;
    u8* record = buffer->Allocate(CommandHeaderSize + static_cast<u64>(declaredSize));
    if (record == nullptr) return nullptr;
    const u32 header = CommandHeaderWord(opcode, declaredSize);
    std::memcpy(record + 8, &header, 4);
    const u64 zero = 0;
    std::memcpy(record, &zero, 8);
    const u64 address = AddressOf(record);
    std::memcpy(tail, &address, 8);
    tail = reinterpret_cast<u64*>(record); // the link word is the record's first field
    u8* out = record + CommandHeaderSize;
    if (writtenSize != 0 && payload != nullptr) std::memcpy(out, payload, std::min(writtenSize, declaredSize));
    return out;
}

u8* CommandContext::AllocateRaw(u64 size) {
    if (buffer == nullptr) return nullptr;
    // Raw blocks hold vertices and structs that their writers and readers use in place, so each
    // starts on the widest alignment (the records themselves stay packed, read by copy).
    constexpr u64 Align = alignof(std::max_align_t);
    const u64 pad = (Align - reinterpret_cast<uintptr_t>(buffer->current) % Align) % Align;
    u8* p = buffer->Allocate(size + pad);
    return p != nullptr ? p + pad : nullptr;
}

u32 CommandContext::CountCommands() const {
    u32 n = 0;
    for (const u8* r = GetFirst(); r != nullptr; r = NextCommand(r))
        ++n;
    return n;
}

void CommandContext::PushFrameStart() {
    Append(0x00, 0, nullptr);
}

void CommandContext::SetResource(const std::shared_ptr<Texture>& texture) {
    SetResource(texture.get());
}

void CommandContext::SetResource(Texture* texture) {
    const u64 p = AddressOf(texture);
    Append(0x02, 8, &p);
}

void CommandContext::SetAuxResource(const void* pointer) {
    const u64 p = AddressOf(pointer);
    Append(0x03, 8, &p);
}

void CommandContext::SetClearColor(f32 r, f32 g, f32 b, f32 a) {
    const f32 c[4] = {r, g, b, a};
    Append(0x04, 16, c);
}

void CommandContext::SetClearDepth(f32 depth) {
    Append(0x05, 4, &depth);
}
void CommandContext::SetClearStencil(i32 value) {
    Append(0x06, 4, &value);
}
void CommandContext::ClearSurface(i32 flags) {
    Append(0x07, 4, &flags);
}

void CommandContext::PushTextureSlot(i32 slot, const std::shared_ptr<Texture>& texture) {
    PushTextureSlot(slot, texture.get());
}

void CommandContext::PushTextureSlot(i32 slot, Texture* texture) {
    u8* p = Append(0x08, 12, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, slot);
    Put(p, 4, AddressOf(texture));
}

void CommandContext::SetVertexData(const void* vertices) {
    const u64 p = AddressOf(vertices);
    Append(0x09, 8, &p);
}

void CommandContext::PushMovieFrame(const std::shared_ptr<Texture>& luma, const std::shared_ptr<Texture>& chroma) {
    const u64 p[2] = {AddressOf(luma.get()), AddressOf(chroma.get())};
    Append(0x3E, 16, p);
}

void CommandContext::PushBufferPair(const std::shared_ptr<Texture>& destination,
                                    const std::shared_ptr<Texture>& source) {
    const u64 p[2] = {AddressOf(destination.get()), AddressOf(source.get())};
    Append(0x0E, 16, p);
}

void CommandContext::PushBufferPair(Texture* destination, Texture* source) {
    const u64 p[2] = {AddressOf(destination), AddressOf(source)};
    Append(0x0E, 16, p);
}

void CommandContext::PushScreenBufferPair(const std::shared_ptr<Texture>& buffer,
                                          const std::shared_ptr<Texture>& screen) {
    const u64 p[2] = {AddressOf(buffer.get()), AddressOf(screen.get())};
    Append(0x0F, 16, p);
}

void CommandContext::SetDraw(const std::shared_ptr<Texture>& dst, i32 dstX, i32 dstY,
                             const std::shared_ptr<Texture>& src, i32 srcX, i32 srcY, i32 width, i32 height) {
    u8* p = Append(0x10, 40, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, AddressOf(dst.get()));
    Put(p, 8, AddressOf(src.get()));
    const i32 v[6] = {dstX, dstY, srcX, srcY, width, height};
    std::memcpy(p + 16, v, sizeof(v));
}

void CommandContext::SetUniformData(const void* table, i32 countValue) {
    u8* p = Append(0x11, 12, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, AddressOf(table));
    Put(p, 8, countValue);
}

void CommandContext::SetState13(i32 depthTest, i32 depthWrite) {
    const i32 v[2] = {depthTest, depthWrite};
    Append(0x13, 8, v);
}

void CommandContext::PushMatrixA(const f32 m[16]) {
    Append(0x14, 64, m);
}
void CommandContext::PushMatrixB(const f32 m[16]) {
    Append(0x15, 64, m);
}
void CommandContext::SetMatrix(const f32 m[16]) {
    Append(0x16, 64, m);
}

void CommandContext::SetTexture(i32 mode, const f32 a[4], const f32 b[4]) {
    u8* p = Append(0x18, 36, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, mode);
    std::memcpy(p + 4, a, 16);
    std::memcpy(p + 20, b, 16);
}

void CommandContext::SetColor(u32 rgba) {
    constexpr f32 scale = 1.0f / 255.0f;
    const f32 c[4] = {static_cast<f32>(rgba & 0xFF) * scale, static_cast<f32>((rgba >> 8) & 0xFF) * scale,
                      static_cast<f32>((rgba >> 16) & 0xFF) * scale, static_cast<f32>((rgba >> 24) & 0xFF) * scale};
    Append(0x19, 16, c);
}

void CommandContext::PushColor(f32 value) {
    Append(0x1A, 4, &value);
}
void CommandContext::SetState1B(i32 value) {
    Append(0x1B, 4, &value);
}

void CommandContext::BeginDistortion() {
    Append(0x35, 0, nullptr, 0);
}

void CommandContext::EndDistortion() {
    Append(0x36, 0, nullptr, 0);
}

void CommandContext::PushRipple(Texture* destination, Texture* source, i32 x, i32 y, i32 width, i32 height,
                                const f32 color[4], Texture* pattern, const f32 blendRatio[4], i32 variant) {
    u8* p = Append(0x37, 76, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, AddressOf(destination));
    Put(p, 8, AddressOf(source));
    Put(p, 16, AddressOf(pattern));
    const i32 ints[5] = {x, y, width, height, variant};
    std::memcpy(p + 24, ints, sizeof ints);
    std::memcpy(p + 44, color, 16);
    std::memcpy(p + 60, blendRatio, 16);
}

void CommandContext::PushRecord3F(const f32 record[4]) {
    Append(0x3F, 16, record);
}

void CommandContext::SetState1C(i32 a, i32 b) {
    const i32 v[2] = {a, b};
    Append(0x1C, 8, v);
}

void CommandContext::SetParamB(f32 a, f32 b) {
    const f32 v[2] = {a, b};
    Append(0x1D, 8, v);
}

void CommandContext::SetParamA(f32 a, f32 b) {
    const f32 v[2] = {a, b};
    Append(0x1E, 8, v);
}

void CommandContext::SetState1F(i32 value) {
    Append(0x1F, 4, &value);
}

void CommandContext::SetDepthRange(f32 nearValue, f32 farValue) {
    const f32 v[2] = {nearValue, farValue};
    Append(0x21, 8, v);
}

void CommandContext::SetDepthValue(i32 offset) {
    const f32 v = static_cast<f32>(offset);
    Append(0x22, 4, &v);
}

void CommandContext::PushVec4(f32 x, f32 y, f32 width, f32 height) {
    const f32 v[4] = {x, y, width, height};
    Append(0x23, 16, v);
}

void CommandContext::SetClipRect(const f32* rect) {
    constexpr f32 ScreenWidth = 480.0f, ScreenHeight = 270.0f;
    if (rect == nullptr) {
        PushVec4(0.0f, 0.0f, ScreenWidth, ScreenHeight);
        return;
    }
    auto inside = [](f32 v, f32 limit) { return v >= 0.0f && v <= limit; };
    PushVec4(inside(rect[0], ScreenWidth) ? rect[0] : 0.0f, inside(rect[1], ScreenHeight) ? rect[1] : 0.0f,
             inside(rect[2], ScreenWidth) ? rect[2] : ScreenWidth, inside(rect[3], ScreenHeight) ? rect[3] : ScreenHeight);
}

void CommandContext::Draw(i32 primitive, i32 vertexCount) {
    const i32 v[2] = {primitive, vertexCount};
    Append(0x24, 8, v);
}

void CommandContext::PushScreenEffect(bool fullResolution, i32 a, i32 b, f32 x, f32 y) {
    u8* p = Append(0x28, 20, nullptr, 0);
    if (p == nullptr) return;
    Put(p, 0, x);
    Put(p, 4, static_cast<u32>(fullResolution ? 1 : 0));
    Put(p, 8, a);
    Put(p, 12, b);
    Put(p, 16, y);
}

void CommandContext::PushSubList(const CommandContext& list) {
    PushSubList(list.GetFirst());
}

void CommandContext::PushSubList(const u8* firstCommand) {
    const u64 p = AddressOf(firstCommand);
    Append(0x29, 8, &p);
}

void CommandContext::SetState2A(i32 vertexFormatFlags) {
    Append(0x2A, 4, &vertexFormatFlags);
}
void CommandContext::PushStateMask(u32 mask) {
    Append(0x2B, 4, &mask);
}
void CommandContext::PopStateMask() {
    Append(0x2C, 0, nullptr);
}

void CommandContext::SetStateFlag(i32 bits, bool enable) {
    const i32 v[2] = {bits, enable ? 1 : 0};
    Append(0x2D, 8, v);
}

void CommandContext::SetMode(i32 bits) {
    SetStateFlag(0x1FE, false);
    SetStateFlag(bits, true);
}

void CommandContext::PushInt(i32 shaderType) {
    Append(0x31, 4, &shaderType);
}
void CommandContext::PushPaletteBind(const Texture& texture) {
    const std::shared_ptr<Texture>* palette = texture.PaletteTexture();
    if (palette == nullptr) return;
    PushInt(1);
    PushTextureSlot(2, *palette);
}

void CommandContext::PushDraw32(const void* block96) {
    Append(0x32, 96, block96);
}

void CommandContext::PushModelDraw(const void* model) {
    u8* p = Append(0x26, 8, nullptr, 0);
    if (p != nullptr) Put(p, 0, AddressOf(model));
}

void CommandContext::PushDunmarDraw(u32 value, bool flag) {
    const u32 v[2] = {value, flag ? 1u : 0u};
    Append(0x3A, 16, v, 8); // 16 declared, only the first 8 are written
}

void CommandContext::PushParameterBlock(const void* block160) {
    Append(0x3D, 160, block160);
}

void CommandContext::PushHostDraw(HostDrawFunction function, void* user) {
    u8* p = Append(0x40, 16, nullptr, 0);
    if (p == nullptr) return;
    std::memcpy(p, &function, 8);
    Put(p, 8, AddressOf(user));
}

void CommandContext::PushClosingMarker() {
    Append(0x01, 0, nullptr);
}

void CommandContext::AddQuad(i32 orientation, f32 x, f32 y, f32 z, f32 w, f32 h, f32 u, f32 v, f32 uw, f32 vh) {
    u8* vertices = AllocateRaw(64);
    if (vertices == nullptr) return;
    const i16 L = static_cast<i16>(static_cast<i32>(u));
    const i16 T = static_cast<i16>(static_cast<i32>(v));
    const i16 R = static_cast<i16>(static_cast<i32>(u + uw));
    const i16 B = static_cast<i16>(static_cast<i32>(v + vh));
    struct UV {
        i16 u, v;
    };
    UV uv[4];
    switch (orientation) {
    case 1:
        uv[0] = {R, T};
        uv[1] = {L, T};
        uv[2] = {R, B};
        uv[3] = {L, B};
        break;
    case 2:
        uv[0] = {R, B};
        uv[1] = {R, T};
        uv[2] = {L, B};
        uv[3] = {L, T};
        break;
    case 3:
        uv[0] = {L, B};
        uv[1] = {R, B};
        uv[2] = {L, T};
        uv[3] = {R, T};
        break;
    default:
        uv[0] = {L, T};
        uv[1] = {L, B};
        uv[2] = {R, T};
        uv[3] = {R, B};
        break;
    }
    const f32 pos[4][2] = {{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}};
    for (int i = 0; i < 4; ++i) {
        u8* out = vertices + 16 * i;
        Put(out, 0, uv[i].u);
        Put(out, 2, uv[i].v);
        Put(out, 4, pos[i][0]);
        Put(out, 8, pos[i][1]);
        Put(out, 12, z);
    }
    SetState2A(0x61);
    SetVertexData(vertices);
    Draw(4, 4);
}

void CommandListState::Reset() {
    rangeStart = 0.0f;
    rangeEnd = 65535.0f;
    rangeOffset = 0.0f;
    for (FlagLevel& l : stack)
        l = {0, 0};
    level = 0;
}

} // namespace Ov::Graphics
