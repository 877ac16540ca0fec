#include "ks/gfx/VertexLayout.h"

namespace ks::gfx {

namespace {

// One form of an attribute group: the flag that selects it and what it appends.
struct Form {
    u64 flag;
    u8 formatType;
    u8 components;
    u8 bytes;
};
struct Group {
    u8 slot;
    u8 count;
    Form forms[4];
};

constexpr u64 bit(u32 n) {
    return u64{1} << n;
}

constexpr Form F32x3(u64 f) { return {f, 0, 3, 12}; }
constexpr Form F32x4(u64 f) { return {f, 0, 4, 16}; }
constexpr Form F16x4(u64 f) { return {f, 1, 4, 8}; }
constexpr Form U8x4(u64 f) { return {f, 2, 4, 4}; }
constexpr Form Unorm8x4(u64 f) { return {f, 3, 4, 4}; }

// Texture coordinates: two or four floats, full or half precision.
constexpr Group texCoord(u8 slot, u64 f2, u64 h2, u64 f4, u64 h4) {
    return {slot, 4, {{f2, 0, 2, 8}, {h2, 1, 2, 4}, {f4, 0, 4, 16}, {h4, 1, 4, 8}}};
}

constexpr Group kGroups[] = {
    {0, 2, {F32x3(0x1), {0x2, 1, 4, 8}}},
    {1, 2, {F32x4(0x10000), F16x4(0x20000)}},
    {2, 2, {F32x4(0x40000000), F16x4(0x80000000)}},
    {5, 3, {F32x3(0x4), F16x4(0x8), U8x4(0x10)}},
    {6, 3, {F32x4(0x40), F16x4(0x80), Unorm8x4(0x20)}},
    {19, 3, {F32x4(bit(35)), F16x4(bit(36)), Unorm8x4(bit(34))}},
    texCoord(7, 0x100, 0x400, 0x200, 0x800),
    texCoord(8, 0x1000, 0x4000, 0x2000, 0x8000),
    {9, 1, {F32x4(bit(37))}},
    {10, 1, {F32x4(bit(38))}},
    {11, 3, {F32x3(0x40000), F16x4(0x80000), U8x4(0x100000)}},
    {12, 3, {F32x3(0x200000), F16x4(0x400000), U8x4(0x800000)}},
    {13, 1, {F32x4(0x1000000)}},
    {14, 1, {F32x4(0x2000000)}},
    {15, 1, {F32x4(0x4000000)}},
    {16, 1, {F32x4(0x8000000)}},
    {17, 2, {F32x4(0x10000000), F16x4(0x20000000)}},
    {18, 1, {{bit(32), 0, 1, 4}}},
};

} // namespace

void MakeVertexLayout(VertexLayout& out, u64 flags) {
    out.flags = flags;
    out.stride = 0;
    out.count = 0;
    for (const Group& g : kGroups) {
        for (u32 i = 0; i < g.count; ++i) {
            const Form& f = g.forms[i];
            if ((flags & f.flag) == 0) continue;
            out.append(f.formatType, f.components, f.bytes, g.slot);
            // The two extra vertex streams carry their byte companions right behind them.
            if (g.slot == 1 || g.slot == 2) out.append(2, 4, 4, static_cast<u8>(g.slot + 2));
            break;
        }
    }
}

void initVertexLayout(VertexLayout& out, u64 flags) {
    out.clear();
    MakeVertexLayout(out, flags);
}

u32 findVertexAttribute(const VertexLayout& layout, u8 kind) {
    for (u32 i = 0; i < layout.count && i < VertexLayout::kMaxAttributes; ++i)
        if (layout.attributes[i].slot == kind) return 0x10000u | layout.attributes[i].offset;
    return 0;
}

} // namespace ks::gfx
