#pragma once
// The game's running statistics: lifetime counters the records screens read, and the marker
// that the fortune ring was ever used.
#include "common/Types.h"

namespace Kivo::Application {

constexpr int GameStatisticsCounterCount = 128;
constexpr int RewindCounter = 88;

struct GameStatistics {
    u8 fortuneRingUsed = 0;
    u32 counters[GameStatisticsCounterCount] = {};

    // Counter `which` plus one, held at its largest value; out-of-range counters are ignored.
    void Count(int which);
};

GameStatistics& GetGameStatistics();

// A rewind through the ring: the marker set and the rewind counter counted.
void CountFortuneRingRewind();

} // namespace Kivo::Application
