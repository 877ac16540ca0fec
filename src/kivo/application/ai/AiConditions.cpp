#include "kivo/application/ai/AiConditions.h"

#include <cstdlib>

#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace {

constexpr u32 StageValueByte = 20;

const AiSideTally* SelectTally(const UNIT& unit, i16 side, int* allegiance) {
    int a;
    if (side == 0 || side == 1)
        a = unit.param.side;
    else if (side == 2)
        a = unit.param.side == 1 ? 2 : 1;
    else
        return nullptr;
    if (a < 0 || a > 4) return nullptr;
    *allegiance = a;
    return &g_aiThinkContext.sides[a];
}

int Percent(u32 value, u32 max) {
    return max == 0 ? 0 : static_cast<int>(value * 100 / max);
}

bool Present(const UNIT& u) {
    return u.inUse != 0 && u.param.withdrawn == 0;
}

int Roll(u32* random) {
    u32 local = 0;
    return static_cast<int>(BattleRandom(random != nullptr ? random : &local) % 100);
}

// The stage value less the side's force byte.
int StageRoom(const UNIT& unit) {
    const u8* stage = g_entryManager.currentStage;
    const int value = stage != nullptr ? stage[StageValueByte] : 0;
    const int side = unit.param.side;
    const int force = side <= 4 ? g_aiThinkContext.sides[side].forceByte : 0;
    return value - force;
}

int CountInRectangle(const UNIT& unit, int p, int q, bool own) {
    if (unit.battle == nullptr) return 0;
    const int x0 = p / 100, y0 = p % 100, x1 = q / 100, y1 = q % 100;
    int n = 0;
    for (const UNIT& u : unit.battle->units) {
        if (!Present(u) || (u.param.side == unit.param.side) != own) continue;
        const int x = u.cell.SignedX(), y = u.cell.SignedY();
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1) ++n;
    }
    return n;
}

bool MayFieldOneMore(const UNIT& unit) {
    if (unit.HasStatus(34) || unit.battle == nullptr) return false;
    if (CountReserveEntries(g_entryManager) == 0) return false;
    int count = 0;
    for (const UNIT& u : unit.battle->units)
        if (u.inUse != 0 && u.param.side == unit.param.side) ++count;
    if (count + 1 >= static_cast<int>(unit.battle->unitLimit)) return false;
    const u8* stage = g_entryManager.currentStage;
    const int side = unit.param.side;
    const int force = side <= 4 ? g_aiThinkContext.sides[side].forceByte : 0;
    return stage != nullptr && force + 1 < stage[StageValueByte];
}

bool AnyHurt(const UNIT& unit) {
    if (unit.battle == nullptr) return false;
    for (const UNIT& u : unit.battle->units)
        if (Present(u) && u.param.pool0 != u.param.derived[0]) return true;
    return false;
}

u8 ConditionFlags(const Battle* battle) {
    u8 flags = 0;
    if (battle != nullptr)
        for (int i = 0; i < 6; ++i)
            if (battle->sixBytes[i] != 0) flags = static_cast<u8>(flags | (1u << i));
    return flags;
}

} // namespace

int TestBehaviourCondition(const AiConditionTester& tester, const AiBehaviourCondition& c, const u8* aiMemory) {
    if (tester.unit == nullptr) return 0;
    const UNIT& u = *tester.unit;
    const UNIT_PARAM& param = u.param;
    const int p = c.p;
    const int q = c.q;
    const int turns = u.turnsTaken;
    int allegiance = 0;
    const AiSideTally* tally = SelectTally(u, c.side, &allegiance);
    const int sortie = tally != nullptr ? g_entryManager.sortieCounts[allegiance] : 0;
    bool r = false;
    switch (c.code) {
    case 1:
        r = turns == p;
        break;
    case 2:
        r = turns != p;
        break;
    case 3:
        r = p == 0 ? turns == 0 : turns % p == 0;
        break;
    case 4:
        r = p == 0 ? turns != 0 : turns % p != 0;
        break;
    case 5:
        r = turns < p;
        break;
    case 6:
        r = turns > p;
        break;
    case 7:
        r = turns <= p;
        break;
    case 8:
        r = turns >= p;
        break;
    case 100:
        r = param.classId == p;
        break;
    case 101:
        r = param.classId != p;
        break;
    case 104:
        r = tally != nullptr && p >= 0 && p < 256 && tally->perClass[p] != 0;
        break;
    case 200:
        r = GetUnitKindRecord(u).kind == p;
        break;
    case 201:
        r = GetUnitKindRecord(u).kind != p;
        break;
    case 204:
        r = tally != nullptr && p >= 0 && p < 10 && tally->perKind[p] != 0;
        break;
    case 300:
        r = (param.variantFlags & 0x80) != 0;
        break;
    case 301:
        r = (param.variantFlags & 0x80) == 0;
        break;
    case 304:
        r = tally != nullptr && tally->marked != 0;
        break;
    case 305:
        r = tally != nullptr && tally->marked == 0;
        break;
    case 400:
        r = p == GetUnitId(param);
        break;
    case 401:
        r = p != GetUnitId(param);
        break;
    case 500:
        r = Percent(param.pool0, param.derived[0]) <= p;
        break;
    case 501:
        r = Percent(param.pool0, param.derived[0]) >= p;
        break;
    case 600:
        r = param.derived[1] != 0 && Percent(param.pool1, param.derived[1]) <= p;
        break;
    case 601:
        r = param.derived[1] != 0 && Percent(param.pool1, param.derived[1]) >= p;
        break;
    case 701:
    case 1200:
    case 1800:
        r = true;
        break;
    case 800:
    case 802:
        r = Roll(tester.random) <= p;
        break;
    case 801:
    case 803:
        r = Roll(tester.random) >= p;
        break;
    case 900:
        r = tally != nullptr && (sortie == 0 || tally->present * 100 / sortie <= p);
        break;
    case 901:
        r = tally != nullptr && sortie != 0 && tally->present * 100 / sortie >= p;
        break;
    case 902:
        r = tally != nullptr && tally->present <= p;
        break;
    case 903:
        r = tally != nullptr && tally->present >= p;
        break;
    case 904:
        r = tally != nullptr && (tally->sumMaxHp == 0 || static_cast<int>(tally->sumHp * 100u / tally->sumMaxHp) <= p);
        break;
    case 905:
        r = tally != nullptr && tally->sumMaxHp != 0 && static_cast<int>(tally->sumHp * 100u / tally->sumMaxHp) >= p;
        break;
    case 1000:
        r = aiMemory != nullptr && p >= 0 && p < 8 && ((aiMemory[1] >> p) & 1) != 0;
        break;
    case 1001:
        r = aiMemory != nullptr && p >= 0 && p < 8 && ((aiMemory[1] >> p) & 1) == 0;
        break;
    case 1201:
        r = MayFieldOneMore(u);
        break;
    case 1300:
    case 1301:
    case 1302:
    case 1303:
    case 1304:
        r = CountInRectangle(u, p, q, false) >= c.code - 1299;
        break;
    case 1400:
    case 1401:
    case 1402:
    case 1403:
    case 1404:
        r = CountInRectangle(u, p, q, true) >= c.code - 1399;
        break;
    case 1500:
        r = p >= 0 && p < 8 && ((ConditionFlags(u.battle) >> p) & 1) != 0;
        break;
    case 1501:
        r = p >= 0 && p < 8 && ((ConditionFlags(u.battle) >> p) & 1) == 0;
        break;
    case 1600:
        r = StageRoom(u) >= p;
        break;
    case 1601:
        r = StageRoom(u) <= p;
        break;
    case 1700:
        r = AnyHurt(u);
        break;
    case 1701:
        r = !AnyHurt(u);
        break;
    default:
        r = false;
        break;
    }
    return r ? 1 : 0;
}

} // namespace Kivo::Application
