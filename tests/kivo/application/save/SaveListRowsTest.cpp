// The save/load window's rows over slots saved, damaged and written by a newer program in a
// temporary save directory: what each row shows, and which rows a frame draws around the
// visible ones.
#include "kivo/application/menu/MenuSaveLoadSlotList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SaveLoadWindowsFixture.h"
#include "kivo/application/save/GameImage.h"
#include "nn/fs/File.h"
#include "ov/io/SaveFile.h"

using namespace saveloadtest;
using namespace Kivo::Application::MenuSaveLoad;

namespace {

constexpr u64 Minute = 3600, Hour = 60 * Minute, Day = 24 * Hour;

class SaveListRowsTest : public SaveLoadWindowsTest {
protected:
    // Saves the running game into `slot` with that play time.
    void SaveGame(int slot, u64 frames) {
        GetProgressRecord().value64 = frames;
        ASSERT_TRUE(SaveLoad::saveGameData(slot, nullptr, 0));
        ASSERT_TRUE(Finish());
        ASSERT_EQ(request->state, SaveLoadManager::StateIdle) << slot;
        request->ClearOperation();
    }
    void WriteJunk(int slot) {
        withStorage([&] {
            const auto path = Ov::IO::SaveFile::gamePath(u32(slot));
            nn::fs::FileHandle f;
            (void)nn::fs::DeleteFile(path.text);
            ASSERT_TRUE(nn::fs::CreateFile(path.text, 64).IsSuccess());
            ASSERT_TRUE(nn::fs::OpenFile(&f, path.text, nn::fs::OpenMode_Write).IsSuccess());
            const std::vector<u8> junk(64, 0x5A);
            ASSERT_TRUE(nn::fs::WriteFile(f, 0, junk.data(), junk.size(), nn::fs::WriteOption{}).IsSuccess());
            nn::fs::CloseFile(f);
        });
    }
    void Relist() {
        menu->ResetSlots();
        ListSlots();
    }
    RowView Row(const SaveSlotList& list, int slot, RowSettings settings) {
        const SaveListEntry& e = list.entries[size_t(list.IndexOfSlot(slot))];
        EXPECT_EQ(e.slot, slot);
        return DescribeRow(e, *menu->Slot(e.slot), settings);
    }
    static std::string Text(const RowView& v, u32 pane) {
        const char* t = v.TextOf(pane);
        return t != nullptr ? t : "<none>";
    }
};

TEST_F(SaveListRowsTest, EachRowShowsItsSlotAsTheListingFoundIt) {
    SaveGame(0, 5 * Minute);                        // the auto-save
    SaveGame(4, 400 * Day + 2 * Hour + 9 * Minute); // over a year of play
    WriteSave(6, NewestLoadableVersion + 1);        // from a newer program
    WriteJunk(8);                                   // damaged
    Relist();
    // The leaders' levels as the saved games had them (the sample army has no leader).
    menu->Slot(0)->summary[27] = 3;
    menu->Slot(4)->summary[27] = 17;

    SaveSlotList list;
    list.Build(SaveListMode::Load, *menu, *system);
    ASSERT_EQ(list.entries.size(), 4u);
    RowSettings load;

    const RowView a = Row(list, 0, load);
    EXPECT_TRUE(a.Shows(RowPane::NoNumber));
    EXPECT_FALSE(a.Shows(RowPane::Number));
    EXPECT_TRUE(a.Shows(RowPane::AutoMark));
    EXPECT_EQ(Text(a, RowPane::Hours), "0");
    EXPECT_EQ(Text(a, RowPane::Minutes), "5");
    EXPECT_EQ(Text(a, RowPane::Years), "");
    EXPECT_EQ(Text(a, RowPane::Days), "");
    EXPECT_EQ(Text(a, RowPane::Level), " 3");

    const RowView b = Row(list, 4, load);
    EXPECT_EQ(Text(b, RowPane::Number), "4");
    EXPECT_FALSE(b.Shows(RowPane::AutoMark));
    EXPECT_FALSE(b.Shows(RowPane::NewerMark));
    EXPECT_EQ(Text(b, RowPane::Years), "1");
    EXPECT_EQ(Text(b, RowPane::YearsLabel), "T8383");
    EXPECT_EQ(Text(b, RowPane::Days), "35");
    EXPECT_EQ(Text(b, RowPane::DaysLabel), "T8319");
    EXPECT_EQ(Text(b, RowPane::Hours), "2");
    EXPECT_EQ(Text(b, RowPane::Minutes), "9");
    EXPECT_EQ(Text(b, RowPane::Level), "17");
    EXPECT_EQ(Text(b, RowPane::Chapter), "T8000");
    EXPECT_EQ(Text(b, RowPane::Subtitle), ""); // the subtitle is off in the saved game
    EXPECT_TRUE(b.Shows(RowPane::DateFrame) && b.Shows(RowPane::LevelFrame));
    EXPECT_FALSE(b.Shows(RowPane::Empty1));
    // The save's own date, as each language writes it.
    const u64 saved = ks::util::loadLE64(menu->Slot(4)->summary + 8);
    char day[32];
    for (int language : {0, 1, 3}) {
        RowSettings s;
        s.language = language;
        FormatSaveDate(language, saved, day, sizeof day);
        EXPECT_EQ(Text(Row(list, 4, s), RowPane::Date), day) << language;
    }
    EXPECT_NE(Text(Row(list, 4, RowSettings{1}), RowPane::Date), Text(b, RowPane::Date));

    EXPECT_TRUE(Row(list, 6, load).Shows(RowPane::NewerMark));

    // Damaged data is listed, as an empty slot, and shows nothing of a save.
    const RowView d = Row(list, 8, load);
    EXPECT_TRUE(d.Shows(RowPane::Empty1) && d.Shows(RowPane::Empty2) && d.Shows(RowPane::Empty3));
    EXPECT_EQ(Text(d, RowPane::Number), "8");
    for (u32 pane : {RowPane::Date, RowPane::Level, RowPane::Hours, RowPane::Chapter})
        EXPECT_FALSE(d.Shows(pane)) << std::hex << pane;
}

TEST_F(SaveListRowsTest, TheNewSaveRowAndTheDeleteButtons) {
    SaveGame(2, Hour);
    Relist();
    SaveSlotList list;
    list.Build(SaveListMode::Save, *menu, *system);
    ASSERT_EQ(list.entries.front().kind, SaveListEntry::NewSave);
    RowSettings save;
    save.mode = SaveListMode::Save;
    RowView n = DescribeRow(list.entries.front(), *menu->Slot(list.entries.front().slot), save);
    EXPECT_TRUE(n.Shows(RowPane::NewSaveLabel) && n.Shows(RowPane::Image));
    EXPECT_FALSE(n.Shows(RowPane::VariableMark));
    EXPECT_FALSE(n.Shows(RowPane::Date));
    save.variable3715 = true;
    n = DescribeRow(list.entries.front(), *menu->Slot(list.entries.front().slot), save);
    EXPECT_TRUE(n.Shows(RowPane::VariableMark));

    // Pointer users delete from the rows, never the new-save row; transfer deletes nothing.
    struct Case {
        SaveListMode mode;
        bool pointer;
        i32 newRow, saveRow;
    };
    for (const Case& c : {Case{SaveListMode::Save, true, 0, 1}, Case{SaveListMode::Save, false, 0, 0},
                          Case{SaveListMode::Transfer, true, 0, 0}}) {
        RowSettings s;
        s.mode = c.mode;
        s.pointerMode = c.pointer;
        EXPECT_EQ(DescribeRow(list.entries[0], *menu->Slot(list.entries[0].slot), s).deleteButton, c.newRow);
        EXPECT_EQ(DescribeRow(list.entries[1], *menu->Slot(list.entries[1].slot), s).deleteButton, c.saveRow);
    }
}

TEST_F(SaveListRowsTest, AFrameDrawsTheVisibleRowsFirstAndAtMostTwoMoreEachWay) {
    for (int slot = 1; slot <= 30; ++slot)
        SaveGame(slot, u64(slot) * Hour);
    Relist();
    SaveSlotList list;
    SetSaveListSortMode(*system, 1);
    list.Build(SaveListMode::Load, *menu, *system);
    ASSERT_EQ(list.entries.size(), 30u);
    ASSERT_TRUE(list.FillRows(nullptr));
    for (SaveListEntry& e : list.entries)
        e.rowDirty = 1; // as the window leaves them once the rows are made
    std::vector<int> drawn;
    auto draw = [&](int index) { drawn.push_back(index); };

    // Rows 10-13 visible: those four, then below and above in turn, two each way.
    EXPECT_TRUE(list.UpdateVisibleRows(10, 13, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{10, 11, 12, 13, 9, 14, 8, 15}));
    drawn.clear();
    EXPECT_TRUE(list.UpdateVisibleRows(10, 13, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{7, 16, 6, 17}));
    drawn.clear();
    // Six each way is as far as it reaches; then one other dirty row a frame.
    EXPECT_TRUE(list.UpdateVisibleRows(10, 13, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{5, 18, 4}));
    drawn.clear();
    EXPECT_TRUE(list.UpdateVisibleRows(10, 13, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{0}));

    // At the top the row above is the list's last; nothing further up is asked for.
    for (SaveListEntry& e : list.entries)
        e.rowDirty = 1;
    drawn.clear();
    EXPECT_TRUE(list.UpdateVisibleRows(0, 3, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 29, 4, 5}));

    // Rows not made yet are not drawn; nothing visible and nothing dirty draws nothing.
    for (SaveListEntry& e : list.entries)
        e.rowDirty = 1;
    list.rowsFilled = 2;
    drawn.clear();
    EXPECT_TRUE(list.UpdateVisibleRows(0, 1, *menu, false, draw));
    EXPECT_EQ(drawn, (std::vector<int>{0, 1}));
    for (SaveListEntry& e : list.entries)
        e.rowDirty = 0;
    drawn.clear();
    EXPECT_FALSE(list.UpdateVisibleRows(-1, -1, *menu, true, draw));
    EXPECT_TRUE(drawn.empty());
}

} // namespace
