#include "kivo/application/hud/UnitSpeechWindow.h"

#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClosedPhase = 3;
constexpr u32 BattleSpeechMode = 2;

// One speaking unit per message slot at most.
struct Speaker {
    const UNIT* unit = nullptr;
    BattleMessageWindow* window = nullptr;
};
Speaker g_speakers[MessageWindowSlotCount];

Speaker* SpeakerOf(const UNIT& unit) {
    for (Speaker& s : g_speakers)
        if (s.unit == &unit && s.window != nullptr) return &s;
    return nullptr;
}

// A window destroyed by someone else (a scene change clears the slots) is forgotten.
bool StillOpen(const BattleMessageWindow* window) {
    for (const MessageWindow* w : g_messageWindowSlots)
        if (w != nullptr && w == window) return true;
    return false;
}

bool OpenReactionSpeech(UNIT& unit, const char* text) {
    // The count message of kind 16 needs the battle's message table text, which is not held here.
    if (text == nullptr) return false;
    Speaker* free = nullptr;
    for (Speaker& s : g_speakers) {
        if (s.window != nullptr && !StillOpen(s.window)) s = Speaker{};
        if (free == nullptr && s.window == nullptr) free = &s;
    }
    if (free == nullptr || SpeakerOf(unit) != nullptr) return false;
    BattleMessageWindow* w = OpenUnitSpeechWindow(unit, text, 0, BattleSpeechMode, 0, false);
    if (w == nullptr) return false;
    *free = Speaker{&unit, w};
    return true;
}

bool ReactionSpeechClosed(UNIT& unit) {
    const Speaker* s = SpeakerOf(unit);
    return s == nullptr || !StillOpen(s->window) || IsUnitSpeechWindowClosed(s->window);
}

void ReleaseReactionSpeech(UNIT& unit) {
    Speaker* s = SpeakerOf(unit);
    if (s == nullptr) return;
    if (StillOpen(s->window)) ReleaseUnitSpeechWindow(s->window);
    *s = Speaker{};
}

} // namespace

BattleMessageWindow* OpenUnitSpeechWindow(const UNIT& unit, const char* text, u16 voiceId, u32 mode, i16 frames,
                                          bool battleLine) {
    if (text == nullptr || text[0] == '\0') return nullptr;
    const BattleCommentRecord record{&unit, text, frames, static_cast<i16>(voiceId), static_cast<u8>(battleLine)};
    BattleMessageWindow* w = CreateBattleMessageWindow(&record);
    if (w == nullptr) {
        nn::diag::LogVerbose(1, "kivo: unit %u has no free message slot to speak in", unit.slot);
        return nullptr;
    }
    w->ShowComment();
    nn::diag::LogVerbose(1, "kivo: unit %u speaks (window kind %u, %d frames%s)", unit.slot, mode, frames,
                         battleLine ? ", a battle line" : "");
    return w;
}

bool IsUnitSpeechWindowClosed(const BattleMessageWindow* window) {
    return window == nullptr || static_cast<u32>(window->phase) == ClosedPhase;
}

void ReleaseUnitSpeechWindow(BattleMessageWindow*& window) {
    DestroyMessageWindow(window);
    window = nullptr;
}

void InstallReactionSpeechWindows() {
    SetReactionSpeechWindow(ReactionSpeechWindow{&OpenReactionSpeech, &ReactionSpeechClosed, &ReleaseReactionSpeech});
}

} // namespace Kivo::Application
