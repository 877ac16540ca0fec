#pragma once
// A debug driver for runs with --battle-end-driver until the battle's turns end battles on the
// sample content: once the battle's jobs have run a while it defeats the computer side's units
// and asks for the battle's own end check, which ends the battle with a victory.
namespace Kivo::Application {

// Off until the start-up turns it on; `lose` defeats the player's side instead, and the battle
// ends in a game over. `withdraw` puts the battle in mode 1 first (lives and items kept), in which
// a lost battle ends through the victory sequence with a result of a stage not cleared.
// `waitForRing` holds the defeat back until the fortune ring holds a moment after its first.
void SetBattleEndDriver(bool on, bool lose = false, bool withdraw = false, bool waitForRing = false);
void StepBattleEndDriver();

} // namespace Kivo::Application
