#pragma once
// `--menu-sample picture-panel`: the encyclopedia's shared data made and loaded as the world map
// does, then group 1 of picture panel 0 shown over the title, until a page shows the panels.

namespace Kivo::Application::HadrelReport {

// Once a frame with the menus up.
void StepPicturePanelSample();
// Releases the shared data the sample made.
void EndPicturePanelSample();

} // namespace Kivo::Application::HadrelReport
