#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/core/StringPool.h"
#include "sonk/event/EventManager.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using kivo::tools::SoundConfigWriter;

Bytes Operands(std::initializer_list<std::pair<u32, u32>> words, u32 size) {
    Bytes b(size, 0);
    for (auto [at, v] : words)
        kivo::tools::putU32(b, at - 8, v);
    return b;
}

u32 Bits(f32 f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Action helpers; operand offsets are the action's own.
Bytes End() {
    return SoundConfigWriter::eventAction(1);
}
Bytes Wait(u32 ms) {
    return SoundConfigWriter::eventAction(2, Operands({{8, ms}}, 4));
}
Bytes Set(const std::string& name, f32 v) {
    return SoundConfigWriter::eventAction(7, Operands({{8, Bits(v)}, {12, u32(name.size())}}, 8), name);
}
Bytes SkipIf(const std::string& name, f32 v, u16 comparison, u8 count) {
    return SoundConfigWriter::eventAction(
        9, Operands({{8, Bits(v)}, {12, u32(name.size()) | (u32(comparison) << 16)}, {16, count}}, 12), name);
}
Bytes EndIf(const std::string& name, f32 v, u16 comparison) {
    return SoundConfigWriter::eventAction(
        8, Operands({{8, Bits(v)}, {12, u32(name.size()) | (u32(comparison) << 16)}}, 8), name);
}
Bytes List(std::initializer_list<Bytes> actions) {
    Bytes out;
    for (const Bytes& a : actions)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}

struct Listener : sonk::EventListener {
    void OnEventEnd() override { ++eventEnds; }
    void OnSustainEnd() override { ++sustainEnds; }
    void OnStopEnd() override { ++stopEnds; }
    int eventEnds = 0, sustainEnds = 0, stopEnds = 0;
    u64 Value() { return reinterpret_cast<u64>(static_cast<sonk::EventListener*>(this)); }
};

class EventManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sonk::SetInitialized(true);
        ASSERT_EQ(sonk::CreateCommandQueue(64), 0);
        ASSERT_EQ(sonk::CreateCommandStringPool(), 0);
    }
    void TearDown() override {
        events.Reset();
        sonk::ReleaseEventManager();
        Drain();
        sonk::ReleaseConfigManager();
        sonk::DestroyCommandStringPool();
        sonk::ReleaseCommandQueue();
        sonk::SetInitialized(false);
    }
    void Start(SoundConfigWriter& w, i32 capacity = 8) {
        w.addParameter("mode");
        file = w.build();
        ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.0f), 0);
        ASSERT_EQ(sonk::CreateEventManager(capacity, sonk::GetConfigManager()->View()), 0);
        events = sonk::GetEventManager();
    }
    // Names of the parameters that command 54 set, in order; every command is recycled.
    std::vector<std::string> Drain() {
        std::vector<std::string> names;
        sonk::CommandRecord* r = nullptr;
        while (sonk::TakeQueuedCommand(&r) == 1) {
            if (r->command == 54) {
                const char* name = nullptr;
                std::memcpy(&name, r->args, sizeof name);
                names.push_back(name != nullptr ? name : "");
                sonk::ReleaseCommandString(name);
            }
            sonk::RecycleCommand(r);
        }
        return names;
    }
    sonk_test::ScopedEngineHeap heap;
    Bytes file;
    sonk::SharedRef<sonk::EventManager> events;
};

TEST_F(EventManagerTest, AOneShotThatEndsAtOnceIsReleasedWithinItsPost) {
    SoundConfigWriter w;
    w.addEventWithActions("Play2xSpeed", 1, List({Set("speed", 2.0f), End()}));
    Start(w);
    Listener l;
    ASSERT_EQ(events->PostOneShot("Play2xSpeed", l.Value()), 0);
    EXPECT_EQ(events->GetLiveCount(), 0);
    EXPECT_EQ(l.eventEnds, 1);
    EXPECT_EQ(Drain(), std::vector<std::string>{"speed"});
    EXPECT_EQ(events->PostOneShot("Play3xSpeed", 0), -1);
    EXPECT_EQ(events->StartSustained("Play2xSpeed", 0), -1); // not a sustained event
}

TEST_F(EventManagerTest, AWaitOfHalfASecondStaysLiveForFiftySteps) {
    SoundConfigWriter w;
    w.addEventWithActions("late", 1, List({Wait(500), Set("late", 1.0f), End()}));
    Start(w);
    ASSERT_EQ(events->PostOneShot("late", 0), 0);
    for (int step = 1; step < 50; ++step) {
        events->Advance(0.01f);
        ASSERT_EQ(events->GetLiveCount(), 1) << step;
    }
    EXPECT_TRUE(Drain().empty());
    for (int step = 0; step < 2 && events->GetLiveCount() > 0; ++step)
        events->Advance(0.01f);
    EXPECT_EQ(events->GetLiveCount(), 0);
    EXPECT_EQ(Drain(), std::vector<std::string>{"late"});
}

TEST_F(EventManagerTest, SkipIfPassesOverActionsButNotWaits) {
    SoundConfigWriter w;
    w.addEventWithActions("skip", 1,
                          List({SkipIf("mode", 0.0f, 0, 2), Set("a", 1), Wait(100), Set("b", 1), Set("c", 1), End()}));
    w.addEventWithActions("guard", 1, List({EndIf("mode", 0.0f, 3), Set("never", 1), End()}));
    Start(w);
    ASSERT_EQ(events->PostOneShot("skip", 0), 0);
    EXPECT_EQ(events->GetLiveCount(), 1);
    for (int step = 0; step < 12 && events->GetLiveCount() > 0; ++step)
        events->Advance(0.01f);
    EXPECT_EQ(events->GetLiveCount(), 0);
    EXPECT_EQ(Drain(), std::vector<std::string>{"c"});
    ASSERT_EQ(events->PostOneShot("guard", 0), 0); // 0 >= 0 ends it before its action
    EXPECT_TRUE(Drain().empty());
}

TEST_F(EventManagerTest, SustainedEventsRunTheirStopListWhenStopped) {
    SoundConfigWriter w;
    w.addEventWithActions("rain", 2, List({Set("rain", 1), End()}), List({Set("rain", 0), End()}));
    Start(w);
    Listener l;
    ASSERT_EQ(events->StartSustained("rain", l.Value()), 0);
    EXPECT_EQ(l.sustainEnds, 1);
    EXPECT_EQ(events->StartSustained("rain", 0), -1);
    EXPECT_EQ(events->PostOneShot("rain", 0), -1);
    events->Advance(0.01f);
    EXPECT_EQ(events->GetLiveCount(), 1);
    ASSERT_EQ(events->StopSustained("rain"), 0);
    EXPECT_EQ(l.stopEnds, 1);
    EXPECT_EQ(events->GetLiveCount(), 0);
    EXPECT_EQ(events->StopSustained("rain"), -1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"rain", "rain"}));
}

TEST_F(EventManagerTest, BrokenActionLengthsEndTheList) {
    SoundConfigWriter w;
    Bytes zero = End();
    zero[1] = 0; // length 0
    Bytes overlong = Set("x", 1);
    kivo::tools::putU16(overlong, 4, 0x4000);
    w.addEventWithActions("zero", 1, List({Set("before", 1), zero, Set("after", 1)}));
    w.addEventWithActions("long", 1, List({overlong, End()}));
    w.addEventWithActions("loop", 2, List({zero}));
    Start(w);
    EXPECT_EQ(events->PostOneShot("zero", 0), -1); // ran out without its end
    EXPECT_EQ(events->PostOneShot("long", 0), -1);
    EXPECT_EQ(events->StartSustained("loop", 0), 0); // a sustained list may run out
    EXPECT_EQ(events->GetLiveCount(), 1);
    EXPECT_EQ(Drain(), std::vector<std::string>{"before"});
}

TEST_F(EventManagerTest, RefusesPostsBeyondItsCapacity) {
    SoundConfigWriter w;
    w.addEventWithActions("hold", 1, List({Wait(1000), End()}));
    Start(w, 2);
    EXPECT_EQ(events->PostOneShot("hold", 0), 0);
    EXPECT_EQ(events->PostOneShot("hold", 0), 0);
    EXPECT_EQ(events->PostOneShot("hold", 0), -1);
    EXPECT_EQ(events->GetLiveCount(), 2);
    EXPECT_EQ(sonk::CreateEventManager(0, sonk::ConfigView()), 0); // exists already
}

} // namespace

namespace {

TEST(SoundConfigText, EventLinesWriteTheirActionListsAsTheActionsWouldBeAdded) {
    SoundConfigWriter text;
    std::string error;
    ASSERT_TRUE(text.parseText("event Speed 2 | set speed 2 | wait 500 | play 11:7 0.25 || stop 11:7 0.1\n"
                               "event Mix 1 | snapshot 3 0.5 | effect 2 1 1284 0.75 0.2 | musicpreset 4:2 6 | "
                               "music 4:2 9 | end\n",
                               &error))
        << error;
    auto operands = [](std::initializer_list<std::pair<u32, u32>> words, u32 size) { return Operands(words, size); };
    SoundConfigWriter direct;
    const u32 ambience = (11u << 16) | 7u, piece = (4u << 16) | 2u;
    direct.addEventWithActions(
        "Speed", 2,
        List({Set("speed", 2.0f), Wait(500),
              SoundConfigWriter::eventAction(3, operands({{8, ambience}, {12, Bits(0.25f)}, {16, 0}}, 12)), End()}),
        List({SoundConfigWriter::eventAction(4, operands({{8, ambience}, {12, Bits(0.1f)}}, 8)), End()}));
    direct.addEventWithActions(
        "Mix", 1,
        List({SoundConfigWriter::eventAction(0x300, operands({{8, 3}, {12, Bits(0.5f)}}, 8)),
              SoundConfigWriter::eventAction(
                  0x301, operands({{8, 2 | (1u << 16)}, {12, 1284}, {16, Bits(0.75f)}, {20, Bits(0.2f)}}, 16)),
              SoundConfigWriter::eventAction(0x102, operands({{8, piece}, {12, 6}}, 8)),
              SoundConfigWriter::eventAction(0x103, operands({{8, piece}, {12, 9}}, 8)), End()}));
    EXPECT_EQ(text.build(), direct.build());

    for (const char* bad : {"event A 1 | jump 3\n", "event A 1 | play\n", "event A 1 | set x\n",
                            "event A 2 | end || end || end\n"}) {
        SoundConfigWriter w;
        EXPECT_FALSE(w.parseText(bad, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

} // namespace
