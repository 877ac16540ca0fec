#include "kivo/application/effect/BattleEffectView.h"

namespace Kivo::Application::Effect {

namespace {
void Store(const Vec4& v, f32 out[4]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}
} // namespace

bool BattleEffectView::HasUnit(int column) {
    const Battle* b = battle();
    return b != nullptr && column >= 0 && column < BattleUnitCount && b->units[column].inUse != 0;
}

bool BattleEffectView::IsUnitLive(int column) {
    if (!HasUnit(column)) return false;
    const UNIT& u = battle()->units[column];
    // Status 0 is the unit's fall in battle.
    return (u.flags & UnitFlagWithdrawn) == 0 && !u.HasStatus(0);
}

bool BattleEffectView::IsMapObjectInUse(int slot) {
    const Battle* b = battle();
    return b != nullptr && slot >= 0 && slot < MapObjectCount && b->mapObjects[slot].inUse != 0;
}

bool BattleEffectView::GetUnitCellPosition(int column, f32 out[4]) {
    if (!HasUnit(column)) return false;
    const PackedCell cell = battle()->units[column].cell;
    Store(GridToWorld(cell.x, cell.y), out);
    return true;
}

OBJECT* BattleEffectView::ObjectOf(const EffectTarget& target) const {
    Battle* b = battle();
    if (b == nullptr) return nullptr;
    if (target.kind == EffectTarget::Unit) return target.index < BattleUnitCount ? &b->units[target.index] : nullptr;
    return target.index < MapObjectCount ? &b->mapObjects[target.index] : nullptr;
}

bool BattleEffectView::GetWorldPosition(const EffectTarget& target, f32 out[4]) {
    const OBJECT* o = ObjectOf(target);
    if (o == nullptr) return false;
    Store(o->world, out);
    return true;
}

void BattleEffectView::StoreMarking(const EffectTarget& target, const EffectMarking& marking) {
    OBJECT* o = ObjectOf(target);
    if (o == nullptr) return;
    o->markFlag = marking.marked;
    o->markValue = marking.value;
    o->markDepthA = marking.depthA;
    o->markDepthB = marking.depthB;
}

} // namespace Kivo::Application::Effect
