#include "kivo/application/data/ProgressNotices.h"

#include <algorithm>

#include "kivo/application/save/GameImage.h"
#include "ks/util/LittleEndian.h"

using ks::util::loadLE32;
using ks::util::storeLE32;

namespace Kivo::Application {

namespace {

constexpr u32 NoticeBytes = 12;
static_assert(sizeof(GAME_PROGRESS_RECORD::table120) == NoticeLimit * NoticeBytes);

u32 SortKey(const NoticeEntry& n) {
    return n.kind * 5 + (n.kind == 1 ? n.first : 0);
}

void PutNotice(GAME_PROGRESS_RECORD& record, int i, const NoticeEntry& n) {
    u8* p = record.table120 + NoticeBytes * static_cast<u32>(i);
    storeLE32(p, n.kind);
    storeLE32(p + 4, n.first);
    storeLE32(p + 8, n.second);
}

} // namespace

bool NoticeListOrder(const NoticeEntry& a, const NoticeEntry& b) {
    return SortKey(a) < SortKey(b);
}

int NoticeCount(const GAME_PROGRESS_RECORD& record) {
    return std::min<int>(record.count, NoticeLimit);
}

NoticeEntry GetNotice(const GAME_PROGRESS_RECORD& record, int i) {
    if (i < 0 || i >= NoticeLimit) return {};
    const u8* p = record.table120 + NoticeBytes * static_cast<u32>(i);
    return {loadLE32(p), loadLE32(p + 4), loadLE32(p + 8)};
}

void RemoveNotice(GAME_PROGRESS_RECORD& record, int i) {
    const int n = NoticeCount(record);
    if (i < 0 || i >= n) return;
    for (int k = i; k + 1 < n; ++k)
        PutNotice(record, k, GetNotice(record, k + 1));
    PutNotice(record, n - 1, {});
    record.count = static_cast<u8>(n - 1);
}

int FindNotice(const GAME_PROGRESS_RECORD& record, const NoticeEntry& notice) {
    for (int i = 0; i < NoticeCount(record); ++i)
        if (GetNotice(record, i) == notice) return i;
    return -1;
}

bool AddNotice(GAME_PROGRESS_RECORD& record, u32 kind, u32 first, u32 second) {
    if (kind == 2 || kind == 3)
        for (int i = NoticeCount(record) - 1; i >= 0; --i) {
            const u32 k = GetNotice(record, i).kind;
            if (k == 2 || k == 3) RemoveNotice(record, i);
        }
    const NoticeEntry notice{kind, first, second};
    if (FindNotice(record, notice) >= 0) return false;
    const int n = NoticeCount(record);
    if (n >= NoticeLimit) return false;
    NoticeEntry list[NoticeLimit];
    for (int i = 0; i < n; ++i)
        list[i] = GetNotice(record, i);
    list[n] = notice;
    std::stable_sort(list, list + n + 1, NoticeListOrder);
    for (int i = 0; i <= n; ++i)
        PutNotice(record, i, list[i]);
    record.count = static_cast<u8>(n + 1);
    return true;
}

} // namespace Kivo::Application
