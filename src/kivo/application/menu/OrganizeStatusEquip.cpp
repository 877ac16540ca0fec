#include "kivo/application/menu/OrganizeStatusEquip.h"

#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/EquipIconParts.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;

constexpr u8 ListPriority = 89;
constexpr i32 SeOptimizeArms = 12, SeOptimizeOther = 13, SeRemove = 14;
constexpr u32 EquipRowMask = 0x2AF;
constexpr int ArmsRows[10] = {0, 2, 1, 3, -1, 4, -1, 5, -1, 6};
constexpr u8 TwoHandedByte = 13;

constexpr EquipSlotStyle SlotStyles[7] = {
    {0, 1, 4023}, {1, 2, 4024}, {5, 6, 4025}, {2, 3, 4025}, {6, 7, 4025}, {3, 4, 4025}, {4, 5, 4026},
};
constexpr u16 EmptyHelp[5] = {0, 4072, 4074, 4073, 4075};

using Panes = OrganizeStatusEquipBase::Panes;
constexpr Panes ArmsPanes{6,           0x96FF1EF4u, 0x2A09C54Bu, 0x4415C49Cu, 0xC4293B5Du, 0xEB89142Cu,
                          0x982496C6u, 0x5D206AE7u, 0x2A275A71u, 0xB443CFD2u, 0xC344FF44u};
constexpr Panes ItemPanes{7,           0xDD320A1Cu, 0x443B5BA6u, 0x865B326Au, 0x333C6B30u,
                          0xECE4D035u, 0,           0xAD58FE93u, 0xDA5FCE05u};
constexpr Panes SkillPanes{9,           0xF61F59DFu, 0x6F160865u, 0xE84733BDu, 0x181138F3u, 0x9BE3E0A3u, 0,
                           0x8675AD50u, 0xF1729DC6u, 0,           0,           0x687BCC7Cu, 0x1F7CFCEAu};
constexpr Panes MagicPanes{8,           0xEF04689Eu, 0x760D3924u, 0xF631C6E5u, 0x010A09B2u,
                           0x05877500u, 0,           0x9F6E9C11u, 0xE869AC87u};
constexpr Panes FinisherPanes{10,          0xA74C5685u, 0x3E45073Fu, 0x0892DAA3u, 0x4E4B9F75u,
                              0x72804596u, 0x2CA66B65u, 0xD02F0AD6u, 0xF9208B89u};

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr && !o->IsDummy()) {
        o->SetVisible(shown, true);
    }
}

const ARMY_UNIT_SLOT* RosterEntryOf(const UNIT_PARAM* unit) {
    if (unit == nullptr || unit->rosterIndex < 0 || unit->rosterIndex >= 105) {
        return nullptr;
    }
    const ARMY_UNIT_SLOT& e = g_army.roster[unit->rosterIndex];
    return e.inUse != 0 ? &e : nullptr;
}

bool FinisherSeen(const UNIT_PARAM*, u16) {
    return true;
}

} // namespace

bool GetEquipSlotStyle(int slot, bool twoHandedMain, EquipSlotStyle* out) {
    if (slot == 0 && twoHandedMain) {
        if (out != nullptr) {
            *out = {0, 9, 0};
        }
        return true;
    }
    if (slot < 0 || slot >= 7) {
        return false;
    }
    if (out != nullptr) {
        *out = SlotStyles[slot];
    }
    return true;
}

i32 ArmsCategoryValue(int row, bool twoHandedMain) {
    const int slot = ArmsRowSlot(row);
    EquipSlotStyle style;
    if (slot < 0 || (slot == 1 && twoHandedMain) || !GetEquipSlotStyle(slot, twoHandedMain, &style)) {
        return 0;
    }
    return style.frameValue;
}

int ArmsRowSlot(int row) {
    return row >= 0 && row < 10 ? ArmsRows[row] : -1;
}

int ArmsSlotRow(int slot) {
    for (int r = 0; r < 10; ++r) {
        if (ArmsRows[r] == slot) {
            return r;
        }
    }
    return -1;
}

bool IsArmsEquipRow(int row) {
    return row >= 0 && row <= 9 && ((EquipRowMask >> row) & 1u) != 0;
}

int EquipKindEntryCount(EquipKind kind) {
    switch (kind) {
    case EquipKind::Arms:
        return 7;
    case EquipKind::Finisher:
        return 8;
    default:
        return 4;
    }
}

u16 GetUnitEquipEntryId(const UNIT_PARAM* unit, EquipKind kind, u8 index) {
    if (unit == nullptr || index >= EquipKindEntryCount(kind)) {
        return 0;
    }
    switch (kind) {
    case EquipKind::Arms:
        return unit->equipment.itemIds[index];
    case EquipKind::Item:
        return unit->linkedIds[index];
    case EquipKind::Skill:
        return unit->abilities.slots[index].id;
    case EquipKind::Magic:
        return unit->setSpells[index];
    case EquipKind::Finisher:
        return unit->heldArts[index] > 0 ? static_cast<u16>(unit->heldArts[index]) : 0;
    }
    return 0;
}

OrganizeStatusEquipArms::OrganizeStatusEquipArms() {
    kind = EquipKind::Arms;
    panes = &ArmsPanes;
}
OrganizeStatusEquipItem::OrganizeStatusEquipItem() {
    kind = EquipKind::Item;
    panes = &ItemPanes;
}
OrganizeStatusEquipSkill::OrganizeStatusEquipSkill() {
    kind = EquipKind::Skill;
    panes = &SkillPanes;
}
OrganizeStatusEquipMagic::OrganizeStatusEquipMagic() {
    kind = EquipKind::Magic;
    panes = &MagicPanes;
}
OrganizeStatusEquipFinisher::OrganizeStatusEquipFinisher() {
    kind = EquipKind::Finisher;
    panes = &FinisherPanes;
}

Framework::MenuDrawObject* OrganizeStatusEquipBase::RowChild(int row, u32 hash) const {
    if (listObject == nullptr || hash == 0 || row < 0 || row >= listObject->GetItemCount()) {
        return nullptr;
    }
    return listObject->FindItemChildObject(drawObjects, static_cast<u32>(row), hash);
}

void OrganizeStatusEquipBase::BindPanes() {
    static constexpr i32 PanelOf[5] = {1, 2, 4, 3, 5};
    panelNumber = PanelOf[static_cast<int>(kind)];
    PrepareUnitDetailPart(this, panes->part, ListPriority);
    listObject = dynamic_cast<Framework::MenuListDrawObject*>(FindDrawObject(panes->list));
    itemButtonHash = panes->button;
    listButton = FindDrawObject(panes->listButton);
    highlightFrame = FindDrawObject(panes->highlight);
    selectedMark = FindDrawObject(panes->selectedMark);
    SetListTable(listObject != nullptr ? listObject->table : nullptr);
    if (listTable == nullptr) {
        nn::diag::LogVerbose(1, "kivo: status list %d: has no list pane; it shows nothing", int(panelNumber));
        return;
    }
    listTable->SetItemCount(listObject->GetItemCount());
    // The cursor shows except in the sortie views.
    const u8 mode = GetUnitListMode();
    if (mode != 2 && mode != 3) {
        listTable->flags |= Framework::ListFlag::Sounds;
    }
    if (panes->origin != 0) {
        Framework::MenuDrawObject* origin = FindDrawObject(panes->origin);
        if (origin != nullptr && !origin->IsDummy()) {
            const Framework::MenuVec2 p = origin->GetLocalPosition();
            listTable->SetItemOffsets(static_cast<i16>(-p.x), static_cast<i16>(-p.y));
        }
    }
    if (kind == EquipKind::Arms) {
        // The separator rows take neither the cursor nor the pointer.
        for (int row : {4, 6, 8}) {
            if (row >= listObject->GetItemCount()) {
                continue;
            }
            Show(RowChild(row, panes->button), false);
        }
        listObject->CancelItemHover(panes->button);
    }
}

u64 OrganizeStatusEquipBase::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        BindPanes();
        OnCreateBase();
        return 0;
    }
    return OrganizeStatusListBase::Procedure(msg);
}

bool OrganizeStatusEquipBase::IsValidIndex(int row) const {
    if (kind == EquipKind::Arms) {
        return IsArmsEquipRow(row);
    }
    return row >= 0 && row < EquipKindEntryCount(kind);
}

int OrganizeStatusEquipBase::EntryOfRow(int row) const {
    if (kind == EquipKind::Arms) {
        return ArmsRowSlot(row);
    }
    return row >= 0 && row < EquipKindEntryCount(kind) ? row : -1;
}

i32 OrganizeStatusEquipBase::GetCursorEntry() const {
    const int row = CursorRow();
    if (kind == EquipKind::Arms) {
        return row >= 0 && IsArmsEquipRow(row) ? ArmsRowSlot(row) : 0;
    }
    return row;
}

OrganizeItemInfoRequest OrganizeStatusEquipBase::RequestFor(int row) const {
    const int entry = EntryOfRow(row);
    if (entry < 0) {
        return {};
    }
    OrganizeItemInfoRequest r;
    r.id = static_cast<i16>(entryIds[entry]);
    r.extra = kind == EquipKind::Arms ? 11 : 12;
    r.kind = static_cast<u32>(GetEquipSlotHelpKind(static_cast<int>(kind), static_cast<u16>(r.id)));
    return r;
}

int GetEquipSlotHelpKind(int slotType, u16 itemId) {
    switch (slotType) {
    case 0:
        return IsItemCategoryFlagged(static_cast<ITEM_ID>(itemId)) ? 1 : 2;
    case 1:
    case 2:
    case 3:
    case 4:
        return slotType + 2;
    default:
        return 1;
    }
}

void OrganizeStatusEquipBase::FillRow(int row) {
    const int entry = EntryOfRow(row);
    if (entry < 0) {
        // A separator row shows nothing of a cell.
        for (u32 hash : {panes->button, panes->icon, panes->mark, panes->category, panes->twoHandedCategory}) {
            Show(RowChild(row, hash), false);
        }
        return;
    }
    const u16 id = entryIds[entry];
    Framework::MenuDrawObject* icon = RowChild(row, panes->icon);
    Framework::MenuDrawObject* mark = RowChild(row, panes->mark);
    switch (kind) {
    case EquipKind::Arms:
    case EquipKind::Item:
        if (icon != nullptr && id != 0) {
            icon->SetItemIcon(id, true, false, false);
        }
        if (Framework::MenuDrawObject* picture = icon != nullptr ? icon->FindChild("icon") : nullptr) {
            // The item-icon overlay lies over the picture, its mark lit for a filled slot.
            picture->SetUserData(DrawItemIconOverlay, id != 0 ? FilledRowOverlay : 0);
        }
        Show(icon, id != 0);
        Show(mark, id != 0 && entryMarks[entry] != 0);
        break;
    case EquipKind::Skill: {
        char name[32];
        std::snprintf(name, sizeof name, "icon_skill_%04u", unsigned(id));
        if (icon != nullptr && id != 0) {
            (void)icon->SetTexture(name);
        }
        Show(icon, id != 0);
        Framework::MenuDrawObject* level = RowChild(row, panes->level);
        Framework::MenuDrawObject* levelMax = RowChild(row, panes->levelMax);
        Show(level, false);
        Show(levelMax, false);
        Show(mark, false);
        if (IsLeveledSkillId(id) && unit != nullptr) {
            const i32 l = static_cast<i32>(GetUnitAbilitySlotLevel(*unit, id) & 0xFF);
            Framework::MenuDrawObject* shown = IsAtBonusRowLimit(static_cast<u32>(l)) ? levelMax : level;
            char text[8];
            std::snprintf(text, sizeof text, "%d", int(l));
            if (shown != nullptr) {
                Framework::SetDrawObjectText(shown, text);
            }
            Show(shown, true);
        }
        Show(mark, id != 0 && entryMarks[entry] != 0);
        break;
    }
    case EquipKind::Magic:
        if (icon != nullptr && id != 0) {
            (void)icon->SetTexture(GetSpellIconName(id));
        }
        Show(icon, id != 0);
        Show(mark, id != 0 && entryMarks[entry] != 0);
        break;
    case EquipKind::Finisher: {
        char name[32];
        std::snprintf(name, sizeof name, "icon_finishblow_%04u", unsigned(id));
        if (icon != nullptr && id != 0) {
            (void)icon->SetTexture(name);
        }
        Show(icon, id != 0);
        // The roster record keeps no seen-moves bits yet: a move counts as seen.
        Show(mark, id != 0 && RosterEntryOf(unit) != nullptr && !FinisherSeen(unit, id));
        break;
    }
    }
    if (kind != EquipKind::Arms) {
        return;
    }
    EquipSlotStyle style;
    if (!GetEquipSlotStyle(entry, twoHandedMain != 0, &style)) {
        return;
    }
    Framework::MenuDrawObject* category = RowChild(row, panes->category);
    Framework::MenuDrawObject* twoHanded = RowChild(row, panes->twoHandedCategory);
    char name[32];
    std::snprintf(name, sizeof name, "body_category_%04u_00", unsigned(style.categoryIcon));
    if (category != nullptr) {
        (void)category->SetTexture(name);
    }
    const bool twoHandedRow = entry == 0 && twoHandedMain != 0;
    Show(twoHanded, twoHandedRow);
    Show(category, !twoHandedRow && !(entry == 1 && twoHandedMain != 0));
}

void OrganizeStatusEquipBase::SetUnit(UNIT_PARAM* shown) {
    if (shown == nullptr) {
        return;
    }
    unit = shown;
    std::memset(entryIds, 0, sizeof entryIds);
    std::memset(entryMarks, 0, sizeof entryMarks);
    std::memset(categoryValue, 0, sizeof categoryValue);
    const int n = EquipKindEntryCount(kind);
    for (int i = 0; i < n; ++i) {
        entryIds[i] = GetUnitEquipEntryId(shown, kind, static_cast<u8>(i));
        // An id that the item table lacks shows as an empty slot.
        if ((kind == EquipKind::Arms || kind == EquipKind::Item) && entryIds[i] != 0 &&
            !GetItemRecord(static_cast<ITEM_ID>(entryIds[i])).valid()) {
            entryIds[i] = 0;
        }
        if (kind == EquipKind::Item) {
            entryMarks[i] = shown->linkedIdFlags[i];
        }
    }
    twoHandedMain = kind == EquipKind::Arms && entryIds[0] != 0 &&
                            GetItemRecord(static_cast<ITEM_ID>(entryIds[0])).U8(TwoHandedByte) != 0
                        ? 1
                        : 0;
    if (kind == EquipKind::Arms) {
        for (int row = 0; row < 10; ++row) {
            categoryValue[row] = ArmsCategoryValue(row, twoHandedMain != 0);
        }
    }
    const int rows = listObject != nullptr ? listObject->GetItemCount() : 0;
    for (int row = 0; row < rows; ++row) {
        FillRow(row);
    }
    char text[96];
    DescribeRows(text, sizeof text);
    nn::diag::LogVerbose(1, "kivo: status list %d: shows %s", int(panelNumber), text);
}

void OrganizeStatusEquipBase::DescribeRows(char* out, std::size_t size) const {
    std::size_t at = 0;
    out[0] = '\0';
    const int n = EquipKindEntryCount(kind);
    for (int i = 0; i < n && at < size; ++i) {
        const int w = std::snprintf(out + at, size - at, "%s%u", i == 0 ? "" : " ", unsigned(entryIds[i]));
        if (w < 0) {
            break;
        }
        at += static_cast<std::size_t>(w);
    }
    if (kind == EquipKind::Arms && twoHandedMain != 0 && at < size) {
        std::snprintf(out + at, size - at, " (two-handed: category value %d)", int(categoryValue[0]));
    }
}

const char* OrganizeStatusEquipBase::HelpTextFor(u8 mode) const {
    const OrganizeItemInfoRequest r = RequestFor(CursorRow());
    if (EntryOfRow(CursorRow()) < 0) {
        return nullptr;
    }
    if (r.id != 0) {
        switch (kind) {
        case EquipKind::Arms:
        case EquipKind::Item:
            return GetItemText(nullptr, static_cast<ITEM_ID>(r.id));
        case EquipKind::Skill:
            return r.id == 2048 ? nullptr : g_battleDataManager.GetAbilityHelp(static_cast<u16>(r.id));
        case EquipKind::Magic:
        case EquipKind::Finisher:
            return g_battleDataManager.GetActionText2(static_cast<u16>(r.id));
        }
        return nullptr;
    }
    if (mode != 0 && mode != 10) {
        return nullptr;
    }
    u16 help = EmptyHelp[static_cast<int>(kind)];
    if (kind == EquipKind::Arms) {
        EquipSlotStyle style;
        help = GetEquipSlotStyle(GetCursorEntry(), false, &style) ? style.emptyHelp : 0;
    }
    if (help == 0 || help >= 20000) {
        return nullptr;
    }
    return GetMenuText(help, 1);
}

void OrganizeStatusEquipBase::UpdateHelpText() {
    const bool pointer = Framework::g_menuInputState.source == Framework::InputSourcePointer;
    if (!pointer && !HoldsInput()) {
        return;
    }
    const char* text = HelpTextFor(GetUnitListMode());
    if (text != nullptr && text[0] != '\0') {
        MenuHelp::SetText(this, 0, text, 255, true);
        nn::diag::LogVerbose(1, "kivo: status list %d: row %d help \"%s\"", int(panelNumber), CursorRow(), text);
        return;
    }
    MenuHelp::Release(this);
}

void OrganizeStatusEquipBase::ChangeSelectedRow(int row) {
    (void)Send(Id::ListEvent, Framework::ListEvent::Decide, static_cast<u64>(static_cast<i64>(row)), 0);
}

void OrganizeStatusEquipBase::OnRowButtonDecide(u64 row) {
    if (kind == EquipKind::Arms && !IsValidIndex(static_cast<int>(row))) {
        return;
    }
    ChangeSelectedRow(CursorRow());
}

void OrganizeStatusEquipBase::RemoveCursorEntry() {
    const int index = GetCursorEntry();
    if (unit != nullptr && index >= 0 && index < EquipKindEntryCount(kind)) {
        switch (kind) {
        case EquipKind::Arms:
            if (unit->equipment.itemIds[index] != 0) {
                (void)UnequipItem(*unit, index, false);
            }
            RevalidateAbilitySlots(unit);
            break;
        case EquipKind::Item:
            ClearSecondEntry(unit, index);
            break;
        case EquipKind::Skill:
            ClearAbilitySlot(unit, index);
            break;
        case EquipKind::Magic:
            ClearValueEntry(unit, index);
            break;
        case EquipKind::Finisher:
            unit->heldArts[index] = 0;
            break;
        }
    }
    ApplyEquipChange(1);
}

void OrganizeStatusEquipBase::OnContextMenuPress(bool byTouch) {
    const int cursor = CursorRow();
    if (listTable == nullptr || cursor < 0 || (kind == EquipKind::Arms && !IsValidIndex(cursor))) {
        contextMenuOpen = 0;
        return;
    }
    i32 x = 0, y = 0;
    if (byTouch) {
        x = static_cast<i32>(Framework::g_menuInputState.pointer.x);
        y = static_cast<i32>(Framework::g_menuInputState.pointer.y);
    } else {
        const int row = kind == EquipKind::Arms ? ArmsSlotRow(GetCursorEntry()) : cursor;
        Framework::MenuDrawObject* button = RowChild(row, panes->button);
        if (button == nullptr || button->IsDummy()) {
            contextMenuOpen = 0;
            return;
        }
        // Beside the row's button, past its right half.
        const Framework::MenuDrawObject::Rect r = button->GetPaneRect(true);
        x = static_cast<i32>(r.x + r.w * 0.5f);
        y = static_cast<i32>(r.y + r.h * 0.5f);
    }
    OpenContextMenu(static_cast<u8>(kind), static_cast<i16>(x), static_cast<i16>(y));
}

void OrganizeStatusEquipBase::OnContextMenuResult(u8 result) {
    nn::diag::LogVerbose(0, "kivo: status list %d: context result %u", int(panelNumber), unsigned(result));
    switch (result) {
    case 0:
        ChangeSelectedRow(CursorRow());
        break;
    case 1:
        RemoveCursorEntry();
        break;
    case 2:
        if (kind == EquipKind::Arms) {
            if (unit != nullptr) {
                (void)AutoEquipUnit(unit);
            }
            ApplyEquipChange(0);
        } else if (kind == EquipKind::Magic) {
            if (unit != nullptr && unit->rosterIndex >= 0) {
                AutoAssignSpells(g_army, unit->rosterIndex);
            }
            ApplyEquipChange(0);
        }
        break;
    case 3:
        if (unit != nullptr) {
            switch (kind) {
            case EquipKind::Arms:
                (void)UnequipAll(unit, false);
                break;
            case EquipKind::Item:
                for (int i = 0; i < 4; ++i) {
                    ClearSecondEntry(unit, i);
                }
                break;
            case EquipKind::Skill:
                (void)ClearUnitSkillBlock(unit);
                break;
            case EquipKind::Magic:
                for (int i = 0; i < 4; ++i) {
                    ClearValueEntry(unit, i);
                }
                break;
            case EquipKind::Finisher:
                std::memset(unit->heldArts, 0, sizeof unit->heldArts);
                break;
            }
        }
        ApplyEquipChange(1);
        break;
    case 5:
        if (Framework::g_menuInputState.source != Framework::InputSourcePointer) {
            UpdateHelpText();
        }
        break;
    default:
        break;
    }
    OrganizeStatusListBase::OnContextMenuResult(result);
}

void OrganizeStatusEquipBase::ApplyEquipChange(int soundMode) {
    if ((kind == EquipKind::Arms || kind == EquipKind::Skill) && unit != nullptr) {
        RecalcUnitParam(*unit);
        // The hit points follow a raised maximum while the unit is whole.
        if (unit->pool0 != 0 && unit->pool0 > unit->derived[0]) {
            unit->pool0 = unit->derived[0];
        }
    }
    SetUnit(unit);
    if (Framework::g_menuInputState.source != Framework::InputSourcePointer && HoldsInput()) {
        UpdateNamePlate();
    }
    if (soundMode == 1) {
        Framework::PlayMenuSe(SeRemove);
    } else if (soundMode == 0) {
        Framework::PlayMenuSe(kind == EquipKind::Arms ? SeOptimizeArms : SeOptimizeOther);
    }
    if (mediator != nullptr) {
        mediator->RefreshUnit();
        mediator->RefreshEquipSelect();
    }
    if (unit != nullptr) {
        char rows[96];
        DescribeRows(rows, sizeof rows);
        const u16* ids = unit->equipment.itemIds;
        nn::diag::LogVerbose(0,
                             "kivo: status list %d: changed (sound mode %d): equipment %u %u %u %u %u %u %u, "
                             "equipped counts of 1 and 3: %u %u",
                             int(panelNumber), soundMode, unsigned(ids[0]), unsigned(ids[1]), unsigned(ids[2]),
                             unsigned(ids[3]), unsigned(ids[4]), unsigned(ids[5]), unsigned(ids[6]),
                             GetEquippedCount(g_equippedStock, 1), GetEquippedCount(g_equippedStock, 3));
    }
}

void OrganizeStatusEquipFinisher::HideNewMark(int id) {
    if (RosterEntryOf(unit) == nullptr) {
        return;
    }
    for (int row = 0; row < 8; ++row) {
        if (id >= 0 && entryIds[row] != id) {
            continue;
        }
        Show(RowChild(row, panes->mark), false);
        if (id >= 0) {
            return;
        }
    }
}

OrganizeStatusEquipBase* CreateEquipStatusList(EquipKind kind, IOrganizeUnitDetailMenuMediator* mediator,
                                               IFocusJumpMediator* jumps) {
    OrganizeStatusEquipBase* w = nullptr;
    switch (kind) {
    case EquipKind::Arms:
        w = Framework::NewMenuWindow<OrganizeStatusEquipArms>();
        break;
    case EquipKind::Item:
        w = Framework::NewMenuWindow<OrganizeStatusEquipItem>();
        break;
    case EquipKind::Skill:
        w = Framework::NewMenuWindow<OrganizeStatusEquipSkill>();
        break;
    case EquipKind::Magic:
        w = Framework::NewMenuWindow<OrganizeStatusEquipMagic>();
        break;
    case EquipKind::Finisher:
        w = Framework::NewMenuWindow<OrganizeStatusEquipFinisher>();
        break;
    }
    if (w == nullptr) {
        return nullptr;
    }
    static constexpr int PanelEntry[5] = {0, 1, 2, 3, 4};
    w->Initialize(0, &Framework::MenuWindowWrap::DefaultProcedure, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    w->mediator = mediator;
    w->jumps = jumps;
    w->slotKind = static_cast<i32>(kind);
    w->panelInfo = &GetOrganizePanelInfo(PanelEntry[static_cast<int>(kind)]);
    return w;
}

} // namespace Kivo::Application
