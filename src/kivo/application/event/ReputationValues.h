#pragma once
// The player's standing with the story's groups: signed bytes kept within 0-100, entry i for
// group i (entry 0 stands for no group). The flag scripts change and compare them; the
// encyclopedia's reputation page reads groups 1-7.
#include "common/Types.h"

namespace Kivo::Application {

constexpr int ReputationCount = 8;

// The game's array: the resident one (no battle record carries one of its own).
i8* ReputationValues();
// Group i's value; 0 for group 0 and groups past the array.
int GetReputation(int group);
// Group i's value moved by `delta` and kept within 0-100; group 0 and groups past the array
// change nothing.
void AddReputation(int group, int delta);
// A new game's standing: every group at 0.
void ResetReputation();

} // namespace Kivo::Application
