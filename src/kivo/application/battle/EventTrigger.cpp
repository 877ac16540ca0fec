#include "kivo/application/battle/EventTrigger.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"

namespace Kivo::Application {

namespace {

TriggerStateRule g_stateRule = nullptr;

// The two tables of checks, one entry per condition kind, called with the entry, the first
// byte of its trigger-table row and the state record.
class TriggerChecker {
public:
    using Check = bool (TriggerChecker::*)(const TriggerCheckEntry&, u8, const TriggerStateRecord&) const;

    bool StateA(const TriggerCheckEntry& e, u8 b, const TriggerStateRecord& s) const {
        return g_stateRule && g_stateRule(0, e, b, s);
    }
    bool StateB(const TriggerCheckEntry& e, u8 b, const TriggerStateRecord& s) const {
        return g_stateRule && g_stateRule(1, e, b, s);
    }
    bool Never(const TriggerCheckEntry&, u8, const TriggerStateRecord&) const { return false; }
    bool CounterA(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.counterA >= static_cast<i32>(e.condition->threshold);
    }
    bool CounterB(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.counterB >= static_cast<i32>(e.condition->threshold);
    }
    bool CounterC(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.counterC >= static_cast<i32>(e.condition->threshold);
    }
    bool ZeroWord(const TriggerCheckEntry&, u8, const TriggerStateRecord& s) const { return s.zeroWord == 0; }
    bool CounterE(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.counterE >= e.condition->threshold;
    }
    bool CounterD(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.counterD >= static_cast<i32>(e.condition->threshold);
    }
    bool OpenFlagClear(const TriggerCheckEntry&, u8, const TriggerStateRecord& s) const { return s.openFlag == 0; }
    bool GateFlagClear(const TriggerCheckEntry&, u8, const TriggerStateRecord& s) const { return s.gateFlag == 0; }
    bool BelowLimit(const TriggerCheckEntry& e, u8, const TriggerStateRecord& s) const {
        return s.limitValue < e.condition->threshold;
    }

    static constexpr Check TableA[15] = {
        &TriggerChecker::StateA,   &TriggerChecker::Never,    &TriggerChecker::Never,    &TriggerChecker::CounterA,
        &TriggerChecker::CounterB, &TriggerChecker::CounterC, &TriggerChecker::ZeroWord, &TriggerChecker::Never,
        &TriggerChecker::CounterE, &TriggerChecker::Never,    &TriggerChecker::Never,    &TriggerChecker::CounterD,
        &TriggerChecker::StateA,   &TriggerChecker::Never,    &TriggerChecker::StateA};
    static constexpr Check TableB[15] = {
        &TriggerChecker::Never, &TriggerChecker::StateB,        &TriggerChecker::Never,         &TriggerChecker::Never,
        &TriggerChecker::Never, &TriggerChecker::Never,         &TriggerChecker::Never,         &TriggerChecker::Never,
        &TriggerChecker::Never, &TriggerChecker::OpenFlagClear, &TriggerChecker::GateFlagClear, &TriggerChecker::Never,
        &TriggerChecker::Never, &TriggerChecker::Never,         &TriggerChecker::BelowLimit};
};

u8 RowByte(const TriggerCheckEntry& e) {
    return g_battleDataManager.triggerTable().Row(e.row).U8(0);
}

void Satisfy(TriggerCheckEntry& e, u32 index) {
    e.satisfied = 1;
    if (Battle* b = GetCurrentBattle()) b->PostEvent(static_cast<u16>(index + 1));
}

// One of the first group's units carries `value` as one of its four ability values.
bool FirstGroupHasAbility(const Battle* b, u8 value) {
    if (!b) return false;
    for (int u = 0; u < BattleFirstGroupUnits; ++u) {
        const UNIT& unit = b->units[u];
        for (int s = 0; s < 4; ++s)
            if (unit.param.abilities.slots[s].id == value) return true;
    }
    return false;
}

} // namespace

void SetTriggerStateRule(TriggerStateRule rule) {
    g_stateRule = rule;
}

void RefillTriggerState(TriggerStateRecord& state, const Battle* battle) {
    state = battle ? battle->triggerCounters : TriggerStateRecord{};
}

int EventTriggerChecksA(TriggerList& list) {
    RefillTriggerState(list.state, GetCurrentBattle());
    const TriggerChecker checker;
    int satisfied = 0;
    for (u32 i = 0; i < list.count; ++i) {
        TriggerCheckEntry& e = list.entries[i];
        if (e.satisfied || !e.condition) continue;
        const u8 kind = e.condition->kind;
        if (kind > 14 || kind == 1 || kind == 7 || kind == 9 || kind == 10 || kind == 13) continue;
        if ((checker.*TriggerChecker::TableA[kind])(e, RowByte(e), list.state)) {
            Satisfy(e, i);
            ++satisfied;
        }
    }
    return satisfied;
}

int EventTriggerChecksB(TriggerList& list, const TriggerCheckBArgs& args) {
    const TriggerChecker checker;
    const Battle* battle = GetCurrentBattle();
    int satisfied = 0;
    for (u32 i = 0; i < list.count; ++i) {
        TriggerCheckEntry& e = list.entries[i];
        if (e.satisfied || !e.condition) continue;
        const u8 kind = e.condition->kind;
        bool hit = false;
        if (kind == 12 && e.condition->threshold == 1) {
            hit = FirstGroupHasAbility(battle, RowByte(e));
        } else if (kind == 13) {
            hit = !(e.condition->threshold < args.count);
        } else if (kind > 14 || kind == 0 || (kind >= 2 && kind <= 6) || kind == 8 || kind == 11) {
            continue;
        } else {
            hit = (checker.*TriggerChecker::TableB[kind])(e, RowByte(e), list.state);
        }
        if (hit) {
            Satisfy(e, i);
            ++satisfied;
        }
    }
    return satisfied;
}

} // namespace Kivo::Application
