#include "kivo/application/menu/EquipIconParts.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/unit/WeaponArts.h"
#include "kivo/framework/MenuChipTexture.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResourceManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

bool SelectTextureByName(ks::lyt::PaneBase* pane, const char* name) {
    auto* image = dynamic_cast<ks::lyt::ImagePane*>(pane);
    if (image == nullptr || name == nullptr || *name == '\0') return false;
    const i32 registered = FindResourceIdByName(ks::lyt::ResourceManager::getInstance(), name);
    if (registered != -1) {
        MenuImageDrawObject::SetTextureSlot(image, registered, 0);
        return true;
    }
    ks::lyt::RootParam* root = image->getParam() != nullptr ? image->getParam()->getRoot() : nullptr;
    if (root == nullptr) return false;
    for (u32 i = 0; i < root->getAssetCount(0); ++i) {
        ks::lyt::TextureAsset* a = root->getMutableAsset(0, i);
        // The first letter sorts most entries out before the whole name is compared.
        if (a == nullptr || a->name[0] != name[0] || std::strcmp(a->name, name) != 0) continue;
        // An entry no pane showed yet has not been looked for.
        if (a->resolved == 0) ks::lyt::resolveTextureAsset(*a, *root);
        if (a->textureId < 0) return false;
        MenuImageDrawObject::SetTextureSlot(image, a->textureId, 0);
        return true;
    }
    return false;
}

} // namespace Kivo::Framework

namespace Kivo::Application {

using Framework::MenuDrawObject;

namespace {

// Chip the marker takes when it shows instead of the category image.
constexpr u16 MarkerChip = 9;
constexpr u32 MarkerField = 13;
constexpr int MaxSkillLevelRow = 25;

bool Usable(const MenuDrawObject* o) {
    return o != nullptr && !o->IsDummy();
}

MenuDrawObject* Child(MenuDrawObject* under, const char* name) {
    MenuDrawObject* o = Usable(under) ? under->FindChild(name) : nullptr;
    return o != nullptr ? o : &Framework::DummyDrawObject();
}

void ShowTexture(MenuDrawObject* image, const char* name) {
    SetShown(image, true);
    if (Usable(image) && !Framework::SelectTextureByName(image->pane, name))
        (void)FindIconTextureId(name); // logs the missing name once
}

} // namespace

i32 MaxSkillLevel() {
    return g_battleDataManager.Constant(MaxSkillLevelRow);
}

bool IsAtBonusRowLimit(u32 value) {
    return static_cast<i64>(value) >= static_cast<i64>(MaxSkillLevel());
}

void EquipIconParts::SetIconPart(MenuDrawObject* part, IconPartKind kind, u32 id, bool flag) {
    if (!Usable(part)) return;
    if (part != part_) {
        part_ = part;
        icon_ = Child(part, "icon");
        back_ = Child(Child(part, "back_grp"), "icon_back_img");
        level_ = Child(part, "text_skill_lv");
        levelMax_ = Child(part, "text_skill_lv_max");
        grayOut_ = Child(part, "gray_out_filter");
    }
    SetShown(grayOut_, false);
    SetShown(level_, false);
    SetShown(levelMax_, false);
    back_->SetPatternOff(true);
    switch (kind) {
    case IconPartKind::Item:
    case IconPartKind::ItemAlt:
        // The item's own icon, greyed out when the flag asks; nothing more for no item.
        if (id == 0) break;
        ShowTexture(icon_, GetItemIconNameForId(id));
        SetShown(grayOut_, flag);
        break;
    case IconPartKind::Skill: {
        ShowTexture(icon_, GetSkillIconName(id));
        if (!IsLeveledSkillId(id) || unit == nullptr) break;
        const i32 level = static_cast<i32>(GetUnitAbilitySlotLevel(*unit, static_cast<u16>(id)) & 0xFF);
        const i32 max = MaxSkillLevel();
        MenuDrawObject* shown = max > 0 && level >= max ? levelMax_ : level_;
        SetShown(shown, true);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%d", level < 1 ? 1 : level);
        Framework::SetDrawObjectText(shown, digits);
        break;
    }
    case IconPartKind::Spell:
        ShowTexture(icon_, GetSpellIconName(id));
        if (spellMarker != nullptr) SetShown(spellMarker, flag);
        break;
    case IconPartKind::FinishBlow:
        ShowTexture(icon_, GetFinishBlowIconName(id));
        break;
    }
}

void SetBodyCategoryIcon(BodyCategoryIcon& pair, const EquipIconRecord& record) {
    const u16 c = record.category;
    const u32 chip = c == 0 ? 0 : c - 1u;
    ChipRectResult rect;
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(pair.image);
    if (image != nullptr && ApplyChipRect(pair.chipTable, pair.chipCount, chip, pair.flip, rect)) {
        image->rect = {rect.left, rect.top, rect.right, rect.bottom};
        if (rect.sized) {
            image->SetWidth(rect.width);
            image->SetHeight(rect.height);
        }
    }
    pair.chipNumber = c;
    if (image != nullptr) image->chipId = static_cast<i16>(c);
    ShowTexture(pair.image, GetBodyCategoryIconName(c));
    if (record.itemId == 0) {
        SetShown(pair.marker, false);
        return;
    }
    // Custom and individual items have records of their own; every other id (a magic among
    // them) reads its item table row, row 0 past the table.
    const ITEM_ID id = static_cast<ITEM_ID>(record.itemId);
    const DataRow row = record.itemId >= 2000 && record.itemId <= 3999
                            ? GetItemRecord(id)
                            : g_battleDataManager.itemTable().Row(ItemTableRowOf(id));
    const bool marked = row.U8(MarkerField) != 0;
    pair.markerChip = marked ? MarkerChip : 0;
    SetShown(pair.marker, marked);
    SetShown(pair.image, !marked);
}

bool ShowMagicIconPart(EquipIconParts& parts, MenuDrawObject* iconPart, BodyCategoryIcon& category, u32 id) {
    const ITEM_ID item = static_cast<ITEM_ID>(id);
    if (id == 0 || !IsItemCategory34(item)) return false;
    SetShown(iconPart, true);
    parts.SetIconPart(iconPart, IconPartKind::Spell, GetItemIconId(item) & 0xFFFFu, false);
    SetBodyCategoryIcon(category, {GetItemCategory(id), id});
    return true;
}

} // namespace Kivo::Application
