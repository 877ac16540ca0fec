#pragma once
// A palette the map background animates: a copy of a palette blob in a buffer of its own, post-
// processed by type, and a blend towards a second palette. A palette blob is {u32 total length,
// u32 colour-data length, u32 colour-data offset} with packed RGBA colours.
#include "common/Types.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

class ClutResourceProxy {
public:
    static constexpr u32 BufferSize = 1104;

    enum Type : int {
        TypeCopy = 0,
        TypeGrey = 1,
        TypeFiltered = 2,
        TypeWhite = 3,
        TypeGreyAlso = 4,
        TypeBlack = 5,
    };

    ClutResourceProxy() = default;
    ~ClutResourceProxy();
    ClutResourceProxy(const ClutResourceProxy&) = delete;
    ClutResourceProxy& operator=(const ClutResourceProxy&) = delete;

    // Frees the old buffer, takes a new one in `area`; the flags clear.
    void Allocate(Ov::Memory::MemorySpaces area);
    // Palette `index` of the list copied in and post-processed; nothing for an index beyond the
    // list, a null palette or an empty blob. A blob longer than the buffer is cut to it, and
    // only the colours inside both the blob and the buffer are touched.
    void Set(const u8* const* palettes, u32 count, u32 index, int type);
    // Each colour blended towards the colour of the same index in `other` by t.
    void Blend(const u8* other, f32 t);

    const u8* Data() const { return data; }
    u32 ColourCount() const;
    u32 Colour(u32 i) const;
    bool Changed() const { return changed != 0; }
    bool HasBuffer() const { return buffer != nullptr; }
    // The buffer goes; the proxy holds no palette.
    void Release();

private:
    // The colour range of the copied blob that lies inside the buffer.
    bool Colours(u32* offset, u32* count) const;

    u8* buffer = nullptr;
    u8* data = nullptr;
    u8 changed = 0;
    u8 secondFlag = 0;
};

} // namespace Kivo::Framework
