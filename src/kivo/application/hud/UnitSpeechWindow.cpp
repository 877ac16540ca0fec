#include "kivo/application/hud/UnitSpeechWindow.h"

#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MessageWindowVariants.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 ClosedPhase = 3;
constexpr u32 BattleSpeechMode = 2;
constexpr i16 DefeatLineFrames = 150; // the line closes by itself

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

// A unit's defeat line: base row 59 of the battle's line rows (a speaking class: 41, or 50 for a
// unit whose unit row has byte 3 set), 3 or 6 further for grades 2 and 3, and one of three by
// the battle's draw.
i32 DefeatLineRow(UNIT& unit) {
    const DataRow cls = g_battleDataManager.classTable().RowOrFirst(unit.param.classId);
    i32 row = 59;
    if (cls.U8(85) == 1) row = g_battleDataManager.UnitRow(GetUnitId(unit.param)).U8(3) == 0 ? 41 : 50;
    const u32 grade = (unit.param.flags >> 3) & 3;
    if (grade == 2) row += 3;
    if (grade == 3) row += 6;
    u32* random = unit.battle != nullptr ? &unit.battle->random : nullptr;
    return row + static_cast<i32>((random != nullptr ? BattleRandom(random) : 0) % 3);
}

bool OpenDefeatLine(UNIT& unit) {
    const i32 row = DefeatLineRow(unit);
    const char* text = BattleMessageText(row);
    if (text == nullptr || text[0] == '\0') {
        nn::diag::LogVerbose(1, "kivo: unit %u has no defeat line in battle message row %d", unit.slot, row);
        return false;
    }
    Speaker* free = nullptr;
    for (Speaker& s : g_speakers) {
        if (s.window != nullptr && !StillOpen(s.window)) s = Speaker{};
        if (free == nullptr && s.window == nullptr) free = &s;
    }
    if (free == nullptr || SpeakerOf(unit) != nullptr) return false;
    BattleMessageWindow* w = OpenUnitSpeechWindow(unit, text, 0, BattleSpeechMode, DefeatLineFrames, false);
    if (w == nullptr) return false;
    *free = Speaker{&unit, w};
    nn::diag::LogVerbose(0, "kivo: unit %u speaks its defeat line (battle message row %d): \"%s\"", unit.slot, row,
                         text);
    return true;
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

void CloseSpeakerWindows() {
    for (Speaker& s : g_speakers) {
        if (s.window != nullptr && StillOpen(s.window)) ReleaseUnitSpeechWindow(s.window);
        s = Speaker{};
    }
}

void InstallReactionSpeechWindows() {
    SetReactionSpeechWindow(ReactionSpeechWindow{&OpenReactionSpeech, &ReactionSpeechClosed, &ReleaseReactionSpeech});
}

void InstallDefeatLineWindow() {
    SetDefeatLineWindow(DefeatLineWindow{&OpenDefeatLine, &ReactionSpeechClosed, &ReleaseReactionSpeech});
}

} // namespace Kivo::Application
