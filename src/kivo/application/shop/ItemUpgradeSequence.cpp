#include "kivo/application/shop/ItemUpgradeSequence.h"

#include <cstdio>
#include <string>
#include <tuple>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/application/shop/UpgradeWindows.h"
#include "kivo/application/unit/CharacterStory.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {
constexpr i32 NothingToUpgradeLine = 3169, ConfirmLine = 3172, UpgradedLine = 3175;
constexpr u32 FirstUpgradedItem = 3000, UpgradedItemCount = 1000;
constexpr i32 CounterShopKind = 16;
constexpr i32 WeaponHelp = 4070, PreviewHelp = 7371;
constexpr i32 DecideSound = 2, CancelSound = 3;

bool Upgraded(u32 id) {
    return id >= FirstUpgradedItem && id < FirstUpgradedItem + UpgradedItemCount;
}

void DisableHelp(const char* why) {
    MenuHelp* help = MenuHelp::GetCurrent();
    if (help == nullptr) return;
    Framework::MenuWindow::SetEnable(help, false);
    nn::diag::LogVerbose(0, "kivo: shop: the help window leaves the input (%s)", why);
}

// The help line is laid out again for the new screen, then the help window leaves the input.
void RefreshAndDisableHelp() {
    MenuHelp* help = MenuHelp::GetCurrent();
    if (help == nullptr) return;
    (void)help->Send(Framework::WindowMsgId::Command, 0, MenuHelp::RefreshCommand);
    DisableHelp("the preview");
}

} // namespace

ITEM_INSTANCES* ArmyUpgrades() {
    ARMY_SAVE_PART* part = GetGameImageState().armyPart;
    return part != nullptr ? &part->items : nullptr;
}

u32 CollectUpgradeWeapons(const ARMY& army, const ITEM_INSTANCES& upgrades, const u16* bases, u32 baseCount,
                          u16 exclude, u16* out, u32 max) {
    const u16 excludedBase = Upgraded(exclude) ? GetUpgradeRecord(upgrades, exclude - FirstUpgradedItem).words[0] : 0;
    u32 n = 0;
    for (u32 i = 0; i < UpgradedItemCount && n < max; ++i) {
        const u16 id = static_cast<u16>(FirstUpgradedItem + i);
        if (id == exclude || GetStock(army.stock, id) == 0) continue;
        const u16 base = GetUpgradeRecord(upgrades, i).words[0];
        bool wanted = false;
        if (excludedBase != 0) {
            wanted = base == excludedBase;
        } else {
            for (u32 k = 0; k < baseCount && !wanted; ++k)
                wanted = base != 0 && bases[k] == base;
        }
        if (wanted) out[n++] = id;
    }
    return n;
}

i32 LastUpgradeWearer(const ARMY& army, u16 id) {
    i32 found = -1;
    for (u32 s = 0; s < ArmyRosterSlots; ++s) {
        const ARMY_UNIT_SLOT& e = army.roster[s];
        for (u32 k = 0; e.inUse != 0 && k < 7; ++k) {
            if (e.param.equipment.itemIds[k] == id) found = static_cast<i32>(s);
        }
    }
    return found;
}

bool IsUpgradeMaxed(const ITEM_INSTANCES& upgrades, u16 id) {
    if (!Upgraded(id)) return false;
    const UpgradeRecord r = GetUpgradeRecord(upgrades, id - FirstUpgradedItem);
    const DataRow row = FindUpgradeRow(r.words[0]);
    if (!row.valid()) return false;
    for (u32 j = 0; j < UpgradePropertyCount; ++j) {
        if (r.words[UpgradePropertyWords[j]] < row.U16(2 + 6 * j)) return false;
    }
    return true;
}

bool PreviewItemUpgrade(const ITEM_INSTANCES& upgrades, u16 w, u16 m, ITEM_RECORD* out) {
    if (!Upgraded(w)) return false;
    return PreviewUpgrade(upgrades, w, m, FindUpgradeRow(GetUpgradeRecord(upgrades, w - FirstUpgradedItem).words[0]),
                          out);
}

UpgradeReport CarryOutUpgrade(ARMY& army, ITEM_INSTANCES& upgrades, u16 w, u16 m, i32 shopKind) {
    UpgradeReport r;
    if (!Upgraded(w) || !Upgraded(m) || w == m) return r;
    const DataRow row = FindUpgradeRow(GetUpgradeRecord(upgrades, w - FirstUpgradedItem).words[0]);
    if (!row.valid()) return r;
    // The last member wearing each; a worn material leaves its wearer, as it is used up, and the
    // weapon goes back to its own wearer or else into the material's slot.
    auto lastWearer = [&](u16 item, i32& slot) {
        i32 found = -1;
        for (u32 s = 0; s < ArmyRosterSlots; ++s) {
            const ARMY_UNIT_SLOT& e = army.roster[s];
            for (u32 k = 0; e.inUse != 0 && k < 7; ++k) {
                if (e.param.equipment.itemIds[k] == item) {
                    found = static_cast<i32>(s);
                    slot = static_cast<i32>(k);
                    break;
                }
            }
        }
        return found;
    };
    i32 weaponSlot = -1, materialSlot = -1;
    const i32 weaponWearer = lastWearer(w, weaponSlot);
    const i32 materialWearer = lastWearer(m, materialSlot);
    if (weaponWearer >= 0) (void)UnequipItem(army.roster[weaponWearer].param, weaponSlot, false);
    if (materialWearer >= 0) (void)UnequipItem(army.roster[materialWearer].param, materialSlot, false);
    r.rosterIndex = weaponWearer >= 0 ? weaponWearer : materialWearer;
    r.slot = weaponWearer >= 0 ? weaponSlot : materialSlot;
    // w's record becomes the combination of w and m (the material's levels count too).
    r.done = ApplyUpgrade(GetItemRecords(), upgrades, w, m, w, row);
    // Used up whatever its unlimited-use flag: a weapon keeps that flag for battle.
    RemoveOneItem(army, m);
    if (r.rosterIndex >= 0) (void)EquipItem(army.roster[r.rosterIndex].param, r.slot, w, false, nullptr);
    if (shopKind == CounterShopKind) AddToCounter3695(GameFlagWorkStore(), 1);
    return r;
}

u32 CollectUpgradableBases(const ARMY& army, u16* out, u32 max) {
    const GameImageState image = GetGameImageState();
    return image.armyPart != nullptr ? CollectUpgradableBases(army, image.armyPart->items, out, max) : 0;
}

u32 CollectUpgradableBases(const ARMY& army, const ITEM_INSTANCES& upgrades, u16* out, u32 max) {
    u16 bases[UpgradedItemCount];
    u32 held[UpgradedItemCount] = {};
    u32 distinct = 0;
    for (u32 i = 0; i < UpgradedItemCount; ++i) {
        const u32 n = GetStock(army.stock, FirstUpgradedItem + i);
        if (n == 0) {
            continue;
        }
        const u16 base = GetUpgradeRecord(upgrades, i).words[0];
        if (base == 0) {
            continue;
        }
        u32 k = 0;
        while (k < distinct && bases[k] != base) {
            ++k;
        }
        if (k == distinct) {
            bases[distinct++] = base;
        }
        held[k] += n;
    }
    u32 count = 0;
    for (u32 k = 0; k < distinct && count < max; ++k) {
        if (held[k] >= 2) {
            out[count++] = bases[k];
        }
    }
    return count;
}

void ItemUpgradeSequence::UpgradeListDecided(i32 id) {
    material = static_cast<i16>(id);
    decided = 1;
}

void UpgradeListRestart(ShopCommon* list, const ShopTradeEntry*) {
    if (list != nullptr) list->StartCategory(-1, ShopCommon::UpgradeByCategory, false);
}

void ItemUpgradeSequence::UpgradeCategoryChanged(const MenuMainCategoryItemWork* item) {
    if (item == nullptr) return;
    mainCategory = item->id;
    SelectArmsWindow* arms = owner_->selectArms;
    if (state == Preview && arms != nullptr) arms->SetWeapon(0);
    if (state == ChooseMaterial || state == Preview) {
        if (arms != nullptr) arms->SetMaterial(0);
        nn::diag::LogVerbose(0, "kivo: shop: main category %d is chosen in state %d: the weapon list again",
                             static_cast<int>(mainCategory), static_cast<int>(state));
        state = OpenWeaponList;
    }
}

void ItemUpgradeSequence::RestoreCategoryBarPositions() {
    if (owner_->list != nullptr) owner_->list->RestoreCategoryBarPositions();
}

void ItemUpgradeSequence::OpenList(u32 mode) {
    const bool source = mode == ShopCommon::UpgradeSource;
    owner_->prepareList = [this, source](ShopCommon* list) {
        list->upgradeDecided = [this](i32 id) { UpgradeListDecided(id); };
        list->oneItem = source ? 1 : 0;
        list->group = mainCategory;
        if (subCategory >= 0 && !source) list->subCategory = subCategory;
        if (source) {
            list->upgradeItem = static_cast<u16>(weapon);
            // Only a weapon nobody wears keeps the worn materials out.
            list->checkEquipped = weapon > 0 && LastUpgradeWearer(g_army, static_cast<u16>(weapon)) < 0 ? 1 : 0;
        }
    };
    owner_->OpenShopList(mode, source ? nullptr : UpgradeListRestart, nullptr, source ? weapon : mainCategory);
    ShopCommon* list = owner_->list;
    if (list == nullptr) return;
    list->SetMainCategoryExtraCallback([this](MenuMainCategoryItemWork* item) { UpgradeCategoryChanged(item); });
    list->SetCategoryBarPositions(static_cast<i16>(barAnchor.x), static_cast<i16>(barAnchor.y),
                                  static_cast<i16>(subAnchor.x), static_cast<i16>(subAnchor.y));
    list->FollowTabBar();
    // A list reopened on a known category, and one item's materials, start in the rows.
    if (source || mainCategory >= 0) list->TakeFocus();
}

void ItemUpgradeSequence::Start(const ShopSequenceStartRecord*) {
    counter = 0;
    weapon = -1;
    material = 0;
    confirmResult = -1;
    weaponToReselect = 0;
    u16 bases[MaxBases];
    const u32 n = CollectUpgradableBases(g_army, bases, MaxBases);
    nn::diag::LogVerbose(0, "kivo: shop: the upgrade sequence starts (%u upgradable base(s))", n);
    if (n == 0) {
        state = NothingToUpgrade;
        owner_->ShowLine(NothingToUpgradeLine, true);
    } else {
        state = OpenWindows;
    }
}

void ItemUpgradeSequence::OnInput(const Framework::MenuInputState& in) {
    if (state != Preview) return;
    // Only the pad's presses: the pointer answers through the preview's two buttons, and the
    // release of the click that chose the material must not ask at once.
    if ((in.trigger & Framework::MenuButton::Decide) != 0) previewDecide = 1;
    if ((in.trigger & Framework::MenuButton::Cancel) != 0) previewCancel = 1;
}

void ItemUpgradeSequence::UpgradeConfirm() {
    ConfirmParam p = DefaultConfirmDescription();
    SetShopQuestion(p, ConfirmLine);
    const Framework::MenuDrawObject::Rect at = SelectArmsConfirmPaneRect(owner_->selectArms);
    if (at.w != 0 || at.h != 0) {
        p.x = static_cast<i16>(at.x / 4);
        p.y = static_cast<i16>(at.y / 4);
    }
    OpenConfirmWindow(&p);
    confirmResult = -1;
    owner_->ShowLine(ConfirmLine, true);
    (void)Framework::PlayMenuSe(DecideSound);
    state = Confirm;
}

void ItemUpgradeSequence::Finish() {
    RestoreCategoryBarPositions();
    owner_->CloseShopList();
    if (owner_->selectArms != nullptr) (void)Framework::MenuWindow::SoftClose(owner_->selectArms, false);
    if (owner_->infoPreview != nullptr) (void)Framework::MenuWindow::SoftClose(owner_->infoPreview, false);
    CloseConfirmWindow();
    nn::diag::LogVerbose(0, "kivo: shop: the upgrade sequence finishes");
}

ShopSequenceId ItemUpgradeSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    ++counter;
    ITEM_INSTANCES* upgrades = ArmyUpgrades();
    ShopCommon* list = owner_->list;
    const bool listDone = list != nullptr && list->state == ShopCommon::Finished;
    switch (state) {
    case NothingToUpgrade:
        if (counter <= LineFrames - 1 && owner_->MessageDisplayState() != MessageState::Done) return id;
        return Top();
    case OpenWindows:
        owner_->CloseShopMessage();
        if (SelectArmsWindow* arms = owner_->selectArms) {
            arms->SetWeapon(0);
            arms->SetMaterial(0);
            Framework::OpenUnderMenuRoot(arms);
            barAnchor = arms->GetCategoryAnchor();
            subAnchor = arms->GetSubCategoryAnchor();
        }
        if (owner_->infoPreview != nullptr) owner_->infoPreview->SetActive(false);
        decided = 0;
        helpRefresh = 0;
        subCategory = -1;
        mainCategory = -1;
        listTop = listCursor = materialTop = 0;
        weaponToReselect = 0;
        firstOpen = true;
        state = OpenWeaponList;
        return id;
    case OpenWeaponList: {
        weapon = -1;
        decided = 0;
        OpenList(ShopCommon::UpgradeByCategory);
        list = owner_->list;
        if (SelectArmsWindow* arms = owner_->selectArms) {
            arms->SetWeapon(0);
            arms->ShowCursorPanes(true, false);
            arms->ShowWeaponState();
        }
        if (InfoPreviewWindow* p = owner_->infoPreview) {
            p->Clear();
            (void)Framework::MenuWindow::SoftClose(p, false);
        }
        if (list != nullptr) {
            if (weaponToReselect != 0) {
                list->MoveCursorToId(static_cast<u32>(weaponToReselect));
            } else if (!firstOpen) {
                list->SetView(listTop, listCursor);
                list->Draw();
            }
        }
        MenuHelp::SetText(this, 0, GetMenuText(WeaponHelp, 1), 0, false);
        firstOpen = false;
        state = list != nullptr ? ChooseWeapon : Leave;
        return id;
    }
    case ChooseWeapon:
        if (decided != 0) {
            decided = 0;
            weapon = list != nullptr ? list->selectedId : -1;
            if (weapon < 0) {
                (void)Framework::PlayMenuSe(CancelSound);
                state = Leave;
                return id;
            }
            nn::diag::LogVerbose(0, "kivo: shop: weapon %d chosen to upgrade", static_cast<int>(weapon));
            if (SelectArmsWindow* arms = owner_->selectArms) {
                arms->SetWeapon(static_cast<u16>(weapon));
                arms->SetMaterial(0);
                arms->ShowMaterialState();
            }
            listTop = list->Top();
            listCursor = list->Cursor();
            mainCategory = list->group;
            subCategory = static_cast<i16>(list->subCategory);
            if (owner_->infoPreview != nullptr) owner_->infoPreview->Clear();
            MenuHelp::SetText(this, 0, GetItemName(static_cast<ITEM_ID>(weapon), true, false), 0, false);
            material = 0;
            state = OpenMaterialList;
        } else if (listDone) {
            state = Leave;
        }
        return id;
    case OpenMaterialList: {
        if (weapon <= 0) {
            state = Leave;
            return id;
        }
        if (InfoPreviewWindow* p = owner_->infoPreview) {
            p->Clear();
            (void)Framework::MenuWindow::SoftClose(p, false);
        }
        const i16 held = material;
        decided = 0;
        OpenList(ShopCommon::UpgradeSource);
        list = owner_->list;
        if (SelectArmsWindow* arms = owner_->selectArms) {
            arms->SetMaterial(0);
            arms->ShowCursorPanes(false, true);
        }
        if (list != nullptr && held > 0) {
            list->SetView(materialTop, list->Cursor());
            list->MoveCursorToId(static_cast<u32>(held));
        }
        material = 0;
        if (helpRefresh != 0) {
            DisableHelp("the material list after the preview");
            helpRefresh = 0;
        }
        state = list != nullptr ? ChooseMaterial : Leave;
        return id;
    }
    case ChooseMaterial:
        if (decided != 0) {
            decided = 0;
            material = static_cast<i16>(list != nullptr ? list->selectedId : -1);
            if (list != nullptr) list->SetInputActive(false);
            if (material < 0) {
                material = 0;
                state = OpenWeaponList;
                return id;
            }
            if (list != nullptr) materialTop = list->Top();
            ITEM_RECORD now{}, after{};
            if (const ItemRecords* records = GetItemRecords(); records != nullptr)
                now = records->individualRecords[weapon - FirstUpgradedItem];
            const bool shown = upgrades != nullptr && PreviewItemUpgrade(*upgrades, static_cast<u16>(weapon),
                                                                         static_cast<u16>(material), &after);
            nn::diag::LogVerbose(0, "kivo: shop: the preview of %d with %d: bonuses %u %u %u -> %u %u %u%s",
                                 static_cast<int>(weapon), static_cast<int>(material), unsigned(now.bytes[40]),
                                 unsigned(now.bytes[47]), unsigned(now.bytes[58]), unsigned(after.bytes[40]),
                                 unsigned(after.bytes[47]), unsigned(after.bytes[58]), shown ? "" : " (no upgrade row)");
            if (SelectArmsWindow* arms = owner_->selectArms) {
                arms->SetMaterial(static_cast<u16>(material));
                arms->ShowBothActive();
                arms->ShowCursorPanes(false, false);
            }
            if (InfoPreviewWindow* p = owner_->infoPreview) {
                p->SetActive(true);
                Framework::OpenUnderMenuRoot(p);
                p->ShowItem(static_cast<u16>(weapon), now, after);
            }
            MenuHelp::SetText(this, 0, GetMenuText(PreviewHelp, 1), 0, false);
            RefreshAndDisableHelp();
            previewDecide = previewCancel = 0;
            state = Preview;
        } else if (listDone) {
            // The material list left: the weapon list again.
            material = 0;
            state = OpenWeaponList;
        }
        return id;
    case Preview: {
        // The preview takes the pad whatever window holds the menus' focus.
        OnInput(Framework::g_menuInputState);
        InfoPreviewWindow* p = owner_->infoPreview;
        const bool decide = previewDecide != 0 || (p != nullptr && p->touchDecide != 0);
        const bool cancel = previewCancel != 0 || (p != nullptr && p->touchCancel != 0);
        previewDecide = previewCancel = 0;
        if (p != nullptr) p->touchDecide = p->touchCancel = 0;
        if (decide) {
            nn::diag::LogVerbose(0, "kivo: shop: the preview is decided: the question");
            UpgradeConfirm();
        } else if (cancel) {
            (void)Framework::PlayMenuSe(CancelSound);
            if (owner_->selectArms != nullptr) owner_->selectArms->ShowMaterialState();
            nn::diag::LogVerbose(0, "kivo: shop: the preview is left: the material list again");
            helpRefresh = 1;
            state = OpenMaterialList;
        }
        return id;
    }
    case Confirm: {
        if (ConfirmWindowPending(confirmResult)) return id;
        owner_->CloseShopMessage();
        nn::diag::LogVerbose(0, "kivo: shop: the upgrade is answered %d", static_cast<int>(confirmResult));
        // Declined: the preview again with both choices kept.
        if (confirmResult != 0 && owner_->selectArms != nullptr) owner_->selectArms->ShowBothActive();
        state = confirmResult == 0 ? Upgrade : Preview;
        return id;
    }
    case Upgrade: {
        // The list goes while the result shows (the obtained-item window takes the pad); the
        // weapon list is made again for the next upgrade.
        if (list != nullptr) {
            list->SetListActive(false);
            owner_->CloseShopList();
        }
        if (SelectArmsWindow* arms = owner_->selectArms) {
            arms->ShowWeaponState();
            (void)Framework::MenuWindow::SoftClose(arms, false);
        }
        if (owner_->infoPreview != nullptr) (void)Framework::MenuWindow::SoftClose(owner_->infoPreview, false);
        const u16 w = static_cast<u16>(weapon), m = static_cast<u16>(material);
        const UpgradeReport r =
            upgrades != nullptr ? CarryOutUpgrade(g_army, *upgrades, w, m, ShopKind) : UpgradeReport{};
        const UpgradeRecord after = upgrades != nullptr ? GetUpgradeRecord(*upgrades, w - FirstUpgradedItem) : UpgradeRecord{};
        const ItemRecords* records = GetItemRecords();
        const u8* b = records != nullptr ? records->individualRecords[w - FirstUpgradedItem].bytes : nullptr;
        nn::diag::LogVerbose(0,
                             "kivo: shop: %u upgraded with %u%s: base %u, levels %u %u %u, bonuses %u %u %u; %u %s; "
                             "worn by roster slot %d in slot %d",
                             unsigned(w), unsigned(m), r.done ? "" : " (refused)", unsigned(after.words[0]),
                             unsigned(after.words[1]), unsigned(after.words[2]), unsigned(after.words[3]),
                             b != nullptr ? unsigned(b[40]) : 0u, b != nullptr ? unsigned(b[47]) : 0u,
                             b != nullptr ? unsigned(b[58]) : 0u, unsigned(m),
                             GetStock(g_army.stock, m) != 0 ? "still held" : "used up", static_cast<int>(r.rosterIndex),
                             static_cast<int>(r.slot));
        if (b != nullptr && (b[2] < 1 || b[2] > 20)) {
            // An armour's upgrade raises its values against the types instead.
            std::string values;
            for (const auto& [first, count, name] : {std::tuple{41u, 3u, "attack types"}, std::tuple{59u, 8u, "elements"},
                                                     std::tuple{48u, 9u, "races"}}) {
                values += values.empty() ? "" : "; ";
                values += name;
                for (u32 i = 0; i < count; ++i) values += " " + std::to_string(static_cast<i8>(b[first + i]));
            }
            nn::diag::LogVerbose(0, "kivo: shop: the values of %u after the upgrade: %s", unsigned(w), values.c_str());
        }
        weaponToReselect = w;
        material = 0;
        counter = 0;
        state = Result;
        return id;
    }
    case Result:
        if (counter < ResultDelay) return id;
        owner_->ShowLine(UpgradedLine, false);
        if (DropItemMenu::Create() != nullptr) {
            static DropItemMenuData data;
            data = DropItemMenuData{};
            data.count = 1;
            data.entries[0] = {static_cast<u16>(weapon), 1, 0};
            DropItemMenu::ShowList(data);
            nn::diag::LogVerbose(0, "kivo: shop: the obtained-item window opens with 1 of %d", static_cast<int>(weapon));
        }
        counter = 0;
        state = ResultShown;
        return id;
    case ResultShown:
        if (DropItemMenu::IsDone() == 0) {
            counter = 0;
            return id;
        }
        if (counter < AfterResult) return id;
        state = Again;
        return id;
    case Again: {
        owner_->CloseShopMessage();
        u16 bases[MaxBases];
        state = CollectUpgradableBases(g_army, bases, MaxBases) != 0 ? OpenWeaponList : Leave;
        if (state == OpenWeaponList && owner_->selectArms != nullptr) {
            owner_->selectArms->SetWeapon(0);
            owner_->selectArms->SetMaterial(0);
            Framework::OpenUnderMenuRoot(owner_->selectArms);
        }
        // The weapon list comes back with its help line (4070) and the help window out of the input.
        if (state == OpenWeaponList) DisableHelp("the weapon list again");
        return id;
    }
    case Leave:
    default:
        // The switch to the top menu runs Finish.
        return Top();
    }
}

} // namespace Kivo::Application
