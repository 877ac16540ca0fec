#pragma once
// The command panel sample over the title (--menu-sample command-panel): a panel of three main
// commands, each with its row of icon cells (five, two and three; one of them disabled), opened
// with its lists. The script moves between the commands, hovers cells with the pointer (the
// name balloon and the help line follow) and chooses one.

namespace Kivo::Application {

void OpenCommandPanelSample();
// Once a frame after the opening; `frame` is the sample's frame.
void StepCommandPanelSample(int frame);
void EndCommandPanelSample();

} // namespace Kivo::Application
