#pragma once
// The battle set-up section of a saved game: a reserved word, the set-up's main record, a
// reserved block whose size depends on the format version, then the set-up state's own fields
// and the clock word.
#include "common/Types.h"

namespace Kivo::Application {

struct SaveReadCursor;

// What the section restores beside the main record.
struct BattleSetupState {
    u32 firstField = 0;
    u8 secondField = 0;
    i32 level = 0;
    u32 clock = 0;
};

namespace SetupSectionVersion {
constexpr u32 StoredClock = 0x81000068; // above: the clock word is stored
constexpr u32 MidReserve = 0x81000097;  // the reserved block's size changes around this one
} // namespace SetupSectionVersion

constexpr u32 SetupSectionTailSize = 1018;

// The reserved block after the main record for version `version`.
u32 SetupSectionReservedSize(u32 version);

// Reads the main record of the set-up (the caller's reader, which leaves its record as it was
// when it fails) and advances the stream past it.
using SetupMainRecordReader = bool (*)(void* record, u32 version, SaveReadCursor& in);
// The calendar clock's low 32 bits (seconds), for versions that did not store the clock.
using SetupClock = u32 (*)();
u32 HostSetupClock();

// Advances `in` past the whole section. `state` changes only when the whole section is there;
// a short or damaged section fails the cursor with its reason.
bool ReadBattleSetupSection(BattleSetupState& state, void* mainRecord, SetupMainRecordReader readMain, u32 version,
                            SaveReadCursor& in, SetupClock clock = HostSetupClock);

} // namespace Kivo::Application
