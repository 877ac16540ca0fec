#pragma once
// Rotating texture bank B of the game main: menu unit pictures decoded into two halves of
// drawing entries that flip once per main-mode update, so an entry's decoded bytes stay
// untouched for the frame after the one that used them. The unit sprites' slots are the
// unit-graphic table's (UnitGraphicTable.h).
#include "common/Types.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

// What the menu layer's unit picture part hands in: the picture number, a flag byte (bits 5-6:
// greyed), an alpha, a second alpha byte and a colour word.
struct MenuUnitPictureDraw {
    i16 picture = 0;
    u8 flags = 0;
    u8 alpha = 255;
    u8 alpha2 = 255;
    u32 color = 0xFFFFFFFF;
};

// Draw-state switches of a greyed and a sepia picture.
inline constexpr i32 PictureStateGreyed = 1024;
inline constexpr i32 PictureStateSepia = 512;

// A decoded picture's first palette converted in place: the sepia filter, then grey.
void ConvertPicturePalette(MenuDynamicTexture& holder, bool sepia, bool greyed);

struct RotatingTextureBankB {
    static constexpr int IndexCount = 105;
    static constexpr u64 PictureBlockSize = 0x28000;  // one compressed picture of the store
    static constexpr u64 PictureBufferSize = 0x48000; // one decoded picture

    struct IndexEntry {
        i16 picture = 0;
        u32 storedSize = 0;
    };
    struct DrawEntry {
        u8 inUse = 0;
        i16 picture = 0;
        u8 greyed = 0;
        u8 sepia = 0;
        MenuDynamicTexture holder;
    };

    // The picture buffer of drawing entry `k` (0 or 1) of half `half`; null without buffers.
    u8* PictureBuffer(int half, int k) const;

    // The menu unit picture draw: finds the picture in the index, decodes it into a drawing
    // entry of the current half (or reuses the entry that holds it with the same flags), uploads
    // its palette into the frame's memory, records the state switches and the texture binding,
    // and scales the draw object's alpha and colour. `sepiaValue` is the game-wide sepia value
    // (1.0 means sepia). False when nothing is to be drawn. The quad over the part's rectangle is
    // the menu layer's to record.
    bool DrawMenuUnitPicture(MenuUnitPictureDraw& object, u8 windowAlpha, f32 sepiaValue,
                             Ov::Graphics::CommandContext& context);

    void Flip() {
        currentHalf ^= 1;
        for (int i = 0; i < 2; ++i)
            entries[currentHalf * 2 + i].inUse = 0;
    }
    void Release() {
        for (DrawEntry& e : entries)
            e.holder.Release();
    }

    IndexEntry index[IndexCount];
    u8* pictures = nullptr; // IndexCount blocks of PictureBlockSize
    DrawEntry entries[4];   // half 0: 0-1, half 1: 2-3
    u8* halfBuffers[2] = {}; // per half two picture buffers of PictureBufferSize
    u8 toggle = 0;
    u8 currentHalf = 0;
};

} // namespace Kivo::Application
