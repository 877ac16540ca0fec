#pragma once
// A unit's spoken line in battle: a battle message window beside the unit, which closes by
// itself after its display time (0: when the player is done). Action lines and reaction lines
// open them; the opener waits for the closed state and releases the window.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;
class BattleMessageWindow;

// Null when no message slot is free or there is no text. `mode` is the caller's window kind
// (the battle flow always asks for 2); the layout itself follows the unit's side. A battle line
// lets the music give way while it is spoken.
BattleMessageWindow* OpenUnitSpeechWindow(const UNIT& unit, const char* text, u16 voiceId, u32 mode, i16 frames,
                                          bool battleLine);
// A window that is gone counts as closed.
bool IsUnitSpeechWindowClosed(const BattleMessageWindow* window);
void ReleaseUnitSpeechWindow(BattleMessageWindow*& window);
// The game-state clear: every window a speaking unit still holds is closed and every speaker
// forgotten.
void CloseSpeakerWindows();

// Gives the units' reactions their speech windows (kept per speaking unit).
void InstallReactionSpeechWindows();
// The window a unit speaks its defeat line in: a line of the battle's line rows chosen by its
// class, unit row and grade with one draw of the battle's state; it closes by itself.
void InstallDefeatLineWindow();

} // namespace Kivo::Application
