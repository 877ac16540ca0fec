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
    // A save read whole, one made in battle (its summary's battle byte set), and a file whose
    // information could not be read (listed, state 3).
    enum Kind { Sound, Battle, Damaged };
    struct Slot {
        int slot;
        Kind kind;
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
        {"auto-save only", {{0, Battle}}, false, -1, {0, 1, 4, 3}, 1},
        {"a player save", {{57, Sound}}, false, -1, {0, 1, 4, 3}, 1},
        {"only a player save made in battle", {{57, Battle}}, false, -1, {0, 4, 3}, 0},
        {"only a damaged player save", {{1, Damaged}}, false, -1, {0, 1, 4, 3}, 1},
        {"a damaged save beside a sound one", {{1, Damaged}, {2, Sound}}, false, -1, {0, 1, 4, 3}, 1},
        {"suspend save only", {{101, Sound}}, false, -1, {0, 2, 4, 3}, 1},
        {"all kinds with the gallery", {{0, Sound}, {3, Sound}, {101, Sound}}, true, -1, {0, 1, 2, 4, 3, 6}, 2},
        {"after the credits", {{3, Sound}}, false, 3, {0, 1, 4, 3}, 3},
        {"after the gallery", {}, true, 6, {0, 4, 3, 6}, 3},
        {"preselected entry not listed", {}, false, 6, {0, 4, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<SaveSlotTable>();
        for (const Slot& s : c.slots) {
            SaveSlotEntry& e = table->entries[s.slot];
            if (s.kind == Damaged) {
                e.state = SaveSlotEntry::Empty;
                continue;
            }
            e.state = SaveSlotEntry::HasData;
            e.summary[8] = 0x41; // a save time
            e.summary[SaveSlotEntry::SummaryBroken] = s.kind == Battle ? 1 : 0;
        }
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
