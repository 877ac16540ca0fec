#include "kivo/application/shop/TopMenuSequence.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 WelcomeLine = 3001, FarewellLine = 3007, CoinOfferLine = 3154, NoCommandLine = 3163,
              OtherCommandLine = 3004;
constexpr i32 CommandLines[8] = {3010, 3022, 3031, 3064, 3106, 3157, 3184, 3160};
// The menu-data rows of the commands' labels, by command.
constexpr i32 CommandRows[8] = {126, 127, 128, 129, 132, 133, 115, 134};
constexpr int BlendClosedFlag = 2086, UpgradeClosedFlag = 2182;
constexpr u32 EmployLimit = 100;
constexpr i32 SellRefusedHelp = 5065;
constexpr i32 CountUpSound = 29, CoinsSoldSound = 9;
constexpr i32 SaleWait = 30;
constexpr int BlockWord = 15, BlockBit = 4;

bool FlagSet(int row) {
    return GetVariable(GameFlagWorkStore(), row) != 0;
}

// The sell list is empty when the army holds nothing it could sell.
bool ArmyHasSomethingToSell() {
    for (u32 id = 1; id <= 760; ++id) {
        if (SellableCount(g_army, id) != 0) {
            return true;
        }
    }
    for (u32 id = 1000; id <= 1999; ++id) {
        if (SellableCount(g_army, id) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TopMenuSequence::LineWaitOver() const {
    return counter > LineFrames - 1 || owner_->MessageDisplayState() == MessageState::Done;
}

void TopMenuSequence::BuildCommandList() {
    if (owner_->money != nullptr) {
        owner_->money->follow = 1;
    }
    owner_->ClearCommands();
    for (i32 c = 0; c < 8; ++c) {
        if (c == 4 && FlagSet(BlendClosedFlag)) {
            continue;
        }
        if (c == 5 && FlagSet(UpgradeClosedFlag)) {
            continue;
        }
        bool disabled = false;
        if (c == 1) {
            disabled = !ArmyHasSomethingToSell();
        }
        if (c == 2) {
            disabled = CountArmyUnits(g_army, true) >= EmployLimit;
        }
        owner_->AddCommand(c, CommandRows[c], disabled);
    }
}

void TopMenuSequence::Start(const ShopSequenceStartRecord* info) {
    counter = 0;
    leaving = 0;
    exitRequested = 0;
    // Forgotten before the line is forced, so the next update does not say it again.
    shownCommand = -1;
    BuildCommandList();
    if (info == nullptr) {
        // The old-coins offer is an option that is on unless the player turned it off.
        state = CoinSearch;
        MenuBlockFlags[BlockWord] |= 1u << BlockBit;
        owner_->ShowLine(WelcomeLine, true);
    } else {
        state = Commands;
        id.parameter = -1;
        owner_->OpenCommands();
        ShowCommandLine(owner_->CommandUnderCursor(), true);
    }
    nn::diag::LogVerbose(1, "kivo: shop: the top menu starts (%s) with %d commands, funds %u",
                         info == nullptr ? "greeting" : "back from a command", static_cast<int>(owner_->commandCount),
                         static_cast<unsigned>(g_army.money));
}

void TopMenuSequence::ShowCommandLine(i32 command, bool force) {
    if (leaving != 0) {
        return;
    }
    if (!force && command == shownCommand) {
        return;
    }
    shownCommand = command;
    if (command == -1) {
        owner_->ShowLine(NoCommandLine, false);
    } else if (command >= 0 && command < 8) {
        owner_->ShowLine(CommandLines[command], false);
    } else if (command <= 9) {
        owner_->ShowLine(OtherCommandLine, false);
    }
}

void TopMenuSequence::StartFarewell() {
    owner_->ShowLine(FarewellLine, true);
    state = Leaving;
    counter = 0;
    leaving = 1;
    menuActive = 0;
    nn::diag::LogVerbose(1, "kivo: shop: the shopkeeper says farewell");
}

void TopMenuSequence::Finish() {
    StartFarewell();
}

void TopMenuSequence::OnSystemButton() {
    if (menuActive == 0 || state == Leaving) {
        return;
    }
    (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
    StartFarewell();
}

void TopMenuSequence::SellOldCoins() {
    for (u32 k = 0; k < coinKinds; ++k) {
        if (coins[k].count > 0) {
            const u32 before = g_army.money;
            const bool sold = SellItems(g_army, g_gameProgress, static_cast<ITEM_ID>(coins[k].id), coins[k].count);
            nn::diag::LogVerbose(0, "kivo: shop: sold %d of coin %u: funds %u -> %u, %u left in stock%s",
                                 static_cast<int>(coins[k].count), unsigned(coins[k].id), unsigned(before),
                                 unsigned(g_army.money), unsigned(GetStock(g_army.stock, coins[k].id)),
                                 sold ? "" : " (refused)");
        }
    }
}

ShopSequenceId TopMenuSequence::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == CommandEventMsg) {
        const u32 event = static_cast<u32>(msg.param1);
        const i32 c = owner_->CommandUnderCursor();
        if (event == CommandCode::Decide) {
            menuActive = 0;
            if (c >= 0 && c <= 6) {
                nn::diag::LogVerbose(1, "kivo: shop: command %d decided", static_cast<int>(c));
                return ShopSequenceId{static_cast<u8>(c + 1), static_cast<u8>(id.depth + 1), 0, -1};
            }
            if (c == 8 || c == 9) {
                return ShopSequenceId{8, static_cast<u8>(id.depth + 1), 0, c};
            }
            if (c == 7) {
                StartFarewell();
            }
            return id;
        }
        if (event == CommandCode::Cancel) {
            if (exitRequested == 0) {
                exitRequested = 1;
                StartFarewell();
            }
            return ShopSequenceId{ShopNoChange, 0, 0, -1};
        }
        if (event == CommandCode::DisabledDecide) {
            if (c == 2) {
                return ShopSequenceId{3, static_cast<u8>(id.depth + 1), 0, -1};
            }
            if (c == 1) {
                MenuHelp::SetText(owner_, 2, GetMenuText(SellRefusedHelp, 1), 255, false);
                nn::diag::LogVerbose(0, "kivo: shop: the sell command is refused: nothing to sell");
            }
            return id;
        }
        if (event == CommandCode::PointerLeft) {
            ShowCommandLine(-1, false);
        }
        return id;
    }
    if (msg.id != Framework::WindowMsgId::Update) {
        return id;
    }
    switch (state) {
    case Greeting:
        if (!LineWaitOver()) {
            break;
        }
        owner_->OpenCommands();
        state = Commands;
        exitRequested = 0;
        MenuBlockFlags[BlockWord] &= ~(1u << BlockBit);
        ShowCommandLine(owner_->CommandUnderCursor(), true);
        return id;
    case CoinSearch:
        if (!LineWaitOver()) {
            break;
        }
        coinKinds = CollectOldCoins(g_army, coins);
        nn::diag::LogVerbose(1, "kivo: shop: %u kind(s) of old coins in stock", unsigned(coinKinds));
        state = coinKinds != 0 ? CoinOffer : Greeting;
        break;
    case CoinOffer: {
        ShopSellOldCoinsWindow* w = owner_->oldCoins;
        if (w != nullptr) {
            for (u32 k = 0; k < OldCoinKinds; ++k) {
                w->entries[k] = k < coinKinds ? coins[k] : OldCoinEntry{};
            }
            w->preview = [](i32 remaining, i32 total, ShopMenu* shop) {
                // The funds shown grow by what has been counted so far.
                if (shop->money != nullptr && shop->money->fund != nullptr) {
                    shop->money->fund->SetMoney(g_army.money + static_cast<u32>(total - remaining));
                }
            };
            Framework::OpenUnderMenuRoot(w);
        }
        ConfirmParam p = DefaultConfirmDescription();
        SetShopQuestion(p, CoinOfferLine);
        OpenConfirmWindow(&p);
        owner_->ShowLine(CoinOfferLine, true);
        choice = -1;
        state = CoinAnswer;
        break;
    }
    case CoinAnswer: {
        const i32 s = GetConfirmWindowState();
        if (g_confirmWindows.main != nullptr && s != MenuConfirmWindow::Closed) {
            if (s == MenuConfirmWindow::Finished || s == MenuConfirmWindow::Chosen) {
                choice = GetConfirmWindowCursor();
                CloseConfirmWindow();
                if (choice == -1) {
                    owner_->CloseShopMessage();
                }
            }
            break;
        }
        nn::diag::LogVerbose(0, "kivo: shop: the old-coins offer is answered %d", static_cast<int>(choice));
        if (choice == 0) {
            state = CoinSale;
            counter = 0;
            (void)Framework::PlayMenuSe(CountUpSound);
            if (owner_->oldCoins != nullptr) {
                owner_->oldCoins->state = 1;
            }
            if (owner_->money != nullptr) {
                owner_->money->follow = 0;
            }
        } else {
            if (owner_->oldCoins != nullptr) {
                (void)Framework::MenuWindow::SoftClose(owner_->oldCoins, false);
            }
            counter = LineFrames;
            state = Greeting;
        }
        return id;
    }
    case CoinSale:
        if (owner_->oldCoins != nullptr && owner_->oldCoins->state == 1) {
            counter = 0;
            return id;
        }
        if (counter == 0) {
            counter = SaleWait;
            SellOldCoins();
            if (owner_->money != nullptr && owner_->money->fund != nullptr) {
                owner_->money->fund->SetMoney(g_army.money);
            }
            StopAllSeVoices(29);
            (void)Framework::PlayMenuSe(CoinsSoldSound);
            return id;
        }
        if (counter > LineFrames - 1) {
            if (owner_->oldCoins != nullptr) {
                (void)Framework::MenuWindow::SoftClose(owner_->oldCoins, false);
            }
            BuildCommandList();
            state = Greeting;
            return id;
        }
        break;
    case Commands: {
        menuActive = 1;
        RequestPointerShape(ShopGuideRow, 0);
        ShowCommandLine(owner_->CommandUnderCursor(), false);
        break;
    }
    case Leaving:
        if (!LineWaitOver()) {
            break;
        }
        nn::diag::LogVerbose(1, "kivo: shop: the shop closes");
        Framework::MenuWindow::StartClose(owner_);
        counter = -1000000;
        return id;
    default:
        break;
    }
    ++counter;
    return id;
}

} // namespace Kivo::Application
