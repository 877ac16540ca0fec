#include "kivo/application/data/CollectionCount.h"

#include <algorithm>
#include <iterator>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/save/SaveLoadOperations.h"

namespace Kivo::Application {

namespace {

u64 Counts(u64 total, u64 obtained) {
    return total << 32 | (obtained & 0xFFFFFFFFu);
}

} // namespace

u64 CountRecordCollectionKind(const DataTable& challenges, const u8* bits, u32 bitCount, int kind) {
    if (kind < 1 || kind > RecordKinds || !challenges.present()) return 0;
    const u32 column = ChallengeKindColumn + static_cast<u32>(kind - 1);
    if (challenges.Stride() <= static_cast<i32>(column) || !challenges.RowsInside()) return 0;
    // Values are bytes: a set of 256 flags per count is enough.
    bool seen[256] = {}, got[256] = {};
    u64 total = 0, obtained = 0;
    for (i64 id = 0; id < challenges.Count(); ++id) {
        const u8 v = challenges.Row(id).U8(column);
        if (v == 0) continue;
        if (!seen[v]) {
            seen[v] = true;
            ++total;
        }
        const bool earned = bits != nullptr && static_cast<u64>(id) < bitCount && (bits[id / 8] >> (id % 8) & 1) != 0;
        if (earned && !got[v]) {
            got[v] = true;
            ++obtained;
        }
    }
    return Counts(total, obtained);
}

u64 CountRecordCollection(const DataTable& challenges, const u8* bits, u32 bitCount) {
    u64 total = 0, obtained = 0;
    // The overlay's eight rows: kinds 1-7 and 9.
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 9}) {
        const u64 c = CountRecordCollectionKind(challenges, bits, bitCount, kind);
        total += CollectionTotal(c);
        obtained += CollectionObtained(c);
    }
    return Counts(total, obtained);
}

void ArmyObtainedBits(const ARMY& army, u8 (&bits)[ObtainedBitBytes]) {
    std::fill(std::begin(bits), std::end(bits), u8(0));
    // The army keeps every id it ever held in its packed known-id set; the collection reads a
    // set indexed by the id itself.
    OWNED_ID_BITS known;
    std::copy(std::begin(army.knownIds), std::end(army.knownIds), known.bytes);
    for (u32 id = 0; id <= LastCollectedId; ++id) {
        const int bit = OwnedIdBit(static_cast<ITEM_ID>(id));
        if (bit >= 0 && known.Test(static_cast<u32>(bit))) bits[id / 8] = u8(bits[id / 8] | 1u << (id % 8));
    }
    // A custom item in hand counts as its base item.
    MarkCustomItemBases(bits, army.stock.instanceOwned);
}

u64 CountItemCollection(int category) {
    u8 bits[ObtainedBitBytes];
    ArmyObtainedBits(g_army, bits);
    const CollectionCount c = CountCollection(bits, sizeof bits, category);
    return Counts(c.total, c.obtained);
}

std::vector<AchievementRow> AchievementTable() {
    std::vector<AchievementRow> rows;
    const DataTable t = g_systemData.AchievementTable();
    if (!t.present() || t.Stride() < 16 || !t.RowsInside()) return rows;
    rows.resize(static_cast<std::size_t>(std::max(t.Count(), 0)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DataRow r = t.Row(static_cast<i64>(i));
        for (int k = 0; k < 8; ++k)
            rows[i].members[k] = r.U8(4 + k);
        rows[i].flagRow = r.I32(12);
    }
    return rows;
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
