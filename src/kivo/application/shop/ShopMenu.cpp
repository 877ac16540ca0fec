#include "kivo/application/shop/ShopMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/data/CompressedBlock.h"
#include "kivo/application/data/GameDataTextures.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/shop/AuctionSequence.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/shop/EmployWindows.h"
#include "kivo/application/shop/OrganizeSequence.h"
#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/shop/ShopBlend.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/application/shop/TopMenuSequence.h"
#include "kivo/application/shop/UpgradeWindows.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/framework/SoundEffects.h"
#include "kivo/platform/FormatText.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/lyt/Pane.h"
#include "kivo/application/texture/MenuDynamicTexture.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

ShopMenu* g_currentShopMenu = nullptr;
u8 ShopClosedFlag = 1;

namespace {

constexpr int ShopLayout = 8;
constexpr int MenuEntry = 0, MoneyEntry = 3, OldCoinsEntry = 9;
constexpr u8 ShopPriority = 92, MoneyPriorityBase = 61 - 90;
constexpr int LaterFlagRow = 1092;
constexpr u16 LaterUnit = 13;
constexpr int BlockWord = 15, BlockBit = 4;
constexpr i32 CountUpSound = 29, FinishSound = 9;
// Where the shopkeeper's balloon stands (menu units, a quarter of the layout's).
constexpr i16 LineX = 300, LineY = 210;
// The old-coins window's rows: name, price and count panes of row k by serial, one row high.
constexpr u32 CoinNameSerial = 2000, CoinPriceSerial = 2010, CoinCountSerial = 2020;
constexpr f32 CoinRowHeight = 48.0f;
constexpr i32 ShopLines[36] = {3016, 3019, 3112, 3043, 3046, 3001, 3004, 3007, 3010, 3022, 3028, 3031,
                               3025, 3034, 3040, 3037, 3061, 3058, 3055, 3064, 3034, 3076, 3106, 3109,
                               3118, 3115, 3073, 3103, 3154, 3169, 3157, 3172, 3175, 3160, 3184, 3181};

constexpr ShopSpritePosition SpritePositions[3][5] = {
    {{255, 174}, {284, 156}, {346, 166}, {314, 160}, {314, 140}},
    {{255, 174}, {291, 158}, {287, 143}, {311, 174}, {311, 154}},
    {{255, 174}, {286, 157}, {346, 166}, {258, 151}, {258, 131}},
};

template <class T> T* CreateChild(ShopMenu* owner) {
    T* w = Framework::NewMenuWindow<T>();
    if (w == nullptr) {
        return nullptr;
    }
    const Framework::MenuWindowArg arg{1, reinterpret_cast<u64>(owner), 0};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

// A closing window is destroyed once it has closed, one never opened at once: either way the
// pointer is forgotten.
template <class T> void CloseChild(T*& w) {
    if (w == nullptr) {
        return;
    }
    Framework::MenuWindow::StartClose(w);
    w = nullptr;
}

// A whole file of the shop's game file; empty when it is not there.
std::vector<u8> ReadShopFile(i32 index) {
    std::vector<u8> bytes;
    if (index < 0) {
        return bytes;
    }
    const Platform::GameFileRequest request{ShopFileId, static_cast<u16>(index), ShopFileFlags, 1};
    const bool read = Platform::ReadGameFile(
        request,
        [](u64 size, void* user) -> void* {
            auto* b = static_cast<std::vector<u8>*>(user);
            // A shop file is a picture or a few sprites: anything larger is not one.
            if (size > CompressedBlockMaxDecoded) {
                return nullptr;
            }
            b->resize(size != 0 ? size : 1);
            return b->data();
        },
        [](void*, u64 size, void* user) { static_cast<std::vector<u8>*>(user)->resize(size); }, &bytes);
    if (!read) {
        bytes.clear();
    }
    return bytes;
}

const char* const SpriteNames[6] = {"A", "B", "C", "D", "E", "F"};

} // namespace

Framework::MenuDrawObject* ShopPaneBySerial(Framework::MenuWindow* w, u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    return w->FindDrawObject(ks::lyt::hashPaneIdPath(&path));
}

void SetShopNumber(Framework::MenuDrawObject* o, i64 value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    Framework::SetDrawObjectText(o, text);
}

void SetShopQuestion(ConfirmParam& p, i32 baseTextId) {
    SetConfirmTexts(&p, GetMenuText(baseTextId + ShopTextOffset(ShopVariant), 1), 0, 70);
    p.labels[0] = GetMenuText(6001);
    p.labels[1] = GetMenuText(6002);
}

void CloseShopWindow(Framework::MenuWindow* w, bool releaseHelp) {
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, w);
    if (releaseHelp) {
        MenuHelp::Release(w);
    }
    Framework::MenuWindow::StartClose(w);
}

void StopAllSeVoices(u32 fadeMs) {
    // The driver counts fades in 1/300,000 s.
    const i32 fade = static_cast<i32>(std::min<u32>(fadeMs, 7000u) * 300u);
    Framework::StopAllBankSounds(&fade);
}

ShopSpritePosition ShopSpritePositionOf(i32 kind, u32 sprite) {
    const int set = kind == 16 ? 1 : (kind >= 17 && kind <= 19 ? 2 : 0);
    return SpritePositions[set][sprite < 4 ? sprite : 4];
}

void ShopSpriteDrawOrder(i32 kind, u32 out[4]) {
    const bool back = kind >= 17 && kind <= 19;
    for (u32 i = 0; i < 4; ++i) {
        out[i] = back ? (i + 3) % 4 : i;
    }
}

u32 CurrentShopVariant(i32 kind) {
    const bool later = GetVariable(GameFlagWorkStore(), LaterFlagRow) != 0 || FindMember(g_army, LaterUnit) != nullptr;
    return ShopVariantOfKind(kind, later);
}

// --- money window ---

u64 MoneyWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        (void)LoadLayout(ShopLayout, MoneyEntry);
        follow = 1;
        FindDrawObject(FramePane)->SetVisible(false, true);
        Framework::MenuDrawObject* anchor = FindDrawObject(FundAnchorPane);
        static MenuWarFundRect rect;
        rect = MenuWarFundRect{(x + anchor->x) * 0.25f, (y + anchor->y) * 0.25f, anchor->w, anchor->h};
        fund = CreateMenuWarFund(MoneyPriorityBase, &rect, nullptr);
        if (fund != nullptr) {
            fund->SetMoney(g_army.money);
        }
        break;
    }
    case Framework::WindowMsgId::Update:
        // Every purchase, sale or hire shows at once while the funds are followed.
        if (follow != 0 && fund != nullptr && fund->funds != static_cast<i64>(g_army.money)) {
            fund->SetMoney(g_army.money);
        }
        break;
    case Framework::WindowMsgId::OpenStarted:
        Framework::OpenUnderMenuRoot(fund);
        break;
    case Framework::WindowMsgId::CloseStarted:
        if (fund != nullptr) {
            (void)Framework::MenuWindow::SoftClose(fund, false);
        }
        break;
    case Framework::WindowMsgId::Destroy:
        if (fund != nullptr) {
            Framework::MenuWindow::Destroy(fund);
        }
        fund = nullptr;
        break;
    default:
        break;
    }
    return 0;
}

void MoneyWindow::MoveToFirstAnchor() {
    MoveFundTo(AltAnchorPane, "first");
}

void MoneyWindow::MoveToSecondAnchor() {
    MoveFundTo(FundAnchorPane, "second");
}

void MoneyWindow::MoveFundTo(u32 pane, const char* which) {
    const Framework::MenuDrawObject* anchor = FindDrawObject(pane);
    if (fund == nullptr || anchor == nullptr) {
        return;
    }
    const int ax = static_cast<int>(x + anchor->x), ay = static_cast<int>(y + anchor->y);
    if (static_cast<int>(fund->x) == ax && static_cast<int>(fund->y) == ay) {
        return;
    }
    Framework::MenuWindow::SetScreenPosition(fund, ax, ay);
    nn::diag::LogVerbose(0, "kivo: shop: the funds move to their %s anchor (%d, %d)", which, ax, ay);
}

// --- price window ---

u64 ShopPriceWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(ShopLayout, MoneyEntry);
        transition.kind = Framework::MenuWindowAnim::KindSlide | Framework::MenuWindowAnim::KindFade;
        transition.slideX = 30;
        transition.slideY = 0;
        break;
    case Framework::WindowMsgId::Update:
        if (counting != 0) {
            Step1(false);
        }
        SetShopNumber(FindDrawObject(AmountPane), amount);
        break;
    case Framework::WindowMsgId::OpenStarted:
        counting = 0;
        finished = 1;
        FindDrawObject(FramePane)->SetVisible(true, true);
        FindDrawObject(AmountPane)->SetVisible(true, true);
        break;
    default:
        break;
    }
    return 0;
}

void ShopPriceWindow::StartPay() {
    paying = 1;
    (void)Framework::PlayMenuSe(CountUpSound);
    counting = 1;
    finished = 0;
}

void ShopPriceWindow::StartReceive() {
    paying = 0;
    (void)Framework::PlayMenuSe(CountUpSound);
    counting = 1;
    finished = 0;
}

void ShopPriceWindow::Step1(bool skip) {
    if (counting == 0) {
        return;
    }
    const i32 moved = skip || amount < Step ? amount : Step;
    PayFunds(g_army, g_gameProgress, paying != 0 ? moved : -moved);
    amount -= moved;
    if (!skip && moved == Step) {
        return;
    }
    amount = 0;
    counting = 0;
    finished = 1;
    StopAllSeVoices(29);
    (void)Framework::PlayMenuSe(FinishSound);
}

// --- old coins window ---

u64 ShopSellOldCoinsWindow::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        owner = reinterpret_cast<ShopMenu*>(msg.param1);
        (void)LoadLayout(ShopLayout, OldCoinsEntry);
        transition.kind = Framework::MenuWindowAnim::KindSlide | Framework::MenuWindowAnim::KindFade;
        transition.slideX = 30;
        transition.slideY = 0;
        FindDrawObject(FramePane)->SetVisible(false, true);
        break;
    case Framework::WindowMsgId::Update:
        if (state != 1) {
            break;
        }
        remaining -= Step;
        if (preview != nullptr) {
            if (remaining <= Step) {
                remaining = 0;
            }
            preview(remaining, total, owner);
        }
        if (remaining < 1) {
            FinishCountUp();
        } else {
            SetShopNumber(FindDrawObject(TotalPane), remaining);
        }
        break;
    case Framework::WindowMsgId::OpenStarted:
        Fill();
        break;
    case Framework::WindowMsgId::CloseStarted:
        FindDrawObject(FramePane)->SetVisible(false, true);
        for (OldCoinEntry& e : entries) {
            e = OldCoinEntry{};
        }
        break;
    default:
        break;
    }
    return 0;
}

void ShopSellOldCoinsWindow::Fill() {
    state = 0;
    FindDrawObject(FramePane)->SetVisible(true, true);
    i32 n = 0;
    while (n < static_cast<i32>(OldCoinKinds) && entries[n].count != 0) {
        ++n;
    }
    shownRows = n;
    // Fewer kinds than rows: the frame rises by the rows it does not need.
    const f32 rise = CoinRowHeight * static_cast<f32>(static_cast<i32>(OldCoinKinds) - n);
    for (u32 pane : {FramePane, SecondFramePane}) {
        Framework::MenuDrawObject* o = FindDrawObject(pane);
        o->SetPosition(o->x, o->y - rise);
    }
    total = 0;
    for (i32 k = 0; k < static_cast<i32>(OldCoinKinds); ++k) {
        Framework::MenuDrawObject* name = ShopPaneBySerial(this, CoinNameSerial + static_cast<u32>(k));
        Framework::MenuDrawObject* price = ShopPaneBySerial(this, CoinPriceSerial + static_cast<u32>(k));
        Framework::MenuDrawObject* count = ShopPaneBySerial(this, CoinCountSerial + static_cast<u32>(k));
        const bool shown = k < n;
        for (Framework::MenuDrawObject* o : {name, price, count}) {
            o->SetVisible(shown, true);
        }
        if (!shown) {
            continue;
        }
        const u32 unit = GetItemValue(static_cast<ITEM_ID>(entries[k].id));
        Framework::SetDrawObjectText(name, GetItemName(static_cast<ITEM_ID>(entries[k].id), true, false));
        SetShopNumber(price, unit);
        SetShopNumber(count, entries[k].count);
        total += static_cast<i32>(unit) * entries[k].count;
    }
    remaining = total;
    SetShopNumber(FindDrawObject(TotalPane), total);
    nn::diag::LogVerbose(0, "kivo: shop: the old-coins window lists %d kind(s) worth %d", static_cast<int>(n),
                         static_cast<int>(total));
}

void ShopSellOldCoinsWindow::FinishCountUp() {
    remaining = 0;
    if (preview != nullptr) {
        preview(0, total, owner);
    }
    StopAllSeVoices(29);
    (void)Framework::PlayMenuSe(FinishSound);
    state = 2;
    SetShopNumber(FindDrawObject(TotalPane), 0);
    nn::diag::LogVerbose(0, "kivo: shop: the old coins are counted down (%d)", static_cast<int>(total));
}

// --- the shop window ---

void ShopMenu::LoadShopData(i32 kind) {
    static const char* const pictureNames[2] = {"portrait", "background"};
    for (u32 p = 0; p < 2; ++p) {
        const i32 index = ShopFileIndex(kind, p == 0 ? ShopLoad::Portrait : ShopLoad::Background, false);
        const std::vector<u8> block = ReadShopFile(index);
        const u32 size = CompressedBlockDecodedSize(block.data(), static_cast<u32>(block.size()));
        std::vector<u8> decoded(size != 0 ? size : 1);
        const char* failure = nullptr;
        if (block.empty()) {
            failure = "is not in the file tables";
        } else if (size == 0 ||
                   !DecompressBlock(decoded.data(), size, block.data(), nullptr, static_cast<u32>(block.size()))) {
            failure = "does not decode";
        } else if (!LoadTexturePack(pictures[p], decoded.data(), size, pictureNames[p], -1)) {
            failure = "holds no texture";
        }
        if (failure != nullptr) {
            nn::diag::LogVerbose(0, "kivo: shop: picture %d (%s) %s: it stays empty", static_cast<int>(index),
                                 pictureNames[p], failure);
            continue;
        }
        nn::diag::LogVerbose(1, "kivo: shop: picture %d (%s): %u bytes decode to %u, %u texture(s)",
                             static_cast<int>(index), pictureNames[p], unsigned(block.size()), unsigned(size),
                             unsigned(TexturePackTextureCount(pictures[p])));
    }
    const ShopLoad loads[4] = {ShopLoad::SpriteA, ShopLoad::SpriteB, ShopLoad::SpriteC, ShopLoad::SpriteDF};
    static const char* const fileNames[4] = {"A", "B", "C", "D-F"};
    for (u32 f = 0; f < 4; ++f) {
        const i32 index = ShopFileIndex(kind, loads[f], UseLeaderAltResource());
        const u32 first = f < 3 ? f : 3, count = f < 3 ? 1 : 3;
        for (u32 k = first; k < first + count; ++k) {
            spriteParts[k] = ShopSpriteParts{};
            spriteActive[k] = 0;
        }
        spriteFiles[f].clear();
        if (index < 0) {
            continue;
        }
        spriteFiles[f] = ReadShopFile(index);
        if (spriteFiles[f].empty()) {
            nn::diag::LogVerbose(0, "kivo: shop: sprite file %d (%s) is not in the file tables: %s",
                                 static_cast<int>(index), fileNames[f],
                                 f == 1 ? "sprite B stays off" : "its sprites stay empty");
            continue;
        }
        u32 found = 0;
        for (u32 k = 0; k < count; ++k) {
            ShopSpriteParts& parts = spriteParts[first + k];
            if (!ReadShopSpriteFile(spriteFiles[f].data(), spriteFiles[f].size(), count, k, parts)) {
                nn::diag::LogVerbose(
                    0, "kivo: shop: sprite file %d (%s): sprite %s points outside the file: it stays empty",
                    static_cast<int>(index), fileNames[f], SpriteNames[first + k]);
                continue;
            }
            const u32 at = first + k;
            char name[16];
            std::snprintf(name, sizeof name, "shop_sprite_%s", SpriteNames[at]);
            if (!LoadTexturePack(spriteTextures[at], parts.texturePack, parts.texturePackSize, name, -1) ||
                TexturePackTextureCount(spriteTextures[at]) == 0) {
                nn::diag::LogVerbose(0, "kivo: shop: sprite file %d (%s): sprite %s holds no texture: it stays empty",
                                     static_cast<int>(index), fileNames[f], SpriteNames[at]);
                continue;
            }
            spriteAnims[at].Init(this, parts.animation, parts.animationSize);
            spriteActive[at] = 1;
            ++found;
        }
        nn::diag::LogVerbose(1, "kivo: shop: sprite file %d (%s): %u byte(s), %u of %u sprite(s)",
                             static_cast<int>(index), fileNames[f], unsigned(spriteFiles[f].size()), unsigned(found),
                             unsigned(count));
    }
}

namespace {

void DrawShopSprites(Ov::Graphics::CommandContext& context, Framework::MenuDrawState& state, Framework::MenuDrawObject*,
                     u64 user) {
    auto* shop = reinterpret_cast<ShopMenu*>(static_cast<uintptr_t>(user));
    if (shop != nullptr) {
        (void)shop->DrawSprites(context, state.shiftX, state.shiftY);
        if (ISequenceProcessObject* current = shop->sequences.Current()) {
            current->Draw(context, state.shiftX, state.shiftY);
        }
    }
}

} // namespace

namespace {

// One of the shop's sprites at a position; the parts drawn.
u32 DrawShopSprite(ShopMenu& shop, Ov::Graphics::CommandContext& context, u32 k, f32 x, f32 y) {
    if (shop.spriteActive[k] == 0) {
        return 0;
    }
    const MenuDynamicTexture* texture = TexturePackTexture(shop.spriteTextures[k], 0);
    if (texture == nullptr) {
        return 0;
    }
    (void)texture->LoadClut(context, shop.spriteAnims[k].palette);
    if (!texture->BindBackEnd(context, 0)) {
        return 0;
    }
    return shop.spriteAnims[k].Draw(context, x, y);
}

} // namespace

u32 ShopMenu::DrawExtraSprites(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY) {
    const ShopSpritePosition at = ShopSpritePositionOf(ShopKind, 4);
    u32 parts = 0;
    for (u32 k = 4; k < 6; ++k) {
        parts += DrawShopSprite(*this, context, k, static_cast<f32>(at.x) + shiftX, static_cast<f32>(at.y) + shiftY);
    }
    return parts;
}

u32 ShopMenu::DrawSprites(Ov::Graphics::CommandContext& context, f32 shiftX, f32 shiftY) {
    u32 order[4];
    ShopSpriteDrawOrder(ShopKind, order);
    u32 parts = 0, drawn = 0;
    for (u32 i = 0; i < 4; ++i) {
        const u32 k = order[i];
        const u32 n = DrawShopSprite(*this, context, k, static_cast<f32>(sprites[k].x) + shiftX,
                                     static_cast<f32>(sprites[k].y) + shiftY);
        parts += n;
        drawn += n != 0 ? 1 : 0;
    }
    if (spritesLogged == 0 && drawn != 0) {
        spritesLogged = 1;
        nn::diag::LogVerbose(1, "kivo: shop: %u sprite(s) drawn over the background (%u part(s))", unsigned(drawn),
                             unsigned(parts));
    }
    return parts;
}

ShopMenu::ShopMenu() = default;

ShopMenu::~ShopMenu() {
    for (ISequenceProcessObject*& s : owned) {
        delete s;
        s = nullptr;
    }
    ShopClosedFlag = 1;
    if (g_currentShopMenu == this) {
        g_currentShopMenu = nullptr;
    }
}

void ShopMenu::ShowLine(i32 baseTextId, bool typed) {
    SayLine(baseTextId + ShopTextOffset(ShopVariant), typed, nullptr, nullptr);
}

void ShopMenu::ShowLine(i32 baseTextId, bool typed, i32 number) {
    SayLine(baseTextId + ShopTextOffset(ShopVariant), typed, &number, nullptr);
}

namespace {

constexpr u32 MessageHeadingPane = 120, MessageNameLinePane = 121;

// The main message window's face: the shop's portrait (picture 1), once it has a texture.
bool DrawShopPortrait(Framework::MenuDrawObject* portrait, void* user, int) {
    auto* shop = static_cast<ShopMenu*>(user);
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(portrait);
    if (shop == nullptr || image == nullptr || TexturePackTextureCount(shop->pictures[0]) == 0) return false;
    image->SetTextureSlot(&shop->pictures[0]);
    return true;
}

} // namespace

void ShopMenu::SayLine(i32 textId, bool typed, const i32* number, const char* speaker) {
    const char* text = GetMenuText(textId, 1);
    if (text == nullptr || *text == '\0') {
        text = GetMenuText(textId);
    }
    static MESSAGE_PARAM record;
    record = MESSAGE_PARAM{};
    record.text = text;
    record.hasText = 1;
    if (number != nullptr) {
        record.argType[0] = 1;
        record.argInt[0] = *number;
    }
    if (message == nullptr) {
        // The shop's own message window: layout variant 1, position kind 6. It keeps the
        // message windows' priority: at 'E' it would stand over the shop's question and its
        // old-coins window.
        ShopMessageRecord create;
        create.layoutVariant = 1;
        create.positionKind = 6;
        create.priority = 90;
        message = CreateShopMessageWindow(&create);
        if (message == nullptr) {
            nn::diag::LogVerbose(0, "kivo: shop: every message slot is taken: line %d not shown", int(textId));
            return;
        }
        message->anchorX = static_cast<i16>(LineX * 4);
        message->anchorY = static_cast<i16>(LineY * 4);
        message->speakerName = shopkeeperName;
        message->SetFace(&DrawShopPortrait, this);
        // The layout's chapter heading and narrator line are no shop's.
        for (const u32 pane : {MessageHeadingPane, MessageNameLinePane}) {
            const ks::lyt::PaneIdPath path{pane, nullptr};
            SetShown(FindByPaneHash(message->drawObjects, ks::lyt::hashPaneIdPath(&path)), false);
        }
        // The shopkeeper talks beside the menus: the command list keeps the input.
        message->noFocus = 1;
    }
    // Another speaker has the name plate for this line only.
    message->speakerName = speaker != nullptr ? speaker : shopkeeperName;
    if (linePriority != 0) {
        message->SetPriority(linePriority);
        linePriority = 0;
    }
    message->Show(false);
    message->MeasureMessage(&record);
    message->SetMessage(&record, typed);
    // The log shows the line as it reads, its number in place. The shop hands its lines numbers
    // only: a line with a text argument is logged as it stands.
    char said[512];
    const bool textArgument = text != nullptr && std::strstr(text, "\xEF\xA3\xBF\x83") != nullptr;
    if (textArgument) {
        std::snprintf(said, sizeof said, "%s", text);
    } else {
        Platform::FormatText(said, sizeof said, text, number != nullptr ? *number : 0);
    }
    nn::diag::LogVerbose(1, "kivo: shop: %s says %d%s \"%s\"", speaker != nullptr ? speaker : "the shopkeeper",
                         static_cast<int>(textId), typed ? "" : " (at once)", said);
}

void ShopMenu::ShowShopMessage(u32 index) {
    if (index < 36) {
        ShowLine(ShopLines[index], true);
    }
}

void ShopMenu::ShowNotice(u32 code) {
    if (code >= 36) {
        return;
    }
    ShowLine(ShopLines[code], false);
    // A notice answers the list in front: it is drawn over the list, which otherwise covers
    // the shopkeeper's lines.
    if (message != nullptr && list != nullptr) {
        if (linePriority == 0) {
            linePriority = message->priority;
        }
        message->SetPriority(static_cast<u8>(ShopCommon::Priority - 1));
    }
}

void ShopMenu::CloseShopMessage() {
    if (message != nullptr) {
        message->Close(0);
    }
}

i32 ShopMenu::MessageDisplayState() const {
    return message != nullptr ? message->GetDisplayState() : MessageState::Idle;
}

void ShopMenu::ClearCommands() {
    commandCount = 0;
}

void ShopMenu::AddCommand(i32 type, i32 commandRow, bool disabled) {
    if (commandCount >= static_cast<i32>(MaxCommands)) {
        return;
    }
    Framework::ContextMenuInfo& r = rows[commandCount];
    r = Framework::ContextMenuInfo{};
    Framework::SetContextMenuInfoFromCommand(r, commandRow);
    r.enabled = disabled ? 0 : 1;
    r.value = static_cast<u16>(type);
    rowTypes[commandCount] = type;
    ++commandCount;
}

void ShopMenu::OpenCommands() {
    if (command == nullptr) {
        MenuCommandOpenInfo info;
        info.owner = this;
        info.rows = rows;
        info.rowCount = static_cast<u16>(commandCount);
        info.displayedRows = static_cast<u16>(commandCount);
        command = CreateMenuCommand(&info);
        if (command == nullptr) {
            nn::diag::LogVerbose(0, "kivo: shop: the command list could not be made");
            return;
        }
    }
    command->info.rowCount = static_cast<u16>(commandCount);
    command->info.displayedRows = static_cast<u16>(commandCount);
    command->Open(false, true);
    if (command->table != nullptr) {
        command->table->SetCursorImmediate(0, false);
    }
    command->MoveCursorTo(0);
    char names[256] = {};
    int at = 0;
    for (i32 i = 0; i < commandCount && at < static_cast<int>(sizeof names) - 1; ++i) {
        MenuCommandRow row;
        const char* label = GetMenuCommandRow(rows[i].textId, row) ? GetMenuText(row.nameTextId) : "";
        at += std::snprintf(names + at, sizeof names - static_cast<size_t>(at), "%s%s%s", i == 0 ? "" : ", ",
                            label != nullptr ? label : "", rows[i].enabled == 0 ? " (disabled)" : "");
    }
    nn::diag::LogVerbose(1, "kivo: shop: the command list shows %d commands: %s", static_cast<int>(commandCount),
                         names);
}

i32 ShopMenu::CommandUnderCursor() const {
    if (command == nullptr || command->table == nullptr) {
        return -1;
    }
    const i32 row = command->table->cursorIndex;
    return row >= 0 && row < commandCount ? rowTypes[row] : -1;
}

void ShopMenu::OpenShopList(u32 mode, ShopTradeHook tradeHook, ShopTradeHook rowHook, i32 parameter) {
    CloseShopList();
    list = CreateChild<ShopCommon>(this);
    if (list == nullptr) {
        return;
    }
    list->tradeCallback = tradeHook;
    list->rowCallback = rowHook;
    if (prepareList) {
        const std::function<void(ShopCommon*)> prepare = std::move(prepareList);
        prepareList = nullptr;
        prepare(list);
    }
    // The sequences' start position picks nothing in this list yet.
    (void)parameter;
    list->StartCategory(-1, mode, false);
    list->SetListActive(true);
    list->GiveFirstFocus();
    if (commandBg == nullptr) {
        commandBg = CreateChild<ShopCommandBGWindow>(this);
        Framework::OpenUnderMenuRoot(commandBg);
        nn::diag::LogVerbose(1, "kivo: shop: the command background opens behind the command list (priority %d)",
                             ShopCommandBGWindow::Priority);
    }
    Framework::OpenUnderMenuRoot(list);
}

u64 ShopCommandBGWindow::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Framework::WindowMsgId::Create) {
        SetPriority(Priority);
    }
    return 0;
}

void ShopMenu::CloseShopList() {
    CloseShopQuantityDialog();
    CloseChild(commandBg);
    if (list == nullptr) {
        return;
    }
    Framework::RemoveModalWindow(Framework::g_menuSystem.modal, list);
    CloseChild(list);
}

bool ShopMenu::Buy(u16 id, i32 quantity) {
    return ShopBuy(id, quantity);
}

bool ShopBuy(u16 id, i32 quantity) {
    if (id == ReplenishAllId) {
        // The restock row buys, for each short id, the copies missing.
        return quantity >= 0 && BuyRestock(CurrentShopTables(), g_army, g_gameProgress);
    }
    return BuyItem(CurrentShopTables(), g_army, g_gameProgress, id, quantity);
}

bool ShopSell(u16 id, i32 quantity) {
    return SellItems(g_army, g_gameProgress, static_cast<ITEM_ID>(id), quantity);
}

void ShopMenu::CloseChildWindows() {
    CloseShopList();
    CloseChild(price);
    CloseChild(oldCoins);
    CloseChild(selectArms);
    CloseChild(infoPreview);
    CloseChild(employStatus);
    CloseChild(employClasses);
    CloseChild(employClassesBg);
    CloseChild(employAlign);
    CloseChild(employElement);
    CloseChild(money);
}

void ShopMenu::Teardown() {
    if (torn != 0) {
        return;
    }
    torn = 1;
    CloseChildWindows();
    if (message != nullptr) {
        if (message->GetDisplayState() != MessageState::Closed && message->GetDisplayState() != MessageState::Idle)
            message->Close(1);
        DestroyMessageWindow(message);
    }
    message = nullptr;
    if (command != nullptr) {
        // The list hangs under a menu root and would outlive the shop, whose rows it reads.
        CloseCommand(command, -1, true, true);
        command->ForgetRows();
        Framework::MenuWindow::Destroy(command);
    }
    command = nullptr;
    // The close may start inside the top sequence's own update: the sequences leave the table
    // now and are deleted with the window.
    for (auto& row : sequences.table) {
        row[0] = row[1] = nullptr;
    }
    // The roster may have changed (hires, departures): the world map and the sortie look again.
    g_gameProgress.dirty = 1;
    nn::diag::LogVerbose(1, "kivo: shop: torn down; the roster-changed flag is set (funds %u)",
                         static_cast<unsigned>(g_army.money));
}

u64 ShopMenu::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create: {
        ShopKind = static_cast<i32>(msg.param1);
        ShopValue = static_cast<i32>(msg.param2);
        ShopVariant = CurrentShopVariant(ShopKind);
        ShopClosedFlag = 0;
        torn = 0;
        LoadShopData(ShopKind);
        (void)LoadLayout(ShopLayout, MenuEntry);
        background = FindDrawObject(BackgroundPane);
        // The sprites stand on the background, behind the counter drawn after it.
        if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(background); image != nullptr) {
            image->customDraw = DrawShopSprites;
            image->customUser = reinterpret_cast<u64>(this);
        }
        // The kind's own background picture over the layout's place for it.
        if (auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(background);
            image != nullptr && TexturePackTextureCount(pictures[1]) != 0) {
            image->SetTextureSlot(&pictures[1]);
        }
        {
            const std::string name = ActorSpeech::SpeakerName(static_cast<u32>(ShopSpeakerRow(ShopVariant)));
            std::snprintf(shopkeeperName, sizeof shopkeeperName, "%s", name.c_str());
        }
        money = CreateChild<MoneyWindow>(this);
        price = CreateChild<ShopPriceWindow>(this);
        oldCoins = CreateChild<ShopSellOldCoinsWindow>(this);
        selectArms = CreateChild<SelectArmsWindow>(this);
        infoPreview = CreateChild<InfoPreviewWindow>(this);
        employStatus = CreateChild<ShopEmployClassStatusWindow>(this);
        employClassesBg = CreateChild<ShopEmployClassSelectBGWindow>(this);
        employClasses = CreateChild<ShopEmployClassSelectWindow>(this);
        employAlign = CreateChild<ShopEmployAlignSelectWindow>(this);
        employElement = CreateChild<ShopEmployElementSelectWindow>(this);
        for (u32 i = 0; i < 4; ++i) {
            sprites[i] = ShopSpritePositionOf(ShopKind, i);
        }
        top = new TopMenuSequence(this);
        owned[0] = top;
        owned[1] = new ShopListSequence(this, 1, 3);
        owned[2] = new ShopListSequence(this, 2, 4);
        owned[3] = new EmployMenuSequence(this);
        owned[4] = new AuctionSequence(this);
        owned[5] = new ItemBlendSequence(this);
        owned[6] = new ItemUpgradeSequence(this);
        owned[7] = new OrganizeSequence(this);
        owned[8] = new DebugSequence(this);
        sequences.table[0][0] = owned[0];
        for (u8 i = 1; i < ShopSequenceCount; ++i) {
            sequences.table[i][1] = owned[i];
        }
        SetPriority(ShopPriority);
        // The command list and the sub-windows take their input through the shop window.
        flags |= Framework::MenuWindowFlags::InputCapable;
        u32 order[4];
        ShopSpriteDrawOrder(ShopKind, order);
        nn::diag::LogVerbose(1,
                             "kivo: shop: kind %d (value %d, variant %u) opens: background %s, sprites drawn %c%c%c%c",
                             static_cast<int>(ShopKind), static_cast<int>(ShopValue), unsigned(ShopVariant),
                             background->IsDummy() ? "missing" : "found", 'A' + order[0], 'A' + order[1],
                             'A' + order[2], 'A' + order[3]);
        return 0;
    }
    case Framework::WindowMsgId::OpenStarted:
        Framework::OpenUnderMenuRoot(money);
        sequences.Begin();
        return 0;
    case Framework::WindowMsgId::Update:
        // A, B, D, then C.
        for (u32 k : {0u, 1u, 3u, 2u}) {
            if (spriteActive[k] != 0) {
                spriteAnims[k].Update();
            }
        }
        return sequences.Update(msg);
    case Framework::WindowMsgId::Input:
        // Any press while the old coins count skips to the end of the count.
        if (oldCoins != nullptr && oldCoins->state == 1 && msg.param1 != 0) {
            const auto* in = reinterpret_cast<const Framework::MenuInputState*>(msg.param1);
            if (in->trigger != 0 || in->decideKind != Framework::DecideNone) {
                oldCoins->FinishCountUp();
            }
        }
        if (ISequenceProcessObject* s = sequences.Current(); s != nullptr && msg.param1 != 0) {
            s->OnInput(*reinterpret_cast<const Framework::MenuInputState*>(msg.param1));
        }
        return 0;
    case CommandEventMsg:
        nn::diag::LogVerbose(1, "kivo: shop: command list event %d on command %d", static_cast<int>(msg.param1),
                             static_cast<int>(CommandUnderCursor()));
        return sequences.CommandEvent(msg, static_cast<u32>(msg.param1), CommandUnderCursor());
    case Framework::WindowMsgId::CloseStarted:
        MenuBlockFlags[BlockWord] |= 1u << BlockBit;
        Teardown();
        return 0;
    case Framework::WindowMsgId::Destroy:
        CloseChildWindows();
        if (g_currentShopMenu == this) {
            g_currentShopMenu = nullptr;
        }
        return 0;
    default:
        return 0;
    }
}

ShopMenu* OpenShop(i32 kind, i32 value) {
    if (kind <= 0 || kind >= 20 || g_currentShopMenu != nullptr) {
        nn::diag::LogVerbose(0, "kivo: shop: kind %d refused%s", static_cast<int>(kind),
                             g_currentShopMenu != nullptr ? " (a shop is open)" : "");
        return nullptr;
    }
    UnlockClassesByItems(false);
    ShopMenu* w = Framework::NewMenuWindow<ShopMenu>();
    if (w == nullptr) {
        return nullptr;
    }
    g_currentShopMenu = w;
    const Framework::MenuWindowArg arg{1, static_cast<u64>(static_cast<i64>(kind)),
                                       static_cast<u64>(static_cast<i64>(value))};
    w->Open(0, &arg);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    Framework::OpenUnderMenuRoot(w);
    return w;
}

ShopMenu* OpenShopMenu(i32 kind, i32 value) {
    return OpenShop(kind, value);
}

void CloseShopMenu() {
    ShopMenu* w = g_currentShopMenu;
    if (w == nullptr) {
        return;
    }
    w->Teardown();
    Framework::MenuWindow::Close(w);
    Framework::MenuWindow::Destroy(w);
    g_currentShopMenu = nullptr;
}

} // namespace Kivo::Application
