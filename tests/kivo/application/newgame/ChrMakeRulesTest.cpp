// Character creation's rules over title data written by the title-data writer: distinct card
// draws, the checked card and hero tables, the card bonuses with their saturation and the
// companion deities with their clamp.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kivo/application/newgame/ChrMakeRules.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitStats.h"
#include "ks/util/LittleEndian.h"
#include "writers/TitleDataWriter.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::Title;
using kivo::tools::Bytes;

kivo::tools::TitleDataSpec Spec() {
    kivo::tools::TitleDataSpec spec;
    for (u32 r = 0; r < CardRows; ++r) {
        Bytes row(CardRowBytes, 0);
        row[0] = static_cast<u8>(r);
        for (u32 i = 0; i < 10; ++i)
            for (u32 a = 0; a < 3; ++a)
                row[CardStatByte + a + 3 * i] = static_cast<u8>(1 + a + i);
        for (u32 k = 0; k < 6; ++k)
            for (u32 a = 0; a < 3; ++a)
                row[CardDeityByte + a + 3 * k] = static_cast<u8>(a == 0 ? 0 : a == 1 ? 200 : 1 + k);
        spec.questionRows.push_back(row);
    }
    Bytes other(64, 0), hero(64, 0);
    other[2] = 2;
    hero[2] = 1;
    hero[8] = 77;
    spec.templateRows = {other, hero};
    return spec;
}

TEST(ChrMakeRulesTest, FiveDrawsAreDistinctEvenCardsAndATakenCardMovesOn) {
    for (u32 seed = 0; seed < 2000; ++seed) {
        u32 state = seed * 2654435761u;
        i32 draws[CardDraws] = {-1, -1, -1, -1, -1};
        std::set<i32> seen;
        for (int k = 0; k < CardDraws; ++k) {
            const i32 d = DrawCard(state, draws, k);
            ASSERT_EQ(d % 2, 0);
            ASSERT_GE(d, 0);
            ASSERT_LE(d, 42);
            seen.insert(d);
        }
        ASSERT_EQ(seen.size(), 5u) << "seed " << seed;
    }
    // A state whose next draw is card 21, with card 21 taken (as its odd row): card 0.
    u32 state = 1;
    for (;; ++state) {
        u32 probe = state;
        if (NextCreationRandom(probe) % 22 == 21) break;
    }
    i32 draws[CardDraws] = {43, -1, -1, -1, -1};
    EXPECT_EQ(DrawCard(state, draws, 1), 0);
    EXPECT_EQ(draws[1], 0);
}

TEST(ChrMakeRulesTest, TheTablesAreCheckedBeforeANewGame) {
    struct Case {
        const char* what;
        void (*change)(kivo::tools::TitleDataSpec&);
        u64 cut;
        const char* wantInError;
    };
    const Case cases[] = {
        {"good data", [](kivo::tools::TitleDataSpec&) {}, 0, nullptr},
        // The writer keeps rows whole: the header is patched to say 56.
        {"a short card row", [](kivo::tools::TitleDataSpec&) {}, 0, "card row 0 is 56 bytes"},
        {"too few cards", [](kivo::tools::TitleDataSpec& s) { s.questionRows.pop_back(); }, 0, "43 rows"},
        {"no hero row", [](kivo::tools::TitleDataSpec& s) { s.templateRows.pop_back(); }, 0, "no hero row"},
        {"a file cut inside the cards", [](kivo::tools::TitleDataSpec&) {}, 1000, "outside the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivo::tools::TitleDataSpec spec = Spec();
        c.change(spec);
        Bytes data = kivo::tools::WriteTitleData(spec);
        if (c.cut != 0) data.resize(c.cut);
        if (std::string(c.what) == "a short card row")
            kivo::tools::putU32(data, ks::util::loadLE32(data.data() + 8) + 12, 56);
        CreationTables tables;
        std::string error;
        const bool ok = ReadCreationTables(data.data(), data.size(), tables, &error);
        if (c.wantInError == nullptr) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(tables.hero[8], 77) << "the first row whose kind is 1";
            EXPECT_EQ(tables.CardRow(43)[0], 43);
            EXPECT_EQ(tables.CardRow(44), nullptr);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("2500"), std::string::npos) << error;
            EXPECT_NE(error.find(c.wantInError), std::string::npos) << error;
            EXPECT_EQ(tables.cards, nullptr);
        }
    }
}

TEST(ChrMakeRulesTest, CardBonusesAreWholePointsWithTheirSaturation) {
    UNIT_PARAM hero;
    InitUnitParam(hero);
    StatGrowth g;
    StatGrowth::Init(g, hero);
    g.Row(StatGrowth::Base)[0] = INT32_MAX - 5;
    g.Row(StatGrowth::Base)[1] = 65530;
    g.Row(StatGrowth::Base)[2] = 100;
    StatGrowth::Store(g, hero);
    u8 row[CardRowBytes] = {};
    for (u32 i = 0; i < 10; ++i)
        row[CardStatByte + 2 + 3 * i] = static_cast<u8>(i + 1); // answer 2
    row[CardStatByte + 1 + 3 * 2] = 99;                         // answer 1: not taken
    ApplyCardStats(hero, row, 2);
    StatGrowth::Init(g, hero);
    EXPECT_EQ(g.Row(StatGrowth::Base)[0], INT32_MAX) << "the first stat saturates at INT32_MAX";
    EXPECT_EQ(g.Row(StatGrowth::Base)[1], 65535) << "the others at 65535";
    EXPECT_EQ(g.Row(StatGrowth::Base)[2], 100 + 3 * 10) << "x 10";
    EXPECT_EQ(g.Row(StatGrowth::Base)[9], 10 * 10);
}

TEST(ChrMakeRulesTest, CompanionDeitiesComeFromTheAnswersClampedToOneToEight) {
    const Bytes data = kivo::tools::WriteTitleData(Spec());
    CreationTables tables;
    ASSERT_TRUE(ReadCreationTables(data.data(), data.size(), tables, nullptr));
    const i32 draws[CardDraws] = {0, 2, 4, 6, 8};
    struct Case {
        u8 answer;
        u8 want[6];
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1, 1}}, // 0 gives 1
        {1, {8, 8, 8, 8, 8, 8}}, // 200 gives 8
        {2, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        const u8 answers[CardDraws] = {c.answer, c.answer, c.answer, c.answer, c.answer};
        u8 entries[7] = {9, 0, 0, 0, 0, 0, 0};
        u32 state = 12345;
        FillCompanionDeities(state, tables, draws, answers, entries);
        EXPECT_EQ(entries[0], 9) << "the hero's entry is not written";
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(entries[k + 1], c.want[k]) << k;
    }
}

} // namespace
