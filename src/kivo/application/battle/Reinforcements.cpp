#include "kivo/application/battle/Reinforcements.h"

#include <algorithm>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitStats.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr u8 CandidateKindReinforcement = 2;
constexpr u8 WaitingToEnter = 1;

bool Eligible(const ReinforcementCandidate& c, u32 kind) {
    return c.candidateKind == CandidateKindReinforcement && c.disabled == 0 && c.unitKind == kind;
}

const ReinforcementCandidate* DrawCandidate(const ReinforcementSetup& s, u32 kind, u32* random) {
    const u32 n = std::min<u32>(s.candidateCount, ReinforcementCandidateCapacity);
    i32 sum = 0;
    for (u32 i = 0; i < n; ++i)
        if (Eligible(s.candidates[i], kind)) sum += s.candidates[i].weight;
    if (sum == 0) return nullptr;
    i32 d = static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % static_cast<u32>(sum));
    for (u32 i = 0; i < n; ++i) {
        if (!Eligible(s.candidates[i], kind)) continue;
        d -= s.candidates[i].weight;
        if (d <= 0) return &s.candidates[i];
    }
    return nullptr;
}
} // namespace

u32 GetReinforcementTarget(const Battle& battle, u32 kind) {
    const ReinforcementSetup& s = battle.reinforcement;
    if (kind == 3) return s.kind3Target;
    if (s.kind2Target != 0) return s.kind2Target;
    const i32 index = std::clamp(static_cast<i32>(s.progress) - 1, 0, 5);
    return s.progressTargets[index];
}

bool SpawnReinforcement(Battle& battle, u32 kind, u32* random) {
    const ReinforcementSetup& s = battle.reinforcement;
    const ReinforcementCandidate* c = DrawCandidate(s, kind, random);
    if (c == nullptr) return false;
    // Units already on the map are not made twice, and a drawn name differs from theirs.
    const u16 templateUnit = static_cast<u16>(c->templateRow[UnitTemplateColumn::unitId] |
                                              (c->templateRow[UnitTemplateColumn::unitId + 1] << 8));
    u32 usedNames[UsedNameCount] = {};
    u32 names = 0;
    for (const UNIT& u : battle.units) {
        if (u.inUse == 0) continue;
        if (GetUnitId(u.param) == templateUnit) return false;
        if (names < UsedNameCount) usedNames[names++] = u.param.nameId;
    }
    UNIT_PARAM param;
    MakeUnitParam(param, c->templateRow, usedNames, &s.level, random);
    nn::diag::LogVerbose(1,
                         "kivo: reinforcement made from its template: unit %u class %u level %u, hit points %u, "
                         "stats %u %u %u %u, equipment %u %u %u %u %u %u %u, voice sets %u %u",
                         param.unitId, param.classId, param.level, param.derived[0], GetUnitStat(param, 1),
                         GetUnitStat(param, 2), GetUnitStat(param, 3), GetUnitStat(param, 4),
                         param.equipment.itemIds[0], param.equipment.itemIds[1], param.equipment.itemIds[2],
                         param.equipment.itemIds[3], param.equipment.itemIds[4], param.equipment.itemIds[5],
                         param.equipment.itemIds[6], param.tableColumnA, param.tableColumnB);
    param.side = static_cast<u8>(kind);
    const u8 entry = static_cast<u8>(battle.reinforcementCounter < 255 ? battle.reinforcementCounter + 1 : 255);
    // A waiting unit stands nowhere yet; it takes an entry cell when its countdown runs out.
    const PackedCell parked = battle.entryCellCount != 0 ? battle.entryCells[0].cell : PackedCell{0, 0};
    UNIT* unit = AddBattleUnit(battle.units, param, parked, 0, 0, entry);
    if (unit == nullptr) return false;
    if (battle.reinforcementCounter < 255) ++battle.reinforcementCounter;
    const i32 maxHp = unit->param.derived[0];
    unit->param.pool0 = static_cast<u16>(std::max(0, maxHp * (100 - std::min<i32>(c->hpReduction, 100)) / 100));
    for (u8 card : c->cards)
        PushCard(unit->param.ring, card);
    unit->param.withdrawn = WaitingToEnter;
    i32 countdown = s.countdownHigh;
    if (s.present != 0) {
        const i32 span = std::max(1, s.countdownHigh - s.countdownLow + 1);
        countdown =
            s.countdownLow + static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % static_cast<u32>(span));
    }
    unit->entryCountdown = static_cast<i8>(std::clamp(countdown, 0, 127));
    return true;
}

u32 RunReinforcements(Battle& battle, u32* random) {
    const ReinforcementSetup& s = battle.reinforcement;
    if (s.present == 0) return 0;
    u32 added = 0;
    for (u32 kind : {2u, 3u}) {
        const u32 limit = kind == 2 ? s.kind2Limit : s.kind3Limit;
        if (limit == 0) continue;
        u32 present = 0, waiting = 0;
        for (const UNIT& u : battle.units) {
            if (u.inUse == 0 || u.unitKind != kind) continue;
            if (u.param.withdrawn == 0) ++present;
            if (u.param.withdrawn == WaitingToEnter) ++waiting;
        }
        const u32 target = GetReinforcementTarget(battle, kind);
        if (present + waiting >= target) continue;
        u32 missing = target - present - waiting;
        while (missing > 0 && battle.forceSpawned[kind] < limit) {
            if (SpawnReinforcement(battle, kind, random)) {
                ++battle.forceSpawned[kind];
                ++added;
            }
            --missing;
        }
    }
    return added;
}

} // namespace Kivo::Application
