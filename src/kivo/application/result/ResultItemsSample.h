#pragma once
// The battle result's item windows over the title on prepared result records, as a battle
// leaves them: the drop item window with the spoils (a magic and an item), the result's item
// window with the magic, then the boost window with the item the experience pool turned into.

namespace Kivo::Application::BattleResult {

void OpenResultItemsSample();
// One frame: the shown window takes the frame's input; the next opens when it is done.
void StepResultItemsSample(int frame);
void EndResultItemsSample();

} // namespace Kivo::Application::BattleResult
