#include "kivo/application/save/ProgressReset.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"

namespace Kivo::Application {

namespace {

constexpr u32 Table13Word = 27;
constexpr u32 Table13SortField = 82;
constexpr u32 ActionSortField = 136;
constexpr u32 AbilityWord = 15;
constexpr u32 AbilitySortField = 20;
constexpr u16 LastAbility = 1999;

// The 16-bit sort field of a game-data row; the row guard keeps a bad number on row 0.
u16 SortField(u32 word, i64 row, u32 at) {
    return g_battleDataManager.Table(word).RowOrFirst(row).U16(at);
}

int ByFieldThenNumber(u32 word, u32 at, u32 a, u32 b) {
    const u16 fa = SortField(word, a, at), fb = SortField(word, b, at);
    if (fa != fb) return fa < fb ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void Sort(u16* list, u32 count, SortCompare compare) {
    if (count == 0) return;
    u16 temporary = 0;
    QuickSortWork work{};
    work.temporary = reinterpret_cast<u8*>(&temporary);
    QuickSort(work, list, sizeof(u16), count, compare);
}

u32 NonZero(const u16* list, u32 ids) {
    u32 n = 0;
    for (u32 i = 0; i < ids; ++i)
        n += list[i] != 0 ? 1 : 0;
    return n;
}

} // namespace

int CompareAbilityOrder(const void* a, const void* b) {
    const u16 x = *static_cast<const u16*>(a), y = *static_cast<const u16*>(b);
    // 1999 sorts after every other id: answering "after" for both orders would leave the
    // result to where 1999 happened to stand.
    if (x == LastAbility || y == LastAbility) return x == y ? 0 : (x == LastAbility ? 1 : -1);
    const auto row = [](u16 id) -> u32 { return id >= 1000 && id <= 1999 ? id - 1000u : 0u; };
    return ByFieldThenNumber(AbilityWord, AbilitySortField, row(x), row(y));
}

int CompareTable13Order(const void* a, const void* b) {
    const u32 x = *static_cast<const u16*>(a) & 0x7FFF, y = *static_cast<const u16*>(b) & 0x7FFF;
    return ByFieldThenNumber(Table13Word, Table13SortField, x, y);
}

int CompareActionOrder(const void* a, const void* b) {
    return ByFieldThenNumber(GameDataWord::actionTable, ActionSortField, *static_cast<const u16*>(a), *static_cast<const u16*>(b));
}

void SortIdList(u16* list, u32 ids, SortCompare compare) {
    Sort(list, NonZero(list, ids), compare);
}

void SortIdTriples(u16* list, u32 triples, SortCompare compare) {
    Sort(list, NonZero(list, 3 * triples), compare);
}

void ResetItemOrderLists(ORDER_LISTS& block) {
    std::memset(block.list1, 0, sizeof block.list1);
    std::memset(block.list2, 0, sizeof block.list2);
    std::memset(block.list3, 0, sizeof block.list3);
    for (int i = 0; i < ORDER_LISTS::List4Size; ++i)
        block.list4[i] = i < AbilityDisplayCount ? static_cast<u16>(i) : 0;
    for (int i = 0; i < ORDER_LISTS::List5Size; ++i)
        block.list5[i] = i < ActionDisplayCount ? static_cast<u16>(i) : 0;
    // Right after the clear the owned lists are empty; the item list order of the menus
    // joins list A with the organize lists.
    SortIdList(block.list2, ORDER_LISTS::List2Size, CompareAbilityOrder);
    SortIdTriples(block.list3, ORDER_LISTS::List3Size / 3, CompareAbilityOrder);
    Sort(block.list4, AbilityDisplayCount, CompareTable13Order);
    Sort(block.list5, ActionDisplayCount, CompareActionOrder);
}

void ResetProgressRecord(GAME_PROGRESS_RECORD& r) {
    r.value64 = 0;
    for (PROGRESS_ENTRY& e : r.entries)
        e = {0, 0xFFFF};
    u8* order = r.work.orders.head;
    for (u8 length : ProgressSortOrderLengths)
        for (u8 k = 0; k < length; ++k)
            *order++ = k;
    // The game date starts at day 0.
    GAME_DATE date;
    date.dayCount = 0;
    date.Compute();
    r.valueA32 = date.dayCount;
    r.valueA16 = date.year;
    r.valueA8[0] = date.month;
    r.valueA8[1] = date.day;
    r.valueA16b = 0;
    std::memset(r.table512, 0, sizeof r.table512);
    std::memset(r.table68, 0, sizeof r.table68);
    std::memset(r.table2688, 0, sizeof r.table2688);
    std::memset(r.table7040, 0, sizeof r.table7040);
    for (int k = 0; k < GAME_PROGRESS_WORK::RosterOrderSize; ++k)
        r.work.rosterOrder[k] = {static_cast<u8>(k + 1), -1};
    r.work.secondOrderHead = 1;
    // The sortie order list is the army-side record's.
    for (int k = 0; k < 30; ++k) {
        g_gameProgress.sortieSlots[k][0] = static_cast<i8>(k + 1);
        g_gameProgress.sortieSlots[k][1] = -1;
    }
    r.work.formationSet = 0;
    for (auto& group : r.work.formations)
        for (FORMATION_CELL& c : group)
            c = {0, 0, -1, 0};
    r.valueB32 = 0;
    r.valueB16 = 0;
    std::memset(r.valueB8, 0, sizeof r.valueB8);
    r.valueB32b = 0;
    r.count = 0;
    std::memset(r.table120, 0, sizeof r.table120);
}

void ResetProgressData(GAME_PROGRESS_RECORD& record, bool full) {
    if (full) {
        ResetProgressRecord(record);
        record.work.listFlags = 0;
        ResetItemOrderLists(record.work.orders);
        return;
    }
    if ((record.work.listFlags & ProgressListsBuilt) != 0) return;
    ResetItemOrderLists(record.work.orders);
    record.work.listFlags |= ProgressListsBuilt;
}

void InstallProgressRosterServices() {
    ArmyServices services = GetArmyServices();
    services.addRosterSlot = [](GAME_PROGRESS& progress, u32 slot, const UNIT_PARAM& unit) {
        AddRosterOrderEntry(GetProgressRecord().work, progress, static_cast<int>(slot), unit);
    };
    services.removeRosterSlot = [](GAME_PROGRESS&, u32 slot) {
        GetProgressRecord().work.RemoveRosterEntry(static_cast<int>(slot));
    };
    SetArmyServices(services);
}

} // namespace Kivo::Application
