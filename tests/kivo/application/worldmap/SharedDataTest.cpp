// The encyclopedia's shared data as the world map loads it, over files built by the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/save/GameImage.h"
#include "writers/EncyclopediaDataWriter.h"

using namespace Kivo::Application;
using HadrelReport::HRCommon;
namespace W = kivo::tools::encyclopedia_words;

namespace {

// "Bit 9 is set": the flag-work bit the tests switch to turn a condition on.
const std::string On = "CompareScriptBit 9 == 1";
const std::string Always = "CompareScriptBit 9 >= 0";

void SetBit9(bool on) {
    u8& b = g_gameFlagWork.flags[TriggerBitsAt + 1];
    b = static_cast<u8>(on ? b | 2 : b & ~2);
}

u16 Le16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
const char* TextAt(const u8* slot) {
    u64 v;
    std::memcpy(&v, slot, sizeof v);
    return reinterpret_cast<const char*>(v);
}

class SharedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        savedSystem = g_systemSaveData;
        g_systemSaveData = &system;
        std::memset(reinterpret_cast<u8*>(&GetProgressRecord()) + HRCommon::ProgressBitsOffset, 0, 600);
        h = HRCommon::Create();
    }
    void TearDown() override {
        HRCommon::Release();
        g_systemSaveData = savedSystem;
    }

    void Parse(const kivo::tools::Bytes& file, bool text) {
        kivo_test::ParseSharedData(h, text ? textCopy : mainCopy, file, text);
    }

    // Main file: group rows 1-3; list 2 names group 1 twice and group 2 once, the chart group 2
    // again; list 6's entries are ids 5 and 3 (rows 1 and 2), list 6's texts ids 7 and 8.
    kivo::tools::Bytes MainFile() {
        kivo::tools::EncyclopediaFileWriter w(W::MainHeaderBytes);
        w.table(W::Groups, kivo::tools::kEncyclopediaGroupStride).ensureRows(4);
        auto& list2 = w.table(W::Entries2, kivo::tools::kEncyclopediaEntryStride);
        const u16 list2Rows[][3] = {{9, 1, 1}, {4, 2, 1}, {6, 3, 2}}; // id, text id, group
        for (u32 r = 0; r < 3; ++r) {
            list2.ensureRows(r + 2);
            list2.setU16(r + 1, 4, list2Rows[r][0]);
            list2.setU16(r + 1, 2, list2Rows[r][1]);
            list2.setU16(r + 1, 10, list2Rows[r][2]);
        }
        w.setBlock(W::Conditions(2), kivo::tools::encyclopediaConditions({Always, On, Always}, nullptr));
        auto& chart = w.table(W::Chart, kivo::tools::kEncyclopediaEntryStride);
        chart.ensureRows(2);
        chart.setU16(1, 2, 1);
        chart.setU16(1, 10, 2);

        auto& list6 = w.table(W::Entries6, kivo::tools::kEncyclopediaEntryStride);
        list6.ensureRows(3);
        list6.setU16(1, 4, 5);
        list6.setU16(1, 2, 8);
        list6.setU16(2, 4, 3);
        list6.setU16(2, 2, 99); // no text row
        w.setBlock(W::Conditions(6), kivo::tools::encyclopediaConditions({On, Always}, nullptr));
        auto& texts6 = w.table(W::Texts6, kivo::tools::kEncyclopediaTextStride);
        texts6.ensureRows(3);
        texts6.setU16(1, 0, 7);
        texts6.setLabel(1, 8, "seven");
        texts6.setU16(2, 0, 8);
        texts6.setLabel(2, 8, "eight");
        texts6.setLabel(2, 40, "eight's fifth");

        // Characters: 1 (order 2, notice 20, always), 2 (order 1, notice 21, bit 9), 3 (order 0).
        auto& records = w.table(W::Records, kivo::tools::kEncyclopediaRecordStride);
        const u16 rows[][3] = {{1, 2, 20}, {2, 1, 21}, {3, 0, 22}};
        for (u32 r = 0; r < 3; ++r) {
            records.ensureRows(r + 2);
            records.setU16(r + 1, 2, rows[r][0]);
            records.setU16(r + 1, 6, rows[r][1]);
            records.setU16(r + 1, 8, rows[r][2]);
            records.setLabel(r + 1, 24, "name " + std::to_string(rows[r][0]));
        }
        w.setBlock(W::CharacterConditions, kivo::tools::encyclopediaConditions({Always, On, Always}, nullptr));
        return w.build();
    }
    // Text file: list texts ids 1 and 2 (chart row 1 names id 1), list 2's texts id 2.
    kivo::tools::Bytes TextFile() {
        kivo::tools::EncyclopediaFileWriter w(W::TextHeaderBytes);
        auto& texts = w.table(W::ListTexts, kivo::tools::kEncyclopediaTextStride);
        texts.ensureRows(3);
        texts.setU16(1, 0, 2);
        texts.setU16(2, 0, 1);
        texts.setLabel(2, 16, "chart text");
        auto& texts2 = w.table(W::Texts2, kivo::tools::kEncyclopediaTextStride);
        texts2.ensureRows(2);
        texts2.setU16(1, 0, 2);
        return w.build();
    }

    HRCommon* h = nullptr;
    SystemSaveData system;
    SystemSaveData* savedSystem = nullptr;
    std::vector<u8> mainCopy, textCopy;
};

TEST_F(SharedDataTest, TheParsesGroupMapAndListAsTheTablesSay) {
    EXPECT_EQ(HRCommon::Create(), h); // one object, whoever asks
    Parse(MainFile(), false);
    Parse(TextFile(), true);
    EXPECT_EQ(h->LoadedCount(), 2);
    EXPECT_EQ(h->assetsReady, 1);

    // Group 1 named twice and group 2 twice get numbers in walking order; row 3 none.
    EXPECT_EQ(h->tables[18].Row(1, 24)[5], 0);
    EXPECT_EQ(h->tables[18].Row(2, 24)[5], 1);
    EXPECT_EQ(h->tables[18].Row(3, 24)[5], 255);

    // List 6's text ids became rows of its text table; an unknown id none.
    EXPECT_EQ(Le16(h->tables[25].Row(1, 4) + 2), 2);
    EXPECT_EQ(Le16(h->tables[25].Row(2, 4) + 2), HRCommon::NoRow);
    EXPECT_STREQ(TextAt(h->tables[34].Row(2, 48) + 8), "eight");
    EXPECT_STREQ(TextAt(h->tables[34].Row(2, 48) + 40), "eight's fifth");
    EXPECT_EQ(TextAt(h->tables[34].Row(2, 48) + 16), nullptr);
    // The chart row names its text row through the text file's map.
    EXPECT_EQ(Le16(h->tables[19].Row(1, 4) + 2), 2);
    EXPECT_STREQ(TextAt(h->tables[28].Row(2, 48) + 16), "chart text");

    // List 2 by id, not by row: ids 6 and 9 (row 2's condition is off).
    const HRCommon::EntryList* l2 = h->List(2);
    ASSERT_EQ(l2->count, 2);
    EXPECT_EQ(l2->total, 3);
    EXPECT_EQ(l2->ids[0], 6);
    EXPECT_EQ(l2->rows[0], 3);
    EXPECT_EQ(l2->displayNumbers[0], 1);
    EXPECT_EQ(l2->ids[1], 9);
    EXPECT_EQ(l2->displayNumbers[1], 2);
    EXPECT_EQ(l2->seenBitBase, 3520);
    EXPECT_EQ(h->List(3), nullptr);

    // Characters in display order; only the listed ones raise their notice bits.
    EXPECT_EQ(h->characters.count, 1);
    EXPECT_EQ(h->characters.ids[0], 1);
    EXPECT_TRUE(system.SystemFlag(20));
    EXPECT_FALSE(system.SystemFlag(21));
    EXPECT_FALSE(system.SystemFlag(22)); // order 0: never listed
    SetBit9(true);
    h->BuildCharacterList();
    ASSERT_EQ(h->characters.count, 2);
    EXPECT_EQ(h->characters.ids[0], 2);
    EXPECT_EQ(h->characters.ids[1], 1);
    EXPECT_STREQ(TextAt(h->characters.records[2] + 24), "name 2");
    EXPECT_TRUE(system.SystemFlag(21));
}

TEST_F(SharedDataTest, ListSixKeepsAnOpenedEntryWhileTheOthersFollowTheirConditions) {
    SetBit9(true);
    Parse(MainFile(), false);
    Parse(TextFile(), true);
    ASSERT_EQ(h->List(6)->count, 2);
    EXPECT_EQ(h->List(6)->ids[0], 3);
    EXPECT_EQ(h->List(6)->displayNumbers[0], 3);
    EXPECT_EQ(h->List(2)->count, 3);

    SetBit9(false);
    h->BuildEntryList(6);
    h->BuildEntryList(2);
    EXPECT_EQ(h->List(6)->count, 2); // id 5 was opened once
    EXPECT_TRUE(HRCommon::ProgressBit(HRCommon::OpenedBitBase + 0));
    EXPECT_EQ(h->List(2)->count, 2);
}

TEST_F(SharedDataTest, CutFilesGiveNoTablesAndStillCountAsIn) {
    const kivo::tools::Bytes main = MainFile();
    for (size_t size : {size_t{0}, size_t{40}, size_t{W::MainHeaderBytes}, main.size() - 60}) {
        SCOPED_TRACE(size);
        HRCommon::Release();
        h = HRCommon::Create();
        Parse(kivo::tools::Bytes(main.begin(), main.begin() + static_cast<std::ptrdiff_t>(size)), false);
        EXPECT_EQ(h->LoadedCount(), 1);
        // Whatever lies past the end is never a row.
        for (const HRCommon::Table& t : h->tables)
            for (u32 r = 0; r < t.RowCount(); ++r)
                if (const u8* row = t.Row(r, 18)) {
                    EXPECT_LE(row + 18, mainCopy.data() + size);
                }
    }
    EXPECT_LT(h->characters.count, 2);
}

} // namespace
