#include "kivo/application/shop/ShopTradeSequences.h"

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

void AddCounter(const FlagStore& store, int row, int n) {
    const int v = GetVariable(store, row);
    if (n < 0 || v + n >= ShopCounterLimit) {
        return;
    }
    SetVariable(store, row, v + n);
}

void TrackTrade(const ShopTradeEntry* entry, bool buy) {
    if (entry == nullptr) {
        return;
    }
    u16 buyCounter = 0, sellCounter = 0;
    if (!FindShopTrackingRow(MenuDataManager::Section(ShopTrackingWord), static_cast<u16>(entry->id), &buyCounter,
                             &sellCounter)) {
        return;
    }
    const u16 counter = buy ? buyCounter : sellCounter;
    if (counter == 0) {
        return;
    }
    const FlagStore store = GameFlagWorkStore();
    if (buy) {
        AddBuyCounter(store, entry->quantity, counter);
    } else {
        AddSellCounter(store, entry->quantity, counter);
    }
    const int row = (buy ? BuyCounterFirstRow : SellCounterFirstRow) + counter;
    nn::diag::LogVerbose(0, "kivo: shop: %s counter %u of id %u stands at %d", buy ? "buy" : "sell", unsigned(counter),
                         unsigned(entry->id), GetVariable(store, row));
}

} // namespace

void AddBuyCounter(const FlagStore& store, int n, int counter) {
    AddCounter(store, BuyCounterFirstRow + counter, n);
}

void AddSellCounter(const FlagStore& store, int n, int counter) {
    AddCounter(store, SellCounterFirstRow + counter, n);
}

bool FindShopTrackingRow(const DataTable& table, u16 id, u16* buyCounter, u16* sellCounter) {
    for (i32 r = 0; r < table.Count(); ++r) {
        const DataRow row = table.Row(r);
        if (row.U16(0) == id && id != 0) {
            *buyCounter = row.U16(4);
            *sellCounter = row.U16(6);
            return true;
        }
    }
    return false;
}

void BuyCountTracker(ShopCommon*, const ShopTradeEntry* entry) {
    TrackTrade(entry, true);
}

void SellCountTracker(ShopCommon*, const ShopTradeEntry* entry) {
    TrackTrade(entry, false);
}

void BuyAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry) {
    const i32 top = list->Top(), cursor = list->Cursor();
    list->StartCategory(-1, 3, true);
    if (entry != nullptr) {
        list->SyncCursor(entry->id, top, cursor);
    }
}

void SellAfterTransaction(ShopCommon* list, const ShopTradeEntry*) {
    list->StartCategory(-1, 4, false);
}

void ShopListSequence::Start(const ShopSequenceStartRecord* info) {
    step = 0;
    guideRow = -1;
    parameter = info != nullptr ? info->parameter : -1;
    // The dialog's count shows the funds moving; the money window must not overwrite it.
    if (owner_->money != nullptr) {
        owner_->money->follow = 0;
    }
    nn::diag::LogVerbose(1, "kivo: shop: the %s sequence starts", Name());
}

void ShopListSequence::Finish() {
    owner_->CloseShopList();
    nn::diag::LogVerbose(1, "kivo: shop: the %s sequence finishes", Name());
}

void ShopListSequence::OnSystemButton() {
    // The back button closes the pop menu when it is up, not the list under it.
    if (owner_->list != nullptr && !owner_->list->CancelPopMenu()) {
        owner_->list->CancelList();
    }
}

ShopSequenceId ShopListSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    if (step == 0) {
        // Only the variant-1 shop counts what it trades.
        ShopTradeHook counter = nullptr;
        if (ShopVariant == 1) {
            counter = mode_ == 3 ? BuyCountTracker : SellCountTracker;
        }
        owner_->OpenShopList(mode_, mode_ == 3 ? BuyAfterTransaction : SellAfterTransaction, counter, parameter);
        step = 1;
        owner_->CloseShopMessage();
        return id;
    }
    if (owner_->list != nullptr && owner_->list->state == ShopCommon::Finished) {
        owner_->CloseShopList();
        return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1};
    }
    // The button guide: the list's own row while the pointer is over it; the pop menu and the
    // quantity window have their own.
    if (owner_->list != nullptr && !owner_->list->PopMenuOpen() && g_shopQuantityDialog == nullptr) {
        const Framework::MenuInputState* in = Framework::GetMenuInputState();
        const bool over = in != nullptr && owner_->list->HitTestList(in->pointer.x, in->pointer.y);
        const i32 row = over ? ShopGuideRowOverList : ShopGuideRow;
        RequestPointerShape(row, 0);
        if (row != guideRow) {
            guideRow = row;
            const Framework::MenuMouseCursor* cursor = Framework::g_menuMouseCursor;
            nn::diag::LogVerbose(1, "kivo: shop: guide row %d for the %s list (shape %d)", static_cast<int>(row),
                                 Name(), cursor != nullptr ? static_cast<int>(cursor->requestedShape) : -1);
        }
    }
    return id;
}

} // namespace Kivo::Application
