// The article page, the entry list and the song page over files from the writer: an entry's row,
// texts, picture and play ids, its seen bit, the page's context items and back, the zoom and the
// slides; the songs' play states and their countdowns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/application/encyclopedia/HRCommon.h"
#include "kivo/application/encyclopedia/MasterControl.h"
#include "kivo/application/encyclopedia/SharedDataParse.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/texture/TextureTestSupport.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuListTable.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "writers/EncyclopediaDataWriter.h"
#include "writers/VariableTableWriter.h"

using namespace Kivo::Application;
using namespace Kivo::Application::HadrelReport;
namespace W = kivo::tools::encyclopedia_words;
using Kivo::Framework::MenuWindow;
using Kivo::Framework::NewMenuWindow;
using Kivo::Framework::WindowMsg;

namespace {

class ArticlePagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(static_cast<void*>(&GetProgressRecord()), 0, sizeof(GAME_PROGRESS_RECORD));
        h = HRCommon::Create();
        // List 2: entries 7 (an event with its arguments) and 3 (no action), listed out of id order.
        struct Row {
            u16 id, text, play, picture;
            i16 arg1, arg2;
        };
        const Row rows[] = {{7, 1, 12, 1, 4, -2}, {3, 2, 0, 2, 0, 0}};
        kivo::tools::EncyclopediaFileWriter main(W::MainHeaderBytes);
        kivo::tools::EncyclopediaFileWriter text(W::TextHeaderBytes);
        auto& entries = main.table(W::Entries2, kivo::tools::kEncyclopediaEntryStride);
        std::vector<std::string> when;
        u32 r = 1;
        for (const Row& row : rows) {
            entries.ensureRows(r + 1);
            entries.setU16(r, 2, row.text);
            entries.setU16(r, 4, row.id);
            entries.setU16(r, 6, row.play);
            entries.setU16(r, 8, row.picture);
            entries.setU16(r, 14, static_cast<u16>(row.arg1));
            entries.setU16(r, 16, static_cast<u16>(row.arg2));
            when.push_back("CompareScriptBit 9 >= 0");
            ++r;
        }
        main.setBlock(W::Conditions(2), kivo::tools::encyclopediaConditions(when, nullptr));
        auto& texts = text.table(W::Texts2, kivo::tools::kEncyclopediaTextStride);
        for (u16 t = 1; t <= 2; ++t) {
            texts.ensureRows(t + 1u);
            texts.setU16(t, 0, t);
            const std::string n = std::to_string(t);
            texts.setLabel(t, 8, "subtitle " + n);
            texts.setLabel(t, 24, "body " + n);
            texts.setLabel(t, 32, "title " + n);
        }
        kivo_test::ParseSharedData(h, mainCopy, main.build(), false);
        kivo_test::ParseSharedData(h, textCopy, text.build(), true);
        page = NewMenuWindow<TextWindowMenu>();
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        if (page != nullptr) MenuWindow::Delete(page);
        HRCommon::Release();
    }
    std::vector<int> Items() {
        std::vector<int> v;
        (void)page->BuildContextItems();
        for (const auto& i : page->items)
            v.push_back(i.value);
        return v;
    }
    void Command(u32 n) { (void)page->Procedure(WindowMsg{CommandMsg, n, 0, 0}); }

    kivo::test::DeviceScope scope;
    HRCommon* h = nullptr;
    TextWindowMenu* page = nullptr;
    std::vector<u8> mainCopy, textCopy;
};

TEST_F(ArticlePagesTest, AnEntryIsFoundByItsIdWithItsTextsPictureAndPlayIdsAndMarksItsSeenBit) {
    ASSERT_NE(h->EntryRow(2, 3), nullptr);
    EXPECT_EQ(h->EntryRow(2, 5), nullptr);
    EXPECT_EQ(h->EntryRow(5, 3), nullptr); // the characters have no entry table
    EXPECT_STREQ(h->GetEntryArticleText(2, 3, 32), "title 2");
    EXPECT_STREQ(h->GetEntryArticleText(2, 7, 24), "body 1");
    EXPECT_STREQ(h->GetEntryArticleText(2, 7, 8), "subtitle 1");
    EXPECT_EQ(h->GetEntryArticleText(2, 7, 48), nullptr);
    EXPECT_EQ(h->GetEntryPicture(2, 3), 2);
    EXPECT_EQ(h->GetEntryPlayId(2, 7), 12);
    EXPECT_EQ(h->GetEntryPlayArg1(2, 7), 4);
    EXPECT_EQ(h->GetEntryPlayArg2(2, 7), -2);
    EXPECT_EQ(h->GetEntryPlayId(2, 9), 0);

    h->SetEntryViewed(2, 7);
    EXPECT_TRUE(HRCommon::ProgressBit(3520 + 7 - 1));
    EXPECT_FALSE(HRCommon::ProgressBit(3520 + 3 - 1));
    h->SetEntryViewed(0, 7); // kind 0 keeps no seen bits
    EXPECT_FALSE(HRCommon::ProgressBit(3520 + 7 - 1 + 1));
}

TEST_F(ArticlePagesTest, TheContextItemsFollowTheModeAndAPageWithOnlyBackLeavesOnTheMenuRequest) {
    page->SetKind(2, 0, 2);
    page->SetPictureMode(1);
    page->SetEntry(7, true);
    EXPECT_EQ(page->relatedIndex, 1); // the list is in id order: 3, 7
    EXPECT_EQ(page->navigationEnabled, 1);
    EXPECT_EQ(Items(), (std::vector<int>{427, 425, 426, 415}));
    page->DoAction();
    EXPECT_EQ(page->eventArgs[0], 4);
    EXPECT_EQ(page->eventArgs[1], 12);
    EXPECT_EQ(page->eventArgs[2], static_cast<u16>(-2));
    page->OnContextItem(426);
    EXPECT_EQ(page->navigationRequest, -1);

    // Without an action and a related list only the back item is left: the request leaves.
    page->SetKind(0, 1, -1);
    page->SetPictureMode(3);
    page->SetEntry(3, true);
    EXPECT_EQ(Items(), (std::vector<int>{415}));
    EXPECT_EQ(page->leaving, 0);
    Command(38);
    EXPECT_EQ(page->leaving, 1);
}

TEST_F(ArticlePagesTest, ThePictureModeOffersTheZoomOnlyWhenThePanelIsReadyAndBackWaitsForTheZoomToEnd) {
    page->SetKind(2, 1, 2);
    page->SetPictureMode(2);
    page->SetEntry(3, false);
    EXPECT_EQ(Items(), (std::vector<int>{425, 426, 415}));
    page->actionReady = 1;
    EXPECT_EQ(Items(), (std::vector<int>{418, 425, 426, 415}));
    page->DoAction();
    EXPECT_EQ(page->zoomTarget, 1.0f);
    page->zoom = 1.0f;
    EXPECT_EQ(Items(), (std::vector<int>{425, 426, 415})); // no zoom item while zoomed
    Command(39);
    EXPECT_EQ(page->leaving, 0);
    page->DoAction();
    EXPECT_EQ(page->zoomTarget, 0.0f);
    page->zoom = 0.0f;
    Command(39);
    EXPECT_EQ(page->leaving, 1);
}

// In the panel mode the slot-0 shared object draws the picture panel; slot 0 has no picture of
// its own then, which must not hide the panel's object.
TEST_F(ArticlePagesTest, AnEmptyPictureSlotHidesItsObjectUnlessThePanelDrawsThere) {
    Kivo::Framework::MenuImageDrawObject panel;
    page->SetKind(8, 1, -1);
    page->SetPictureMode(2);
    page->SetEntry(3, false);
    page->pictureObjects[1] = &panel;
    panel.SetVisible(true, false);
    page->ShowPictures();
    EXPECT_TRUE(panel.IsVisible());
    page->SetKind(2, 1, -1);
    page->SetPictureMode(1);
    page->pictures[0].Set(0);
    page->pictureObjects[1] = &panel;
    panel.SetVisible(true, false);
    page->ShowPictures();
    EXPECT_FALSE(panel.IsVisible());
    page->pictureObjects[1] = nullptr;
}

TEST(ArticleSlides, TheNewPictureComesInFromTheRightAndTheOldLeavesToTheLeft) {
    const struct {
        f32 progress, offset;
    } cases[] = {{0.0f, 64.0f}, {0.5f, 18.745f}, {1.0f, 0.0f}, {1.5f, -18.745f}, {2.0f, -64.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_NEAR(TextWindowMenu::SlideOffset(c.progress), c.offset, 0.01f);
    }
}

TEST_F(ArticlePagesTest, TheEntryListMarksADecidedRowReadAndAsksForItsArticleOnce) {
    auto* list = NewMenuWindow<PublicListMenu>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(PublicListMenu::TextKindOf(0), 2);
    EXPECT_EQ(PublicListMenu::TextKindOf(2), -1);
    list->Open(0);
    ASSERT_NE(list->entries, nullptr);
    ASSERT_EQ(list->entries->count, 2);
    EXPECT_EQ(list->ReadBit(1), 3520 + 7 - 1);
    EXPECT_EQ(list->ReadBit(2), -1);
    EXPECT_EQ(list->HeaderValue(1), 2);
    EXPECT_EQ(list->HeaderValue(5), -1);
    EXPECT_FALSE(HRCommon::ProgressBit(3520 + 7 - 1));
    (void)list->Procedure(WindowMsg{Kivo::Framework::WindowMsgId::ListEvent, Kivo::Framework::ListEvent::Decide, 1, 0});
    EXPECT_TRUE(HRCommon::ProgressBit(3520 + 7 - 1));
    EXPECT_EQ(list->refreshPending, 1);
    // A decide past the rows asks for nothing.
    list->refreshPending = 0;
    (void)list->Procedure(WindowMsg{Kivo::Framework::WindowMsgId::ListEvent, Kivo::Framework::ListEvent::Decide, 4, 0});
    EXPECT_EQ(list->refreshPending, 0);
    MenuWindow::Delete(list);
}

class SongPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(static_cast<void*>(&GetProgressRecord()), 0, sizeof(GAME_PROGRESS_RECORD));
        h = HRCommon::Create();
        // Songs 2 (cue 40) and 6 (cue 41); a third row that never unlocks counts in the total.
        kivo::tools::EncyclopediaFileWriter main(W::MainHeaderBytes);
        auto& entries = main.table(W::Entries6, kivo::tools::kEncyclopediaEntryStride);
        const u16 ids[] = {2, 6, 9}, cues[] = {40, 41, 42};
        std::vector<std::string> when;
        for (u32 r = 1; r <= 3; ++r) {
            entries.ensureRows(r + 1);
            entries.setU16(r, 4, ids[r - 1]);
            entries.setU16(r, 6, cues[r - 1]);
            entries.setU16(r, 8, static_cast<u16>(r));
            when.push_back(r < 3 ? "CompareScriptBit 9 >= 0" : "CompareScriptBit 9 >= 1");
        }
        main.setBlock(W::Conditions(6), kivo::tools::encyclopediaConditions(when, nullptr));
        // Song 6 (row 2) opens the page's picture.
        main.setBlock(W::FlagScripts, kivo::tools::encyclopediaFlagScripts({{6, 2, "SetVariable 2087 1"}}, nullptr));
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(2087, kivo::tools::byteVariable(5));
        kivo_test::LoadVariableTables(vars);
        kivo_test::ParseSharedData(h, copy, main.build(), false);
        page = NewMenuWindow<DivaMenu>();
        ASSERT_NE(page, nullptr);
        page->Open(false);
    }
    void TearDown() override {
        if (page != nullptr) MenuWindow::Delete(page);
        HRCommon::Release();
        kivo_test::ReleaseVariableTables();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            page->Step();
    }
    std::vector<int> Items() {
        std::vector<int> v;
        (void)page->BuildContextItems();
        for (const auto& i : page->items)
            v.push_back(i.value);
        return v;
    }

    kivo::test::DeviceScope scope;
    HRCommon* h = nullptr;
    DivaMenu* page = nullptr;
    std::vector<u8> copy;
};

TEST_F(SongPageTest, ASongStartsAfterItsWaitAndPauseAndResumeKeepIt) {
    ASSERT_EQ(DivaMenu::SongCue(1), 41);
    EXPECT_EQ(DivaMenu::SongCue(2), -1); // not unlocked
    page->Play(1);
    EXPECT_TRUE(HRCommon::ProgressBit(4032 + 6 - 1)); // seen at once
    EXPECT_EQ(page->state, 1);
    EXPECT_EQ(page->currentCue, 41);
    Frames(29);
    EXPECT_EQ(page->state, 1);
    Frames(1);
    EXPECT_EQ(page->state, 2); // the stream was asked for

    page->state = 3; // the stream has started
    page->selection = 0;
    EXPECT_EQ(Items(), (std::vector<int>{420, 421, 415}));
    page->Pause();
    EXPECT_EQ(page->state, 4);
    EXPECT_EQ(page->playing, 0);
    EXPECT_EQ(Items(), (std::vector<int>{420, 415})); // another song is selected
    page->selection = 1;
    EXPECT_EQ(Items(), (std::vector<int>{422, 415}));
    // The same song again resumes after the wait, still paused until then.
    page->Play(1);
    EXPECT_EQ(page->playing, 1);
    EXPECT_EQ(page->state, 4);
    Frames(30);
    EXPECT_EQ(page->state, 2);
    EXPECT_EQ(page->currentCue, 41);
}

TEST_F(SongPageTest, PlayingASongRunsTheFlagScriptOfItsRowNotOfItsListPosition) {
    page->Play(0); // song 2, row 1: no script
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2087), 0);
    page->Play(1); // song 6, row 2
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2087), 1);
}

TEST_F(SongPageTest, AnEndedSongIsForgottenNinetyFramesLaterWhileTheIdlePanelFadesOut) {
    page->Play(0);
    page->state = 3;
    page->OnSongEnded();
    EXPECT_EQ(page->idleAlpha, 255);
    EXPECT_EQ(page->playing, 0);
    Frames(90);
    EXPECT_EQ(page->playingIndex, 0);
    Frames(1);
    EXPECT_EQ(page->state, 5);
    EXPECT_EQ(page->playingIndex, -1);
    EXPECT_EQ(page->currentCue, -1);
    Frames(10);
    EXPECT_EQ(page->idleAlpha, 255 - 40);
    Frames(100);
    EXPECT_EQ(page->idleAlpha, 0);
}

TEST(SongCompletion, TwoDecimalsOfTheUnlockedShareAndZeroWithoutSongs) {
    const struct {
        int count, total;
        const char* text;
    } cases[] = {{7, 40, "17.50"}, {2, 3, "66.67"}, {3, 3, "100.00"}, {0, 0, "0.00"}};
    for (const auto& c : cases) {
        char text[16];
        DivaMenu::FormatCompletion(c.count, c.total, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ArticlePagesTest, ThePublicListHoldsTheAvailableEntriesAndRemembersTheLastViewed) {
    kivo::tools::VariableTableWriter vars;
    for (int id = 0; id < 3; ++id) {
        vars.setVariable(1702 + id, kivo::tools::byteVariable(20 + id));
        vars.setVariable(3595 + id, kivo::tools::byteVariable(30 + id));
    }
    kivo_test::LoadVariableTables(vars);
    SetVariable(GameFlagWorkStore(), 1702, 2);
    SetVariable(GameFlagWorkStore(), 1703, 1); // known but not available: not listed
    SetVariable(GameFlagWorkStore(), 1704, 2);
    h->BuildPublicList();
    ASSERT_EQ(h->GetPublicCount(), 2);
    EXPECT_EQ(h->PublicAt(1)->id, 2);
    EXPECT_EQ(h->PublicAt(2), nullptr);
    EXPECT_EQ(h->FindLastPublic(), 0xFFFF);
    EXPECT_TRUE(h->IsPublicUnread(1));
    h->MarkPublicViewed(1);
    EXPECT_FALSE(h->IsPublicUnread(1));
    EXPECT_TRUE(h->IsPublicUnread(0));
    EXPECT_EQ(reinterpret_cast<const u8*>(&GetProgressRecord())[HRCommon::LastPublicByte], 3);
    h->BuildPublicList();
    EXPECT_EQ(h->FindLastPublic(), 1);
    kivo_test::ReleaseVariableTables();
}

} // namespace
