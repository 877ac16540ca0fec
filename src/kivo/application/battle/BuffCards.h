#pragma once
// Buff cards: the four-card ring every unit carries, and the cards lying on the map (drop
// entries 30-59). A card acts while it stays in the ring; card 13 empties the ring when picked.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class Battle;

constexpr u16 NoNewestCard = 16;
constexpr u16 ClearingCard = 13;
constexpr u8 RandomCardKind = 17;
constexpr u32 FirstCardDrop = 30;
constexpr u32 LastCardDrop = 59;

// Pushes card code `code` (the card kind + 1; 0 is no card). A fifth card drops the oldest.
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

// The chance roll of a card drop: once `missCounter` has reached rule constant 233 the chance
// is rule constant 234, otherwise `chance`. A hit clears the counter, a miss raises it (held
// at 255).
bool RollCardDrop(u32* random, u8& missCounter, i32 chance);

} // namespace Kivo::Application
