#pragma once
// Writes the stage snapshot in the layout of any save tag, older ones included, for the tests
// and fuzz seeds of its reader: the old sortie block up to 0x81000071, the older stock forms,
// no upgrade data up to 0x81000022 and no order numbers before 0x81000097.
#include "kivo/application/save/StageSnapshot.h"
#include "writers/ArcBytes.h"

namespace kivo::tools {

Bytes WriteStageSnapshotAt(const Kivo::Application::StageSnapshot& snapshot, u32 version);

} // namespace kivo::tools
