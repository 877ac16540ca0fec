#include "kivo/application/shop/ShopTradeSequences.h"

#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void BuyAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry) {
    const i32 top = list->top, cursor = list->cursor;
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
    parameter = info != nullptr ? info->parameter : -1;
    // The dialog's count shows the funds moving; the money window must not overwrite it.
    if (owner_->money != nullptr) {
        owner_->money->follow = 0;
    }
    nn::diag::LogVerbose(0, "kivo: shop: the %s sequence starts", Name());
}

void ShopListSequence::Finish() {
    owner_->CloseShopList();
    nn::diag::LogVerbose(0, "kivo: shop: the %s sequence finishes", Name());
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
        owner_->OpenShopList(mode_, mode_ == 3 ? BuyAfterTransaction : SellAfterTransaction, nullptr, parameter);
        step = 1;
        owner_->CloseShopMessage();
        return id;
    }
    if (owner_->list != nullptr && owner_->list->state == ShopCommon::Finished) {
        owner_->CloseShopList();
        return ShopSequenceId{0, static_cast<u8>(id.depth - 1), 0, -1};
    }
    return id;
}

} // namespace Kivo::Application
