#include "kivo/application/battlemenu/EffectStarter.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "nn/diag/Log.h"
#include "qs/QsEffControl.h"

namespace Kivo::Application {

namespace {
constexpr u32 ActionCategoryByte = 138;
constexpr u32 HandleKindList = 2, HandleKindMagic = 1;
RosterEntryUpdate g_rosterEntryUpdate = nullptr;
} // namespace

void NotifyJobEffect(EffectJobListener* job, int what, u32 handle) {
    if (job != nullptr) job->OnJobEffect(what, handle);
}

int PollEffectReady(u32 handle, const UNIT*) {
    const u32 kind = handle >> 28;
    if (kind != HandleKindList && kind != HandleKindMagic) return 0;
    return EffectLoadedState(handle) == 2 ? 2 : 1;
}

int EffectStarter::Start(const EffectReference& effect) {
    handle = 0;
    state = Unset;
    if (effect.id == 0) return 3;
    handle = static_cast<i32>(EffectCreate(effect.id, effect.variant));
    state = Loading;
    return 1;
}

void EffectStarter::Poll(const UNIT* unit) {
    if (state != Loading) return;
    if (handle == 0 || PollEffectReady(static_cast<u32>(handle), unit) == 2) state = Ready;
}

void EffectStarter::Fire(EffectJobListener* job, int arg, UNIT* performer, const OBJECT* target,
                         const ACTION_REF& action) {
    if (handle == 0 || state != Ready) return;
    const u32 h = static_cast<u32>(handle);
    if (performer != nullptr) {
        const Vec4 at = performer->GetDisplayPosition();
        BattleEffectRequest request;
        request.SetUp(performer, target, arg, performer->team, at, h,
                      GetActionCategory(action) == 1 ? BattleEffectRequest::ModeFirstCategory : 0);
        const bool started = request.Stop();
        if (performer->battle != nullptr) RegisterBattleEffect(performer->battle->effectList, h, at);
        nn::diag::LogVerbose(1, "kivo: unit %u fires effect handle 0x%08x (action category %u, mode %u)%s",
                             performer->slot, h, GetActionCategory(action), request.mode,
                             started ? "" : ": the effect library refused it");
    }
    NotifyJobEffect(job, 1, h);
}

void BattleEffectRequest::SetUp(const UNIT* from, const OBJECT* to, int argument, u8 sideByte, const Vec4& at,
                                u32 effect, u32 m) {
    performer = from;
    target = to;
    arg = argument;
    side = sideByte;
    position = at;
    handle = effect;
    mode = m;
}

bool BattleEffectRequest::Stop() {
    if (handle == 0) return false;
    QsEffStartParams params;
    InitEffectStartParams(params, handle, Effect::BattleUpdateClass);
    params.origin = {position.x, position.y, position.z, 1.0f};
    // A unit aimed at is the effect's one target, so that its elements can reach it (a flash
    // over the struck unit); it is never marked, since the action shows its own hits.
    Effect::EffectTargetRecord record{};
    if (target != nullptr) {
        const Vec4 t = target->GetDisplayPosition();
        params.aimPoint = {t.x, t.y, t.z, 1.0f};
        if (target->IsUnit() != 0) {
            const UNIT& unit = *static_cast<const UNIT*>(target);
            record.cell = unit.cell.Packed();
            record.unitSlot = unit.slot;
            params.targets = &record;
            params.targetSize = sizeof record;
            params.targetCount = 1;
        }
    } else {
        params.aimPoint = params.origin;
    }
    const bool started = EffectStart(&params) != 0;
    if (started) EffectSetPosition(handle, position.x, position.y, position.z);
    handle = 0;
    return started;
}

void RegisterBattleEffect(BattleEffectList& list, u32 handle, const Vec4& position) {
    if (handle == 0) return;
    u32 at = list.next % BattleEffectListSize;
    for (u32 i = 0; i < BattleEffectListSize; ++i) {
        const u32 k = (list.next + i) % BattleEffectListSize;
        if (list.entries[k].handle == 0 || IsEffectDone(list.entries[k].handle)) {
            at = k;
            break;
        }
    }
    list.entries[at] = {handle, position};
    list.next = (at + 1) % BattleEffectListSize;
}

u8 GetActionCategory(const ACTION_REF& action) {
    if (action.id == 0) return 0;
    return GetActionRow(action).U8(ActionCategoryByte);
}

bool IsRangeEdge(i32 a, i32 b) {
    return a == b + 1 || a + b == 1;
}

void SetRosterEntryUpdate(RosterEntryUpdate update) {
    g_rosterEntryUpdate = update;
}

bool ArmyRosterUpdate(ARMY& army, i32 slot, u16 value, u8 b) {
    if (slot < 0 || static_cast<u32>(slot) >= ArmyRosterSlots || army.roster[slot].inUse == 0) return false;
    if (g_rosterEntryUpdate != nullptr) g_rosterEntryUpdate(army, static_cast<u32>(slot), value, b);
    return true;
}

bool ForwardRosterUpdate(ARMY& army, const RosterUpdateRecord& record) {
    return ArmyRosterUpdate(army, record.slot, record.value, record.b);
}

} // namespace Kivo::Application
