#include "kivo/application/hud/STATUS_ICON_STRIP.h"

#include <algorithm>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/hud/BattleMenuHelpers.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

namespace {

constexpr u32 StatusRows = 89;
// Status-table columns of the strip.
// The sort byte is the display priority as well: 0 never shows the status.
constexpr u32 StatusSortByte = 114;
constexpr u32 StatusIconByte = 115;
// Item copy of the layout engine that takes the template's look into a list item.
constexpr u32 IconCopyMode = 0xDD;
constexpr u8 EmptySecondSlotCategory = 22;
constexpr u16 SkillLevitate = 185, SkillFloat = 186;
constexpr int StatusFlying = 27, StatusSwimming = 28, StatusSinking = 29;
constexpr u32 ListEdgeFlag = 0x200;

TraitIconRows g_rows;

bool HasSkill(const UNIT_PARAM& unit, u16 id) {
    for (int i = 0; i < 4; ++i)
        if (unit.abilities.slots[i].id == id) return true;
    return false;
}

void SetStripShown(Kivo::Framework::MenuListDrawObject* strip, Kivo::Framework::MenuListTable* list, bool shown) {
    if (list != nullptr && list->listWindow != nullptr) {
        Kivo::Framework::MenuWindow::SetEnable(list->listWindow, shown);
        if (!shown) list->listWindow->flags &= ~ListEdgeFlag;
    }
    if (strip != nullptr) strip->SetVisible(shown, true);
}

} // namespace

bool TRAIT_ICON_LIST::Add(u8 icon, u8 variant, i32 source) {
    if (icon == 0 || count >= Capacity) return false;
    for (int i = 0; i < count; ++i)
        if (entries[i].icon == icon && entries[i].variant == variant) return false;
    entries[count++] = Entry{icon, variant, source};
    return true;
}

bool TRAIT_ICON_LIST::Contains(u8 icon) const {
    for (int i = 0; i < count; ++i)
        if (entries[i].icon == icon) return true;
    return false;
}

void TRAIT_ICON_LIST::SortBySource() {
    std::stable_sort(entries, entries + count,
                     [](const Entry& a, const Entry& b) { return (a.source & 0xFFFF) < (b.source & 0xFFFF); });
}

void SetTraitIconRows(const TraitIconRows& rows) {
    g_rows = rows;
}

TRAIT_ICON_LIST CollectEquipEffectIcons(const u16 equipment[7]) {
    TRAIT_ICON_LIST list;
    if (g_rows.itemEffect == nullptr || g_rows.effectIcon == nullptr) return list;
    for (int i = 0; i < 7; ++i) {
        if (equipment[i] == 0) continue;
        const u16 effect = g_rows.itemEffect(equipment[i]);
        if (effect == 0) continue;
        u8 icon = 0, variant = 0;
        g_rows.effectIcon(effect, &icon, &variant);
        list.Add(icon, variant, effect);
    }
    return list;
}

bool HasEquipWithProperty(const u16 equipment[7], int property) {
    if (g_rows.itemMovementProperty == nullptr) return false;
    for (int i = 0; i < 7; ++i)
        if (equipment[i] != 0 && g_rows.itemMovementProperty(equipment[i]) == property) return true;
    return false;
}

TRAIT_ICON_LIST BuildTraitIconList(const UNIT_PARAM* unit) {
    TRAIT_ICON_LIST list;
    if (unit == nullptr) return list;
    const u16* equipment = unit->equipment.itemIds;
    list = CollectEquipEffectIcons(equipment);
    // Bare hands: neither of the first two items is a weapon (category 22 in the second slot
    // counts as empty).
    if (g_rows.itemIsWeapon != nullptr && g_rows.bareHandEffect != nullptr && g_rows.effectIcon != nullptr) {
        const bool firstArmed = equipment[0] != 0 && g_rows.itemIsWeapon(equipment[0]);
        const bool secondEmpty = equipment[1] == 0 || (g_rows.itemCategory != nullptr &&
                                                       g_rows.itemCategory(equipment[1]) == EmptySecondSlotCategory);
        const bool secondArmed = !secondEmpty && g_rows.itemIsWeapon(equipment[1]);
        if (!firstArmed && !secondArmed) {
            const u16 effect = g_rows.bareHandEffect(*unit);
            if (effect != 0) {
                u8 icon = 0, variant = 0;
                g_rows.effectIcon(effect, &icon, &variant);
                list.Add(icon, variant, effect);
            }
        }
    }
    list.SortBySource();
    if (g_rows.classMovementType == nullptr || g_rows.movementIcon == nullptr) return list;
    u8 m = g_rows.classMovementType(*unit);
    if (unit->HasStatusBit(StatusFlying) || HasEquipWithProperty(equipment, 9)) {
        m = 9;
    } else if (HasSkill(*unit, SkillFloat)) {
        m = 8;
    } else if (HasSkill(*unit, SkillLevitate)) {
        m = 7;
    }
    if (unit->HasStatusBit(StatusSinking) || HasEquipWithProperty(equipment, 10)) {
        m = 10;
    } else if (unit->HasStatusBit(StatusSwimming)) {
        m = 7;
    }
    u8 icon = 0, variant = 0;
    g_rows.movementIcon(m, &icon, &variant);
    const i32 source = m == 8 ? SkillFloat : m == 7 ? SkillLevitate : static_cast<i32>(m) * 65536;
    list.Add(icon, variant, source);
    return list;
}

int CollectStatusIcons(const UNIT_PARAM& unit, u8* out) {
    const DataTable table = g_battleDataManager.statusTable();
    struct Item {
        u8 status, sort;
    } items[StatusRows];
    int n = 0;
    for (u32 s = 0; s < StatusRows; ++s) {
        if (!unit.HasStatusBit(s)) continue;
        const u8 priority = table.Row(s).U8(StatusSortByte);
        if (priority == 0) continue;
        items[n++] = Item{static_cast<u8>(s), priority};
    }
    std::stable_sort(items, items + n, [](const Item& a, const Item& b) { return a.sort < b.sort; });
    for (int i = 0; i < n; ++i)
        out[i] = table.Row(items[i].status).U8(StatusIconByte);
    return n;
}

void STATUS_ICON_STRIP::Init(Kivo::Framework::MenuDrawObject* stripObject, Kivo::Framework::MenuDrawObject* icon,
                             int hostMode) {
    strip = dynamic_cast<Kivo::Framework::MenuListDrawObject*>(stripObject);
    list = strip != nullptr ? strip->table : nullptr;
    iconTemplate = icon;
    if (list != nullptr) list->flags = (list->flags & ~1u) | 0x100000u;
    count = 0;
    visibleCount = list != nullptr ? list->columnCount : 0;
    if (hostMode != 0 && hostMode != 2) {
        shared[0] = shared[1] = nullptr;
        Hide();
    }
    waitCounter = fadeCounter = 0;
}

u16 STATUS_ICON_STRIP::ItemWidth() const {
    return list != nullptr ? list->itemWidth : 0;
}

void STATUS_ICON_STRIP::Hide() {
    SetStripShown(strip, list, false);
}

void STATUS_ICON_STRIP::ApplyAlpha() {
    if (strip != nullptr) strip->SetAlpha(static_cast<u8>(alpha > 255 ? 255 : alpha));
}

void STATUS_ICON_STRIP::Build(const UNIT_PARAM* unit, int type) {
    if (unit == nullptr) {
        Hide();
        return;
    }
    if (list != nullptr && list->listWindow != nullptr) list->listWindow->flags &= ~ListEdgeFlag;
    const TRAIT_ICON_LIST traits = BuildTraitIconList(unit);
    count = 0;
    for (int i = 0; i < traits.count; ++i)
        icons[count++] = traits.entries[i].icon;
    if (type != 1) {
        u8 statuses[StatusRows];
        const int n = CollectStatusIcons(*unit, statuses);
        for (int i = 0; i < n && count < MaxIcons; ++i)
            if (!traits.Contains(statuses[i])) icons[count++] = statuses[i];
    }
    const i32 items = count == 0 ? 1 : count;
    if (list != nullptr) {
        list->columnCount = static_cast<i16>(items);
        list->SetItemCount(items);
    }
    scrollLength = static_cast<u64>(items) * ItemWidth();
    scrolled = 0;
    waitCounter = 0;
    alpha = 255;
    if (strip != nullptr) {
        strip->ResetPosition(false);
        strip->SetWidth(static_cast<f32>(scrollLength + ItemWidth()));
    }
    ApplyAlpha();
    // Each icon goes through the template into its own list item.
    for (int i = 0; i < count && iconTemplate != nullptr; ++i) {
        if (auto* image = dynamic_cast<Kivo::Framework::MenuImageDrawObject*>(iconTemplate))
            image->SetTextureId(FindIconTextureId(MakeStatusIconNameS(icons[i])));
        iconTemplate->SetVisible(true, true);
        if (strip != nullptr) strip->CopyItemChildFromTemplate(i, IconCopyMode);
    }
    state = Still;
    if (list != nullptr) list->ClearScroll();
    if (type != 4 && count > visibleCount) state = Scrolling;
    if (count > 0) {
        SetStripShown(strip, list, true);
        if (count > visibleCount && list != nullptr && list->listWindow != nullptr)
            list->listWindow->flags |= ListEdgeFlag;
    } else {
        SetStripShown(strip, list, false);
    }
}

void STATUS_ICON_STRIP::Step() {
    if (state == Scrolling) {
        if (waitCounter < WaitFrames) {
            ++waitCounter;
        } else if (scrolled < scrollLength) {
            ++scrolled;
            if (strip != nullptr) strip->Move(true, -1.0f, 0.0f);
        } else {
            waitCounter = 0;
            state = FadingOut;
        }
        alpha = alpha <= 254 ? (alpha + 8 > 255 ? 255 : alpha + 8) : 255;
        ApplyAlpha();
    } else if (state == FadingOut) {
        ++fadeCounter;
        if (fadeCounter >= FadeFrames) {
            if (strip != nullptr) strip->ResetPosition(true);
            state = Scrolling;
            alpha = 0;
            waitCounter = fadeCounter = 0;
            scrolled = 0;
        } else {
            alpha = 255u - static_cast<u32>(fadeCounter) * 255u / FadeFrames;
        }
        ApplyAlpha();
    }
}

} // namespace Kivo::Application
