#pragma once
// The buy and sell sequences: each puts the shop's item list on screen in its mode with its
// hooks, and goes back to the top menu once the player has closed the list.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/shop/ShopSequence.h"

namespace Kivo::Application {

class ShopCommon;
class ShopMenu;
struct ShopTradeEntry;

// The button guide rows of the shop: the pointer over the item list, and the shop's default.
inline constexpr i32 ShopGuideRowOverList = 57, ShopGuideRow = 58;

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
    // The button guide row last asked for: 57 with the pointer over the list, 58 otherwise.
    i32 guideRow = -1;

private:
    ShopMenu* owner_;
    u32 mode_;
};

// The hooks: the list refilled after a trade (a purchase keeps the scroll position and puts
// the cursor back on the bought item; a sale rebuilds the list from the top).
void BuyAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry);
void SellAfterTransaction(ShopCommon* list, const ShopTradeEntry* entry);

// What the variant-1 shop counts: per tracked item a buy and a sell counter, game variables
// 1910 + n and 1919 + n, each raised by the count traded unless it would reach 256.
inline constexpr int BuyCounterFirstRow = 1910, SellCounterFirstRow = 1919;
inline constexpr int ShopCounterLimit = 256;
// The menu data's tracking table: rows {u16 item id, 2 bytes, u16 buy counter, u16 sell
// counter}; a counter of 0 is none.
inline constexpr u32 ShopTrackingWord = 26;
void AddBuyCounter(const FlagStore& store, int n, int counter);
void AddSellCounter(const FlagStore& store, int n, int counter);
// The counters of `id`'s row; false when no row names it.
bool FindShopTrackingRow(const DataTable& table, u16 id, u16* buyCounter, u16* sellCounter);
// The row hooks of the buy and sell sequences, installed in variant 1 only.
void BuyCountTracker(ShopCommon* list, const ShopTradeEntry* entry);
void SellCountTracker(ShopCommon* list, const ShopTradeEntry* entry);

} // namespace Kivo::Application
