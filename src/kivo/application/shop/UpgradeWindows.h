#pragma once
// The upgrade screen's two windows: the select-arms panel with the weapon's and the material's
// slots, and the preview of the weapon's parameters before and after the upgrade.
#include <string>

#include "common/Types.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class SelectArmsWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 WeaponGroupPane = 0xB236D073u, MaterialGroupPane = 0x2B3F81C9u;
    static constexpr u32 WeaponFramePane = 0x3854745Bu, MaterialFramePane = 0x7D65264Fu;
    static constexpr u16 WeaponFrameWord = 232;
    static constexpr u32 WeaponIconPane = 0x2D5AF8F7u, WeaponNamePane = 0xD137D16Eu;
    static constexpr u32 MaterialIconPane = 0xAFB60C38u, MaterialNamePane = 0x0A6216D9u;
    static constexpr u32 WeaponStatePane = 0x6DD28E9Bu, MaterialStatePane = 0xFA1A82ADu;
    static constexpr u32 WeaponCursorPane = 0xA2034000u, MaterialCursorPane = 0x4C0D212Cu;
    static constexpr u32 OwnedCountPane = 0x58180866u;
    static constexpr u32 CategoryAnchorPane = 0x2E6A5020u, SubCategoryAnchorPane = 0x8F6605C0u;
    static constexpr u32 ConfirmAnchorPane = 0x7715E29Cu;
    static constexpr u8 Priority = 92;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetWeapon(u16 id);
    void SetMaterial(u16 id);
    void ShowWeaponState();
    void ShowMaterialState();
    void ShowBothActive();
    void ShowCursorPanes(bool weapon, bool material);
    void SetBothFilled(bool filled);
    Framework::MenuDrawObject::Rect GetCategoryAnchor() const;
    Framework::MenuDrawObject::Rect GetSubCategoryAnchor() const;

    u64 createParam = 0;
    Framework::MenuDrawObject* weaponGroup = nullptr;
    Framework::MenuDrawObject* materialGroup = nullptr;
    Framework::MenuDrawObject* others[4] = {};
    u8 running = 0;
    u8 weaponEmpty = 0;
    u16 weaponId = 0;
    u16 materialId = 0;
    u8 opened = 0;
    bool bothFilled = false;

private:
    void PlayState(const char* weapon, const char* material);
    void FillSlot(u16 id, Framework::MenuDrawObject* group, u32 iconPane, u32 namePane, u32 framePane);
    Framework::MenuDrawObject::Rect RectOf(u32 pane) const;
};

// The confirm anchor's rectangle; a zero rectangle without the window or the pane.
Framework::MenuDrawObject::Rect SelectArmsConfirmPaneRect(const SelectArmsWindow* w);

// The upgraded items the army owns (ids 3000-3999).
u32 CountOwnedUpgradedItems();

class InfoPreviewWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FramePane = 0xEAB7FFC7u, ContentPane = 0x664602FEu;
    static constexpr u32 WeaponGroupPane = 0x9E7647A9u, ArmourGroupPane = 0x77F25AB1u;
    static constexpr u32 UpgradeButtonPane = 0x8D855F22u, BackButtonPane = 0xEA2F12DEu;
    static constexpr u8 Priority = 92;
    static constexpr u8 DimmedAlpha = 63;
    // The eight panes of one parameter row.
    struct RowPanes {
        u32 current, currentCapped, next, nextCapped, difference, arrow, icon, capMark;
    };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void ShowItem(u16 id, const ITEM_RECORD& current, const ITEM_RECORD& preview);
    void Clear();
    // One parameter row among the children of `item` (a list item, or the window's panes).
    void FillParamRow(Framework::MenuDrawObject* list, u32 item, bool hideEmpty, const RowPanes& panes, bool atCap,
                      i32 current, i32 next, const char* iconName);
    void FillRange(u8 kind, u8 a, u8 b, u8 c);

    u64 createParam = 0;
    Framework::MenuDrawObject* frame = nullptr;
    Framework::MenuDrawObject* content = nullptr;
    u8 shown = 0;
    u16 itemId = 0;
    ITEM_RECORD current{};
    ITEM_RECORD preview{};
    u8 touchDecide = 0;
    u8 touchCancel = 0;

private:
    Framework::MenuDrawObject* Pane(Framework::MenuDrawObject* list, u32 item, u32 hash);
    // "word:value" of each row's value pane as its pane holds them.
    std::string ValuePanesText(Framework::MenuDrawObject* list, u32 rows, u32 hash);
};

// What FillRange shows: the panes P1-P7 (shown or not) and the numbers of P2, P3 and P6.
struct UpgradeRangeView {
    bool shown[7] = {};
    i32 p2 = 0, p3 = 0, p6 = 0;
};
UpgradeRangeView ComputeUpgradeRange(u8 kind, u8 a, u8 b, u8 c);

// What FillParamRow shows of one row.
struct UpgradeParamView {
    bool iconShown = true;
    u8 iconAlpha = 255;
    bool current = false, currentCapped = false, next = false, nextCapped = false, difference = false,
         arrow = false, capMark = false;
};
UpgradeParamView ComputeUpgradeParam(bool hideEmpty, bool atCap, i32 current, i32 next);

// The record value at `recordByte` as the preview reads it.
i32 UpgradeParamValue(const u8* record, u32 recordByte);
// The cap of the record value at `recordByte` of an upgraded item of base `baseId`: the base's
// item-table value there plus its upgrade limit.
i32 UpgradeParamCap(u16 baseId, u32 recordByte);
// One row as the preview draws it, for the log: "-" (hidden) or "(0)" (dimmed) for a row of
// zeros, the value now, ">" and the value after when it changes, "*" at the cap.
void AppendUpgradeParamText(std::string& out, bool hideEmpty, bool atCap, i32 now, i32 next);

} // namespace Kivo::Application
