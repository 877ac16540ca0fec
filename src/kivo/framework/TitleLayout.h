#pragma once
// The title screen's layout: read from the content once the layout engine is up and kept as a
// registered layout instance until the game ends.
namespace Kivo::Framework {

// False when the archive is missing, no layout instance could be made or every slot is taken.
bool OpenTitleLayout();
void CloseTitleLayout();

} // namespace Kivo::Framework
