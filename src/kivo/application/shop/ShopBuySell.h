#pragma once
// The shop's "how many?" dialog of buying and selling: the item, its stock and copies in use,
// the unit price and the total; a three-digit cursor sets the quantity within what stock, the
// shop's limited stock and the funds allow, and a confirmed trade counts its total down while
// the owner shows the funds moving.
#include <algorithm>
#include <functional>

#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class ShopPopMenu;

// 0 buy, 1 sell, 2 sell at the item's money value.
enum ShopQuantityKind : u8 { ShopQuantityBuy = 0, ShopQuantitySell = 1, ShopQuantitySellMoney = 2 };

struct ShopQuantityRecord {
    u8 kind = ShopQuantityBuy;
    i32 id = 0;
    i32 quantity = 1;
    u8 allowed = 1;
    u8 flag = 0;
};

// What the dialog allows for an id: the bounds, the starting quantity and the unit price, the
// stock and copies in use it shows, and the shop's remaining limited stock when that bounds it
// (-1 otherwise).
struct ShopQuantityLimits {
    i32 minimum = 1;
    i32 maximum = 0;
    i32 quantity = 0;
    i32 unitPrice = 0;
    i32 stock = 0;
    i32 inUse = 0;
    i32 limitedLeft = -1;
    bool arrows = false;
};
ShopQuantityLimits ComputeShopQuantityLimits(const ShopQuantityRecord& record, const ARMY& army,
                                             const ShopTables& tables);
// One press of up or down on digit 0 (hundreds), 1 (tens) or 2 (ones), kept within the bounds.
i32 StepShopQuantity(i32 quantity, i32 digit, bool up, i32 minimum, i32 maximum);

// The pad's count keys of a quantity window (the buy and sell dialog, the blend's) while its
// arrows show: left and right move the cursor digit within 0-2, up and down step the count by
// it (list events 9 and 10).
template <class W> void TakeQuantityCountKeys(W& w, u32 pressed) {
    using namespace Framework::MenuButton;
    if (w.arrows == 0) {
        return;
    }
    if ((pressed & (Left | Right)) != 0) {
        const i32 to = std::clamp(w.digit + ((pressed & Right) != 0 ? 1 : -1), 0, 2);
        if (to != w.digit) {
            w.digit = to;
            (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
            w.RefreshArrows();
        }
    }
    if ((pressed & Up) != 0) {
        w.ListEvent(9);
    }
    if ((pressed & Down) != 0) {
        w.ListEvent(10);
    }
}

// Where the dialog shows an id's icon: the restock row and the abilities of category 34 on the
// icon image by name (null when the action has no icon), other ids on the item icon part.
struct ShopQuantityIcon {
    bool onImage = false;
    const char* name = nullptr;
};
ShopQuantityIcon ChooseShopQuantityIcon(i32 id);

class ShopBuySell : public Framework::MenuWindowWrap {
public:
    static constexpr i32 CountStep = 15;
    static constexpr u8 Priority = 71;
    enum Step : u8 { Created = 0, Opened = 1, Counting = 2, FinishDelay = 3, Closed = 4 };
    // Panes of the dialog's part by serial.
    static constexpr u32 FrameSerial = 3301, NameSerial = 3302, PriceLabelSerial = 3303, PriceSerial = 3304,
                         StockLabelSerial = 3305, StockSerial = 3306, InUseSerial = 3307, DigitSerial = 3310,
                         DigitCursorSerial = 3313,
                         TotalLabelSerial = 3316, TotalSerial = 3317, LimitedSerial = 3318, TitleSerial = 3319,
                         DecideButtonSerial = 3320, CancelButtonSerial = 3321, IconPartSerial = 3322,
                         IconImageSerial = 3326, DecideButtonPaneSerial = 3327, CancelButtonPaneSerial = 3328,
                         DigitButtonSerial = 3329, UpArrowSerial = 3332, DownArrowSerial = 3335,
                         LimitedBoxSerial = 3344, StockLineSerial = 3345;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void FinishCount();
    void RefreshArrows();
    // The limited-stock box, shown while the shop's remaining stock bounds the quantity; hidden,
    // the stock line above it and the in-use line below stand half its height further apart.
    void PlaceLimitedBox(i32 limitedLeft);
    // The list events of the dialog: 3 decide, 4 cancel, 9 up, 10 down, 11 to maximum, 12 to
    // minimum; the input turns presses into them.
    void ListEvent(u32 event);
    // The OK (0) and Back (1) buttons' pane callbacks; they answer only while the window
    // takes input.
    void InstallButtonCallbacks();
    bool TakesButtons() const;
    void OnButtonHover(i8 button);
    void OnButtonLeave(i8 button);
    void OnButtonDecide(i8 button);
    // A digit under the pointer becomes the highlighted one; the arrows of the highlighted
    // digit step the quantity.
    void OnDigitHover(i32 k);
    void OnArrowDecide(i32 k, bool up);
    void TakeInput(const Framework::MenuInputState& in);
    void Update();
    i32 Total() const { return quantity * unitPrice; }

    void (*onCount)(i32 remaining, i32 total, u8 kind, void* user) = nullptr;
    void* countUser = nullptr;
    i32 itemId = 0;
    i32 minimum = 1, maximum = 0, quantity = 0, unitPrice = 0, counting = 0, delay = 0;
    i32 digit = 2;
    u8 step = Created;
    u8 kind = ShopQuantityBuy;
    u8 allowed = 1;
    u8 arrows = 0;
    u8 flag = 0;
    // The button under the pointer: 0 decide, 1 cancel, -1 none; its help record is shown.
    i8 hoveredButton = -1;
    // Whether this window's dimming level is pushed on the menu filter.
    u8 dimmed = 0;
    // The dialog's own pop menu: made with the window, gone with its close; input waits while
    // it is open.
    ShopPopMenu* ownPop = nullptr;

    // The pointer lies on pane `serial` of the dialog.

private:
    void Create(const ShopQuantityRecord& record);
    void ShowNumbers();
    // The item icon part for items, the icon image for the restock row and abilities.
    void ShowIcon();
    // The pointer: the digit under it becomes the cursor digit; a click on an arrow steps the
    // quantity, on the decide or cancel button ends the dialog.
};

// The one dialog there is at a time, null while none is open.
extern ShopBuySell* g_shopQuantityDialog;
// Opens the dialog over the menus with the record {kind, id, quantity, allowed, flag}.
// The pane callbacks of the quantity windows' buttons: the function object is copied onto the
// pane as its decide, select (hover) or leave callback, the pane then answering the pointer.
void SetPaneDecideCallback(Framework::MenuDrawObject* pane, const std::function<void()>& callback);
void SetPaneSelectCallback(Framework::MenuDrawObject* pane, const std::function<void(u64)>& callback, u64 user);
void SetPaneLeaveCallback(Framework::MenuDrawObject* pane, const std::function<void()>& callback);

ShopBuySell* OpenShopQuantityDialog(u8 kind, i32 id, bool allowed, i32 quantity, bool flag);
void CloseShopQuantityDialog();

} // namespace Kivo::Application
