#pragma once
// The shop's top sequence: the greeting, the offer to buy back old coins and their sale, the
// command list and the farewell.
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/application/shop/ShopStock.h"

namespace Kivo::Application {

class ShopMenu;

class TopMenuSequence : public ISequenceProcessObject {
public:
    enum State : i32 {
        Greeting = 0,
        CoinSearch = 1,
        CoinOffer = 2,
        CoinAnswer = 3,
        CoinSale = 4,
        Commands = 6,
        Leaving = 7,
    };
    // Frames a typed line is given before the sequence goes on without its end.
    static constexpr i32 LineFrames = 90;

    explicit TopMenuSequence(ShopMenu* owner) : ISequenceProcessObject(0, 0), owner_(owner) {}
    void Start(const ShopSequenceStartRecord* info) override;
    void Finish() override;
    ShopSequenceId Procedure(const Framework::WindowMsg& msg) override;
    void OnSystemButton() override;
    const char* Name() const override { return "top menu"; }

    void BuildCommandList();
    void ShowCommandLine(i32 command, bool force);
    void StartFarewell();
    void SellOldCoins();

    i32 counter = 0;
    i32 state = Greeting;
    i32 choice = -1;
    u32 coinKinds = 0;
    OldCoinEntry coins[OldCoinKinds] = {};
    u8 menuActive = 0;
    u8 leaving = 0;
    u8 exitRequested = 0;
    i32 shownCommand = -1;

private:
    bool LineWaitOver() const;
    ShopMenu* owner_;
};

} // namespace Kivo::Application
