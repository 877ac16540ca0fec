#pragma once
// A hit pushing its target one cell: the chance, the destination, whether the target moves,
// falls, drops into a pit, hovers over it or is blocked, and what that does to the forecast
// unit states.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class UNIT;

struct KnockbackRequest {
    u8 entryIndex = 0;
    i16 sourceX = -1; // the command's cell; -1 for item actions
    i16 sourceY = -1;
    u16 base = 0;
};

namespace KnockbackKind {
constexpr i32 moved = 2;
constexpr i32 fell = 3;
constexpr i32 pit = 4;
constexpr i32 hovering = 5;
constexpr i32 blocked = 6;
} // namespace KnockbackKind

// The destination record also keeps where the unit ends (a hovering unit stays).
struct KnockbackOutcome {
    KnockbackResult shown;
    i16 endX = -1;
    i16 endY = -1;
};

i32 KnockbackChance(u32 base, const UNIT* attacker, const UNIT* target);
PackedCell KnockbackDestination(PackedCell attacker, u32 facing, PackedCell target, PackedCell source);
bool IsCellFreeForKnockback(const ForecastContext& context, PackedCell cell, i32 movingSlot);
// 1 when the target can be pushed at all (the outcome filled), else 0.
u32 ResolveKnockback(const ActionResult& result, KnockbackOutcome& out, const KnockbackRequest& request,
                     PackedCell attackerCell, const ForecastContext& context);
void ApplyKnockback(ActionResult& result, const KnockbackOutcome& out, const ForecastContext& context);
// The trigger of a damage step: at most one knock-back per result.
void TryKnockback(ActionResult& result, const ForecastContext& context, const KnockbackRequest& request,
                  const ACTION_REF& action, const ActionActorRef& attacker, const UNIT* target);

} // namespace Kivo::Application
