#pragma once
// The parameter panel of the unit detail screen: a unit's eight parameters with their equipment
// bonuses and five combat values, in two display-only lists. It holds a before and an after
// version of the numbers and shows, counts up or flashes the difference while a change (other
// equipment, a class, a charm) is looked at.
#include <array>
#include <unordered_map>

#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UNIT_PARAM;

// What the panels' animations report to the one driving them (the charm use sequence).
class OrganizeAnimObserver {
public:
    virtual ~OrganizeAnimObserver() = default;
    virtual void OnWaitEnd() {}
    virtual void OnInfoEffectEnd() {}
    virtual void OnAnimEnd() {}
    virtual void OnParamEffectEnd() {}
    virtual void OnLevelUp() {}
};

// Numbers printed into text objects. A text object reads its text where it was given, so every
// object keeps its own buffer for as long as the panel lives.
class PanelNumberTexts {
public:
    void Set(Framework::MenuDrawObject* object, i32 value);

private:
    std::unordered_map<const Framework::MenuDrawObject*, std::array<char, 16>> texts;
};

inline constexpr int ParamValueCount = 10;
// The ten stat bonuses the unit's seven equipped items add up to, each item's capped by the
// effective level's row when `ownLevel` and `level` differ.
void SumEquipBonuses(const u16 equipment[7], int ownLevel, int level, i16 out[ParamValueCount]);
// Value 0 held to 0-9999, the others to 0-999.
void AddClamped(const u16 base[ParamValueCount], const i16 bonus[ParamValueCount], i16 out[ParamValueCount]);

// The percentages the simulated action's terms are scaled by (100: none) and the modifier's
// bound h (the modifier is held to -100 h .. 100 h).
struct ActionPowerScaling {
    i32 statusPercent = 100;
    i32 skillPercent = 100;
    i32 traitPercent = 100;
    i32 modifierBound = 0;
};
// The value of a simulated action from its base term e, scaling term f and modifier g in
// hundredths: e + f (g + 10000) / 10000 held to 100-999900, over 100; so 1-9999.
i32 CombineActionPower(i64 e, i64 f, i64 g, const ActionPowerScaling& scaling);
// The scaling of a unit off the battle map: the scaling status, skill 195, trait 25 with
// skill 723's level.
ActionPowerScaling GetActionPowerScaling(const UNIT_PARAM& unit);
// The value of action row `kind` + 1 of the formula table for the unit with `item`.
i32 CalcActionPower(const UNIT_PARAM& unit, int kind, u16 item);

// The two weapons whose attack values the combat list's hand rows show and the icon (1 or 2)
// each row carries.
struct HandWeapons {
    u16 first = 0, second = 0;
    u8 firstIcon = 1, secondIcon = 2;
};
HandWeapons ChooseHandWeapons(const UNIT_PARAM& unit);
// The five combat values: the two hands' attack values and three further values.
void CalcCombatValues(const UNIT_PARAM& unit, i16 out[5]);

class OrganizeStatusParam : public Framework::MenuWindowWrap {
public:
    static constexpr int ParamRows = 8, CombatRows = 5, BlockValues = ParamRows + CombatRows;
    static constexpr int LayoutPart = 5;
    static constexpr u8 Priority = 90;
    static constexpr i32 CountUpSound = 29;
    enum State : i32 { Idle = 0, CountingUp = 1, Flashing = 2 };

    // The name hashes of one list's panes: the list, the three value styles, the rise and fall
    // effect groups {group, number, number} and difference indicators {group, sign, number}.
    struct ListPanes {
        u32 list;
        u32 value, rise, fall;
        u32 effect[2][3];
        u32 indicator[2][3];
    };
    static const ListPanes ParamPanes;
    static const ListPanes CombatPanes;
    static constexpr u32 HandIconPanes[2] = {0xF2D18766u, 0x85D6B7F0u};

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Finds the lists, the hand icons and the row labels among the window's draw objects.
    void BindPanes();

    // Block 0 (before) or 1 (after) from a unit, then both lists drawn again.
    void SetUnit(const UNIT_PARAM* unit, int block);
    // The same block from a unit without drawing.
    void FillBlock(const UNIT_PARAM& unit, int block);
    void RedrawParamList();
    void RedrawCombatList();
    void StartCountUp(bool playSound);
    void StartParamEffect(int kind);
    void EndParamEffect();
    void SetCompareUnits(const UNIT_PARAM& before, const UNIT_PARAM& after, const UNIT_PARAM& reference);
    // One frame: the count-up sound's hold, then the running animation's step.
    void Step();

    i16 values[2][BlockValues] = {};
    i32 state = Idle;
    i32 effectCounter = 0;
    i32 largestRise = 0;
    i32 effectKind = 0;
    i32 soundHandle = 0;
    i32 soundHold = 0;
    u8 soundEnabled = 0;
    u8 showChanges = 0;
    OrganizeAnimObserver* observer = nullptr;
    Framework::MenuListDrawObject* lists[2] = {}; // parameter, combat
    Framework::MenuDrawObject* handIcons[2] = {};
    u8 handIconKinds[2] = {1, 2};
    PanelNumberTexts numbers;

    // Shared by every parameter panel.
    static i16 signMargin;
    static bool signMarginRead;
    static u16 countFrame;
    static i32 countDelay;
    static f32 countStep;
    static f32 countTotal;
    static i32 effectSwapFrame;
    static i32 effectResetFrame;
    static i32 effectDuration;

private:
    void OnCreate();
    void UpdateCountUp();
    void UpdateEffect();
    void Redraw(int list);
    // Row `row` of list `list` (0 parameters, 1 combat): the child of that role, or null.
    Framework::MenuDrawObject* Child(int list, int row, u32 hash) const;
    void SetIndicator(int list, int row, int dir, i32 value, bool shown);
    int RowCount(int list) const { return list == 0 ? ParamRows : CombatRows; }
    int ValueIndex(int list, int row) const { return list == 0 ? row : ParamRows + row; }
};

} // namespace Kivo::Application
