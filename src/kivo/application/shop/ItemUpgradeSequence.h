#pragma once
// The shop's upgrade command: an individual weapon improved with a second one as material.
#include "common/Types.h"
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/framework/MenuDrawObject.h"

namespace Kivo::Application {

struct ARMY;
struct ITEM_INSTANCES;
struct ITEM_RECORD;
class ShopMenu;
struct MenuMainCategoryItemWork;
class ShopCommon;
struct ShopTradeEntry;

// The army's upgrade records; null before a game image is set up.
ITEM_INSTANCES* ArmyUpgrades();

// The base ids of which the army holds at least two upgraded items (ids 3000-3999), in the
// order their first item comes; returns how many (at most `max`).
u32 CollectUpgradableBases(const ARMY& army, const ITEM_INSTANCES& upgrades, u16* out, u32 max);
// The same over the army's own upgrade records.
u32 CollectUpgradableBases(const ARMY& army, u16* out, u32 max);

// The held upgraded items (ids 3000-3999) whose base is one of `bases`, in id order; with
// `exclude` set, those of that item's base but `exclude` itself.
u32 CollectUpgradeWeapons(const ARMY& army, const ITEM_INSTANCES& upgrades, const u16* bases, u32 baseCount,
                          u16 exclude, u16* out, u32 max);

// The roster slot of the last member in use that wears `id`, or -1.
i32 LastUpgradeWearer(const ARMY& army, u16 id);
// Every upgrade property of upgraded item `id` stands at its row's cap (false without a row).
bool IsUpgradeMaxed(const ITEM_INSTANCES& upgrades, u16 id);

// The record weapon `w` would have after an upgrade with material `m`, by the upgrade row of
// w's base; false for ids outside 3000-3999 or a base without a row.
bool PreviewItemUpgrade(const ITEM_INSTANCES& upgrades, u16 w, u16 m, ITEM_RECORD* out);

// What an upgrade did: the unit it was taken from (-1 none) and the slot.
struct UpgradeReport {
    bool done = false;
    i32 rosterIndex = -1;
    i32 slot = -1;
};
// Weapon `w` upgraded with material `m`: each taken off the last member that wears it, the
// upgrade rule applied, one m used up, w put back on its wearer (or, when only m was worn,
// into m's slot), and in a shop of kind 16 the upgrade counter raised.
UpgradeReport CarryOutUpgrade(ARMY& army, ITEM_INSTANCES& upgrades, u16 w, u16 m, i32 shopKind);

// Mode 6's trade hook: the weapon list starts again on its main category.
void UpgradeListRestart(ShopCommon* list, const ShopTradeEntry* entry);

// The weapon chosen in the shop's item list (mode 6, by main category), the material in a second
// list made for it (mode 7), the upgrade confirmed and carried out, the obtained-item window with
// the weapon; then the weapon list again while upgradable weapons remain.
class ItemUpgradeSequence : public ISequenceProcessObject {
public:
    enum State : i32 {
        NothingToUpgrade = 0,
        OpenWindows = 1,
        OpenWeaponList = 2,
        ChooseWeapon = 3,
        OpenMaterialList = 4,
        ChooseMaterial = 5,
        Preview = 6,
        Confirm = 8,
        Again = 9,
        Upgrade = 10,
        Result = 11,
        ResultShown = 12,
        Leave = 13,
    };
    static constexpr u32 MaxBases = 16;
    static constexpr i32 LineFrames = 90;
    static constexpr i32 ResultDelay = 6, AfterResult = 20;

    explicit ItemUpgradeSequence(ShopMenu* owner) : ISequenceProcessObject(6, 1), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override { state = Leave; }
    // In the preview: a pad decide asks, a pad cancel goes back to the material list.
    void OnInput(const Framework::MenuInputState& in) override;
    const char* Name() const override { return "upgrade"; }

    // The list's hooks: a decided row and a main category chosen on the bar.
    void UpgradeListDecided(i32 id);
    void UpgradeCategoryChanged(const MenuMainCategoryItemWork* item);
    // The list's bars back where they stood when it was made.
    void RestoreCategoryBarPositions();

    i32 state = NothingToUpgrade;
    i32 counter = 0;
    i32 mainCategory = -1;
    i32 listTop = 0, listCursor = 0, materialTop = 0;
    i32 weapon = -1;
    i32 weaponToReselect = 0;
    i16 material = 0;
    i16 subCategory = -1;
    i32 confirmResult = -1;
    u8 decided = 0;
    // Set when the preview is left: the material list then takes the help window out of the input.
    u8 helpRefresh = 0;
    bool firstOpen = true;
    // Where the select-arms panel puts the list's two bars.
    Framework::MenuDrawObject::Rect barAnchor{}, subAnchor{};
    // The preview's pad answers, taken by the next update.
    u8 previewDecide = 0;
    u8 previewCancel = 0;

private:
    // The item list in mode 6 or 7 with this sequence's hooks, at the panel's anchors.
    void OpenList(u32 mode);
    void UpgradeConfirm();
    ShopSequenceId Top() const { return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1}; }
    ShopMenu* owner_;
};

} // namespace Kivo::Application
