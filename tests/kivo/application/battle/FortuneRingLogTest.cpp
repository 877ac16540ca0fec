#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/application/fortunering/BattleLog.h"
#include "kivo/application/fortunering/FortuneRingLog.h"
#include "kivo/application/fortunering/FortuneRingTreeMenu.h"
#include "kivo/application/fortunering/FortuneRingWindows.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "writers/MenuDataWriter.h"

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
    lines.resize(
        static_cast<size_t>(ParseLogLines(log.buffer, static_cast<size_t>(log.used), lines.data(), LogLineLimit)));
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
        {{}, false, 0, 1},     {{}, true, 0, 2},   {{2, 3}, false, 0, 2},
        {{2, 6}, false, 0, 1}, {{6}, false, 0, 1}, {{2, 3, 4}, true, LogEntryWithoutEvents, 1},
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

TEST(FortuneRingLogTest, ACellsEntryCarriesItsTurnLogUnlessItsTurnIsStillToCome) {
    FortuneRingSlotHeader header;
    header.log.Append(3, 7);
    header.log.Append(6, 0);
    FortuneRingNode node;
    node.header = &header;
    FortuneRingCellEntry played;
    played.node = &node;
    played.flags = FortuneRingCell::Occupied | FortuneRingCell::HasParent;
    FortuneRingCellEntry toCome = played;
    toCome.flags |= FortuneRingCell::NextTurn;

    FortuneRingLogEntry entry;
    FillLogEntry(entry, played, nullptr);
    EXPECT_EQ(entry.flags, 0);
    ASSERT_EQ(entry.lineCount, 2);
    EXPECT_EQ(entry.lines[0].EventKind(), 3);
    EXPECT_EQ(entry.lines[0].EventValue(), 7);
    EXPECT_EQ(entry.cell, &played);

    FillLogEntry(entry, toCome, nullptr);
    EXPECT_EQ(entry.flags, LogEntryWithoutEvents);
    EXPECT_EQ(entry.lineCount, 0);
    u8 slots[3];
    PickCommandIconKinds(entry.lines, entry.lineCount, entry.flags, slots);
    EXPECT_EQ(CountLogListLines(entry.lines, entry.lineCount, entry.extraLine, entry.flags), 1);
}

TEST(FortuneRingLogTest, AHitTestTakesTheFirstRectangleHoldingThePointWithItsTopAndLeftEdgesInside) {
    const FortuneRingNodeRect rects[] = {{10, 10, 20, 20, 4}, {20, 20, 20, 20, 7}, {100, 0, 10, 10, 9}};
    struct Case {
        f32 x, y;
        int want;
    };
    const Case cases[] = {
        {10, 10, 4}, // the top-left corner is inside
        {25, 25, 4}, // both hold it: the first wins
        {30, 30, 7}, // the first's right and bottom edges are outside
        {39.9f, 20, 7}, {40, 20, -1}, {105, 5, 9}, {0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HitTestNode(rects, 3, c.x, c.y), c.want) << c.x << ", " << c.y;
    }
    EXPECT_EQ(HitTestNode(rects, 0, 10, 10), -1);
}

TEST(FortuneRingLogTest, AClipRectangleOffTheScreenFallsBackToItsEdges) {
    struct Case {
        f32 in[4];
        f32 want[4];
    };
    const Case cases[] = {
        {{10, 20, 100, 50}, {10, 20, 100, 50}},
        {{10, 20, -5, 50}, {10, 20, 480, 50}},
        {{-1, 300, 500, 271}, {0, 0, 480, 270}},
        {{480, 270, 0, 0}, {480, 270, 0, 0}},
    };
    for (const Case& c : cases) {
        f32 out[4];
        ClampClipRect(c.in, out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i], c.want[i]) << "value " << i << " of (" << c.in[0] << ", " << c.in[1] << ", " << c.in[2]
                                         << ", " << c.in[3] << ")";
        }
    }
}

TEST(FortuneRingLogTest, TheIconsBlinkPhaseTurnsEvery24Updates) {
    FortuneRingIconsMenu icons;
    std::vector<int> turnedAt;
    u16 phase = icons.blinkPhase;
    for (int update = 1; update <= 72; ++update) {
        icons.StepBlink();
        if (icons.blinkPhase != phase) {
            turnedAt.push_back(update);
            phase = icons.blinkPhase;
        }
    }
    EXPECT_EQ(turnedAt, (std::vector<int>{24, 48, 72}));
}

namespace {

LogLineRecord Event(u8 kind, u16 value) {
    LogLineRecord r;
    r.kind = 0;
    r.payload[0] = static_cast<u8>(kind * 2);
    r.payload[2] = static_cast<u8>(value);
    r.payload[3] = static_cast<u8>(value >> 8);
    return r;
}

LogLineRecord Actor(int actor, u8 code, i16 value, u8 side, bool result = false, bool otherSide = false) {
    LogLineRecord r;
    r.kind = 1;
    r.payload[0] = static_cast<u8>((actor << 2) | (result ? 0x02 : 0) | (otherSide ? 0x80 : 0));
    r.payload[1] = code;
    r.payload[2] = static_cast<u8>(value);
    r.payload[3] = static_cast<u8>(static_cast<u16>(value) >> 8);
    r.value = side;
    return r;
}

} // namespace

// The actor header follows a subject line, a side icon only a change of side or actor on sides 1
// and 2, and each record shows one of its result, number, status or event texts.
TEST(FortuneRingLogTest, ActorLinesNameTheActorOnlyWhenItChanges) {
    const LogLineRecord lines[] = {
        Event(3, 40),                   // 0 the attack
        Actor(2, 1, -12, 1),            // 1 first record after it: the header names actor 2
        Actor(2, 2, 5, 1),              // 2 same actor and side: nothing more
        Actor(4, 18, 7, 2),             // 3 another side: the side icon and actor 4
        Actor(4, 3, 0, 1, true),        // 4 a result line of side 1 after side 2: the side icon again
        Actor(4, 7, 0, 3),              // 5 side 3, same actor: no header
        Actor(5, 7, 0, 3),              // 6 side 3, a new actor: the header
        Actor(0, 9, 0, 0, false, true), // 7 the other side's turn
    };
    constexpr int Count = static_cast<int>(std::size(lines));
    LogLinePlan plan[Count + 2];
    PlanLogLines(lines, Count, Count + 2, true, plan);

    EXPECT_EQ(plan[0].subject, LogLinePlan::EventSubject);
    EXPECT_EQ(plan[0].subjectKind, 3);
    EXPECT_EQ(plan[0].subjectValue, 40);
    EXPECT_EQ(plan[0].actor, -1);

    struct Want {
        int header, sideRow, sideActor, actor;
        i32 result, numberText, number, statusText, eventText, headerText;
    };
    const Want want[] = {
        {2, 0, -1, 2, 0, 18001, 12, 0, 0, 0},     {-1, 0, -1, 2, 0, 18002, 5, 0, 0, 0},
        {-1, 414, 4, 4, 0, 0, 0, 18018, 0, 0},    {-1, 413, 4, 4, 8256, 0, 0, 0, 0, 0},
        {-1, 0, -1, 4, 0, 0, 0, 0, 18007, 0},     {5, 0, -1, 5, 0, 0, 0, 0, 18007, 0},
        {-1, 0, -1, -1, 0, 18009, 0, 0, 0, 8257},
    };
    for (int i = 0; i < static_cast<int>(std::size(want)); ++i) {
        const LogLinePlan& p = plan[i + 1];
        const Want& w = want[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(p.subject, LogLinePlan::NoSubject);
        EXPECT_EQ(p.actorHeader, w.header);
        EXPECT_EQ(p.sideIconRow, w.sideRow);
        EXPECT_EQ(p.sideActor, w.sideActor);
        EXPECT_EQ(p.actor, w.actor);
        EXPECT_EQ(p.resultText, w.result);
        EXPECT_EQ(p.numberText, w.numberText);
        EXPECT_EQ(p.number, w.number);
        EXPECT_EQ(p.statusText, w.statusText);
        EXPECT_EQ(p.eventText, w.eventText);
        EXPECT_EQ(p.actorHeaderText, w.headerText);
    }
    EXPECT_EQ(plan[3].status, 7);
    // Past the records the idle line, and the extra line last.
    EXPECT_EQ(plan[Count].subject, LogLinePlan::Idle);
    EXPECT_EQ(plan[Count].subjectKind, LogEventKindEnd);
    EXPECT_EQ(plan[Count + 1].subject, LogLinePlan::MoreLines);
}

// The icon table's row of a kind and value gives the number; the remap table, where the menu data
// has one, the picture that number shows, and numbers past its rows stay as they are.
TEST(FortuneRingLogTest, FortuneIconsGoThroughTheRemapTable) {
    for (const bool remapped : {false, true}) {
        kivo::tools::MenuDataWriter w;
        auto& icons = w.table(34, 4);
        icons.ensureRows(415);
        icons.setU16(0, 2, 10);   // attacks and unknown kinds
        icons.setU16(2, 2, 12);   // kind 4
        icons.setU16(5, 2, 15);   // kind 6, the wait
        icons.setU16(8, 2, 18);   // kind 2, an item
        icons.setU16(24, 2, 30);  // kind 5, an ability that is no finisher
        icons.setU16(413, 2, 41); // the side icons
        if (remapped) {
            auto& remap = w.table(43, 2);
            remap.ensureRows(31);
            for (u32 i = 0; i < 31; ++i) {
                remap.setU16(i, 0, static_cast<u16>(i));
            }
            remap.setU16(15, 0, 3);
            remap.setU16(30, 0, 12);
        }
        std::vector<u8> file = w.build();
        file.push_back(0);
        Kivo::Application::MenuDataManager::Install(file.data(), file.size() - 1);
        SCOPED_TRACE(remapped);
        EXPECT_EQ(GetFortuneIconNumber(6, 0), remapped ? 3 : 15);
        EXPECT_EQ(GetFortuneIconNumber(5, 7), remapped ? 12 : 30);
        EXPECT_EQ(GetFortuneIconNumber(4, 1), 12);
        EXPECT_EQ(GetFortuneIconNumber(9, 1), 10);
        EXPECT_EQ(GetFortuneIconNumber(2, 0), 18) << "item 0 is not flagged";
        EXPECT_EQ(FortuneIconOfRow(413), 41) << "past the remap's rows the number stays";
        Kivo::Application::MenuDataManager::Release();
    }
}

// The battle log opens only with menu block word 3 clear, flag row 1172 set and a moment to show;
// every refusal leaves the log state closed. The menus' way in lets go of their hold on the HUD.
class BattleLogOpenTest : public battle_test::BattleTest {};

TEST_F(BattleLogOpenTest, TheBattleLogIsRefusedUnderTheBlockWithoutTheFlagOrWithoutAMoment) {
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(1172, kivo::tools::byteVariable(6));
    kivo_test::LoadVariableTables(vars);
    std::fill(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size, 0);
    std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
    FortuneRingState* const savedState = g_fortuneRingState;
    g_fortuneRingState = nullptr;
    const struct {
        u32 block3;
        int flag;
    } cases[] = {{1, 1}, {0, 0}, {0, 1}};
    for (const auto& c : cases) {
        MenuBlockFlags[3] = c.block3;
        SetVariable(GameFlagWorkStore(), 1172, c.flag);
        g_battleLogState = 7;
        SCOPED_TRACE(c.block3 * 10 + static_cast<u32>(c.flag));
        EXPECT_EQ(IsFlag1172Set(), c.flag != 0);
        EXPECT_FALSE(HasBattleLogEntries()) << "no ring, no moment";
        EXPECT_FALSE(OpenBattleLog(false));
        EXPECT_EQ(g_battleLogState, 0);
    }
    MenuBlockFlags[10] = 0x8 | 0x1;
    MenuBlockFlags[8] = 0x8;
    EXPECT_FALSE(OpenBattleLogFromMenu());
    EXPECT_EQ(MenuBlockFlags[10], 0x1u);
    EXPECT_EQ(MenuBlockFlags[8], 0u);
    std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
    g_fortuneRingState = savedState;
    kivo_test::ReleaseVariableTables();
}
