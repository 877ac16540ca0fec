#pragma once
// The game's per-display-frame housekeeping, run right after the file layer's update so that
// what the finished loads completed is picked up in the same frame.

namespace Kivo::Application {

// The map background's posted load step, the deferred release queue (entries run on their
// third frame) and the resident texture slots whose loads have finished.
void GameHousekeeping();

} // namespace Kivo::Application
