#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "writers/ArcBytes.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::MenuDataWriter;
using kivo::tools::MenuEntryName;

namespace {

struct MenuDataManagerTest : ::testing::Test {
    void Install(const MenuDataWriter& w) {
        file = w.build();
        file.push_back(0);
        MenuDataManager::Install(file.data(), file.size() - 1);
    }
    void TearDown() override { MenuDataManager::Release(); }
    std::vector<u8> file;
};

} // namespace

TEST_F(MenuDataManagerTest, NameMapKeepsTheLaterRowAndSkipsEmptyNames) {
    MenuDataWriter w;
    w.setCommandTable({}, {{"mn_shop", "buy"}, {"mn_shop", "sell"}, {"", "buy"}, {"mn_shop", ""}, {"mn_shop", "buy"},
                           {"mn_title", "start"}});
    Install(w);
    EXPECT_EQ(MenuDataManager::FindNamedEntry("mn_shop", "buy"), 4);
    EXPECT_EQ(MenuDataManager::FindNamedEntry("mn_shop", "sell"), 1);
    EXPECT_EQ(MenuDataManager::FindNamedEntry("mn_title", "start"), 5);
    EXPECT_EQ(MenuDataManager::FindNamedEntry("", "buy"), -1);
    EXPECT_EQ(MenuDataManager::NamedEntryMenuCount(), 2u);
    // Ids outside 0-19999 give the empty entry.
    for (const i32 id : {-1, 20000}) {
        const MenuTextLabels e = FindMenuTextEntry(id);
        EXPECT_EQ(e.first, nullptr) << id;
        EXPECT_EQ(e.second, nullptr) << id;
    }
}

TEST_F(MenuDataManagerTest, ANamedEntryTablePastTheEndLeavesTheMapEmpty) {
    MenuDataWriter w;
    w.setCommandTable({}, {{"mn_shop", "buy"}});
    Install(w);
    ASSERT_EQ(MenuDataManager::FindNamedEntry("mn_shop", "buy"), 0);
    std::vector<u8> damaged = file;
    kivo::tools::putU32(damaged, 4 * MenuNamedEntryWord, static_cast<u32>(damaged.size() + 16));
    file = damaged;
    MenuDataManager::Install(file.data(), file.size() - 1);
    EXPECT_FALSE(MenuDataManager::Section(MenuNamedEntryWord).present());
    EXPECT_EQ(MenuDataManager::FindNamedEntry("mn_shop", "buy"), -1);
    EXPECT_EQ(MenuDataManager::NamedEntryMenuCount(), 0u);
    EXPECT_TRUE(MenuDataManager::IsLoaded());
}

// Sub-table words are checked as tables; the class change's block is kept by its offset.
TEST_F(MenuDataManagerTest, SectionsPastTheEndAreNamedAndTheAnimationBlockIsKept) {
    MenuDataWriter w;
    w.setConstant(3, 77);
    w.table(MenuColourTableWord, 4).setU32(2, 0, 0xFF0000FFu);
    w.setBlock(MenuClassChangeAnimationWord, kivo::tools::Bytes{3, 0, 0, 0, 20, 0, 0, 0, 1, 2, 3, 4});
    struct Case {
        const char* name;
        u32 word;         // moved past the end, or 0
        const char* line; // the one line logged, or null
    };
    const Case cases[] = {
        {"the file as written", 0, nullptr},
        {"a table past the end", MenuColourTableWord,
         "kivo: menu data 500/10241: the section at word 36 lies outside the file; left empty\n"},
        {"the block past the end", MenuClassChangeAnimationWord,
         "kivo: menu data 500/10241: the block at word 46 lies outside the file; left empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file = w.build();
        if (c.word != 0) kivo::tools::putU32(file, 4 * c.word, static_cast<u32>(file.size() + 8));
        file.push_back(0);
        testing::internal::CaptureStderr();
        MenuDataManager::Install(file.data(), file.size() - 1);
        const std::string log = testing::internal::GetCapturedStderr();
        std::string outside;
        for (size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos) end = log.size();
            if (log.find("lies outside", at) < end) outside += log.substr(at, end + 1 - at);
        }
        EXPECT_EQ(outside, c.line != nullptr ? c.line : "");
        u64 size = 0;
        const u8* block = MenuDataManager::Block(MenuClassChangeAnimationWord, &size);
        if (c.word == MenuClassChangeAnimationWord) {
            EXPECT_EQ(block, nullptr);
        } else {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block[0], 3);
            EXPECT_EQ(block[8], 1);
            EXPECT_GE(size, 12u);
        }
        EXPECT_EQ(MenuDataManager::Section(MenuColourTableWord).present(), c.word != MenuColourTableWord);
        EXPECT_EQ(MenuDataManager::Constant(3), 77u);
        MenuDataManager::Release();
    }
}

TEST_F(MenuDataManagerTest, SystemDialogueVoices) {
    MenuDataWriter w;
    // Kind 0's run (kind byte 1), then kind 1's; number 3 is read as 2.
    w.setVoiceTables({{1, 1, 11, 21}, {1, 2, 12, 22}, {1, 2, 13, 23}, {2, 2, 14, 24}, {1, 2, 15, 25}}, {{3, 2}});
    Install(w);
    struct Case {
        const char* label;
        int kind;
        bool voiceOn;
        std::vector<u16> allowed; // empty: no voice and the random state unchanged
    };
    const Case cases[] = {
        {"SHOP_SYSTEM_DIALOGUE_SHOP", 0, false, {}},
        {"NO_TAG_HERE", 0, false, {}},
        {"X_SYSTEM_DIALOGUE_SHOP01", 0, false, {11}},
        {"X_SYSTEM_DIALOGUE_SHOP01", 0, true, {21}},
        // Only the first run of the kind counts: row 4 is not a candidate.
        {"X_SYSTEM_DIALOGUE_SHOP02_A", 0, false, {12, 13}},
        {"X_SYSTEM_DIALOGUE_SHOP03", 0, false, {12, 13}},
        {"X_SYSTEM_DIALOGUE_SHOP02", 1, true, {24}},
        {"X_SYSTEM_DIALOGUE_SHOP07", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        u32 state = 12345;
        const u16 cue = PickSystemDialogueVoice(&state, c.label, c.kind, c.voiceOn);
        if (c.allowed.empty()) {
            EXPECT_EQ(cue, 0);
            EXPECT_EQ(state, 12345u);
            continue;
        }
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), cue), c.allowed.end()) << cue;
        EXPECT_EQ(state, 12345u * 214013u + 2531011u);
    }
}

TEST_F(MenuDataManagerTest, ConstantsDaysAndCharacterSets) {
    MenuDataWriter w;
    w.setConstant(43, 0xFF8040C0u);
    w.setDayTable({5, 6, 7});
    auto& texts = w.table(2 + 19, 16);
    texts.ensureRows(51);
    // A control code (U+F8FF, code 0x80) and a substitution (U+F8FD + index) are skipped.
    texts.setLabel(49, 0, "b\xEF\xA3\xBF\x80z\xEF\xA3\xBD\x05y");
    texts.setLabel(50, 0, "\xE3\x80\x8C");
    Install(w);
    EXPECT_EQ(MenuDataManager::Constant(43), 0xFF8040C0u);
    EXPECT_EQ(MenuDataManager::Constant(44), 0u);
    EXPECT_EQ(MenuDataManager::DayValue(1), 6);
    EXPECT_EQ(MenuDataManager::DayValue(40), 7);
    EXPECT_EQ(g_menuCharacterSets[0].lowest, u32{'b'});
    EXPECT_EQ(g_menuCharacterSets[0].highest, u32{'z'});
    EXPECT_EQ(g_menuCharacterSets[1].lowest, 0x300Cu);
    EXPECT_EQ(g_menuCharacterSets[1].highest, 0x300Cu);
}

TEST_F(MenuDataManagerTest, ClassFaceStateWithoutAFileLayer) {
    // No file layer: no load starts and the state stays "none"; release keeps it so.
    MenuDataManager::ReadClassFace();
    EXPECT_EQ(MenuDataManager::ClassFaceState(), MenuClassFaceNone);
    MenuDataManager::ReleaseClassFace();
    EXPECT_EQ(MenuDataManager::ClassFaceFile(nullptr), nullptr);
}
