#include "kivo/platform/ClutSlot.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/texture/ColorFilter.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Platform {

namespace {

constexpr u32 LargeColors = 256;
constexpr u32 SmallColors = 16;

// Base and working palette of every slot, one behind the other.
alignas(16) u32 g_largePalettes[LargeClutSlotCount][2 * LargeColors];
alignas(16) u32 g_smallPalettes[SmallClutSlotCount][2 * SmallColors];

u32 Capacity(int slot) {
    return slot < LargeClutSlotCount ? LargeColors : SmallColors;
}

// The colours a slot's resource holds, never more than the slot's palettes.
u32 ColorCount(const CLUT_SLOT& s) {
    if (s.source == nullptr) return 0;
    return std::min(s.source->byteSize / 4, Capacity(s.slotNumber));
}

void CopyColors(u32* to, const ClutResource& from, u32 capacity) {
    const u32 n = std::min(from.byteSize / 4, capacity);
    if (n != 0 && from.block != nullptr) std::memcpy(to, from.Colors(), n * sizeof(u32));
}

f32 Unit(u32 rgba, int channel) {
    return static_cast<f32>(Application::ColorChannel(rgba, channel)) / 255.0f;
}

u32 Pack(const f32 rgb[3], u32 alphaFrom) {
    u32 out = alphaFrom & 0xFF000000u;
    for (int i = 0; i < 3; ++i)
        out |= static_cast<u32>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f) << (8 * i);
    return out;
}

u32 TowardGrey(u32 c, f32 t) {
    const u32 g = GreyOfColor(c);
    f32 rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = Unit(c, i) + (Unit(g, i) - Unit(c, i)) * t;
    return Pack(rgb, c);
}

u32 Dim(u32 c) {
    const u32 toward = Application::LerpColor(c, GreyOfColor(c), 0.6f);
    static constexpr u32 loss[3] = {10, 30, 10};
    u32 out = c & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const u32 v = Application::ColorChannel(toward, i);
        out |= (v > loss[i] ? v - loss[i] : 0) << (8 * i);
    }
    return out;
}

// Subtract (sign -1) or add (+1) the colour's channels scaled by its alpha and the amount.
u32 AddScaled(u32 c, u32 by, f32 a, f32 sign) {
    const f32 k = Unit(by, 3) * a;
    f32 rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = Unit(c, i) + sign * Unit(by, i) * k;
    return Pack(rgb, c);
}

u32 BlendToward(u32 c, u32 to, f32 a) {
    const f32 k = Unit(to, 3) * a;
    f32 rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = Unit(c, i) + (Unit(to, i) - Unit(c, i)) * k;
    return Pack(rgb, c);
}

} // namespace

void ApplyPaletteCommand(const PaletteCommand& cmd) {
    if (cmd.slot >= ClutSlotCount) return;
    CLUT_SLOT& s = g_clutSlots[cmd.slot];
    const u8 kind = cmd.op >> 2;
    const u8 variant = cmd.op & 3;
    const u32 n = ColorCount(s);
    const f32 a = static_cast<f32>(cmd.amount) / 255.0f;
    const u32 colour = static_cast<u32>(cmd.param);
    const u32* other = reinterpret_cast<const u32*>(static_cast<uintptr_t>(cmd.param));
    u32* work = s.work;
    if (work == nullptr || s.base == nullptr) return;
    switch (kind * 3 + variant) {
    case PaletteReload * 3:
        if (s.source == nullptr) return;
        s.source->used = 1;
        CopyColors(s.base, *s.source, Capacity(cmd.slot));
        for (u32 i = 0; i < n; ++i) {
            if ((s.effects & CLUT_SLOT::EffectDim) != 0) s.base[i] = Dim(s.base[i]);
            if ((s.effects & CLUT_SLOT::EffectFilter) != 0) s.base[i] = Application::ApplyColorFilter(s.base[i]);
            if ((s.effects & CLUT_SLOT::EffectGrey) != 0) s.base[i] = GreyOfColor(s.base[i]);
        }
        return;
    case PaletteCopy * 3:
        std::memcpy(work, s.base, n * sizeof(u32));
        return;
    case PaletteHighlight * 3:
        // Defined on the 256-colour palettes only.
        if (cmd.slot >= LargeClutSlotCount) return;
        for (u32 i = 64; i < 128; ++i)
            work[i] = (work[i] & 0xFF000000u) | 0x00F8F8F8u;
        for (u32 i = 128; i < 192; ++i)
            work[i] = std::min(work[i] >> 24, 64u) << 24 | (work[i] & 0x00FFFFFFu);
        return;
    case PaletteGrey * 3:
        if (a > 0.0f)
            for (u32 i = 0; i < n; ++i)
                work[i] = TowardGrey(work[i], a);
        return;
    case PaletteFilter * 3:
        if (a > 0.0f && s.source != nullptr)
            for (u32 i = 0; i < n; ++i)
                work[i] = Application::LerpColor(work[i], Application::ApplyColorFilter(work[i]), a);
        return;
    case PaletteSubtract * 3 + 1:
    case PaletteSubtract * 3 + 2:
    case PaletteAdd * 3 + 1:
    case PaletteAdd * 3 + 2: {
        if (!(a > 0.0f) || (variant == 2 && other == nullptr)) return;
        const f32 sign = kind == PaletteAdd ? 1.0f : -1.0f;
        for (u32 i = 0; i < n; ++i)
            work[i] = AddScaled(work[i], variant == 1 ? colour : other[i], a, sign);
        return;
    }
    case PaletteBlend * 3 + 1:
    case PaletteBlend * 3 + 2:
        if (!(a > 0.0f) || (variant == 2 && other == nullptr)) return;
        for (u32 i = 0; i < n; ++i)
            work[i] = BlendToward(work[i], variant == 1 ? colour : other[i], a);
        return;
    case PaletteFill * 3 + 1:
        if (a > 0.0f)
            for (u32 i = 0; i < n; ++i)
                work[i] = colour;
        return;
    case PaletteFill * 3 + 2:
        if (a > 0.0f && other != nullptr) std::memcpy(work, other, n * sizeof(u32));
        return;
    default:
        return;
    }
}

namespace {

void Link(CLUT_SLOT& s, u8 owner) {
    s.owner = owner;
    s.prev = nullptr;
    s.next = g_clutOwnerLists[owner];
    if (s.next != nullptr) s.next->prev = &s;
    g_clutOwnerLists[owner] = &s;
}

} // namespace

const u32* ClutResource::Colors() const {
    return reinterpret_cast<const u32*>(block + colorOffset);
}

u32 GreyOfColor(u32 rgba) {
    const u32 sum = Application::ColorChannel(rgba, 0) + Application::ColorChannel(rgba, 1) +
                    Application::ColorChannel(rgba, 2);
    const u32 g = static_cast<u32>(static_cast<f32>(sum) * 0.33333334f);
    return (rgba & 0xFF000000u) | g | g << 8 | g << 16;
}

void InitClutSlots() {
    for (CLUT_SLOT*& head : g_clutOwnerLists)
        head = nullptr;
    for (int i = 0; i < ClutSlotCount; ++i) {
        CLUT_SLOT& s = g_clutSlots[i];
        u32* block = i < LargeClutSlotCount ? g_largePalettes[i] : g_smallPalettes[i - LargeClutSlotCount];
        s.base = block;
        s.work = block + Capacity(i);
        s.slotNumber = static_cast<u8>(i);
        s.effects = 0;
    }
}

void ResetClutSlots() {
    for (int i = 0; i < ClutSlotCount; ++i) {
        CLUT_SLOT& s = g_clutSlots[i];
        s = CLUT_SLOT{};
    }
    for (CLUT_SLOT*& head : g_clutOwnerLists)
        head = nullptr;
    for (PaletteCommand& c : g_paletteCommands.commands)
        c = PaletteCommand{};
    g_paletteCommands.count = 0;
    g_paletteCommands.refusedCount = 0;
    holdPalettes = 0;
    InitClutSlots();
}

bool SetClutPalette(i16 slot, ClutResource* resource) {
    if (resource == nullptr || slot < 0 || slot >= ClutSlotCount) return false;
    CLUT_SLOT& s = g_clutSlots[slot];
    if ((s.flags & CLUT_SLOT::FlagFree) != 0 || s.base == nullptr) return false;
    s.source = resource;
    s.blockCount = resource->byteSize / 32;
    CopyColors(s.base, *resource, Capacity(slot));
    s.effects = 0;
    s.flags |= CLUT_SLOT::FlagSet;
    if (holdPalettes == 0) (void)QueuePaletteCommand(slot, PaletteReload, 0, 0);
    return true;
}

i32 FindFreeSmallClutSlot() {
    for (int i = 0; i < SmallClutSlotCount; ++i)
        if ((g_clutSlots[LargeClutSlotCount + i].flags & CLUT_SLOT::FlagFree) != 0) return i;
    return -1;
}

i16 AcquireClutSlot(u8 owner, ClutResource* resource, i32 kind) {
    if (owner >= ClutOwnerCount) return -1;
    int slot = -1;
    if (kind == 0) {
        for (int i = 0; i < LargeClutSlotCount && slot < 0; ++i)
            if ((g_clutSlots[i].flags & CLUT_SLOT::FlagFree) != 0) slot = i;
    } else if (kind == 1) {
        const i32 position = FindFreeSmallClutSlot();
        if (position >= 0) slot = LargeClutSlotCount + position;
    }
    if (slot < 0) return -1;
    CLUT_SLOT& s = g_clutSlots[slot];
    s.flags &= static_cast<u8>(~CLUT_SLOT::FlagFree);
    Link(s, owner);
    if (resource != nullptr && s.base != nullptr) {
        s.source = resource;
        s.blockCount = resource->byteSize / 32;
        CopyColors(s.work, *resource, Capacity(slot));
        CopyColors(s.base, *resource, Capacity(slot));
        resource->used = 1;
    }
    return static_cast<i16>(slot);
}

void ReleaseClutSlot(int slot) {
    if (slot < 0 || slot >= ClutSlotCount) return;
    CLUT_SLOT& s = g_clutSlots[slot];
    if ((s.flags & CLUT_SLOT::FlagFree) != 0) return;
    if (s.prev != nullptr)
        s.prev->next = s.next;
    else if (s.owner < ClutOwnerCount && g_clutOwnerLists[s.owner] == &s)
        g_clutOwnerLists[s.owner] = s.next;
    if (s.next != nullptr) s.next->prev = s.prev;
    s.prev = s.next = nullptr;
    s.owner = 255;
    s.source = nullptr;
    s.flags = CLUT_SLOT::FlagFree;
}

void BindClutSlot(Ov::Graphics::CommandContext& context, int slot) {
    if (slot < 0 || slot >= ClutSlotCount) return;
    CLUT_SLOT& s = g_clutSlots[slot];
    if ((s.flags & CLUT_SLOT::FlagCopied) == 0) {
        if (holdPalettes == 0) (void)QueuePaletteCommand(s.slotNumber, PaletteCopy, 0, 255);
        s.flags |= CLUT_SLOT::FlagCopied;
    }
    context.SetUniformData(s.work, static_cast<i32>(s.blockCount * 8));
}

bool QueuePaletteCommand(const PaletteCommand& command) {
    PaletteCommandQueue& q = g_paletteCommands;
    if (q.count >= PaletteCommandQueue::Capacity) {
        ++q.refusedCount;
        return false;
    }
    q.commands[q.count++] = command;
    return true;
}

bool QueuePaletteCommand(int slot, u8 kind, u8 variant, u8 amount, u64 param) {
    if (slot < 0 || slot >= ClutSlotCount) return false;
    return QueuePaletteCommand({param, amount, static_cast<u8>(kind * 4 + variant), static_cast<u16>(slot)});
}

void BeginPaletteFrame() {
    holdPalettes = 0;
    PaletteCommandQueue& q = g_paletteCommands;
    for (u32 i = 0; i < q.count; ++i) {
        const PaletteCommand& c = q.commands[i];
        if (c.slot >= ClutSlotCount) continue;
        u8& flags = g_clutSlots[c.slot].flags;
        flags &= static_cast<u8>(~CLUT_SLOT::FlagSet);
        if ((c.op >> 2) != PaletteCopy) flags &= static_cast<u8>(~CLUT_SLOT::FlagCopied);
    }
    q.count = 0;
}

void ApplyPaletteCommands() {
    PaletteCommandQueue& q = g_paletteCommands;
    std::sort(q.commands, q.commands + q.count,
              [](const PaletteCommand& a, const PaletteCommand& b) { return a.SortKey() < b.SortKey(); });
    for (u32 i = 0; i < q.count; ++i)
        ApplyPaletteCommand(q.commands[i]);
}

void HoldPaletteFrame() {
    holdPalettes = 1;
}

} // namespace Kivo::Platform
