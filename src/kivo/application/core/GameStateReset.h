#pragma once
// Puts the per-game state into its start form before a new or loaded game.

namespace Kivo::Application {

// Ends with the switch to chapter 1 and answers its result.
int ResetGameState();

} // namespace Kivo::Application
