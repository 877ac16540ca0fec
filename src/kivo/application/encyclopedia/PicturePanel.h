#pragma once
// A full-screen picture sequence beside an encyclopedia entry: a group of rows of the main data
// file's group table, each naming a picture of file 700 and up to three animated sprites, shown
// one after the other for their durations and cycling. Pictures come through a cache slot.
#include "common/Types.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/application/encyclopedia/HRTable.h"
#include "kivo/application/texture/MenuDynamicTexture.h"

namespace Ov::Graphics {
class CommandContext;
}
namespace Kivo::Platform {
class CacheSlot;
}

namespace Kivo::Application::HadrelReport {

class PicturePanel {
public:
    static constexpr int MaxGroups = 256;
    static constexpr u32 RowBytes = 24;
    static constexpr u16 PictureFile = 700;

    struct SpriteSlot {
        i32 x = 0;
        i32 y = 0;
        u16 motion = 0;
        u16 active = 0;
        u8 colour[2] = {};
        UnitSpriteAnim anim;
    };

    PicturePanel() = default;
    ~PicturePanel();
    PicturePanel(const PicturePanel&) = delete;
    PicturePanel& operator=(const PicturePanel&) = delete;

    // After the main file's parse: the group table indexed, the sprite data kept and the sprite
    // sheet (a picture block) loaded. The bytes stay the caller's.
    void Setup(const HRTable& groups, const u8* spriteData, u64 spriteSize, u8* sheet, u64 sheetSize);
    void Select(u32 group, bool crossFade);
    // Once a frame; pictures through `slot`.
    void Update(Platform::CacheSlot& slot);
    void Draw(Ov::Graphics::CommandContext& context, Platform::CacheSlot& slot, f32 x, f32 y, u32 colour, f32 scale);
    // Everything emptied (the owner's release).
    void Reset();

    // Row i of the selected group (null outside it).
    const u8* GroupRow(u32 i) const;
    bool HasGroup() const { return group != 0 && group < MaxGroups && groupSizes[group] != 0; }

    HRTable table;
    u32 groupFirst[MaxGroups] = {}; // first table row of each group id (0 = none)
    u16 groupSizes[MaxGroups] = {};
    u32 group = 0;
    i32 frame = -1;
    i32 remaining = 0;
    u32 picture = 0;
    u32 nextPicture = 0;
    u32 fadingPicture = 0;
    MenuDynamicTexture pictureHolder;
    MenuDynamicTexture fadingHolder;
    MenuDynamicTexture sheetHolder;
    u8 ready = 0;
    const u8* spriteData = nullptr;
    u64 spriteSize = 0;
    SpriteSlot sprites[3];

private:
    void StartRow();
};

} // namespace Kivo::Application::HadrelReport
