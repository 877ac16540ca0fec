#include "kivo/application/menu/EntryMessage.h"

#include <gtest/gtest.h>

#include "kivo/application/menu/MenuConfirmWindow.h"

namespace Kivo::Application {
namespace {

TEST(EntryMessageTest, NothingPendingShowsNothingAndAPollWithoutTheWindowSpendsTheId) {
    ASSERT_EQ(g_confirmWindows.main, nullptr);
    EntryMessageRecord record;
    EXPECT_FALSE(ShowEntryMessage(record, 0));
    EXPECT_FALSE(ShowEntryMessage(record, 1));
    EXPECT_FALSE(ShowEntryMessage(record, 2)) << "only two pending ids";
    struct Case {
        int which;
        i16 left[2];
        u8 question;
    } cases[] = {{0, {-1, 7}, 0}, {1, {-2, -1}, 1}};
    for (const Case& c : cases) {
        record.pending[0] = -2;
        record.pending[1] = 7;
        record.question = 1;
        EXPECT_TRUE(PollEntryMessage(record, c.which));
        EXPECT_EQ(record.pending[0], c.left[0]);
        EXPECT_EQ(record.pending[1], c.left[1]);
        EXPECT_EQ(record.question, c.question) << "only the first id's poll ends the question";
    }
}

} // namespace
} // namespace Kivo::Application
