#pragma once
// The shop window: one visit to a shop of a kind (1-19), opened from the world map. It owns the
// command list, the shopkeeper's message window, the money, price and old-coins windows and the
// nine sequences, and switches between the sequences as they ask. It also draws the shop's
// characters in their order.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuUnitSprite.h"
#include "kivo/application/shop/ShopFiles.h"
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}
namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

struct ConfirmParam;
class ShopMessageWindow;
class MenuCommand;
class MenuWarFund;
class ShopCommon;
class ShopMenu;
struct ShopTradeEntry;
class TopMenuSequence;
class SelectArmsWindow;
class InfoPreviewWindow;
class ShopEmployClassStatusWindow;
class ShopEmployClassSelectWindow;
class ShopEmployClassSelectBGWindow;
class ShopEmployAlignSelectWindow;
class ShopEmployElementSelectWindow;

// The window's draw object of the pane with that serial id.
Framework::MenuDrawObject* ShopPaneBySerial(Framework::MenuWindow* w, u32 serial);
// A whole number on a text pane.
void SetShopNumber(Framework::MenuDrawObject* o, i64 value);

// The shopkeeper's yes/no question: line `baseTextId` of the shop's variant as the message, the
// plain yes and no labels.
void SetShopQuestion(ConfirmParam& p, i32 baseTextId);

// Takes a window off the modal list (its help line with it when `releaseHelp`) and closes it.
void CloseShopWindow(Framework::MenuWindow* w, bool releaseHelp);

// Makes one of the shop's dialogs with its argument; the slot names the one open.
template <class W> W* MakeShopDialog(W*& slot, u64 argument) {
    W* w = Framework::NewMenuWindow<W>();
    if (w == nullptr) {
        return nullptr;
    }
    const Framework::MenuWindowArg arg{1, argument, 0};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    slot = w;
    return w;
}

// Takes the open dialog out of its slot and closes it.
template <class W> void CloseShopDialog(W*& slot, bool releaseHelp) {
    W* w = slot;
    if (w == nullptr) {
        return;
    }
    slot = nullptr;
    CloseShopWindow(w, releaseHelp);
}

extern ShopMenu* g_currentShopMenu;
// 0 while a shop window exists; its destructor sets it; the world map polls it.
extern u8 ShopClosedFlag;

// The characters drawn over the shop (A-D) at their positions for the kind.
struct ShopSpritePosition {
    i16 x = 0, y = 0;
};
ShopSpritePosition ShopSpritePositionOf(i32 kind, u32 sprite);
// Sprite indices 0-3 (A-D) in drawing order: D first for kinds 17-19.
void ShopSpriteDrawOrder(i32 kind, u32 out[4]);

// The army's funds in the shop: a war-fund display that follows the funds while `follow` is set.
class MoneyWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FramePane = 0xFA005713u, FundAnchorPane = 0x4F5344CDu, AltAnchorPane = 0x7F4D8405u;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The funds at the alternative anchor, out of the way of the blend's windows, and back at
    // their home anchor.
    void MoveToFirstAnchor();
    void MoveToSecondAnchor();
    MenuWarFund* fund = nullptr;
    u8 follow = 1;

private:
    void MoveFundTo(u32 pane, const char* which);
};

// A plain window behind the command lists while the item list is up.
class ShopCommandBGWindow : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 91;
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

// A price counted down 15 a frame while the same amount leaves or enters the funds.
class ShopPriceWindow : public Framework::MenuWindowWrap {
public:
    static constexpr i32 Step = 15;
    static constexpr u32 AmountPane = 0x8AAAC7ADu, FramePane = 0x6ABF4A82u;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    void StartPay();
    void StartReceive();
    // One frame of the count; the whole rest at once with `skip`.
    void Step1(bool skip);
    i32 amount = 0;
    u8 paying = 0;
    u8 counting = 0;
    u8 finished = 1;
};

// The old coins the army holds, their prices and the total counted down as they are sold.
class ShopSellOldCoinsWindow : public Framework::MenuWindowWrap {
public:
    static constexpr i32 Step = 15;
    static constexpr u32 FramePane = 0x8799585Du, ListPane = 0x708C0830u, SecondFramePane = 0x99EFAD05u,
                         TotalPane = 0xD5EA994Fu, MarkerPane = 0x2ECE4A06u;
    static constexpr u32 NamePane = 0x00E6FCBFu, PricePane = 0xC22A203Cu, CountPane = 0xEEE89D93u;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The total of the entries (count x the sell price), the rows filled.
    void Fill();
    void FinishCountUp();
    void (*preview)(i32 remaining, i32 total, ShopMenu* owner) = nullptr;
    ShopMenu* owner = nullptr;
    OldCoinEntry entries[OldCoinKinds] = {};
    u8 state = 0; // 0 idle, 1 counting, 2 finished
    i32 remaining = 0;
    i32 total = 0;
    i32 shownRows = 0;
};

class ShopMenu : public Framework::MenuWindowWrap {
public:
    static constexpr u32 BackgroundPane = 0x83DCEFB7u;
    static constexpr u32 MaxCommands = 16;

    ShopMenu();
    ~ShopMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Shopkeeper lines: the text id plus the variant's offset; `typed` lines type out.
    void ShowLine(i32 baseTextId, bool typed);
    // With a number for the line's argument.
    void ShowLine(i32 baseTextId, bool typed, i32 number);
    // Text `textId` as it stands, its argument `number` when given, under the name plate of
    // `speaker` (null: the shopkeeper).
    void SayLine(i32 textId, bool typed, const i32* number, const char* speaker);
    void ShowShopMessage(u32 index);
    // A shop notice (0-35) said at once: why a row or a trade is refused.
    void ShowNotice(u32 code);
    void CloseShopMessage();
    i32 MessageDisplayState() const;
    // The top menu's command list: entries (type, menu-data row, disabled) and the window.
    void ClearCommands();
    void AddCommand(i32 type, i32 textId, bool disabled);
    void OpenCommands();
    i32 CommandUnderCursor() const;
    void Teardown();
    // The item list and the child windows (price, old coins, the upgrade's and the employment's
    // windows, money) close and are forgotten.
    void CloseChildWindows();
    // The kind's portrait and background pictures into `pictures` and its sprite files into
    // `spriteFiles`, read at once; what is missing or damaged stays empty and is logged.
    void LoadShopData(i32 kind);
    // The item list of the buy (3), sell (4), blend (5) and upgrade (6, 7) sequences with their
    // hooks; one at a time.
    void OpenShopList(u32 mode, void (*tradeHook)(ShopCommon*, const ShopTradeEntry*),
                      void (*rowHook)(ShopCommon*, const ShopTradeEntry*), i32 parameter);
    void CloseShopList();
    // Run once on the next list OpenShopList makes, before it is filled: the upgrade sets its
    // item, hooks and bar places there.
    std::function<void(ShopCommon*)> prepareList;
    // `quantity` copies of `id` bought at the shop's price; false when refused.
    bool Buy(u16 id, i32 quantity);

    // The portrait (0) and the background (1).
    Framework::MenuResourceManager::Slot pictures[2];
    // Sprite files A, B, C and D-F whole, and the six sprites found in them (A, B, C, D, E, F).
    std::vector<u8> spriteFiles[4];
    ShopSpriteParts spriteParts[6] = {};
    u8 spriteActive[6] = {};
    // Each sprite's texture pack made a texture and its animation played.
    Framework::MenuResourceManager::Slot spriteTextures[6];
    MenuUnitSprite spriteAnims[6];
    // Sprites A-D drawn in their order over the background (the counter covers their feet);
    // the parts drawn.
    u32 DrawSprites(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY);
    // Sprites E and F, which the blend and upgrade draw, at their position for the kind.
    u32 DrawExtraSprites(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY);
    u8 spritesLogged = 0;

    ShopSequenceSwitch sequences;
    ISequenceProcessObject* owned[ShopSequenceCount] = {};
    TopMenuSequence* top = nullptr;
    Framework::MenuDrawObject* background = nullptr;
    MenuCommand* command = nullptr;
    Framework::ContextMenuInfo rows[MaxCommands] = {};
    i32 rowTypes[MaxCommands] = {};
    i32 commandCount = 0;
    ShopMessageWindow* message = nullptr;
    MoneyWindow* money = nullptr;
    ShopPriceWindow* price = nullptr;
    ShopSellOldCoinsWindow* oldCoins = nullptr;
    // The upgrade screen's slots and its preview.
    SelectArmsWindow* selectArms = nullptr;
    InfoPreviewWindow* infoPreview = nullptr;
    // The hire's candidate under the cursor.
    ShopEmployClassStatusWindow* employStatus = nullptr;
    // The hire's class grid with its backdrop, and its alignment and element lists.
    ShopEmployClassSelectWindow* employClasses = nullptr;
    ShopEmployClassSelectBGWindow* employClassesBg = nullptr;
    ShopEmployAlignSelectWindow* employAlign = nullptr;
    ShopEmployElementSelectWindow* employElement = nullptr;
    ShopCommon* list = nullptr;
    ShopCommandBGWindow* commandBg = nullptr;
    ShopSpritePosition sprites[4] = {};
    char shopkeeperName[64] = {};
    // The message window's own priority while a notice is drawn over the list; 0 otherwise.
    u8 linePriority = 0;
    u8 torn = 0;
};

// `quantity` copies of `id` bought at the shop's price (the open shop's limited stock follows);
// false when refused.
bool ShopBuy(u16 id, i32 quantity);
// `quantity` copies of `id` sold from the army's stock at the sell price; false when refused.
bool ShopSell(u16 id, i32 quantity);

// Stops every sound effect with a fade (milliseconds).
void StopAllSeVoices(u32 fadeMs);

// Opens the shop of `kind` with `value`; null for kinds outside 1-19 or while a shop is open.
ShopMenu* OpenShop(i32 kind, i32 value);
ShopMenu* OpenShopMenu(i32 kind, i32 value);
void CloseShopMenu();
// The variant of a kind in the current game: kind 16 later once flag row 1092 is set or unit 13
// serves in the army.
u32 CurrentShopVariant(i32 kind);

} // namespace Kivo::Application
