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
    u16 unitId; // plus 1000 when flag 0x40 of flags78 is set
    u16 word2;
    u8 reserved4[4];
    u8 byte8;
    u8 reserved9[17];
    u16 word26;
    u8 reserved28[45];
    u8 classId;
    u8 level;
    u8 reserved75[3];
    u8 flags78;
    u8 reserved79[5];
    UNIT_EQUIPMENT_RECORD equipment;
    UNIT_STATUS_RECORD status;
    u8 reserved159[31];
    UNIT_ABILITY_RECORD abilities;
    u16 itemIds2[7];
    u16 word266;
    u8 reserved268[8];
    u8 levelValue; // byte 276
    u8 byte277;
    u8 reserved278[4];
    UNIT_RING ring;
    u8 reserved294[8];
    u16 stats[UnitStatCount]; // stat 0 the hit points
    u8 reserved322[118];

    // Status s (0-88) of the status bits.
    bool HasStatusBit(u32 s) const { return s < 89 && ((status.bytes[s >> 3] >> (s & 7)) & 1); }
};
static_assert(sizeof(UNIT_PARAM) == 440);
static_assert(offsetof(UNIT_PARAM, word26) == 26);
static_assert(offsetof(UNIT_PARAM, classId) == 73);
static_assert(offsetof(UNIT_PARAM, flags78) == 78);
static_assert(offsetof(UNIT_PARAM, equipment) == 84);
static_assert(offsetof(UNIT_PARAM, status) == 112);
static_assert(offsetof(UNIT_PARAM, abilities) == 190);
static_assert(offsetof(UNIT_PARAM, itemIds2) == 252);
static_assert(offsetof(UNIT_PARAM, word266) == 266);
static_assert(offsetof(UNIT_PARAM, levelValue) == 276);
static_assert(offsetof(UNIT_PARAM, ring) == 282);
static_assert(offsetof(UNIT_PARAM, stats) == 302);

} // namespace Kivo::Application
