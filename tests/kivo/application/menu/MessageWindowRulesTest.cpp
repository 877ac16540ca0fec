// The message window's per-frame rules, frame by frame.
#include "kivo/application/menu/MessageWindowRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kivo::Application;

namespace {

TEST(MessageWindowRules, RevealClockAdvances16AFrameAndStopsAtHoldCodes) {
    i32 pos = 0;
    for (int i = 0; i < 3; ++i)
        pos = StepRevealClock(pos, false);
    EXPECT_EQ(pos, 48);
    EXPECT_EQ(StepRevealClock(pos, true), 48);
    EXPECT_EQ(StepRevealClock(RevealAll, false), RevealAll);
    EXPECT_EQ(StepRevealClock(RevealAll - 5, false), RevealAll);
}

TEST(MessageWindowRules, TypingSoundPlaysOnFrames1_4_7) {
    TypingSound sound;
    std::vector<int> frames;
    for (int frame = 1; frame <= 9; ++frame)
        if (sound.Step()) frames.push_back(frame);
    EXPECT_EQ(frames, (std::vector<int>{1, 4, 7}));
    sound.enabled = 0;
    EXPECT_FALSE(sound.Step());
    EXPECT_EQ(sound.counter, 0);
    sound.Restart();
    EXPECT_TRUE(sound.Step());
}

TEST(MessageWindowRules, SpeakerFadeTakesElevenFramesEachWay) {
    i16 a = 255, b = DimmedAlpha;
    int frames = 0;
    while (a != DimmedAlpha) {
        a = StepSpeakerAlpha(a, false);
        b = StepSpeakerAlpha(b, true);
        ++frames;
    }
    EXPECT_EQ(frames, 11);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(StepSpeakerAlpha(255, true), 255);
    EXPECT_EQ(StepSpeakerAlpha(DimmedAlpha, false), DimmedAlpha);
}

TEST(MessageWindowRules, AutoAdvanceTimeBySpeedOfTheLanguage) {
    struct Case {
        i32 chars;
        int language;
        i32 frames;
    } cases[] = {{10, 1, 120}, {100, 1, 240}, {100, 0, 780}, {100, 6, 780}, {0, 3, 120}, {240, 2, 600}};
    for (const Case& c : cases)
        EXPECT_EQ(AutoAdvanceFrames(c.chars, c.language), c.frames) << c.chars;
}

TEST(MessageWindowRules, StateFollowsThePage) {
    using namespace MessageState;
    // One empty page: straight to the end wait without typing; decide confirms, then done.
    MessageFlow empty;
    empty.state = Settling;
    StepMessageState(empty, true);
    EXPECT_EQ(empty.state, EndWait);
    empty.decided = 1;
    StepMessageState(empty, true);
    EXPECT_EQ(empty.state, Confirmed);
    StepMessageState(empty, true);
    EXPECT_EQ(empty.state, Done);
    StepMessageState(empty, true);
    EXPECT_EQ(empty.state, Done);

    // Two pages: typing, settling, page wait, then the last page's end wait.
    MessageFlow f;
    f.state = Settling;
    f.pages = 2;
    f.chars = 12;
    f.pageEndAhead = true;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, Typing);
    f.pageEndAhead = false;
    f.settleFrames = 1;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, Settling);
    f.settleFrames = 0;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, PageWait);
    f.page = 1;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, EndWait);
    f.decided = 1;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, Confirmed);
    EXPECT_EQ(f.decided, 0);
    StepMessageState(f, true);
    EXPECT_EQ(f.state, Done);
}

TEST(MessageWindowRules, ChoicesWaitTheirDelayAndARefusedListFinishesTheMessage) {
    using namespace MessageState;
    MessageFlow f;
    f.state = Typing;
    f.chars = 5;
    f.choiceCursor = 0;
    StepMessageState(f, true);
    EXPECT_EQ(f.state, Choices);
    EXPECT_EQ(f.choiceDelay, 5); // set to 6, counted once
    // A decision while the list waits chooses.
    MessageFlow chosen = f;
    chosen.decided = 1;
    chosen.choiceResult = 1;
    StepMessageState(chosen, true);
    EXPECT_EQ(chosen.state, Chosen);
    StepMessageState(chosen, true);
    EXPECT_EQ(chosen.state, Done);
    // Without the input the list is not opened; after the delay it is, and it refuses.
    for (int i = 0; i < 5; ++i)
        StepMessageState(f, false);
    EXPECT_EQ(f.choiceCursor, 0);
    StepMessageState(f, true);
    EXPECT_EQ(f.choiceCursor, -1);
    EXPECT_EQ(f.choicesBuilt, 0);
    StepMessageState(f, true);
    EXPECT_EQ(f.state, EndWait);
}

} // namespace
