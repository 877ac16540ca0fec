#pragma once
// The game-progress record's reset for a new game and the rebuilding of its display order
// lists: the menus' sort orders, the owned item and spell lists, the ability and action
// display orders, the roster display order and the group lists.
#include "common/Types.h"
#include "kivo/application/math/QuickSort.h"

namespace Kivo::Application {

struct GAME_PROGRESS_RECORD;
struct ORDER_LISTS;

inline constexpr u8 ProgressListsBuilt = 0x4;
inline constexpr int ProgressSortOrderCount = 11;
inline constexpr u8 ProgressSortOrderLengths[ProgressSortOrderCount] = {10, 9, 9, 5, 3, 3, 3, 7, 9, 3, 7};
inline constexpr int AbilityDisplayCount = 800;
inline constexpr int ActionDisplayCount = 902;

// With `full` the whole record, then the lists; without it the lists only when they were never
// built since the last full reset.
void ResetProgressData(GAME_PROGRESS_RECORD& record, bool full);
void ResetProgressRecord(GAME_PROGRESS_RECORD& record);
void ResetItemOrderLists(ORDER_LISTS& block);

// Sort the non-zero ids at the front of a list of `ids` 16-bit ids (pairs and triples count
// each id) through the game's quicksort.
void SortIdList(u16* list, u32 ids, SortCompare compare);
void SortIdTriples(u16* list, u32 triples, SortCompare compare);

// The orders of the lists: abilities (ids 1000-1999; 1999 sorts last), the skill-link rows
// (ids without their top bit) and actions by their game-data sort fields, equal fields by
// number.
int CompareAbilityOrder(const void* a, const void* b);
int CompareTable13Order(const void* a, const void* b);
int CompareActionOrder(const void* a, const void* b);

// The army's roster services over the record's display order: a new roster slot takes the
// first empty display entry, a removed one leaves the order and the group lists.
void InstallProgressRosterServices();

} // namespace Kivo::Application
