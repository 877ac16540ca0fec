// The battle statistics of a saved battle, read under any format version. The first byte picks
// the version (one either side of the change that added the last two fields).
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"

using namespace Kivo::Application;

namespace {

const u32 kVersions[] = {0, StatisticsFullTag - 1, StatisticsFullTag, GameImageVersions::Current, 0xFFFFFFFFu};

u64 Store(const BattleStatistics& stats, u8* out, u64 room) {
    SaveWriteStream w(out, room);
    SaveStatistics(w, stats);
    if (w.failed) std::abort();
    return GetSaveStreamSize(w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u32 version = kVersions[in.byte() % (sizeof kVersions / sizeof kVersions[0])];
    SaveReadCursor cursor(in.data, in.size);
    BattleStatistics stats;
    LoadStatistics(cursor, version, stats);
    if (cursor.failed) {
        if (cursor.error == nullptr) std::abort();
        return 0;
    }
    // An older record never carries the two late fields.
    if (version < StatisticsFullTag && (stats.side1State != 0 || stats.fullResults != 0)) std::abort();
    // Whatever was read writes back and reads back to the same bytes.
    u8 first[256];
    u8 second[256];
    const u64 n = Store(stats, first, sizeof first);
    SaveReadCursor back(first, n);
    BattleStatistics again;
    LoadStatistics(back, GameImageVersions::Current, again);
    if (back.failed || back.Remaining() != 0) std::abort();
    if (Store(again, second, sizeof second) != n || std::memcmp(first, second, n) != 0) std::abort();
    return 0;
}
