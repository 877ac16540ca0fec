// The character list and the character page over a main file from the writer: the order, the
// filters and their positions, stepping through the filtered characters, and the row marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/encyclopedia/TextWindowCommon.h"
#include "kivo/application/event/ReputationValues.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/EncyclopediaDataWriter.h"
#include "writers/VariableTableWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Application::HadrelReport;
namespace W = kivo::tools::encyclopedia_words;

namespace {

const std::string ListedAlways = "CompareScriptBit 9 >= 0";

struct CharacterEngine final : TextWindowCommon {
    void ShowEntry(int id, bool) override { shown.push_back(id); }
    std::vector<int> shown;
};

class CharacterPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(static_cast<void*>(&GetProgressRecord()), 0, sizeof(GAME_PROGRESS_RECORD));
        h = HRCommon::Create();
        // Id, display order, profile stage, filter 2, filter 3. Characters 4 and 9 share order 3:
        // the later one (9) is listed.
        struct Row {
            u16 id, order;
            u8 stage, f2, f3;
        };
        const Row rows[] = {{5, 5, 0, 1, 0}, {1, 1, 0, 1, 1}, {4, 3, 0, 0, 1}, {9, 3, 2, 0, 1}, {2, 2, 1, 0, 0}};
        kivo::tools::EncyclopediaFileWriter w(W::MainHeaderBytes);
        auto& records = w.table(W::Records, kivo::tools::kEncyclopediaRecordStride);
        std::vector<std::string> when;
        u32 r = 1;
        for (const Row& row : rows) {
            records.ensureRows(r + 1);
            records.setU8(r, 0, row.stage);
            records.setU16(r, 2, row.id);
            records.setU16(r, 6, row.order);
            records.setU8(r, 43 + 2, row.f2);
            records.setU8(r, 43 + 3, row.f3);
            records.setLabel(r, 24, "name " + std::to_string(row.id));
            records.setLabel(r, 32, "text " + std::to_string(row.id));
            when.push_back(ListedAlways);
            ++r;
        }
        w.setBlock(W::CharacterConditions, kivo::tools::encyclopediaConditions(when, nullptr));
        kivo_test::ParseSharedData(h, copy, w.build(), false);
    }
    void TearDown() override { HRCommon::Release(); }

    kivo::test::DeviceScope scope;
    HRCommon* h = nullptr;
    std::vector<u8> copy;
};

TEST_F(CharacterPagesTest, TheListIsInDisplayOrderAndFiltersKeepTheUnfilteredNumbers) {
    // Orders 1, 2, 3 (the later of two), 5.
    ASSERT_EQ(h->characters.count, 4);
    EXPECT_EQ(std::vector<u16>(h->characters.ids, h->characters.ids + 4), (std::vector<u16>{1, 2, 9, 5}));
    EXPECT_NE(h->characters.records[4], nullptr); // the earlier of the two keeps its record
    struct Case {
        int filter, count;
        std::vector<int> numbers; // display number at each filtered position
    } cases[] = {{0, 4, {1, 2, 3, 4}}, {2, 2, {1, 4}}, {3, 2, {1, 3}}, {1, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(h->CountCharacters(c.filter), c.count);
        for (int p = 0; p < c.count; ++p)
            EXPECT_EQ(h->CharacterAtPosition(p, c.filter), c.numbers[p]);
        EXPECT_EQ(h->CharacterAtPosition(c.count, c.filter), -1);
        EXPECT_EQ(h->CharacterAtPosition(-1, c.filter), -1);
    }
    // List position 3 (character 5) is the second of filter 2; position 1 does not pass it.
    EXPECT_EQ(h->FilteredPosition(3, 2), 1);
    EXPECT_EQ(h->FilteredPosition(1, 2), -1);
    EXPECT_EQ(h->ListPosition(1, 2), 3);
    EXPECT_EQ(h->ListPosition(2, 2), -1);
}

TEST_F(CharacterPagesTest, SteppingGoesThroughThePassingCharactersAndWrapsOnlyOnAFreshPress) {
    CharacterEngine e;
    e.characterMode = 1;
    e.characterList = &h->characters;
    h->characters.filter = 2; // characters 1 and 5
    e.relatedIndex = 0;
    e.ShowPrevious({}, false); // the first, held: it stays
    EXPECT_TRUE(e.shown.empty());
    e.ShowPrevious({}, true); // a fresh press wraps to the last
    e.ShowNext({}, false);    // the end, held: it stays
    e.ShowNext({}, true);     // wraps to the first
    EXPECT_EQ(e.shown, (std::vector<int>{5, 1}));
    EXPECT_EQ(e.relatedIndex, 0);

    // One character passes: stepping stays on it, and only when asked to wrap.
    h->characters.filter = 3;
    h->characters.records[9] = nullptr;
    e.shown.clear();
    e.ShowNext({}, false);
    e.ShowNext({}, true);
    EXPECT_EQ(e.shown, (std::vector<int>{1}));
}

TEST_F(CharacterPagesTest, FilterOneIsOfferedByTheButtonOnlyWithItsCharactersAndByThePointerWithFlag2092) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(2092, kivo::tools::byteVariable(7));
    kivo_test::LoadVariableTables(vars);
    ChrInfoMenu page;
    auto values = [&page](bool pointer) {
        page.BuildFilterItems(pointer);
        std::vector<int> v;
        for (const auto& item : page.items)
            v.push_back(item.value);
        return v;
    };
    const std::vector<int> withoutOne = {0, 2, 3, 4, 5, 6, 7}, withOne = {0, 1, 2, 3, 4, 5, 6, 7};
    auto withBack = [](std::vector<int> v) {
        v.push_back(ChrInfoMenu::BackItem);
        return v;
    };
    // No listed character is in filter 1.
    EXPECT_EQ(values(false), withoutOne);
    EXPECT_EQ(values(true), withBack(withoutOne));
    SetVariable(GameFlagWorkStore(), 2092, 1);
    EXPECT_EQ(values(false), withoutOne);
    EXPECT_EQ(values(true), withBack(withOne));
    // Character 5 joins filter 1: the button offers it too.
    const_cast<u8*>(h->characters.records[5])[43 + 1] = 1;
    EXPECT_EQ(values(false), withOne);
    SetVariable(GameFlagWorkStore(), 2092, 0);
    EXPECT_EQ(values(false), withoutOne);
    kivo_test::ReleaseVariableTables();
}

TEST_F(CharacterPagesTest, ARowIsNewUntilOpenedAndItsPageMarkClearsOnceThePageIsRead) {
    EXPECT_EQ(ChrInfoMenu::GetEntryMarks(9), 1u);
    HRCommon::SetProgressBit(255 + 9);
    EXPECT_EQ(ChrInfoMenu::GetEntryMarks(9), 2u); // stage 2's page still unread
    TextWindowChrMenu::MarkViewed(9);
    EXPECT_EQ(ChrInfoMenu::GetEntryMarks(9), 0u);
    EXPECT_TRUE(HRCommon::ProgressBit(432 + 16 * 9 + 2));
}

} // namespace

namespace {

TEST(ReputationRows, BandsChangeAboveTheirBordersAndTheMarkerSpansTheBar) {
    struct Case {
        int value, band, x;
    } cases[] = {{0, 3, 100},  {25, 3, 250}, {26, 2, 256}, {50, 2, 400},
                 {51, 1, 406}, {75, 1, 550}, {76, 0, 556}, {100, 0, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ReputationMenu::Band(c.value), c.band);
        EXPECT_EQ(ReputationMenu::MarkerX(c.value, 100, 600), c.x);
    }
}

TEST(ReputationRows, TheValuesAreThoseTheGameHeldWhenThePagesWereBuilt) {
    using Kivo::Framework::WindowMsg;
    namespace Id = Kivo::Framework::WindowMsgId;
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    Kivo::Application::ResetReputation();
    Kivo::Application::AddReputation(1, 40);
    Kivo::Application::AddReputation(7, 90);
    auto* page = Kivo::Framework::NewMenuWindow<ReputationMenu>();
    ASSERT_NE(page, nullptr);
    (void)page->Procedure(WindowMsg{Id::Create, 0, 0, 0});
    Kivo::Application::AddReputation(1, 20); // while the encyclopedia is open
    (void)page->Procedure(WindowMsg{Id::OpenStarted, 0, 0, 0});
    EXPECT_EQ(page->values[0], 40);
    EXPECT_EQ(page->values[1], 0);
    EXPECT_EQ(page->values[6], 90);
    Kivo::Framework::MenuWindow::Delete(page);
    Kivo::Application::ResetReputation();
}

} // namespace

namespace {

TEST(CharacterNames, ALeadingTagBlockIsSkippedBeforeTheNamesAreCompared) {
    const std::string tag = "\xEF\xA3\xBC";
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Arlen", "Arlen", true},
        {"Arlen", "Mira", false},
        {tag + "\x02xxxx" + "Arlen", "Arlen", true},               // one 5-byte record
        {tag + "\x01xxxx" + "\x02yyyyy" + "Arlen", "Arlen", true}, // bit 0: a 6-byte record follows
        {tag + "\x01xxxx" + "\x03yyyyy" + "\x02zzzzz" + "Arlen", "Arlen", true},
        {tag + "\x02xxxx" + "Arlen", tag + "\x04wwww" + "Arlen", true}, // both carry a block
        {tag + "\x01xx", "", true},                                     // cut inside the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(CompareDisplayText(c.a.c_str(), c.b.c_str()) == 0, c.same);
    }
    EXPECT_EQ(GetFlagValueByKind(4, 0), 0); // rows below 1 read nothing
    EXPECT_EQ(GetFlagValueByKind(3, 5), 0); // no such kind
}

} // namespace
