#pragma once
// What the sortie list does with the battle's menus, over the sample battle until that list
// exists: the objective card as the start banner (mode 2) for the battle's objective row, and
// once it has closed the unit screen of mode 2 with its sound.

namespace Kivo::Application::BattleResult {

void OpenSortieCallsSample(int frame);
// One frame: the unit screen opens once the banner is closed.
void StepSortieCallsSample(int frame);

} // namespace Kivo::Application::BattleResult
