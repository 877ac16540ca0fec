#pragma once
// Buff cards: the four-card ring every unit carries, and the cards lying on the map (drop
// entries 30-59). A card acts while it stays in the ring; card 13 empties the ring when picked.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;
struct BattleRuleSetup;
class UNIT;
struct CellBitMap;

constexpr u16 NoNewestCard = 16;
constexpr u16 ClearingCard = 13;
constexpr u8 RandomCardKind = 17;
constexpr u32 FirstCardDrop = 30;
constexpr u32 LastCardDrop = 59;

// Pushes card `kind`; a fifth card drops the oldest. Unless it is card 13 the counter (when
// given) grows by one, held at 255.
void PushTurnKind(UNIT_RING& ring, u8* counter, u16 kind);
// Empties the ring and pushes the listed cards in order: {count, then count 16-bit kinds}.
struct TurnKindList {
    u8 count = 0;
    u16 kinds[5] = {};
};
void LoadTurnKinds(UNIT_RING& ring, const TurnKindList& list);
// PushTurnKind of card code `code` (the card kind + 1; 0 is no card), without a counter.
void PushCard(UNIT_RING& ring, u16 code);
// The entry before the tail; 16 for an empty ring.
u16 NewestCard(const UNIT_RING& ring);
bool RingContainsCard(const UNIT_RING& ring, u16 card);
// False once four cards are held.
bool RingHasRoom(const UNIT_RING& ring);
void EmptyCardRing(UNIT_RING& ring);
// A card an action grants (17 = none) goes in only while the ring has room; answers whether
// it went in.
bool AddGrantedCard(UNIT_RING& ring, i32 card);
// The ring after a pick-up: a ring holding card 13 is emptied, card 13 with it.
void AfterCardPickup(UNIT_RING& ring);

// Plays the drop effect at a cell's world position; the effect library installs it, without
// one no effect shows.
using DropEffectPlayer = void (*)(const Vec4& position);
void SetDropEffectPlayer(DropEffectPlayer player);

// Lays a buff card of `kind` (17: one drawn with `random`) on `cell`: refused when a drop lies
// there or `maxDrops` are in use; the first free entry of 30-59 is taken, or, with all in use,
// the one of the smallest age. Answers the entry index, -1 when refused.
i32 PlaceBuffCard(Battle& battle, PackedCell cell, u8 kind, u32 maxDrops, u32* random);
// The maximum number of drops in use: the set-up's byte, rule constant 216 without one.
u32 GetMaxDropCount(const Battle& battle);

// A tiered chance: the tier (0-2) picks one of three chance bytes; misses in a row count up.
struct ChanceRecord {
    i32 tierKind = 0;
    u8 missCount = 0;
};
// A row of ten byte bonuses b0..b9 added into a counter record, each counter held at 0xFFFFFFFF:
// under special rules only b1 (into counter 4); otherwise b0 into 3, b1 into 4, b2..b9 into 6..13
// and their sum into 5. `counters` holds at least 14.
constexpr int BonusRowBytes = 10;
void AddBonusBytes(const u8 bonus[BonusRowBytes], u32* counters, bool specialRules);

// The three chance bytes, byte k for tier k: the set-up's when the battle has one, else the low
// bytes of rule constants 212-214.
u32 GetPackedTriple(const BattleRuleSetup& rules);
// Rule constant 234 once the misses have reached rule constant 233; otherwise the byte of the
// record's tier in `triple` (a tier other than 1 and 2 reads byte 0).
i32 GetTierValue(const ChanceRecord& record, u32 triple);
// A percentage draw (0 without a random state) below the tier value hits: the misses go back to
// 0; a miss counts one more (held at 255).
bool RollChance(u32* random, ChanceRecord& record, u32 triple);

// The chance roll of a card drop: RollChance with the battle's force state as the tier and the
// battle's drop miss counter.
bool RollCardDrop(Battle& battle, u32* random);

// What a card dropped near a unit is placed by: A, the move costs toward the battle's valued
// cells, B, the costs toward the unit's own cell (one signed byte per cell), and M, the cells
// the unit's movement kind can stand on.
struct CardDropMaps {
    const i8* valueCost = nullptr;
    const i8* unitCost = nullptr;
    const CellBitMap* standable = nullptr;
};
// The weight of a candidate whose value cost lies `above` the smallest: 100, 50, 30, 10, 5, 2,
// 1, 0 for 0-7, then 1.
i32 CardDropWeight(i32 above);
// The cell beside the unit a card drops on: at most 16 free, standable cells walked outward
// from the unit, kept when not costlier than the unit's own cell, those in front first (then
// the sides, then behind), cells of terrain V left out, one drawn by weight. -1 for none.
i32 PickCardDropCell(const Battle& battle, const CardDropMaps& maps, PackedCell unitCell, u8 facing, u32* random);

// Whether the battle lets cards drop now: the set-up's no-drop byte clear and bit 0 of the
// event-object bits set; dropping near a unit also needs a valued cell.
bool CardDropsAllowed(const Battle& battle, bool nearUnit);
// A card of `kind` (17: a random kind) dropped beside the unit, toward the valued cells, with
// no chance roll. Answers the packed cell, -1 when none was placed.
i32 DropCardNearUnit(Battle& battle, const UNIT& unit, u8 kind, u32* random);
// After a successful chance roll, a random card on one of the valued cells drawn by value
// (terrain V left out). Answers the packed cell, -1 when none was placed.
i32 DropCardByValueMap(Battle& battle, u32* random);
// The card drop at the start of a unit's turn: the forced card of its character, else after the
// turn threshold (the set-up's byte, rule constant 215 without one) a random card near it on a
// chance roll, else the value-map drop. Answers the packed cell, -1 when nothing dropped.
i32 RunAutomaticCardDrop(Battle& battle, const UNIT& unit, u32* random);
// The valued cells of the battle's cell map: one entry per non-zero cell, in index order.
void RebuildCellValueList(Battle& battle);

} // namespace Kivo::Application
