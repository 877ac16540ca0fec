#include "kivo/application/menu/MessageWindowRules.h"

namespace Kivo::Application {

namespace {
constexpr i16 FadeFrames = 10;
constexpr i16 FadeStep = (255 - DimmedAlpha) / FadeFrames;
} // namespace

i32 StepRevealClock(i32 revealPos, bool atHoldCode) {
    if (atHoldCode || revealPos >= RevealAll) return revealPos;
    if (revealPos > RevealAll - RevealStepPerFrame) return RevealAll;
    return revealPos + RevealStepPerFrame;
}

bool TypingSound::Step() {
    if (enabled == 0) {
        counter = 0;
        return false;
    }
    if (--counter < 0) {
        counter = 2;
        return true;
    }
    return false;
}

i16 StepSpeakerAlpha(i16 alpha, bool activeSpeaker) {
    if (activeSpeaker) {
        if (alpha < 255) alpha = static_cast<i16>(alpha + FadeStep > 255 ? 255 : alpha + FadeStep);
    } else if (alpha != DimmedAlpha) {
        alpha = static_cast<i16>(alpha - FadeStep < DimmedAlpha ? DimmedAlpha : alpha - FadeStep);
    }
    return alpha;
}

i32 AutoAdvanceFrames(i32 chars, int language) {
    const bool slow = language == 0 || language == 5 || language == 6 || language == 7;
    const f32 rate = slow ? 8.0f : 24.0f;
    const i32 frames = static_cast<i32>(static_cast<f32>(chars) / rate + 0.5f) * 60;
    return frames < 121 ? 120 : frames;
}

i32 PageVoiceId(const i32* firstList, const i32* secondList, int page, bool secondSetting) {
    if (page < 0 || page >= MessageVoicePages) return 0;
    const i32* list = secondSetting ? secondList : firstList;
    return list != nullptr ? list[page] : 0;
}

bool StepAutoAdvance(const AutoAdvanceInput& in, i16& autoFrames, i16& voiceDelay) {
    using namespace MessageState;
    if (in.suppressInput || !(in.autoPlay || (in.autoOption && !in.reviewing))) return false;
    const bool waits = in.state == PageWait || in.state == EndWait;
    if (in.voiceOption) {
        if (in.voiceSilent && voiceDelay > 0) --voiceDelay;
        if (waits && autoFrames > 0) --autoFrames;
        if (in.state <= Typing || in.state == Choices || !in.voiceSilent) return false;
        return autoFrames <= 0 && voiceDelay <= 0;
    }
    if (in.state < PageWait || in.state == Choices) return false;
    if (waits) {
        if (autoFrames > 0) --autoFrames;
        return autoFrames < 1;
    }
    return true;
}

void StepMessageState(MessageFlow& f, bool mayOpenChoices) {
    using namespace MessageState;
    f.openChoices = false;
    const bool finished = f.state >= Done;
    if (f.chars == 0) {
        if (f.state == Chosen || f.state == Confirmed)
            f.state = Done;
        else if (!finished)
            f.state = f.decided != 0 ? Confirmed : EndWait;
    } else if (f.pageEndAhead) {
        f.state = Typing;
    } else if (f.settleFrames != 0) {
        f.state = Settling;
    } else if (f.choiceCursor < 0) {
        if (f.page < f.pages - 1)
            f.state = PageWait;
        else if (f.state == Chosen || f.state == Confirmed)
            f.state = Done;
        else if (!finished)
            f.state = f.decided != 0 ? Confirmed : EndWait;
    } else if (f.state == Chosen) {
        f.state = Done;
    } else if (f.choiceResult == -1 && f.state != Choices) {
        f.state = Choices;
        f.choiceDelay = 6;
    } else if (f.state == Choices) {
        if (f.decided != 0) {
            f.state = Chosen;
        } else if (mayOpenChoices && f.choiceDelay < 1 && f.choicesBuilt == 0) {
            f.openChoices = true;
        }
    } else if (f.state == EndWait && f.decided != 0) {
        f.state = Confirmed;
    }
    if (f.choiceDelay > 0) --f.choiceDelay;
    f.decided = 0;
}

} // namespace Kivo::Application
