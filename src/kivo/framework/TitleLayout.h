#pragma once
// The title screen's layout: read from the content once the layout engine is up and kept as a
// registered layout instance until the game ends.
namespace Ov::Graphics::ksGraphics {
class KestoGraphicsManager;
}

namespace Kivo::Framework {

// False when the archive is missing, no layout instance could be made or every slot is taken.
bool OpenTitleLayout();
void CloseTitleLayout();
// One frame of the open title layout: its instance steps and its batch maker joins the frame's
// render list. Nothing while no title layout is open.
void StepTitleLayout(Ov::Graphics::ksGraphics::KestoGraphicsManager* graphics);

} // namespace Kivo::Framework
