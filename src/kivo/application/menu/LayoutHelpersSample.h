#pragma once
// The list helpers sample over the title (--menu-sample list-helpers): a context menu whose
// fade-in is driven by its parameter animation's time, whose row buttons are selected in turn
// and whose scroll bar is put back home, with a unit cursor as its child window that follows
// a tracked world point, a broadcast to the menu's children and a platform request.

namespace Kivo::Application {

void OpenLayoutHelpersSample();
// Once a frame after the opening.
void StepLayoutHelpersSample();
void EndLayoutHelpersSample();

} // namespace Kivo::Application
