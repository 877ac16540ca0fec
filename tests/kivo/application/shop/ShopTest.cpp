#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuMainCategory.h"
#include "kivo/application/menu/MenuNameInput.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/shop/EmployWindows.h"
#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/shop/OrganizeSequence.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/shop/ShopBlend.h"
#include "kivo/application/shop/ShopBlendItemInfo.h"
#include "kivo/application/shop/ShopBlendWindows.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/UpgradeWindows.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/application/shop/ShopSequence.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "writers/GameDataWriter.h"
#include "writers/MenuDataWriter.h"
#include "writers/VariableTableWriter.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::SubTableWriter;

namespace {

// --- the sequence switch ---

// A sequence that records what the switch does to it and answers a scripted next id.
struct FakeSequence : ISequenceProcessObject {
    FakeSequence(u8 index, u8 depth, std::vector<std::string>& log) : ISequenceProcessObject(index, depth), log(log) {}
    void Start(const ShopSequenceStartRecord* info) override {
        log.push_back(Tag() + " start" + (info == nullptr ? "" : " from " + std::to_string(info->previous.index)));
    }
    void Finish() override { log.push_back(Tag() + " finish"); }
    ShopSequenceId Procedure(const Kivo::Framework::WindowMsg& msg) override {
        log.push_back(Tag() + (msg.id == CommandEventMsg ? " event" : " update"));
        const ShopSequenceId n = answer;
        if (once) {
            answer = id;
        }
        return n;
    }
    const char* Name() const override { return "fake"; }
    std::string Tag() const { return "s" + std::to_string(id.index); }
    std::vector<std::string>& log;
    ShopSequenceId answer = id;
    bool once = true;
};

class ShopSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (u8 i = 0; i < ShopSequenceCount; ++i) {
            seq[i] = std::make_unique<FakeSequence>(i, i == 0 ? 0 : 1, log);
            seq[i]->answer = seq[i]->id;
        }
        sw.table[0][0] = seq[0].get();
        for (u8 i = 1; i < ShopSequenceCount; ++i) {
            sw.table[i][1] = seq[i].get();
        }
        sw.Begin();
        log.clear();
    }
    // Updates until the log gains `what`; the number of updates taken, 0 when it never does.
    int UpdatesUntil(const std::string& what, int limit = 10) {
        for (int n = 1; n <= limit; ++n) {
            (void)sw.Update(update);
            for (const std::string& l : log) {
                if (l == what) {
                    return n;
                }
            }
        }
        return 0;
    }
    void RunBuy() {
        seq[0]->answer = ShopSequenceId{1, 1, 0, 7};
        ASSERT_EQ(UpdatesUntil("s1 start from 0"), 2);
        log.clear();
    }
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    const Kivo::Framework::WindowMsg event{CommandEventMsg, 2, 0, 0};
    std::vector<std::string> log;
    std::unique_ptr<FakeSequence> seq[ShopSequenceCount];
    ShopSequenceSwitch sw;
};

TEST_F(ShopSwitchTest, LeavingTheTopStartsTheNextAtOnceAndACommandSequenceWaitsThreeUpdates) {
    RunBuy();
    EXPECT_EQ(sw.current.index, 1);
    // The top's Finish is its farewell: leaving it for a command does not call it.
    seq[1]->answer = ShopSequenceId{0, 0, 0, -1};
    (void)sw.Update(update);
    EXPECT_EQ(log, (std::vector<std::string>{"s1 update", "s1 finish"}));
    log.clear();
    EXPECT_EQ(UpdatesUntil("s0 start from 1"), 4);
    EXPECT_EQ(sw.current.index, 0);
}

TEST_F(ShopSwitchTest, AnOwnIdWithAnotherParameterOrAnIndexPastTheTableChangesNothing) {
    for (const ShopSequenceId n :
         {ShopSequenceId{0, 0, 0, 42}, ShopSequenceId{9, 1, 0, -1}, ShopSequenceId{10, 0, 0, -1}}) {
        seq[0]->answer = n;
        (void)sw.Update(update);
        EXPECT_EQ(sw.pending, 0) << int(n.index) << "/" << n.parameter;
        EXPECT_EQ(sw.current.index, 0);
    }
}

TEST_F(ShopSwitchTest, TheSideListDecidesWhileACommandSequenceRuns) {
    struct Case {
        const char* what;
        u32 eventCode;
        i32 type;
        u64 answer;
        std::vector<std::string> log;
        u8 current; // after the event
        u8 pending;
    };
    const Case cases[] = {
        {"leave goes back to the top at once", 2, 7, 2, {"s1 finish", "s0 start from 1", "s0 event"}, 0, 0},
        {"the running command goes back to the top", 2, 0, 2, {"s1 finish"}, 1, 1},
        {"another command switches", 2, 2, 2, {"s1 finish"}, 1, 1},
        {"command 8 has no sequence here", 2, 8, 0, {}, 1, 0},
        {"a disabled hire starts the employ sequence at once", 14, 2, 2, {"s1 finish", "s3 start from 1"}, 3, 0},
        {"a disabled sell stays", 14, 1, 0, {}, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        RunBuy();
        const Kivo::Framework::WindowMsg msg{CommandEventMsg, c.eventCode, 0, 0};
        EXPECT_EQ(sw.CommandEvent(msg, c.eventCode, c.type), c.answer) << c.what;
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(sw.current.index, c.current) << c.what;
        EXPECT_EQ(sw.pending, c.pending) << c.what;
    }
    // The running command's own entry leads back to the top, another to its sequence.
    SetUp();
    RunBuy();
    (void)sw.CommandEvent(event, 2, 0);
    EXPECT_EQ(UpdatesUntil("s0 start from 1"), 4);
    SetUp();
    RunBuy();
    (void)sw.CommandEvent(event, 2, 2);
    EXPECT_EQ(UpdatesUntil("s3 start from 1"), 4);
}

TEST_F(ShopSwitchTest, EventsDuringAPendingSwitchAreIgnoredSoFinishRunsOnce) {
    RunBuy();
    (void)sw.CommandEvent(event, 2, 2);
    ASSERT_EQ(sw.pending, 1);
    log.clear();
    EXPECT_EQ(sw.CommandEvent(event, 2, 4), 0u);
    EXPECT_EQ(sw.CommandEvent(event, 2, 7), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(UpdatesUntil("s3 start from 1"), 4);
    int finishes = 0;
    for (const std::string& l : log) {
        finishes += l == "s1 finish" ? 1 : 0;
    }
    EXPECT_EQ(finishes, 0); // it finished once, before the log was cleared
}

TEST_F(ShopSwitchTest, TheTopDecidesThroughItsProcedure) {
    // The top's decide names a command: the switch is pending and the top did not say goodbye.
    seq[0]->answer = ShopSequenceId{5, 1, 0, -1};
    EXPECT_EQ(sw.CommandEvent(event, 2, 4), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"s0 event"}));
    EXPECT_EQ(UpdatesUntil("s5 start from 0"), 1);
    // The top answering "no change" leaves the event unhandled.
    SetUp();
    seq[0]->answer = ShopSequenceId{ShopNoChange, 0, 0, -1};
    EXPECT_EQ(sw.CommandEvent(event, 3, 0), 0u);
    EXPECT_EQ(sw.pending, 0);
}

// --- stock and purchase rules ---

constexpr u16 Sword = 1, Bow = 2, Crest = 6, Herb = 1003;

u8 g_flags[4096];
bool TestFlag(int row) {
    return row >= 0 && row < 4096 && g_flags[row] != 0;
}
std::vector<u16> g_members;
bool TestMember(u16 unit) {
    return std::find(g_members.begin(), g_members.end(), unit) != g_members.end();
}

class ShopStockTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& items = w.table(13, 152);
        items.ensureRows(8);
        const u8 categories[8] = {0, 1, 22, 1, 1, 1, 32, 1};
        for (u32 i = 0; i < 8; ++i) {
            items.setU8(i, 2, categories[i]);
            items.setU16(i, 100, static_cast<u16>(100 * i));
            items.setU8(i, 146, 50); // sold at half the price
        }
        items.setU8(Crest, 80, 1); // one of a kind
        // Recipes: item 7 of two swords and a bow, item 5 of a crest.
        items.setU16(7, 122, Sword);
        items.setU16(7, 124, Sword);
        items.setU16(7, 126, Bow);
        items.setU16(5, 122, Crest);
        items.setU16(4, 122, Sword); // item 4: a sword and a herb
        items.setU16(4, 124, Herb);
        SubTableWriter& abilities = w.table(15, 64);
        abilities.ensureRows(50);
        abilities.setU8(3, 2, 35);
        abilities.setU16(3, 8, 30);
        abilities.setU16(3, 32, Sword); // the herb from a sword
        abilities.setU16(4, 32, Herb);  // consumable 1004 from a herb
        for (u32 r = 40; r < 46; ++r) {
            abilities.setU8(r, 2, 33);
            abilities.setU16(r, 8, 50);
            abilities.setU8(r, 52, 100);
        }
        LoadGameData(w);
        std::memset(g_flags, 0, sizeof g_flags);
        g_members.clear();
        std::memset(g_shopLimitedStock, 0, sizeof g_shopLimitedStock);
        ShopKind = 5;
        ShopValue = 3;
        ShopVariant = 0;
    }
    void TearDown() override {
        ShopKind = ShopValue = 0;
        ShopVariant = 0;
        GameDataTest::TearDown();
    }
    // Stock rows {id, kind-5 value, kind-16 value, flag row, member}; limited rows by id.
    struct StockRow {
        u16 id;
        u8 kind5, kind16;
        u16 flag = 0, member = 0;
    };
    void SetTables(const std::vector<StockRow>& stock, const std::vector<u16>& limited) {
        SubTableWriter s(40);
        s.ensureRows(static_cast<u32>(stock.size()));
        for (u32 i = 0; i < stock.size(); ++i) {
            s.setU16(i, 0, stock[i].id);
            s.setU16(i, 4, stock[i].member);
            s.setU16(i, 10, stock[i].flag);
            s.setU8(i, 18 + 5, stock[i].kind5);
            s.setU8(i, 18 + 16, stock[i].kind16);
        }
        SubTableWriter l(2);
        l.ensureRows(static_cast<u32>(limited.size()));
        for (u32 i = 0; i < limited.size(); ++i) {
            l.setU16(i, 0, limited[i]);
        }
        stockBytes = s.build();
        limitedBytes = l.build();
        t.stock = DataTable::At(stockBytes.data(), stockBytes.size(), 0);
        t.limited = DataTable::At(limitedBytes.data(), limitedBytes.size(), 0);
        t.flagSet = TestFlag;
        t.isMember = TestMember;
    }
    std::vector<u16> BuyList(bool full) {
        std::vector<u16> out;
        (void)BuildShopBuyList(t, out, 255, {1, 22, 32, 35}, full);
        return out;
    }
    Bytes stockBytes, limitedBytes;
    ShopTables t;
};

TEST_F(ShopStockTest, AvailabilityLevelsByVariant) {
    SetTables({}, {});
    struct Case {
        u8 value;
        u32 variant;
        i32 level;
    };
    g_flags[1881] = 1;
    g_members = {4};
    const Case cases[] = {{0, 0, 0},   {42, 0, 42}, {150, 0, 0}, {150, 2, 50}, {201, 0, 0}, {201, 2, 1},
                          {205, 2, 1}, {202, 2, 1}, {203, 2, 0}, {204, 2, 0},  {200, 2, 0}, {230, 2, 0}};
    for (const Case& c : cases) {
        ShopVariant = c.variant;
        EXPECT_EQ(ShopAvailabilityLevel(t, c.value), c.level) << int(c.value) << " in variant " << c.variant;
    }
}

TEST_F(ShopStockTest, TheBuyListFollowsKindValueVariantAndFlags) {
    SetTables({{Herb, 1, 1}, {Sword, 3, 0}, {Crest, 4, 0}, {Bow, 0, 0, 1131}}, {Crest, Sword, 0});
    g_shopLimitedStock[0] = 2;
    g_shopLimitedStock[1] = 0; // a sold-out limited row is not listed
    // Kind 5, value 3: the herb and the sword; the crest's value is above 3, the bow's 0 never
    // sells in this variant; the limited crest follows.
    EXPECT_EQ(BuyList(false), (std::vector<u16>{Herb, Sword, Crest}));
    // Kind 16 (variant 1): level 0 sells only when the row's flag conditions hold.
    ShopKind = 16;
    ShopVariant = 1;
    EXPECT_EQ(BuyList(false), (std::vector<u16>{Herb, Crest}));
    g_flags[1131] = 1;
    EXPECT_EQ(BuyList(false), (std::vector<u16>{Herb, Bow, Crest}));
    // The full list adds the army's own ids below 1000 and is sorted by id.
    ShopKind = 5;
    ShopVariant = 0;
    SetItemCount(g_army, 7, 1);
    EXPECT_EQ(BuyList(true), (std::vector<u16>{Sword, Crest, 7, Herb}));
}

TEST_F(ShopStockTest, BuyingLowersOnlyALimitedOnlyCountAndPaysEachCopy) {
    SetTables({{Sword, 1, 0}}, {Crest, Sword});
    g_shopLimitedStock[0] = 2;
    g_shopLimitedStock[1] = 5;
    g_army.money = 5000;
    EXPECT_FALSE(BuyItem(t, g_army, g_gameProgress, Sword, -1));
    ASSERT_TRUE(BuyItem(t, g_army, g_gameProgress, Sword, 2));
    EXPECT_EQ(g_shopLimitedStock[1], 5); // regular stock too: the limited row keeps its count
    EXPECT_EQ(GetStock(g_army.stock, Sword), 2u);
    EXPECT_EQ(g_army.money, 5000u - 2 * 100);
    ASSERT_TRUE(BuyItem(t, g_army, g_gameProgress, Crest, 3));
    EXPECT_EQ(g_shopLimitedStock[0], 0); // 2 - 3, held at 0
    EXPECT_TRUE(IsLimitedShopStockOnly(t, Crest));
    EXPECT_FALSE(IsLimitedShopStockOnly(t, Sword));
    EXPECT_EQ(GetLimitedStockCount(t, Sword), 5u);
}

TEST_F(ShopStockTest, PayFundsKeepsTheFundsInRangeAndCountsWhatMoved) {
    struct Case {
        u32 funds;
        i32 amount;
        u32 after, spent, earned;
    };
    const Case cases[] = {
        {1000, 300, 700, 300, 0},
        {200, 300, 0, 200, 0},
        {99999990, -100, 99999999, 0, 9},
        {5, -10, 15, 0, 10},
    };
    for (const Case& c : cases) {
        g_army.money = c.funds;
        g_gameProgress = GAME_PROGRESS{};
        PayFunds(g_army, g_gameProgress, c.amount);
        EXPECT_EQ(g_army.money, c.after) << c.funds << " " << c.amount;
        EXPECT_EQ(g_gameProgress.fundsSpent, c.spent) << c.funds << " " << c.amount;
        EXPECT_EQ(g_gameProgress.lifetimeMoney, c.earned) << c.funds << " " << c.amount;
    }
}

TEST_F(ShopStockTest, BuyFlagsMarkFullUnaffordableAndOneOfAKindRows) {
    g_army.money = 250;
    SetItemCount(g_army, Sword, 999);
    SetItemCount(g_army, Crest, 1);
    EXPECT_EQ(ShopBuyFlags(g_army, Sword, 100), 0x8003u);
    EXPECT_EQ(ShopBuyFlags(g_army, 3, 300), 0x83u);
    EXPECT_EQ(ShopBuyFlags(g_army, Crest, 100), 0xA003u);
    EXPECT_EQ(ShopBuyFlags(g_army, 3, 250), 0u);
    SetItemCount(g_army, Sword, 998);
    EXPECT_EQ(ShopBuyFlags(g_army, Sword, 100), 0u);
}

TEST_F(ShopStockTest, SixKindsOfOldCoinsListFiveInIdOrder) {
    for (u16 id = 1040; id < 1046; ++id) {
        SetItemCount(g_army, id, id - 1039);
    }
    SetItemCount(g_army, Herb, 4); // not a coin
    OldCoinEntry coins[OldCoinKinds];
    ASSERT_EQ(CollectOldCoins(g_army, coins), 5u);
    for (u32 k = 0; k < 5; ++k) {
        EXPECT_EQ(coins[k].id, 1040 + k);
        EXPECT_EQ(coins[k].count, static_cast<i32>(k + 1));
    }
}

TEST(ShopRulesTest, RecipeMaterialsMergeEqualSlots) {
    struct Case {
        u16 recipe[4];
        std::vector<std::pair<u16, u8>> out;
    };
    const Case cases[] = {
        {{5, 5, 0, 0}, {{5, 2}}},
        {{5, 6, 5, 0}, {{5, 2}, {6, 1}}},
        {{0, 7, 8, 7}, {{7, 2}, {8, 1}}},
        {{1, 2, 3, 4}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {{0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        RecipeMaterial m[4];
        const u32 n = CollectRecipeMaterials(m, c.recipe);
        std::vector<std::pair<u16, u8>> got;
        for (u32 i = 0; i < n; ++i) {
            got.emplace_back(m[i].id, m[i].amount);
        }
        EXPECT_EQ(got, c.out) << c.recipe[0] << c.recipe[1] << c.recipe[2] << c.recipe[3];
    }
}

TEST(ShopRulesTest, VariantsSpritesAndTheirDrawOrderByKind) {
    struct Case {
        i32 kind;
        bool later;
        u32 variant;
        const char* order;
    };
    const Case cases[] = {{5, false, 0, "ABCD"},  {16, false, 1, "ABCD"}, {16, true, 2, "ABCD"},
                          {17, false, 3, "DABC"}, {18, true, 4, "DABC"},  {19, false, 5, "DABC"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShopVariantOfKind(c.kind, c.later), c.variant) << c.kind;
        u32 order[4];
        ShopSpriteDrawOrder(c.kind, order);
        std::string s;
        for (u32 o : order) {
            s += static_cast<char>('A' + o);
        }
        EXPECT_EQ(s, c.order) << c.kind;
    }
    EXPECT_EQ(ShopTextOffset(1), 1);
    EXPECT_EQ(ShopTextOffset(3), 2);
    EXPECT_EQ(ShopSpeakerRow(2), 151);
    const ShopSpritePosition c16 = ShopSpritePositionOf(16, 2);
    EXPECT_EQ(c16.x, 287);
    EXPECT_EQ(c16.y, 143);
    const ShopSpritePosition d18 = ShopSpritePositionOf(18, 3);
    EXPECT_EQ(d18.x, 258);
    EXPECT_EQ(d18.y, 151);
}

TEST(ShopRulesTest, TheOpenerRefusesKindsOutsideOneToNineteenAndASecondShop) {
    EXPECT_EQ(OpenShop(0, 1), nullptr);
    EXPECT_EQ(OpenShop(20, 1), nullptr);
    ShopMenu* const open = reinterpret_cast<ShopMenu*>(static_cast<uintptr_t>(16));
    g_currentShopMenu = open;
    EXPECT_EQ(OpenShop(5, 1), nullptr);
    EXPECT_EQ(g_currentShopMenu, open);
    g_currentShopMenu = nullptr;
}

// --- the price and old-coins windows ---

TEST_F(ShopStockTest, AffordableBlendsStopAtTheFundsTheLimitedStockOrAMaterialNotSold) {
    struct Case {
        const char* what;
        u16 id;
        bool bowSold;
        i32 swords, swordsWorn, bows;
        u32 funds;
        i32 inHand;
        i32 blends;
    };
    const Case cases[] = {
        {"free copies alone", 7, true, 4, 0, 2, 0, -1, 2},
        {"the third bought at the funds exactly", 7, true, 4, 0, 2, 400, -1, 3},
        {"worn copies are not free", 7, true, 4, 2, 2, 0, -1, 1},
        {"a missing material the shop does not sell", 7, false, 4, 0, 0, 100000, -1, 0},
        {"the material in hand counts once", 7, false, 4, 0, 0, 100000, Bow, 1},
        {"no more than the limited stock left", 5, true, 0, 0, 0, 100000, -1, 2},
        {"no recipe", 3, true, 0, 0, 0, 0, -1, 999},
    };
    for (const Case& c : cases) {
        if (c.bowSold) {
            SetTables({{Sword, 1, 0}, {Bow, 1, 0}}, {Crest});
        } else {
            SetTables({{Sword, 1, 0}}, {Crest});
        }
        g_shopLimitedStock[0] = 2;
        SetItemCount(g_army, Sword, c.swords);
        SetItemCount(g_army, Bow, c.bows);
        g_equippedStock = EquippedStock{};
        g_equippedStock.blocks[0].itemCount[Sword] = static_cast<u16>(c.swordsWorn);
        g_army.money = c.funds;
        EXPECT_EQ(CountAffordableBlends(t, g_army, c.id, c.inHand), c.blends) << c.what;
    }
    g_equippedStock = EquippedStock{};
    u16 recipe[4];
    GetBlendRecipe(7, recipe);
    EXPECT_EQ(std::vector<u16>(recipe, recipe + 4), (std::vector<u16>{Sword, Sword, Bow, 0}));
}

TEST_F(ShopStockTest, BlendingIntoEquipmentGivesEachReason) {
    struct Case {
        const char* what;
        u16 id;
        bool herbSold;
        i32 swords, swordsWorn, herbs;
        u32 funds;
        i32 state;
        bool canBlend;
    };
    const Case cases[] = {
        {"a unit wears the sword and the herb is free", 4, false, 1, 1, 1, 0, 0, false},
        {"the same with a sword in stock too", 4, false, 2, 1, 1, 0, 0, true},
        {"nobody wears the sword", 4, false, 1, 0, 1, 0, 3, true},
        {"the herb is short and not sold", 4, false, 1, 1, 0, 1000, 2, false},
        {"the herb is sold but not affordable", 4, true, 1, 1, 0, 0, 2, false},
        {"the herb is sold and affordable", 4, true, 1, 1, 0, 30, 0, false},
        {"a material of another category", 5, false, 0, 0, 0, 0, 5, false},
        {"a consumable from equipment", Herb, false, 1, 0, 0, 0, 4, true},
        {"a consumable from a consumable", 1004, false, 0, 0, 1, 0, 1, true},
        {"two equipment materials", 7, false, 4, 0, 0, 0, 6, false},
    };
    for (const Case& c : cases) {
        if (c.herbSold) {
            SetTables({{Herb, 1, 0}}, {});
        } else {
            SetTables({}, {});
        }
        SetItemCount(g_army, Sword, c.swords);
        SetItemCount(g_army, Herb, c.herbs);
        g_equippedStock = EquippedStock{};
        g_equippedStock.blocks[0].itemCount[Sword] = static_cast<u16>(c.swordsWorn);
        g_army.money = c.funds;
        EXPECT_EQ(GetBlendEquipState(t, g_army, c.id), c.state) << c.what;
        EXPECT_EQ(CanBlendItem(t, g_army, c.id), c.canBlend) << c.what;
    }
    g_equippedStock = EquippedStock{};
}

TEST_F(ShopStockTest, TheCostOfBlendsOverTheWornWeaponsFlagsFundsAndMaterialsNotSold) {
    struct Case {
        const char* what;
        bool herbSold;
        i32 herbs, n;
        u32 funds;
        u32 state;
    };
    const Case cases[] = {
        {"every herb in stock", false, 3, 3, 0, 0},
        {"two herbs bought within the funds", true, 1, 3, 60, 0},
        {"the second herb bought passes the funds", true, 1, 3, 50, 1},
        {"herbs short and not sold", false, 0, 2, 1000, 2},
    };
    for (const Case& c : cases) {
        if (c.herbSold) {
            SetTables({{Herb, 1, 0}}, {});
        } else {
            SetTables({}, {});
        }
        SetItemCount(g_army, Sword, 0); // the swords are the units' worn ones
        SetItemCount(g_army, Herb, c.herbs);
        g_army.money = c.funds;
        EXPECT_EQ(CheckBlendCost(t, g_army, 4, Sword, c.n), c.state) << c.what;
    }
}

// --- the quantity window and the trade flow ---

TEST_F(ShopStockTest, TheBuyMaximumIsTheLeastOfRoomLimitedStockAndFunds) {
    SetTables({{Sword, 1, 0}}, {Bow, Crest});
    g_shopLimitedStock[0] = 4;
    g_shopLimitedStock[1] = 3;
    struct Case {
        const char* what;
        u16 id;
        i32 stock;
        u32 funds;
        i32 maximum;
        i32 limitedLeft;
    };
    const Case cases[] = {
        {"the funds over the price", Sword, 0, 350, 3, -1},
        {"999 less the stock", Sword, 997, 100000, 2, -1},
        {"the shop's remaining limited stock", Bow, 0, 100000, 4, 4},
        {"the funds below the limited stock", Bow, 0, 500, 2, 4},
        {"one of a kind", Crest, 0, 100000, 1, -1},
        {"funds short of one copy", Sword, 0, 99, 0, -1},
        {"a price of 0 buys nothing", 1005, 0, 5000, 0, -1},
    };
    for (const Case& c : cases) {
        SetItemCount(g_army, c.id, c.stock);
        g_army.money = c.funds;
        const ShopQuantityLimits l = ComputeShopQuantityLimits(ShopQuantityRecord{ShopQuantityBuy, c.id, 1}, g_army, t);
        EXPECT_EQ(l.maximum, c.maximum) << c.what;
        EXPECT_EQ(l.limitedLeft, c.limitedLeft) << c.what;
        EXPECT_EQ(l.quantity, std::min(1, c.maximum)) << c.what;
        EXPECT_EQ(l.minimum, std::min(1, c.maximum)) << c.what;
        EXPECT_EQ(l.arrows, c.maximum > 1) << c.what;
        SetItemCount(g_army, c.id, 0);
    }
    // The restock row is one bundle at the total handed in.
    const ShopQuantityLimits r =
        ComputeShopQuantityLimits(ShopQuantityRecord{ShopQuantityBuy, ReplenishAllId, 420}, g_army, t);
    EXPECT_EQ(std::make_tuple(r.minimum, r.maximum, r.quantity, r.unitPrice, r.arrows),
              std::make_tuple(1, 1, 1, 420, false));
}

TEST_F(ShopStockTest, ASaleOffersTheCopiesNotInUseButConsumablesAll) {
    SetItemCount(g_army, Sword, 3);
    SetItemCount(g_army, Herb, 5);
    g_equippedStock = EquippedStock{};
    g_equippedStock.blocks[0].itemCount[Sword] = 2;
    g_equippedStock.blocks[1].spellCount[Herb - 1000] = 4;
    const ShopQuantityLimits sword =
        ComputeShopQuantityLimits(ShopQuantityRecord{ShopQuantitySell, Sword, 1}, g_army, t);
    EXPECT_EQ(std::make_tuple(sword.maximum, sword.stock, sword.inUse, sword.unitPrice), std::make_tuple(1, 3, 2, 50));
    const ShopQuantityLimits herb = ComputeShopQuantityLimits(ShopQuantityRecord{ShopQuantitySell, Herb, 1}, g_army, t);
    EXPECT_EQ(herb.maximum, 5);
    g_equippedStock = EquippedStock{};
}

TEST(ShopQuantityTest, AStepFollowsTheHighlightedDigitWithinTheBounds) {
    struct Case {
        i32 quantity, digit;
        bool up;
        i32 after;
    };
    const Case cases[] = {{5, 2, true, 6},     {5, 1, true, 15},    {5, 0, true, 105},
                          {115, 1, true, 120}, {120, 2, true, 120}, {110, 0, false, 10},
                          {15, 1, false, 5},   {5, 1, false, 1},    {1, 2, false, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(StepShopQuantity(c.quantity, c.digit, c.up, 1, 120), c.after) << c.quantity << " digit " << c.digit;
    }
}

std::vector<i32> g_tradeSounds;
i32 RecordTradeSound(i32 id, f32) {
    g_tradeSounds.push_back(id);
    return 1;
}
std::vector<std::pair<i32, i32>> g_counts;
void RecordCount(i32 remaining, i32 total, u8, void*) {
    g_counts.emplace_back(remaining, total);
}

class ShopDialogTest : public ShopStockTest {
protected:
    void SetUp() override {
        ShopStockTest::SetUp();
        g_tradeSounds.clear();
        g_counts.clear();
        Kivo::Framework::g_menuSePlayer = RecordTradeSound;
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        ShopStockTest::TearDown();
    }
    // A dialog as the create message leaves it, opened.
    void Prepare(ShopBuySell& d, u8 kind, i32 quantity, i32 price, i32 maximum) {
        d.kind = kind;
        d.itemId = Sword;
        d.quantity = quantity;
        d.unitPrice = price;
        d.minimum = 1;
        d.maximum = maximum;
        d.arrows = maximum > 1;
        d.step = ShopBuySell::Opened;
        d.onCount = RecordCount;
    }
    int UpdatesUntilClosed(ShopBuySell& d) {
        int n = 0;
        while (d.step != ShopBuySell::Closed && n < 50) {
            d.Update();
            ++n;
        }
        return n;
    }
};

TEST_F(ShopDialogTest, AConfirmedTotalCountsDownFifteenAFrameToItsSound) {
    struct Case {
        i32 quantity, price;
        int updates;
    };
    for (const Case c : {Case{1, 100, 7}, Case{1, 15, 1}, Case{2, 5, 1}}) {
        ShopBuySell d;
        Prepare(d, ShopQuantityBuy, c.quantity, c.price, 9);
        g_army.money = 1000;
        g_tradeSounds.clear();
        g_counts.clear();
        d.ListEvent(3);
        EXPECT_EQ(d.step, ShopBuySell::Counting);
        EXPECT_EQ(UpdatesUntilClosed(d), c.updates) << c.price;
        EXPECT_EQ(g_tradeSounds, (std::vector<i32>{29, 9})) << c.price;
        ASSERT_FALSE(g_counts.empty());
        EXPECT_EQ(g_counts.back(), std::make_pair(0, c.quantity * c.price));
        EXPECT_EQ(d.quantity, c.quantity);
    }
    // The owner sees each step of the count.
    ShopBuySell d;
    Prepare(d, ShopQuantityBuy, 1, 100, 9);
    g_army.money = 1000;
    g_counts.clear();
    d.ListEvent(3);
    d.Update();
    EXPECT_EQ(g_counts, (std::vector<std::pair<i32, i32>>{{85, 100}}));
}

TEST_F(ShopDialogTest, ARefusedOrCancelledDialogClosesWithoutCounting) {
    ShopBuySell buy;
    Prepare(buy, ShopQuantityBuy, 3, 100, 9);
    g_army.money = 250; // the total is 300
    buy.ListEvent(3);
    EXPECT_EQ(buy.step, ShopBuySell::Closed);
    EXPECT_EQ(buy.quantity, 3);
    EXPECT_EQ(buy.allowed, 0);
    ShopBuySell worthless;
    Prepare(worthless, ShopQuantitySell, 2, 0, 2);
    worthless.ListEvent(3);
    EXPECT_EQ(worthless.step, ShopBuySell::Closed);
    ShopBuySell cancelled;
    Prepare(cancelled, ShopQuantitySell, 2, 40, 2);
    cancelled.ListEvent(4);
    EXPECT_EQ(cancelled.step, ShopBuySell::Closed);
    EXPECT_EQ(cancelled.quantity, -1);
    EXPECT_TRUE(g_tradeSounds.empty());
}

TEST_F(ShopDialogTest, AButtonLeaveAndTheCloseLetGoOnlyTheDialogsOwnHelpLine) {
    namespace F = Kivo::Framework;
    F::MenuFocusOwner line;
    F::MenuFocusOwner* const before = F::GetMenuFocusObject();
    F::SetMenuFocusObject(&line);
    ShopBuySell d;
    Prepare(d, ShopQuantityBuy, 1, 10, 9);
    int other = 0;
    struct Case {
        const char* what;
        i8 hovered, leaving;
        bool ownsLine, released;
    };
    for (const Case c : {Case{"its hovered button", 0, 0, true, true},
                         Case{"a button the next one's hover already replaced", 1, 0, true, false},
                         Case{"another window's line", 1, 1, false, false}}) {
        line = F::MenuFocusOwner{};
        line.owner = c.ownsLine ? static_cast<void*>(&d) : &other;
        line.released = 0;
        d.hoveredButton = c.hovered;
        d.OnButtonLeave(c.leaving);
        EXPECT_EQ(line.released != 0, c.released) << c.what;
        EXPECT_EQ(line.owner == nullptr, c.released) << c.what;
    }
    // The close lets its own line go with no button under the pointer, and leaves another's.
    const F::WindowMsg close{F::WindowMsgId::CloseStarted, 0, 0, 0};
    for (const bool own : {true, false}) {
        line = F::MenuFocusOwner{};
        line.owner = own ? static_cast<void*>(&d) : &other;
        line.released = 0;
        d.hoveredButton = -1;
        d.Procedure(close);
        EXPECT_EQ(line.released != 0, own);
    }
    F::SetMenuFocusObject(before);
}

TEST_F(ShopDialogTest, UpAndDownMoveByTheDigitAndStopAtTheBounds) {
    ShopBuySell d;
    Prepare(d, ShopQuantityBuy, 1, 10, 25);
    d.ListEvent(9);
    EXPECT_EQ(d.quantity, 2);
    d.digit = 1;
    d.ListEvent(9);
    d.ListEvent(9);
    EXPECT_EQ(d.quantity, 22);
    d.ListEvent(9);
    EXPECT_EQ(d.quantity, 25);
    d.ListEvent(9); // at the maximum: no sound
    d.digit = 0;
    d.ListEvent(10);
    EXPECT_EQ(d.quantity, 1);
    d.ListEvent(11);
    EXPECT_EQ(d.quantity, 25);
    EXPECT_EQ(g_tradeSounds, (std::vector<i32>{1, 1, 1, 1, 1, 24}));
}

std::vector<std::string> g_hooks;
void RecordTradeHook(ShopCommon*, const ShopTradeEntry* e) {
    g_hooks.push_back(e == nullptr ? "trade none"
                                   : "trade " + std::to_string(e->id) + "x" + std::to_string(e->quantity));
}
void RecordRowHook(ShopCommon*, const ShopTradeEntry* e) {
    g_hooks.push_back("row " + std::to_string(e->id) + "x" + std::to_string(e->quantity));
}

TEST_F(ShopDialogTest, AFinishedTradeBuysOrSellsAndCallsTheOwnersHooks) {
    struct Case {
        const char* what;
        u32 mode;
        i32 quantity;
        u32 fundsAtEnd; // before the trade is carried out
        u32 funds;      // after
        u32 stock;
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {"three bought", 3, 3, 1000, 700, 8, {"trade 1x3", "row 1x3"}},
        {"the funds fell since the dialog opened", 3, 3, 250, 250, 5, {}},
        {"the dialog was cancelled", 3, -1, 1000, 1000, 5, {}},
        {"two sold", 4, 2, 1000, 1100, 3, {"trade none", "row 1x2"}},
        {"more sold than the army holds", 4, 6, 1000, 1000, 5, {}},
    };
    for (const Case& c : cases) {
        ShopCommon list;
        list.mode = c.mode;
        list.rows = {ShopListRow{Sword, 100, 5}};
        list.tradeKind = c.mode == 3 ? ShopQuantityBuy : ShopQuantitySell;
        list.tradeRow = 0;
        list.tradeStep = ShopCommon::TradeWaitDialog;
        list.tradeCallback = RecordTradeHook;
        list.rowCallback = RecordRowHook;
        SetItemCount(g_army, Sword, 5);
        g_army.money = c.fundsAtEnd;
        g_hooks.clear();
        list.FinishTrade(c.quantity, 100);
        EXPECT_EQ(g_army.money, c.funds) << c.what;
        EXPECT_EQ(GetStock(g_army.stock, Sword), c.stock) << c.what;
        EXPECT_EQ(g_hooks, c.hooks) << c.what;
        EXPECT_EQ(list.tradeStep, ShopCommon::TradeNone) << c.what;
    }
}

TEST_F(ShopDialogTest, TheListRowsFollowTheMainCategoryTheFundsAndTheStock) {
    SetTables({{Sword, 1, 0}, {Bow, 1, 0}, {7, 1, 0}, {3, 1, 0}}, {Crest});
    g_shopLimitedStock[0] = 1;
    ShopValue = 1;
    g_army.money = 150;
    std::vector<ShopListRow> rows;
    bool groups[ShopMainCategoryCount];
    FillShopRows(3, 0, t, g_army, rows, groups);
    ASSERT_EQ(rows.size(), 3u); // the sword, item 3 and item 7 of the weapons
    EXPECT_EQ(std::make_tuple(rows[0].id, rows[1].id, rows[2].id), std::make_tuple(Sword, u16(3), u16(7)));
    EXPECT_EQ(rows[0].flags, 0u);
    EXPECT_EQ(rows[1].flags, ShopRowFlags::Unaffordable | ShopRowFlags::Refused);
    EXPECT_EQ(std::vector<bool>(groups, groups + ShopMainCategoryCount),
              (std::vector<bool>{true, false, true, false, true}));
    FillShopRows(3, 4, t, g_army, rows, groups);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].limited, 1);
    // Selling lists what the army holds; every copy worn refuses the row.
    SetItemCount(g_army, Bow, 2);
    SetItemCount(g_army, Herb, 1);
    g_equippedStock = EquippedStock{};
    g_equippedStock.blocks[0].itemCount[Bow] = 2;
    FillShopRows(4, 2, t, g_army, rows, groups);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::make_tuple(rows[0].id, rows[0].owned, rows[0].sellable, rows[0].flags),
              std::make_tuple(Bow, 2, 0, ShopRowFlags::Refused | ShopRowFlags::AllInUse));
    EXPECT_EQ(std::vector<bool>(groups, groups + ShopMainCategoryCount),
              (std::vector<bool>{false, false, true, false, true}));
    g_equippedStock = EquippedStock{};
}

TEST_F(ShopDialogTest, ShowingEveryItemListsWhatIsHeldButNotSoldAndTheRowsFollowTheStoredOrder) {
    SetTables({{Sword, 1, 0}, {Bow, 1, 0}, {7, 1, 0}, {3, 1, 0}}, {Crest});
    ShopValue = 1;
    g_army.money = 5000;
    SetItemCount(g_army, Herb, 4);
    SetItemCount(g_army, Sword, 3);
    std::vector<ShopListRow> rows;
    bool groups[ShopMainCategoryCount];
    // The herb is held but not sold here: only the show-all list has it, refused with notice 35.
    FillShopRows(3, 4, t, g_army, rows, groups);
    for (const ShopListRow& r : rows) {
        EXPECT_NE(r.id, Herb);
    }
    FillShopRows(3, 4, t, g_army, rows, groups, true);
    const auto herb = std::find_if(rows.begin(), rows.end(), [](const ShopListRow& r) { return r.id == Herb; });
    ASSERT_NE(herb, rows.end());
    EXPECT_EQ(herb->flags, ShopRowFlags::NotSold | ShopRowFlags::Refused);
    EXPECT_EQ(herb->owned, 4);
    EXPECT_EQ(ShopRowRefusalNotice(3, *herb, nullptr), 35);
    // "Fewest held first" carried to the top of the item criteria puts the held sword last.
    auto& orders = GetProgressRecord().work.orders;
    int n = 0;
    u8* order = GetSortCriteriaOrder(orders, 2, &n);
    const std::vector<u8> saved(order, order + n);
    for (int i = 0; i < n; ++i) {
        order[i] = static_cast<u8>(i);
    }
    MoveSortCriterion(orders, 2, 5, 0);
    FillShopRows(3, 0, t, g_army, rows, groups);
    std::copy(saved.begin(), saved.end(), order);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::make_tuple(rows[0].id, rows[1].id, rows[2].id), std::make_tuple(u16(3), u16(7), Sword));
}

class ShopCounterTest : public kivo_test::GameDataTest {};

TEST_F(ShopCounterTest, ATrackedTradeRaisesItsCounterUnlessItWouldReach256) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(BuyCounterFirstRow + 2, kivo::tools::byteVariable(100));
    vars.setVariable(SellCounterFirstRow + 3, kivo::tools::byteVariable(101));
    kivo_test::LoadVariableTables(vars);
    kivo::tools::MenuDataWriter w;
    SubTableWriter& rows = w.table(ShopTrackingWord, 8);
    rows.ensureRows(2);
    rows.setU16(0, 0, 4), rows.setU16(0, 4, 2), rows.setU16(0, 6, 3); // the herb: buy 2, sell 3
    rows.setU16(1, 0, 7);                                             // tracked, but no counter
    Bytes file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    const FlagStore store = GameFlagWorkStore();
    struct Case {
        bool buy;
        u32 id;
        i32 quantity;
        int before, after;
    };
    const Case cases[] = {
        {true, 4, 3, 254, 254},   // 257 would pass the byte: left alone
        {true, 4, 1, 254, 255},
        {true, 4, 2, 10, 12},
        {false, 4, 5, 250, 255},
        {false, 4, 6, 250, 250},
        {true, 7, 1, 10, 10},     // a row without a counter counts nothing
        {true, 1, 1, 10, 10},     // an untracked item
    };
    for (const Case& c : cases) {
        const int row = c.buy ? BuyCounterFirstRow + 2 : SellCounterFirstRow + 3;
        SetVariable(store, row, c.before);
        const ShopTradeEntry entry{c.id, c.quantity};
        if (c.buy) {
            BuyCountTracker(nullptr, &entry);
        } else {
            SellCountTracker(nullptr, &entry);
        }
        EXPECT_EQ(GetVariable(store, row), c.after) << (c.buy ? "buy " : "sell ") << c.id << " x" << c.quantity;
    }
    SetVariable(store, BuyCounterFirstRow + 2, 0);
    SetVariable(store, SellCounterFirstRow + 3, 0);
    MenuDataManager::Release();
}

TEST(ShopPopMenuTest, TheShowAllToggleIsOfferedOnlyWhenBuyingOutsideAbilitiesAndConsumables) {
    struct Case {
        u32 mode;
        i32 group;
        bool showAll;
        std::vector<std::pair<u16, u8>> want; // value, enabled
    };
    const Case cases[] = {
        {3, 0, false, {{485, 1}, {486, 0}, {270, 1}}},
        {3, 2, true, {{485, 0}, {486, 1}, {270, 1}}},
        {3, 3, false, {{270, 1}}},
        {3, 4, true, {{270, 1}}},
        {4, 0, false, {{270, 1}}},
    };
    for (const Case& c : cases) {
        Kivo::Framework::ContextMenuInfo items[3];
        const int n = BuildShopPopMenuItems(c.mode, c.group, c.showAll, items);
        std::vector<std::pair<u16, u8>> got;
        for (int i = 0; i < n; ++i) {
            got.emplace_back(items[i].value, items[i].enabled);
        }
        EXPECT_EQ(got, c.want) << "mode " << c.mode << " group " << c.group;
    }
}

TEST_F(ShopDialogTest, ARefusedRowTakesNoInputUntilItsNoticeIsPutAway) {
    ShopCommon list;
    list.rows.push_back(ShopListRow{Bow, 0, 2, 0, ShopRowFlags::NotSold | ShopRowFlags::Refused});
    list.rows.push_back(ShopListRow{Sword, 10, 0});
    list.state = ShopCommon::Active;
    Kivo::Framework::MenuInputState in;
    in.trigger = Kivo::Framework::MenuButton::Decide;
    list.TakeInput(in);
    EXPECT_EQ(list.state, ShopCommon::Refusing);
    // While refused, the cursor does not move and an update alone changes nothing.
    Kivo::Framework::MenuInputState down;
    down.trigger = Kivo::Framework::MenuButton::Down;
    list.TakeInput(down);
    list.WaitForNotice();
    EXPECT_EQ(std::make_tuple(list.state, list.Cursor()), std::make_tuple(u8(ShopCommon::Refusing), 0));
    // A press puts the notice away; with no message window shown the list takes the input again.
    list.TakeInput(in);
    EXPECT_EQ(list.state, ShopCommon::Refusing);
    list.WaitForNotice();
    EXPECT_EQ(list.state, ShopCommon::Active);
    EXPECT_EQ(list.tradeStep, ShopCommon::TradeNone);
}

TEST_F(ShopDialogTest, AfterAPurchaseTheCursorReturnsToTheBoughtItemAndStaysOnTheList) {
    ShopCommon list;
    for (u16 id = 1; id <= 12; ++id) {
        list.rows.push_back(ShopListRow{id, 10, 1});
    }
    struct Case {
        u32 id;
        i32 top, cursor;
        i32 wantTop, wantCursor;
    };
    const Case cases[] = {
        {9, 3, 5, 3, 8},     // in view: the scroll position stays
        {12, 0, 2, 4, 11},   // below the view: it scrolls just far enough
        {99, 10, 20, 4, 11}, // gone: the saved cursor, within the list
    };
    for (const Case& c : cases) {
        list.SyncCursor(c.id, c.top, c.cursor);
        EXPECT_EQ(list.Top(), c.wantTop) << c.id;
        EXPECT_EQ(list.Cursor(), c.wantCursor) << c.id;
    }
}

TEST_F(ShopDialogTest, AnInactiveListTakesItsBarAndTheBarsPlateWithIt) {
    namespace F = Kivo::Framework;
    ShopCommon list;
    const MainCategoryOpenInfo info{list.barItems, u16(ShopMainCategoryCount), u16(ShopMainCategoryCount), 0, 0};
    list.bar = CreateMenuMainCategory(&info);
    ASSERT_NE(list.bar, nullptr);
    list.bar->SetItemRect(0, {100, 100, 50, 50});
    list.bar->SetBodyRect({100, 100, 50, 250});
    list.bar->Setup(info, true, true);
    for (const bool on : {false, true, false}) {
        list.SetListActive(on);
        EXPECT_EQ((list.flags & F::MenuWindowFlags::Active) != 0, on);
        EXPECT_EQ((list.bar->flags & F::MenuWindowFlags::Active) != 0, on);
        EXPECT_EQ((list.bar->plates[0]->flags & F::MenuWindowFlags::Active) != 0, on);
        // An inactive bar is not hit, so the pointer cannot choose a category under it.
        EXPECT_EQ(list.bar->HitTest(120, 120), on);
        EXPECT_EQ(list.CategoryAtPointer(120, 120), on ? 0 : -1);
    }
    F::MenuWindow::Destroy(list.bar);
    list.bar = nullptr;
}

TEST_F(ShopStockTest, TheQuantityWindowsIconIsTheItemsPartOrForTheRestockRowAndAbilitiesAnImage) {
    kivo::tools::GameDataWriter w;
    SubTableWriter& items = w.table(13, 152);
    items.ensureRows(8);
    items.setU16(Sword, ItemField::iconNumber, 12);
    items.setU8(Sword, ItemField::iconVariant, 3);
    SubTableWriter& abilities = w.table(15, 64);
    abilities.ensureRows(8);
    abilities.setU8(5, 2, 34);
    LoadGameData(w);
    const ShopQuantityIcon restock = ChooseShopQuantityIcon(ReplenishAllId);
    EXPECT_TRUE(restock.onImage);
    EXPECT_STREQ(restock.name, "item_icon_0999_00");
    const ShopQuantityIcon sword = ChooseShopQuantityIcon(Sword);
    EXPECT_FALSE(sword.onImage);
    EXPECT_STREQ(sword.name, "item_icon_0012_03");
    // An ability of category 34 whose action has no icon shows an empty image, not the part.
    const ShopQuantityIcon ability = ChooseShopQuantityIcon(1005);
    EXPECT_TRUE(ability.onImage);
    EXPECT_EQ(ability.name, nullptr);
}

// The resident dialog between its opener and closer: input mode 71, one dimming level under it,
// its own pop menu; while that pop menu is open the dialog takes no input.
TEST_F(ShopDialogTest, TheOpenDialogHoldsItsInputModeDimmingAndPopMenuUntilItsClose) {
    namespace F = Kivo::Framework;
    kivo::test::RegisteredPool pool{1u << 22, "shop quantity dialog test"};
    auto& area = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU];
    ks::memory::MemoryPool* savedPool = area.pool;
    area.pool = pool.get();
    F::InitMenuSystem();
    InputModeStack::Clear();
    SetItemCount(g_army, Sword, 3);
    g_army.money = 1000;

    ShopBuySell* w = OpenShopQuantityDialog(ShopQuantitySell, Sword, true, 1, false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_shopQuantityDialog, w);
    EXPECT_EQ(InputModeStack::Top(), 71);
    EXPECT_EQ(InputModeStack::Count(), 1);
    ASSERT_NE(w->ownPop, nullptr);
    if (w->step != ShopBuySell::Opened) {
        F::UpdateMenuLayer(0, false, false);
    }
    ASSERT_EQ(w->step, ShopBuySell::Opened);
    ASSERT_NE(MenuFilter::Get(), nullptr);
    EXPECT_EQ(MenuFilter::Get()->levelCount, 1);
    EXPECT_EQ(MenuFilter::Get()->levels[0].priority, ShopBuySell::Priority + 1);
    EXPECT_EQ(F::g_menuSystem.modal.top, w);

    F::MenuInputState& in = *F::GetMenuInputState();
    const F::MenuInputState saved = in;
    in = F::MenuInputState{};
    in.trigger = F::MenuButton::Cancel;
    w->ownPop->state = F::MenuContextMenu::Active;
    w->TakeInput(in);
    EXPECT_EQ(w->step, ShopBuySell::Opened);
    w->ownPop->state = F::MenuContextMenu::Closed;
    w->TakeInput(in);
    EXPECT_EQ(w->step, ShopBuySell::Closed);
    EXPECT_EQ(w->quantity, -1);
    in = saved;

    CloseShopQuantityDialog();
    EXPECT_EQ(g_shopQuantityDialog, nullptr);
    EXPECT_EQ(InputModeStack::Count(), 0);
    EXPECT_EQ(MenuFilter::Get(), nullptr);
    EXPECT_EQ(F::g_menuSystem.modal.count, 0);
    // A second close finds no dialog and pops nothing of another window's.
    InputModeStack::Push(60);
    CloseShopQuantityDialog();
    EXPECT_EQ(InputModeStack::Top(), 60);
    InputModeStack::Clear();
    // Torn down without its close, it still leaves no input mode, dimming or resident behind.
    ShopBuySell* torn = OpenShopQuantityDialog(ShopQuantitySell, Sword, true, 1, false);
    ASSERT_NE(torn, nullptr);
    if (torn->step != ShopBuySell::Opened) {
        F::UpdateMenuLayer(0, false, false);
    }
    ASSERT_NE(MenuFilter::Get(), nullptr);
    F::MenuWindow::Destroy(torn);
    for (int i = 0; i < 4; ++i) {
        F::UpdateMenuLayer(0, false, false);
    }
    EXPECT_EQ(g_shopQuantityDialog, nullptr);
    EXPECT_EQ(InputModeStack::Count(), 0);
    EXPECT_EQ(MenuFilter::Get(), nullptr);

    for (int i = 0; i < 4; ++i) {
        F::UpdateMenuLayer(0, false, false);
    }
    F::ShutdownMenuSystem();
    area.pool = savedPool;
}

// The rows' list table: a refill counts the rows and keeps the view; once the list has closed
// it counts no more than 300 of them, and the next refill counts them all again.
TEST_F(ShopDialogTest, TheListTableCountsTheRowsAndAClosedListAtMost300) {
    namespace F = Kivo::Framework;
    SetItemCount(g_army, Sword, 3);
    SetItemCount(g_army, 7, 2);
    ShopCommon list;
    list.StartCategory(-1, 4, false);
    EXPECT_EQ(list.listTable.itemCount, 2);
    struct Case {
        size_t rows;
        i16 counted;
    };
    for (const Case c : {Case{2, 2}, Case{300, 300}, Case{301, 300}, Case{1846, 300}}) {
        list.rows.resize(c.rows, ShopListRow{Sword, 10, 1});
        list.SetListCount(static_cast<i32>(c.rows));
        list.SetView(0, 1);
        F::WindowMsg closed;
        closed.id = F::WindowMsgId::CloseFinished;
        (void)list.Procedure(closed);
        EXPECT_EQ(list.listTable.itemCount, c.counted) << c.rows;
        // The closed list keeps its view.
        EXPECT_EQ(std::make_tuple(list.Top(), list.Cursor()), std::make_tuple(0, 1)) << c.rows;
    }
    list.rows.clear();
    list.StartCategory(-1, 4, true);
    EXPECT_EQ(list.listTable.itemCount, 2);
    EXPECT_EQ(list.Cursor(), 1);
}

TEST_F(ShopDialogTest, ThePointersListStartsOnNoRowAndAPadDecideWithoutOneIsIgnored) {
    namespace F = Kivo::Framework;
    F::MenuInputState& in = *F::GetMenuInputState();
    const F::MenuInputState saved = in;
    SetItemCount(g_army, Sword, 3);
    SetItemCount(g_army, 7, 2); // two weapons for sale
    ShopCommon list;
    list.state = ShopCommon::Active;
    struct Case {
        u16 source;
        i32 cursor;
    };
    for (const Case c : {Case{F::InputSourcePointer, -1}, Case{F::InputSourcePad, 0}, Case{F::InputSourceKeyboard, 0}}) {
        in.source = c.source;
        list.StartCategory(-1, 4, false);
        ASSERT_EQ(list.rows.size(), 2u) << c.source;
        EXPECT_EQ(list.Cursor(), c.cursor) << c.source;
        EXPECT_EQ(list.CurrentRow() == nullptr, c.cursor < 0) << c.source;
    }
    // Kept through a refill, the pointer's missing cursor stays missing; a pad's cursor past
    // the end lands on the last row.
    in.source = F::InputSourcePointer;
    list.StartCategory(-1, 4, false);
    list.StartCategory(-1, 4, true);
    EXPECT_EQ(list.Cursor(), -1);
    in.source = F::InputSourcePad;
    list.SetView(list.Top(), 7);
    list.StartCategory(-1, 4, true);
    EXPECT_EQ(list.Cursor(), 1);
    // A pad decide on no row neither starts a trade nor waits for a notice; a direction gives
    // the first row.
    list.SetView(list.Top(), -1);
    in.trigger = F::MenuButton::Decide;
    list.TakeInput(in);
    EXPECT_EQ(list.state, ShopCommon::Active);
    EXPECT_EQ(list.tradeStep, ShopCommon::TradeNone);
    in.trigger = F::MenuButton::Down;
    list.TakeInput(in);
    EXPECT_EQ(list.Cursor(), 0);
    // Without a layout no row lies under the pointer, and the frame is not there to hit: the
    // pointer's cancel is outside the list and leaves it.
    EXPECT_EQ(list.RowAtPointer(500, 430), -1);
    EXPECT_FALSE(list.HitTestList(500, 430));
    in.source = F::InputSourcePointer;
    in.trigger = 0;
    in.pointer.trigger = F::PointerButton::Right;
    list.TakeInput(in);
    EXPECT_EQ(list.state, ShopCommon::Finished);
    EXPECT_FALSE(list.PopMenuOpen());
    in = saved;
}

TEST(ShopGuideTest, TheGuidesPanesFollowItsTextsAndNumber) {
    struct Pane {
        bool drawn;
        i32 text;
    };
    struct Case {
        const char* what;
        u8 listKind;
        i32 textA, textC, number, textB;
        Pane a, b, c;
        i32 empty;
    };
    // Each case starts from a guide whose three panes show 1, 2 and 3 and an empty line 4.
    const Case cases[] = {
        {"buying and selling", 0, 8072, 8406, 5, 8074, {true, 8072}, {true, 8074}, {true, 8406}, 4},
        {"no third text hides it and the second", 0, 8016, -1, 5, 8074, {true, 8016}, {false, 2}, {false, 3}, 4},
        {"no second text", 0, 8161, 8406, 5, 0, {true, 8161}, {false, 2}, {true, 8406}, 4},
        {"a negative number keeps the second text undrawn", 0, 8072, 8406, -1, 8074, {true, 8072}, {false, 8074},
         {true, 8406}, 4},
        {"an empty list names only its line", 1, 8072, 8406, 5, 8074, {true, 1}, {true, 2}, {true, 3}, 8406},
        {"list kind 2 changes nothing", 2, 8072, 8406, 5, 8074, {true, 1}, {true, 2}, {true, 3}, 4},
    };
    for (const Case& c : cases) {
        ShopGuideLook look;
        look.a = {true, false, 1};
        look.b = {true, false, 2};
        look.c = {true, false, 3};
        look.empty = {true, false, 4};
        ApplyShopButtonGuide(look, c.listKind, c.textA, c.textC, c.number, c.textB);
        EXPECT_EQ(std::make_tuple(look.a.Drawn(), look.a.text), std::make_tuple(c.a.drawn, c.a.text)) << c.what;
        EXPECT_EQ(std::make_tuple(look.b.Drawn(), look.b.text), std::make_tuple(c.b.drawn, c.b.text)) << c.what;
        EXPECT_EQ(std::make_tuple(look.c.Drawn(), look.c.text), std::make_tuple(c.c.drawn, c.c.text)) << c.what;
        EXPECT_EQ(look.empty.text, c.empty) << c.what;
    }
    // The negative number only marks the pane: it is still the visible one of the two.
    ShopGuideLook look;
    ApplyShopButtonGuide(look, 0, 8072, 8406, -1, 8074);
    EXPECT_TRUE(look.b.visible);
    EXPECT_TRUE(look.b.flag3);
}

TEST_F(ShopStockTest, TheGuideCountsWhatIsCarriedOnlyForConsumables) {
    const auto rows = [](std::initializer_list<u16> ids) {
        std::vector<ShopListRow> out;
        for (u16 id : ids) {
            out.push_back(ShopListRow{id});
        }
        return out;
    };
    struct Case {
        const char* what;
        i32 kind, id;
        std::vector<ShopListRow> rows;
        i32 count;
        bool carried;
    };
    const Case cases[] = {
        {"a consumable category", 0, 33, {}, 0, true},
        {"another category", 0, 34, rows({Herb}), 1, false},
        {"a whole group of consumables", 4, 255, rows({Herb, 1040}), 2, true},
        {"a whole group with a sword", 4, 255, rows({Herb, Sword}), 2, false},
        {"only the first rows count", 4, 255, rows({Herb, Sword}), 1, true},
        {"a group entry of another kind", 3, 255, rows({Herb}), 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShopGuideCountsCarried(c.kind, c.id, c.rows, c.count), c.carried) << c.what;
    }
}

TEST(ShopRefusalTest, ARefusedRowNamesTheShopkeepersNotice) {
    using namespace ShopRowFlags;
    struct Case {
        u32 mode, flags;
        i32 notice, text;
    };
    const Case cases[] = {
        {3, 0, -1, -1},
        {3, Refused | Unaffordable, 0, -1},
        {3, Refused | Full, 1, -1},
        {3, Refused | Full | SingleHeld, 27, -1},
        {4, Refused | AllInUse, 4, -1},
        {4, Refused, -1, 5097},
        {4, AllInUse, -1, -1}, // not refused
    };
    for (const Case& c : cases) {
        ShopListRow row;
        row.flags = c.flags;
        i32 text = 0;
        EXPECT_EQ(ShopRowRefusalNotice(c.mode, row, &text), c.notice) << c.mode << " 0x" << std::hex << c.flags;
        EXPECT_EQ(text, c.text) << c.mode << " 0x" << std::hex << c.flags;
    }
}

std::vector<i32> g_sounds;
i32 RecordSound(i32 id, f32) {
    g_sounds.push_back(id);
    return 1;
}

class ShopWindowTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        g_sounds.clear();
        Kivo::Framework::g_menuSePlayer = RecordSound;
    }
    void TearDown() override {
        Kivo::Framework::g_menuSePlayer = Kivo::Framework::DefaultMenuSe;
        GameDataTest::TearDown();
    }
};

TEST_F(ShopWindowTest, ThePriceMovesFifteenAFrameAndFinishesWithItsSound) {
    struct Case {
        i32 price;
        bool pay;
        u32 funds;
        int updates; // until finished
        u32 after;
    };
    const Case cases[] = {
        {14, true, 100, 1, 86}, {30, true, 100, 3, 70}, {30, true, 20, 3, 0}, {45, false, 99999990, 4, 99999999}};
    for (const Case& c : cases) {
        ShopPriceWindow w;
        g_army.money = c.funds;
        g_sounds.clear();
        w.amount = c.price;
        if (c.pay) {
            w.StartPay();
        } else {
            w.StartReceive();
        }
        int n = 0;
        while (w.finished == 0 && n < 10) {
            w.Step1(false);
            ++n;
        }
        EXPECT_EQ(n, c.updates) << c.price;
        EXPECT_EQ(g_army.money, c.after) << c.price;
        EXPECT_EQ(g_sounds, (std::vector<i32>{29, 9})) << c.price;
    }
    // A press moves the rest at once.
    ShopPriceWindow w;
    g_army.money = 1000;
    w.amount = 600;
    w.StartPay();
    w.Step1(false);
    w.Step1(true);
    EXPECT_EQ(w.finished, 1);
    EXPECT_EQ(g_army.money, 400u);
}

ShopMenu* g_previewOwner = nullptr;
std::vector<std::pair<i32, i32>> g_previews;
void RecordPreview(i32 remaining, i32 total, ShopMenu* owner) {
    g_previewOwner = owner;
    g_previews.emplace_back(remaining, total);
}

TEST_F(ShopWindowTest, TheOldCoinsCountDownToTheirFinish) {
    ShopSellOldCoinsWindow w;
    w.preview = RecordPreview;
    w.total = w.remaining = 40;
    w.state = 1;
    g_previews.clear();
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    (void)w.Procedure(update);
    EXPECT_EQ(w.remaining, 25);
    (void)w.Procedure(update); // 10 left: 15 or less becomes 0 and the count finishes
    EXPECT_EQ(w.state, 2);
    EXPECT_EQ(w.remaining, 0);
    EXPECT_EQ(g_previews, (std::vector<std::pair<i32, i32>>{{25, 40}, {0, 40}, {0, 40}}));
    EXPECT_EQ(g_sounds, (std::vector<i32>{9}));
}

} // namespace

// --- blending and hiring ---

TEST_F(ShopStockTest, ABlendUsesUpEachMaterialsAmountPerProductSoTheShortfallBoughtIsWhatIsUsed) {
    // Item 7 takes two swords and a bow: q = 2 and q = 1.
    struct Case {
        const char* what;
        i32 swords, bows, n;
        i32 boughtSwords, boughtBows;
    };
    const Case cases[] = {
        {"partly in stock", 3, 1, 3, 3, 2},
        {"all in stock", 6, 3, 3, 0, 0},
        {"none in stock", 0, 0, 1, 2, 1},
    };
    for (const Case& c : cases) {
        SetTables({{Sword, 1, 0}, {Bow, 1, 0}}, {});
        SetItemCount(g_army, Sword, c.swords);
        SetItemCount(g_army, Bow, c.bows);
        SetItemCount(g_army, 7, 0);
        g_equippedStock = EquippedStock{};
        g_army.money = 100000;
        const u32 cost = static_cast<u32>(c.boughtSwords * 100 + c.boughtBows * 200);
        const BlendReport r = CarryOutBlend(t, g_army, g_gameProgress, 7, c.n, -1, -1);
        EXPECT_EQ(r.bought[0], c.boughtSwords) << c.what;
        EXPECT_EQ(r.bought[1], c.boughtBows) << c.what;
        EXPECT_EQ(r.used[0], c.n * 2) << c.what;
        EXPECT_EQ(r.used[1], c.n) << c.what;
        EXPECT_EQ(GetStock(g_army.stock, Sword), static_cast<u32>(c.swords + c.boughtSwords - c.n * 2)) << c.what;
        EXPECT_EQ(GetStock(g_army.stock, Bow), static_cast<u32>(c.bows + c.boughtBows - c.n)) << c.what;
        EXPECT_EQ(GetStock(g_army.stock, 7), static_cast<u32>(c.n)) << c.what;
        EXPECT_EQ(g_army.money, 100000u - cost) << c.what;
    }
}

TEST_F(ShopStockTest, ABlendIntoEveryHolderPutsTheProductBackInEachHoldersSlot) {
    // Item 4 is a sword and a herb; units 2 and 5 wear a sword, in slots 0 and 3.
    SetTables({{Herb, 1, 0}}, {});
    ARMY::Reset(g_army);
    g_equippedStock = EquippedStock{};
    const u8 slots[2] = {0, 3};
    const u32 holders[2] = {2, 5};
    for (u32 k = 0; k < 2; ++k) {
        g_army.roster[holders[k]].inUse = 1;
        g_army.roster[holders[k]].param.rosterIndex = static_cast<i8>(holders[k]);
        g_army.roster[holders[k]].param.equipment.itemIds[slots[k]] = Sword;
        g_equippedStock.blocks[0].itemCount[Sword]++;
    }
    g_army.roster[7].inUse = 1; // wears nothing
    SetItemCount(g_army, Sword, 2);
    SetItemCount(g_army, Herb, 0);
    g_army.money = 1000;
    EquipmentHolder found[ArmyRosterSlots];
    ASSERT_EQ(CollectEquipmentHolders(g_army, Sword, found), 2u);
    EXPECT_EQ(found[1].rosterIndex, 5);
    EXPECT_EQ(found[1].slot, 3);

    const BlendReport r = CarryOutBlend(t, g_army, g_gameProgress, 4, 2, BlendEveryHolder, Sword);
    EXPECT_EQ(r.holders, 2u);
    EXPECT_EQ(r.bought[0], 0);  // the worn swords are not bought
    EXPECT_EQ(r.bought[1], 2);
    for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(g_army.roster[holders[k]].param.equipment.itemIds[slots[k]], 4) << holders[k];
    }
    EXPECT_EQ(GetStock(g_army.stock, Sword), 0u);
    EXPECT_EQ(GetStock(g_army.stock, 4), 2u);
    g_equippedStock = EquippedStock{};
}

TEST_F(ShopStockTest, TheBlendSelectWindowOffersItsChoicesByTheBlendRules) {
    struct Case {
        const char* what;
        u16 id;
        i32 swords, swordsWorn, herbs;
        std::vector<i32> choices;
        std::vector<u8> enabled;
        i32 equipState;
    };
    const Case cases[] = {
        // A consumable has no blend into equipment: three choices.
        {"a consumable", 1004, 0, 0, 2, {0, 2, 3}, {1, 0, 1}, 0},
        {"a unit wears the sword", 4, 2, 1, 1, {0, 1, 2, 3}, {1, 1, 0, 1}, 0},
        {"nobody wears the sword", 4, 1, 0, 1, {0, 1, 2, 3}, {1, 0, 0, 1}, 3},
        {"two equipment materials", 7, 4, 0, 0, {0, 1, 2, 3}, {0, 0, 0, 1}, 6},
    };
    for (const Case& c : cases) {
        SetTables({}, {});
        SetItemCount(g_army, Sword, c.swords);
        SetItemCount(g_army, Herb, c.herbs);
        SetItemCount(g_army, Bow, 0);
        g_equippedStock = EquippedStock{};
        g_equippedStock.blocks[0].itemCount[Sword] = static_cast<u16>(c.swordsWorn);
        g_army.money = 0;
        BlendSelectChoice out[4];
        i32 state = -1;
        const u32 n = BuildBlendSelectChoices(t, g_army, c.id, out, &state);
        std::vector<i32> choices;
        std::vector<u8> enabled;
        for (u32 k = 0; k < n; ++k) {
            choices.push_back(out[k].choice);
            enabled.push_back(out[k].enabled);
            EXPECT_EQ(out[k].textId, 7491 + out[k].choice) << c.what;
        }
        EXPECT_EQ(choices, c.choices) << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(state, c.equipState) << c.what;
    }
    g_equippedStock = EquippedStock{};
    // What a refused choice explains.
    const struct {
        i32 choice, state, text;
    } refusals[] = {{0, 0, 5109}, {1, 2, 5110}, {1, 3, 5110}, {1, 4, 5127}, {1, 5, 5112},
                    {1, 6, 5111}, {1, 1, 0},    {2, 0, 5113}, {3, 0, 0}};
    for (const auto& r : refusals) {
        EXPECT_EQ(BlendRefusalText(r.choice, r.state), r.text) << r.choice << " " << r.state;
    }
}

TEST_F(ShopStockTest, TheBlendQuantityWindowStopsAtTheStockThenTheMaximumAndFixesAUnitsCount) {
    // Item 7 takes two swords and a bow; both are sold (100 and 200).
    SetTables({{Sword, 1, 0}, {Bow, 1, 0}}, {});
    g_equippedStock = EquippedStock{};
    SetItemCount(g_army, Sword, 4);
    SetItemCount(g_army, Bow, 1);
    SetItemCount(g_army, 7, 0);
    g_army.money = 800; // a second blend costs 200, a third 400 more
    struct Case {
        const char* what;
        i32 first, unit;
        i32 minimum, maximum, stockLimit;
        bool arrows;
    };
    const Case cases[] = {
        {"no unit", 1, -1, 1, 3, 1, true},
        {"every holder: the holders' count", 2, 1000, 2, 2, 2, false},
        {"one unit: one", 1, 4, 1, 1, 1, false},
        {"a minimum above the maximum comes down", 5, -1, 3, 3, 1, true},
    };
    for (const Case& c : cases) {
        const BlendInputLimits l = ComputeBlendInputLimits(t, g_army, 7, c.first, c.unit, -1);
        EXPECT_EQ(l.minimum, c.minimum) << c.what;
        EXPECT_EQ(l.maximum, c.maximum) << c.what;
        EXPECT_EQ(l.stockLimit, c.stockLimit) << c.what;
        EXPECT_EQ(l.quantity, c.minimum) << c.what;
        EXPECT_EQ(l.arrows, c.arrows) << c.what;
    }
    // The stock of the result bounds the maximum to 999 in all.
    SetItemCount(g_army, 7, 998);
    EXPECT_EQ(ComputeBlendInputLimits(t, g_army, 7, 1, -1, -1).maximum, 1);
    EXPECT_FALSE(ComputeBlendInputLimits(t, g_army, 7, 1, -1, -1).arrows);
    SetItemCount(g_army, 7, 0);

    // To maximum stops first at what the stock alone makes, then at the maximum; to minimum.
    ShopBlendInput w;
    const BlendInputLimits l = ComputeBlendInputLimits(t, g_army, 7, 1, -1, -1);
    w.record.result = 7;
    w.minimum = l.minimum;
    w.maximum = l.maximum;
    w.stockLimit = 2;
    w.quantity = 1;
    w.arrows = 1;
    w.ListEvent(11);
    EXPECT_EQ(w.quantity, 2);
    w.ListEvent(11);
    EXPECT_EQ(w.quantity, 3);
    w.ListEvent(12);
    EXPECT_EQ(w.quantity, 1);
    w.ListEvent(4);
    EXPECT_EQ(w.quantity, -1);
    EXPECT_EQ(w.step, ShopBlendInput::Done);
}

TEST_F(ShopStockTest, TheBlendCostLeavesOutWhatTheShopDoesNotSellAndTheUnitsOwnMaterial) {
    g_equippedStock = EquippedStock{};
    SetItemCount(g_army, Sword, 1);
    SetItemCount(g_army, Bow, 0);
    struct Case {
        const char* what;
        bool bowSold;
        i32 n, unitMaterial;
        i64 cost;
    };
    const Case cases[] = {
        {"both sold", true, 2, -1, 3 * 100 + 2 * 200},
        {"the bow not sold", false, 2, -1, 3 * 100},
        {"the unit wears the swords", true, 2, Sword, 2 * 200},
        {"a quantity of 0", true, 0, -1, 0},
    };
    for (const Case& c : cases) {
        if (c.bowSold) {
            SetTables({{Sword, 1, 0}, {Bow, 1, 0}}, {});
        } else {
            SetTables({{Sword, 1, 0}}, {});
        }
        EXPECT_EQ(GetBlendCost(t, g_army, 7, c.n, c.unitMaterial), c.cost) << c.what;
    }
    // What the stock alone makes: the fewest of free copies over the amount.
    SetItemCount(g_army, Sword, 5);
    SetItemCount(g_army, Bow, 3);
    EXPECT_EQ(GetStockBlendCount(g_army, 7), 2);
    EXPECT_EQ(GetStockBlendCount(g_army, 3), 999); // no recipe
}

// A chain of recipes: item k is made of two of item k + 1 and a herb; each item's recipe opens
// while item 1 is held.
class RecipeTreeTest : public kivo_test::GameDataTest {
protected:
    static constexpr u16 Last = 14, Herb = 1003;
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& items = w.table(13, 152);
        items.ensureRows(Last + 1);
        for (u16 k = 1; k <= Last; ++k) {
            items.setU8(k, 2, 1);
            items.setU16(k, 120, 1);
            if (k < Last) {
                items.setU16(k, 122, static_cast<u16>(k + 1));
                items.setU16(k, 124, static_cast<u16>(k + 1));
                items.setU16(k, 126, Herb);
            }
        }
        SubTableWriter& abilities = w.table(15, 64);
        abilities.ensureRows(4);
        abilities.setU8(3, 2, 35);
        LoadGameData(w);
        ARMY::Reset(g_army);
        g_equippedStock = EquippedStock{};
        SetItemCount(g_army, 1, 1);
    }
    void TearDown() override {
        ARMY::Reset(g_army);
        GameDataTest::TearDown();
    }
};

TEST_F(RecipeTreeTest, TheRootsHeaderIsNotSelectableAndTheTreeStopsAtElevenLevels) {
    ShopBlendItemInfo tree;
    tree.SetRoot(2);
    EXPECT_EQ(tree.rowCursor, 1) << "the cursor starts on the first drillable ingredient";
    EXPECT_EQ(tree.selectable[0], 0);
    EXPECT_EQ(tree.selectable[2], 0) << "the herb's own recipe never opens";
    EXPECT_EQ(tree.rows[0].required, 2);
    EXPECT_EQ(tree.rows[0].shortfall, 2);
    EXPECT_EQ(tree.DecideRow(1), 0u);
    EXPECT_EQ(tree.depth, 2);
    EXPECT_EQ(tree.rowCursor, 0) << "below the root the header is the first row";
    EXPECT_EQ(tree.CurrentItem(), 3);
    for (i32 i = 0; i < 12; ++i) {
        tree.rowCursor = 1;
        (void)tree.DecideRow(1);
    }
    EXPECT_EQ(tree.depth, ShopBlendItemInfo::MaxLevels);
    EXPECT_EQ(tree.CurrentItem(), 12);
    EXPECT_FALSE(tree.DrillDown(13, 2, 2));
    EXPECT_EQ(tree.depth, ShopBlendItemInfo::MaxLevels);
}

TEST_F(RecipeTreeTest, BackStepsUpALevelAndAtTheRootCloses) {
    ShopBlendItemInfo tree;
    tree.SetRoot(2);
    (void)tree.DecideRow(1);
    tree.rowCursor = 1;
    (void)tree.DecideRow(1);
    ASSERT_EQ(tree.depth, 3);
    // The shoulders walk the breadcrumb within the depth.
    tree.open = 1;
    Kivo::Framework::MenuInputState in;
    in.trigger = 0x40;
    tree.TakeInput(in);
    EXPECT_EQ(tree.breadcrumb, 1);
    tree.TakeInput(in);
    tree.TakeInput(in);
    EXPECT_EQ(tree.breadcrumb, 0) << "not above the root";
    in.trigger = 0x80;
    for (i32 i = 0; i < 4; ++i) {
        tree.TakeInput(in);
    }
    EXPECT_EQ(tree.breadcrumb, 2) << "not below the deepest level";
    EXPECT_EQ(tree.depth, 3);
    tree.open = 0;
    tree.Back(false);
    EXPECT_EQ(tree.breadcrumb, 1);
    EXPECT_EQ(tree.closed, 0);
    tree.Back(false);
    tree.Back(false);
    EXPECT_EQ(tree.closed, 1);
    ShopBlendItemInfo forced;
    forced.SetRoot(2);
    (void)forced.DecideRow(1);
    forced.Back(true);
    EXPECT_EQ(forced.closed, 1) << "forced closes from any level";

    // The blend sequence's back button in the tree steps it back one level.
    ShopMenu shop;
    ItemBlendSequence seq(&shop);
    ShopBlendItemInfo walked;
    walked.SetRoot(2);
    (void)walked.DecideRow(1);
    g_shopBlendItemInfo = &walked;
    seq.state = ItemBlendSequence::RecipeView;
    seq.OnSystemButton();
    g_shopBlendItemInfo = nullptr;
    EXPECT_EQ(walked.breadcrumb, 0);
    EXPECT_EQ(walked.closed, 0);
}

TEST_F(RecipeTreeTest, TheHeadersBlendIsRefusedWhenHeldInFullOrWhenNothingCanBeMade) {
    struct Case {
        const char* what;
        i32 held, herbs;
        u32 notice;
        u8 state;
    };
    const Case cases[] = {
        {"held 999 times", 999, 10, 1, ShopBlendItemInfo::Browsing},
        {"no herb to be had", 0, 0, 3, ShopBlendItemInfo::Browsing},
        {"enough of everything", 0, 10, 0, ShopBlendItemInfo::OpeningInput},
    };
    for (const Case& c : cases) {
        SetItemCount(g_army, 3, c.held);
        SetItemCount(g_army, 4, 20);
        SetItemCount(g_army, Herb, c.herbs);
        ShopBlendItemInfo tree;
        tree.SetRoot(2);
        (void)tree.DecideRow(1);
        ASSERT_EQ(tree.CurrentItem(), 3) << c.what;
        EXPECT_EQ(tree.DecideRow(0), c.notice) << c.what;
        EXPECT_EQ(tree.state, c.state) << c.what;
        EXPECT_EQ(tree.waiting, c.notice != 0 ? 1 : 0) << c.what;
    }
}

TEST(BlendWeaponWindowTest, EveryHolderIsRefusedByTheCostStateAndPagesWrap) {
    ARMY::Reset(g_army);
    ShopBlendWeaponSelectWindow w;
    // One unit: no entry for all, the unit is item 0.
    w.unitCount = 1;
    w.units[0] = 7;
    w.multiple = 0;
    EXPECT_EQ(w.ItemCount(), 1u);
    w.ListEvent(3);
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.chosen, 7);

    // Three units: the entry for all, an empty item, then the units.
    w.unitCount = 3;
    for (i16 k = 0; k < 3; ++k) {
        w.units[k] = static_cast<i16>(10 + k);
    }
    w.multiple = 1;
    EXPECT_EQ(w.ItemCount(), 5u);
    for (u32 cost : {1u, 2u, 3u}) {
        w.result = 0;
        w.chosen = -1;
        w.costState = cost;
        w.cursor = 0;
        w.ListEvent(3);
        EXPECT_EQ(w.result, 0) << cost;
        EXPECT_EQ(w.chosen, -1) << cost;
    }
    w.costState = 0;
    w.ListEvent(3);
    EXPECT_EQ(w.chosen, ShopBlendWeaponSelectWindow::EveryUnit);
    w.result = 0;
    w.cursor = 4;
    w.ListEvent(3);
    EXPECT_EQ(w.chosen, 12);
    w.ListEvent(4);
    EXPECT_EQ(w.result, 2);

    // Twenty-one units: three pages, wrapping both ways; the last page shows one unit.
    w.unitCount = 21;
    w.pageCount = 3;
    w.page = 0;
    w.PreviousPage();
    EXPECT_EQ(w.page, 2u);
    EXPECT_EQ(w.ItemCount(), 3u);
    w.NextPage();
    EXPECT_EQ(w.page, 0u);
    EXPECT_EQ(w.ItemCount(), 12u);
    // A tab names its page; a tab past the last page turns nothing.
    w.SetPage(1);
    EXPECT_EQ(w.page, 1u);
    w.SetPage(3);
    EXPECT_EQ(w.page, 1u);
}

TEST(EmployTest, TheStatRollKeepsAboveTheAlignmentsBaseWithinAHundred) {
    struct Case {
        i32 r, factor, base;
        u8 stat;
    };
    const Case cases[] = {
        {0, 100, 0, 90},    // 90 of a draw of 0
        {19, 100, 0, 100},  // the largest draw
        {5, 50, 60, 61},    // 47 is below the base: one above it
        {5, 200, 0, 100},   // held to 100
        {7, 100, 97, 97},   // exactly the base stands
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        RollEmployStat(p, c.r, c.factor, c.base);
        EXPECT_EQ(p.stat11, c.stat) << c.r << " " << c.factor << " " << c.base;
    }
}

class EmployArmyTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& classes = w.table(16, 200);
        classes.ensureRows(6);
        classes.setU8(1, 94, 1); // class 1 allows element 3 only
        LoadGameData(w);
        ARMY::Reset(g_army);
    }
    void TearDown() override {
        // The hire's confirm window is resident: a case that leaves it open would answer the
        // next case's question.
        DestroyConfirmWindow();
        ARMY::Reset(g_army);
        GameDataTest::TearDown();
    }
    static EmployCandidate Candidate(u8 cls) {
        EmployCandidate c;
        InitUnitParam(c.param);
        c.param.classId = cls;
        c.param.unitId = 160;
        c.param.classAttribute = 1;
        std::snprintf(c.name.text, sizeof c.name.text, "Recruit");
        return c;
    }
};

TEST_F(EmployArmyTest, TheHiredUnitTakesTheChosenValuesTheLeadersGroupAndAHundredOnItsCounter) {
    for (const bool withLeader : {false, true}) {
        ARMY::Reset(g_army);
        if (withLeader) {
            g_army.roster[0].inUse = 1;
            g_army.roster[0].param.unitId = 1;
            g_army.roster[0].param.variantFlags = 7;
        }
        for (const i32 element : {3, 5}) {
            EmployCandidate c = Candidate(1);
            u32 random = 12345, expect = 12345;
            const i32 r = static_cast<i32>(ShopRandomDraw(expect));
            ARMY_UNIT_SLOT* s = MakeEmployedUnit(g_army, c, 2, element, random);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(random, expect); // one draw
            EXPECT_EQ(GetEmployAlignment(s->param), 2);
            EXPECT_EQ(s->param.classAttribute, element == 3 ? 3 : 1) << "the class allows element 3 only";
            EXPECT_EQ(s->param.stat11, r % 20 + 90);
            EXPECT_EQ(s->param.variantFlags & 0x1F, withLeader ? 7 : 19);
            EXPECT_EQ(s->points, 100u);
            EXPECT_STREQ(s->name.text, "Recruit");
        }
    }
}

TEST_F(EmployArmyTest, AFullRosterTakesNoUnitAndTheRoomCountsOnlyPresentUnits) {
    // 105 slots in use, 10 of them away (flag 0x20): 95 present, room to hire by the count,
    // yet no slot free.
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        g_army.roster[i].inUse = 1;
        g_army.roster[i].param.flags = i < 10 ? 0x20 : 0;
    }
    EXPECT_TRUE(HasEmployRoom(g_army));
    EXPECT_FALSE(HasFreeRosterSlot(g_army));
    EmployCandidate c = Candidate(1);
    u32 random = 1;
    EXPECT_EQ(MakeEmployedUnit(g_army, c, 1, 3, random), nullptr);
    EXPECT_EQ(CountArmyUnits(g_army, false), ArmyRosterSlots);
    g_army.roster[50].inUse = 0;
    EXPECT_TRUE(HasFreeRosterSlot(g_army));
    // A unit away but flagged 0x40 counts as present.
    for (u32 i = 0; i < 10; ++i) {
        g_army.roster[i].param.flags = 0x60;
    }
    EXPECT_FALSE(HasEmployRoom(g_army)); // 104 present
}

TEST_F(EmployArmyTest, TenCandidatesOfTheFiveClassesMaleThenFemale) {
    EmployCandidate c[EmployCandidates];
    u32 random = 99;
    GenerateEmployCandidates(g_army, random, c);
    for (u32 i = 0; i < EmployCandidates; ++i) {
        EXPECT_EQ(c[i].param.classId, i % 5 + 1) << i;
        const bool female = i >= 5;
        EXPECT_EQ(c[i].param.unitId >= 163, female) << i;
        EXPECT_EQ(c[i].name.defaultNameId & 0xFF00, female ? 512 : 256) << i;
        const u8 a = GetEmployAlignment(c[i].param);
        EXPECT_TRUE(a >= 1 && a <= 3) << i;
        // Only class 1 allows an element, and only element 3.
        EXPECT_TRUE(c[i].param.classAttribute == 0 || (c[i].param.classId == 1 && c[i].param.classAttribute == 3)) << i;
        EXPECT_EQ(c[i].param.variantFlags & 0x1F, 1) << "no leader: group 1";
        EXPECT_EQ(c[i].param.templateMarker, 1) << "alive, so it joins with its hit points";
        EXPECT_EQ(c[i].param.pool0, c[i].param.derived[0]) << i;
    }
}

TEST_F(EmployArmyTest, TheClassListCountsOnlyInUseUnitsOfTheSameClassAndGender) {
    kivo::tools::GameDataWriter w;
    w.table(16, 200).ensureRows(6);
    SubTableWriter& units = w.table(25, 84);
    units.ensureRows(170);
    units.setU8(165, 3, 1); // character 165's gender byte: female
    LoadGameData(w);
    struct Unit {
        u8 inUse;
        u8 cls;
        u16 character;
    };
    // Class 2 male twice, one of them a freed slot; class 2 female once; class 3 male once.
    const Unit army[] = {{1, 2, 160}, {0, 2, 160}, {1, 2, 165}, {1, 3, 161}, {1, 2, 161}};
    for (u32 i = 0; i < std::size(army); ++i) {
        g_army.roster[i].inUse = army[i].inUse;
        g_army.roster[i].param.classId = army[i].cls;
        g_army.roster[i].param.unitId = army[i].character;
    }
    struct Case {
        u8 cls, row;
        u32 owned;
    };
    for (const Case c : {Case{2, 0, 2}, Case{2, 1, 1}, Case{3, 0, 1}, Case{3, 1, 0}, Case{1, 0, 0}}) {
        EXPECT_EQ(CountEmployClassOwned(g_army, c.cls, c.row), c.owned) << int(c.cls) << " " << int(c.row);
    }
}

class EmploySequenceTest : public EmployArmyTest {};

TEST_F(EmploySequenceTest, HiringIsOfferedFromExactlyTheHirePriceAndARosterWithASlotFree) {
    struct Case {
        const char* what;
        u32 funds;
        bool full;
        i32 state;
    };
    const Case cases[] = {
        {"exactly the price", 2000, false, EmployMenuSequence::OpenWindows},
        {"one short", 1999, false, EmployMenuSequence::Refused},
        {"105 slots in use, fewer than 100 present", 5000, true, EmployMenuSequence::Refused},
    };
    for (const Case& c : cases) {
        ARMY::Reset(g_army);
        for (u32 i = 0; c.full && i < ArmyRosterSlots; ++i) {
            g_army.roster[i].inUse = 1;
            g_army.roster[i].param.flags = i < 10 ? 0x20 : 0;
        }
        g_army.money = c.funds;
        ShopMenu shop;
        EmployMenuSequence seq(&shop);
        seq.Start(nullptr);
        EXPECT_EQ(seq.state, c.state) << c.what;
        seq.Finish();
        EXPECT_EQ(g_army.money, c.funds) << c.what;
    }
}

TEST_F(EmploySequenceTest, ARosterFilledBeforeThePaymentPaysNothing) {
    ARMY::Reset(g_army);
    g_army.money = 5000;
    ShopMenu shop;
    EmployMenuSequence seq(&shop);
    seq.Start(nullptr);
    ASSERT_EQ(seq.state, EmployMenuSequence::OpenWindows);
    // Meanwhile every slot has been taken; the player answers yes.
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        g_army.roster[i].inUse = 1;
        g_army.roster[i].param.flags = 0x20;
    }
    seq.state = EmployMenuSequence::ConfirmAnswer;
    seq.confirmResult = 0;
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.state, EmployMenuSequence::Refused);
    for (int i = 0; i < EmployMenuSequence::LineFrames + 1 && seq.state == EmployMenuSequence::Refused; ++i) {
        const ShopSequenceId next = seq.Procedure(update);
        if (next.index == 0) {
            break;
        }
    }
    seq.Finish();
    EXPECT_EQ(g_army.money, 5000u);
    EXPECT_EQ(CountArmyUnits(g_army, false), ArmyRosterSlots);
}

TEST_F(EmploySequenceTest, TheRenameIsOfferedByTheUnitRowAndTheNameEntryDecidesTheName) {
    kivo::tools::GameDataWriter w;
    SubTableWriter& classes = w.table(16, 200);
    classes.ensureRows(6);
    SubTableWriter& units = w.table(25, 84);
    units.ensureRows(162);
    units.setU8(160, 21, 1); // character 160 may take a name of its own
    LoadGameData(w);
    ShopMenu shop;
    EmployMenuSequence seq(&shop);
    seq.preview = Candidate(1);
    EXPECT_TRUE(seq.OffersRename());
    seq.preview.param.unitId = 161;
    EXPECT_FALSE(seq.OffersRename());

    // The back button belongs to the name entry while it is open.
    seq.state = EmployMenuSequence::Rename;
    seq.OnSystemButton();
    EXPECT_FALSE(seq.cancelRequest);
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    struct Case {
        const char* what;
        bool entry, cancelled;
        const char* name;
    };
    const Case cases[] = {
        {"no name entry", false, false, "Recruit"},
        {"cancelled", true, true, "Recruit"},
        {"accepted", true, false, "Aldo"},
    };
    for (const Case& c : cases) {
        seq.preview = Candidate(1);
        seq.state = EmployMenuSequence::Rename;
        std::snprintf(seq.renameBuffer, sizeof seq.renameBuffer, "Aldo");
        MenuNameInput* entry = c.entry ? MenuNameInput::Create() : nullptr;
        if (entry != nullptr) {
            entry->closed = 0, entry->done = 0, entry->cancelled = c.cancelled ? 1 : 0;
            (void)seq.Procedure(update);
            EXPECT_EQ(seq.state, EmployMenuSequence::Rename) << c.what << ": waits while the entry is open";
            entry->done = 1;
        }
        (void)seq.Procedure(update);
        EXPECT_EQ(seq.state, EmployMenuSequence::Confirm) << c.what << ": the question again";
        EXPECT_STREQ(seq.preview.name.text, c.name) << c.what;
        MenuNameInput::Destroy();
    }
    seq.Finish();
}

namespace {

Kivo::Framework::MenuInputState Press(u32 buttons) {
    Kivo::Framework::MenuInputState in{};
    in.trigger = buttons;
    return in;
}

} // namespace

TEST_F(EmploySequenceTest, TheClassGridWalksItsRowAcrossTheClassesAndSwitchesTheGenderUpAndDown) {
    namespace B = Kivo::Framework::MenuButton;
    ShopEmployClassSelectWindow w;
    std::vector<i32> told;
    w.onCursor = [&](i32 cell) { told.push_back(cell); };
    w.Show();
    struct Case {
        i32 from;
        u32 button;
        i32 to;
    };
    // Cells 0-4 the male row of classes 1-5, 5-9 the female row.
    const Case cases[] = {{0, B::Right, 1}, {4, B::Right, 0}, {0, B::Left, 4}, {7, B::Left, 6},
                          {2, B::Down, 7},  {7, B::Down, 2},  {8, B::Up, 3},   {3, B::Up, 8}};
    for (const Case& c : cases) {
        w.MoveCursor(c.from);
        told.clear();
        w.TakeInput(Press(c.button));
        EXPECT_EQ(w.cursor, c.to) << c.from << " " << c.button;
        EXPECT_EQ(told, std::vector<i32>{c.to}) << "the status follows the cursor";
        EXPECT_EQ(w.result, ShopEmployClassSelectWindow::None);
    }
    w.TakeInput(Press(B::Decide));
    EXPECT_EQ(w.result, ShopEmployClassSelectWindow::Decided);
    w.TakeInput(Press(B::Cancel));
    EXPECT_EQ(w.result, ShopEmployClassSelectWindow::Decided) << "a decided grid takes no more input";
    w.Close();
    w.Show();
    EXPECT_EQ(w.result, ShopEmployClassSelectWindow::None) << "each opening starts undecided";
    w.TakeInput(Press(B::Cancel));
    EXPECT_EQ(w.result, ShopEmployClassSelectWindow::Cancelled);
    w.Close();
}

TEST_F(EmploySequenceTest, TheChoiceListsWrapAndPreviewTheValueUnderTheCursorButNotASetCursor) {
    namespace B = Kivo::Framework::MenuButton;
    ShopEmployAlignSelectWindow align;
    ShopEmployElementSelectWindow element;
    for (ShopEmployChoiceSelectWindow* w : {static_cast<ShopEmployChoiceSelectWindow*>(&align),
                                            static_cast<ShopEmployChoiceSelectWindow*>(&element)}) {
        std::vector<i32> previewed;
        w->onCursor = [&](i32 v) { previewed.push_back(v); };
        w->SetCursor(w->rows + 5);
        EXPECT_EQ(w->cursor, w->rows - 1) << w->name << ": held to the last row";
        w->SetCursor(1);
        w->Show();
        EXPECT_TRUE(previewed.empty()) << w->name << ": putting the cursor previews nothing";
        w->TakeInput(Press(B::Up));
        w->TakeInput(Press(B::Down));
        w->TakeInput(Press(B::Down));
        EXPECT_EQ(previewed, (std::vector<i32>{w->rows, 1, 2})) << w->name << ": wraps, values 1-based";
        w->TakeInput(Press(B::Decide));
        EXPECT_EQ(w->result, ShopEmployChoiceSelectWindow::Decided) << w->name;
        w->Close();
        w->Show();
        w->TakeInput(Press(B::Cancel));
        EXPECT_EQ(w->result, ShopEmployChoiceSelectWindow::Cancelled) << w->name;
        w->Close();
    }
    EXPECT_EQ(align.rows, 3);
    EXPECT_EQ(element.rows, 6);
}

TEST_F(EmploySequenceTest, TheBackButtonStepsBackThroughTheListsAndTheLastPreviewedAlignmentIsHired) {
    namespace B = Kivo::Framework::MenuButton;
    g_army.money = 5000;
    ShopMenu shop;
    ShopEmployClassSelectWindow classes;
    ShopEmployAlignSelectWindow align;
    ShopEmployElementSelectWindow element;
    shop.employClasses = &classes;
    shop.employAlign = &align;
    shop.employElement = &element;
    EmployMenuSequence seq(&shop);
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    seq.Start(nullptr);
    (void)seq.Procedure(update);
    ASSERT_EQ(seq.state, EmployMenuSequence::ClassSelect);
    EXPECT_EQ(classes.open, 1);
    classes.TakeInput(Press(B::Right));
    classes.TakeInput(Press(B::Decide));
    (void)seq.Procedure(update);
    ASSERT_EQ(seq.state, EmployMenuSequence::AlignmentSelect);
    EXPECT_EQ(seq.chosen, 1);
    EXPECT_EQ(seq.preview.param.classId, 2);
    EXPECT_EQ(classes.open, 0);
    EXPECT_EQ(align.open, 1);
    EXPECT_EQ(align.cursor + 1, GetEmployAlignment(seq.preview.param)) << "the list opens on the candidate's own";

    // The back button in the alignment list: the class grid again, its cursor kept.
    seq.OnSystemButton();
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.state, EmployMenuSequence::ClassSelect);
    EXPECT_EQ(align.open, 0);
    EXPECT_EQ(classes.open, 1);
    EXPECT_EQ(classes.cursor, 1);
    EXPECT_FALSE(seq.cancelRequest);
    classes.TakeInput(Press(B::Decide));
    (void)seq.Procedure(update);
    ASSERT_EQ(seq.state, EmployMenuSequence::AlignmentSelect);

    // Down from the candidate's alignment, then decide: that value is the one kept.
    align.TakeInput(Press(B::Down));
    const i32 last = align.cursor + 1;
    EXPECT_EQ(seq.alignment, last);
    EXPECT_EQ(GetEmployAlignment(seq.preview.param), last);
    align.TakeInput(Press(B::Decide));
    (void)seq.Procedure(update);
    ASSERT_EQ(seq.state, EmployMenuSequence::ElementSelect);
    EXPECT_EQ(element.open, 1);

    // Back from the element list: the alignment list reopens on the value last under its cursor.
    seq.OnSystemButton();
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.state, EmployMenuSequence::AlignmentSelect);
    EXPECT_EQ(element.open, 0);
    EXPECT_EQ(align.cursor + 1, last);

    // Back from the grid ends the sequence with nothing paid.
    seq.OnSystemButton();
    (void)seq.Procedure(update);
    seq.OnSystemButton();
    const ShopSequenceId next = seq.Procedure(update);
    EXPECT_EQ(next.index, 0) << "the top menu";
    EXPECT_EQ(classes.open, 0);
    seq.Finish();
    EXPECT_EQ(g_army.money, 5000u);
    EXPECT_EQ(CountArmyUnits(g_army, false), 0u);
}

class BlendSequenceTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& abilities = w.table(15, 64);
        abilities.ensureRows(52);
        abilities.setU8(50, 2, 37); // a blend material
        abilities.setU8(51, 2, 35);
        abilities.setU16(51, 32, 1050); // a tonic of it
        abilities.setU8(40, 2, 33);      // an old coin is no material
        LoadGameData(w);
        ARMY::Reset(g_army);
    }
    void TearDown() override {
        ARMY::Reset(g_army);
        GameDataTest::TearDown();
    }
};

TEST_F(BlendSequenceTest, TheBlendStartsOnlyWithABlendMaterialInStockAndListsWhatTakesOne) {
    struct Case {
        const char* what;
        u16 held;
        i32 state;
    };
    const Case cases[] = {
        {"a blend material", 1050, ItemBlendSequence::OpenList},
        {"only an old coin", 1040, ItemBlendSequence::NoMaterial},
        {"nothing", 0, ItemBlendSequence::NoMaterial},
    };
    for (const Case& c : cases) {
        ARMY::Reset(g_army);
        if (c.held != 0) {
            (void)g_army.AddItem(c.held);
        }
        ShopMenu shop;
        ItemBlendSequence seq(&shop);
        seq.Start(nullptr);
        EXPECT_EQ(seq.state, c.state) << c.what;
        EXPECT_EQ(FindBlendMaterial(g_army), c.held == 1050 ? 1050 : 0) << c.what;
        seq.Finish();
    }
    u16 products[4] = {};
    ASSERT_EQ(CollectBlendProducts(products, 4), 1u);
    EXPECT_EQ(products[0], 1051);
}

class BlendListTest : public kivo_test::GameDataTest {
protected:
    static constexpr u16 Blade = 2, Ring = 3, Dust = 1050, Tonic = 1051, Elixir = 1052, Pearl = 1053, Art = 1054,
                         Draught = 1055, Shell = 1056;
    void SetUp() override {
        GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        SubTableWriter& items = w.table(13, 152);
        items.ensureRows(4);
        items.setU8(Blade, 2, 1);
        items.setU16(Blade, 122, Dust);
        items.setU8(Ring, 2, 22);
        items.setU16(Ring, 122, Dust);
        SubTableWriter& abilities = w.table(15, 64);
        abilities.ensureRows(57);
        abilities.setU8(50, 2, 37); // the blend material
        abilities.setU8(51, 2, 35);
        abilities.setU16(51, 32, Dust);
        abilities.setU8(52, 2, 35); // a pearl is neither held nor sold
        abilities.setU16(52, 32, Dust);
        abilities.setU16(52, 34, Pearl);
        abilities.setU8(53, 2, 35);
        abilities.setU8(54, 2, 34); // an art is never blended
        abilities.setU16(54, 32, Dust);
        abilities.setU8(55, 2, 35); // a shell is neither held nor sold, but made of the held dust
        abilities.setU16(55, 32, Dust);
        abilities.setU16(55, 34, Shell);
        abilities.setU8(56, 2, 35);
        abilities.setU16(56, 30, Dust);
        LoadGameData(w);
        ARMY::Reset(g_army);
        SetItemCount(g_army, Dust, 2);
    }
    void TearDown() override {
        ARMY::Reset(g_army);
        GameDataTest::TearDown();
    }
};

TEST_F(BlendListTest, TheListOffersTheGroupsProductsRefusesWhatIsFullOrCannotBeMadeAndHandsOnTheRest) {
    SetItemCount(g_army, Ring, 999);
    ShopMenu shop;
    ItemBlendSequence seq(&shop);
    ShopCommon list;
    list.CreateMainCategory();
    list.state = ShopCommon::Active;
    list.rowCallback = BlendListDecided;
    list.hookUser = &seq;
    list.StartCategory(-1, ShopListModeBlend, false);
    // Weapons, accessories and consumables have products; the art's group never shows.
    const bool groups[ShopMainCategoryCount] = {true, false, true, false, true};
    EXPECT_TRUE(std::equal(groups, groups + ShopMainCategoryCount, list.groupsWithRows));
    struct Case {
        i32 group;
        u16 id;
        i32 decide, notice;
    };
    const Case cases[] = {
        {0, Blade, 0, -1},  // made of the held dust
        {2, Ring, 1, 1},    // held in full
        {4, Tonic, 0, -1},
        {4, Elixir, 1, 3},  // its pearl can be neither taken nor bought
        {4, Draught, 0, -1}, // its shell can be blended from the tree first
    };
    for (const Case& c : cases) {
        seq.decided = 0;
        list.selectedId = -1;
        list.StartCategory(c.group, ShopListModeBlend, false);
        ASSERT_EQ(list.group, c.group) << c.id;
        const auto at = std::find_if(list.rows.begin(), list.rows.end(), [&](const ShopListRow& r) { return r.id == c.id; });
        ASSERT_NE(at, list.rows.end()) << c.id;
        EXPECT_EQ(ShopRowRefusalNotice(ShopListModeBlend, *at, nullptr), c.notice) << c.id;
        EXPECT_EQ(list.DecideRow(static_cast<i32>(at - list.rows.begin())), c.decide) << c.id;
        EXPECT_EQ(seq.decided, c.decide == 0 ? 1 : 0) << c.id;
        EXPECT_EQ(list.selectedId, c.decide == 0 ? c.id : -1) << c.id;
        EXPECT_EQ(list.tradeStep, ShopCommon::TradeNone) << c.id; // no quantity dialog of the trades
    }
    EXPECT_EQ(list.rows.size(), 3u); // the consumables: the tonic, the elixir and the draught
    Kivo::Framework::MenuWindow::Destroy(list.bar);
    list.bar = nullptr;
}

TEST(UpgradableBasesTest, ABaseCountsOnlyWithTwoHeldUpgradedItemsOfIt) {
    ARMY::Reset(g_army);
    auto upgrades = std::make_unique<ITEM_INSTANCES>();
    std::memset(upgrades.get(), 0, sizeof(ITEM_INSTANCES));
    const struct {
        u16 id, base;
        bool held;
    } items[] = {
        {3000, 2, true}, {3001, 5, true}, {3002, 2, true},  // two of base 2, one of base 5
        {3003, 5, false},                                   // a record for an item not held
        {3004, 0, true},                                    // held without a base
        {3005, 7, true}, {3006, 7, true},                   // two of base 7
    };
    for (const auto& it : items) {
        UpgradeRecord r{};
        r.words[0] = it.base;
        SetUpgradeRecord(*upgrades, it.id - 3000u, r);
        if (it.held) {
            const u32 i = it.id - 3000u;
            g_army.stock.secondBlockOwned[i >> 3] = static_cast<u8>(g_army.stock.secondBlockOwned[i >> 3] | (1u << (i & 7)));
        }
    }
    u16 out[4] = {};
    ASSERT_EQ(CollectUpgradableBases(g_army, *upgrades, out, 4), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(CollectUpgradableBases(g_army, *upgrades, out, 1), 1u) << "held to the room given";
    ARMY::Reset(g_army);
    EXPECT_EQ(CollectUpgradableBases(g_army, *upgrades, out, 4), 0u);
}

TEST_F(ShopDialogTest, TheCategoryBarHoldsThePadUntilItsDecideAndTheRowsCancelGivesItBack) {
    namespace F = Kivo::Framework;
    namespace B = F::MenuButton;
    F::MenuInputState& in = *F::GetMenuInputState();
    const F::MenuInputState saved = in;
    SetItemCount(g_army, Sword, 3);
    SetItemCount(g_army, 3, 1); // two weapons to sell
    SetItemCount(g_army, Bow, 1); // an accessory: the armour between stays empty
    in = F::MenuInputState{};
    in.source = F::InputSourcePad;
    ShopCommon list;
    list.CreateMainCategory();
    ASSERT_NE(list.bar, nullptr);
    list.state = ShopCommon::Active;
    list.StartCategory(-1, 4, false);
    list.GiveFirstFocus();
    const auto press = [&](u32 button) {
        in.trigger = button;
        list.TakeInput(in);
        in.trigger = 0;
    };
    struct Step {
        u32 button;
        bool barHolds;
        i32 group, cursor;
        u8 state;
    };
    const Step steps[] = {
        {0, true, 0, 0, ShopCommon::Active},
        {B::Down, true, 2, 0, ShopCommon::Active},   // the bar steps over the empty armour
        {B::Up, true, 0, 0, ShopCommon::Active},     // the rows' cursor stays where it was
        {B::Decide, false, 0, 0, ShopCommon::Active}, // the rows take the pad; no trade starts
        {B::Down, false, 0, 1, ShopCommon::Active},
        {B::Cancel, true, 0, 1, ShopCommon::Active},  // back to the bar, not out of the list
        {B::Cancel, true, 0, 1, ShopCommon::Finished},
    };
    for (const Step& s : steps) {
        if (s.button != 0) {
            press(s.button);
        }
        EXPECT_EQ(list.BarHoldsInput(), s.barHolds) << s.button;
        EXPECT_EQ(list.listTable.focused, s.barHolds ? 0 : 1) << s.button;
        EXPECT_EQ(std::make_tuple(list.group, list.Cursor(), list.state), std::make_tuple(s.group, s.cursor, s.state))
            << s.button;
        EXPECT_EQ(list.tradeStep, ShopCommon::TradeNone) << s.button;
    }
    // The pointer reaches the bar and the rows alike: a list it opens gives the rows the input,
    // a pointer arriving while the bar holds the pad does the same, and the rows' cancel then
    // leaves the list at once.
    for (const bool openedByPointer : {true, false}) {
        ShopCommon other;
        other.CreateMainCategory();
        other.state = ShopCommon::Active;
        in.source = openedByPointer ? F::InputSourcePointer : F::InputSourcePad;
        other.StartCategory(-1, 4, false);
        other.GiveFirstFocus();
        EXPECT_EQ(other.BarHoldsInput(), !openedByPointer);
        in.source = F::InputSourcePointer;
        other.TakeInput(in);
        EXPECT_FALSE(other.BarHoldsInput()) << openedByPointer;
        other.OnCancel();
        EXPECT_EQ(other.state, ShopCommon::Finished) << openedByPointer;
        F::MenuWindow::Destroy(other.bar);
        other.bar = nullptr;
    }
    F::MenuWindow::Destroy(list.bar);
    list.bar = nullptr;
    in = saved;
}

TEST_F(ShopDialogTest, TheTabsNarrowTheRowsToOneItemCategoryAndStopAtTheirEnds) {
    namespace F = Kivo::Framework;
    F::MenuInputState& in = *F::GetMenuInputState();
    const F::MenuInputState saved = in;
    in = F::MenuInputState{};
    in.source = F::InputSourcePad;
    // Three consumables of three item categories (32, 33 and 35), and one sword.
    SetItemCount(g_army, Crest, 1);
    SetItemCount(g_army, 1040, 2);
    SetItemCount(g_army, Herb, 1);
    SetItemCount(g_army, Sword, 1);
    ShopCommon list;
    list.CreateSubCategory();
    ASSERT_NE(list.subBar, nullptr);
    list.StartCategory(4, 4, false);
    std::vector<i32> tabs;
    for (i16 i = 0; i < list.subCount; ++i) {
        tabs.push_back(list.subItems[i].id);
    }
    EXPECT_EQ(tabs, (std::vector<i32>{255, 32, 33, 35}));
    auto ids = [&] {
        std::vector<u16> out;
        for (const ShopListRow& r : list.rows) {
            out.push_back(r.id);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<u16>{Crest, Herb, 1040}));
    list.SetView(list.Top(), 2);
    struct Step {
        u32 msg;
        bool wrap, moved;
        i32 tab;
        std::vector<u16> rows;
    };
    const Step steps[] = {
        {ShopCommon::ShoulderPrev, false, false, 255, {Crest, Herb, 1040}}, // the first tab stays
        {ShopCommon::ShoulderNext, false, true, 32, {Crest}},
        {ShopCommon::ShoulderNext, false, true, 33, {1040}},
        {ShopCommon::ShoulderNext, false, true, 35, {Herb}},
        {ShopCommon::ShoulderNext, false, false, 35, {Herb}}, // the last tab stays
        {ShopCommon::ShoulderNext, true, true, 255, {Crest, Herb, 1040}}, // unless told to wrap
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.OnShoulder(s.msg, s.wrap), s.moved) << s.tab;
        EXPECT_EQ(list.subCategory, s.tab);
        EXPECT_EQ(ids(), s.rows) << s.tab;
    }
    // Back on the first tab the cursor is where it was left there.
    EXPECT_EQ(list.Cursor(), 2);
    // Another main category starts on its first tab; a category with a single item category
    // still has the tab of every item before it.
    (void)list.OnShoulder(ShopCommon::ShoulderNext, false);
    list.StartCategory(0, 4, false);
    EXPECT_EQ(list.subCount, 2);
    EXPECT_EQ(list.subCategory, 255);
    // With nothing to list there are no tabs.
    SetItemCount(g_army, Crest, 0);
    SetItemCount(g_army, 1040, 0);
    SetItemCount(g_army, Herb, 0);
    SetItemCount(g_army, Sword, 0);
    list.StartCategory(-1, 4, false);
    EXPECT_EQ(list.subCount, 0);
    EXPECT_TRUE(list.rows.empty());
    F::MenuWindow::Destroy(list.subBar);
    list.subBar = nullptr;
    in = saved;
}

TEST_F(ShopStockTest, TheRestockRowLeadsWhileUnitsCarryMoreThanTheStockAndBuysWhatIsMissing) {
    // The crest is the fixture's item of category 32; the sword is offered beside it.
    SetTables({{Crest, 1, 0}, {Sword, 1, 0}}, {});
    g_army.money = 5000;
    std::vector<u16> ids;
    EXPECT_EQ(CollectRestockIds(t, g_army, ids, true, false), 0u) << "nobody carries a crest";
    // A unit carries one, used up in a battle (its slot marked), and the stock holds none.
    g_army.roster[0].inUse = 1;
    g_army.roster[0].param.linkedIds[0] = Crest;
    g_army.roster[0].param.linkedIdFlags[0] = 1;
    struct Case {
        bool held, shortOnly;
        std::vector<u16> want;
    };
    const Case cases[] = {
        {false, false, {ReplenishAllId}},       // 100: nobody has one in hand
        {false, true, {ReplenishAllId, Crest}}, // 101: short
        {true, false, {ReplenishAllId, Crest}}, // 102: carried, the used-up slot too
    };
    for (const Case& c : cases) {
        (void)CollectRestockIds(t, g_army, ids, c.held, c.shortOnly);
        EXPECT_EQ(ids, c.want) << c.held << c.shortOnly;
    }
    EXPECT_EQ(RestockMissingCount(g_army, Crest), 1u);
    EXPECT_EQ(RestockTotal(t, g_army), GetItemBuyPrice(Crest));
    // The restock row comes first, priced at the total; the funds below it refuse it.
    std::vector<ShopListRow> rows;
    FillShopRestockRows(t, g_army, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::make_tuple(rows[0].id, rows[0].price, rows[0].flags),
              std::make_tuple(ReplenishAllId, i32(GetItemBuyPrice(Crest)), u32(0)));
    EXPECT_EQ(rows[1].id, Crest);
    g_army.money = GetItemBuyPrice(Crest) - 1;
    FillShopRestockRows(t, g_army, rows);
    EXPECT_EQ(rows[0].flags, ShopRowFlags::Unaffordable | ShopRowFlags::Refused);
    // Restocking buys the missing copy and pays for it; then nothing is short and the row goes.
    g_army.money = 5000;
    EXPECT_TRUE(BuyRestock(t, g_army, g_gameProgress));
    EXPECT_EQ(GetStock(g_army.stock, Crest), 1u);
    EXPECT_EQ(g_army.money, 5000 - GetItemBuyPrice(Crest));
    EXPECT_FALSE(BuyRestock(t, g_army, g_gameProgress));
    FillShopRestockRows(t, g_army, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, Crest);
    // The restock row's quantity window buys one bundle at the total handed in.
    const ShopQuantityLimits l =
        ComputeShopQuantityLimits(ShopQuantityRecord{ShopQuantityBuy, ReplenishAllId, 600, 1, 0}, g_army, t);
    EXPECT_EQ(std::make_tuple(l.minimum, l.maximum, l.quantity, l.unitPrice), std::make_tuple(1, 1, 1, 600));
    g_army.roster[0] = ARMY_UNIT_SLOT{};
}

TEST_F(ShopDialogTest, TheButtonsPaneCallbacksAnswerOnlyWhileTheWindowTakesInput) {
    g_army.money = 1000;
    ShopBuySell d;
    Prepare(d, ShopQuantityBuy, 2, 10, 5);
    // Hovering Back shows its help; OK's leave, arriving after Back's hover, keeps it.
    d.OnButtonHover(0);
    d.OnButtonHover(1);
    d.OnButtonLeave(0);
    EXPECT_EQ(d.hoveredButton, 1);
    d.OnButtonLeave(1);
    EXPECT_EQ(d.hoveredButton, -1);
    // A digit under the pointer becomes the highlighted one; only its arrows step the quantity.
    d.OnDigitHover(1);
    EXPECT_EQ(d.digit, 1);
    d.OnArrowDecide(2, true);
    EXPECT_EQ(d.quantity, 2);
    d.OnArrowDecide(1, true); // +10, held at the maximum
    EXPECT_EQ(d.quantity, 5);
    d.OnArrowDecide(1, false);
    EXPECT_EQ(d.quantity, 1); // -10, held at the minimum
    // OK starts the count; while counting neither button nor digit answers.
    d.OnButtonDecide(0);
    d.OnDigitHover(0);
    EXPECT_EQ(d.digit, 1);
    EXPECT_EQ(d.step, ShopBuySell::Counting);
    d.OnButtonDecide(1);
    d.OnButtonHover(1);
    EXPECT_EQ(std::make_tuple(d.step, d.quantity, d.hoveredButton),
              std::make_tuple(u8(ShopBuySell::Counting), 1, i8(-1)));
    // Back cancels a window that takes input.
    ShopBuySell other;
    Prepare(other, ShopQuantityBuy, 2, 10, 5);
    other.OnButtonDecide(1);
    EXPECT_EQ(std::make_tuple(other.step, other.quantity), std::make_tuple(u8(ShopBuySell::Closed), -1));
}

namespace {

constexpr u16 RuneSword = 20;

// Item 20 is a weapon (never used up in battle) whose upgrade stats (record bytes 40, 47, 58)
// are 10, 5 and 3, with an upgrade row capping its first three properties at 3; item 1 has no
// row. Variable 3695 is a
// byte (the upgrade counter).
class UpgradeFlowTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, ItemRecordSize);
        items.ensureRows(21);
        items.setU8(RuneSword, 2, 1);
        items.setU8(RuneSword, 40, 10), items.setU8(RuneSword, 47, 5), items.setU8(RuneSword, 58, 3);
        items.setU8(RuneSword, 81, 1); // never used up in battle
        auto& rules = w.table(66, 2 + 6 * UpgradePropertyCount);
        rules.setU16(0, 0, RuneSword);
        for (u32 j = 0; j < 3; ++j)
            rules.setU16(0, 2 + 6 * j, 3);
        LoadGameData(w);
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(3695, kivo::tools::byteVariable(100));
        kivo_test::LoadVariableTables(vars);
        part = GetGameImageState().armyPart;
        ASSERT_NE(part, nullptr);
        std::memset(&part->items, 0, sizeof part->items);
        ARMY::Reset(g_army);
        InstallCustomItemData();
    }
    void TearDown() override {
        SetCustomItemData(CustomItemData{});
        ResetCustomSerial();
        ARMY::Reset(g_army);
        kivo_test::GameDataTest::TearDown();
    }
    // A member wearing `weapon` in slot 0.
    ARMY_UNIT_SLOT* Join(u16 weapon) {
        UNIT_PARAM p{};
        p.equipment.itemIds[0] = weapon;
        return AddMember(g_army, p, nullptr, 0);
    }
    ARMY_SAVE_PART* part = nullptr;
};

} // namespace

TEST_F(UpgradeFlowTest, AJoiningCustomWeaponBaseBecomesAnUpgradedItemItsUnitWears) {
    ARMY_UNIT_SLOT* a = Join(RuneSword);
    ARMY_UNIT_SLOT* b = Join(RuneSword);
    ARMY_UNIT_SLOT* c = Join(1);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->param.equipment.itemIds[0], 3000);
    EXPECT_EQ(b->param.equipment.itemIds[0], 3001);
    EXPECT_EQ(c->param.equipment.itemIds[0], 1) << "an item without an upgrade row stays itself";
    EXPECT_EQ(GetStock(g_army.stock, 3000), 1u);
    EXPECT_EQ(GetStock(g_army.stock, 3001), 1u);
    EXPECT_EQ(GetUpgradeRecord(part->items, 1).words[0], RuneSword);
    EXPECT_EQ(GetItemRecord(3001).U8(40), 10) << "the record is the base's, no levels yet";
    u16 bases[4] = {};
    ASSERT_EQ(CollectUpgradableBases(g_army, bases, 4), 1u);
    EXPECT_EQ(bases[0], RuneSword);

    // Before the data is installed nothing becomes a record.
    SetCustomItemData(CustomItemData{});
    EXPECT_EQ(Join(RuneSword)->param.equipment.itemIds[0], RuneSword);
}

TEST_F(UpgradeFlowTest, TheWeaponIsUpgradedWithTheOtherAndGoesBackWhereTheHeldOneWasWorn) {
    struct Case {
        const char* what;
        bool wornW, wornM; // the weapon's and the material's units stay in the army
        i32 shopKind;
        i32 wearer;        // the roster slot that wears the weapon afterwards, -1 none
        int counter;
    };
    const Case cases[] = {
        {"the weapon worn", true, true, 16, 0, 201},
        {"only the material worn", false, true, 5, 1, 200},
        {"neither worn", false, false, 16, -1, 201},
    };
    for (const Case& c : cases) {
        SetUp();
        SetVariable(GameFlagWorkStore(), 3695, 200);
        ARMY_UNIT_SLOT* a = Join(RuneSword);
        ARMY_UNIT_SLOT* b = Join(RuneSword);
        if (!c.wornW) (void)UnequipItem(a->param, 0, false);
        if (!c.wornM) (void)UnequipItem(b->param, 0, false);
        ITEM_RECORD preview{};
        ASSERT_TRUE(PreviewItemUpgrade(part->items, 3000, 3001, &preview)) << c.what;
        EXPECT_EQ(preview.bytes[40], 11) << c.what;
        EXPECT_EQ(GetUpgradeRecord(part->items, 0).words[1], 0) << c.what << ": the preview stores nothing";

        const UpgradeReport r = CarryOutUpgrade(g_army, part->items, 3000, 3001, c.shopKind);
        EXPECT_TRUE(r.done) << c.what;
        EXPECT_EQ(r.rosterIndex, c.wearer) << c.what;
        EXPECT_EQ(GetStock(g_army.stock, 3001), 0u) << c.what << ": the material is used up";
        EXPECT_EQ(GetStock(g_army.stock, 3000), 1u) << c.what;
        const UpgradeRecord after = GetUpgradeRecord(part->items, 0);
        EXPECT_EQ(std::make_tuple(after.words[0], after.words[1], after.words[2], after.words[3]),
                  std::make_tuple(RuneSword, u16(1), u16(1), u16(1)))
            << c.what;
        EXPECT_EQ(GetItemRecord(3000).U8(47), 6) << c.what;
        if (c.wearer >= 0) {
            EXPECT_EQ(g_army.roster[c.wearer].param.equipment.itemIds[0], 3000) << c.what << ": back in the same slot";
        }
        EXPECT_NE(g_army.roster[1].param.equipment.itemIds[0], 3001) << c.what;
        EXPECT_EQ(GetVariable(GameFlagWorkStore(), 3695), c.counter) << c.what << ": counted only in a shop of kind 16";
        TearDown();
    }
}

TEST_F(UpgradeFlowTest, TheListsOfferHeldWeaponsOfUpgradableBasesAndTheOthersOfTheChosenOnesKind) {
    Join(RuneSword), Join(RuneSword), Join(RuneSword);
    UpgradeRecord other;
    other.words[0] = 7;
    SetUpgradeRecord(part->items, 9, other); // a record of another base, held once
    g_army.stock.secondBlockOwned[1] = static_cast<u8>(g_army.stock.secondBlockOwned[1] | 0x02);
    u16 bases[4] = {};
    const u32 n = CollectUpgradableBases(g_army, bases, 4);
    u16 out[8] = {};
    ASSERT_EQ(CollectUpgradeWeapons(g_army, part->items, bases, n, 0, out, 8), 3u);
    EXPECT_EQ(std::make_tuple(out[0], out[1], out[2]), std::make_tuple(u16(3000), u16(3001), u16(3002)));
    ASSERT_EQ(CollectUpgradeWeapons(g_army, part->items, nullptr, 0, 3001, out, 8), 2u);
    EXPECT_EQ(std::make_tuple(out[0], out[1]), std::make_tuple(u16(3000), u16(3002)));
    EXPECT_EQ(CollectUpgradeWeapons(g_army, part->items, nullptr, 0, 3009, out, 8), 0u) << "no other of base 7";
    EXPECT_FALSE(CarryOutUpgrade(g_army, part->items, 3000, 3000, 16).done) << "a weapon is no material for itself";
}

TEST_F(UpgradeFlowTest, TheUpgradeListsRefuseAWeaponAtItsCapAndAWornMaterialOnlyWhenTheyCheck) {
    Join(RuneSword), Join(RuneSword), Join(RuneSword); // 3000-3002, worn in roster slots 0-2
    UpgradeRecord top = GetUpgradeRecord(part->items, 2);
    for (u32 j = 0; j < 3; ++j) top.words[UpgradePropertyWords[j]] = 3; // the row's caps
    SetUpgradeRecord(part->items, 2, top);
    std::vector<ShopListRow> rows;
    bool groups[ShopMainCategoryCount];
    auto shown = [&] {
        std::vector<std::tuple<u16, i32, i32>> out; // id, refusal text, wearer
        for (const ShopListRow& r : rows)
            out.emplace_back(r.id, (r.flags & ShopRowFlags::Refused) != 0 ? r.refusalText : 0, r.wearer);
        return out;
    };
    using Rows = std::vector<std::tuple<u16, i32, i32>>;
    FillUpgradeRows(ShopCommon::UpgradeByCategory, 0, false, rows, groups);
    EXPECT_EQ(shown(), (Rows{{3000, 0, 0}, {3001, 0, 1}, {3002, ShopCommon::MaxedText, 2}}));
    EXPECT_TRUE(groups[GetItemGroup(1)]) << "the weapons' main category";
    FillUpgradeRows(ShopCommon::UpgradeSource, 3000, false, rows, groups);
    EXPECT_EQ(shown(), (Rows{{3001, 0, 1}, {3002, ShopCommon::MaxedText, 2}})) << "never the weapon itself";
    FillUpgradeRows(ShopCommon::UpgradeSource, 3000, true, rows, groups);
    EXPECT_EQ(shown(), (Rows{{3001, ShopCommon::EquippedText, 1}, {3002, ShopCommon::MaxedText, 2}}));
    (void)UnequipItem(g_army.roster[1].param, 0, false);
    FillUpgradeRows(ShopCommon::UpgradeSource, 3000, true, rows, groups);
    EXPECT_EQ(shown(), (Rows{{3001, 0, -1}, {3002, ShopCommon::MaxedText, 2}})) << "taken off, it may go";
}

TEST(UpgradeSequenceTest, AMainCategoryChosenOverTheMaterialListOrThePreviewBringsBackTheWeaponList) {
    using S = ItemUpgradeSequence;
    struct Case {
        i32 state, next;
        u16 weapon, material; // the panel's slots afterwards
    };
    const Case cases[] = {
        {S::ChooseWeapon, S::ChooseWeapon, 3000, 3001},
        {S::ChooseMaterial, S::OpenWeaponList, 3000, 0},
        {S::Preview, S::OpenWeaponList, 0, 0},
        {S::Confirm, S::Confirm, 3000, 3001},
    };
    for (const Case& c : cases) {
        ShopMenu shop;
        SelectArmsWindow arms;
        shop.selectArms = &arms;
        S seq(&shop);
        arms.SetWeapon(3000);
        arms.SetMaterial(3001);
        seq.state = c.state;
        MenuMainCategoryItemWork item;
        item.id = 2;
        seq.UpgradeCategoryChanged(&item);
        EXPECT_EQ(seq.mainCategory, 2) << c.state << ": the category is kept in every state";
        EXPECT_EQ(seq.state, c.next) << c.state;
        EXPECT_EQ(std::make_pair(arms.weaponId, arms.materialId), std::make_pair(c.weapon, c.material)) << c.state;
        shop.selectArms = nullptr;
    }
}

TEST(UpgradeSequenceTest, ThePreviewTakesThePadsPressesButNotAPointerReleaseElsewhere) {
    namespace F = Kivo::Framework;
    ShopMenu shop;
    ItemUpgradeSequence seq(&shop);
    seq.state = ItemUpgradeSequence::Preview;
    F::MenuInputState release; // the click that chose the material, let go over the list
    release.source = F::InputSourcePointer;
    release.decideKind = F::DecideDecide;
    release.pointer.release = F::PointerButton::Left;
    seq.OnInput(release);
    EXPECT_EQ(seq.previewDecide, 0) << "the pointer asks through the preview's Upgrade button";
    F::MenuInputState pad;
    pad.trigger = F::MenuButton::Decide;
    pad.decideKind = F::DecideDecide;
    seq.OnInput(pad);
    EXPECT_EQ(seq.previewDecide, 1);
    pad.trigger = F::MenuButton::Cancel;
    pad.decideKind = F::DecideCancel;
    seq.OnInput(pad);
    EXPECT_EQ(seq.previewCancel, 1);
}

TEST(UpgradeSequenceTest, LeavingThePreviewLeavesAHelpRefreshThatTheMaterialListTakes) {
    ShopMenu shop;
    SelectArmsWindow arms;
    shop.selectArms = &arms;
    ItemUpgradeSequence seq(&shop);
    Kivo::Framework::WindowMsg update;
    update.id = Kivo::Framework::WindowMsgId::Update;
    seq.state = ItemUpgradeSequence::Preview;
    seq.previewCancel = 1;
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.state, ItemUpgradeSequence::OpenMaterialList);
    EXPECT_EQ(seq.helpRefresh, 1) << "the cancel leaves the refresh pending";
    seq.weapon = 3000;
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.helpRefresh, 0) << "the material list takes it";
    seq.state = ItemUpgradeSequence::Preview;
    seq.previewDecide = 1;
    seq.helpRefresh = 0;
    (void)seq.Procedure(update);
    EXPECT_EQ(seq.helpRefresh, 0) << "a decide asks the question and leaves none";
    shop.selectArms = nullptr;
    // The material list opened above is the test's to free: no menu system closes it here.
    if (shop.list != nullptr) {
        if (Kivo::Framework::MenuWindow::DestroyTree(shop.list)) Kivo::Framework::MenuWindow::Delete(shop.list);
        shop.list = nullptr;
    }
    // So is the question with its dimming: left open, it answers a later case's question.
    DestroyConfirmWindow();
    EXPECT_EQ(MenuFilter::Get(), nullptr);
}

TEST(UpgradeSequenceTest, TheUpgradeListsHandTheDecidedIdOnAndTheMaterialListLeavesOnCancel) {
    ShopCommon list;
    list.mode = ShopCommon::UpgradeSource;
    ShopListRow refused;
    refused.id = 3002;
    refused.flags = ShopRowFlags::Refused;
    refused.refusalText = ShopCommon::EquippedText;
    ShopListRow free;
    free.id = 3001;
    list.rows = {refused, free};
    std::vector<i32> decided;
    list.upgradeDecided = [&](i32 id) { decided.push_back(id); };
    EXPECT_EQ(list.DecideRow(0), 1) << "a refused row says why";
    EXPECT_EQ(list.DecideRow(1), 0);
    EXPECT_EQ(decided, std::vector<i32>{3001});
    EXPECT_EQ(list.selectedId, 3001);
    list.state = ShopCommon::Active;
    list.OnCancel();
    EXPECT_EQ(list.state, ShopCommon::Finished) << "one item's materials have no bar to go back to";

    // The bars go where the upgrade puts them and back to where they stood when the list was made.
    list.SetCategoryBarPositions(722, 236, 942, 78);
    EXPECT_EQ(std::make_tuple(list.barX, list.barY, list.subX, list.subY), std::make_tuple(722, 236, 942, 78));
    list.RestoreCategoryBarPositions();
    EXPECT_EQ(std::make_tuple(list.barX, list.barY, list.subX, list.subY),
              std::make_tuple(list.savedBarX, list.savedBarY, list.savedSubX, list.savedSubY));
}

TEST(DebugSequenceTest, ACommandOtherThanTheNameEntryReturnsAtTheFirstUpdate) {
    ShopMenu shop; // no command list: no command under the cursor
    DebugSequence seq(&shop);
    seq.work[3] = 7;
    seq.Start(nullptr);
    EXPECT_FALSE(seq.entryOpened);
    EXPECT_EQ(seq.work[3], 0u) << "the work fields are cleared";
    const Kivo::Framework::WindowMsg update{Kivo::Framework::WindowMsgId::Update, 0, 0, 0};
    const ShopSequenceId next = seq.Procedure(update);
    EXPECT_EQ(next.index, 0) << "the top menu";
    EXPECT_EQ(next.depth, 0);
}
