#include "kivo/application/data/CollectionCount.h"

#include "kivo/application/data/GameVariable.h"

namespace Kivo::Application {

namespace {

u64 Counts(u64 total, u64 obtained) {
    return total << 32 | (obtained & 0xFFFFFFFFu);
}

} // namespace

// The game data carries no collection tables yet, so there is nothing to count: every total is
// 0 and the pages show their no-data values.
u64 CountRecordCollection() {
    return 0;
}

u64 CountRecordCollectionKind(int) {
    return 0;
}

u64 CountItemCollection(int) {
    return 0;
}

std::span<const AchievementRow> AchievementTable() {
    return {};
}

u64 CountAchievements(std::span<const AchievementRow> rows, int group) {
    u64 existing = 0, achieved = 0;
    for (const AchievementRow& r : rows) {
        const bool set = GetVariable(GameFlagWorkStore(), r.flagRow) != 0;
        for (int i = 0; i < 8; ++i) {
            if ((group >= 0 && group < 8 && i != group) || r.members[i] == 0) continue;
            ++existing;
            if (set) ++achieved;
        }
    }
    return Counts(existing, achieved);
}

} // namespace Kivo::Application
