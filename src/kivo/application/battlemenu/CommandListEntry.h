#pragma once
// A unit's lists of what it can use in battle (skills, spells by school, traits, special
// skills, ability slots, items) as CommandListEntry records, and their conversion into the
// command-menu entries of a panel group. Every builder takes the capacity of its output and
// stops there.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"

namespace Kivo::Application {

class UNIT;

struct CommandListEntry {
    static constexpr u32 ResetFlags = 0x1800000;
    static constexpr u32 FlagDisabled = 0x1;
    static constexpr u32 FlagUsesNotCounted = 0x4;
    enum Kind : i32 { KindSkill = 5, KindSpell = 6, KindWeapon = 10, KindAction = 11, KindItem = 12 };

    i32 kind = 0;
    i32 id = 0;
    i32 index = 0;
    i32 pair[2] = {0, -1};
    const char* nameText = nullptr;
    const char* descriptionText = nullptr;
    i16 displayKind = 0;
    i16 count = 0;
    u8 countKind = 0; // 0 none, 1 a cost of kind 2, 2 of kinds 3 and 4 (items: 1)
    i16 uses[2] = {};
    u32 flags = ResetFlags;
    u32 word = 0;
    u8 lookup[4] = {1, 0, 0, 0};
    i32 nameKind = 3;
    i32 descriptionKind = 3;

    void Reset() { *this = CommandListEntry{}; }
    // The common entry setter: kind, id, index and name; display kind, flags, count and uses
    // cleared.
    void Set(i32 kind, i32 id, i32 index, const char* name);
    bool Disabled() const { return (flags & FlagDisabled) != 0; }
    void SetDisabled(bool on) { flags = on ? flags | FlagDisabled : flags & ~FlagDisabled; }
};

// Records a menu array holds: the main panel and the action menus.
inline constexpr int CommandListCapacity = 263;
// Ids the ability holder lists at most.
inline constexpr int SkillIdLimit = 300;
inline constexpr int SpellIdLimit = 250;

// A unit's held value (the command-19 category): the value, its kind (780-782 name the
// category's label) and whether it may be used now.
struct HeldValue {
    i32 value = 0;
    i32 kind = 0;
    bool usable = false;
};

// The unit queries the builders rest on. Until the battle flow's unit holders are built these
// read the unit parameter record (skills from the held arts, traits, ability slots, equipment);
// a caller may install its own.
struct CommandListUnitQueries {
    std::function<int(const UNIT*, u16* out, int capacity)> skillIds;
    std::function<int(const UNIT*, u16* out, int capacity)> traitIds;
    std::function<int(const UNIT*, u16* out, int capacity)> carriedItems;
    std::function<void(const UNIT*, i32 out[8])> specialValues;
    std::function<int(const UNIT*, int slot)> remainingUses;
    // Empty: a unit holds no value.
    std::function<bool(const UNIT*, HeldValue&)> heldValue;
};
inline CommandListUnitQueries g_commandListQueries;

// Builders: the number of entries written (at most `capacity`); 0 without a unit.
// The count kind of an action cost kind: 0 when the count is not shown; 1 a cost of kind 2; 2 of
// kinds 3 and 4.
u8 CountKindOf(int costKind);
int BuildSkillList(const UNIT* unit, CommandListEntry out[], int capacity);
int BuildSpellList(const UNIT* unit, CommandListEntry out[], int capacity, int school);
int BuildTraitList(const UNIT* unit, CommandListEntry out[], int capacity);
int BuildAbilitySlotList(const UNIT* unit, CommandListEntry out[], int capacity);
int BuildSpecialList(const UNIT* unit, CommandListEntry out[], int capacity);
// Mode 0 ability slots, 1 equipped items, 2 both.
int BuildItemList(const UNIT* unit, CommandListEntry out[], int capacity, int mode);
// The action list of categories 11 and 23: the attack rows of both weapon categories.
int BuildActionList(const UNIT* unit, CommandListEntry out[], int capacity);
// False when the unit holds no value.
bool GetHeldValue(const UNIT* unit, HeldValue& out);

// Command 14's list: the modes a unit can be put in, with their label rows.
struct ModeRow {
    i16 mode;
    i16 labelRow;
};
inline constexpr int ModeCount = 5;
inline constexpr ModeRow ModeTable[ModeCount] = {{0, 609}, {7, 610}, {8, 611}, {9, 612}, {10, 613}};

// Fills a menu entry: command = index, the label, sub mark, icon name, enabled; counts none.
void InitEntry(Framework::ContextMenuInfo& entry, int index, const char* labelText, bool subMark, const char* iconName,
               int value, bool enabled);
// Appends up to `count` entries of category `categoryCommand` (5-27) made from `records` to
// the group; `helpOwner` takes the skill hint lines. Category 14 takes the mode table's rows
// (no records); a pointer choice of a mode plays the decide sound unless the unit is the
// current one, whose change is confirmed first. Returns the entries appended.
int ConvertRecords(std::vector<Framework::ContextMenuInfo>& group, const CommandListEntry records[],
                   int categoryCommand, int count, void* helpOwner, bool unitIsCurrent = false);

const char* GetCategoryIconName(int category, int id);
// The name of an action (its text-table row).
const char* GetActionNameText(int action);
bool IsNamedSkill(int id);
// Ids 57-69: the second texts of menu texts 7216-7227 and 7267; null for other ids.
const char* GetSkillHintText(int id);

// Game-data columns these lists read.
namespace SkillColumn {
inline constexpr u32 Named = 2;
inline constexpr u32 Action = 4;
inline constexpr u32 TextRow = 90;
inline constexpr u32 OwnName = 96;
inline constexpr u32 StatusIcon = 100;
} // namespace SkillColumn
inline constexpr u32 SkillTextRowBase = 1663;
inline constexpr u32 SkillTableEntry = 13;
namespace ItemColumn {
inline constexpr u32 Category = 2;
inline constexpr u32 BattleAction = 68;
inline constexpr u32 CountsUses = 70;
inline constexpr u32 Skill = 71;
inline constexpr u32 LinkedSkill = 136;
} // namespace ItemColumn
namespace ActionCostColumn {
inline constexpr u32 Kind = 7;
inline constexpr u32 Cost = 8;
inline constexpr u32 Terrain = 24;
inline constexpr u32 School = 138;
inline constexpr u32 Name = 148;
} // namespace ActionCostColumn

} // namespace Kivo::Application
