#include "kivo/application/menu/MenuIconNames.h"

#include <cstdio>
#include <utility>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ResourceManager.h"
#include "nn/diag/Log.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {

constexpr u32 CategoryField = 116;
constexpr u8 CategoryCount = 7;
constexpr u32 CustomRowBase = 627;
// Items of the game data's special-item list count as category 4, as the individual items do.
constexpr u8 IndividualCategory = 4;

template <class... A> const char* Format(const char* form, A... args) {
    u64 size = 0;
    char* out = GetIconNameBuffer(&size);
    std::snprintf(out, size, form, args...);
    return out;
}

// Name hashes of the missing icons already logged; a full table stops logging new ones.
constexpr u32 MissingCapacity = 256;
u32 g_missing[MissingCapacity];
u32 g_missingCount = 0;

u32 NameHash(const char* s) {
    u32 h = 2166136261u;
    for (; *s != '\0'; ++s)
        h = (h ^ static_cast<u8>(*s)) * 16777619u;
    return h;
}

} // namespace

i32 FindIconTextureId(const char* name) {
    if (name == nullptr) return -1;
    const i32 id = Framework::FindResourceIdByName(ks::lyt::ResourceManager::getInstance(), name);
    if (id != -1) return id;
    const u32 h = NameHash(name);
    for (u32 i = 0; i < g_missingCount; ++i)
        if (g_missing[i] == h) return -1;
    if (g_missingCount < MissingCapacity) {
        g_missing[g_missingCount++] = h;
        nn::diag::LogVerbose(1, "menu: no icon texture \"%s\"; the empty chip is shown", name);
    }
    return -1;
}

const char* GetSpellIconName(u32 id) {
    return Format("icon_spell_%04d", static_cast<int>(id));
}

const char* GetFinishBlowIconName(u32 id) {
    return Format("icon_finishblow_%04d", static_cast<int>(id));
}

const char* GetSkillIconName(u32 id) {
    return Format("icon_skill_%04d", static_cast<int>(id));
}

const char* GetIconPartsName(u32 row) {
    const MenuIconTable& t = g_menuIconTable;
    if (t.rows == nullptr || row >= t.count) return Format("com_icon_%04d_00", static_cast<int>(row));
    const u8* r = t.rows + static_cast<u64>(row) * t.stride;
    const int icon = t.stride >= 2 ? ks::util::loadLE16(r) : 0;
    return t.stride >= 3 && r[2] != 0 ? Format("com_icon_%04d_00_sqr", icon) : Format("com_icon_%04d_00", icon);
}

const char* GetBodyCategoryIconName(u16 category) {
    return Format("body_category_%04d_00", category == 0 ? 0 : category - 1);
}

const char* GetItemIconNameForId(u32 itemId) {
    const u32 icon = GetItemIconId(static_cast<ITEM_ID>(itemId));
    const u16 pair[2] = {static_cast<u16>(icon & 0xFFFF), static_cast<u16>(icon >> 16)};
    return GetItemIconName(pair);
}

const char* GetSelectIconName(bool selected) {
    return Format("com_parts00_select_icon_%04d_00", selected ? 0 : 1);
}

bool IsSpecialItem(u32 itemId) {
    const DataTable t = g_battleDataManager.Table(GameDataWord::specialItemTable);
    if (itemId == 0 || !t.RowsInside()) return false;
    for (i32 i = 0; i < t.Count(); ++i)
        if (t.Row(i).U16(0) == itemId) return true;
    return false;
}

u8 GetItemCategory(u32 itemId) {
    if ((itemId >= 3000 && itemId <= 3999) || IsSpecialItem(itemId)) return IndividualCategory;
    const u8 c = GetItemRecord(static_cast<ITEM_ID>(itemId)).U8(CategoryField);
    return c >= CategoryCount ? 0 : c;
}

i32 GetCustomItemRow(u32 itemId, i32 defaultRow) {
    if (itemId < 2000 || itemId > 2999) return defaultRow;
    return static_cast<i32>(CustomRowBase + (itemId - 2000) / 5);
}

bool ApplyChipRect(const u8* table, u32 count, u32 index, u8 flip, ChipRectResult& out) {
    if (table == nullptr || index >= count) return false;
    const u8* e = table + static_cast<u64>(index) * 8;
    const u16 x = ks::util::loadLE16(e), y = ks::util::loadLE16(e + 2);
    const u32 packed = ks::util::loadLE32(e + 4);
    out.left = x;
    out.top = y;
    out.right = static_cast<u16>(x + (packed & 0xFFF));
    out.bottom = static_cast<u16>(y + ((packed >> 12) & 0xFFF));
    if ((flip & ChipFlipH) != 0) std::swap(out.left, out.right);
    if ((flip & ChipFlipV) != 0) std::swap(out.top, out.bottom);
    out.attribute = e[7];
    out.sized = (flip & ChipSizeDriven) != 0;
    if (out.sized) {
        out.width = static_cast<f32>(out.left > out.right ? out.left : out.right);
        out.height = static_cast<f32>(out.top > out.bottom ? out.top : out.bottom);
    }
    return true;
}

} // namespace Kivo::Application
