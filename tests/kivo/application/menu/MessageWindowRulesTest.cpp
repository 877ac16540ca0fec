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

TEST(MessageWindowRules, ChoicesWaitTheirDelayThenOpenTheList) {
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
    // Without the input the list is not opened; after the delay it is asked for, once it is
    // built never again, and the message waits in its choices without a decision.
    for (int i = 0; i < 5; ++i) {
        StepMessageState(f, false);
        EXPECT_FALSE(f.openChoices);
    }
    StepMessageState(f, true);
    EXPECT_TRUE(f.openChoices);
    EXPECT_EQ(f.choiceCursor, 0);
    f.choicesBuilt = 1;
    StepMessageState(f, true);
    EXPECT_FALSE(f.openChoices);
    EXPECT_EQ(f.state, Choices);
}

TEST(MessageWindowRules, PageVoicesAndPagesBeyondTheLists) {
    i32 first[MessageVoicePages] = {}, second[MessageVoicePages] = {};
    for (int i = 0; i < MessageVoicePages; ++i) {
        first[i] = 100 + i;
        second[i] = 200 + i;
    }
    EXPECT_EQ(PageVoiceId(first, second, 0, false), 100);
    EXPECT_EQ(PageVoiceId(first, second, 15, true), 215);
    EXPECT_EQ(PageVoiceId(first, second, 16, false), 0); // no voice past the lists
    EXPECT_EQ(PageVoiceId(first, second, 40, true), 0);
    EXPECT_EQ(PageVoiceId(first, second, -1, false), 0);
}

TEST(MessageWindowRules, AutoAdvanceWaitsItsFramesAndTheVoice) {
    using namespace MessageState;
    // Without the voice option a page wait advances when its frames run out.
    AutoAdvanceInput in;
    in.autoOption = true;
    in.state = PageWait;
    i16 frames = 3, delay = 0;
    std::vector<bool> due;
    for (int i = 0; i < 4; ++i)
        due.push_back(StepAutoAdvance(in, frames, delay));
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, true}));
    // Typing and choices never advance by themselves; a history page stops it; so does input
    // suppression; auto-play needs no option.
    frames = 0;
    in.state = Typing;
    EXPECT_FALSE(StepAutoAdvance(in, frames, delay));
    in.state = Choices;
    EXPECT_FALSE(StepAutoAdvance(in, frames, delay));
    in.state = EndWait;
    in.reviewing = true;
    EXPECT_FALSE(StepAutoAdvance(in, frames, delay));
    in.autoPlay = true;
    EXPECT_TRUE(StepAutoAdvance(in, frames, delay));
    in.suppressInput = true;
    EXPECT_FALSE(StepAutoAdvance(in, frames, delay));

    // With the voice option: not while the voice plays, then 40 frames of delay after it.
    AutoAdvanceInput v;
    v.autoOption = true;
    v.voiceOption = true;
    v.state = PageWait;
    v.voiceSilent = false;
    frames = 0;
    delay = 40;
    EXPECT_FALSE(StepAutoAdvance(v, frames, delay));
    EXPECT_EQ(delay, 40);
    v.voiceSilent = true;
    int waited = 0;
    while (!StepAutoAdvance(v, frames, delay) && waited < 100)
        ++waited;
    EXPECT_EQ(waited, 39);
}

} // namespace
