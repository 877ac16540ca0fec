#include "kivo/application/shop/ShopBuySell.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

ShopBuySell* g_shopQuantityDialog = nullptr;

namespace {

constexpr int ShopLayout = 8, DialogEntry = 8;
constexpr u8 QuantityInputMode = 71;
constexpr const char* RestockIcon = "item_icon_0999_00";
// The input mode the open pushed, so that only its own close pops it.
bool inputModePushed = false;

void ReleaseQuantityInputMode() {
    if (inputModePushed && InputModeStack::Count() != 0) {
        InputModeStack::Pop();
        nn::diag::LogVerbose(1, "kivo: shop: input mode %d is popped (%d on the stack)", QuantityInputMode,
                             InputModeStack::Count());
    }
    inputModePushed = false;
}
constexpr i32 StepSound = 1, MaxMinSound = 24, ConfirmSound = 29, FinishSound = 9;
constexpr i32 BuyTitle = 8075, SellTitle = 8076, SellMoneyTitle = 8077, StockLabel = 8093, InUseLabel = 8094,
              PriceLabel = 8074, ConsumableStockLabel = 8406;
constexpr i32 BuyHelp = 7442, SellHelp = 7443, CancelHelp = 7445;
constexpr i32 DigitSteps[3] = {100, 10, 1};
constexpr f32 DigitWidth = 56.0f;
// More copies in use than in stock shows red.
constexpr u32 InUseOverColour = 0xFF3030FFu, InUseColour = 0xFFFFFFFFu;

// Consumables sell whatever is in stock: a unit's carried copy is used up, not worn.
bool IgnoresCopiesInUse(u8 category) {
    return category == 33 || category == 35 || category == 36 || category == 37;
}

bool IsSingleCopy(u16 id) {
    const DataRow row = GetItemRecord(static_cast<ITEM_ID>(id));
    return IsAbilityId(static_cast<ITEM_ID>(id)) ? row.U8(12) != 0 : row.U8(80) != 0;
}

} // namespace

ShopQuantityLimits ComputeShopQuantityLimits(const ShopQuantityRecord& r, const ARMY& army, const ShopTables& t) {
    ShopQuantityLimits l;
    const u16 id = static_cast<u16>(r.id);
    if (r.id == ReplenishAllId) {
        // The restock row buys one bundle whose price is the total handed in.
        l.minimum = l.maximum = l.quantity = 1;
        l.unitPrice = r.quantity;
        return l;
    }
    const u8 category = GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
    l.stock = static_cast<i32>(GetStock(army.stock, id));
    l.inUse = l.stock - static_cast<i32>(SellableCount(army, static_cast<ITEM_ID>(id)));
    l.minimum = 1;
    if (r.kind == ShopQuantitySell || r.kind == ShopQuantitySellMoney) {
        l.maximum = IgnoresCopiesInUse(category) ? l.stock : l.stock - l.inUse;
        l.unitPrice = static_cast<i32>(r.kind == ShopQuantitySellMoney ? GetItemMoneyValue(static_cast<ITEM_ID>(id))
                                                                       : GetItemValue(static_cast<ITEM_ID>(id)));
    } else {
        l.unitPrice = static_cast<i32>(GetItemBuyPrice(id));
        l.maximum = IsSingleCopy(id) ? 1 : 999 - l.stock;
        if (IsLimitedShopStockOnly(t, id)) {
            const i32 left = static_cast<i32>(GetLimitedStockCount(t, id));
            if (left < l.maximum) {
                l.maximum = left;
                l.limitedLeft = left;
            }
        }
        const i32 affordable =
            l.unitPrice == 0 ? 0 : std::min<i32>(static_cast<i32>(army.money / u32(l.unitPrice)), 999);
        l.maximum = std::min(l.maximum, affordable);
    }
    l.maximum = std::max(l.maximum, 0);
    l.minimum = std::min(l.minimum, l.maximum);
    l.quantity = std::min(r.quantity, l.maximum);
    l.arrows = l.maximum > 1;
    return l;
}

i32 StepShopQuantity(i32 quantity, i32 digit, bool up, i32 minimum, i32 maximum) {
    const i32 step = DigitSteps[digit >= 0 && digit < 3 ? digit : 2];
    return up ? std::min(quantity + step, maximum) : std::max(quantity - step, minimum);
}

void SetPaneDecideCallback(Framework::MenuDrawObject* pane, const std::function<void()>& callback) {
    if (pane == nullptr || pane->IsDummy()) {
        return;
    }
    pane->SetDecideCallback([callback](unsigned long, unsigned long) { callback(); }, nullptr, 0);
}

void SetPaneSelectCallback(Framework::MenuDrawObject* pane, const std::function<void(u64)>& callback, u64 user) {
    if (pane == nullptr || pane->IsDummy()) {
        return;
    }
    pane->SetSelectCallback([callback](unsigned long, unsigned long value) { callback(value); }, nullptr, user);
}

void SetPaneLeaveCallback(Framework::MenuDrawObject* pane, const std::function<void()>& callback) {
    if (pane == nullptr || pane->IsDummy() || pane->pane == nullptr) {
        return;
    }
    pane->pane->onLeaveCallback = {[callback](unsigned long, unsigned long) { callback(); }, {0, 0}};
}

bool ShopBuySell::TakesButtons() const {
    return step == Opened && (ownPop == nullptr || ownPop->state == Framework::MenuContextMenu::Closed);
}

void ShopBuySell::OnButtonHover(i8 button) {
    if (!TakesButtons() || button == hoveredButton) {
        return;
    }
    hoveredButton = button;
    const i32 text = button == 1 ? CancelHelp : kind == ShopQuantityBuy ? BuyHelp : SellHelp;
    (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
    MenuHelp::SetText(this, 0, GetMenuText(text, 1), 255, false);
    nn::diag::LogVerbose(0, "kivo: shop: the %s button of the quantity window shows help %d \"%s\"",
                         button == 1 ? "cancel" : "decide", static_cast<int>(text), GetMenuText(text, 1));
}

void ShopBuySell::OnButtonLeave(i8 button) {
    // The next button's hover may come before this one's leave: only its own help goes.
    if (hoveredButton != button) {
        return;
    }
    hoveredButton = -1;
    if (Framework::ReleaseMenuFocusOwner(this)) {
        nn::diag::LogVerbose(0, "kivo: shop: the pointer leaves the %s button: the shared menu-input owner is released",
                             button == 1 ? "cancel" : "decide");
    }
}

void ShopBuySell::OnButtonDecide(i8 button) {
    if (!TakesButtons()) {
        return;
    }
    (void)Framework::PlayMenuSe(button == 1 ? Framework::MenuSe::Cancel : Framework::MenuSe::Decide);
    nn::diag::LogVerbose(0, "kivo: shop: the %s button of the quantity window is clicked",
                         button == 1 ? "cancel" : "decide");
    ListEvent(button == 1 ? 4 : 3);
}

void ShopBuySell::InstallButtonCallbacks() {
    // The buttons answer the pointer through the layout, as their own panes.
    flags |= Framework::MenuWindowFlags::LayoutPointer;
    const u32 serials[2] = {DecideButtonPaneSerial, CancelButtonPaneSerial};
    for (u32 b = 0; b < 2; ++b) {
        Framework::MenuDrawObject* pane = ShopPaneBySerial(this, serials[b]);
        SetPaneDecideCallback(pane, [this, b] { OnButtonDecide(static_cast<i8>(b)); });
        SetPaneSelectCallback(pane, [this](u64 which) { OnButtonHover(static_cast<i8>(which)); }, b);
        SetPaneLeaveCallback(pane, [this, b] { OnButtonLeave(static_cast<i8>(b)); });
    }
    for (u32 k = 0; k < 3; ++k) {
        SetPaneSelectCallback(ShopPaneBySerial(this, DigitButtonSerial + k),
                              [this](u64 which) { OnDigitHover(static_cast<i32>(which)); }, k);
        SetPaneDecideCallback(ShopPaneBySerial(this, UpArrowSerial + k),
                              [this, k] { OnArrowDecide(static_cast<i32>(k), true); });
        SetPaneDecideCallback(ShopPaneBySerial(this, DownArrowSerial + k),
                              [this, k] { OnArrowDecide(static_cast<i32>(k), false); });
    }
}

void ShopBuySell::Create(const ShopQuantityRecord& r) {
    (void)LoadLayout(ShopLayout, DialogEntry);
    SetPriority(Priority);
    flags |= Framework::MenuWindowFlags::InputCapable;
    ownPop = Framework::NewMenuWindow<ShopPopMenu>();
    if (ownPop != nullptr) {
        ownPop->Open(0, nullptr);
        ownPop->flags |= Framework::MenuWindowFlags::FromFactory;
        nn::diag::LogVerbose(1, "kivo: shop: the quantity window makes its own pop menu");
    }
    kind = r.kind;
    itemId = r.id;
    allowed = r.allowed;
    flag = r.flag;
    step = Created;
    onCount = nullptr;
    countUser = nullptr;
    digit = 2;
    const ShopQuantityLimits l = ComputeShopQuantityLimits(r, g_army, CurrentShopTables());
    minimum = l.minimum;
    maximum = l.maximum;
    quantity = l.quantity;
    unitPrice = l.unitPrice;
    arrows = l.arrows ? 1 : 0;
    const i32 title = kind == ShopQuantityBuy ? BuyTitle : kind == ShopQuantitySell ? SellTitle : SellMoneyTitle;
    Framework::SetDrawObjectText(ShopPaneBySerial(this, TitleSerial), GetMenuText(title));
    Framework::SetDrawObjectText(ShopPaneBySerial(this, PriceLabelSerial), GetMenuText(PriceLabel));
    const bool restock = r.id == ReplenishAllId;
    const u8 category = restock ? 0 : GetItemRecord(static_cast<ITEM_ID>(r.id)).U8(2);
    const bool consumable = IgnoresCopiesInUse(category);
    Framework::SetDrawObjectText(ShopPaneBySerial(this, NameSerial),
                                 restock ? GetMenuText(6263) : GetItemName(static_cast<ITEM_ID>(r.id), true, false));
    Framework::SetDrawObjectText(ShopPaneBySerial(this, StockLabelSerial),
                                 GetMenuText(consumable ? ConsumableStockLabel : StockLabel));
    SetShopNumber(ShopPaneBySerial(this, StockSerial), l.stock);
    Framework::MenuDrawObject* inUse = ShopPaneBySerial(this, InUseSerial);
    inUse->SetVisible(!consumable && !restock, true);
    if (!consumable) {
        char text[48];
        std::snprintf(text, sizeof text, "%s %d", GetMenuText(InUseLabel), static_cast<int>(l.inUse));
        Framework::SetDrawObjectText(inUse, text);
        inUse->SetColor(l.inUse > l.stock ? InUseOverColour : InUseColour);
    }
    PlaceLimitedBox(l.limitedLeft);
    SetShopNumber(ShopPaneBySerial(this, PriceSerial), unitPrice);
    InstallButtonCallbacks();
    ShowIcon();
    ShowNumbers();
    RefreshArrows();
    nn::diag::LogVerbose(1,
                         "kivo: shop: the quantity window opens (%s id %d): %d to %d, price %d, stock %d, in use %d%s",
                         kind == ShopQuantityBuy ? "buy" : "sell", static_cast<int>(itemId), static_cast<int>(minimum),
                         static_cast<int>(maximum), static_cast<int>(unitPrice), static_cast<int>(l.stock),
                         static_cast<int>(l.inUse), l.limitedLeft >= 0 ? " (limited stock)" : "");
}

void ShopBuySell::PlaceLimitedBox(i32 limitedLeft) {
    Framework::MenuDrawObject* box = ShopPaneBySerial(this, LimitedBoxSerial);
    Framework::MenuDrawObject* above = ShopPaneBySerial(this, StockLineSerial);
    Framework::MenuDrawObject* below = ShopPaneBySerial(this, InUseSerial);
    Framework::MenuDrawObject* count = ShopPaneBySerial(this, LimitedSerial);
    const bool shown = limitedLeft >= 0;
    box->SetVisible(shown, true);
    count->SetVisible(shown, true);
    if (shown) {
        SetShopNumber(count, limitedLeft);
        nn::diag::LogVerbose(0, "kivo: shop: the limited-stock box shows %d left; the stock line at y %d, in use at %d",
                             static_cast<int>(limitedLeft), static_cast<int>(above->y), static_cast<int>(below->y));
        return;
    }
    if (box->IsDummy()) {
        return;
    }
    // Layout y grows downwards: the line below moves down, the one above up.
    const f32 half = box->h / 2;
    below->SetPosition(below->x, below->y + half);
    above->SetPosition(above->x, above->y - half);
    nn::diag::LogVerbose(1, "kivo: shop: the limited-stock box is hidden; the stock line at y %d, in use at %d",
                         static_cast<int>(above->y), static_cast<int>(below->y));
}

ShopQuantityIcon ChooseShopQuantityIcon(i32 id) {
    if (id == ReplenishAllId) {
        return {true, RestockIcon};
    }
    const ITEM_ID item = static_cast<ITEM_ID>(id);
    if (GetItemRecord(item).U8(2) == 34) {
        return {true, GetActionIconName(static_cast<u16>(GetItemTypeId(item)))};
    }
    const u32 pair = GetItemIconId(item);
    const u16 icon[2] = {static_cast<u16>(pair & 0xFFFF), static_cast<u16>(pair >> 16)};
    return {false, GetItemIconName(icon)};
}

void ShopBuySell::ShowIcon() {
    Framework::MenuDrawObject* part = ShopPaneBySerial(this, IconPartSerial);
    Framework::MenuDrawObject* image = ShopPaneBySerial(this, IconImageSerial);
    const ShopQuantityIcon chosen = ChooseShopQuantityIcon(itemId);
    part->SetVisible(!chosen.onImage, true);
    image->SetVisible(chosen.onImage, true);
    bool found = false;
    if (chosen.onImage) {
        found = chosen.name != nullptr && image->SetTexture(chosen.name);
    } else {
        part->SetItemIcon(static_cast<u16>(itemId), true, false, false);
        auto* icon = dynamic_cast<Framework::MenuImageDrawObject*>(part->FindChild("icon"));
        found = icon != nullptr && icon->LoadTexture(chosen.name);
    }
    nn::diag::LogVerbose(1, "kivo: shop: the quantity window shows %s %s%s",
                         chosen.onImage ? "the icon" : "the item icon part",
                         chosen.name != nullptr ? chosen.name : "(none)", found ? "" : " (not found)");
}

void ShopBuySell::ShowNumbers() {
    const i32 q = std::max(quantity, 0);
    const i32 digits[3] = {q / 100 % 10, q / 10 % 10, q % 10};
    for (u32 d = 0; d < 3; ++d) {
        SetShopNumber(ShopPaneBySerial(this, DigitSerial + d), digits[d]);
    }
    SetShopNumber(ShopPaneBySerial(this, TotalSerial), static_cast<i64>(q) * unitPrice);
}

void ShopBuySell::RefreshArrows() {
    if (quantity < 0) {
        return;
    }
    Framework::MenuDrawObject* cursor = ShopPaneBySerial(this, DigitCursorSerial);
    const Framework::MenuDrawObject* first = ShopPaneBySerial(this, DigitButtonSerial);
    const f32 x = first->x + DigitWidth * static_cast<f32>(digit);
    cursor->SetVisible(arrows != 0, true);
    cursor->SetPosition(x, cursor->y);
    // Only the highlighted digit's arrows show, and only where a press would still move the
    // quantity.
    for (i32 k = 0; k < 3; ++k) {
        const bool here = arrows != 0 && k == digit;
        ShopPaneBySerial(this, UpArrowSerial + static_cast<u32>(k))->SetVisible(here && quantity < maximum, true);
        ShopPaneBySerial(this, DownArrowSerial + static_cast<u32>(k))->SetVisible(here && quantity > minimum, true);
    }
}

void ShopBuySell::ListEvent(u32 event) {
    switch (event) {
    case 3: {
        if (step == Counting) {
            FinishCount();
            return;
        }
        const i32 total = Total();
        if ((kind == ShopQuantitySell && total < 1) ||
            (kind == ShopQuantityBuy && total > static_cast<i64>(g_army.money))) {
            allowed = 0;
        }
        if (allowed == 0) {
            step = Closed;
            nn::diag::LogVerbose(0, "kivo: shop: the quantity window closes without a trade (total %d)",
                                 static_cast<int>(total));
            return;
        }
        (void)Framework::PlayMenuSe(ConfirmSound);
        step = Counting;
        arrows = 0;
        counting = total;
        RefreshArrows();
        nn::diag::LogVerbose(1, "kivo: shop: %d of id %d confirmed: the total %d counts down",
                             static_cast<int>(quantity), static_cast<int>(itemId), static_cast<int>(total));
        return;
    }
    case 4:
        if (step == Counting) {
            FinishCount();
            return;
        }
        quantity = -1;
        step = Closed;
        nn::diag::LogVerbose(0, "kivo: shop: the quantity window is cancelled");
        return;
    case 9:
    case 10: {
        const bool up = event == 9;
        if (up ? quantity < maximum : quantity > minimum) {
            (void)Framework::PlayMenuSe(StepSound);
        }
        quantity = StepShopQuantity(quantity, digit, up, minimum, maximum);
        break;
    }
    case 11:
    case 12: {
        const i32 to = event == 11 ? maximum : minimum;
        if (quantity != to) {
            (void)Framework::PlayMenuSe(MaxMinSound);
        }
        quantity = to;
        break;
    }
    default:
        return;
    }
    ShowNumbers();
    RefreshArrows();
}

void ShopBuySell::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    const u32 pressed = in.trigger | in.repeat;
    if (step == Counting) {
        // Any press ends the count; other input than decide or cancel waits two frames more.
        if ((in.trigger & (Decide | Cancel)) != 0) {
            FinishCount();
        } else if (in.trigger != 0) {
            FinishCount();
            step = FinishDelay;
            delay = 2;
        }
        return;
    }
    if (step != Opened) {
        return;
    }
    if (ownPop != nullptr && ownPop->state != Framework::MenuContextMenu::Closed) {
        return;
    }
    // The window's guide row: the plain pointer, whatever lies under it.
    RequestPointerShape(ShopGuideRow, 0);
    if ((in.trigger & Cancel) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        ListEvent(4);
        return;
    }
    if (in.source == Framework::InputSourcePointer) {
        // The pointer answers through the panes' callbacks (InstallButtonCallbacks).
        return;
    }
    if ((in.trigger & Decide) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        ListEvent(3);
        return;
    }
    TakeQuantityCountKeys(*this, pressed);
}

void ShopBuySell::OnArrowDecide(i32 k, bool up) {
    if (!TakesButtons() || arrows == 0 || k != digit) {
        return;
    }
    ListEvent(up ? 9 : 10);
    nn::diag::LogVerbose(0, "kivo: shop: the %s arrow of the quantity window is clicked: %d", up ? "up" : "down",
                         static_cast<int>(quantity));
}

void ShopBuySell::OnDigitHover(i32 k) {
    if (!TakesButtons() || arrows == 0 || k == digit || k < 0 || k > 2) {
        return;
    }
    digit = k;
    (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
    nn::diag::LogVerbose(0, "kivo: shop: the pointer puts the cursor of the quantity window on digit %d",
                         static_cast<int>(k));
    RefreshArrows();
}

void ShopBuySell::Update() {
    if (step == FinishDelay) {
        if (--delay < 0) {
            step = Closed;
        }
        return;
    }
    if (step != Counting) {
        return;
    }
    // The last step of 15 or less lands on 0.
    counting = counting <= CountStep ? 0 : counting - CountStep;
    if (onCount != nullptr) {
        onCount(counting, Total(), kind, countUser);
    }
    if (counting < 1) {
        FinishCount();
    } else {
        SetShopNumber(ShopPaneBySerial(this, TotalSerial), counting);
    }
}

void ShopBuySell::FinishCount() {
    counting = 0;
    StopAllSeVoices(29);
    (void)Framework::PlayMenuSe(FinishSound);
    step = Closed;
    SetShopNumber(ShopPaneBySerial(this, TotalSerial), 0);
    nn::diag::LogVerbose(1, "kivo: shop: the quantity window ends its count (%d of id %d)", static_cast<int>(quantity),
                         static_cast<int>(itemId));
}

u64 ShopBuySell::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        if (msg.param1 != 0) {
            Create(*reinterpret_cast<const ShopQuantityRecord*>(msg.param1));
        }
        break;
    case Framework::WindowMsgId::OpenStarted:
        step = Opened;
        // What lies behind is dimmed just under the dialog.
        dimmed = MenuFilter::Push(0, Priority + 1u, 0) ? 1 : 0;
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        nn::diag::LogVerbose(1, "kivo: shop: the quantity window opens over a dimming level (priority %d)%s",
                             Priority + 1, dimmed != 0 ? "" : " (refused)");
        break;
    case Framework::WindowMsgId::Update:
        Update();
        break;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        break;
    case Framework::WindowMsgId::CloseStarted: {
        const bool undim = dimmed != 0, pop = ownPop != nullptr;
        if (undim) {
            MenuFilter::Pop(0);
            dimmed = 0;
        }
        DestroyOwnPop(ownPop);
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        arrows = 0;
        nn::diag::LogVerbose(1, "kivo: shop: the quantity window closes:%s%s", undim ? " its dimming level goes" : "",
                             pop ? (undim ? ", its own pop menu is destroyed" : " its own pop menu is destroyed") : "");
        // The close lets the shared line go whether or not a button is under the pointer.
        if (Framework::ReleaseMenuFocusOwner(this)) {
            nn::diag::LogVerbose(0, "kivo: shop: the quantity window lets the shared menu-input owner go as it closes");
        }
        // A button's help line goes with the window.
        if (hoveredButton >= 0) {
            MenuHelp::Release(this);
            hoveredButton = -1;
        }
        break;
    }
    case Framework::WindowMsgId::Destroy:
        // Torn down without a close: nothing of it may stay behind.
        if (dimmed != 0) {
            MenuFilter::Pop(0);
            dimmed = 0;
        }
        DestroyOwnPop(ownPop);
        if (g_shopQuantityDialog == this) {
            g_shopQuantityDialog = nullptr;
            ReleaseQuantityInputMode();
        }
        break;
    default:
        break;
    }
    return 0;
}

ShopBuySell* OpenShopQuantityDialog(u8 kind, i32 id, bool allowed, i32 quantity, bool flag) {
    CloseShopQuantityDialog();
    static ShopQuantityRecord record;
    record = ShopQuantityRecord{kind, id, quantity, static_cast<u8>(allowed ? 1 : 0), static_cast<u8>(flag ? 1 : 0)};
    ShopBuySell* w = MakeShopDialog(g_shopQuantityDialog, reinterpret_cast<u64>(&record));
    if (w == nullptr) {
        return nullptr;
    }
    InputModeStack::Push(QuantityInputMode);
    inputModePushed = true;
    nn::diag::LogVerbose(1, "kivo: shop: input mode %d is pushed (%d on the stack)", QuantityInputMode,
                         InputModeStack::Count());
    Framework::OpenUnderMenuRoot(w);
    return w;
}

void CloseShopQuantityDialog() {
    if (g_shopQuantityDialog == nullptr) {
        return;
    }
    ReleaseQuantityInputMode();
    CloseShopDialog(g_shopQuantityDialog, false);
}

} // namespace Kivo::Application
