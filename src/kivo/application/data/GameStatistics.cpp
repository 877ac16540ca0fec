#include "kivo/application/data/GameStatistics.h"

namespace Kivo::Application {

void GameStatistics::Count(int which) {
    if (which < 0 || which >= GameStatisticsCounterCount) {
        return;
    }
    if (counters[which] != 0xFFFFFFFFu) {
        ++counters[which];
    }
}

GameStatistics& GetGameStatistics() {
    static GameStatistics statistics;
    return statistics;
}

void CountFortuneRingRewind() {
    GameStatistics& s = GetGameStatistics();
    s.fortuneRingUsed = 1;
    s.Count(RewindCounter);
}

} // namespace Kivo::Application
