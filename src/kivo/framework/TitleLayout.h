#pragma once
// The title screen's layout: read from the content once the layout engine is up and kept as a
// registered layout instance while the title runs; the game lets it go when the title ends.
namespace Ov::Graphics::ksGraphics {
class KestoGraphicsManager;
}

namespace Kivo::Framework {

// False when the archive is missing, no layout instance could be made or every slot is taken.
bool OpenTitleLayout();
void CloseTitleLayout();
// One frame of the open title layout: its instance steps and its batch maker joins the frame's
// render list. Nothing while no title layout is open; a layout the title's end let go is read
// again first.
void StepTitleLayout(Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics);
// A frame without the title: after a few such frames (the last drawn ones are then done with it)
// the layout goes with its textures.
void ReleaseTitleLayoutWhenIdle();

} // namespace Kivo::Framework
