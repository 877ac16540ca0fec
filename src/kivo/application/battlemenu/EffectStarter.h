#pragma once
// The two-step start of a battle effect: the handle is made when a performance begins, waited
// on until the effect is ready, and fired at the moment of the hit. Beside it the small battle
// helpers kept with it: the action category, the range iterator's edge test and the roster
// forwarder.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class UNIT;
struct ARMY;

struct EffectReference {
    u16 id = 0;
    u16 variant = 0;
};

// Told when an effect it waits for is fired (what 1 means: the effect started, with its handle).
class EffectJobListener {
public:
    virtual ~EffectJobListener() = default;
    virtual void OnJobEffect(int what, u32 handle) = 0;
};
void NotifyJobEffect(EffectJobListener* job, int what, u32 handle);

struct EffectStarter {
    static constexpr i32 Unset = 0, Loading = 1, Ready = 2;

    i32 handle = 0;
    i32 state = Unset;

    // 3 for effect id 0 (nothing to start), else 1 with the handle made.
    int Start(const EffectReference& effect);
    void Poll(const UNIT* unit);
    // Starts the ready effect at the performer (aimed at the target) for the performer's
    // action, registers it with the battle and tells the job. Nothing without a ready handle.
    void Fire(EffectJobListener* job, int arg, UNIT* performer, const OBJECT* target, const ACTION_REF& action);
};

// 2 once the effect behind the handle is loaded and can start; 1 while it loads; 0 for a
// handle of no known kind.
int PollEffectReady(u32 handle, const UNIT* unit);

// The request a fired effect is started by: performer, target, argument, side and place.
struct BattleEffectRequest {
    static constexpr u32 ModeFirstCategory = 5;

    const UNIT* performer = nullptr;
    const OBJECT* target = nullptr;
    int arg = 0;
    u8 side = 0;
    Vec4 position{};
    u32 handle = 0;
    u32 mode = 0;

    void SetUp(const UNIT* from, const OBJECT* to, int argument, u8 sideByte, const Vec4& at, u32 effect, u32 m);
    // Releases the request: the effect starts from it. False when the library refused it.
    bool Stop();
};

// The battle's effects started through the starter, with the places they were started at.
constexpr u32 BattleEffectListSize = 16;
struct BattleEffectList {
    struct Entry {
        u32 handle = 0;
        Vec4 position{};
    };
    Entry entries[BattleEffectListSize];
    u32 next = 0;
};
// Takes a free entry (or one whose effect is over; the oldest when all are live).
void RegisterBattleEffect(BattleEffectList& list, u32 handle, const Vec4& position);

// 0 without an action, else byte 138 of the action's row.
u8 GetActionCategory(const ACTION_REF& action);
bool IsRangeEdge(i32 a, i32 b);

// {u16 value, unsigned byte b, signed byte slot}.
struct RosterUpdateRecord {
    u16 value = 0;
    u8 b = 0;
    i8 slot = 0;
};
// The roster entry's own update, when the game installs one.
using RosterEntryUpdate = void (*)(ARMY& army, u32 slot, u16 value, u8 b);
void SetRosterEntryUpdate(RosterEntryUpdate update);
// True when the slot is a roster slot in use (and its update ran).
bool ArmyRosterUpdate(ARMY& army, i32 slot, u16 value, u8 b);
bool ForwardRosterUpdate(ARMY& army, const RosterUpdateRecord& record);

} // namespace Kivo::Application
