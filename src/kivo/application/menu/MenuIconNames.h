#pragma once
// Icon texture names of the menus, built from the object's icon number. Every name is
// formatted into one shared buffer that the next call overwrites: use it at once.
#include "common/Types.h"

namespace Kivo::Framework {
struct MenuSpriteRect;
}

namespace Kivo::Application {

const char* GetSpellIconName(u32 spellId);
const char* GetFinishBlowIconName(u32 finishBlowId);
const char* GetSkillIconName(u32 skillId);
// "com_icon_%04d_00" of the icon table row's icon number ("..._sqr" with its square flag); the
// argument itself when there is no icon table or the row is outside it.
const char* GetIconPartsName(u32 iconRow);
// "body_category_%04d_00" of category - 1 (0 for category 0).
const char* GetBodyCategoryIconName(u16 category);
// "item_icon_%04d_%02d" of the item's icon number and variant.
const char* GetItemIconNameForId(u32 itemId);
// "com_parts00_select_icon_%04d_00": 0 selected, 1 not.
const char* GetSelectIconName(bool selected);

// The texture id of an icon name in the layout resources; -1, the empty chip, when the name is
// not among the loaded textures (one log line per missing name).
i32 FindIconTextureId(const char* name);

// The menu data's icon table: rows of {u16 icon number, u8 square flag, one spare byte}.
struct MenuIconTable {
    static constexpr u32 RowSize = 4;
    const u8* rows = nullptr;
    u32 count = 0;
    u32 stride = RowSize;
};
// Filled when the menu data is read; empty until then.
inline MenuIconTable g_menuIconTable;

// The item's category 0-6: 4 for individual items (3000-3999) and the items of the game data's
// special-item list; otherwise byte 116 of its data row, where 7 and above count as 0.
u8 GetItemCategory(u32 itemId);
// The id is listed in the special-item list (none without that table).
bool IsSpecialItem(u32 itemId);
// The item-table row of a custom item: 627 + (id - 2000) / 5; `defaultRow` outside 2000-2999.
i32 GetCustomItemRow(u32 itemId, i32 defaultRow);

// One entry of an image's chip table: u16 x, u16 y, u32 width (bits 0-11) and height (bits
// 12-23) with the attribute in its top byte.
struct ChipRectResult {
    u16 left = 0, top = 0, right = 0, bottom = 0;
    u8 attribute = 0;
    bool sized = false; // flip bit 3: the larger edges give the width and height
    f32 width = 0, height = 0;
};
inline constexpr u8 ChipFlipH = 0x1, ChipFlipV = 0x2, ChipSizeDriven = 0x8;
// The rectangle of chip `index` of an 8-byte-entry table of `count` entries with the flips
// applied; false (nothing written) for an index outside the table.
bool ApplyChipRect(const u8* chipTable, u32 count, u32 index, u8 flipFlags, ChipRectResult& out);

} // namespace Kivo::Application
