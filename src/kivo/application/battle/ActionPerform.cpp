#include "kivo/application/battle/ActionPerform.h"

#include <new>

#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/LineStringMenu.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

constexpr u8 DeniedFrames = 60;
constexpr u8 HiddenEffect = 0x10;

struct ActionWork {
    ActionEvaluation* context = nullptr;
    ActionLog* log = nullptr;
    u8 denied = 0;
    u8 shown = 0;
    u8 timer = 0;
};
static_assert(sizeof(ActionWork) <= sizeof(UNIT::performWork));

ActionWork& Work(UNIT& unit) {
    return *std::launder(reinterpret_cast<ActionWork*>(unit.performWork));
}

// Turns the unit to its action, shows every result's hit at once and applies the entries as
// their delays run out, then stands idle. The animated performance with its cast, motions and
// hit cues replaces this.
class PerformActionKind final : public PERFORM {
public:
    PerformActionKind() : PERFORM(PerformAction) {}

    void Begin(UNIT& unit, const void* params) override {
        const ActionPerformParams p =
            params != nullptr ? *static_cast<const ActionPerformParams*>(params) : ActionPerformParams{};
        ActionWork& w = *new (unit.performWork) ActionWork{};
        w.context = p.context;
        w.log = p.log;
        w.denied = p.denied != 0 || p.context == nullptr ? 1 : 0;
        if (w.denied == 0) unit.SetDirection(static_cast<u8>(p.context->facing & 3));
        if (w.denied == 0 && p.showHeader != 0) ShowActionNameBanner(p.action);
    }

    void Update(UNIT& unit) override {
        ActionWork& w = Work(unit);
        if (w.denied != 0) {
            if (++w.timer >= DeniedFrames) unit.SetPerform(PerformIdle, nullptr);
            return;
        }
        const ActionExecEnv env{unit.battle, nullptr, w.log, nullptr, 0};
        if (w.shown == 0) {
            ActionHitList hits;
            for (i32 i = 0; i < w.context->resultCount && i < ActionResultLimit; ++i) {
                hits.entries[hits.count++] = {0, static_cast<u32>(i)};
            }
            StepActionTargets(*w.context, env, hits);
            w.shown = 1;
        }
        StepPendingHits(*w.context, env, false);
        if (!HasPendingHits(*w.context)) unit.SetPerform(PerformIdle, nullptr);
    }
};

PerformActionKind g_actionPerform;

} // namespace

PERFORM& ActionPerform() {
    return g_actionPerform;
}

void StepActionTargets(ActionEvaluation& e, const ActionExecEnv& env, const ActionHitList& hits) {
    for (i32 i = 0; i < hits.count && i < ActionResultLimit; ++i) {
        const ActionHitList::Entry& h = hits.entries[i];
        if (h.result < static_cast<u32>(e.resultCount)) ApplyResultObjectPart(env, e.results[h.result], h.mode);
    }
}

void StepPendingHits(ActionEvaluation& e, const ActionExecEnv& env, bool) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        ActionResult& r = e.results[i];
        if (r.hitPending != 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k) {
            ActionEffectEntry& entry = r.entries[k];
            if (entry.used == 0) continue;
            if (entry.order > 0) {
                --entry.order;
                continue;
            }
            if (env.battle != nullptr) DiscardPendingPopups(env.battle->units);
            ApplyEffectEntry(r, entry, env, true);
            entry.used = 0;
            if (env.battle != nullptr) FlushPendingPopups(env.battle->units);
        }
    }
}

bool HasPendingHits(const ActionEvaluation& e) {
    for (i32 i = 0; i < e.resultCount && i < ActionResultLimit; ++i) {
        const ActionResult& r = e.results[i];
        if (r.hitPending != 0) continue;
        for (i32 k = 0; k < r.entryCount && k < ActionEntryLimit; ++k)
            if (r.entries[k].used != 0) return true;
    }
    return false;
}

bool IsEffectFinished(u32 handle) {
    if (handle == 0) return true;
    int state = 0;
    switch (QsEffHandleKind(handle)) {
    case QsEffHandleKindList:
        state = QsEffGetListState(handle);
        break;
    case QsEffHandleKindMagic:
        state = QsEffGetState(handle);
        break;
    default:
        break;
    }
    if (state == 0 || state == 5) return true;
    if (state == 4) {
        const QsEffInstance* instance = QsEffFindInstance(handle);
        return instance != nullptr && (instance->flags & HiddenEffect) != 0;
    }
    return false;
}

} // namespace Kivo::Application
