#pragma once
// How the computer side turns a forecast into a score: gain and loss pairs per effect entry and
// per result, the bonus or veto of a defeat, the risk of a counter, the worth of statuses and
// the ratings of a unit's threat masks.
#include "common/Types.h"
#include "ks/util/LittleEndian.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionEffectEntry;
struct ActionResult;
struct ForecastUnitStates;
struct UnitOutcome;

constexpr i32 ScoreCap = 2147483647;

// Both amounts are non-negative; a negative loss marks a candidate that must not be chosen.
struct AiScorePair {
    i32 gain = 0;
    i32 loss = 0;
    bool Valid() const { return loss >= 0; }
    i64 Net() const { return static_cast<i64>(gain) - loss; }
    bool operator==(const AiScorePair&) const = default;
};
inline constexpr AiScorePair InvalidScore{0, -1};
inline constexpr AiScorePair ZeroScore{0, 0};
// The worst valid score: what candidate records start from.
inline constexpr AiScorePair WorstScore{0, ScoreCap};

// a + b held at the cap (both non-negative).
i32 SaturatingAdd(i32 a, i64 b);
// A signed amount: a positive one adds to the gain, a negative one (negated) to the loss.
void AddSignedScore(AiScorePair& pair, i64 amount);
// Componentwise saturating sum; invalid when either is.
AiScorePair AddScores(const AiScorePair& a, const AiScorePair& b);

// Ratings 1-10 of an evaluation entry (0-100); `k` the status parameter of ratings 3, 5 and 6.
i32 RateUnitThreats(const AiUnitEval& entry, int rating, int k);

// Side, rule and parameter of a status as the computer side values it (side 1: worth adding
// to an enemy, side 2: to an ally, 0: worth nothing).
struct StatusValueRow {
    i32 side;
    i32 rule;
    i32 parameter;
};
StatusValueRow GetStatusValueRow(int status);

// What one evaluation scores against.
struct AiActionEval {
    const u8* params = nullptr; // the acting side's copy of its AI parameter row (88 bytes or more)
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    Battle* battle = nullptr;
    u32 cell = 0; // the candidate cell, packed
    ACTION_REF action{};
    i32 hostile = 1; // 1 the target counts as an enemy, 0 as an ally
    u8 healAllowed = 1;
    const AiUnitEval* targetThreats = nullptr; // the target's evaluation entry, may be null
    u8 threatFlags = 0;                        // the target's four threat tests, bits 0-3
    u8 opposingHasAbility80 = 0;
    u8 opposingCountE = 0;
    u16 thirdSideValue = 0;
    ForecastUnitStates* states = nullptr; // the forecast's unit states, read for the target's hp
};

// Signed 16-bit weight at byte `offset` of the parameter row.
// The signed 16-bit word at byte `offset` of a parameter row (0 without a row).
inline i32 AiParamWord(const u8* params, u32 offset) {
    return params == nullptr ? 0 : static_cast<i16>(ks::util::loadLE16(params + offset));
}
i32 AiWeight(const AiActionEval& eval, u32 offset);

i32 StatusValuePercent(const AiActionEval& eval, int status);
// The unit's equipment of slot kind 1, else of slot kind 0, is of a category with flag A (a
// guarding weapon) or with flag B.
bool HasGuardWeapon(const UNIT& unit);
bool HasFlagBWeapon(const UNIT& unit);
// The pair of one entry; `damage` receives the entry's damage total.
AiScorePair ScoreEntry(const AiActionEval& eval, const ActionEffectEntry& entry, i32* damage = nullptr);
AiScorePair ScoreDefeat(const AiActionEval& eval, i32 firstDisplay, i32 totalDamage);
// Every entry plus the defeat; invalid when any part is.
AiScorePair ScoreResult(const AiActionEval& eval, const ActionResult& result);
AiScorePair HealScore(const AiActionEval& eval, const UNIT& unit, i32 amount, i32 sign, i32 hitChance);
AiScorePair RecoilScore(const AiActionEval& eval, const UnitOutcome& actorOutcome, i32 hitChance);
AiScorePair CureScore(const AiActionEval& eval, bool isAilment, i32 value, i32 hitChance);
// The target's counter against the actor at the candidate cell, as the actor's recoil.
AiScorePair ScoreCounterRisk(const AiActionEval& eval, i32 blockChance, ForecastUnitStates& states);
// The whole candidate: the forecast of the action on the scratch battle, its reserved
// follow-ups, and the counter risk.
AiScorePair EvaluateActionCandidate(const AiActionEval& eval);

// 0 +x, 1 +y, 2 -x, 3 -y toward `to`: the longer axis decides, y on equal lengths.
u32 AiDirectionTo(PackedCell from, PackedCell to);

// Minus the sum of the target outcomes' amounts: the damage the result deals.
i32 SumTargetDamage(const ActionResult& result);
bool IsSpecialThrow(const ACTION_REF& action);
bool IsNotForecastable(const ACTION_REF& action);

// The damage threat on `unit`: for each present side-1 unit, in the battle's unit order, the
// most damage one of its actions (forecast from where it stands, no draws) deals at the unit's
// cell, kept per attacker and summed; the done byte set at the end.
void ScoreThreats(AiObjectiveRecord& out, const UNIT& unit, Battle& battle);

} // namespace Kivo::Application
