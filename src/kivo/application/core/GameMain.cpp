#include "kivo/application/core/GameMain.h"

#include "nn/os/Tick.h"

namespace Kivo::Application {

namespace {

SuspendRecord g_suspendRecord;

} // namespace

// Filled in with the game main's creation steps.
void GameMainInitialize(u16, u16) {}

// Filled in with the game main's teardown.
void GameMainFinalize() {}

// Filled in with the game frame and its game modes.
int GameFrame() {
    return 0;
}

void SetGameSoundSuspended(bool suspended) {
    // The game sound layer takes the flag once it exists.
    g_suspendRecord.soundSuspended = suspended ? 1 : 0;
}

void NoteSuspendTime(bool suspended) {
    // The movie controller takes the moment once it exists.
    g_suspendRecord.timeNanoseconds =
        static_cast<u64>(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetNanoSeconds());
    g_suspendRecord.suspended = suspended ? 1 : 0;
    ++g_suspendRecord.noticeCount;
}

const SuspendRecord& GetSuspendRecord() {
    return g_suspendRecord;
}

} // namespace Kivo::Application
