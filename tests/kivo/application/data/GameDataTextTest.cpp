#include <gtest/gtest.h>

#include <string>

#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Every text row r names itself: "n<r>" and "h<r>". With no text pack loaded the text manager
// shows a label as it stands.
class GameDataTextTest : public kivo_test::GameDataTest {
protected:
    static void NameTextRows(GameDataWriter& w, u32 rows) {
        auto& t = w.table(37, 24);
        t.ensureRows(rows);
        for (u32 r = 1; r < rows; ++r) {
            t.setLabel(r, 8, "n" + std::to_string(r));
            t.setLabel(r, 16, "h" + std::to_string(r));
        }
        t.setLabel(0, 8, "");
        t.setLabel(0, 16, "");
    }
};

TEST_F(GameDataTextTest, TextAccessorsReadTheirRowsAndGuardTheTextTable) {
    GameDataWriter w;
    NameTextRows(w, 3700);
    auto& actions = w.table(18, 180);
    actions.ensureRows(4);
    actions.setU16(0, 148, 1);
    actions.setU16(2, 148, 7);
    actions.setU16(2, 22, 9);
    actions.setU16(3, 148, 5000); // past the text table
    auto& moves = w.table(35, 8);
    moves.ensureRows(2);
    moves.setU16(1, 2, 2);
    auto& abilities = w.table(27, 104);
    abilities.ensureRows(4);
    abilities.setU16(3, 90, 4);
    abilities.setU16(3, 92, 6);
    auto& statuses = w.table(20, 125);
    statuses.ensureRows(89);
    statuses.setU16(11, 118, 2);
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    const struct {
        const char* what;
        const char* text;
        const char* expected;
    } cases[] = {
        {"action name", d.GetActionName(2), "n768"},
        {"action help", d.GetActionText2(2), "h770"},
        {"action past the text table", d.GetActionName(3), ""},
        {"movement kind 1", d.GetMovementActionName(1), "n768"},
        {"movement help", d.GetMovementActionHelp(1), "h770"},
        {"negative movement kind", d.GetMovementActionName(-1), "n762"},
        {"movement kind past the table", d.GetMovementActionName(2), "n762"},
        {"ability name", d.GetAbilityName(3), "n1667"},
        {"ability help", d.GetAbilityHelp(3), "h1669"},
        {"status name", d.GetStatusName(11), "n3197"},
        {"status pair", d.GetStatusTextPair(4).second, "h3199"},
        {"fixed name", d.GetFixedName(3), "n3675"},
        {"fixed help", d.GetFixedHelp(3), "h3675"},
        {"text by index", BATTLE_DATA_MANAGER::GetText(42), "h42"},
        {"text pair", d.GetTextPair(42).first, "n42"},
        {"negative text row", d.GetTextByIndex(-5), ""},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.text, nullptr) << c.what;
        EXPECT_STREQ(c.text, c.expected) << c.what;
    }
}

TEST_F(GameDataTextTest, ListEntryTextsFollowTheirKinds) {
    GameDataWriter w;
    NameTextRows(w, 2500);
    auto& actions = w.table(18, 180);
    actions.ensureRows(3);
    actions.setU16(2, 148, 7);
    actions.setU16(2, 22, 9);
    w.table(13, 120).ensureRows(2);
    auto& spells = w.table(15, 48);
    spells.ensureRows(4);
    spells.setU16(3, 10, 1004); // the help row counts modulo 1000
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    ListEntry e;
    e.id = 2;
    e.secondId = 1003;
    e.name = "stored name";
    e.help = "stored help";
    const struct {
        int kind;
        const char* name;
        const char* help;
    } cases[] = {
        {1, nullptr, "h2467"}, // the second id is spell 3
        {2, "n768", "h770"},
        {3, "stored name", "stored help"},
        {5, nullptr, nullptr},
        {-1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        e.nameKind = c.kind;
        e.helpKind = c.kind;
        if (c.kind != 1) {
            EXPECT_STREQ(d.GetListEntryName(e), c.name) << c.kind;
        }
        EXPECT_STREQ(d.GetListEntryHelpText(e), c.help) << c.kind;
    }
}

TEST_F(GameDataTextTest, AbilityClassLevelAndAffinity) {
    GameDataWriter w;
    auto& classes = w.table(16, 200);
    classes.ensureRows(20);
    classes.setU8(4, 83, 2); // class 4 is of group 2
    auto& units = w.table(25, 84);
    units.ensureRows(4);
    units.setU8(1, 83, 3); // unit 1: restriction group 3
    units.setU8(2, 2, 4);  // unit 2: element 4
    auto& abilities = w.table(27, 104);
    abilities.ensureRows(3);
    abilities.setU8(1, 101, 5);
    abilities.setU8(1, 18, 12);
    abilities.setU8(2, 18, 7);
    LoadGameData(w);
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    EXPECT_EQ(d.GetAbilityClassLevel(1, 4, 1), 255) << "groups 3 and 5 differ";
    EXPECT_FALSE(d.IsAbilityClassAllowed(1, 4, 1));
    EXPECT_EQ(d.GetAbilityClassLevel(0, 4, 1), 12) << "unit group 0 takes the per-group byte";
    EXPECT_EQ(d.GetAbilityClassLevel(1, 4, 2), 7) << "ability group 0 takes the per-group byte";

    const AffinityEntry& a18 = d.GetRowDerivedData(18, 2, 0x20);
    EXPECT_EQ(&a18, &BATTLE_DATA_MANAGER::AffinityTable[19]);
    EXPECT_EQ(a18.mask, 0x0020);
    EXPECT_EQ(d.GetRowDerivedData(3, 2, 0).mask, 0x0010);
    EXPECT_EQ(d.GetRowDerivedData(3, 2, 0x20).mask, 0x0050);
    EXPECT_EQ(d.GetRowDerivedData(3, 0, 0x20).mask, 0x0000);
}

} // namespace
