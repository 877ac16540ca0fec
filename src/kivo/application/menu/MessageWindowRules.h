#pragma once
// The per-frame rules of the message window: the reveal clock, the typing sound, the speaker
// fade, the page's automatic-advance time and the display state that follows from the page.
#include "common/Types.h"

namespace Kivo::Application {

namespace MessageState {
enum : i32 {
    Opening = 0,
    Open = 1,
    Settling = 2,
    Typing = 3,
    PageWait = 4,
    Choices = 5,
    EndWait = 6,
    Chosen = 7,
    Confirmed = 8,
    Done = 9,
    Closing = 10,
    Closed = 12,
    Idle = 13,
};
}

inline constexpr i32 RevealAll = 0x7FFFFFFF;
inline constexpr i32 RevealStepPerFrame = 16; // about a millisecond count at 60 frames a second
inline constexpr i16 DimmedAlpha = 192;
inline constexpr int TypingSoundId = 5;

// The reveal clock of one frame: +16 unless it stands at a hold code or is already whole.
i32 StepRevealClock(i32 revealPos, bool atHoldCode);

// The typing sound: plays on the first frame and then every third while enabled.
struct TypingSound {
    i8 counter = 0;
    u8 enabled = 1;
    // True when the sound is to play this frame.
    bool Step();
    void Restart() {
        counter = 0;
        enabled = 1;
    }
};

// The active speaker rises to 255, the others fall to 192, 6 a frame.
i16 StepSpeakerAlpha(i16 alpha, bool activeSpeaker);

// Frames before a page advances by itself: (chars / rate + 0.5) x 60 with rate 8 for text
// languages 0, 5, 6 and 7 and 24 for the others; never below 120.
i32 AutoAdvanceFrames(i32 chars, int language);

inline constexpr int MessageVoicePages = 16;

// The voice of a page from the message's two 16-entry voice lists (the second while the voice
// setting is set); 0, no voice, for a page outside the lists.
i32 PageVoiceId(const i32* firstList, const i32* secondList, int page, bool secondSetting);

// The automatic advance of one input frame. It applies in auto-play, or with the auto-advance
// option while no history page is shown, and never while input is suppressed. With the voice
// option it waits for voice slot 1 to fall silent and for `voiceDelay`; the page and end waits
// also wait out `autoFrames`. Both counters are counted down here.
struct AutoAdvanceInput {
    bool autoPlay = false;
    bool autoOption = false;
    bool reviewing = false;
    bool suppressInput = false;
    bool voiceOption = false;
    bool voiceSilent = true;
    i32 state = 0;
};
bool StepAutoAdvance(const AutoAdvanceInput& in, i16& autoFrames, i16& voiceDelay);

// What the state rule reads and writes each frame.
struct MessageFlow {
    i32 state = MessageState::Idle;
    i32 page = 0;
    i32 pages = 1;
    i32 chars = 0;             // characters of the shown page
    bool pageEndAhead = false; // the reveal has not reached the page's end
    u8 settleFrames = 0;
    i8 choiceCursor = -1; // -1: the message has no choices
    i32 choiceResult = -1;
    u8 decided = 0;
    i32 choiceDelay = 0;
    u8 choicesBuilt = 0;
    bool openChoices = false; // out: the choice list is to be opened now
};

// The next display state. `mayOpenChoices`: the window holds the input (top of the modal
// stack or focused) and is not in transition; the list opens once the delay has run out.
void StepMessageState(MessageFlow& flow, bool mayOpenChoices);

} // namespace Kivo::Application
