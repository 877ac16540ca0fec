// The top menu's entries and starting cursor for the saves on hand, and the title controller's
// window history.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/title/TopMenuList.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

using namespace Kivo::Application;
using namespace Kivo::Application::Title;

TEST(TopMenuList, SlotSetsGiveTheEntriesAndTheDefaultCursor) {
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    struct Slot {
        int slot;
        bool broken;
    };
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        bool gallery;
        i32 preselect;
        std::vector<u32> entries;
        i32 cursor;
    };
    const std::vector<Case> cases = {
        {"no saves", {}, false, -1, {0, 4, 3}, 0},
        {"auto-save only", {{0, true}}, false, -1, {0, 1, 4, 3}, 1},
        {"a player save", {{57, false}}, false, -1, {0, 1, 4, 3}, 1},
        {"only a broken player save", {{57, true}}, false, -1, {0, 4, 3}, 0},
        {"suspend save only", {{101, false}}, false, -1, {0, 2, 4, 3}, 1},
        {"all kinds with the gallery", {{0, false}, {3, false}, {101, false}}, true, -1, {0, 1, 2, 4, 3, 6}, 2},
        {"after the credits", {{3, false}}, false, 3, {0, 1, 4, 3}, 3},
        {"after the gallery", {}, true, 6, {0, 4, 3, 6}, 3},
        {"preselected entry not listed", {}, false, 6, {0, 4, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<SaveSlotTable>();
        for (const Slot& s : c.slots) {
            table->entries[s.slot].state = SaveSlotEntry::HasData;
            table->entries[s.slot].summary[SaveSlotEntry::SummaryBroken] = s.broken ? 1 : 0;
        }
        table->entries[40].state = SaveSlotEntry::Empty; // listed as empty: no data
        const TitleSaves saves = TitleSavesOf(*table);
        const TopMenuList list = BuildTopMenuList(saves, c.gallery);
        EXPECT_EQ(std::vector<u32>(list.commands, list.commands + list.count), c.entries);
        EXPECT_EQ(DefaultCursor(list, saves, c.preselect), c.cursor);
    }
}

TEST(TopMenuList, HistoryStepsBackAndKeepsOneEntryPerShowing) {
    int a = 0, b = 0, c = 0;
    TitleWindowHistory h;
    void* window = nullptr;
    bool fade = false;
    EXPECT_FALSE(h.Back(&window, &fade)) << "an empty history";
    h.Push(&a, true);
    h.Push(&a, true);
    EXPECT_EQ(h.top, 7u) << "the window already on top adds nothing";
    h.Push(&b, false);
    h.Push(&c, true);
    EXPECT_EQ(h.top, 5u);
    ASSERT_TRUE(h.Back(&window, &fade));
    EXPECT_EQ(window, &b);
    EXPECT_TRUE(fade) << "the fade byte of the entry left";
    ASSERT_TRUE(h.Back(&window, &fade));
    EXPECT_EQ(window, &a);
    EXPECT_FALSE(fade);
    EXPECT_FALSE(h.Back(&window, &fade)) << "the last entry leaves the history empty";
    EXPECT_TRUE(h.Empty());

    std::vector<int> many(10);
    for (int& w : many)
        h.Push(&w, false);
    EXPECT_EQ(h.top, 0u);
    EXPECT_EQ(h.entries[0].window, &many[9]);
    EXPECT_EQ(h.entries[7].window, &many[2]) << "the oldest are forgotten";
    h.Clear();
    EXPECT_FALSE(h.Back(&window, &fade));
}

} // namespace
