// The encyclopedia's shared data over files from the writer: sheets, look-ups, ages and files
// that lie about their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/newgame/NewGameRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/BtxWriter.h"
#include "writers/EncyclopediaDataWriter.h"
#include "writers/VariableTableWriter.h"

using namespace Kivo::Application;
using HadrelReport::HRCommon;
namespace W = kivo::tools::encyclopedia_words;
using kivo::tools::Bytes;

namespace {

const std::string Always = "CompareScriptBit 9 >= 0";

void Put32(Bytes& b, u32 at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<u8>(v >> (8 * i));
}

class SharedDataTablesTest : public ::testing::Test {
protected:
    // Before the fixture's device is made: what it allocates goes back where it came from.
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        language = GetLanguage();
        h = HRCommon::Create();
    }
    void TearDown() override {
        HRCommon::Release();
        SetLanguage(language);
        kivo_test::ReleaseVariableTables();
    }
    void Parse(const kivo::tools::Bytes& file, bool text) {
        kivo_test::ParseSharedData(h, text ? textCopy : mainCopy, file, text);
    }

    // Characters 1, 3, 7 (7 without an age); ages of 1, 3 and a last row for the others;
    // portrait sheets of holder 9 in languages 1 (4 texels high) and 2 (8 high).
    kivo::tools::EncyclopediaFileWriter Main() {
        kivo::tools::EncyclopediaFileWriter w(W::MainHeaderBytes);
        auto& records = w.table(W::Records, kivo::tools::kEncyclopediaRecordStride);
        const u16 rows[][3] = {{1, 1, 1}, {3, 2, 1}, {7, 3, 0}}; // id, order, age flag
        for (u32 r = 0; r < 3; ++r) {
            records.ensureRows(r + 2);
            records.setU16(r + 1, 2, rows[r][0]);
            records.setU16(r + 1, 6, rows[r][1]);
            records.setU8(r + 1, 12, static_cast<u8>(rows[r][2]));
            records.setLabel(r + 1, 24, "name " + std::to_string(rows[r][0]));
            records.setLabel(r + 1, 32, "text " + std::to_string(rows[r][0]));
        }
        w.setBlock(W::CharacterConditions, kivo::tools::encyclopediaConditions({Always, Always, Always}, nullptr));
        auto& ages = w.table(0x80, 6);
        const u16 a[][4] = {{1, 16, 0, 0}, {3, 40, 4, 9}, {9, 990, 0, 0}}; // id, age, month, day
        for (u32 r = 0; r < 3; ++r) {
            ages.ensureRows(r + 2);
            ages.setU16(r + 1, 0, a[r][0]);
            ages.setU16(r + 1, 2, a[r][1]);
            ages.setU8(r + 1, 4, static_cast<u8>(a[r][2]));
            ages.setU8(r + 1, 5, static_cast<u8>(a[r][3]));
        }
        auto& labels = w.table(W::Labels, 8);
        labels.ensureRows(HRCommon::AgeLabel + 1);
        labels.setLabel(HRCommon::AgeLabel, 0, "age");
        w.setBlock(0xd0 + 4 * 1, kivo::tools::btxFromRgba("en", 16, 4, Bytes(256, 9)));
        w.setBlock(0xd0 + 4 * 2, kivo::tools::btxFromRgba("fr", 16, 8, Bytes(512, 9)));
        return w;
    }

    kivo::test::DeviceScope scope;
    int language = 0;
    HRCommon* h = nullptr;
    std::vector<u8> mainCopy, textCopy;
};

TEST_F(SharedDataTablesTest, EntryNamesListTextsAndTheLanguageSheets) {
    SetLanguage(1);
    Parse(Main().build(), false);
    EXPECT_STREQ(h->GetEntryName(3), "name 3");
    EXPECT_STREQ(h->GetEntryText(7), "text 7");
    EXPECT_EQ(h->GetEntryName(2), nullptr);
    EXPECT_EQ(h->GetEntryName(500), nullptr);
    EXPECT_EQ(h->holders[9].GetHeight(), 4u);
    EXPECT_EQ(h->cellSizes[1], 1);
    // A language change picks the other sheet at the next load.
    HRCommon::Release();
    h = HRCommon::Create();
    SetLanguage(2);
    Parse(Main().build(), false);
    EXPECT_EQ(h->holders[9].GetHeight(), 8u);
    EXPECT_EQ(h->cellSizes[1], 2);
    EXPECT_FLOAT_EQ(h->cellSizesF[1], 2.0f);

    // A list row names its text row through the text file; column 4 is the help text.
    kivo::tools::EncyclopediaFileWriter text(W::TextHeaderBytes);
    auto& texts = text.table(W::Texts2, kivo::tools::kEncyclopediaTextStride);
    texts.ensureRows(3);
    texts.setU16(1, 0, 8);
    texts.setU16(2, 0, 5);
    texts.setLabel(2, 8, "five");
    texts.setLabel(2, 40, "five's help");
    kivo::tools::EncyclopediaFileWriter main = Main();
    auto& list2 = main.table(W::Entries2, kivo::tools::kEncyclopediaEntryStride);
    list2.ensureRows(3);
    list2.setU16(1, 2, 5);
    list2.setU16(2, 2, 6); // no such text
    HRCommon::Release();
    h = HRCommon::Create();
    Parse(main.build(), false);
    Parse(text.build(), true);
    EXPECT_STREQ(h->GetListText(2, 1, 0), "five");
    EXPECT_STREQ(h->GetListText(2, 1, 4), "five's help");
    EXPECT_EQ(h->GetListText(2, 1, 1), nullptr);
    EXPECT_EQ(h->GetListText(2, 2, 0), nullptr);
    EXPECT_EQ(h->GetListText(2, 9, 0), nullptr);
    EXPECT_EQ(h->GetListText(2, 1, 5), nullptr);
}

TEST_F(SharedDataTablesTest, AgesCountTheYearsOnceTheFlagIsSetAndStopAt999) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(HRCommon::AgeFlagRow, kivo::tools::byteVariable(5));
    kivo_test::LoadVariableTables(vars);
    Parse(Main().build(), false);
    struct Case {
        int id;
        bool flag;
        u16 year;
        u8 month, day;
        int age;
    };
    const Case cases[] = {
        {3, false, 4, 0, 0, 40},  // the base age while the years do not count
        {3, true, 4, 4, 8, 44},   // the day before the birthday
        {3, true, 4, 4, 9, 45},   // on it
        {3, true, 4, 5, 0, 45},   // a month after
        {3, true, 4, 3, 20, 44},  // a month before
        {5, true, 20, 0, 0, 999}, // not in the table: the last row, held to 999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10000 + c.year * 100 + c.month);
        SetVariable(GameFlagWorkStore(), HRCommon::AgeFlagRow, c.flag ? 1 : 0);
        GAME_DATE today;
        today.year = c.year;
        today.month = c.month;
        today.day = c.day;
        SetProgressDate(today);
        EXPECT_EQ(h->AgeOf(c.id), c.age);
    }
    char out[32] = {};
    EXPECT_TRUE(h->FormatAge(3, out, sizeof out));
    EXPECT_STREQ(out, "age");
    EXPECT_FALSE(h->FormatAge(7, out, sizeof out)); // its record shows no age
}

TEST_F(SharedDataTablesTest, TablesThatDoNotFitTheirFileAndIdsPastTheListsAreLeftOut) {
    // List 7: ids 600 (past the lists) and 4.
    kivo::tools::EncyclopediaFileWriter w = Main();
    auto& list7 = w.table(W::Entries7, kivo::tools::kEncyclopediaEntryStride);
    list7.ensureRows(3);
    list7.setU16(1, 4, 600);
    list7.setU16(2, 4, 4);
    w.setBlock(W::Conditions(7), kivo::tools::encyclopediaConditions({Always, Always}, nullptr));
    // A character id past the characters.
    auto& records = w.table(W::Records, kivo::tools::kEncyclopediaRecordStride);
    records.ensureRows(5);
    records.setU16(4, 2, 300);
    records.setU16(4, 6, 4);
    w.setBlock(W::CharacterConditions, kivo::tools::encyclopediaConditions({Always, Always, Always, Always}, nullptr));
    const Bytes good = w.build();
    Parse(good, false);
    ASSERT_EQ(h->List(7)->count, 1);
    EXPECT_EQ(h->List(7)->ids[0], 4);
    EXPECT_EQ(h->List(7)->total, 2);
    EXPECT_EQ(h->characters.count, 3);

    // The records' header word pointing past the end; the list table's count larger than the file.
    struct Case {
        const char* what;
        u32 word;
        bool rowCount;
    };
    const Case cases[] = {{"offset past the end", W::Records, false}, {"rows past the end", W::Entries7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        u32 at = 0;
        std::memcpy(&at, bad.data() + c.word, 4);
        if (c.rowCount)
            Put32(bad, at + 4, 100000);
        else
            Put32(bad, c.word, static_cast<u32>(bad.size()) + 64);
        HRCommon::Release();
        h = HRCommon::Create();
        Parse(bad, false);
        EXPECT_EQ(h->tables[c.word == W::Records ? 24 : 26].base, nullptr);
        EXPECT_EQ(h->tables[c.word == W::Records ? 24 : 26].RowCount(), 0u);
    }
    EXPECT_EQ(h->List(7)->count, 0);
    EXPECT_EQ(h->characters.count, 3);
}

TEST_F(SharedDataTablesTest, AFlagScriptRunsForItsKindAndKeyOnlyAndABlockThatDoesNotFitRunsNothing) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(2087, kivo::tools::byteVariable(5));
    vars.setVariable(2092, kivo::tools::byteVariable(6));
    kivo_test::LoadVariableTables(vars);
    std::string error;
    // Kind 5 key 3 and kind 6 key 3 share their key's low bits: only the kind tells them apart.
    const Bytes block = kivo::tools::encyclopediaFlagScripts(
        {{5, 3, "SetVariable 2087 7"}, {6, 3, "SetVariable 2092 9"}, {2, 511, "CompareVariable 2087 == 7"}}, &error);
    ASSERT_FALSE(block.empty()) << error;
    kivo::tools::EncyclopediaFileWriter w = Main();
    w.setBlock(W::FlagScripts, block);
    const Bytes good = w.build();
    Parse(good, false);
    struct Case {
        int kind, key;
        bool runs;
        int v2087, v2092;
    };
    const Case cases[] = {
        {5, 4, false, 0, 0}, {4, 3, false, 0, 0}, {5, 3 + 512, false, 0, 0}, {5, -1, false, 0, 0},
        {9, 3, false, 0, 0}, {6, 3, true, 0, 9},  {5, 3, true, 7, 9},        {2, 511, true, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.key);
        EXPECT_EQ(h->RunFlagScript(c.kind, c.key), c.runs);
        EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2087), c.v2087);
        EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2092), c.v2092);
    }

    // An entry offset past the end of the file: the block is refused whole.
    Bytes bad = good;
    u32 at = 0;
    std::memcpy(&at, bad.data() + W::FlagScripts, 4);
    const u32 n = static_cast<u32>(bad[at + 4] | bad[at + 5] << 8);
    Put32(bad, at + 8 + 2 * ((n + 1) & ~1u), static_cast<u32>(bad.size()));
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    HRCommon::Release();
    h = HRCommon::Create();
    Parse(bad, false);
    EXPECT_EQ(h->flagScripts, nullptr);
    EXPECT_FALSE(h->RunFlagScript(6, 3));
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2092), 0);

    // The writer refuses a key the reader could not tell apart.
    EXPECT_TRUE(kivo::tools::encyclopediaFlagScripts({{5, 512, "SetVariable 2087 1"}}, &error).empty());
    EXPECT_NE(error.find("out of range"), std::string::npos);
}

TEST_F(SharedDataTablesTest, AnIconCellDrawsItsFrameQuadThenTheIconOfItsSheet) {
    // Icon sheets of 16-texel cells (cell size 4): sheet 1 of the first set holds cells 9-17.
    kivo::tools::EncyclopediaFileWriter w = Main();
    w.setBlock(0x88, kivo::tools::btxFromRgba("s0", 144, 16, Bytes(144 * 16 * 4, 1)));
    w.setBlock(0x88 + 4, kivo::tools::btxFromRgba("s1", 144, 16, Bytes(144 * 16 * 4, 2)));
    w.setBlock(0x150, kivo::tools::btxFromRgba("frame", 16, 16, Bytes(16 * 16 * 4, 3)));
    Parse(w.build(), false);
    ASSERT_EQ(h->cellSizes[0], 4);
    kivo::test::RecordedList recorded;
    h->DrawIconCell(recorded.list, 11, false, false, 100.0f, 50.0f, 0.0f, 2.0f);
    std::vector<kivo::test::Record> formats, vertices;
    for (const kivo::test::Record& r : recorded.Records()) {
        if (r.opcode == 0x2A) formats.push_back(r);
        if (r.opcode == 0x09) vertices.push_back(r);
    }
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].I32(0), 101); // the frame's coloured vertices
    ASSERT_EQ(vertices.size(), 2u);
    // The frame: at (x + scale / 4, y + scale), (cell size - 2) x scale, texels 0 to 15.
    const u8* frame = vertices[0].Pointer(0);
    f32 fx = 0, fy = 0, fx3 = 0;
    u32 colour = 0;
    i16 u3 = 0;
    // Vertices {u, v, colour, x, y, z}, as the back-end reads format 101.
    std::memcpy(&colour, frame + 4, 4);
    std::memcpy(&fx, frame + 8, 4);
    std::memcpy(&fy, frame + 12, 4);
    std::memcpy(&u3, frame + 60, 2);
    std::memcpy(&fx3, frame + 60 + 8, 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(fx, 100.5f);
    EXPECT_FLOAT_EQ(fy, 52.0f);
    EXPECT_FLOAT_EQ(fx3, 104.5f);
    EXPECT_EQ(u3, 15);
    // The icon: cell 11 is cell 2 of sheet 1, texels from 33.
    const u8* icon = vertices[1].Pointer(0);
    i16 u0 = 0;
    f32 ix = 0;
    std::memcpy(&u0, icon, 2);
    std::memcpy(&ix, icon + 4, 4);
    EXPECT_EQ(u0, 33);
    EXPECT_FLOAT_EQ(ix, 100.0f);

    // A cell past the nine sheets draws nothing.
    kivo::test::RecordedList none;
    h->DrawIconCell(none.list, 81, false, false, 0, 0, 0, 1.0f);
    EXPECT_TRUE(none.Records().empty());
}

} // namespace
