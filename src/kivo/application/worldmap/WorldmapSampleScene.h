#pragma once
// The world-map scene on the sample content before the world-map manager runs it: the world
// pack loaded over the title, the objects made and the scene updated each frame; for an area
// run, area 0's pack loaded too and the area map entered. Driven by --menu-sample worldmap and
// worldmap-area; the world-map manager's own steps replace it.

namespace Kivo::Application {

class WorldmapObjectManager;

// Once a frame; false once the run has failed (a log line says why).
bool StepWorldmapSampleScene(WorldmapObjectManager& manager, bool area);
// The area set-up's share the sample needs: the pack's base points (its entry 0x6000) into the
// minimap table, the area's layers built and shown, the camera limits of the area.
bool SetUpSampleArea(WorldmapObjectManager& manager);

} // namespace Kivo::Application
