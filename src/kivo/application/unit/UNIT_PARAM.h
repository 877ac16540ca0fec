#pragma once
// The 440-byte unit parameter record, held by each roster entry of an army and by each battle
// unit. Only the fields that the game core reads are named; the rest belongs to the battle
// state and stays as stored.
#include <cstddef>

#include "common/Types.h"

namespace Kivo::Application {

// Equipment: seven item ids, one per slot, then seven bytes and seven more bytes per slot.
struct UNIT_EQUIPMENT_RECORD {
    u16 itemIds[7];
    u8 first[7];
    u8 second[7];
};
static_assert(sizeof(UNIT_EQUIPMENT_RECORD) == 28);

// Status record: the 89 status bits in bytes 0-11, then further status state.
struct UNIT_STATUS_RECORD {
    u8 bytes[47];
};
static_assert(sizeof(UNIT_STATUS_RECORD) == 47);

struct UNIT_ABILITY_SLOT {
    u16 id;
    u8 a;
    u8 b;
    u16 c;
};
static_assert(sizeof(UNIT_ABILITY_SLOT) == 6);

// Ability record: two bytes, then ten groups; the first four are the unit's ability slots.
struct UNIT_ABILITY_RECORD {
    u8 head[2];
    UNIT_ABILITY_SLOT slots[10];
};
static_assert(sizeof(UNIT_ABILITY_RECORD) == 62);

// Five u16 entries with a head and a tail index; at most four entries are held.
struct UNIT_RING {
    u16 entries[5];
    u8 head;
    u8 tail;
};
static_assert(sizeof(UNIT_RING) == 12);

constexpr u32 UnitStatCount = 10;

struct UNIT_PARAM {
    u16 unitId;    // unit-table row; plus 1000 when flag bit 6 is set (GetUnitId)
    u16 nameId;    // text id of the unit's name
    u16 graphicId; // written by CalcUnitGraphicId
    u16 other6;
    u8 origin;         // 2 for units made from a template
    u8 copyMarker;     // 255, set again whenever the record is copied into a holder
    u8 withdrawn;      // 0 on the field, 2 taken off but kept in its slot
    u8 templateMarker; // 1 for template units; also their remaining lives
    u16 equipSum;      // turn-order value
    u16 equipSum2;
    u16 pool0; // current hit points, at most derived[0]
    u16 pool1; // current magic points, at most derived[1]
    u16 other20;
    i8 defaultSkill; // index into the fixed default-skill table, 0 for none
    u8 other23;
    u16 other24;
    u16 linkClass; // 0: none
    u8 linkLevel;
    u8 linkMarker; // 255 by default
    u8 reportFlag;
    u8 levelSync; // 1 while the army is held to a sortie's level
    u8 facing; // 0-3
    u8 slotMark; // copied from the army's slot-mark table
    u8 other34[6];
    u8 effectFlag;
    u8 tableColumnB; // 1 by default
    u8 other42[10];
    i16 heldArts[8];
    u8 stat10; // 0-100
    u8 stat11; // 0-100
    u8 other70;
    u8 other71;
    u8 tableColumnA; // 1 by default
    u8 classId;
    u8 level;
    u8 movementKind; // 1-6, 0 read as 1
    u8 graphicsVariant;
    u8 classAttribute;
    u8 flags; // bit 6: unit id in the second block; bit 7: held to level cap 2
    u8 deity; // 1-6, 0 none
    u8 side;                         // 1, 2 or 3
    i8 rosterIndex;                  // 0-104, -1: not an army unit
    u16 variantFlags;                // bits 0-4 the graphic variant row
    UNIT_EQUIPMENT_RECORD equipment; // ids, values, wear
    UNIT_STATUS_RECORD status;
    u8 blockCHead;
    u16 poolC;
    u16 poolC2;
    u8 other164;
    u8 other165[7];
    u16 points; // the points counter the outcomes of actions add to
    u8 other174[2];  // not saved
    u16 phasePair[2]; // the battle phase's stat pair (GetPhaseStat); not saved
    u8 other180[10]; // not saved
    // head[0] is a field of other subsystems, head[1] the equipment set (1-6, 0 none); the first
    // four slots are the unit's set skills.
    UNIT_ABILITY_RECORD abilities;
    u16 setSpells[4]; // spell ids, filled from the front
    u16 linkedIds[4];
    u8 linkedIdBytes[4];
    u8 linkedIdFlags[4];
    u8 growthLevel; // level up to which level growth is in the stat block
    i8 levelBonus;
    u8 side1Share;
    u8 pad279;
    u16 other280;
    UNIT_RING ring; // recent action kinds
    u8 traits[4];
    u8 traitValues[4];
    u16 derived[10];                 // derived[0] maximum hit points, derived[1] maximum magic points
    u16 statBlock[4][UnitStatCount]; // element 0 of each row unused: stat 0 is in stat0Rows
    u8 finalByte; // stored last in the unit record
    u8 pad403;
    u32 stat0Rows[4];
    u8 other420[20]; // not saved

    u8 EquipSetId() const { return abilities.head[1]; }
    // Status s (0-88) of the status bits.
    bool HasStatusBit(u32 s) const { return s < 89 && ((status.bytes[s >> 3] >> (s & 7)) & 1); }
};
static_assert(sizeof(UNIT_PARAM) == 440);
static_assert(offsetof(UNIT_PARAM, linkClass) == 26);
static_assert(offsetof(UNIT_PARAM, heldArts) == 52);
static_assert(offsetof(UNIT_PARAM, tableColumnA) == 72);
static_assert(offsetof(UNIT_PARAM, classId) == 73);
static_assert(offsetof(UNIT_PARAM, flags) == 78);
static_assert(offsetof(UNIT_PARAM, variantFlags) == 82);
static_assert(offsetof(UNIT_PARAM, equipment) == 84);
static_assert(offsetof(UNIT_PARAM, status) == 112);
static_assert(offsetof(UNIT_PARAM, poolC) == 160);
static_assert(offsetof(UNIT_PARAM, abilities) == 190);
static_assert(offsetof(UNIT_PARAM, setSpells) == 252);
static_assert(offsetof(UNIT_PARAM, growthLevel) == 276);
static_assert(offsetof(UNIT_PARAM, ring) == 282);
static_assert(offsetof(UNIT_PARAM, derived) == 302);
static_assert(offsetof(UNIT_PARAM, statBlock) == 322);
static_assert(offsetof(UNIT_PARAM, stat0Rows) == 404);

constexpr u8 UnitFlagSecondBlock = 0x40;
constexpr u8 UnitFlagLevelCap2 = 0x80;

// The defaults: all zero, copy marker, roster index and link marker 255, table column values 1.
void InitUnitParam(UNIT_PARAM& param);
void ResetCopyMarker(UNIT_PARAM& param);
u16 GetUnitId(const UNIT_PARAM& param);
// The level limit of the record: level cap 2 with flag bit 7; otherwise a side-1 unit has cap 1
// without a link class and cap 2 with one, other sides the other way round.
i32 GetUnitLevelLimit(const UNIT_PARAM& param);
// Level plus level bonus, at least 1, at most the level limit.
i32 GetEffectiveLevel(const UNIT_PARAM& param);

} // namespace Kivo::Application
