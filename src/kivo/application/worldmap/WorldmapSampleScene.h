#pragma once
// The area map over the title (--menu-sample worldmap-area): the party is put into area 0
// (its area variable set to variant 1) and the world-map manager opens, loads the world and
// the area's pack and sets the area up as it does in the game; the scene is drawn once more
// over the title's layouts.

namespace Kivo::Application {

class WorldmapObjectManager;

// Once a frame; false once the run has failed (a log line says why).
bool StepWorldmapAreaSample(WorldmapObjectManager& manager);

} // namespace Kivo::Application
