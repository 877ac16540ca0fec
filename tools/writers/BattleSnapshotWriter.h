#pragma once
// Writes battle snapshots and the battle set-up section of a saved game, for the tests and the
// fuzz seeds of their readers.
#include "kivo/application/battle/BattleSnapshot.h"
#include "writers/ArcBytes.h"

namespace kivo::tools {

// The main record of `snapshot`.
Bytes WriteBattleSnapshot(const Kivo::Application::BattleSnapshot& snapshot);
Bytes WriteBattleSnapshotExtra(const Kivo::Application::BattleSnapshotExtra& extra);

// The set-up section as version `version` stores it around an already written main record.
struct SetupSectionFields {
    u32 firstField = 0;
    u8 secondField = 0;
    i8 level = 0;
    u32 clock = 0; // stored only above version 0x81000068
};
Bytes WriteBattleSetupSection(const Bytes& mainRecord, const SetupSectionFields& fields, u32 version);

} // namespace kivo::tools
