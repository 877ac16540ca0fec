#pragma once
// The weighted random voice line: a group of rows of the sound object's voice cue table, each
// with a cue and a weight for either voice setting, one of them picked by weight.
#include "common/Types.h"

namespace Kivo::Application {

struct VoiceCueRow {
    // Non-zero opens a group of that kind; 0 continues the group above.
    u8 kind = 0;
    u16 cue[2] = {};
    u16 weight[2] = {};
};

struct VoiceCueTable {
    const VoiceCueRow* rows = nullptr;
    u32 count = 0;
    // The sound object's own random state, advanced once for each pick.
    u32 randomState = 0;
};

// The sound object's table: empty (nothing plays) until RefreshVoiceCueTable finds the sound
// parameter file loaded.
inline VoiceCueTable g_voiceCueTable;

// Takes the rows of the voice cue table from the sound manager's first parameter file (its first
// table, 10-byte rows) once it has loaded; rows that do not lie inside the file are left out.
void RefreshVoiceCueTable();

inline constexpr int VoiceCueGroupCapacity = 8;

// Picks from the first group of `kind` with the cues and weights of `voiceSetting` (0 or 1) and
// hands the cue to `play`; the cue played, or -1 (kind 0, no such group, weights all 0).
int PlayRandomVoiceCue(int kind, VoiceCueTable& table, int voiceSetting, void (*play)(int cue));
// The same over the sound object's table and the player's voice setting, on stream channel 1.
void PlayRandomVoiceCue(int kind);

} // namespace Kivo::Application
