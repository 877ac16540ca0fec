#pragma once
// The sample army of the organize, sortie and shop samples: the title data's template hero
// joins the army, a few copies of each sample item and ability are stocked and some funds come
// and go, then the army is logged with its item rows in acquisition order.
namespace Kivo::Application {

// Fills the army once; false when the title data or its hero template is missing (the army is
// still logged).
bool RunArmySample();

} // namespace Kivo::Application
