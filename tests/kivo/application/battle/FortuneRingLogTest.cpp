#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/fortunering/FortuneRingLog.h"

using namespace Kivo::Application;

namespace {

// A turn log of events of the given kinds (value = the event's place).
ActionLog Events(std::initializer_list<u8> kinds) {
    ActionLog log;
    i16 at = 0;
    for (const u8 k : kinds) {
        log.Append(k, at++);
    }
    return log;
}

std::vector<LogLineRecord> Parse(const ActionLog& log) {
    std::vector<LogLineRecord> lines(LogLineLimit);
    lines.resize(static_cast<size_t>(ParseLogLines(log.buffer, static_cast<size_t>(log.used), lines.data(), LogLineLimit)));
    return lines;
}

} // namespace

TEST(FortuneRingLogTest, TheCommandIconsKeepUpToThreeNewKindsRightAligned) {
    struct Case {
        std::initializer_list<u8> kinds;
        u8 flags;
        u8 want[3];
    };
    const Case cases[] = {
        {{6, 6}, 0, {0, 0, 6}},
        {{3, 3, 5, 2}, 0, {3, 5, 2}},
        {{3, 5, 2, 4}, 0, {3, 5, 2}},
        {{1, 6}, 0, {0, 0, 1}},
        {{3, 5}, LogEntryWithoutEvents, {0, 0, 6}},
        {{}, 0, {0, 0, 6}},
    };
    for (const Case& c : cases) {
        const std::vector<LogLineRecord> lines = Parse(Events(c.kinds));
        u8 slots[3];
        PickCommandIconKinds(lines.data(), static_cast<int>(lines.size()), c.flags, slots);
        EXPECT_EQ(slots[0], c.want[0]);
        EXPECT_EQ(slots[1], c.want[1]);
        EXPECT_EQ(slots[2], c.want[2]);
    }
}

TEST(FortuneRingLogTest, TheLogListCountsItsLines) {
    struct Case {
        std::initializer_list<u8> kinds;
        bool extra;
        u8 flags;
        int want;
    };
    const Case cases[] = {
        {{}, false, 0, 1},
        {{}, true, 0, 2},
        {{2, 3}, false, 0, 2},
        {{2, 6}, false, 0, 1},
        {{6}, false, 0, 1},
        {{2, 3, 4}, true, LogEntryWithoutEvents, 1},
    };
    for (const Case& c : cases) {
        const std::vector<LogLineRecord> lines = Parse(Events(c.kinds));
        EXPECT_EQ(CountLogListLines(lines.data(), static_cast<int>(lines.size()), c.extra, c.flags), c.want);
    }
}

TEST(FortuneRingLogTest, LinesStopAtAnUnknownCodeACutLineAndSixty) {
    ActionLog log = Events({2, 3});
    PushLogMessageLine(&log, 7, 1, 0);
    std::vector<LogLineRecord> lines = Parse(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].EventKind(), 2);
    EXPECT_EQ(lines[1].EventValue(), 1);
    EXPECT_EQ(lines[2].kind, 1);
    EXPECT_EQ(lines[2].payload[0], 7);
    EXPECT_EQ(lines[2].value, 1);

    // A damage line has no length this reader knows: nothing after it is read.
    PushLogLine(&log, DamageLineKind, 0, 1, 5, 0, 0);
    log.Append(4, 9);
    EXPECT_EQ(Parse(log).size(), 3u);

    // A line cut by the end of the block is not placed.
    const ActionLog two = Events({2, 3});
    LogLineRecord out[LogLineLimit];
    EXPECT_EQ(ParseLogLines(two.buffer, static_cast<size_t>(two.used) - 1, out, LogLineLimit), 1);

    u8 many[5 * 70];
    for (int i = 0; i < 70; ++i) {
        many[i * 5] = 1;
        many[i * 5 + 1] = 4;
        many[i * 5 + 2] = 0;
        many[i * 5 + 3] = static_cast<u8>(i);
        many[i * 5 + 4] = 0;
    }
    EXPECT_EQ(ParseLogLines(many, sizeof many, out, LogLineLimit), LogLineLimit);
    EXPECT_EQ(ParseLogLines(many, sizeof many, out, 3), 3);
}
