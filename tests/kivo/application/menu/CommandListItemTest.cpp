#include "kivo/application/menu/CommandListItem.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;

namespace {

void ExpectCleared(const CommandListItem& item) {
    EXPECT_EQ(item.value, 0);
    EXPECT_EQ(item.row, 0);
    EXPECT_EQ(item.word14, -1);
    EXPECT_EQ(item.name, nullptr);
    EXPECT_EQ(item.help, nullptr);
    EXPECT_EQ(item.parameter, 0);
    EXPECT_EQ(item.flags, 0x1800000u);
    EXPECT_EQ(item.state, 0x300000001u);
    EXPECT_EQ(item.extra, 0);
    EXPECT_EQ(item.nameKind, 3);
    EXPECT_EQ(item.helpKind, 3);
    EXPECT_EQ(item.word08 | item.word28 | item.word30 | item.byte38, 0u);
    for (u32 w : item.reserved)
        EXPECT_EQ(w, 0u);
}

class CommandListItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivo::tools::MenuDataWriter w;
        auto& texts = w.table(MenuTextFirstWord + 8, 16);
        texts.ensureRows(10);
        texts.setLabel(5, 0, "Items");
        texts.setLabel(5, 8, "Use an item.");
        file = w.build();
        file.push_back(0);
        UseMenuTextFile(file.data(), file.size() - 1);
        g_menuCommandTable = {commands, 3};
    }
    void TearDown() override {
        UseMenuTextFile(nullptr, 0);
        g_menuCommandTable = {};
    }
    std::vector<u8> file;
    // Row 0: name 8005, icon row 1; row 1: name 25000 (past the text ids), icon row 7;
    // row 2: name 7001 (table 7 is not in the file), icon row 3.
    const u8 commands[24] = {0x45, 0x1F, 1, 0, 0, 0, 0, 0, 0xA8, 0x61, 7, 0, 0, 0, 0, 0, 0x59, 0x1B, 3, 0, 0, 0, 0, 0};
};

TEST_F(CommandListItemTest, RecordsTakeTheirTextsParameterValueAndExtra) {
    struct Case {
        i32 row;
        const char* name;
        const char* help;
        u16 parameter;
    };
    const Case cases[] = {
        {0, "Items", "Use an item.", 1},
        {1, "", "", 7},           // the fixed empty pair
        {2, nullptr, nullptr, 3}, // no table: texts stay unset
        {9, nullptr, nullptr, 0}, // no command row
    };
    const i32 in[][3] = {{0, 10, -5}, {1, 11, 6}, {2, 12, 7}, {9, 13, 8}, {0, -1, 0}};
    CommandListItem out[6];
    std::memset(static_cast<void*>(out), 0xCD, sizeof out);
    ASSERT_EQ(BuildCommandListItems(out, 6, in), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(out[i].row, c.row);
        if (c.name == nullptr) {
            EXPECT_EQ(out[i].name, nullptr);
            EXPECT_EQ(out[i].help, nullptr);
        } else {
            EXPECT_STREQ(out[i].name, c.name);
            EXPECT_STREQ(out[i].help, c.help);
        }
        EXPECT_EQ(out[i].nameKind, 3);
        EXPECT_EQ(out[i].helpKind, 3);
        EXPECT_EQ(out[i].parameter, c.parameter);
        EXPECT_EQ(out[i].value, in[i][1]);
        EXPECT_EQ(out[i].extra, in[i][2]);
        EXPECT_EQ(out[i].word14, -1);
        EXPECT_EQ(out[i].state, 0x300000001u);
    }
    ExpectCleared(out[4]);
    ExpectCleared(out[5]);
}

TEST_F(CommandListItemTest, CountBoundsTheRecordsAndBadInputFillsNothing) {
    const i32 in[][3] = {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    CommandListItem out[3];
    EXPECT_EQ(BuildCommandListItems(out, 2, in), 2); // no terminator: stops at the count
    EXPECT_EQ(out[1].value, 2);

    const i32 none[][3] = {{0, -1, 4}, {0, 5, 0}};
    std::memset(static_cast<void*>(out), 0xCD, sizeof out);
    EXPECT_EQ(BuildCommandListItems(out, 3, none), 0);
    for (const CommandListItem& item : out)
        ExpectCleared(item);

    EXPECT_EQ(BuildCommandListItems(out, 0, in), 0);
    EXPECT_EQ(BuildCommandListItems(out, -1, in), 0);
    EXPECT_EQ(BuildCommandListItems(nullptr, 3, in), 0);
    EXPECT_EQ(BuildCommandListItems(out, 3, nullptr), 0);
}

} // namespace
