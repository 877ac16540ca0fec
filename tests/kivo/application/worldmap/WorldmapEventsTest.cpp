// The world map's event look-ups over a small chapter table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/worldmap/WorldmapEvents.h"

namespace Kivo::Application {
namespace {

struct Row {
    u16 key, step, next;
    u8 kind, event;
    u16 waits; // the word at +24
};

class WorldmapEventsTest : public ::testing::Test {
protected:
    void Use(const std::vector<Row>& rows) {
        bytes.assign(ProgressTableHeader + rows.size() * sizeof(EVENT_PROGRESS_DATA), 0);
        const i16 count = static_cast<i16>(rows.size());
        std::memcpy(bytes.data() + 6, &count, 2);
        for (size_t i = 0; i < rows.size(); ++i) {
            EVENT_PROGRESS_DATA r{};
            r.branchCase = rows[i].key;
            r.stepId = rows[i].step;
            r.nextStepId = rows[i].next;
            r.transitionRequest = rows[i].kind;
            r.continueInStage = rows[i].event;
            std::memcpy(reinterpret_cast<u8*>(&r) + 24, &rows[i].waits, 2);
            std::memcpy(bytes.data() + ProgressTableHeader + i * sizeof r, &r, sizeof r);
        }
        saved = g_eventProgress.chapter;
        g_eventProgress.chapter = {bytes.data(), static_cast<u32>(bytes.size())};
    }
    void TearDown() override {
        g_eventProgress.chapter = saved;
        g_eventProgress.current = {};
        g_eventSystemBytes.currentStage = 0;
    }
    std::vector<u8> bytes;
    ProgressTable saved;
};

TEST_F(WorldmapEventsTest, SelectionFollowsTheChainToItsEndRecordAndItsGroupsWaitingWords) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        i32 id;
        u8 kind, event, mapReady;
        i32 group;
        u16 stage;
    };
    const Case cases[] = {
        {"no record", {{7, 10, 0, 0, 0, 0}}, 8, 0, 0xEE, 0xEE, 0, 0},
        {"a negative id", {{0, 10, 0, 0, 0, 0}}, -1, 0, 0xEE, 0xEE, 0, 0},
        {"kind 5 ends at once", {{7, 10, 11, 5, 1, 0}, {0, 11, 0, 3, 1, 0}}, 7, 5, 0xEE, 0xEE, 0, 10},
        {"a chain to its event", {{7, 10, 11, 0, 0, 0}, {0, 11, 12, 0, 0, 0}, {0, 12, 0, 3, 1, 0}}, 7, 0, 1, 0, 12, 10},
        {"the map is ready", {{7, 10, 11, 0, 0, 0}, {0, 11, 0, 2, 0, 0}}, 7, 0, 0, 1, 11, 10},
        {"the group waits", {{7, 10, 11, 0, 0, 0}, {0, 11, 0, 2, 0, 0}, {0, 11, 0, 0, 0, 4}}, 7, 0, 0, 0, 11, 10},
        {"a loop ends", {{7, 10, 10, 0, 0, 0}}, 7, 0, 0, 1, 10, 10},
        {"a missing next step", {{7, 10, 99, 0, 0, 0}}, 7, 0, 0, 1, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.rows);
        u8 event = 0xEE, mapReady = 0xEE;
        const WorldmapEventChoice got = SelectWorldmapEvent(c.id, &event, &mapReady);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.group, c.group);
        EXPECT_EQ(event, c.event);
        EXPECT_EQ(mapReady, c.mapReady);
        EXPECT_EQ(g_eventSystemBytes.currentStage, c.stage);
        EXPECT_EQ(g_eventProgress.current.data, bytes.data()) << "the base table is made current";
        TearDown();
    }
}

TEST_F(WorldmapEventsTest, LookupAnswersTheKindAndSetsTheStage) {
    Use({{3, 20, 0, 4, 0, 0}, {9, 30, 0, 6, 0, 0}});
    EXPECT_EQ(LookupWorldmapEvent(9), 6);
    EXPECT_EQ(g_eventSystemBytes.currentStage, 30);
    EXPECT_EQ(LookupWorldmapEvent(5), 0);
    EXPECT_EQ(LookupWorldmapEvent(-1), 0);
    EXPECT_EQ(g_eventSystemBytes.currentStage, 30);
}

// A record of kind 0 still starts its event; an id no record carries starts nothing and leaves
// the stage alone.
TEST_F(WorldmapEventsTest, AnEventStartsByIdOnlyWithItsRecord) {
    Use({{8, 21, 0, 0, 0, 0}});
    g_eventSystemBytes.currentStage = 4;
    EXPECT_FALSE(RunEventById(7));
    EXPECT_EQ(g_eventSystemBytes.currentStage, 4);
    EXPECT_TRUE(RunEventById(8));
    EXPECT_EQ(g_eventSystemBytes.currentStage, 21);
}

} // namespace
} // namespace Kivo::Application
