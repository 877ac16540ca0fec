#include "kivo/application/shop/ShopBlend.h"

#include <cstdio>

#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/DropItemMenu.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/shop/ShopBlendItemInfo.h"
#include "kivo/application/shop/ShopBlendWindows.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"
#include "kivo/application/unit/UnitEquipment.h"

namespace Kivo::Application {

u32 CollectEquipmentHolders(const ARMY& army, u16 item, EquipmentHolder out[ArmyRosterSlots]) {
    u32 n = 0;
    if (item == 0) {
        return 0;
    }
    for (u32 r = 0; r < ArmyRosterSlots; ++r) {
        const ARMY_UNIT_SLOT& s = army.roster[r];
        if (s.inUse == 0) {
            continue;
        }
        for (u8 k = 0; k < 7; ++k) {
            if (s.param.equipment.itemIds[k] == item) {
                out[n++] = EquipmentHolder{static_cast<i16>(r), k};
                break;
            }
        }
    }
    return n;
}

void BuyMissingMaterials(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i32 excluded,
                         BlendReport* report) {
    u16 recipe[4];
    GetBlendRecipe(product, recipe);
    RecipeMaterial m[4];
    const u32 count = CollectRecipeMaterials(m, recipe);
    for (u32 k = 0; k < count; ++k) {
        if (report != nullptr) {
            report->material[k] = m[k].id;
            report->materials = count;
        }
        if (excluded >= 0 && m[k].id == static_cast<u32>(excluded)) {
            continue;
        }
        const i32 missing = n * m[k].amount - GetFreeCount(army, m[k].id);
        if (missing > 0 && BuyItem(t, army, progress, m[k].id, missing) && report != nullptr) {
            report->bought[k] = missing;
        }
    }
}

BlendReport CarryOutBlend(const ShopTables& t, ARMY& army, GAME_PROGRESS& progress, u16 product, i32 n, i16 owner,
                          i32 equipped) {
    BlendReport report;
    BuyMissingMaterials(t, army, progress, product, n, equipped, &report);
    EquipmentHolder holders[ArmyRosterSlots];
    u32 holderCount = 0;
    if (owner == BlendEveryHolder && equipped > 0) {
        holderCount = CollectEquipmentHolders(army, static_cast<u16>(equipped), holders);
    } else if (owner >= 0 && owner < static_cast<i16>(ArmyRosterSlots) && equipped > 0) {
        const ARMY_UNIT_SLOT& s = army.roster[owner];
        for (u8 k = 0; k < 7 && s.inUse != 0; ++k) {
            if (s.param.equipment.itemIds[k] == equipped) {
                holders[holderCount++] = EquipmentHolder{owner, k};
                break;
            }
        }
    }
    for (u32 h = 0; h < holderCount; ++h) {
        (void)UnequipItem(army.roster[holders[h].rosterIndex].param, holders[h].slot, false);
    }
    report.holders = holderCount;
    u16 recipe[4];
    GetBlendRecipe(product, recipe);
    RecipeMaterial m[4];
    const u32 count = CollectRecipeMaterials(m, recipe);
    for (i32 i = 0; i < n; ++i) {
        // Each product takes q of every material, as the cost preview counted them.
        for (u32 k = 0; k < count; ++k) {
            for (u8 q = 0; q < m[k].amount; ++q) {
                ConsumeItem(army, m[k].id);
                ++report.used[k];
            }
        }
        (void)AcquireItemMoney(army, product);
        ++report.made;
    }
    for (u32 h = 0; h < holderCount; ++h) {
        (void)EquipItem(army.roster[holders[h].rosterIndex].param, holders[h].slot, product, false, nullptr);
    }
    return report;
}

} // namespace Kivo::Application

namespace Kivo::Application {

namespace {

// The item information on the list's cursor row; `fresh` shows it again though it is the row
// shown (a blend changed its counts).
void ShowCursorRowInfo(const ShopCommon& l, bool fresh) {
    const i32 row = l.Cursor();
    if (row < 0 || row >= static_cast<i32>(l.rows.size())) return;
    const OrganizeItemInfo* info = OrganizeItemInfo::Instance();
    const u16 p = l.rows[static_cast<size_t>(row)].id;
    if (info != nullptr && (fresh || info->inactive || info->id != p))
        OrganizeItemInfo::ShowItem(GetItemInfoType(p), p, 3, nullptr);
}

constexpr i32 NoMaterialLine = 3109, BlendedLine = 3115;
constexpr u8 BlendMaterialCategory = 37;

bool IsBlendMaterial(u16 id) {
    return id >= 1000 && id <= 1731 && GetItemRecord(static_cast<ITEM_ID>(id)).U8(2) == BlendMaterialCategory;
}

// A product of the blend list: its recipe takes a blend material (the bytes where other
// records keep their recipe hold other data).
bool HasRecipe(u16 id) {
    u16 recipe[4];
    GetBlendRecipe(id, recipe);
    for (u16 m : recipe) {
        if (IsBlendMaterial(m)) {
            return true;
        }
    }
    return false;
}

} // namespace

u16 FindBlendMaterial(const ARMY& army) {
    for (u32 id = 1000; id <= 1731; ++id) {
        if (IsBlendMaterial(static_cast<u16>(id)) && GetStock(army.stock, id) != 0) {
            return static_cast<u16>(id);
        }
    }
    return 0;
}

u32 CollectBlendProducts(u16* out, u32 max) {
    u32 n = 0;
    auto scan = [&](u32 from, u32 to) {
        for (u32 id = from; id <= to && n < max; ++id) {
            if (HasRecipe(static_cast<u16>(id))) {
                out[n++] = static_cast<u16>(id);
            }
        }
    };
    scan(1, 760);
    scan(1000, 1731);
    return n;
}

void BlendListRestart(ShopCommon* list, const ShopTradeEntry*) {
    list->StartCategory(-1, ShopListModeBlend, false);
}

void BlendListDecided(ShopCommon* list, const ShopTradeEntry*) {
    if (auto* seq = static_cast<ItemBlendSequence*>(list->hookUser)) {
        seq->decided = 1;
    }
}

ShopCommon* ItemBlendSequence::List() const {
    return owner_->list != nullptr && owner_->list->mode == ShopListModeBlend ? owner_->list : nullptr;
}

void ItemBlendSequence::ListTakesInput(bool on) {
    ShopCommon* l = List();
    if (l == nullptr) {
        return;
    }
    const bool taking = (l->stateFlags & Framework::MenuWindowState::OnModalStack) != 0;
    if (on && !taking) {
        Framework::PushModalWindow(Framework::g_menuSystem.modal, l);
    } else if (!on && taking) {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, l);
    }
}

void ItemBlendSequence::RestartList(i32 id) {
    ShopCommon* l = List();
    if (l == nullptr) {
        return;
    }
    l->SetListActive(true);
    const i32 top = l->Top(), cursor = l->Cursor();
    BlendListRestart(l, nullptr);
    if (id > 0) {
        l->SyncCursor(static_cast<u32>(id), top, cursor);
    }
    decided = 0;
}

void ItemBlendSequence::OpenSelect() {
    // The select window asks about the list's item, whatever the tree blended last.
    product = selected;
    select = OpenShopBlendSelect(static_cast<u16>(selected));
}

void ItemBlendSequence::CloseSelect() {
    CloseShopBlendSelect();
    select = nullptr;
}

void ItemBlendSequence::CarryOut() {
    const u32 before = g_army.money;
    const u16 p = static_cast<u16>(product);
    const BlendReport r = CarryOutBlend(CurrentShopTables(), g_army, g_gameProgress, p, count, blendOwner, equipped);
    char parts[256] = {};
    int at = 0;
    for (u32 k = 0; k < r.materials && at < static_cast<int>(sizeof parts) - 1; ++k) {
        at += std::snprintf(parts + at, sizeof parts - static_cast<size_t>(at), "%s%u: bought %d, used %d, %u left",
                            k == 0 ? "" : "; ", unsigned(r.material[k]), static_cast<int>(r.bought[k]),
                            static_cast<int>(r.used[k]), unsigned(GetStock(g_army.stock, r.material[k])));
    }
    nn::diag::LogVerbose(0, "kivo: shop: blended %d of %u (%s): %u in stock, funds %u -> %u", static_cast<int>(r.made),
                         unsigned(p), parts, unsigned(GetStock(g_army.stock, p)), unsigned(before),
                         unsigned(g_army.money));
    for (u32 h = 0; r.holders != 0 && h < ArmyRosterSlots; ++h) {
        const ARMY_UNIT_SLOT& slot = g_army.roster[h];
        for (u8 k = 0; slot.inUse != 0 && k < 7; ++k) {
            if (slot.param.equipment.itemIds[k] == p) {
                nn::diag::LogVerbose(0, "kivo: shop: %s (roster slot %u) wears %u in slot %u",
                                     UnitDisplayName(slot.param).c_str(), unsigned(h), unsigned(p), unsigned(k));
            }
        }
    }
    counter = 0;
    state = Result;
}

void ItemBlendSequence::MoveFunds(bool first) {
    if (owner_->money == nullptr) {
        return;
    }
    if (first) {
        owner_->money->MoveToFirstAnchor();
    } else {
        owner_->money->MoveToSecondAnchor();
    }
}

void ItemBlendSequence::Undim() {
    if (dimmed != 0) {
        MenuFilter::Pop(0);
        dimmed = 0;
    }
}

void ItemBlendSequence::Start(const ShopSequenceStartRecord* info) {
    parameter = info != nullptr ? info->parameter : -1;
    decided = 0;
    if (owner_->money != nullptr) {
        owner_->money->follow = 1;
    }
    cancelRequest = false;
    counter = 0;
    count = 1;
    product = -1;
    selected = -1;
    blendOwner = -1;
    equipped = -1;
    fromRecipe = false;
    treeBlendDone = false;
    confirmResult = -1;
    const u16 material = FindBlendMaterial(g_army);
    if (material != 0) {
        state = OpenList;
    } else {
        state = NoMaterial;
        owner_->ShowLine(NoMaterialLine, true);
    }
    nn::diag::LogVerbose(0, "kivo: shop: the blend sequence starts (%s)",
                         material != 0 ? "a blend material is held" : "no blend material");
}

void ItemBlendSequence::Finish() {
    cancelRequest = false;
    CloseSelect();
    CloseShopBlendWeaponSelect();
    CloseBlendItemInfo();
    owner_->CloseShopList();
    CloseShopBlendInput();
    CloseConfirmWindow();
    Undim();
    OrganizeItemInfo::Destroy();
    nn::diag::LogVerbose(0, "kivo: shop: the blend sequence finishes");
}

void ItemBlendSequence::Draw(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY) {
    const u32 parts = owner_->DrawExtraSprites(context, shiftX, shiftY);
    if (spritesLogged == 0 && parts != 0) {
        spritesLogged = 1;
        const ShopSpritePosition at = ShopSpritePositionOf(ShopKind, 4);
        nn::diag::LogVerbose(0, "kivo: shop: the blend draws sprites E and F at (%d, %d) (%u part(s))",
                             static_cast<int>(at.x), static_cast<int>(at.y), unsigned(parts));
    }
}

void ItemBlendSequence::OnSystemButton() {
    switch (state) {
    case ChooseProduct:
        // The list's cancel; its pop menu goes first when it is up.
        if (ShopCommon* l = List(); l != nullptr && !l->CancelPopMenu()) {
            l->CancelList();
        }
        return;
    case ChooseCount:
        if (g_shopBlendInput != nullptr) {
            g_shopBlendInput->ListEvent(4);
        }
        return;
    case Confirm:
        CloseConfirmWindow();
        return;
    case RecipeView:
        if (g_shopBlendItemInfo != nullptr) {
            g_shopBlendItemInfo->Back(false);
        }
        return;
    default:
        cancelRequest = true;
        return;
    }
}

ShopSequenceId ItemBlendSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    ++counter;
    switch (state) {
    case NoMaterial:
        if (counter > LineFrames - 1 || owner_->MessageDisplayState() == MessageState::Done) {
            return Top();
        }
        return id;
    case OpenList:
        owner_->OpenShopList(ShopListModeBlend, BlendListRestart, BlendListDecided, parameter);
        if (owner_->list != nullptr) {
            owner_->list->hookUser = this;
        }
        owner_->CloseShopMessage();
        decided = 0;
        // The blend's item information, with the materials page first.
        (void)OrganizeItemInfo::Create(2);
        state = ChooseProduct;
        return id;
    case ListAgain:
        owner_->CloseShopMessage();
        RestartList(selected);
        ListTakesInput(true);
        if (const ShopCommon* l = List()) ShowCursorRowInfo(*l, true);
        state = ChooseProduct;
        return id;
    case ChooseProduct: {
        ShopCommon* l = List();
        if (l == nullptr || l->state == ShopCommon::Finished) {
            state = Leave;
            return id;
        }
        // The row under the cursor is shown; the window stays up, its hint showing, while the
        // row is worked on, and closes only for the recipe tree.
        if (decided == 0) ShowCursorRowInfo(*l, false);
        if (decided != 0 && l->selectedId > 0) {
            selected = product = l->selectedId;
            dimmed = MenuFilter::Push(0, DimPriority, 0) ? 1 : 0;
            SetItemInfoHint(true, false);
            ListTakesInput(false);
            OpenSelect();
            state = SelectBlend;
        }
        return id;
    }
    case SelectBlend: {
        blendOwner = -1;
        equipped = -1;
        select = g_shopBlendSelect;
        const i32 choice = select != nullptr ? select->result : 4;
        if (choice == 4 || cancelRequest || select == nullptr) {
            cancelRequest = false;
            Undim();
            SetItemInfoHint(false, false);
            CloseSelect();
            decided = 0;
            ListTakesInput(true);
            state = ChooseProduct;
            return id;
        }
        if (choice == BlendChoiceBlend + 1) {
            CloseSelect();
            (void)OpenShopBlendInput(product, 1, 0, -1, -1);
            MoveFunds(true);
            state = ChooseCount;
        } else if (choice == BlendChoiceMaterials + 1) {
            CloseSelect();
            OrganizeItemInfo::Close(false);
            (void)ShowBlendItemInfo(static_cast<u16>(product));
            MoveFunds(true);
            state = RecipeView;
        } else if (choice == BlendChoiceEquip + 1) {
            SetItemInfoHint(true, true);
            CloseSelect();
            (void)OpenShopBlendWeaponSelect(static_cast<u16>(selected));
            state = ChooseUnit;
        }
        return id;
    }
    case ChooseUnit: {
        ShopBlendWeaponSelectWindow* w = g_shopBlendWeaponSelect;
        if (w == nullptr || w->result == 2 || cancelRequest) {
            cancelRequest = false;
            CloseShopBlendWeaponSelect();
            OpenSelect();
            SetItemInfoHint(true, false);
            state = SelectBlend;
            return id;
        }
        if (w->result == 1) {
            blendOwner = static_cast<i16>(w->chosen);
            equipped = w->material;
            const i32 first = blendOwner == BlendEveryHolder ? static_cast<i32>(w->unitCount) : 1;
            CloseShopBlendWeaponSelect();
            (void)OpenShopBlendInput(selected, first, 0, blendOwner, equipped);
            SetItemInfoHint(true, false);
            MoveFunds(true);
            state = ChooseCount;
        }
        return id;
    }
    case ChooseCount: {
        ShopBlendInput* w = g_shopBlendInput;
        if (w != nullptr && w->step != ShopBlendInput::Done) {
            return id;
        }
        if (w == nullptr || w->quantity < 0) {
            CloseShopBlendInput();
            MoveFunds(false);
            if (blendOwner >= 0) {
                (void)OpenShopBlendWeaponSelect(static_cast<u16>(selected));
                SetItemInfoHint(true, true);
                state = ChooseUnit;
            } else {
                OpenSelect();
                state = SelectBlend;
            }
            return id;
        }
        count = static_cast<i16>(w->quantity);
        const i64 cost = w->cost;
        AskBlendCost(cost);
        confirmResult = -1;
        nn::diag::LogVerbose(0, "kivo: shop: %d of %d asked: the missing materials cost %lld",
                             static_cast<int>(count), static_cast<int>(product), static_cast<long long>(cost));
        state = Confirm;
        return id;
    }
    case Confirm: {
        if (ConfirmWindowPending(confirmResult)) return id;
        owner_->CloseShopMessage();
        if (confirmResult != 0) {
            // Back to the quantity window, its count kept.
            if (g_shopBlendInput != nullptr) {
                g_shopBlendInput->step = ShopBlendInput::Opened;
            }
            nn::diag::LogVerbose(0, "kivo: shop: the blend is declined: the quantity window keeps %d",
                                 static_cast<int>(count));
            state = ChooseCount;
            return id;
        }
        CloseShopBlendInput();
        if (ShopCommon* l = List()) {
            l->SetListActive(false);
        }
        ListTakesInput(false);
        CarryOut();
        SetItemInfoHint(false, false);
        return id;
    }
    case RecipeView: {
        ShopBlendItemInfo* tree = g_shopBlendItemInfo;
        if (tree == nullptr || tree->closed != 0) {
            CloseBlendItemInfo();
            fromRecipe = false;
            // The item information the tree closed comes back on the product.
            if (product > 0) {
                OrganizeItemInfo::ShowItem(GetItemInfoType(static_cast<u16>(product)), static_cast<u16>(product), 3, nullptr);
            }
            OpenSelect();
            MoveFunds(false);
            state = SelectBlend;
            return id;
        }
        fromRecipe = true;
        equipped = -1;
        blendOwner = -1;
        if (tree->state == ShopBlendItemInfo::Accepted && tree->refreshRequest == 0 && !treeBlendDone) {
            product = tree->CurrentItem();
            count = static_cast<i16>(tree->blendCount);
            CloseShopBlendInput();
            owner_->CloseShopMessage();
            treeBlendDone = true;
            if (ShopCommon* l = List()) {
                l->SetListActive(false);
            }
            ListTakesInput(false);
            CarryOut();
        }
        return id;
    }
    case Result:
        if (counter < ResultDelay) {
            return id;
        }
        owner_->ShowLine(BlendedLine, false);
        Undim();
        if (DropItemMenu::Create() != nullptr) {
            static DropItemMenuData data;
            data = DropItemMenuData{};
            data.count = 1;
            data.entries[0] = {static_cast<u16>(product), static_cast<u16>(count), 0};
            DropItemMenu::ShowList(data);
            nn::diag::LogVerbose(0, "kivo: shop: the obtained-item window opens with %d of %d",
                                 static_cast<int>(count), static_cast<int>(product));
        }
        state = ResultShown;
        return id;
    case ResultShown:
        if (DropItemMenu::IsDone() == 0) {
            return id;
        }
        owner_->CloseShopMessage();
        if (fromRecipe && g_shopBlendItemInfo != nullptr) {
            // Back to the tree, its counts as the blend left them.
            dimmed = MenuFilter::Push(0, DimPriority, 0) ? 1 : 0;
            g_shopBlendItemInfo->refreshRequest = 1;
            treeBlendDone = false;
            // The list under the tree shows the new counts, its cursor on the tree's root.
            RestartList(g_shopBlendItemInfo->root);
            state = RecipeView;
            return id;
        }
        MoveFunds(false);
        state = ListAgain;
        return id;
    case Leave:
    default:
        owner_->CloseShopList();
        return Top();
    }
}

} // namespace Kivo::Application
