#pragma once
// Individual items (ids 3000-3999): a base item whose stat bytes carry bonuses, stored as a
// 94-byte description and expanded into a 152-byte item record for the look-ups.
#include "common/Types.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

constexpr u32 IndividualBonusCount = 23; // A, B, C, D, E, F, G1-G9, H1-H8

struct INDIVIDUAL_ITEM_DESC {
    u16 fields[47]; // field 0 the base item id; the bonuses at the places below, the rest 0
};
static_assert(sizeof(INDIVIDUAL_ITEM_DESC) == 94);

struct INDIVIDUAL_ITEM_TEMPLATE {
    i16 fields[70]; // field 0 the base item id; then {count N, first weight, last weight} per bonus
};
static_assert(sizeof(INDIVIDUAL_ITEM_TEMPLATE) == 140);

// Per bonus in roll order: its byte offset in the description, in the template, the record
// byte it goes to and that byte's cap.
struct IndividualBonusPlace {
    u8 descAt;
    u8 templateAt;
    u8 recordByte;
    u8 cap;
};
extern const IndividualBonusPlace IndividualBonusPlaces[IndividualBonusCount];

// The value of one bonus triple; consumes one roll unless count is 0.
u16 RollIndividualBonus(i16 count, i16 firstWeight, i16 lastWeight, u32* state);
// Fills a description from a bonus template.
void RollIndividualItem(INDIVIDUAL_ITEM_DESC* out, const INDIVIDUAL_ITEM_TEMPLATE* bonusTemplate, u32* state);
// Builds the record: the base item's row (row 0 above 760) plus the bonuses on the stats the
// base item has.
void BuildItemParam(const INDIVIDUAL_ITEM_DESC* desc, ITEM_RECORD* out);
// Description i becomes record i (item 3000 + i) of the item-record object.
void ExpandIndividualItems(const INDIVIDUAL_ITEM_DESC descs[IndividualItemCount], ItemRecords* records);

} // namespace Kivo::Application
