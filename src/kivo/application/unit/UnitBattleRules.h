#pragma once
// One-line rules on unit records that the battle flow, the AI and the menus share: the unit
// state word and its gauge, the class check of equipment, what a sortie takes from the army's
// stock, and the bonus bytes that equipment gives within the equipment limits.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

// The sixteen slots of one side of the battle.
struct UnitSideList {
    UNIT* slots[16];
};
// The unit of the side list whose side index is `sideIndex` (0-29); null for 30 or more or
// when no slot holds it.
UNIT* FindUnitBySideIndex(const UnitSideList& list, u32 sideIndex);

// Two time values of the battle state.
struct BattleTimeValues {
    u32 first = 0;
    u32 second = 0;
};
extern BattleTimeValues g_battleTimeValues;
void SetBattleTimeValues(u32 first, u32 second);

// The state of a unit in the battle flow.
struct UNIT_STATE_RECORD {
    u8 flags;     // bit 7 set, kind in bits 0-4; bits 3-4 pick a gauge bonus
    u8 reserved1;
    u16 pending;  // the value of the last set; non-zero while a state is pending
    u16 counterA;
    u16 counterB;
    i32 gauge;    // 0-100
};

// Marks bit 7, stores the value and the kind (low five bits), clears both counters; when bits
// 3-4 of the old flags were set, adds game constant 166 + those bits to the gauge, kept 0-100.
void SetUnitState(UNIT_STATE_RECORD& unit, u16 value, u8 kind);
bool IsUnitStatePending(const UNIT_STATE_RECORD& unit);

// For slots 2-5 in order: an item whose class mask (u64 at byte 88 of its record) lacks the bit
// of the class (u16 at byte 96 of class row `classId`, mod 64) is taken off with its two
// per-slot bytes. Slots 0, 1 and 6 keep their items. True when anything was taken off.
bool CheckEquipmentClass(UNIT_EQUIPMENT_RECORD& equipment, u8 classId);
// The menu's pass over the roster: every in-use entry against its own class.
void CheckArmyEquipmentClasses(ARMY& army);

// Mode 1 only: every non-zero id of the first and the second equipment block and the id at byte
// 266 whose flag (byte 81, abilities byte 13) is clear leaves the army's stock: ids below 2000
// lose one count when they have any, custom and individual items their ownership bit.
void ConsumeEquipment(ARMY* army, int mode, const UNIT_PARAM& unit);

constexpr u32 EquipBonusBytes = 12;
// The bonus bytes of one item: bytes 27 and 28 of its record as they are, bytes 29-37 each held
// (signed) to the first nine bytes of equipment-limit row d, 0 there meaning 127; no limit
// when b equals d; the twelfth byte 0. `report` (optional, twelve bytes) gets 1 at positions
// 2-10 where the limit cut the record's byte. Custom and individual records come from
// `records` (the global object when null).
void GetEquipBonusLimits(const ItemRecords* records, i8 out[EquipBonusBytes], u8* report, u16 itemId, int b, int d);
// The bonus of equipment slot `index` (0-7): 0 and 2-6 that slot's item; 1 the item of slot 1
// only when its category is 22, 7 the item of slot 1 only when it is not (else id 0).
void GetSlotEquipBonus(const UNIT_EQUIPMENT_RECORD& equipment, int index, int b, int d, i8 out[EquipBonusBytes]);

// A window part of the menu layer as the finish-blow icon uses it; the menu framework looks
// picture names up in its menu resource textures (loading absent ones).
class MenuPartView {
public:
    virtual ~MenuPartView() = default;
    virtual void SetChildVisible(const char* child, bool visible) = 0;
    virtual void SetChildPicture(const char* child, const char* textureName) = 0;
};
// Shows the "learn_badge" child when learned and the picture "icon_finishblow_%04d" of the
// blow on the "icon" child.
void ShowFinishBlowIcon(MenuPartView& part, bool learned, int blowNumber);

} // namespace Kivo::Application
