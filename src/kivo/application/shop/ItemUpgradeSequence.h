#pragma once
// The shop's upgrade command: an individual weapon improved with a second one as material.
#include "common/Types.h"
#include "kivo/application/shop/ShopSequence.h"

namespace Kivo::Application {

struct ARMY;
struct ITEM_INSTANCES;
class ShopMenu;

// The base ids of which the army holds at least two upgraded items (ids 3000-3999), in the
// order their first item comes; returns how many (at most `max`).
u32 CollectUpgradableBases(const ARMY& army, const ITEM_INSTANCES& upgrades, u16* out, u32 max);
// The same over the army's own upgrade records.
u32 CollectUpgradableBases(const ARMY& army, u16* out, u32 max);

// Only the start is built: with no two upgraded items of one base the shopkeeper says so and
// the top menu comes back; otherwise the sequence ends at once (its lists are not built).
class ItemUpgradeSequence : public ISequenceProcessObject {
public:
    enum State : i32 { NothingToUpgrade = 0, Leave = 13 };
    static constexpr u32 MaxBases = 16;
    static constexpr i32 LineFrames = 90;

    explicit ItemUpgradeSequence(ShopMenu* owner) : ISequenceProcessObject(6, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override { state = Leave; }
    const char* Name() const override { return "upgrade"; }

    i32 state = NothingToUpgrade;
    i32 counter = 0;

private:
    ShopSequenceId Top() const { return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1}; }
    ShopMenu* owner_;
};

} // namespace Kivo::Application
