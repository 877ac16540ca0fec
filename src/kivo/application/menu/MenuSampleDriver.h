#pragma once
// Sample menu windows opened over the title for runs with --menu-sample KIND (message, command,
// confirm, save, load, parts-window), until the flows that open them run on the sample content: the window is
// opened once the menus are up, and what it shows is logged as it changes.

namespace Kivo::Application {

// The sample to open; empty (the default) leaves the driver off. Set at start-up.
void SetMenuSample(const char* kind);
// Once a frame after the game mode's update; nothing without a sample.
void StepMenuSampleDriver();
// Closes what the driver opened (at shutdown).
void EndMenuSampleDriver();

} // namespace Kivo::Application
