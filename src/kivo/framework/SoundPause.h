#pragma once
// Nested pause requests on groups of sounds: the four banks of the common sound file, the banks
// loaded at run time (by their category mask) and the two streams. The requests are carried out
// by the per-frame sound step; a group resumes after as many releases as it had requests.
#include "common/Types.h"

namespace Kivo::Framework {

struct PauseRecord {
    i32 state = 0; // 0 running, 1 pause requested, 2 paused, 3 resume requested
    i32 count = 0;
    u16 bankSlot = 0xFFFF;
};

enum PauseRecordState : i32 {
    PauseRunning = 0,
    PauseRequested = 1,
    PausePaused = 2,
    PauseResumeRequested = 3,
};

// Mask bits 0x2, 0x4, 0x8 and 0x10 select the banks in slots 1, 2, 3 and 6; a loaded bank is
// selected by any bit of its category mask; 0x80 and 0x100 select stream 0 and stream 1.
void RequestSoundPause(u32 mask);
void ReleaseSoundPause(u32 mask);
// Drops one request of the record (called with the pause semaphore held).
void ReleasePauseRecord(PauseRecord* record);
// The pause step of the frame's sound update.
void UpdateSoundPause();
// The pause records, for the sound manager's set-up and the run-time banks.
void ResetSoundPauseRecords();
void SetLoadedBankPauseRecord(int entry, i32 slot);
const PauseRecord* GetPauseRecord(u32 bit, int entry = -1);

} // namespace Kivo::Framework
