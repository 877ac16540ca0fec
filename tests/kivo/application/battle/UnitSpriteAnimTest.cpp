#include <gtest/gtest.h>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitSpriteAnim.h"
#include "kivo/framework/SoundManager.h"
#include "writers/SpriteAnimWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::SpriteAnimMotion;
using kivo::tools::SpriteAnimWriter;
using kivo::tools::spriteCommand;

namespace {

// Set 0: motion 0 shows cells 1 and 2, motion 1 mirrors it; set 1 has one motion of five
// image commands; set 2 has no motions; set 3's motion 0 loops back on itself.
class UnitSpriteAnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.setDivisor(2);
        w.addCell({10, {}});
        w.addCell({11, {}});
        w.addCell({12, {}});
        SpriteAnimMotion walk;
        walk.length = 8;
        walk.commands = {spriteCommand(0, 0, 1, 4, 6), spriteCommand(0, 10, 7), spriteCommand(4, 0, 2, -2, 0),
                         spriteCommand(6, 9, 3)};
        walk.commands[0].byte5 = 0;
        walk.commands[0].byte7 = -3;
        w.setMotion(0, 0, walk);
        walk.mirror = true;
        w.setMotion(0, 1, walk);
        SpriteAnimMotion five;
        five.length = 5;
        for (u16 t = 0; t < 5; ++t)
            five.commands.push_back(spriteCommand(t, t % 2 ? 0 : 2, 1));
        w.setMotion(1, 0, five);
        w.setRawMotionWord(2, 0, 1);
        SpriteAnimMotion loop;
        loop.length = 100;
        loop.commands = {spriteCommand(0, 10, 1), spriteCommand(3, 10, 2), spriteCommand(5, 11, 1)};
        w.setMotion(3, 0, loop);
    }
    void Bind() {
        data = w.build();
        anim.SetData(data.data(), data.size());
    }

    SpriteAnimWriter w;
    Bytes data;
    UnitSpriteAnim anim;
};

TEST_F(UnitSpriteAnimTest, SetMotionShowsTheFirstCellAndCountsLeadImageCommands) {
    Bind();
    EXPECT_TRUE(anim.SetMotion(0, 0, true));
    EXPECT_EQ(anim.cell, 1);
    EXPECT_EQ(anim.cellAttr, 11);
    EXPECT_FLOAT_EQ(anim.offsetX, 2.0f); // divided by 2
    EXPECT_FLOAT_EQ(anim.offsetY, 3.0f);
    EXPECT_EQ(anim.drawOrder, -3);
    EXPECT_EQ(anim.value10, 7); // same tick, same call
    EXPECT_EQ(anim.cursor, 2);
    EXPECT_EQ(anim.leadImageCommands, 2u);
    EXPECT_EQ(anim.MotionLength(), 8);

    // Mirrored: x negated and orientation 0 turned to 1.
    EXPECT_TRUE(anim.SetMotion(0, 1, true));
    EXPECT_FLOAT_EQ(anim.offsetX, -2.0f);
    EXPECT_EQ(anim.orientation, 1);
    anim.flags |= UnitSpriteAnim::FlagKeepOrientation;
    anim.cursor = 0;
    anim.RunCommands();
    EXPECT_EQ(anim.orientation, 0);

    EXPECT_TRUE(anim.SetMotion(1, 0, true));
    EXPECT_EQ(anim.leadImageCommands, 2u); // five image commands, counted to two
    EXPECT_EQ(anim.transformed, 1);

    // No data: only the fields are reset and the motion reads as running.
    UnitSpriteAnim empty;
    empty.tick = 9;
    EXPECT_TRUE(empty.SetMotion(4, 2, true));
    EXPECT_EQ(empty.tick, 0);
    EXPECT_EQ(empty.set, 4);
    EXPECT_EQ(empty.leadImageCommands, 0u);
    EXPECT_EQ(empty.MotionLength(), -1);
}

TEST_F(UnitSpriteAnimTest, StepsPlayTheTimedCommandsAndEndTheMotion) {
    Bind();
    anim.SetMotion(0, 0, true);
    anim.Step(3); // ticks 0-2
    EXPECT_EQ(anim.tick, 3);
    EXPECT_EQ(anim.cell, 1);
    anim.Step(1); // tick 3
    EXPECT_EQ(anim.cell, 1);
    anim.Step(1); // tick 4: the second cell
    EXPECT_EQ(anim.cell, 2);
    EXPECT_FLOAT_EQ(anim.offsetX, -1.0f);
    anim.Step(2); // tick 6: marker 3
    EXPECT_EQ(anim.signals, 0x08);
    EXPECT_EQ(anim.flags & UnitSpriteAnim::FlagEnded, 0);
    anim.Step(1); // tick 7
    EXPECT_EQ(anim.signals, 0);
    anim.Step(5); // tick 8 is the length: ended
    EXPECT_EQ(anim.tick, 8);
    EXPECT_NE(anim.flags & UnitSpriteAnim::FlagEnded, 0);
    EXPECT_NE(anim.flags & UnitSpriteAnim::FlagEndedEmptyQueue, 0);
    EXPECT_EQ(anim.toggle, 0);

    // Step(0) and a paused controller only clear the flags.
    anim.Step(0);
    EXPECT_EQ(anim.flags & (UnitSpriteAnim::FlagEnded | UnitSpriteAnim::FlagEndedEmptyQueue), 0);
    anim.SetMotion(0, 0, true);
    anim.flags |= UnitSpriteAnim::FlagPaused;
    anim.Step(4);
    EXPECT_EQ(anim.tick, 0);
}

TEST_F(UnitSpriteAnimTest, TwoQueuedSetsPlayInOrderAndTheLastEndingSaysTheQueueIsEmpty) {
    Bind();
    anim.SetMotion(0, 0, true);
    ASSERT_TRUE(anim.Queue(1));
    ASSERT_TRUE(anim.Queue(2));
    EXPECT_FALSE(anim.Queue(3));
    anim.Step(20);
    EXPECT_NE(anim.flags & UnitSpriteAnim::FlagEnded, 0);
    EXPECT_EQ(anim.flags & UnitSpriteAnim::FlagEndedEmptyQueue, 0);
    anim.Step(20); // set 1 starts and ends after its 5 ticks
    EXPECT_EQ(anim.set, 1);
    EXPECT_EQ(anim.motion, 0);
    EXPECT_EQ(anim.tick, 5);
    EXPECT_EQ(anim.flags & UnitSpriteAnim::FlagEndedEmptyQueue, 0);
    anim.Step(100); // set 2 has no motions: 60 ticks
    EXPECT_EQ(anim.set, 2);
    EXPECT_EQ(anim.tick, UnitSpriteAnim::EmptyMotionTicks);
    EXPECT_NE(anim.flags & UnitSpriteAnim::FlagEndedEmptyQueue, 0);
    EXPECT_EQ(anim.queueLength, 0);
}

TEST_F(UnitSpriteAnimTest, JumpsReplayTheTimedPartAndStopMarkersHoldTheStep) {
    Bind();
    anim.SetMotion(3, 0, true);
    anim.Step(5); // ticks 0-4
    EXPECT_EQ(anim.value10, 2);
    anim.Step(1); // tick 5 jumps to command 1 at tick 3, which runs again
    EXPECT_EQ(anim.tick, 4);
    EXPECT_EQ(anim.cursor, 2);
    EXPECT_EQ(anim.loopCount, -1);
    EXPECT_EQ(anim.set, 3);

    // A stop marker (signal 5) while stopping on markers ends the tick and holds later steps.
    SpriteAnimWriter marker;
    SpriteAnimMotion m;
    m.length = 10;
    m.commands = {spriteCommand(1, 9, 5), spriteCommand(1, 10, 9)};
    marker.setMotion(0, 0, m);
    const Bytes bytes = marker.build();
    UnitSpriteAnim a;
    a.SetData(bytes.data(), bytes.size());
    a.SetMotion(0, 0, true);
    a.flags |= UnitSpriteAnim::FlagStopOnMarker;
    a.Step(5);
    EXPECT_EQ(a.tick, 2); // tick 1 stopped at the marker, then the step holds
    EXPECT_NE(a.flags & UnitSpriteAnim::FlagStoppedOnMarker, 0);
    EXPECT_EQ(a.value10, 0);
    a.Step(3);
    EXPECT_EQ(a.tick, 2);
    a.flags &= static_cast<u16>(~UnitSpriteAnim::FlagStopOnMarker);
    a.Step(1);
    EXPECT_EQ(a.tick, 3);
}

TEST_F(UnitSpriteAnimTest, TheRandomPhaseDrawsOnceAndLandsInsideTheMotion) {
    Bind();
    struct Case {
        const char* what;
        bool withData;
        u8 set;
        i8 motion;
        u32 modulo; // 0: the tick is 0; 1: the drawn value itself
    };
    SpriteAnimMotion zero;
    zero.length = 0;
    w.setMotion(5, 0, zero);
    data = w.build();
    const Case cases[] = {{"no data", false, 0, 0, 0},
                          {"no motion for the facing", true, 0, 3, 0},
                          {"set without motions", true, 2, 0, 0},
                          {"length 8", true, 0, 0, 8},
                          {"length 0", true, 5, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitSpriteAnim a;
        if (c.withData) a.SetData(data.data(), data.size());
        a.SetMotion(c.set, c.motion, true);
        u32 state = 1234;
        u32 expectedState = 1234;
        const u32 drawn = BattleRandom(&expectedState);
        a.RandomPhase(&state);
        EXPECT_EQ(state, expectedState); // exactly one draw
        const u32 tick = c.modulo == 0 ? 0 : c.modulo == 1 ? drawn : drawn % c.modulo;
        EXPECT_EQ(a.tick, tick);
    }
}

std::vector<u16> g_playedSounds;

TEST_F(UnitSpriteAnimTest, SoundCommandsPlayUnlessMuted) {
    SpriteAnimWriter s;
    SpriteAnimMotion m;
    m.length = 4;
    m.commands = {spriteCommand(1, 8, 0x34), spriteCommand(2, 8, 0x35)}; // past tick 0: SetMotion clears the mute
    s.setMotion(0, 0, m);
    const Bytes bytes = s.build();
    const SpriteSoundPlayer saved = g_spriteSoundPlayer;
    g_spriteSoundPlayer = [](u16 id) { g_playedSounds.push_back(id); };
    struct Case {
        const char* what;
        bool muted;
        std::vector<u16> played;
    } cases[] = {{"sounding", false, {0x34, 0x35}}, {"muted", true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_playedSounds.clear();
        UnitSpriteAnim a;
        a.SetData(bytes.data(), bytes.size());
        a.SetMotion(0, 0, true);
        if (c.muted) a.flags |= UnitSpriteAnim::FlagMuted;
        a.Step(3);
        EXPECT_EQ(g_playedSounds, c.played);
        EXPECT_EQ(a.cursor, 2u) << "a muted sound is still read past";
    }
    g_spriteSoundPlayer = saved;
}

TEST_F(UnitSpriteAnimTest, BadOffsetsAndCommandsEndTheMotionInsideTheData) {
    struct Case {
        const char* what;
        void (*make)(SpriteAnimWriter&);
    };
    const Case cases[] = {
        {"motion word past the end", [](SpriteAnimWriter& s) { s.setRawMotionWord(0, 0, 0x7FFFFFF0u); }},
        {"image of a cell the table lacks",
         [](SpriteAnimWriter& s) {
             SpriteAnimMotion m;
             m.length = 4;
             m.commands = {spriteCommand(0, 0, 200)};
             s.setMotion(0, 0, m);
         }},
        {"jump past the commands",
         [](SpriteAnimWriter& s) {
             SpriteAnimMotion m;
             m.length = 4;
             m.commands = {spriteCommand(0, 11, 9)};
             s.setMotion(0, 0, m);
         }},
        {"jump onto itself",
         [](SpriteAnimWriter& s) {
             SpriteAnimMotion m;
             m.length = 4;
             m.commands = {spriteCommand(0, 11, 0)};
             s.setMotion(0, 0, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteAnimWriter s;
        c.make(s);
        const Bytes bytes = s.build();
        // An exact-size copy, so that a read past the data shows under the sanitizers.
        std::vector<u8> exact(bytes);
        UnitSpriteAnim a;
        a.SetData(exact.data(), exact.size());
        EXPECT_FALSE(a.SetMotion(0, 0, true));
        a.Step(3);
        EXPECT_NE(a.flags & UnitSpriteAnim::FlagEnded, 0);
    }
    // A directory cut short: the set reads as having no motions.
    SpriteAnimWriter s;
    SpriteAnimMotion m;
    m.length = 4;
    s.setMotion(0, 0, m);
    const Bytes bytes = s.build();
    UnitSpriteAnim a;
    a.SetData(bytes.data(), 20);
    EXPECT_FALSE(a.HasMotions(0));
    EXPECT_EQ(a.MotionLength(), -1);
}

} // namespace
