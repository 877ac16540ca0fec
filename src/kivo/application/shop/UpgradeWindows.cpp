#include "kivo/application/shop/UpgradeWindows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr const char* LayoutName = "mn_shop_upgrade";
// Where the sample content keeps it: the named layouts are full, so it is a fixed one.
constexpr int FixedUpgradeLayout = 17;

int UpgradeLayoutId() {
    const int id = Framework::GetLayoutIdByName(LayoutName);
    return id >= 0 ? id : FixedUpgradeLayout;
}
constexpr u32 FirstUpgradedId = 3000, LastUpgradedId = 3999;
constexpr u32 WindowFlag400 = 0x400;
constexpr i32 HoverSound = 1;
constexpr i32 UpgradeHelp = 7598, BackHelp = 7445;
constexpr u32 NegativeColourRow = 3;

// Range panes P1-P7.
constexpr u32 RangePanes[7] = {0x481CBB79u, 0xE9534C92u, 0x0EEB6195u, 0x79EC5103u,
                               0x38764FF6u, 0xD115EAC3u, 0xA612DA55u};

u32 NegativeColour() {
    const DataRow row = MenuDataManager::Section(MenuColourTableWord).Row(NegativeColourRow);
    const u32 rgba = row.U32(0);
    return rgba != 0 ? rgba : 0xFF5050FFu;
}

void Show(Framework::MenuDrawObject* o, bool on) {
    if (o != nullptr) o->SetVisible(on, true);
}

void Number(Framework::MenuDrawObject* o, i64 v) {
    if (o != nullptr) SetShopNumber(o, v);
}

void MarkValuePane(Framework::MenuDrawObject* o, u16 word, i64 value) {
    if (o == nullptr) return;
    o->SetValueWord(word);
    o->SetValue64(value);
}

} // namespace

// --- the select-arms window ---

u64 SelectArmsWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        (void)LoadLayout(UpgradeLayoutId(), 0);
        createParam = msg.param1;
        flags &= ~WindowFlag400;
        SetPriority(Priority);
        weaponGroup = FindDrawObject(WeaponGroupPane);
        materialGroup = FindDrawObject(MaterialGroupPane);
        static constexpr u32 more[4] = {0xE82BF011u, 0xFFEB4962u, 0x11E5284Eu, 0x6FB3ECDEu};
        for (u32 i = 0; i < 4; ++i) others[i] = FindDrawObject(more[i]);
        transition.kind = Framework::MenuWindowAnim::KindFade;
        Show(weaponGroup, false);
        Show(materialGroup, false);
        return 0;
    }
    case Framework::WindowMsgId::Update:
        if (running == 0) return 0;
        if (weaponEmpty != 0) {
            if (weaponId == 0) {
                SetBothFilled(false);
            } else {
                weaponEmpty = 0;
                SetBothFilled(materialId != 0);
            }
        } else if (weaponId == 0) {
            weaponEmpty = 1;
            SetBothFilled(false);
        } else {
            SetBothFilled(materialId != 0);
        }
        return 0;
    case Framework::WindowMsgId::OpenStarted: {
        running = 1;
        weaponEmpty = 1;
        opened = 1;
        const u32 owned = CountOwnedUpgradedItems();
        Number(FindDrawObject(OwnedCountPane), owned);
        nn::diag::LogVerbose(0, "kivo: shop: the select-arms window opens (%u upgraded item(s) owned)", owned);
        return 0;
    }
    case Framework::WindowMsgId::CloseStarted:
        running = 0;
        return 0;
    default:
        return 0;
    }
}

void SelectArmsWindow::FillSlot(u16 id, Framework::MenuDrawObject* group, u32 iconPane, u32 namePane, u32 framePane) {
    if (id == 0) {
        Show(group, false);
        return;
    }
    if (Framework::MenuDrawObject* icon = FindDrawObject(iconPane)) icon->SetItemIcon(id, true, false, false);
    if (Framework::MenuDrawObject* name = FindDrawObject(namePane)) {
        const char* text = GetItemName(static_cast<ITEM_ID>(id), true, false);
        Framework::SetDrawObjectText(name, text != nullptr ? text : "");
    }
    Show(group, true);
    if (Framework::MenuDrawObject* frame = FindDrawObject(framePane)) frame->SetUserId(id);
}

void SelectArmsWindow::SetWeapon(u16 id) {
    weaponId = id;
    FillSlot(id, weaponGroup, WeaponIconPane, WeaponNamePane, WeaponFramePane);
    if (id == 0) return;
    Framework::MenuDrawObject* frame = FindDrawObject(WeaponFramePane);
    if (frame == nullptr || frame->IsDummy()) return;
    frame->SetValueWord(WeaponFrameWord);
    frame->SetValue64(id);
    const ks::lyt::PaneParamBase* p = frame->pane != nullptr ? frame->pane->getParam() : nullptr;
    nn::diag::LogVerbose(0, "kivo: shop: select-arms: the weapon frame holds word %u, value %lld",
                         unsigned(p != nullptr ? p->valueWord : frame->valueWord),
                         static_cast<long long>(p != nullptr ? p->userValue : frame->value64));
}

void SelectArmsWindow::SetMaterial(u16 id) {
    materialId = id;
    FillSlot(id, materialGroup, MaterialIconPane, MaterialNamePane, MaterialFramePane);
}

void SelectArmsWindow::PlayState(const char* weapon, const char* material) {
    for (const auto& [pane, name] : {std::pair{WeaponStatePane, weapon}, std::pair{MaterialStatePane, material}}) {
        Framework::MenuDrawObject* o = FindDrawObject(pane);
        if (o != nullptr && o->pane != nullptr) ks::lyt::startPaneAnim(o->pane->animState, name, -1, 0, 0.0f, 1.0f);
    }
    nn::diag::LogVerbose(1, "kivo: shop: select-arms: weapon %s, material %s", weapon, material);
}

void SelectArmsWindow::ShowWeaponState() {
    PlayState("Activate", "Deactivate");
}

void SelectArmsWindow::ShowMaterialState() {
    PlayState("Deactivate", "Activate");
}

void SelectArmsWindow::ShowBothActive() {
    PlayState("Activate", "Activate");
}

void SelectArmsWindow::ShowCursorPanes(bool weapon, bool material) {
    Show(FindDrawObject(WeaponCursorPane), weapon);
    Show(FindDrawObject(MaterialCursorPane), material);
}

void SelectArmsWindow::SetBothFilled(bool filled) {
    if (filled == bothFilled) return;
    bothFilled = filled;
    // An empty slot's frame keeps its waiting look (flag 3) until both are filled.
    for (u32 pane : {WeaponFramePane, MaterialFramePane}) {
        if (Framework::MenuDrawObject* o = FindDrawObject(pane)) o->SetPatternOff(!filled);
    }
}

Framework::MenuDrawObject::Rect SelectArmsWindow::RectOf(u32 pane) const {
    const Framework::MenuDrawObject* o = FindDrawObject(pane);
    return o != nullptr && !o->IsDummy() ? o->GetPaneRect(false) : Framework::MenuDrawObject::Rect{};
}

Framework::MenuDrawObject::Rect SelectArmsWindow::GetCategoryAnchor() const {
    return RectOf(CategoryAnchorPane);
}

Framework::MenuDrawObject::Rect SelectArmsWindow::GetSubCategoryAnchor() const {
    return RectOf(SubCategoryAnchorPane);
}

Framework::MenuDrawObject::Rect SelectArmsConfirmPaneRect(const SelectArmsWindow* w) {
    if (w == nullptr) return {};
    const Framework::MenuDrawObject* o = w->FindDrawObject(SelectArmsWindow::ConfirmAnchorPane);
    return o != nullptr && !o->IsDummy() ? o->GetPaneRect(false) : Framework::MenuDrawObject::Rect{};
}

u32 CountOwnedUpgradedItems() {
    u32 n = 0;
    for (u32 id = FirstUpgradedId; id <= LastUpgradedId; ++id) {
        n += GetStock(g_army.stock, id) != 0 ? 1u : 0u;
    }
    return n;
}

// --- the preview window ---

UpgradeRangeView ComputeUpgradeRange(u8 kind, u8 a, u8 b, u8 c) {
    UpgradeRangeView v;
    v.shown[0] = true;
    if (kind == 0 || kind > 16 || kind == 3 || kind == 7) {
        v.shown[4] = v.shown[6] = true;
        return v;
    }
    if (kind == 9) return v;
    if (kind == 12 || kind == 14) {
        v.shown[0] = false;
        return v;
    }
    if (kind == 11) {
        v.shown[2] = true;
        v.p3 = std::max<i32>(a, 1);
        return v;
    }
    i32 e = 0;
    if (kind == 6 || kind == 8) {
        e = std::max<i32>(a, 1);
    } else if (kind == 4 || kind == 5 || b == 0) {
        e = a < 2 ? 1 : a - 1;
    } else if (b < a - 1) {
        v.shown[1] = v.shown[3] = true;
        v.p2 = b;
        e = a - 1;
    } else {
        e = b;
    }
    v.shown[2] = true;
    v.p3 = e;
    v.shown[5] = true;
    v.p6 = c == 0 ? 1 : c;
    return v;
}

UpgradeParamView ComputeUpgradeParam(bool hideEmpty, bool atCap, i32 current, i32 next) {
    UpgradeParamView v;
    const bool any = current != 0 || next != 0;
    v.iconAlpha = any ? 255 : InfoPreviewWindow::DimmedAlpha;
    if (!any) {
        v.iconShown = !hideEmpty;
        return v;
    }
    if (current == next) {
        v.currentCapped = atCap;
        v.current = !atCap;
    } else {
        v.nextCapped = atCap;
        v.next = !atCap;
        v.difference = true;
        v.arrow = true;
    }
    v.capMark = atCap;
    return v;
}

i32 UpgradeParamValue(const u8* record, u32 recordByte) {
    // The typed values of a weapon are unsigned; an armour's values against a type are signed.
    const bool typed = recordByte == 40 || recordByte == 47 || recordByte == 58;
    return typed ? record[recordByte] : static_cast<i8>(record[recordByte]);
}

i32 UpgradeParamCap(u16 baseId, u32 recordByte) {
    const DataRow base = g_battleDataManager.itemTable().Row(baseId <= 760 ? baseId : 0);
    const u8* row = base.valid() && base.available() > recordByte ? base.data() : nullptr;
    const i32 value = row != nullptr ? UpgradeParamValue(row, recordByte) : 0;
    return value + static_cast<i32>(UpgradeLimitAt(GetUpgradeLimitRow(baseId), recordByte));
}

void AppendUpgradeParamText(std::string& out, bool hideEmpty, bool atCap, i32 now, i32 next) {
    const UpgradeParamView v = ComputeUpgradeParam(hideEmpty, atCap, now, next);
    if (!out.empty() && out.back() != ' ') out += ' ';
    if (!v.current && !v.currentCapped && !v.next && !v.nextCapped) {
        out += hideEmpty ? "-" : "(0)";
        return;
    }
    out += std::to_string(now);
    if (v.next || v.nextCapped) out += ">" + std::to_string(next);
    if (v.capMark) out += "*";
}

std::string InfoPreviewWindow::ValuePanesText(Framework::MenuDrawObject* list, u32 rows, u32 hash) {
    std::string out;
    for (u32 i = 0; i < rows; ++i) {
        const Framework::MenuDrawObject* o = Pane(list, i, hash);
        const ks::lyt::PaneParamBase* p = o != nullptr && o->pane != nullptr ? o->pane->getParam() : nullptr;
        if (!out.empty()) out += ' ';
        out += p == nullptr ? std::string("-")
                            : std::to_string(p->valueWord) + ":" + std::to_string(static_cast<long long>(p->userValue));
    }
    return out;
}

Framework::MenuDrawObject* InfoPreviewWindow::Pane(Framework::MenuDrawObject* list, u32 item, u32 hash) {
    if (auto* l = dynamic_cast<Framework::MenuListDrawObject*>(list); l != nullptr) {
        return l->FindItemChildObject(drawObjects, item, hash);
    }
    return FindDrawObject(hash);
}

u64 InfoPreviewWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        (void)LoadLayout(UpgradeLayoutId(), 1);
        frame = FindDrawObject(FramePane);
        content = FindDrawObject(ContentPane);
        auto button = [this](u32 pane, u8* flag, i32 help, const char* name) {
            Framework::MenuDrawObject* o = FindDrawObject(pane);
            if (o == nullptr || o->IsDummy()) return;
            o->SetDecideCallback(
                [flag, name](unsigned long, unsigned long) {
                    *flag = 1;
                    nn::diag::LogVerbose(0, "kivo: shop: the %s button of the preview is pressed", name);
                },
                this, 0);
            o->SetSelectCallback(
                [this, help](unsigned long, unsigned long) {
                    (void)Framework::PlayMenuSe(HoverSound);
                    MenuHelp::SetText(this, 0, GetMenuText(help), 0, false);
                },
                this, 0);
        };
        button(UpgradeButtonPane, &touchDecide, UpgradeHelp, "upgrade");
        button(BackButtonPane, &touchCancel, BackHelp, "back");
        transition.kind = Framework::MenuWindowAnim::KindFade;
        createParam = msg.param1;
        flags &= ~WindowFlag400;
        // Its two buttons take the pointer while it holds the focus.
        flags |= Framework::MenuWindowFlags::InputCapable | Framework::MenuWindowFlags::LayoutPointer;
        SetPriority(Priority);
        touchDecide = touchCancel = 0;
        Clear();
        return 0;
    }
    case Framework::WindowMsgId::OpenStarted:
        Clear();
        Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
        touchDecide = touchCancel = 0;
        return 0;
    case Framework::WindowMsgId::CloseStarted:
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
        return 0;
    default:
        return 0;
    }
}

void InfoPreviewWindow::Clear() {
    shown = 0;
    Show(content, false);
    Show(FindDrawObject(WeaponGroupPane), false);
    Show(FindDrawObject(ArmourGroupPane), false);
}

void InfoPreviewWindow::FillParamRow(Framework::MenuDrawObject* list, u32 item, bool hideEmpty, const RowPanes& p,
                                     bool atCap, i32 now, i32 next, const char* iconName) {
    const UpgradeParamView v = ComputeUpgradeParam(hideEmpty, atCap, now, next);
    Framework::MenuDrawObject* icon = Pane(list, item, p.icon);
    if (icon != nullptr) {
        (void)icon->SetTexture(iconName);
        icon->SetAlpha(v.iconAlpha);
        Show(icon, v.iconShown);
    }
    Number(Pane(list, item, p.current), now);
    Number(Pane(list, item, p.currentCapped), now);
    Number(Pane(list, item, p.next), next);
    Number(Pane(list, item, p.nextCapped), next);
    Number(Pane(list, item, p.difference), next - now);
    Show(Pane(list, item, p.current), v.current);
    Show(Pane(list, item, p.currentCapped), v.currentCapped);
    Show(Pane(list, item, p.next), v.next);
    Show(Pane(list, item, p.nextCapped), v.nextCapped);
    Show(Pane(list, item, p.difference), v.difference);
    Show(Pane(list, item, p.capMark), v.capMark);
    if (Framework::MenuDrawObject* arrow = Pane(list, item, p.arrow)) {
        Show(arrow, v.arrow);
        // A one-digit difference leaves room: the arrow moves in by half the number's width.
        Framework::MenuDrawObject* d = Pane(list, item, p.difference);
        if (v.arrow && d != nullptr && std::abs(next - now) <= 9) arrow->Move(false, d->GetPaneRect(false).w / 2, 0);
    }
}

void InfoPreviewWindow::FillRange(u8 kind, u8 a, u8 b, u8 c) {
    const UpgradeRangeView v = ComputeUpgradeRange(kind, a, b, c);
    for (u32 i = 0; i < 7; ++i) Show(FindDrawObject(RangePanes[i]), v.shown[i]);
    Number(FindDrawObject(RangePanes[1]), v.p2);
    Number(FindDrawObject(RangePanes[2]), v.p3);
    Number(FindDrawObject(RangePanes[5]), v.p6);
}

void InfoPreviewWindow::ShowItem(u16 id, const ITEM_RECORD& now, const ITEM_RECORD& after) {
    shown = 1;
    itemId = id;
    current = now;
    preview = after;
    Framework::MenuDrawObject* weaponGroup = FindDrawObject(WeaponGroupPane);
    Framework::MenuDrawObject* armourGroup = FindDrawObject(ArmourGroupPane);
    Show(weaponGroup, false);
    Show(armourGroup, false);
    Show(content, true);
    const ITEM_INSTANCES* upgrades = ArmyUpgrades();
    const u16 base = upgrades != nullptr && id >= FirstUpgradedId && id <= LastUpgradedId
                         ? GetUpgradeRecord(*upgrades, id - FirstUpgradedId).words[0]
                         : 0;
    auto capped = [&](u32 at) { return UpgradeParamValue(after.bytes, at) >= UpgradeParamCap(base, at); };
    char icon[64];
    const u8 category = now.bytes[2];
    if (category >= 1 && category <= 20) {
        Show(weaponGroup, true);
        Framework::MenuDrawObject* rows = FindDrawObject(0xE44E4C58u);
        struct TypedRow {
            u32 type, value;
            const char* format;
        };
        static constexpr TypedRow typed[3] = {{39, 40, "org_icon00_attack_type_%04d_00"},
                                              {57, 58, "org_icon00_element_%04d_00"},
                                              {46, 47, "org_icon00_race_%04d_00"}};
        static constexpr RowPanes weaponRow{0xC88DA2F5u, 0x61457BA4u, 0x1899C300u, 0x16424B32u,
                                            0x86FD56A3u, 0xF1FA6635u, 0xCFE066ECu, 0x68F3378Fu};
        std::string typedText;
        for (u32 i = 0; i < 3; ++i) {
            Show(Pane(rows, i, 0x2F358FF2u), true);
            Show(Pane(rows, i, 0x5184F34Fu), false);
            std::snprintf(icon, sizeof icon, typed[i].format, static_cast<int>(after.bytes[typed[i].type]) - 1);
            const i32 a = UpgradeParamValue(now.bytes, typed[i].value), b = UpgradeParamValue(after.bytes, typed[i].value);
            FillParamRow(rows, i, true, weaponRow, capped(typed[i].value), a, b, icon);
            AppendUpgradeParamText(typedText, true, capped(typed[i].value), a, b);
            MarkValuePane(Pane(rows, i, weaponRow.icon), static_cast<u16>(32 + i), after.bytes[typed[i].type] + 1);
        }
        if (rows != nullptr && !rows->IsDummy()) {
            nn::diag::LogVerbose(0, "kivo: shop: the typed rows of the preview read: %s", typedText.c_str());
            nn::diag::LogVerbose(0, "kivo: shop: the value panes of the typed rows hold %s",
                                 ValuePanesText(rows, 3, weaponRow.icon).c_str());
        }
        Framework::MenuDrawObject* bonuses = FindDrawObject(0xF725B9CAu);
        for (u32 i = 0; i < 8; ++i) {
            const i8 v = static_cast<i8>(now.bytes[29 + i]);
            Number(Pane(bonuses, i, 0x69412C69u), v);
            Show(Pane(bonuses, i, 0x69412C69u), v != 0);
            Show(Pane(bonuses, i, 0x1E461CFFu), v == 0);
        }
        Framework::MenuDrawObject* five = FindDrawObject(0x32068B25u);
        static constexpr u32 fiveBytes[5] = {25, 26, 27, 28, 37};
        for (u32 i = 0; i < 5; ++i) {
            const i8 v = static_cast<i8>(now.bytes[fiveBytes[i]]);
            Framework::MenuDrawObject* n = Pane(five, i, 0xAB0FDA9Fu);
            Number(n, v);
            if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(n); t != nullptr && i >= 2) {
                t->color = v < 0 ? NegativeColour() : 0xFFFFFFFFu;
            }
            Show(n, v != 0);
            Show(Pane(five, i, 0xDC08EA09u), v == 0);
        }
        const i8 b38 = static_cast<i8>(now.bytes[38]);
        Show(FindDrawObject(0xCF631F9Bu), b38 == 0);
        Framework::MenuDrawObject* n38 = FindDrawObject(0x566A4E21u);
        Number(n38, std::abs(b38));
        if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(n38); t != nullptr) {
            t->color = b38 < 0 ? NegativeColour() : 0xFFFFFFFFu;
        }
        Show(n38, b38 != 0);
        const u8 count = now.bytes[24];
        for (u32 pane : {0xB8642F0Du, 0x51078A38u, 0xC80EDB82u}) Show(FindDrawObject(pane), count != 0);
        Number(FindDrawObject(0xC80EDB82u), count);
        FillRange(now.bytes[10], now.bytes[7], now.bytes[8], now.bytes[9]);
        if (bonuses != nullptr && !bonuses->IsDummy()) {
            // What the rows drawn read: each value, or - for the mark of none.
            auto read = [&](const u32* bytes, u32 n, char* out, size_t size) {
                int at = 0;
                for (u32 i = 0; i < n; ++i) {
                    const i8 v = static_cast<i8>(now.bytes[bytes[i]]);
                    at += v == 0 ? std::snprintf(out + at, size - static_cast<size_t>(at), "%s-", i == 0 ? "" : " ")
                                 : std::snprintf(out + at, size - static_cast<size_t>(at), "%s%d", i == 0 ? "" : " ",
                                                 static_cast<int>(v));
                }
            };
            static constexpr u32 bonusBytes[8] = {29, 30, 31, 32, 33, 34, 35, 36};
            static constexpr u32 extraByte[1] = {38};
            char b[48] = {}, v[32] = {}, e[8] = {};
            read(bonusBytes, 8, b, sizeof b);
            read(fiveBytes, five != nullptr && !five->IsDummy() ? 5 : 0, v, sizeof v);
            read(extraByte, n38 != nullptr && !n38->IsDummy() ? 1 : 0, e, sizeof e);
            const UpgradeRangeView r = ComputeUpgradeRange(now.bytes[10], now.bytes[7], now.bytes[8], now.bytes[9]);
            char range[16] = {};
            for (u32 i = 0, at = 0; i < 7; ++i) {
                if (r.shown[i]) at += static_cast<u32>(std::snprintf(range + at, sizeof range - at, "%sP%u", at == 0 ? "" : " ", i + 1));
            }
            nn::diag::LogVerbose(0, "kivo: shop: the rows of the preview read: bonuses %s; values %s; extra %s; range kind %u (%s)",
                                 b, v, e, unsigned(now.bytes[10]), range);
        }
    } else {
        Show(armourGroup, true);
        struct Group {
            u32 list, shownPane, hiddenPane, firstByte, rows;
            RowPanes panes;
            const char* format;
        };
        static constexpr Group groups[3] = {
            {0x00F56A27u, 0, 0, 41, 3,
             {0xB1A372E4u, 0x0B8C7586u, 0x7250CD22u, 0x7C8B4510u, 0xEC345881u, 0x9B336817u, 0xB6CEB6FDu, 0x023A39ADu},
             "org_icon00_attack_type_%04d_00"},
            {0x0943260Cu, 0xEA2A4434u, 0x949B3889u, 59, 8,
             {0x0D926933u, 0x138703EAu, 0x6A5BBB4Eu, 0x6480337Cu, 0xF43F2EEDu, 0x83381E7Bu, 0x0AFFAD2Au, 0x1A314FC1u},
             "org_icon00_element_%04d_00"},
            {0x1E839F7Fu, 0xE9AE905Au, 0x971FECE7u, 48, 9,
             {0x0E16BD5Du, 0xB98ECB61u, 0xC05273C5u, 0xCE89FBF7u, 0x5E36E666u, 0x2931D6F0u, 0x097B7944u, 0xB038874Au},
             "org_icon00_race_%04d_00"},
        };
        std::string text[3];
        bool drawn = false;
        for (u32 k = 0; k < 3; ++k) {
            const Group& g = groups[k];
            Framework::MenuDrawObject* rows = FindDrawObject(g.list);
            drawn = drawn || (rows != nullptr && !rows->IsDummy());
            for (u32 i = 0; i < g.rows; ++i) {
                if (g.shownPane != 0) {
                    Show(Pane(rows, i, g.shownPane), true);
                    Show(Pane(rows, i, g.hiddenPane), false);
                }
                std::snprintf(icon, sizeof icon, g.format, static_cast<int>(i));
                const u32 at = g.firstByte + i;
                const i32 a = UpgradeParamValue(now.bytes, at), b = UpgradeParamValue(after.bytes, at);
                FillParamRow(rows, i, false, g.panes, capped(at), a, b, icon);
                AppendUpgradeParamText(text[k], false, capped(at), a, b);
                MarkValuePane(Pane(rows, i, g.panes.icon), static_cast<u16>(56 + k), i + 2);
            }
        }
        if (drawn) {
            nn::diag::LogVerbose(0, "kivo: shop: the armour rows of the preview read: attack types %s; elements %s; "
                                    "races %s",
                                 text[0].c_str(), text[1].c_str(), text[2].c_str());
            nn::diag::LogVerbose(0, "kivo: shop: the value panes of the armour rows hold %s; %s; %s",
                                 ValuePanesText(FindDrawObject(groups[0].list), 3, groups[0].panes.icon).c_str(),
                                 ValuePanesText(FindDrawObject(groups[1].list), 8, groups[1].panes.icon).c_str(),
                                 ValuePanesText(FindDrawObject(groups[2].list), 9, groups[2].panes.icon).c_str());
        }
    }
    nn::diag::LogVerbose(0, "kivo: shop: the preview window shows %u (base %u, %s group): values %u %u %u -> %u %u %u",
                         unsigned(id), unsigned(base), category >= 1 && category <= 20 ? "weapon" : "armour",
                         unsigned(now.bytes[40]), unsigned(now.bytes[58]), unsigned(now.bytes[47]),
                         unsigned(after.bytes[40]), unsigned(after.bytes[58]), unsigned(after.bytes[47]));
}

} // namespace Kivo::Application
