#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/item/ItemRecords.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Items: 5 normal (price 100 at 100%), 6 unique (price 300 at 50%); ability 1007 unique
// (price 40 at 100%), 1008 normal.
class ArmyCommitTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU16(5, 100, 100);
        items.setU8(5, 147, 100);
        items.setU16(6, 100, 300);
        items.setU8(6, 147, 50);
        items.setU8(6, 80, 1);
        items.setU8(612, 7, 0x77);
        auto& abilities = w.table(15, 64);
        abilities.setU16(7, 8, 40);
        abilities.setU8(7, 53, 100);
        abilities.setU8(7, 12, 1);
        abilities.setU16(8, 8, 10);
        abilities.setU8(8, 53, 100);
        LoadGameData(w);
        SetCustomItemData({});
        ResetCustomSerial();
    }
    void TearDown() override {
        SetCustomItemData({});
        kivo_test::GameDataTest::TearDown();
    }
    static bool Known(ITEM_ID id) {
        const int bit = OwnedIdBit(id);
        return bit >= 0 && ((g_army.knownIds[bit >> 3] >> (bit & 7)) & 1);
    }
};

TEST_F(ArmyCommitTest, StockCapsAndSelling) {
    struct Case {
        const char* name;
        ITEM_ID id;
        u16 countBefore;
        u32 moneyBefore;
        u32 lifetimeBefore;
        u32 gained; // AddItem's answer
        u16 countAfter;
        u32 moneyAfter;
        u32 lifetimeAfter;
    };
    const Case cases[] = {
        {"first copy is stocked", 5, 0, 0, 0, 0, 1, 0, 0},
        {"below the cap", 5, 998, 0, 0, 0, 999, 0, 0},
        {"at the cap sells", 5, 999, 10, 10, 100, 999, 110, 110},
        {"unique item stocked once", 6, 0, 0, 0, 0, 1, 0, 0},
        {"unique item again sells", 6, 1, 0, 0, 150, 1, 150, 150},
        {"unique ability again sells", 1007, 1, 5, 0, 40, 1, 45, 40},
        {"normal ability stocked", 1008, 1, 0, 0, 0, 2, 0, 0},
        {"money stops at its cap", 5, 999, ArmyMoneyCap - 30, 0, 100, 999, ArmyMoneyCap, 30},
        {"money already at its cap", 5, 999, ArmyMoneyCap, 7, 100, 999, ArmyMoneyCap, 7},
        {"lifetime saturates", 5, 999, 0, 0xFFFFFFF0u, 100, 999, 100, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        std::memset(&g_army, 0, sizeof g_army);
        g_gameProgress = GAME_PROGRESS{};
        u16& count = c.id < 1000 ? g_army.stock.itemCount[c.id] : g_army.stock.spellCount[c.id - 1000];
        count = c.countBefore;
        g_army.money = c.moneyBefore;
        g_gameProgress.lifetimeMoney = c.lifetimeBefore;
        EXPECT_EQ(g_army.AddItem(c.id), c.gained) << c.name;
        EXPECT_EQ(count, c.countAfter) << c.name;
        EXPECT_EQ(g_army.money, c.moneyAfter) << c.name;
        EXPECT_EQ(g_gameProgress.lifetimeMoney, c.lifetimeAfter) << c.name;
        EXPECT_TRUE(Known(c.id)) << c.name;
        EXPECT_EQ(g_gameProgress.dirty, 1) << c.name;
    }
}

TEST_F(ArmyCommitTest, SellingManyCopiesAtOnceKeepsTheCaps) {
    struct Case {
        u32 copies;
        u32 moneyBefore;
        u32 gained, moneyAfter, lifetimeAfter;
    } cases[] = {{0, 0, 0, 0, 0},
                 {3, 0, 300, 300, 300},
                 {5, ArmyMoneyCap - 250, 500, ArmyMoneyCap, 250},
                 // 100 × 0x7FFFFFFF does not wrap: the answer holds at its top.
                 {0x7FFFFFFFu, 0, 0xFFFFFFFFu, ArmyMoneyCap, ArmyMoneyCap}};
    for (const Case& c : cases) {
        std::memset(&g_army, 0, sizeof g_army);
        g_gameProgress = GAME_PROGRESS{};
        g_army.money = c.moneyBefore;
        g_army.stock.itemCount[5] = 7;
        EXPECT_EQ(g_army.SellCopies(5, c.copies), c.gained) << c.copies;
        EXPECT_EQ(g_army.money, c.moneyAfter) << c.copies;
        EXPECT_EQ(g_gameProgress.lifetimeMoney, c.lifetimeAfter) << c.copies;
        EXPECT_EQ(g_army.stock.itemCount[5], 7) << c.copies;
    }
    EXPECT_EQ(g_army.SellCopies(800, 3), 0u);
}

TEST_F(ArmyCommitTest, FirstCopyIsReportedAsNew) {
    g_army.AddItem(5);
    g_army.AddItem(5);
    EXPECT_EQ(ObtainedIdLists().list1[0], 5);
    EXPECT_EQ(ObtainedIdLists().list1[1], 0);
}

TEST_F(ArmyCommitTest, IdsOfNoItemChangeNothing) {
    for (ITEM_ID id : {ITEM_ID{0}, ITEM_ID{761}, ITEM_ID{800}, ITEM_ID{999}}) {
        std::memset(&g_army, 0, sizeof g_army);
        g_gameProgress = GAME_PROGRESS{};
        EXPECT_EQ(g_army.AddItem(id), 0u) << id;
        EXPECT_EQ(g_army.AddItemChecked(id, nullptr), 0u) << id;
        static const ARMY zeroArmy{};
        static const GAME_PROGRESS zeroProgress{};
        EXPECT_EQ(std::memcmp(&g_army, &zeroArmy, sizeof g_army), 0) << id;
        EXPECT_EQ(std::memcmp(&g_gameProgress, &zeroProgress, sizeof g_gameProgress), 0) << id;
    }
}

TEST_F(ArmyCommitTest, PlaceCustomItemCodes) {
    static std::vector<u32> filled;
    filled.clear();
    CustomItemData data;
    data.isCustomWeaponBase = [](ITEM_ID id) { return id == 50; };
    data.fillCustomRecord = [](ARMY&, u32 index, ITEM_ID base, const void*, i32 serial) {
        filled.push_back(index * 1000 + base + static_cast<u32>(serial) * 100000);
    };
    SetCustomItemData(data);
    g_army.stock.secondBlockOwned[0] = 0x07; // records 3000-3002 taken
    const int payload = 1;
    struct Case {
        const char* name;
        ITEM_ID id;
        const void* data;
        u32 code;
    };
    const Case cases[] = {
        {"id 0", 0, &payload, 0},
        {"weapon base without data", 50, nullptr, 0},
        {"weapon base", 50, &payload, 3003u | 0x1010000u},
        {"first copy", 5, nullptr, 0x1010000u},
        {"second copy", 5, nullptr, 0x10000u},
        {"custom base 612", 612, nullptr, 2010u | 0x1010000u},
        {"custom base 612 again", 612, nullptr, 2011u | 0x1010000u},
        {"item id 700", 700, nullptr, 0},
        {"custom id", 2001, nullptr, 0},
        {"ability", 1008, nullptr, 0x1010000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_army.PlaceCustomItem(c.id, c.data), c.code) << c.name;
    EXPECT_EQ(g_army.stock.secondBlockOwned[0], 0x0F);
    EXPECT_EQ(g_army.stock.instanceOwned[1], 0x0C); // variants 10 and 11
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0], 3u * 1000 + 50);
    EXPECT_EQ(GetItemRecords()->customRecords[10].bytes[7], 0x77); // copied from row 612

    // A full unique stock places nothing; AddItemChecked sells it into the upper half.
    g_army.stock.itemCount[6] = 1;
    EXPECT_EQ(g_army.PlaceCustomItem(6, nullptr), 0u);
    EXPECT_EQ(g_army.AddItemChecked(6, nullptr), 150u << 16);
    EXPECT_EQ(g_army.money, 150u);

    // A first stocked copy is reported by its own id.
    g_army.stock.itemCount[2] = 0;
    std::memset(ObtainedIdLists().list1, 0, sizeof ObtainedIdLists().list1);
    EXPECT_EQ(g_army.AddItemChecked(2, nullptr), PlacedStock | PlacedFirst);
    EXPECT_EQ(ObtainedIdLists().list1[0], 2);
}

TEST_F(ArmyCommitTest, SortieSlotsAndVariantBits) {
    const GAME_PROGRESS fresh{};
    EXPECT_EQ(CountSortieMembers(fresh), 0u) << "a new record has no sortie members";
    for (auto& s : g_gameProgress.sortieSlots)
        s[1] = -1;
    EXPECT_EQ(CountSortieMembers(g_gameProgress), 0u);
    EXPECT_TRUE(AddToSortieIfAbsent(g_gameProgress, 7));
    EXPECT_FALSE(AddToSortieIfAbsent(g_gameProgress, 7));
    EXPECT_FALSE(AddToSortieIfAbsent(g_gameProgress, -1));
    EXPECT_EQ(CountSortieMembers(g_gameProgress), 1u);
    for (int r = 0; r < 40; ++r)
        AddToSortieIfAbsent(g_gameProgress, r);
    EXPECT_EQ(CountSortieMembers(g_gameProgress), 30u);

    u8 bits[11] = {};
    bits[1] = 0xFF;                                          // bits 8-15
    EXPECT_EQ(CountVariantBits(bits, sizeof bits, 611), 2u); // bits 5-9
    EXPECT_EQ(CountVariantBits(bits, sizeof bits, 612), 5u); // bits 10-14
}

TEST_F(ArmyCommitTest, CustomItemRecordCopiesDefinitionBytes) {
    CUSTOM_ITEM_SLOT def{};
    u8 raw[sizeof def];
    for (u32 i = 0; i < sizeof raw; ++i)
        raw[i] = static_cast<u8>(100 + i);
    raw[0] = 1;
    std::memcpy(&def, raw, sizeof def);
    ITEM_RECORD record{};
    BuildCustomItemRecord(def, record);
    EXPECT_EQ(record.bytes[24], 164);
    EXPECT_EQ(record.bytes[26], 166);
    EXPECT_EQ(record.bytes[27], 127); // 167 capped
    EXPECT_EQ(record.bytes[39], 177);
    EXPECT_EQ(record.bytes[44], 179);
    EXPECT_EQ(record.bytes[47], 181);
    EXPECT_EQ(record.bytes[58], 183);
    EXPECT_EQ(record.bytes[37], 0);

    ITEM_RECORD untouched{};
    def.inUse = 0;
    BuildCustomItemRecord(def, untouched);
    EXPECT_EQ(untouched.bytes[24], 0);
}

std::vector<std::string> g_steps;

TEST_F(ArmyCommitTest, CommitRunsItsStepsInOrder) {
    g_steps.clear();
    BattleCommitServices s;
    s.copyBattleTallies = [](ARMY&) { g_steps.push_back("tallies"); };
    s.customSlotBase = [](const ARMY&, u32 slot) {
        g_steps.push_back("base " + std::to_string(slot));
        return ITEM_ID{612};
    };
    s.writeBackBattleUnit = [](const BattleCommitUnit& u, ARMY&) {
        g_steps.push_back("write back " + std::to_string(u.param->rosterIndex));
    };
    s.updateLearning = [](ARMY_UNIT_SLOT& slot) { g_steps.push_back("learn " + std::to_string(slot.param.level)); };
    s.setVariable = [](int v, int value) {
        g_steps.push_back("variable " + std::to_string(v) + "=" + std::to_string(value));
    };
    s.writeBattleStatistics = [](const void*, GAME_PROGRESS& p) {
        g_steps.push_back("statistics " + std::to_string(p.lifetimeMoney));
    };
    s.removeDisallowedEquipment = [](ARMY_UNIT_SLOT& slot) {
        g_steps.push_back("equipment " + std::to_string(slot.param.level));
    };
    s.recalcUnitParam = [](UNIT_PARAM& p) { g_steps.push_back("recalc " + std::to_string(p.level)); };
    s.resetBattleState = [](ARMY_UNIT_SLOT& slot) {
        g_steps.push_back("reset " + std::to_string(slot.param.level) + " done " + std::to_string(g_army.battleDone));
    };

    // Roster slots 0-3 in use; battle units: 0 stays (gains 500 over 99,800), 1 has flag 0x20,
    // 2 left the army (state 3), 3 is absent.
    UNIT_PARAM params[4]{};
    for (int i = 0; i < 4; ++i) {
        g_army.roster[i].inUse = 1;
        g_army.roster[i].points = 100;
        params[i].rosterIndex = static_cast<i8>(i);
        params[i].level = static_cast<u8>(10 + i);
    }
    g_army.roster[0].points = 99800;
    g_army.customSlots[4].inUse = 1;
    BattleCommitRecord battle;
    for (int i = 0; i < 4; ++i) {
        battle.units[i].inUse = 1;
        battle.units[i].present = 1;
        battle.units[i].param = &params[i];
    }
    battle.units[1].flags = 0x20;
    battle.units[2].state = 3;
    battle.units[3].present = 0;
    const u16 obtained[] = {5, 1008};
    battle.obtainedIds = obtained;
    battle.obtainedCount = 2;
    u8 abilityFlags[92] = {};
    abilityFlags[0] = 0x02; // ability 1001
    battle.abilityFlags = abilityFlags;
    battle.outcome = 3;
    battle.stageId = 42;
    battle.money = 300;
    g_army.money = ArmyMoneyCap - 100;
    // Only the 100 the cap leaves room for count as gained, and they pass the statistic's limit.
    g_gameProgress.lifetimeMoney = 0xFFFFFFC0u;
    battle.otherCount = 9;
    const i32 exp[30] = {500, 70, 80, 90};

    CommitBattleResults(g_army, g_gameProgress, battle, exp, s);

    const std::vector<std::string> expected = {
        "tallies",         "base 4",    "write back 0",    "learn 10",        "write back 1",
        "learn 11",        "learn 12",  "learn 13",        "variable 1704=1", "statistics 4294967232",
        "equipment 10",    "recalc 10", "reset 10 done 1", "equipment 11",    "recalc 11",
        "reset 11 done 1",
    };
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(g_army.roster[0].points, BattleExperienceCap);
    EXPECT_EQ(g_army.roster[1].points, 100u); // flag 0x20
    EXPECT_EQ(g_army.roster[2].inUse, 0);     // left the army
    EXPECT_EQ(g_army.roster[3].inUse, 0);     // absent
    EXPECT_EQ(g_army.roster[1].param.level, 11);
    EXPECT_TRUE(Known(5));
    EXPECT_TRUE(Known(1008));
    EXPECT_TRUE(Known(1001));
    EXPECT_TRUE(Known(612));
    EXPECT_FALSE(Known(1002));
    EXPECT_EQ(g_army.battleDone, 1);
    EXPECT_EQ(g_army.equipCheckPending, 1) << "the world map checks the carried items next";
    EXPECT_EQ(g_army.battleStageId, 42);
    EXPECT_EQ(g_gameProgress.lifetimeMoney, 0xFFFFFFFFu);
    EXPECT_EQ(g_gameProgress.lifetimeCount, 9u);
    EXPECT_EQ(g_army.money, ArmyMoneyCap) << "the battle's money joins the funds, held at the cap";
}

TEST_F(ArmyCommitTest, OutcomeVariables) {
    const std::pair<int, int> cases[] = {{0, 1702}, {99, 1801}, {100, 2016}, {169, 2085}, {170, 3696}};
    for (auto [index, variable] : cases)
        EXPECT_EQ(OutcomeVariable(index), variable) << index;
}

} // namespace
