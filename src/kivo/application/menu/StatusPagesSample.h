#pragma once
// The debug start `--menu-sample status-pages`: the unit status panel's two pages without a
// battle. Panel 0 shows a sample foe with a forecast of two status icons and a number; panel 1
// shows an item lying on the map.
namespace Kivo::Application {

void OpenStatusPagesSample();
void StepStatusPagesSample(int frame);
void EndStatusPagesSample();

} // namespace Kivo::Application
