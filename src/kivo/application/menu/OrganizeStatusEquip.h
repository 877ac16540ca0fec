#pragma once
// The five equipment lists of the unit detail screen: the seven equipment slots, the four
// carried items, the four skills, the four spells and the eight finishing moves of the unit.
// Deciding a row asks for the equipment select dialog; removing and the automatic assignment
// happen here.
#include <cstddef>

#include "common/Types.h"
#include "kivo/application/menu/OrganizeStatusList.h"

namespace Kivo::Application {

enum class EquipKind : i32 { Arms = 0, Item = 1, Skill = 2, Magic = 3, Finisher = 4 };

// The information kind an equipment slot's row asks for: arms 1 (an item of a marked category)
// or 2, items 3, skills 4, magic 5, finishers 6; any other slot type 1.
int GetEquipSlotHelpKind(int slotType, u16 itemId);

struct EquipSlotStyle {
    u8 categoryIcon = 0;
    u8 frameValue = 0;
    u16 emptyHelp = 0;
};
// The style of equipment slot 0-6; slot 0 under a two-handed main weapon is {0, 9, 0}. A slot
// the table lacks has no style: false.
bool GetEquipSlotStyle(int slot, bool twoHandedMain, EquipSlotStyle* out);

// Arms rows to equipment slots: rows 4, 6 and 8 separate the groups and hold none (-1).
int ArmsRowSlot(int row);
int ArmsSlotRow(int slot);
bool IsArmsEquipRow(int row);
// The category icon's value on arms row `row`: its slot's frame value, 9 on a two-handed main
// weapon's row, 0 (no icon) beside it on slot 1 and on the separators.
i32 ArmsCategoryValue(int row, bool twoHandedMain);

// The id shown at `index` of the unit's entries of `kind`; 0 past the kind's entries.
u16 GetUnitEquipEntryId(const UNIT_PARAM* unit, EquipKind kind, u8 index);
// The number of entries of a kind: 7, 4, 4, 4, 8.
int EquipKindEntryCount(EquipKind kind);

class OrganizeStatusEquipBase : public OrganizeStatusListBase {
public:
    // The item-icon overlay's value for a slot that holds an item.
    static constexpr u64 FilledRowOverlay = 717;
    struct Panes {
        int part;
        u32 list, button, listButton, highlight, selectedMark, origin, icon, mark;
        u32 category = 0, twoHandedCategory = 0; // arms
        u32 level = 0, levelMax = 0;             // skills
    };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetUnit(UNIT_PARAM* shown) override;
    i32 GetCursorEntry() const override;
    OrganizeItemInfoRequest GetItemInfo() const override { return RequestFor(CursorRow()); }
    OrganizeItemInfoRequest GetDetailInfo() const override { return RequestFor(selectedRow); }
    void UpdateHelpText() override;
    void RemoveCursorEntry() override;
    void OnRowButtonDecide(u64 row) override;
    void OnContextMenuResult(u8 result) override;
    void OnContextMenuPress(bool byTouch) override;
    void ChangeSelectedRow(int row) override;
    bool IsValidIndex(int row) const override;

    // After a change: the unit recomputed where its values follow, the rows again, the sound
    // (0 optimize: 12 on arms, 13 on the others; 1 remove: 14) and the mediator told.
    void ApplyEquipChange(int soundMode);
    // The help text of the cursor row (null: none) in unit list mode `mode`.
    const char* HelpTextFor(u8 mode) const;
    // The entry index of row `row`, -1 for none.
    int EntryOfRow(int row) const;
    OrganizeItemInfoRequest RequestFor(int row) const;
    // The text the screen's log shows for the rows: "id id ...".
    void DescribeRows(char* out, std::size_t size) const;

    EquipKind kind = EquipKind::Arms;
    const Panes* panes = nullptr;
    u16 entryIds[8] = {};
    u8 entryMarks[8] = {};
    u8 twoHandedMain = 0;
    i32 categoryValue[10] = {}; // the category icon's value per row (arms)

protected:
    virtual void FillRow(int row);
    void BindPanes();
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
};

class OrganizeStatusEquipArms final : public OrganizeStatusEquipBase {
public:
    OrganizeStatusEquipArms();
};
class OrganizeStatusEquipItem final : public OrganizeStatusEquipBase {
public:
    OrganizeStatusEquipItem();
};
class OrganizeStatusEquipSkill final : public OrganizeStatusEquipBase {
public:
    OrganizeStatusEquipSkill();
};
class OrganizeStatusEquipMagic final : public OrganizeStatusEquipBase {
public:
    OrganizeStatusEquipMagic();
};
class OrganizeStatusEquipFinisher final : public OrganizeStatusEquipBase {
public:
    OrganizeStatusEquipFinisher();
    // The new mark of the first row showing `id` goes (every row's for a negative id).
    void HideNewMark(int id);
};

// Makes the list of `kind` for the screen: its panel entry, mediator and focus-jump mediator.
OrganizeStatusEquipBase* CreateEquipStatusList(EquipKind kind, IOrganizeUnitDetailMenuMediator* mediator,
                                               IFocusJumpMediator* jumps);

} // namespace Kivo::Application
