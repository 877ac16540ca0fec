#include "kivo/application/battle/Knockback.h"

#include <algorithm>
#include <cstdlib>

#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClassTableEntry = 21;
constexpr i32 Dx[4] = {1, 0, -1, 0};
constexpr i32 Dy[4] = {0, 1, 0, -1};

i32 Sign(i32 v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

u8 SizeClass(const UNIT& u) {
    return g_battleDataManager.Entry(ClassTableEntry).RowOrFirst(u.param.classId).U8(85);
}

UNIT* UnitAt(const ForecastContext& context, i16 index) {
    if (context.battle == nullptr || index < 0 || static_cast<u32>(index) >= context.battle->objects.count)
        return nullptr;
    OBJECT* o = context.battle->objects.entries[index];
    return o != nullptr && o->IsUnit() ? static_cast<UNIT*>(o) : nullptr;
}

ForecastUnitState* StateOf(const ForecastContext& context, const UNIT* u) {
    if (context.states == nullptr || u == nullptr || u->slot >= ForecastUnitCount) return nullptr;
    return &context.states->units[u->slot];
}

} // namespace

i32 KnockbackChance(u32 base, const UNIT* attacker, const UNIT* target) {
    if (base == 0) return 0;
    i32 s = 0;
    if (attacker != nullptr && target != nullptr) {
        const u8 a = SizeClass(*attacker);
        const u8 t = SizeClass(*target);
        if (a < t) s = g_battleDataManager.Constant(136);
        if (a > t) s = g_battleDataManager.Constant(137);
    }
    const i32 pa = attacker != nullptr ? CalcEquipPercentParam(attacker->param) : 0;
    const i32 pt = target != nullptr ? CalcEquipPercentParam(target->param) : 0;
    return std::clamp(static_cast<i32>(base) + pa - pt + s, 0, 100);
}

PackedCell KnockbackDestination(PackedCell a, u32 facing, PackedCell c, PackedCell d) {
    const i32 cx = c.SignedX(), cy = c.SignedY(), dx = d.SignedX(), dy = d.SignedY();
    auto cell = [](i32 x, i32 y) { return PackedCell{static_cast<u16>(x), static_cast<u16>(y)}; };
    if (cx != dx && cy != dy) {
        const i32 vy = 10 * (dy - a.SignedY()) + Dy[facing & 3];
        const i32 vx = 10 * (dx - a.SignedX()) + Dx[facing & 3];
        if (std::abs(vy) >= std::abs(vx)) return cell(cx, cy + Sign(cy - dy));
        return cell(cx + Sign(cx - dx), cy);
    }
    if (cx == dx && cy != dy) return cell(cx, cy + Sign(cy - dy));
    if (cy == dy && cx != dx) return cell(cx + Sign(cx - dx), cy);
    return cell(cx + Dx[facing & 3], cy + Dy[facing & 3]);
}

bool IsCellFreeForKnockback(const ForecastContext& context, PackedCell cell, i32 movingSlot) {
    const OBJECT* occupant = context.battle != nullptr ? GetOccupantAtCell(context.battle->grid, cell) : nullptr;
    if (context.states != nullptr) {
        for (i32 i = 0; i < ForecastUnitCount; ++i) {
            if (i == movingSlot) continue;
            const ForecastUnitState& s = context.states->units[i];
            if (s.x == cell.SignedX() && s.y == cell.SignedY()) return false;
        }
        // Units are where their states say; other objects block unless they let walkers through.
        return occupant == nullptr || occupant->IsDropItem() || occupant->IsUnit();
    }
    return occupant == nullptr || occupant->IsDropItem();
}

u32 ResolveKnockback(const ActionResult& result, KnockbackOutcome& out, const KnockbackRequest& request,
                     PackedCell attackerCell, const ForecastContext& context) {
    UNIT* target = UnitAt(context, result.targetIndex);
    UNIT* attacker = UnitAt(context, result.actorIndex);
    if (target == nullptr || attacker == nullptr || context.battle == nullptr) return 0;
    const ForecastUnitState* state = StateOf(context, target);
    const PackedCell current =
        state != nullptr ? PackedCell{static_cast<u16>(state->x), static_cast<u16>(state->y)} : target->cell;
    PackedCell destination;
    if (request.sourceX == -1 && request.sourceY == -1) {
        const u32 f = result.facing & 3;
        destination =
            PackedCell{static_cast<u16>(current.SignedX() + Dx[f]), static_cast<u16>(current.SignedY() + Dy[f])};
    } else {
        destination =
            KnockbackDestination(attackerCell, result.facing, current,
                                 PackedCell{static_cast<u16>(request.sourceX), static_cast<u16>(request.sourceY)});
    }
    if (!context.battle->InsideMap(destination.SignedX(), destination.SignedY())) return 0;
    if (result.responseKind != 0 || result.followKind != 0) return 0;
    if (!IsUnitSimulated(*target) &&
        (GetUnitAbilityLevel(target->param, 191) != 0 || GetUnitAbilityLevel(target->param, 179) != 0))
        return 0;
    if (SizeClass(*target) == 3 && SizeClass(*attacker) != 3) return 0;
    if (HasAnchoringStatus(state != nullptr ? state->statuses : target->param.status)) return 0;

    const DataRow terrain = GetTerrainRow(context.battle->grid.At(destination.x, destination.y).attribute);
    const bool pit = terrain.U8(16) != 0;
    bool blocked = false;
    if (pit) {
        if (target->param.variantFlags & 0xA0) return 0;
    } else {
        const i32 here = GetStandHeight(*target, current);
        const i32 there = GetStandHeight(*target, destination);
        const i32 weather = 0; // the battle keeps no weather level yet: no weather variant
        const i32 cost = GetTerrainMoveCost(GetUnitMoveKind(*target),
                                            context.battle->grid.At(destination.x, destination.y).attribute,
                                            WeatherCostVariant(weather));
        blocked = !IsCellFreeForKnockback(context, destination, target->slot) || here < there || cost == -1;
    }
    out = KnockbackOutcome{};
    out.shown.entryIndex = request.entryIndex;
    out.shown.x = out.shown.y = 0xFFFF;
    const i32 maxHp = target->param.derived[0];
    auto shownAt = [&](PackedCell c) {
        out.shown.x = c.x;
        out.shown.y = c.y;
    };
    auto endAt = [&](PackedCell c) {
        out.endX = static_cast<i16>(c.x);
        out.endY = static_cast<i16>(c.y);
    };
    if (blocked) {
        out.shown.display = KnockbackKind::blocked;
        out.shown.value = g_battleDataManager.Constant(139) * maxHp / 100;
        shownAt(current);
        endAt(current);
    } else if (pit) {
        const u32 moveKind = GetUnitMoveKind(*target) & 0xFF;
        if (state == nullptr || state->fate != 0 || (moveKind != 4 && moveKind != 5)) {
            out.shown.display = KnockbackKind::pit;
            shownAt(destination);
            endAt(destination);
        } else {
            out.shown.display = KnockbackKind::hovering;
            shownAt(destination);
            endAt(current);
        }
    } else {
        out.shown.display = KnockbackKind::moved;
        shownAt(destination);
        endAt(destination);
        const i32 drop = GetStandHeight(*target, current) - GetStandHeight(*target, destination);
        const i32 tolerance = GetUnitTypedParamPair(target->param, -1) >> 8;
        if (drop > tolerance) {
            out.shown.display = KnockbackKind::fell;
            out.shown.value = (drop - tolerance) * g_battleDataManager.Constant(140) * maxHp / 100;
        }
    }
    return 1;
}

void ApplyKnockback(ActionResult& result, const KnockbackOutcome& out, const ForecastContext& context) {
    UNIT* target = UnitAt(context, result.targetIndex);
    UNIT* attacker = UnitAt(context, result.actorIndex);
    if (out.shown.display == 0 || target == nullptr || attacker == nullptr) return;
    if (out.shown.display == KnockbackKind::fell || out.shown.display == KnockbackKind::blocked)
        ApplyStateHpChange(result, context, target, attacker, -out.shown.value);
    if (out.shown.display == KnockbackKind::pit) SetStateFateEx(result, context, target, attacker, 6);
    if (ForecastUnitState* s = StateOf(context, target)) {
        s->x = out.endX;
        s->y = out.endY;
    }
}

void TryKnockback(ActionResult& result, const ForecastContext& context, const KnockbackRequest& request,
                  const ACTION_REF& action, const ActionActorRef& attacker, const UNIT* target) {
    if (!(action.kind == 3 || (action.kind == 2 && result.entryCount == 0))) return;
    if (result.knockbackCount != 0 || result.knockbackCount >= 4) return;
    if ((result.flags & ResultFlag::critical) == 0) {
        const i32 chance = KnockbackChance(request.base, attacker.unit, target);
        const bool pushed =
            context.random != nullptr ? static_cast<i32>(BattleRandom(context.random) % 100) < chance : chance >= 1;
        if (!pushed) return;
    }
    KnockbackOutcome out;
    if (ResolveKnockback(result, out, request, PackedCell::FromPacked(attacker.cell), context) == 0) return;
    ApplyKnockback(result, out, context);
    result.knockbacks[result.knockbackCount++] = out.shown;
}

} // namespace Kivo::Application
