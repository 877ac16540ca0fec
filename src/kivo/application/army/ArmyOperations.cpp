#include "kivo/application/army/ArmyOperations.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/NameConverters.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"
#include "ov/util/TextEncoding.h"

namespace Kivo::Application {

namespace {

constexpr u32 SpecialItem = 535;
constexpr u32 OrderNumbers = 105;
constexpr u32 RewardTableWord = 69;
constexpr u16 LeaderUnitId = 1;
constexpr i64 RandomStatBaseRow = 130;
constexpr i64 RandomStatSpreadRow = 131;

u32 SaturatingAdd(u32 a, u64 b) {
    const u64 sum = static_cast<u64>(a) + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(sum);
}

// The count an id keeps in the stock, null for ids without one (761-999 would land on the
// ability counts).
u16* CountOf(ARMY& army, u32 id) {
    if (id <= ItemTableLastId) return &army.stock.itemCount[id];
    if (id >= 1000 && id < 2000) return &army.stock.spellCount[id - 1000];
    return nullptr;
}

bool SellAt(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id, i32 count, u32 (*value)(ITEM_ID)) {
    if (count < 0 || static_cast<u32>(count) > SellableCount(army, id)) return false;
    for (i32 i = 0; i < count; ++i) {
        RemoveOneItem(army, id);
        // Values above 32 bits are never asked for: AddFunds takes a signed delta, and the cap
        // is far below it.
        AddFunds(army, progress, static_cast<i32>(std::min<u32>(value(id), 0x7FFFFFFFu)));
    }
    return true;
}

} // namespace

u32 AddFunds(ARMY& army, GAME_PROGRESS& progress, i32 delta) {
    const i64 before = std::min(army.money, ArmyMoneyCap);
    const i64 after = std::clamp<i64>(before + static_cast<i64>(delta), 0, ArmyMoneyCap);
    army.money = static_cast<u32>(after);
    if (after > before)
        progress.lifetimeMoney = SaturatingAdd(progress.lifetimeMoney, static_cast<u64>(after - before));
    if (after < before) progress.fundsSpent = SaturatingAdd(progress.fundsSpent, static_cast<u64>(before - after));
    return army.money;
}

u32 GetItemValue(ITEM_ID id) {
    const DataRow row = GetItemRecord(id);
    if (IsAbilityId(id)) return static_cast<u32>(row.U16(8)) * row.U8(52) / 100u;
    return static_cast<u32>(row.U16(100)) * row.U8(146) / 100u;
}

u32 SellableCount(const ARMY& army, ITEM_ID id) {
    const u32 owned = GetStock(army.stock, id);
    const u32 worn = GetEquippedCount(g_equippedStock, id);
    return owned > worn ? owned - worn : 0;
}

bool SellItems(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id, i32 count) {
    return SellAt(army, progress, id, count, GetItemValue);
}

bool SellItemsAtSecondRate(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id, i32 count) {
    return SellAt(army, progress, id, count, GetItemMoneyValue);
}

bool HasItem(const ARMY& army, u32 id) {
    return HasStock(army.stock, id);
}

u16 ItemCountCap(u32 id) {
    return id == 0 ? StockCapNormal : StockCap(static_cast<ITEM_ID>(id));
}

i32 StoreItemCount(ARMY& army, u32 id, i32 n) {
    u16* count = CountOf(army, id);
    if (count == nullptr) return 0;
    const i32 cap = ItemCountCap(id);
    const i32 stored = std::clamp(n, 0, cap);
    *count = static_cast<u16>(stored);
    return n > cap ? n - cap : 0;
}

void SetItemCount(ARMY& army, u32 id, i32 n) {
    const bool had = HasItem(army, id);
    StoreItemCount(army, id, n);
    const bool has = HasItem(army, id);
    if (has && !had) AddOwnedId(ObtainedIdLists(), static_cast<ITEM_ID>(id));
    if (had && !has) RemoveOwnedId(ObtainedIdLists(), static_cast<ITEM_ID>(id));
    g_gameProgress.dirty = 1;
}

void RemoveOneItem(ARMY& army, u32 id) {
    id &= 0xFFFF;
    if (id == 0) return;
    g_gameProgress.dirty = 1;
    RemoveStockItem(army.stock, id);
    if (!HasItem(army, id)) RemoveOwnedId(ObtainedIdLists(), static_cast<ITEM_ID>(id));
}

i32 GrantSpecialItem(ARMY& army) {
    const i32 overflow = StoreItemCount(army, SpecialItem, 1);
    AddOwnedId(ObtainedIdLists(), SpecialItem);
    g_gameProgress.dirty = 1;
    return overflow;
}

u32 CountIdInEquipment(const u16 equipment[7], u32 id) {
    u32 n = 0;
    for (u32 k = 0; k < 7; ++k)
        n += equipment[k] == id ? 1 : 0;
    return n;
}

u32 CountEquippedArms(const ARMY& army, u32 id) {
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& slot : army.roster)
        if (slot.inUse) n += CountIdInEquipment(slot.param.equipment.itemIds, id);
    return n;
}

u32 CountCarriedItem(const UNIT_PARAM& unit, u32 id, bool includeMissing) {
    if (id == 0) return 0;
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k)
        if (unit.linkedIds[k] == id && (unit.linkedIdFlags[k] == 0 || includeMissing)) ++n;
    return n;
}

u32 CountMissingCarriedItem(const UNIT_PARAM& unit, u32 id) {
    if (id == 0) return 0;
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k)
        if (unit.linkedIds[k] == id && unit.linkedIdFlags[k] != 0) ++n;
    return n;
}

u32 CountMissingCarried(const ARMY& army, u32 id) {
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& slot : army.roster)
        if (slot.inUse) n += CountMissingCarriedItem(slot.param, id);
    return n;
}

bool IsCarriedOverStock(const ARMY& army, u32 id) {
    const u32 carried = CountEquipped(army, id, true);
    if (id / 1000 > 3) return carried > 0;
    return GetStock(army.stock, id) < carried;
}

void RemoveCarriedItem(ARMY& army, u32 id) {
    if (id == 0) return;
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (!slot.inUse) continue;
        UNIT_PARAM& p = slot.param;
        for (u32 k = 0; k < 4; ++k)
            if (p.linkedIds[k] == id && p.linkedIdFlags[k] == 0) {
                p.linkedIds[k] = 0;
                p.linkedIdBytes[k] = 0;
                return;
            }
    }
}

void ClearCarriedMissing(UNIT_PARAM& unit, int n) {
    if (n >= 0 && n < 4) unit.linkedIdFlags[n] = 0;
}

void AddCappedStock(ArmyStock& block, u16 id) {
    if (id == 0) return;
    if (id >= 2000 && id < 4000) {
        AddStockItem(block, id);
        return;
    }
    // Ids 761-999 and from 4000 have no count.
    if (id / 1000 > 3 || (id > ItemTableLastId && id < 1000)) return;
    u16* count = id >= 1000 ? &block.spellCount[id - 1000] : &block.itemCount[id];
    if (*count < ItemCountCap(id)) ++*count;
}

void AddStockOfKind(EquippedStock& record, u16 id) {
    AddCappedStock(record.blocks[IsAbilityId(id) ? 1 : 0], id);
}

void CountOthersEquipment(const ARMY& army, ArmyStock& counts, int exceptSlot) {
    for (u32 s = 0; s < ArmyRosterSlots; ++s) {
        if (!army.roster[s].inUse || static_cast<int>(s) == exceptSlot) continue;
        for (u16 id : army.roster[s].param.equipment.itemIds)
            AddCappedStock(counts, id);
    }
}

int CompareClassOrder(const void* a, const void* b) {
    const DataTable classes = g_battleDataManager.classTable();
    return static_cast<int>(classes.RowOrFirst(*static_cast<const u8*>(a)).U8(168)) -
           static_cast<int>(classes.RowOrFirst(*static_cast<const u8*>(b)).U8(168));
}

void ReleaseSurplusEquipment(ARMY& army, u32 id) {
    if (id == 0) return;
    const u32 owned = GetStock(army.stock, id);
    u32 equipped = CountEquippedArms(army, id);
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (equipped <= owned) break;
        if (!slot.inUse) continue;
        bool lost = false;
        for (int n = 0; n < 7 && equipped > owned; ++n)
            if (slot.param.equipment.itemIds[n] == id) {
                SetEquipSlot(slot.param, n, 0); // recomputes the equipment set
                --equipped;
                lost = true;
            }
        if (lost) RecalcUnitParam(slot.param);
    }
}

void AddRosterOrderEntry(GAME_PROGRESS_WORK& order, GAME_PROGRESS& progress, int slot, const UNIT_PARAM& unit) {
    if (slot >= 0 && slot < static_cast<int>(ArmyRosterSlots) && FindRosterOrderEntry(order, slot) == nullptr) {
        ROSTER_ORDER_ENTRY* entry = nullptr;
        for (ROSTER_ORDER_ENTRY& e : order.rosterOrder)
            if (e.slot < 0 || e.slot >= static_cast<int>(ArmyRosterSlots)) {
                entry = &e;
                break;
            }
        if (entry != nullptr) {
            bool taken[OrderNumbers + 1] = {};
            for (const ROSTER_ORDER_ENTRY& e : order.rosterOrder)
                if (&e != entry && e.slot >= 0 && e.slot < static_cast<int>(ArmyRosterSlots) && e.value >= 1 &&
                    e.value <= OrderNumbers)
                    taken[e.value] = true;
            entry->slot = static_cast<i8>(slot);
            for (u32 number = 1; number <= OrderNumbers; ++number)
                if (!taken[number]) {
                    entry->value = static_cast<u8>(number);
                    break;
                }
            order.changed = 1;
        }
    }
    // The unit's class becomes available with its look (second-block units aside).
    if ((unit.flags & UnitFlagSecondBlock) == 0 && unit.classId < ClassRecords)
        ApplySlotDefinition(GetProgressRecord().entries[unit.classId], unit.classId, unit.unitId,
                            GetUnitTableRow(unit.unitId).U8(3) != 0);
    progress.dirty = 1;
}

const ROSTER_ORDER_ENTRY* FindRosterOrderEntry(const GAME_PROGRESS_WORK& order, int slot) {
    if (slot < 0 || slot >= static_cast<int>(ArmyRosterSlots)) return nullptr;
    for (const ROSTER_ORDER_ENTRY& e : order.rosterOrder)
        if (e.slot == slot) return &e;
    return nullptr;
}

void CopyInventory(ARMY_INVENTORY& dst, const ARMY& src) {
    dst.stock = src.stock;
    std::memcpy(dst.customSlots, src.customSlots, sizeof dst.customSlots);
    std::memcpy(dst.customTail, src.customTail, sizeof dst.customTail);
}

void RestoreInventory(ARMY& army, const ARMY_INVENTORY& snapshot) {
    OWNED_ID_BITS before, after;
    CollectOwnedIds(army, before);
    army.stock = snapshot.stock;
    std::memcpy(army.customSlots, snapshot.customSlots, sizeof army.customSlots);
    std::memcpy(army.customTail, snapshot.customTail, sizeof army.customTail);
    CollectOwnedIds(army, after);
    UpdateOwnedIdLists(ObtainedIdLists(), before, after);
    g_gameProgress.dirty = 1;
}

void BuildSortieRecord(SORTIE_RECORD& record, const ARMY& army, const i8 slots[SortieUnits],
                       const u8 orders[SortieUnits], u8 limit) {
    static_assert(std::is_trivially_copyable_v<SORTIE_RECORD>);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.unionName = army.firstName;
    for (u32 i = 0; i < SortieUnits; ++i) {
        const i8 s = slots[i];
        // A saved slot past the roster, or one not in use, sends nobody.
        if (s < 0 || s >= static_cast<int>(ArmyRosterSlots) || !army.roster[s].inUse) continue;
        SORTIE_UNIT& u = record.units[i];
        u.inUse = 1;
        std::memcpy(u.name, &army.roster[s].name, sizeof u.name);
        u.param = army.roster[s].param;
        u.rosterSlot = s;
        u.order = orders[i];
        ResetCopyMarker(u.param);
    }
    CopyInventory(record.inventory, army);
    record.funds = army.money;
    record.limit = limit;
    for (u32 i = 0; i < SortieUnits; ++i) {
        SORTIE_UNIT& u = record.units[i];
        if (!u.inUse) continue;
        u.param.side = 1;
        u.param.origin = 1;
        u.param.nameId = static_cast<u16>(i);
    }
}

STORED_NAME GetMemberNameData(const ARMY& army, u32 slot) {
    STORED_NAME name{};
    if (slot >= ArmyRosterSlots || army.roster[slot].inUse == 0) return name;
    if (GetUnitId(army.roster[slot].param) != LeaderUnitId) return army.roster[slot].name;
    if (g_systemSaveData != nullptr) {
        // The saved text need not end inside its field.
        char text[SystemSaveData::NameSize + 1] = {};
        std::memcpy(text, g_systemSaveData->playerName, SystemSaveData::NameSize);
        std::memcpy(name.text, text, Ov::Utf8CutLength(text, LeaderNameBytes));
    }
    name.defaultNameId = LeaderUnitId;
    name.languageTag = static_cast<u8>(GetLanguage() + 1);
    return name;
}

const ARMY_NAME_SHORT& SetUnionName(ARMY& army, const char* text) {
    std::memset(&army.firstName, 0, sizeof army.firstName);
    if (text != nullptr) {
        army.firstName.languageTag = static_cast<u8>(GetLanguage() + 1);
        std::memcpy(army.firstName.text, text, strnlen(text, sizeof army.firstName.text));
    }
    return army.firstName;
}

const ARMY_NAME_SHORT& CopyUnionName(ARMY& army, const ARMY_NAME_SHORT& record) {
    if (&record != &army.firstName) std::memcpy(&army.firstName, &record, sizeof army.firstName);
    return army.firstName;
}

ARMY_NAME_SHORT GetNameRecord(const ARMY_NAME_SHORT& record) {
    if (record.languageTag == 0 || record.languageTag == GetLanguage() + 1) return record;
    ARMY_NAME_SHORT shown{};
    shown.defaultNameId = record.defaultNameId;
    if (const char* text = UnionNames().ToName(record.defaultNameId))
        std::memcpy(shown.text, text, strnlen(text, sizeof shown.text));
    return shown;
}

bool ExchangePoints(ARMY& army, ExchangeResult& out, u32& total, u8 grade) {
    total = 0;
    out = ExchangeResult{};
    const DataTable rewards = g_battleDataManager.Table(RewardTableWord);
    DataRow row{};
    for (i32 r = 0; rewards.RowsInside() && r < rewards.Count(); ++r) {
        const DataRow candidate = rewards.Row(r);
        if (candidate.U16(0) > grade) break;
        row = candidate;
    }
    if (!row.valid()) return false;
    const i32 cost = row.I32(4);
    // A row that costs nothing would hand out copies forever.
    if (cost <= 0) return false;
    out.id = row.U16(2);
    if (cost > army.pointPool) return false;
    u64 sum = 0;
    while (cost <= army.pointPool) {
        sum += army.AddItem(out.id);
        army.pointPool -= cost;
        ++out.count;
    }
    total = static_cast<u32>(std::min<u64>(sum, 0xFFFFFFFFu));
    return true;
}

u16 AcquireItemMoney(ARMY& army, ITEM_ID id) {
    return static_cast<u16>(std::min<u32>(army.AddItem(id), 0xFFFFu));
}

ARMY_UNIT_SLOT* AddMemberFromTemplate(ARMY& army, const u8* unitTemplate, u32* random) {
    if (unitTemplate == nullptr) return nullptr;
    UNIT_PARAM param{};
    MakeUnitParam(param, unitTemplate, nullptr, nullptr, random);
    for (u32 k = 0; k < 4; ++k)
        if (param.linkedIds[k] != 0) param.linkedIdBytes[k] = 100;
    return AddMember(army, param, nullptr, AddMemberTakeEquipment);
}

void RecoverAfterBattle(ARMY& army) {
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (slot.inUse == 0) continue;
        RecalcUnitParam(slot.param);
        ClearMemberBattleState(slot.param);
    }
}

void ReviveLeader(ARMY& army) {
    ARMY_UNIT_SLOT* leader = FindMember(army, LeaderUnitId);
    if (leader == nullptr || leader->param.templateMarker != 0) return;
    leader->param.templateMarker = 1;
    leader->param.pool0 = leader->param.derived[0];
}

u32 AwardUnitPoints(ARMY& army, u8* records, const u32 points[ArmyRosterSlots], u32 level) {
    if (points == nullptr) return 0;
    u64 sum = 0;
    for (u32 i = 0; i < ArmyRosterSlots; ++i) {
        if (points[i] == 0 || army.roster[i].inUse == 0) continue;
        void* report = records != nullptr ? records + static_cast<u64>(i) * LevelUpReportBytes : nullptr;
        sum += AddUnitPoints(army.roster[i], report, points[i], level, &g_gameProgress);
    }
    return static_cast<u32>(std::min<u64>(sum, 0xFFFFFFFFu));
}

void RerollUnitRandomStat(UNIT_PARAM& unit, u32& randomState) {
    const i32 base = g_battleDataManager.Constant(RandomStatBaseRow);
    const i32 half = g_battleDataManager.Constant(RandomStatSpreadRow) / 2;
    const i32 v = DrawNormalBonus(half, &randomState);
    unit.stat10 = static_cast<u8>((static_cast<u32>(base) + static_cast<u32>(v)) & 0xFFu);
}

void RerollRandomStats(ARMY& army, u32& randomState) {
    for (ARMY_UNIT_SLOT& slot : army.roster)
        if (slot.inUse != 0) RerollUnitRandomStat(slot.param, randomState);
}

void LogArmySummary(const ARMY& army, const char* when) {
    for (const ROSTER_ORDER_ENTRY& e : GetProgressRecord().work.rosterOrder) {
        if (e.slot < 0 || e.slot >= static_cast<int>(ArmyRosterSlots) || !army.roster[e.slot].inUse) continue;
        const UNIT_PARAM& p = army.roster[e.slot].param;
        nn::diag::LogVerbose(1, "kivo: army %s: number %u is roster slot %d (unit %u, class %u, level %u)", when,
                             e.value, e.slot, GetUnitId(p), p.classId, p.level);
    }
    nn::diag::LogVerbose(1, "kivo: army %s: funds %u (gained %u, spent %u)", when, army.money,
                         g_gameProgress.lifetimeMoney, g_gameProgress.fundsSpent);
    struct Range {
        const char* name;
        u32 first, last;
    };
    static constexpr Range Ranges[] = {{"items", 1, ItemTableLastId},
                                       {"abilities", 1000, 1999},
                                       {"custom items", 2000, 2087},
                                       {"records", 3000, 3999}};
    for (const Range& r : Ranges) {
        u32 ids = 0, copies = 0, worn = 0;
        for (u32 id = r.first; id <= r.last; ++id) {
            const u32 n = GetStock(army.stock, id);
            ids += n != 0 ? 1 : 0;
            copies += n;
            worn += GetEquippedCount(g_equippedStock, id);
        }
        nn::diag::LogVerbose(1, "kivo: army %s: %s: %u ids, %u copies, %u equipped", when, r.name, ids, copies, worn);
    }
    const ORDER_LISTS& lists = ObtainedIdLists();
    auto used = [](const u16* list, u32 n) {
        u32 k = 0;
        while (k < n && list[k] != 0)
            ++k;
        return k;
    };
    nn::diag::LogVerbose(1, "kivo: army %s: obtained ids %u, abilities %u, category 34 %u", when,
                         used(lists.list1, GeneralOwnedIds), used(lists.list2, AbilityOwnedIds),
                         used(lists.list3, Category34OwnedIds));
}

} // namespace Kivo::Application
