#pragma once
// The organize lists' sort criteria. Each sort kind (0-10) has a fixed table of criteria; the
// player arranges all of a kind's criteria into a priority order, which the progress record
// keeps (one slice of the order bytes per kind), and a list of that kind sorts by the first
// criterion, ties by the second, and so on.
#include "common/Types.h"

namespace Kivo::Application {

struct ORDER_LISTS;
struct ItemRecords;

// The catalogue value of an id: its item-table row (its own number without one) above, its
// record's category byte (+2) below.
u64 CatalogueValue(const ItemRecords* records, u16 id);
// 0 for equal catalogue values, else the difference of the upper halves or, when those tie, of
// the lower halves, clamped to the 32-bit range.
int CompareCatalogueOrder(const ItemRecords* records, u16 a, u16 b);

using SortCriterionCompare = int (*)(const void* a, const void* b);

struct SortCriterion {
    i32 label = 0;                          // menu text of its name
    SortCriterionCompare compare = nullptr; // negative: a goes first
    u8 reverse = 0;                         // non-zero: compare(b, a)
};

constexpr int SortKindCount = 11;
constexpr int SortOrderBytes = 68;

// The criterion table of a kind and its count; null (count 0) for a kind above 10.
const SortCriterion* GetSortCriteriaTable(int kind, int* count = nullptr);
// The kind's slice of the stored order bytes; null and count 0 for a kind above 10.
u8* GetSortCriteriaOrder(ORDER_LISTS& block, int kind, int* count);
// Moves the byte at `from` of the kind's slice to `to`, shifting the bytes between by one;
// positions outside the slice change nothing.
void MoveSortCriterion(ORDER_LISTS& block, int kind, int from, int to);

// The comparison a kind's stored order defines over `block`: its criteria in order, the first
// that does not tie answers. Saved criterion numbers at or past the kind's count are skipped.
int CompareBySortCriteria(const ORDER_LISTS& block, int kind, const void* a, const void* b);
// The same over the progress record's order bytes.
int CompareBySortCriteria(int kind, const void* a, const void* b);
// The comparison of the current sort kind: what the sort operations hand to the quicksort.
int CompareByCurrentSortKind(const void* a, const void* b);
void SetCurrentSortKind(int kind);
int GetCurrentSortKind();

// The sorts the owning screens apply once the sort dialog has closed: the used entries at the
// front of the owned lists (1 the consumable list, any other value the non-consumable list),
// the category-34 list and the whole row order list, under the current kind.
void SortOwnedItemList(int which);
void SortCategory34List();
void SortRowOrderList();
// The current sort kind becomes `kind` and its list of the order block is sorted under it: 2 the
// stock list, 3 the row order list, 4 and 5 the action list, 6 the consumable list; other kinds
// sort nothing.
void SortOrganizeOrderTable(int kind);
// Sorts `count` ids in place by the stored order of `kind`, which becomes the id lists' kind
// (not the dialog's current kind); the shops sort their stock lists with it.
void SortIdListByKind(u16* ids, int count, int kind);

// The unit comparisons of the unit-list entries (kinds 0 and 1).
int CompareUnitNumber(const void* a, const void* b);
int CompareUnitLevel(const void* a, const void* b);
int CompareUnitMaxHp(const void* a, const void* b);
int CompareUnitMaxMp(const void* a, const void* b);
int CompareUnitHp(const void* a, const void* b);
int CompareUnitMp(const void* a, const void* b);
int CompareUnitEquipSum(const void* a, const void* b);
int CompareUnitClassOrder(const void* a, const void* b);
int CompareUnitMark(const void* a, const void* b);

} // namespace Kivo::Application
