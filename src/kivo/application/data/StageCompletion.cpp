#include "kivo/application/data/StageCompletion.h"

#include <set>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataTable.h"

namespace Kivo::Application {

namespace {
constexpr u32 IdColumns = 184;
constexpr u32 FlagBytes = 224;
constexpr u64 AllFlags = CompletionFlag0 | CompletionFlag1 | CompletionFlag2;

bool BitSet(const u8* bits, u32 bitBytes, u32 i) {
    return bits != nullptr && (i >> 3) < bitBytes && ((bits[i >> 3] >> (i & 7)) & 1) != 0;
}
} // namespace

const u64 CompletionCategories[CompletionCategoryCount] = {
    0,
    0 | AllFlags,
    1 | CompletionFlag2,
    1 | CompletionFlag0,
    2 | CompletionFlag1,
    2 | CompletionFlag2,
    2 | CompletionFlag0,
    3 | AllFlags,
    4 | AllFlags,
    4 | AllFlags,
};

u64 CountStageIds(const DataTable& stages, const u8* bits, u32 bitBytes, u64 query) {
    const u32 column = static_cast<u32>(query & 0xFFFFFFFFu);
    if (column > 4 || !stages.RowsInside()) return 0;
    std::set<u16> all, met;
    const u32 count = static_cast<u32>(stages.Count());
    for (u32 i = 0; i < count; ++i) {
        const DataRow row = stages.Row(i);
        const u16 id = row.U16(IdColumns + 2 * column);
        if (id == 0) continue;
        bool flagged = false;
        for (u32 f = 0; f < 3; ++f)
            if ((query & (1ull << (32 + 8 * f))) != 0 && row.U8(FlagBytes + f) != 0) flagged = true;
        if (!flagged) continue;
        all.insert(id);
        if (BitSet(bits, bitBytes, i)) met.insert(id);
    }
    return (static_cast<u64>(all.size()) << 32) | static_cast<u64>(met.size());
}

u64 CountStageIds(const u8* bits, u32 bitBytes, u64 query) {
    return CountStageIds(g_battleDataManager.Table(GameDataWord::stageTable), bits, bitBytes, query);
}

u64 CountCompletionCategory(const u8* bits, u32 bitBytes, int category) {
    if (category <= 0 || category >= CompletionCategoryCount) return 0;
    return CountStageIds(bits, bitBytes, CompletionCategories[category]);
}

u64 CountCompletionTotal(const u8* bits, u32 bitBytes) {
    u32 met = 0, all = 0;
    for (int c = 1; c <= 8; ++c) {
        const u64 r = CountCompletionCategory(bits, bitBytes, c);
        met += static_cast<u32>(r);
        all += static_cast<u32>(r >> 32);
    }
    return (static_cast<u64>(all) << 32) | met;
}

} // namespace Kivo::Application
