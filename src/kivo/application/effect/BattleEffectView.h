#pragma once
// The effect callbacks' view of a battle record: unit columns are the record's 30 units,
// map-object slots its 110 map objects; marks land in the objects' marking fields.
#include "kivo/application/battle/Battle.h"
#include "kivo/application/effect/EffectManager.h"

namespace Kivo::Application::Effect {

class BattleEffectView final : public EffectBattleView {
public:
    // Over `battle`, or over the current battle of the battle manager when null.
    explicit BattleEffectView(Battle* battle = nullptr) : fixed_(battle) {}

    bool HasUnit(int column) override;
    bool IsUnitLive(int column) override;
    bool IsMapObjectInUse(int slot) override;
    bool GetUnitCellPosition(int column, f32 out[4]) override;
    bool GetWorldPosition(const EffectTarget& target, f32 out[4]) override;
    void StoreMarking(const EffectTarget& target, const EffectMarking& marking) override;

private:
    Battle* battle() const { return fixed_ != nullptr ? fixed_ : GetCurrentBattle(); }
    OBJECT* ObjectOf(const EffectTarget& target) const;

    Battle* fixed_;
};

} // namespace Kivo::Application::Effect
