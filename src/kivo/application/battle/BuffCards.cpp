#include "kivo/application/battle/BuffCards.h"

#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {
constexpr u32 RingSize = 5;
constexpr i64 MaxDropsConstant = 216;
constexpr i64 MissLimitConstant = 233;
constexpr i64 MissChanceConstant = 234;
constexpr u8 CardDisplayKind = 2;

DropEffectPlayer g_dropEffectPlayer = nullptr;
} // namespace

void PushCard(UNIT_RING& ring, u16 code) {
    if (code == 0) return;
    const u32 tail = ring.tail % RingSize;
    ring.entries[tail] = static_cast<u16>(code - 1);
    ring.tail = static_cast<u8>((tail + 1) % RingSize);
    if (ring.tail == ring.head % RingSize) ring.head = static_cast<u8>((ring.tail + 1) % RingSize);
}

u16 NewestCard(const UNIT_RING& ring) {
    const u32 tail = ring.tail % RingSize;
    if (ring.head % RingSize == tail) return NoNewestCard;
    return ring.entries[(tail + RingSize - 1) % RingSize];
}

bool RingContainsCard(const UNIT_RING& ring, u16 card) {
    for (u32 i = ring.head % RingSize; i != ring.tail % RingSize; i = (i + 1) % RingSize)
        if (ring.entries[i] == card) return true;
    return false;
}

bool RingHasRoom(const UNIT_RING& ring) {
    return (ring.tail % RingSize + 1) % RingSize != ring.head % RingSize;
}

void EmptyCardRing(UNIT_RING& ring) {
    ring.head = 0;
    ring.tail = 0;
}

bool AddGrantedCard(UNIT_RING& ring, i32 card) {
    if (card < 0 || card >= 16 || !RingHasRoom(ring)) return false;
    PushCard(ring, static_cast<u16>(card + 1));
    return true;
}

void AfterCardPickup(UNIT_RING& ring) {
    if (RingContainsCard(ring, ClearingCard)) EmptyCardRing(ring);
}

void SetDropEffectPlayer(DropEffectPlayer player) {
    g_dropEffectPlayer = player;
}

u32 GetMaxDropCount(const Battle& battle) {
    if (battle.ruleSetup.present != 0) return battle.ruleSetup.maxDrops;
    const i32 c = g_battleDataManager.Constant(MaxDropsConstant);
    return c > 0 ? static_cast<u32>(c) : 0;
}

i32 PlaceBuffCard(Battle& battle, PackedCell cell, u8 kind, u32 maxDrops, u32* random) {
    u32 inUse = 0;
    for (const DROP_ITEM& d : battle.dropItems) {
        if (d.inUse == 0) continue;
        if (d.cell == cell) return -1;
        ++inUse;
    }
    if (inUse >= maxDrops) return -1;
    i32 slot = -1;
    for (u32 i = FirstCardDrop; i <= LastCardDrop && slot < 0; ++i)
        if (battle.dropItems[i].inUse == 0) slot = static_cast<i32>(i);
    if (slot < 0) {
        slot = FirstCardDrop;
        for (u32 i = FirstCardDrop + 1; i <= LastCardDrop; ++i)
            if (battle.dropItems[i].age < battle.dropItems[slot].age) slot = static_cast<i32>(i);
    }
    const u8 card = kind == RandomCardKind ? static_cast<u8>(PickBuffCardKind(random)) : kind;
    DROP_ITEM& d = battle.dropItems[slot];
    d.Reset();
    d.inUse = 1;
    d.displayKind = CardDisplayKind;
    d.itemId = card;
    // Ages grow with every drop laid, so the smallest is the oldest card.
    battle.dropItemCounter = static_cast<u16>(battle.dropItemCounter + 1);
    d.age = battle.dropItemCounter;
    d.SetGridPosition(cell);
    if (battle.dropDisplayEffect != 0 && g_dropEffectPlayer != nullptr) g_dropEffectPlayer(d.world);
    return slot;
}

bool RollCardDrop(u32* random, u8& missCounter, i32 chance) {
    const i32 limit = g_battleDataManager.Constant(MissLimitConstant);
    if (static_cast<i32>(missCounter) >= limit) chance = g_battleDataManager.Constant(MissChanceConstant);
    const u32 r = random != nullptr ? BattleRandom(random) : 0;
    if (static_cast<i32>(r % 100) < chance) {
        missCounter = 0;
        return true;
    }
    if (missCounter < 255) ++missCounter;
    return false;
}

} // namespace Kivo::Application
