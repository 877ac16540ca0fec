#pragma once
// Step-state helpers of the story's scene transitions.
#include "common/Types.h"

namespace Kivo::Application {

// Clears the step-state fields of the flag work (game flag 1173, bytes 1422, 1423 and 1427,
// the u16s at 1428 and 1432 and the 64 bytes at 1200) and notes that it did.
void ClearStepState();
extern u8 g_stepStateCleared;

// The chapter tier of the story position's chapter: 1-9 give {1, 2, 2, 3, 3, 3, 4, 5, 5},
// other chapters 0.
int ChapterTier();

// The six resource lists of the event data manager from the stage block of kind 1 and id
// `stepId`: each pointer of type 1-6 at its list's element count, the others null. A list
// that runs past its block is left out.
void SelectStepResources(int stepId);

} // namespace Kivo::Application
