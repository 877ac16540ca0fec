#pragma once
// The game main and the game frame as the framework's game application drives them.
#include "common/Types.h"

namespace Kivo::Application {

// Creates the game's singletons; runs once on the "MainUpdate" fiber.
void GameMainInitialize(u16 width, u16 height);
// Releases what GameMainInitialize created.
void GameMainFinalize();
// One game frame; 1 ends the game's update loop.
int GameFrame();

// The suspension notice, once per change: the sound engine pauses or resumes ...
void SetGameSoundSuspended(bool suspended);
// ... and the movie controller records the moment.
void NoteSuspendTime(bool suspended);

// What the suspension notices last recorded.
struct SuspendRecord {
    u64 timeNanoseconds = 0;
    u8 suspended = 0;
    u8 soundSuspended = 0;
    u32 noticeCount = 0;
};
const SuspendRecord& GetSuspendRecord();

} // namespace Kivo::Application
