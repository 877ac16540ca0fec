#pragma once
// What a unit announces: pop-up messages to the battle HUD's pop-up window, the hit-point and
// magic-point changes that post them, and the unit's sound cues.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuWindow;
}

namespace Kivo::Application {

class UNIT;
struct UnitNoticeRing;

// The payload of pop-up message 28.
struct HudPopupMessage {
    void* object = nullptr;
    u32 kind = 0; // 1 a value, 2 hit points gained, 5 magic spent, 6 magic gained, 30 status ended
    u32 value = 0;
    u32 anchor = 0;
    u32 priority = 0;
    u32 finishingMoveId = 0;
    f32 position[4] = {0, 0, 0, 1}; // world position of a pop-up without an object
};
constexpr u32 HudPopupMessageId = 28;
// The battle HUD registers its pop-up window here (null: none, and pop-ups go nowhere).
void SetHudPopupWindow(Kivo::Framework::MenuWindow* window);
// Sends message 28 with the payload's address in its first parameter.
void PostHudPopupMessage(void* object, u32 kind, u32 value, u32 anchor = 0, u32 priority = 0, u32 finishingMoveId = 0);
// The same for a pop-up at a world position rather than over an object.
void PostHudPopupAtPosition(const f32 position[4], u32 kind, u32 value, u32 anchor = 0, u32 priority = 0,
                            u32 finishingMoveId = 0);
// Pushes {value, slot}; false (and nothing stored) when the ring is full.
bool PushUnitNotice(UnitNoticeRing& ring, u8 slot, u32 value);

// A value that belongs to a unit, as the rules hand it on.
struct UnitValueRef {
    UNIT* unit = nullptr;
    u32 value = 0;
};
// In mode 1: a kind-1 pop-up with the value over the unit.
void AnnounceValue(const UnitValueRef& ref, u32 mode);
// In mode 1: {the unit's slot, the value} onto the unit's notice ring.
void PushUnitNoticeFor(const UnitValueRef& ref, u32 mode);

// Adds min(amount, maximum - current) hit points (nothing while the unit is down) and answers
// what was added; `source` becomes the last attacker; with `announce` a kind-2 pop-up.
i32 ChangeHitPoints(UNIT& unit, i32 amount, bool announce, const UNIT* source);
i32 SpendMagicPoints(UNIT& unit, i32 amount, bool announce);
i32 GainMagicPoints(UNIT& unit, i32 amount, bool announce);

// Sound cues, none while the unit is silent: sound `id`, and the splash of a unit on a
// sinking cell.
void PlayUnitCue(const UNIT& unit, int id);
void PlayUnitSplash(const UNIT& unit);
// The sound ids (0: none) of the footsteps (a small class, class byte 85 of 1, has its own)
// and of the landing at the end of a move: none for a hovering unit, nor on a cell its movement
// type cannot enter while its crossing kind can (light bodies, body kind 1, land their own way).
int UnitStepASound(const UNIT& unit);
int UnitStepBSound(const UNIT& unit);
int UnitLandingSound(const UNIT& unit);
// The move performance's sound requests: 1 step A, 2 step B, 3 the splash, 4 the landing.
void PlayUnitMoveSound(const UNIT& unit, int request);

// Voice `cue` of the unit's voice kind (parameter byte 72): nothing while the unit is silent;
// kinds 81-88 play their fixed sounds; any other kind goes to the battle's voice player.
void PlayUnitVoice(const UNIT& unit, u32 cue);
// The same for the unit's second voice kind (parameter byte 41), cue 0, with its own fixed
// sounds; the voice player is told it is the second form.
void PlayUnitVoiceB(const UNIT& unit);
// The battle's voice player picks among the voice table's entries of a kind and cue. It comes
// with the battle's voice table; until it is installed those voices are not played.
using UnitVoicePlayer = void (*)(const UNIT& unit, u8 voiceKind, u32 cue, bool secondForm);
void SetUnitVoicePlayer(UnitVoicePlayer player);

// One entry of a battle voice table: the voice value it belongs to, its cue number and its
// sound per voice language (0 or negative: none in that language).
struct UnitVoiceEntry {
    u8 voice = 0;
    u8 cue = 0;
    i32 sound[2] = {};
};
// The entries a voice player picks from, and the entry each voice value played last (-1:
// none yet).
struct UnitVoiceTable {
    const UnitVoiceEntry* entries = nullptr;
    u32 count = 0;
    i16 lastPlayed[256];
    UnitVoiceTable() {
        for (i16& l : lastPlayed)
            l = -1;
    }
};
// Among the entries of `voice` with cue `cue` and a sound in `language`, other than the one
// played last for that voice, one chosen by a draw of `random`
// (value mod count); remembered as the last. -1 when none qualifies (nothing is drawn then).
int PickUnitVoiceEntry(UnitVoiceTable& table, u8 voice, u32 cue, int language, u32* random);
// The battle's voice table; empty until a battle's voice data fills it.
extern UnitVoiceTable g_battleVoiceTable;
// The voice player the battle set-up installs: picks from the battle's voice table with the
// battle manager's generator and plays the entry's sound for the voice setting.
void PlayBattleVoice(const UNIT& unit, u8 voice, u32 cue, bool secondForm);
// The step and landing sounds and the voice player, installed when the battle state is built.
void InstallUnitCuePlayers();
// The voice option's language byte of the system options: 0 the first voice set, else the
// second.
u8 GetVoiceSetting();

} // namespace Kivo::Application
