// Runs a recorded draw-command list against the graphics manager: one switch on the 16-bit
// opcode per record, scalar fields passed by value, block payloads copied once into a local
// block. Records are packed with no padding, so every field is read with memcpy.
#include <algorithm>
#include <cstring>

#include "ov/graphics/CommandContext.h"
#include "ov/graphics/GraphicsManager.h"

namespace Ov::Graphics {

namespace {

// Sub-lists nest through order tables a few levels deep; a list that reaches itself again
// (which no recorder makes) stops here instead of exhausting the stack.
constexpr int MaxListNesting = 32;

// Payload bytes each opcode reads. A record that declares fewer is skipped, so a short record
// at the end of a buffer is never read past its end.
constexpr u8 PayloadNeeded[CommandOpcodeCount] = {
    0,  0,  8,  8,  16, 4,  4,  4,  12, 8,  8, 8, 8, 4,   16, 16, // 0x00
    40, 12, 8,  8,  64, 64, 64, 64, 36, 16, 4, 4, 8, 8,   8,  4,  // 0x10
    16, 8,  4,  16, 8,  0,  8,  0,  20, 8,  4, 4, 0, 8,   28, 0,  // 0x20
    8,  4,  96, 96, 4,  0,  0,  76, 32, 16, 8, 4, 4, 160, 16, 16, // 0x30
    16,                                                         // 0x40
};

template <typename T> T Load(const u8* p, u32 offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}

template <typename T> T* LoadPointer(const u8* p, u32 offset) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(Load<u64>(p, offset)));
}

// Bounds, then scale and offset, of the range in force. Not-ordered (equal or NaN) bounds go
// as (end, start).
void ApplyRange(const CommandListState& state, GraphicsManager& manager) {
    const f32 s = state.rangeStart;
    const f32 e = state.rangeEnd;
    if (s < e)
        manager.SetDepthRange(s, e);
    else
        manager.SetDepthRange(e, s);
    const f32 m = (s + e) * 0.5f;
    manager.SetDepthScaleBias(m - s, state.rangeOffset + m);
}

// The flag stack holds the base level and three open ones. A push with no level left and a pop
// with none open are ignored (no state change, no renderer call), so the stack is never written
// outside its four levels.
void PushFlags(CommandListState& state, u32 mask) {
    if (state.level >= CommandListState::FlagLevels - 1) return;
    const u32 flags = state.stack[state.level].flags;
    ++state.level;
    state.stack[state.level] = {mask, flags};
}

void PopFlags(CommandListState& state, GraphicsManager& manager) {
    if (state.level <= 0) return;
    const CommandListState::FlagLevel closed = state.stack[state.level];
    --state.level;
    u32& flags = state.stack[state.level].flags;
    flags = (flags & closed.mask) | (closed.flags & ~closed.mask);
    manager.SetStateFlags(flags);
}

void RunList(CommandListState& state, GraphicsManager& manager, const u8* record, int depth);

void RunCommand(CommandListState& state, GraphicsManager& manager, const u8* record, int depth) {
    const u32 header = ReadCommandHeader(record);
    const u32 op = header & 0xFFFF;
    if (op >= CommandOpcodeCount) return;
    if ((header >> 16) < PayloadNeeded[op]) return;
    const u8* p = CommandPayload(record);

    switch (op) {
    case 0x00:
        manager.ApplyLayoutColorOffset();
        break;
    case 0x02:
        manager.ChangeRenderTarget(LoadPointer<Texture>(p, 0));
        break;
    case 0x03:
        manager.SetAuxResource(LoadPointer<const void>(p, 0));
        break;
    case 0x04: {
        f32 c[4];
        std::memcpy(c, p, sizeof c);
        manager.SetClearColor(c);
        break;
    }
    case 0x05:
        manager.SetClearDepth(Load<f32>(p, 0));
        break;
    case 0x06:
        manager.SetClearStencil(Load<i32>(p, 0));
        break;
    case 0x07:
        manager.ClearSurface(Load<i32>(p, 0));
        break;
    case 0x08:
        manager.SetTextureSlot(Load<i32>(p, 0), LoadPointer<Texture>(p, 4));
        break;
    case 0x09:
        manager.SetVertexData(LoadPointer<const void>(p, 0));
        break;
    case 0x0A:
        manager.SetIndexData(LoadPointer<const void>(p, 0));
        break;
    case 0x0B:
        manager.SetAuxDataA(LoadPointer<const void>(p, 0));
        break;
    case 0x0C:
        manager.SetAuxDataB(LoadPointer<const void>(p, 0));
        break;
    case 0x0D:
        manager.SetActiveTextureSlot(Load<i32>(p, 0));
        break;
    case 0x0E:
        manager.CopyTexture(LoadPointer<Texture>(p, 0), LoadPointer<Texture>(p, 8));
        break;
    case 0x0F:
        manager.CopyTextureChain(LoadPointer<Texture>(p, 0), LoadPointer<Texture>(p, 8));
        break;
    case 0x10:
        manager.CopyTextureRegion(LoadPointer<Texture>(p, 0), Load<i32>(p, 16), Load<i32>(p, 20),
                                  LoadPointer<Texture>(p, 8), Load<i32>(p, 24), Load<i32>(p, 28), Load<i32>(p, 32),
                                  Load<i32>(p, 36), false);
        break;
    case 0x11:
        manager.SetColorTable(LoadPointer<const u8[4]>(p, 0), Load<i32>(p, 8));
        break;
    case 0x12:
        manager.SetUserParam(Load<i32>(p, 0), Load<i32>(p, 4));
        break;
    case 0x13:
        manager.SetDepthFlags(Load<i32>(p, 0), Load<i32>(p, 4));
        break;
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17: {
        f32 m[16];
        std::memcpy(m, p, sizeof m);
        if (op == 0x14)
            manager.SetProjectionMatrix(m);
        else if (op == 0x15)
            manager.SetViewMatrix(m);
        else if (op == 0x16)
            manager.SetModelMatrix(m);
        else
            manager.SetTextureMatrix(m);
        break;
    }
    case 0x18: {
        f32 a[4];
        f32 b[4];
        std::memcpy(a, p + 4, sizeof a);
        std::memcpy(b, p + 20, sizeof b);
        manager.SetBlendOperation(Load<i32>(p, 0), a, b);
        break;
    }
    case 0x19: {
        f32 c[4];
        std::memcpy(c, p, sizeof c);
        manager.SetConstantColor(c);
        break;
    }
    case 0x1A:
        manager.SetAlphaReference(Load<f32>(p, 0));
        break;
    case 0x1B:
        manager.SetAlphaFunction(Load<i32>(p, 0));
        break;
    case 0x1C:
        manager.SetTextureMapMode(Load<i32>(p, 0), Load<i32>(p, 4));
        break;
    case 0x1D:
        manager.SetTexCoordScaleU(Load<f32>(p, 0));
        manager.SetTexCoordScaleV(Load<f32>(p, 4));
        break;
    case 0x1E:
        manager.SetTexCoordOffsetU(Load<f32>(p, 0));
        manager.SetTexCoordOffsetV(Load<f32>(p, 4));
        break;
    case 0x1F:
        manager.SetTextureFilter(Load<i32>(p, 0));
        break;
    case 0x20:
        manager.SetDepthRange(Load<f32>(p, 0), Load<f32>(p, 4));
        manager.SetDepthScaleBias(Load<f32>(p, 8), Load<f32>(p, 12));
        break;
    case 0x21:
        state.rangeStart = Load<f32>(p, 0);
        state.rangeEnd = Load<f32>(p, 4);
        ApplyRange(state, manager);
        break;
    case 0x22:
        state.rangeOffset = Load<f32>(p, 0);
        ApplyRange(state, manager);
        break;
    case 0x23:
        manager.SetScreenViewport(Load<f32>(p, 0), Load<f32>(p, 4), Load<f32>(p, 8), Load<f32>(p, 12));
        break;
    case 0x24:
        manager.Draw(Load<i32>(p, 0), Load<i32>(p, 4));
        break;
    case 0x26:
        manager.DrawModel(LoadPointer<Model>(p, 0));
        break;
    case 0x28:
        manager.ApplyDepthOfField(Load<u32>(p, 4) != 0, Load<i32>(p, 8), Load<i32>(p, 12), Load<f32>(p, 0),
                                  Load<f32>(p, 16));
        break;
    case 0x29:
        if (depth < MaxListNesting) RunList(state, manager, LoadPointer<const u8>(p, 0), depth + 1);
        break;
    case 0x2A:
        manager.SetVertexFormat(Load<i32>(p, 0));
        break;
    case 0x2B:
        PushFlags(state, Load<u32>(p, 0));
        break;
    case 0x2C:
        PopFlags(state, manager);
        break;
    case 0x2D: {
        const u32 bits = Load<u32>(p, 0);
        u32& flags = state.stack[state.level].flags;
        flags = Load<u32>(p, 4) != 0 ? (flags | bits) : (flags & ~bits);
        manager.SetStateFlags(flags);
        break;
    }
    case 0x2E:
        manager.SetStencil(Load<i32>(p, 0), Load<i32>(p, 4), Load<i32>(p, 8), Load<i32>(p, 12),
                           static_cast<u8>(Load<u32>(p, 16)), static_cast<u8>(Load<u32>(p, 20)), Load<i32>(p, 24));
        break;
    case 0x30:
        manager.DrawText(LoadPointer<const void>(p, 0));
        break;
    case 0x31:
        manager.SetShaderType(Load<i32>(p, 0));
        break;
    case 0x32:
    case 0x33: {
        u8 block[96];
        std::memcpy(block, p, sizeof block);
        if (op == 0x32)
            manager.SetUnitEffectColors(block);
        else
            manager.SetBgParams(block);
        break;
    }
    case 0x34:
        manager.SetReservedWord(Load<i32>(p, 0));
        break;
    case 0x35:
        manager.BeginDistortion();
        break;
    case 0x36:
        manager.EndDistortion();
        break;
    case 0x37: {
        f32 color[4];
        f32 ratio[4];
        std::memcpy(color, p + 44, sizeof color);
        std::memcpy(ratio, p + 60, sizeof ratio);
        manager.DrawRipple(LoadPointer<Texture>(p, 0), LoadPointer<Texture>(p, 8), Load<i32>(p, 24), Load<i32>(p, 28),
                           Load<i32>(p, 32), Load<i32>(p, 36), color, LoadPointer<Texture>(p, 16), ratio,
                           Load<i32>(p, 40));
        break;
    }
    case 0x38: {
        f32 first[4];
        f32 second[4];
        std::memcpy(first, p, sizeof first);
        std::memcpy(second, p + 16, sizeof second);
        manager.SetRippleParams(first, second);
        break;
    }
    case 0x39: {
        f32 c[4];
        std::memcpy(c, p, sizeof c);
        manager.SetSecondaryColor(c);
        break;
    }
    case 0x3A:
        manager.DrawDunmar(Load<u32>(p, 0), Load<u32>(p, 4) != 0);
        break;
    case 0x3B:
        manager.SetStencilPreset(Load<i32>(p, 0));
        break;
    case 0x3C:
        manager.SetColorWriteMask(static_cast<u8>(Load<u32>(p, 0)));
        break;
    case 0x3D: {
        u8 block[160];
        std::memcpy(block, p, sizeof block);
        manager.SetEffectParameter(block);
        break;
    }
    case 0x3E:
        manager.DrawMovieFrame(LoadPointer<Texture>(p, 0), LoadPointer<Texture>(p, 8));
        break;
    case 0x3F: {
        f32 c[4];
        std::memcpy(c, p, sizeof c);
        manager.DrawBlurredBackground(c);
        break;
    }
    case 0x40: {
        HostDrawFunction function;
        std::memcpy(&function, p, sizeof function);
        manager.DrawHost(function, LoadPointer<void>(p, 8));
        break;
    }
    default:
        break; // 0x01, 0x25, 0x27, 0x2F: nothing to do
    }
}

void RunList(CommandListState& state, GraphicsManager& manager, const u8* record, int depth) {
    for (; record != nullptr; record = NextCommand(record))
        RunCommand(state, manager, record, depth);
}

} // namespace

void ExecuteCommandList(CommandListState& state, GraphicsManager& manager, const u8* firstCommand) {
    // A state its owner did not reset may carry any level; keep indexing inside the stack.
    state.level = std::clamp(state.level, 0, CommandListState::FlagLevels - 1);
    RunList(state, manager, firstCommand, 0);
}

} // namespace Ov::Graphics
