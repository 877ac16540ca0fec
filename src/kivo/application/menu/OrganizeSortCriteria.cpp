#include "kivo/application/menu/OrganizeSortCriteria.h"

#include <cstdint>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/save/ProgressReset.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"

namespace Kivo::Application {

u64 CatalogueValue(const ItemRecords* records, u16 id) {
    // A variant takes its base item's place; an id with no item-table row keeps its own.
    const i64 tableRow = ItemTableRowOf(ITEM_ID{id});
    const DataRow row = GetItemRecord(ITEM_ID{id}, records);
    return u64{tableRow > 0 ? static_cast<u32>(tableRow) : id} << 32 | (row.valid() ? row.U8(2) : 0u);
}

int CompareCatalogueOrder(const ItemRecords* records, u16 a, u16 b) {
    const u64 x = CatalogueValue(records, a), y = CatalogueValue(records, b);
    if (x == y) return 0;
    const auto clamp = [](i64 d) { return static_cast<int>(d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : d); };
    const i64 upper = static_cast<i64>(x >> 32) - static_cast<i64>(y >> 32);
    return clamp(upper != 0 ? upper : static_cast<i64>(x & 0xFFFFFFFFu) - static_cast<i64>(y & 0xFFFFFFFFu));
}

namespace {

u8 g_currentSortKind = 0;
// The kind of the id lists other screens sort by themselves, apart from the dialog's kind.
u8 g_idListSortKind = 0;

const UNIT_PARAM* UnitOf(const void* p) {
    return static_cast<const UnitListEntry*>(p)->unit;
}

// An entry without a unit compares as a zero value.
template <typename F> int ByUnit(const void* a, const void* b, F value) {
    const UNIT_PARAM* x = UnitOf(a);
    const UNIT_PARAM* y = UnitOf(b);
    return (x != nullptr ? value(*x) : 0) - (y != nullptr ? value(*y) : 0);
}

u16 Id(const void* p) {
    return *static_cast<const u16*>(p);
}

int CompareItemCatalogue(const void* a, const void* b) {
    const int byCatalogue = CompareCatalogueOrder(GetItemRecords(), Id(a), Id(b));
    return byCatalogue != 0 ? byCatalogue : int(Id(a)) - int(Id(b));
}
int CompareItemStock(const void* a, const void* b) {
    return int(GetStock(g_army.stock, Id(b))) - int(GetStock(g_army.stock, Id(a)));
}
template <u32 At> int CompareItemByte(const void* a, const void* b) {
    return int(GetItemRecord(ITEM_ID{Id(b)}).U8(At)) - int(GetItemRecord(ITEM_ID{Id(a)}).U8(At));
}

constexpr u32 RowTableWord = 27;
u16 RowField(u32 word, u32 row, u32 at) {
    return g_battleDataManager.Table(word).RowOrFirst(row).U16(at);
}
int CompareTable13Value(const void* a, const void* b) {
    return int(RowField(RowTableWord, Id(b) & 0x7FFF, 8)) - int(RowField(RowTableWord, Id(a) & 0x7FFF, 8));
}
// The value at +8 of an action row whose kind byte (+7) is one of the wanted kinds, else 0.
i32 ActionValue(u32 action, bool kind2) {
    const DataRow row = g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(action);
    const u8 k = row.U8(7);
    const bool wanted = kind2 ? k == 2 : (k == 3 || k == 4);
    return wanted ? row.I16(8) : 0;
}
int CompareActionValueKind2(const void* a, const void* b) {
    return ActionValue(Id(b), true) - ActionValue(Id(a), true);
}
int CompareActionValueKind34(const void* a, const void* b) {
    return ActionValue(Id(b), false) - ActionValue(Id(a), false);
}
i32 ItemActionValue(u16 id) {
    if (!IsItemCategory34(ITEM_ID{id})) return 0;
    const DataRow row = g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(GetItemTypeId(ITEM_ID{id}));
    return row.U8(7) == 2 ? row.U16(8) : 0;
}
int CompareItemActionValue(const void* a, const void* b) {
    return ItemActionValue(Id(b)) - ItemActionValue(Id(a));
}

constexpr SortCriterion UnitsA[] = {
    {6067, CompareUnitNumber, 0},   {6068, CompareUnitLevel, 1},    {6069, CompareUnitMaxHp, 1},
    {6070, CompareUnitMaxMp, 1},    {6072, CompareUnitEquipSum, 1}, {6277, CompareUnitClassOrder, 0},
    {6073, CompareUnitLevel, 0},    {6074, CompareUnitMaxHp, 0},    {6075, CompareUnitMaxMp, 0},
    {6077, CompareUnitEquipSum, 0},
};
constexpr SortCriterion UnitsB[] = {
    {6067, CompareUnitNumber, 0}, {6068, CompareUnitLevel, 1}, {6078, CompareUnitHp, 1},
    {6079, CompareUnitMp, 1},     {6081, CompareUnitMark, 0},  {6277, CompareUnitClassOrder, 0},
    {6073, CompareUnitLevel, 0},  {6082, CompareUnitHp, 0},    {6083, CompareUnitMp, 0},
};
constexpr SortCriterion Items[] = {
    {6007, CompareItemCatalogue, 0}, {6008, CompareItemStock, 0},    {6009, CompareItemByte<25>, 0},
    {6010, CompareItemByte<26>, 0},  {6011, CompareItemByte<7>, 0},  {6012, CompareItemStock, 1},
    {6013, CompareItemByte<25>, 1},  {6014, CompareItemByte<26>, 1}, {6015, CompareItemByte<7>, 1},
};
// The row and action orders are the progress reset's own orders of those lists.
constexpr SortCriterion Rows[] = {
    {6019, CompareTable13Order, 0}, {6017, CompareTable13Value, 0}, {6018, CompareTable13Value, 1}};
constexpr SortCriterion ActionsA[] = {
    {6019, CompareActionOrder, 0}, {6020, CompareActionValueKind2, 0}, {6022, CompareActionValueKind2, 1}};
constexpr SortCriterion ActionsB[] = {
    {6024, CompareActionOrder, 0}, {6025, CompareActionValueKind34, 0}, {6026, CompareActionValueKind34, 1}};
constexpr SortCriterion ConsumablesA[] = {
    {6007, CompareAbilityOrder, 0}, {6008, CompareItemStock, 0}, {6012, CompareItemStock, 1}};
constexpr SortCriterion ConsumablesB[] = {
    {6007, CompareAbilityOrder, 0}, {6008, CompareItemStock, 0},       {6020, CompareItemActionValue, 0},
    {6012, CompareItemStock, 1},    {6022, CompareItemActionValue, 1},
};

struct KindTable {
    const SortCriterion* table;
    u8 count;
    u8 offset; // of the kind's slice in the order bytes
};
constexpr KindTable Kinds[SortKindCount] = {
    {UnitsA, 10, 0},   {UnitsB, 9, 10},       {Items, 9, 19},        {Rows, 3, 39},
    {ActionsA, 3, 28}, {ActionsB, 3, 33},     {ConsumablesA, 3, 36}, {ConsumablesB, 5, 42},
    {Items, 9, 49},    {ConsumablesA, 3, 58}, {ConsumablesB, 5, 61},
};

void SortIds(u16* list, u32 count, SortCriterionCompare compare = CompareByCurrentSortKind) {
    if (count < 2) return;
    u16 temporary = 0;
    QuickSortWork work{};
    work.temporary = reinterpret_cast<u8*>(&temporary);
    QuickSort(work, list, sizeof(u16), count, compare);
}

int CompareByIdListKind(const void* a, const void* b) {
    return CompareBySortCriteria(g_idListSortKind, a, b);
}

void SortCounted(u16* list, u32 size) {
    u32 used = 0;
    for (u32 i = 0; i < size; ++i)
        used += list[i] != 0 ? 1 : 0;
    SortIds(list, used);
}

} // namespace

int CompareUnitNumber(const void* a, const void* b) {
    return int(static_cast<const UnitListEntry*>(a)->number) - int(static_cast<const UnitListEntry*>(b)->number);
}
int CompareUnitLevel(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(GetEffectiveLevel(u)); });
}
int CompareUnitMaxHp(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(u.derived[0]); });
}
int CompareUnitMaxMp(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(u.derived[1]); });
}
int CompareUnitHp(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(u.pool0); });
}
int CompareUnitMp(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(u.pool1); });
}
int CompareUnitEquipSum(const void* a, const void* b) {
    return ByUnit(a, b, [](const UNIT_PARAM& u) { return int(CalcUnitEquipSum(u)); });
}
int CompareUnitClassOrder(const void* a, const void* b) {
    const UNIT_PARAM* x = UnitOf(a);
    const UNIT_PARAM* y = UnitOf(b);
    const u8 cx = x != nullptr ? x->classId : 0, cy = y != nullptr ? y->classId : 0;
    return CompareClassOrder(&cx, &cy);
}
int CompareUnitMark(const void* a, const void* b) {
    return int(static_cast<i8>(static_cast<const UnitListEntry*>(a)->mark)) -
           int(static_cast<i8>(static_cast<const UnitListEntry*>(b)->mark));
}

const SortCriterion* GetSortCriteriaTable(int kind, int* count) {
    const bool known = kind >= 0 && kind < SortKindCount;
    if (count != nullptr) *count = known ? Kinds[kind].count : 0;
    return known ? Kinds[kind].table : nullptr;
}

u8* GetSortCriteriaOrder(ORDER_LISTS& block, int kind, int* count) {
    if (kind < 0 || kind >= SortKindCount) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    if (count != nullptr) *count = Kinds[kind].count;
    return block.head + Kinds[kind].offset;
}

void MoveSortCriterion(ORDER_LISTS& block, int kind, int from, int to) {
    int n = 0;
    u8* order = GetSortCriteriaOrder(block, kind, &n);
    if (order == nullptr || from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    const u8 moved = order[from];
    if (from < to)
        for (int i = from; i < to; ++i)
            order[i] = order[i + 1];
    else
        for (int i = from; i > to; --i)
            order[i] = order[i - 1];
    order[to] = moved;
}

int CompareBySortCriteria(const ORDER_LISTS& block, int kind, const void* a, const void* b) {
    int n = 0;
    const SortCriterion* table = GetSortCriteriaTable(kind, &n);
    if (table == nullptr) return 0;
    const u8* order = block.head + Kinds[kind].offset;
    for (int i = 0; i < n; ++i) {
        if (order[i] >= n) continue; // a saved number past the kind's criteria
        const SortCriterion& c = table[order[i]];
        if (c.compare == nullptr) continue;
        const int r = c.reverse != 0 ? c.compare(b, a) : c.compare(a, b);
        if (r != 0) return r;
    }
    return 0;
}

int CompareBySortCriteria(int kind, const void* a, const void* b) {
    return CompareBySortCriteria(GetProgressRecord().work.orders, kind, a, b);
}

int CompareByCurrentSortKind(const void* a, const void* b) {
    return CompareBySortCriteria(g_currentSortKind, a, b);
}

void SetCurrentSortKind(int kind) {
    g_currentSortKind = static_cast<u8>(kind);
}

int GetCurrentSortKind() {
    return g_currentSortKind;
}

void SortOwnedItemList(int which) {
    ORDER_LISTS& o = GetProgressRecord().work.orders;
    if (which == 1)
        SortCounted(o.list2, ORDER_LISTS::List2Size);
    else
        SortCounted(o.list1, ORDER_LISTS::List1Size);
}

void SortCategory34List() {
    SortCounted(GetProgressRecord().work.orders.list3, ORDER_LISTS::List3Size);
}

void SortIdListByKind(u16* ids, int count, int kind) {
    g_idListSortKind = static_cast<u8>(kind);
    if (ids == nullptr || count < 2) return;
    SortIds(ids, static_cast<u32>(count), CompareByIdListKind);
}

void SortRowOrderList() {
    SortIds(GetProgressRecord().work.orders.list4, AbilityDisplayCount);
}

void SortOrganizeOrderTable(int kind) {
    ORDER_LISTS& o = GetProgressRecord().work.orders;
    switch (kind) {
    case 2:
    case 6:
        SetCurrentSortKind(kind);
        SortOwnedItemList(kind == 6 ? 1 : 0);
        break;
    case 3:
        SetCurrentSortKind(kind);
        SortIds(o.list4, ORDER_LISTS::List4Searched);
        break;
    case 4:
    case 5:
        SetCurrentSortKind(kind);
        SortIds(o.list5, ORDER_LISTS::List5Searched);
        break;
    default:
        break;
    }
}

} // namespace Kivo::Application
