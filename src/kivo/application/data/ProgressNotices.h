#pragma once
// The progress record's notice list: up to ten {kind, first, second} triples that the menus
// announce, kept sorted by kind x 5 + (first for kind 1).
#include "common/Types.h"

namespace Kivo::Application {

struct GAME_PROGRESS_RECORD;

struct NoticeEntry {
    u32 kind = 0;
    u32 first = 0;
    u32 second = 0;
    bool operator==(const NoticeEntry&) const = default;
};
constexpr int NoticeLimit = 10;

// The sort key order of two notices.
bool NoticeListOrder(const NoticeEntry& a, const NoticeEntry& b);
int NoticeCount(const GAME_PROGRESS_RECORD& record);
NoticeEntry GetNotice(const GAME_PROGRESS_RECORD& record, int i);
// Entry i out; the following move down and the last is cleared.
void RemoveNotice(GAME_PROGRESS_RECORD& record, int i);
int FindNotice(const GAME_PROGRESS_RECORD& record, const NoticeEntry& notice);
// Kinds 2 and 3 replace every notice of kind 2 or 3; an identical notice already listed, or a
// full list, adds nothing. True when the notice was added.
bool AddNotice(GAME_PROGRESS_RECORD& record, u32 kind, u32 first, u32 second);

} // namespace Kivo::Application
