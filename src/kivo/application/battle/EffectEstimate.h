#pragma once
// A quick number for how strong an action of one unit is against another (damage or recovery,
// 1-9999), for the computer side and the automatic equipment chooser.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

struct EffectEstimateContext {
    const i8* kindBytes = nullptr; // up to eight, by kind - 1; null: none
    u8 flag = 0;
    ACTION_REF reference{};
    u16 id = 0; // the item or action
    i32 x = 0;
    u8 kind = 0; // 0-8, 0 none
    i32 y = 0;
    u32 pairWord = 0;
    u8 pairByte = 0;
    u8 category = 0;
};

// Kind k against class attribute a: 1 alike, 2 the kind before it in its cycle, else 0.
int EstimateAffinity(int k, int a);
// Attribute a against b: 1 when b follows a in its cycle, 2 when it precedes it, else 0.
int EstimateRelation(int a, int b);
// Entries of recent-action kind `kind` in the unit's ring.
int CountRecentKind(const UNIT_RING& ring, int kind);

// The kinds an estimate weighs: the context's own kind, then the kinds of the actor's recent
// actions by their count (or, for a special reference, the context's kind alone with its
// recent count added); at most five.
struct EstimateKind {
    int kind;
    i32 value;
};
constexpr int EstimateKindLimit = 5;
int ListEstimateKinds(const UNIT_RING& ring, const EffectEstimateContext& context, EstimateKind out[EstimateKindLimit]);

// Formula rows `row` (the actor's) and `row` + 1 (the target's) of the effect formula table.
// With a random state exactly one step is drawn.
int EstimateActionEffect(UNIT* actor, UNIT* target, int row, const EffectEstimateContext& context, u32* random);
// A unit of `param` using `item` on nobody.
int EstimateItemEffect(const UNIT_PARAM& param, u16 item, u32* random);

} // namespace Kivo::Application
