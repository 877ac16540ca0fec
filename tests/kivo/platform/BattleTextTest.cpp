// The battle screens' condition and result lines over writer-built game data and a text pack.
#include <cstring>
#include <memory>
#include <string>

#include "../application/data/GameDataFixture.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/platform/FormatText.h"
#include "kivo/platform/TaggedTextSupport.h"

using namespace Kivo::Application;
using namespace Kivo::Platform;
using kivo::tools::GameDataWriter;
using kivo::tools::TextPackWriter;

namespace {

constexpr u32 TextTableWord = 37;   // catalogue entry 1
constexpr u32 ConditionWord = 47;   // catalogue entry 12
constexpr u32 ResultWord = 73;      // catalogue entry 61

class BattleTextTest : public TaggedTextTest {
protected:
    void SetUp() override {
        // The areas first: the tagged-text fixture puts its own menu pool over them and back.
        kivo_test::EnsureMemoryAreas();
        TaggedTextTest::SetUp();
        g_battleDataManager.Release();
        text = std::make_unique<TEXT_MANAGER>();
        g_textManager = text.get();
        const FlagStore flags = GameFlagWorkStore();
        std::memset(flags.bytes, 0, flags.size);
        savedBattles = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        g_battleManager.battles = nullptr;
    }
    void TearDown() override {
        g_battleManager.battles = savedBattles;
        g_battleManager.current = savedCurrent;
        g_textManager = nullptr;
        text.reset();
        g_battleDataManager.Release();
        kivo_test::ReleaseVariableTables();
        TaggedTextTest::TearDown();
    }

    // Text-table row `row` with its kind and a label naming a pack text.
    void SetTextRow(GameDataWriter& w, u32 row, u16 kind, const std::string& label) {
        auto& t = w.table(TextTableWord, 24);
        t.ensureRows(row + 1);
        t.setU16(row, 2, kind);
        t.setLabel(row, 8, label);
    }
    void Load(const GameDataWriter& w, const std::vector<std::pair<std::string, std::string>>& texts) {
        const kivo::tools::Bytes data = w.build();
        ASSERT_TRUE(g_battleDataManager.Load(data.data(), data.size()));
        const kivo::tools::Bytes pack = TextPackWriter::single(texts);
        ASSERT_TRUE(text->AddResourceBytes(4000, 1, pack.data(), pack.size()));
    }
    // A current battle whose slot 4 holds unit `id` (with the second-block flag when asked).
    void PlaceUnit(u16 id, bool secondBlock, u8 withdrawn, u8 inUse = 1) {
        if (!battle) battle = std::make_unique<Battle>();
        UNIT& u = battle->units[4];
        u.inUse = inUse;
        u.param.unitId = id;
        u.param.flags = secondBlock ? UnitFlagSecondBlock : 0;
        u.param.withdrawn = withdrawn;
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
    }

    std::unique_ptr<TEXT_MANAGER> text;
    std::unique_ptr<Battle> battle;
    Battle* savedBattles = nullptr;
    int savedCurrent = 0;
};

TEST_F(BattleTextTest, TheLeaderIsUnitOneOnTheField) {
    struct Case {
        u16 id;
        bool secondBlock;
        u8 withdrawn, inUse;
        bool leader;
    } cases[] = {
        {1, false, 0, 1, true},  {2, false, 0, 1, false}, {1, false, 2, 1, false},
        {1, false, 0, 0, false}, {1, true, 0, 1, false},  // id 1 of the second block is 1001
    };
    for (const Case& c : cases) {
        battle = std::make_unique<Battle>();
        PlaceUnit(c.id, c.secondBlock, c.withdrawn, c.inUse);
        EXPECT_EQ(battle->HasLeaderUnit(), c.leader) << c.id << " " << c.secondBlock << " " << int(c.withdrawn);
    }
}

TEST_F(BattleTextTest, AConditionTextComesFromItsIndex) {
    GameDataWriter w;
    SetTextRow(w, 3657 + 1, 0, "cond_leader");
    SetTextRow(w, 3657 + 2, 0, "cond_turns");
    SetTextRow(w, 3657 + 5, 0, "cond_flag");
    auto& conditions = w.table(ConditionWord, 96);
    conditions.ensureRows(3);
    conditions.setU8(2, 78 + 2 * 1, 2); // row 2, column 1: index 2
    conditions.setU8(2, 78 + 2 * 2, 1); // row 2, column 2: the leader's condition
    conditions.setU8(0, 78, 2);         // row 0 is never read
    Load(w, {{"cond_leader", "The leader survives"}, {"cond_turns", "Within ten turns"}, {"cond_flag", "Flagged"}});

    char out[64];
    EXPECT_TRUE(GetBonusConditionText(out, sizeof out, 2, 1));
    EXPECT_STREQ(out, "Within ten turns");
    EXPECT_FALSE(GetBonusConditionText(out, sizeof out, 0, 0)); // row 0
    EXPECT_FALSE(GetBonusConditionText(out, sizeof out, 1, 1)); // index 0

    // Column 3 reads game variable 335 instead of the table, through its descriptor.
    EXPECT_FALSE(GetBonusConditionText(out, sizeof out, 2, 3));
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(335, kivo::tools::byteVariable(22));
    kivo_test::LoadVariableTables(vars);
    SetVariable(GameFlagWorkStore(), 335, 5);
    EXPECT_EQ(GameFlagWorkStore().bytes[1024 + 22], 5) << "the variable's byte";
    EXPECT_TRUE(GetBonusConditionText(out, sizeof out, 0, 3));
    EXPECT_STREQ(out, "Flagged");
    SetVariable(GameFlagWorkStore(), 335, 0);

    // Index 1 needs a current battle that holds the leader.
    EXPECT_FALSE(GetBonusConditionText(out, sizeof out, 2, 2));
    PlaceUnit(7, false, 0);
    EXPECT_FALSE(GetBonusConditionText(out, sizeof out, 2, 2));
    PlaceUnit(1, false, 0);
    EXPECT_TRUE(GetBonusConditionText(out, sizeof out, 2, 2));
    EXPECT_STREQ(out, "The leader survives");

    // A short buffer keeps what fits and ends with a NUL.
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_TRUE(GetBonusConditionText(small, 6, 2, 1));
    EXPECT_STREQ(small, "Withi");
    EXPECT_EQ(small[6], '#');
}

TEST_F(BattleTextTest, AResultLineFormatsItsNumberWhenItsKindAsks) {
    GameDataWriter w;
    SetTextRow(w, 3689 + 0, 1, "res_exp");
    SetTextRow(w, 3689 + 3, 0, "res_plain");
    auto& results = w.table(ResultWord, 8);
    results.ensureRows(0x10002);
    results.setU16(1, 4, 250);
    results.setU16(1, 6, 0);
    results.setU16(2, 4, 99);
    results.setU16(2, 6, 3);
    results.setU16(3, 6, 9); // text row 3698 is not in the table
    Load(w, {{"res_exp", kivo::tools::EncodeTaggedText("{tag 0}Gained {num 1 0 0 0} points")},
             {"res_plain", "Flawless"}});

    char out[64];
    EXPECT_TRUE(FormatResultText(out, sizeof out, 1));
    EXPECT_STREQ(out, "Gained 250 points");
    EXPECT_TRUE(FormatResultText(out, sizeof out, 2));
    EXPECT_STREQ(out, "Flawless");
    EXPECT_FALSE(FormatResultText(out, sizeof out, 3));
    // The id is 16-bit: 0x10002 reads row 2.
    EXPECT_TRUE(FormatResultText(out, sizeof out, 0x10002));
    EXPECT_STREQ(out, "Flawless");
}

TEST_F(BattleTextTest, ABonusLineNamesItsArgumentWhenItsKindAsks) {
    GameDataWriter w;
    SetTextRow(w, 3645 + 2, 1, "bonus_defeat");
    SetTextRow(w, 3645 + 4, 0, "bonus_plain");
    SetTextRow(w, 3645 + 6, 1, "bonus_missing"); // its label names no text
    kivo::tools::SubTableWriter names(32);
    names.ensureRows(3);
    names.setLabel(1, 8, "name_first");  // first and second labels are not the name
    names.setLabel(1, 24, "name_boss");
    names.setLabel(2, 24, "name_nobody"); // a label without a text shows itself
    const kivo::tools::Bytes table = names.build();
    g_eventDataManager.commonBlocks[BonusNameBlock] = {table.data(), static_cast<u32>(table.size())};
    Load(w, {{"bonus_defeat", kivo::tools::EncodeTaggedText("Defeat {arg 1 0 0 0 0} alone")},
             {"bonus_plain", "No one falls"},
             {"name_first", "Wrong"},
             {"name_boss", "the Warden"}});

    struct Case {
        int bonus, arg, size;
        const char* expected; // null: nothing written
    } cases[] = {
        {2, 1, 64, "Defeat the Warden alone"},
        {2, 2, 64, "Defeat name_nobody alone"},
        {2, 9, 64, "Defeat  alone"}, // no such name row
        {4, 1, 64, "No one falls"},
        {6, 1, 64, nullptr},
        {5, 1, 64, nullptr}, // no text row
        // One byte short of "Defeat the Warden alone" and its NUL: cut at the segment that
        // did not fit, never past the buffer.
        {2, 1, 23, "Defeat the Warden"},
        {4, 1, 12, "No one fall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bonus) + "/" + std::to_string(c.arg) + "/" + std::to_string(c.size));
        char out[80];
        std::memset(out, '#', sizeof out);
        FormatBonusText(out, c.size, c.bonus, c.arg);
        if (c.expected == nullptr) {
            EXPECT_EQ(out[0], '#');
            continue;
        }
        EXPECT_STREQ(out, c.expected);
        for (int i = c.size; i < static_cast<int>(sizeof out); ++i)
            ASSERT_EQ(out[i], '#') << i;
    }
    g_eventDataManager.commonBlocks[BonusNameBlock] = {};
}

} // namespace
