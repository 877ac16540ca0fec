#pragma once
// The buy and sell sequences: each puts the shop's item list on screen in its mode with its
// hooks, and goes back to the top menu once the player has closed the list.
#include "common/Types.h"
#include "kivo/application/shop/ShopSequence.h"

namespace Kivo::Application {

class ShopCommon;
class ShopMenu;
struct ShopTradeEntry;

class ShopListSequence : public ISequenceProcessObject {
public:
    ShopListSequence(ShopMenu* owner, u8 index, u32 listMode) : ISequenceProcessObject(index, 1), owner_(owner), mode_(listMode) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override;
    const char* Name() const override { return mode_ == 3 ? "buy" : "sell"; }

    u32 step = 0;
    i32 parameter = -1;

private:
    ShopMenu* owner_;
    u32 mode_;
};

// The hooks: the list refilled after a trade (a purchase keeps the scroll position and puts
// the cursor back on the bought item; a sale rebuilds the list from the top).
void BuyAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry);
void SellAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry);

} // namespace Kivo::Application
