#pragma once
// Units picking up what lies on their cell at a turn's end: dropped items and buff cards, each
// through the find performance; a picked card is signalled over the unit.
#include "common/Types.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class UNIT;
struct TurnContext;
struct ActionEvaluation;
} // namespace Kivo::Application

namespace Kivo::Application::BattleJobs {

// Bits of the drop-search mask: bit 1 finds items and buff cards, bit 0 treasure.
constexpr u32 DropMaskTreasure = 0x1;
constexpr u32 DropMaskItems = 0x2;
constexpr u32 DropMaskAll = 0x3;
// The first in-use drop on `cell` whose kind the mask finds; -1 when none.
i32 FindDropAtCell(const Battle& battle, PackedCell cell, u32 mask);

// Starts the find performance and waits until the unit is idle again.
class PerformFindJob : public BattleStateAtomicJob {
public:
    PerformFindJob(UNIT* unit, const FindParams& params) : unit(unit), params(params) {}
    void OnBegin() override;
    bool IsFinished() override;

    UNIT* unit;
    FindParams params;
};

// Opens the battle item-list display at the unit's cell with what the pick-up found there (the
// spoils of `owner`, else `item`) and waits until it has closed.
class ItemListOpenToCloseJob : public BattleStateAtomicJob {
public:
    ItemListOpenToCloseJob(Battle* battle, UNIT* unit, u8 owner, u16 item)
        : battle(battle), unit(unit), owner(owner), item(item) {}
    void OnBegin() override;
    bool IsFinished() override;

    Battle* battle;
    UNIT* unit;
    u8 owner;
    u16 item;
};

class UnitPickupDropItemJob : public BattleStateCompositeJob {
public:
    static constexpr u32 SlotCapacity = 32;
    UnitPickupDropItemJob(Battle* battle, const u8* slots, u32 count, u32 mask, u32* random);
    void OnBegin() override;

    Battle* battle;
    u8 slots[SlotCapacity] = {};
    u32 count = 0;
    u32 mask = 0;
    u32* random;
};

// What a pick-up of one drop knows: the unit's slot, the drop entry and its kind.
class PickupAtDropJob : public BattleStateCompositeJob {
public:
    PickupAtDropJob(Battle* battle, u8 slot, i32 drop, u8 kind, u32* random)
        : battle(battle), slot(slot), drop(drop), kind(kind), random(random) {}

    Battle* battle;
    u8 slot;
    i32 drop;
    u8 kind;
    u32* random;
};

class PickupDropItemJob : public PickupAtDropJob {
public:
    using PickupAtDropJob::PickupAtDropJob;
    void OnBegin() override;
};

class PickupBuffCardJob : public PickupAtDropJob {
public:
    using PickupAtDropJob::PickupAtDropJob;
    void OnBegin() override;
};

class PickupBuffCardVfxJob : public BattleStateCompositeJob {
public:
    explicit PickupBuffCardVfxJob(UNIT* unit) : unit(unit) {}
    void OnBegin() override;

    UNIT* unit;
};

// What a card signal shows: the card's effect over the unit, HUD message 31 and whether a
// battle message window is showing. They come with the effect library and the battle HUD;
// without them the signal is only its countdown.
struct CardSignalServices {
    u32 (*playEffect)(UNIT& unit, u16 action) = nullptr; // the handle, 0 for none
    bool (*effectEnded)(u32 handle) = nullptr;
    void (*postMessage)(UNIT& unit, u32 card) = nullptr;
    bool (*messageShowing)() = nullptr;
};
void SetCardSignalServices(const CardSignalServices& services);

class PickupBuffCardSignalJob : public BattleStateAtomicJob {
public:
    PickupBuffCardSignalJob(UNIT* unit, u32 card) : unit(unit), card(card) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override;

    UNIT* unit;
    u32 card;
    i32 messageCountdown = 0;
    i32 signalCountdown = 0;
    u32 effect = 0;
};

// Before the turn ends every unit able to move picks up what lies on its cell, the acting
// unit first.
// After an action: the signal of every card the action granted, over the unit that took it.
class ActionBonusBuffCardVfxJob : public BattleStateCompositeJob {
public:
    ActionBonusBuffCardVfxJob(Battle* battle, const ActionEvaluation* results) : battle(battle), results(results) {}
    void OnBegin() override;

    Battle* battle;
    const ActionEvaluation* results;
};

// The card drop of a turn's start; with the drop flag the camera shows where the card fell.
class ATAutoDropBuffCardJob : public BattleStateCompositeJob {
public:
    ATAutoDropBuffCardJob(Battle* battle, UNIT* unit, u32* random, u8 dropFlag)
        : battle(battle), unit(unit), random(random), dropFlag(dropFlag) {}
    void OnBegin() override;

    Battle* battle;
    UNIT* unit;
    u32* random;
    u8 dropFlag;
};

// The treasure hidden on the unit's cell: its content drawn and found through the find
// performance.
class PickupTreasureJob : public BattleStateCompositeJob {
public:
    PickupTreasureJob(Battle* battle, u32 slot, u32* random) : battle(battle), slot(slot), random(random) {}
    void OnBegin() override;

    Battle* battle;
    u32 slot;
    u32* random;
};

class PreTurnEndJob : public BattleStateCompositeJob {
public:
    PreTurnEndJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;

    Battle* battle;
    TurnContext* lane;
};

} // namespace Kivo::Application::BattleJobs
