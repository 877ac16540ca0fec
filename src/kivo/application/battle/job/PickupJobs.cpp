#include "kivo/application/battle/job/PickupJobs.h"

#include <algorithm>

#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/ItemListJob.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/CameraJobs.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "nn/diag/Log.h"

namespace Kivo::Application::BattleJobs {

namespace {
constexpr u8 CardDropKind = 2;
constexpr u8 TreasureDropKind = 1;
constexpr i32 PickupControlRow = 5;
constexpr i32 TreasureControlRow = 22;
constexpr i32 CardDropLookFrames = 90;
constexpr i32 MessageFrames = 60;
constexpr u32 CardActionColumn = 0;
constexpr u32 CardMessageColumn = 2;
constexpr u32 CardDurationColumn = 4;

CardSignalServices g_signal;

template <class T, class... Args> BattleStateJob* Make(Args&&... args) {
    return BattleStateJob::Create<T>(std::forward<Args>(args)...);
}

UNIT* SlotUnit(Battle* battle, u8 slot) {
    return slot < BattleUnitCount ? &battle->units[slot] : nullptr;
}
} // namespace

i32 FindDropAtCell(const Battle& battle, PackedCell cell, u32 mask) {
    for (i32 i = 0; i < DropItemCount; ++i) {
        const DROP_ITEM& d = battle.dropItems[i];
        if (d.inUse == 0 || !(d.cell == cell)) continue;
        const u32 bit = d.displayKind == TreasureDropKind ? DropMaskTreasure : DropMaskItems;
        if ((mask & bit) != 0) return i;
    }
    return -1;
}

void PerformFindJob::OnBegin() {
    if (unit != nullptr) unit->SetPerform(PerformFind, &params);
}

bool PerformFindJob::IsFinished() {
    return unit == nullptr || unit->inUse == 0 || unit->perform == nullptr || unit->IsStateIdle();
}

void ItemListOpenToCloseJob::OnBegin() {
    if (battle != nullptr && unit != nullptr) g_battleItemListDisplay.Open(*battle, *unit, owner, item);
}

bool ItemListOpenToCloseJob::IsFinished() {
    return g_battleItemListDisplay.OpenCount() == 0;
}

UnitPickupDropItemJob::UnitPickupDropItemJob(Battle* battle, const u8* list, u32 n, u32 mask, u32* random)
    : battle(battle), mask(mask), random(random) {
    count = n < SlotCapacity ? n : SlotCapacity;
    for (u32 i = 0; i < count; ++i)
        slots[i] = list[i];
}

void UnitPickupDropItemJob::OnBegin() {
    for (u32 i = 0; i < count; ++i) {
        UNIT* unit = SlotUnit(battle, slots[i]);
        if (unit == nullptr || !IsUnitAbleToMove(unit)) continue;
        const i32 drop = FindDropAtCell(*battle, unit->cell, mask);
        if (drop < 0) continue;
        const u8 kind = battle->dropItems[drop].displayKind;
        if (kind == CardDropKind)
            Push(Make<PickupBuffCardJob>(battle, slots[i], drop, kind, random));
        else
            Push(Make<PickupDropItemJob>(battle, slots[i], drop, kind, random));
    }
}

static FindParams PickParams(i32 drop, u32* random) {
    FindParams p;
    p.mode = 1;
    p.objectIndex = static_cast<i8>(drop);
    p.random = random;
    return p;
}

void PickupDropItemJob::OnBegin() {
    UNIT* unit = SlotUnit(battle, slot);
    if (unit == nullptr || !IsUnitAbleToMove(unit)) return;
    // A drop the computer side plans around changes the board its think ahead saw.
    const DROP_ITEM* d = drop >= 0 && drop < DropItemCount ? &battle->dropItems[drop] : nullptr;
    if (d != nullptr && d->aiIgnored == 0) battle->thinkSlot = 30;
    // The find takes the drop off the map: what it held is noted for the list first.
    const u8 owner = d != nullptr && d->displayKind == TreasureDropKind ? d->lootOwner : 0;
    const u16 item = d != nullptr && d->displayKind != TreasureDropKind ? d->itemId : 0;
    Push(Make<PerformFindJob>(unit, PickParams(drop, random)));
    Push(Make<ItemListOpenToCloseJob>(battle, unit, owner, item));
    if (const BattleControlMode* row = GetBattleControlMode(PickupControlRow)) battle->controlMode = *row;
}

void PickupBuffCardJob::OnBegin() {
    UNIT* unit = SlotUnit(battle, slot);
    if (unit == nullptr || !IsUnitAbleToMove(unit)) return;
    Push(Make<ChangeActionCameraModeJob>(battle, 0, unit));
    Push(Make<PerformFindJob>(unit, PickParams(drop, random)));
    Push(Make<PickupBuffCardVfxJob>(unit));
    Push(Make<AfterPickBuffCardJob>(unit));
    Push(Make<ClearActionViewModeJob>(battle));
}

void PickupBuffCardVfxJob::OnBegin() {
    const u16 card = NewestCard(unit->param.ring);
    if (card != NoNewestCard) Push(Make<PickupBuffCardSignalJob>(unit, card));
}

void SetCardSignalServices(const CardSignalServices& services) {
    g_signal = services;
}

void PickupBuffCardSignalJob::OnBegin() {
    const DataRow row = g_battleDataManager.CardRow(card);
    signalCountdown = row.U16(CardDurationColumn);
    messageCountdown = 0;
    effect = g_signal.playEffect != nullptr ? g_signal.playEffect(*unit, row.U16(CardActionColumn)) : 0;
}

void PickupBuffCardSignalJob::OnStep() {
    if (signalCountdown > 0) {
        signalCountdown -= g_battleManager.fastForward != 0 ? 2 : 1;
        if (signalCountdown < 0) signalCountdown = 0;
        if (signalCountdown == 0 && g_battleDataManager.CardRow(card).U8(CardMessageColumn) != 0) {
            if (g_signal.postMessage != nullptr) g_signal.postMessage(*unit, card);
            messageCountdown = MessageFrames;
            return;
        }
    }
    if (messageCountdown > 0) {
        --messageCountdown;
        if (g_signal.messageShowing == nullptr || !g_signal.messageShowing()) messageCountdown = 0;
    }
}

bool PickupBuffCardSignalJob::IsFinished() {
    const bool ended = effect == 0 || g_signal.effectEnded == nullptr || g_signal.effectEnded(effect);
    return ended && signalCountdown == 0 && messageCountdown == 0;
}

void PreTurnEndJob::OnBegin() {
    UNIT* acting = lane != nullptr ? lane->unit : nullptr;
    u8 slots[UnitPickupDropItemJob::SlotCapacity];
    u32 n = 0;
    const bool actingMoves = acting != nullptr && IsUnitAbleToMove(acting);
    if (actingMoves) slots[n++] = acting->slot;
    for (UNIT& u : battle->units)
        if (&u != acting && IsUnitAbleToMove(&u) && n < UnitPickupDropItemJob::SlotCapacity) slots[n++] = u.slot;
    Push(Make<UnitPickupDropItemJob>(battle, slots, n, DropMaskAll, &battle->random));
    if (actingMoves) Push(Make<PickupTreasureJob>(battle, acting->slot, &battle->random));
}

void ActionBonusBuffCardVfxJob::OnBegin() {
    if (results == nullptr) return;
    const i32 n = std::min<i32>(results->resultCount, ActionResultLimit);
    for (i32 i = 0; i < n; ++i) {
        const ActionResult& r = results->results[i];
        if (r.grantedCard == NoCard || (r.actorIndex & 0x8000) != 0) continue;
        // The card went to the result's actor, found by its object number.
        if (r.actorIndex < 0 || static_cast<u32>(r.actorIndex) >= battle->objects.count) continue;
        OBJECT* o = battle->objects.entries[r.actorIndex];
        if (o == nullptr || !o->IsUnit() || o->inUse == 0) continue;
        Push(Make<PickupBuffCardSignalJob>(static_cast<UNIT*>(o), static_cast<u32>(r.grantedCard)));
    }
}

void ATAutoDropBuffCardJob::OnBegin() {
    if (unit == nullptr) return;
    const i32 cell = RunAutomaticCardDrop(*battle, *unit, random);
    if (cell >= 0) {
        const PackedCell at = PackedCell::FromPacked(static_cast<u32>(cell));
        nn::diag::LogVerbose(1, "kivo: a buff card drops at (%d, %d) on unit %u's turn", at.SignedX(), at.SignedY(),
                             unit->slot);
    }
    if (dropFlag == 0 || cell < 0) return;
    Push(Make<LookPosJob>(battle, PackedCell::FromPacked(static_cast<u32>(cell))));
    Push(Make<TimerJob>(CardDropLookFrames));
}

void PickupTreasureJob::OnBegin() {
    UNIT* unit = slot < BattleUnitCount ? &battle->units[slot] : nullptr;
    if (unit == nullptr || !IsUnitAbleToMove(unit)) return;
    u16 row = 0;
    const i32 entry = FindSpecialCell(battle->specialCellEnabled, *unit, unit->cell, *battle, &row);
    if (entry < 0) return;
    const u16 item = PickTreasureValue(&battle->specialCellEnabled[entry], GetTreasureRow(row), *unit, random);
    if (item == 0) return;
    if (const BattleControlMode* mode = GetBattleControlMode(TreasureControlRow)) battle->controlMode = *mode;
    battle->thinkSlot = 30;
    battle->itemGet = ItemGetDisplay{item, battle, unit, 0};
    FindParams p;
    p.mode = 0;
    p.itemId = item;
    p.random = random;
    Push(Make<PerformFindJob>(unit, p));
    Push(Make<ItemListOpenToCloseJob>(battle, unit, 0, item));
}

} // namespace Kivo::Application::BattleJobs
