#include "kivo/application/army/ArmyStock.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/LinkedGroup.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

static_assert(offsetof(ARMY, customTail) == offsetof(ARMY, customSlots) + sizeof(ARMY::customSlots));
static_assert(offsetof(ItemRecords, reserved) == offsetof(ItemRecords, customSlots) + sizeof(ItemRecords::customSlots));

namespace {

constexpr u32 CustomCopyBytes = 7484;
static_assert(CustomCopyBytes <= sizeof(ARMY::customSlots) + sizeof(ARMY::customTail));
static_assert(CustomCopyBytes <= sizeof(ItemRecords::customSlots) + sizeof(ItemRecords::reserved));

constexpr u32 CustomRecordCount = 1000;
constexpr ITEM_ID FirstCustomBase = 610;
constexpr ITEM_ID LastCustomBase = 626;

CustomItemData g_customData;
i32 g_customSerial = 0;

bool TestBit(const u8* bytes, u32 bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}
void SetBit(u8* bytes, u32 bit) {
    bytes[bit >> 3] = static_cast<u8>(bytes[bit >> 3] | (1u << (bit & 7)));
}

u32 SaturatingAdd(u32 a, u32 b) {
    const u32 sum = a + b;
    return sum < a ? 0xFFFFFFFFu : sum;
}

// The stock count of an id below 2000: items 1-760 and abilities; every other id has none
// (ids 761-999 would land on the ability counts).
u16* StockCount(ARMY& army, ITEM_ID id) {
    if (id >= 1 && id <= ItemTableLastId) return &army.stock.itemCount[id];
    if (IsAbilityId(id)) return &army.stock.spellCount[id - 1000];
    return nullptr;
}

void MarkKnown(ARMY& army, ITEM_ID id) {
    const int bit = OwnedIdBit(id);
    if (bit < 0) return;
    SetBit(army.knownIds, static_cast<u32>(bit));
}

// Sells one of the id.
u32 Sell(ARMY& army, GAME_PROGRESS& progress, ITEM_ID id) {
    const u32 value = GetItemMoneyValue(id);
    AddFunds(army, progress, static_cast<i32>(std::min<u32>(value, 0x7FFFFFFFu)));
    return value;
}

} // namespace

void SetCustomItemData(const CustomItemData& data) {
    g_customData = data;
}

bool IsCustomWeaponBase(ITEM_ID id) {
    return g_customData.isCustomWeaponBase != nullptr && g_customData.isCustomWeaponBase(id);
}

i32 TakeCustomSerial() {
    return g_customSerial++;
}
void ResetCustomSerial() {
    g_customSerial = 0;
}

u16 StockCap(ITEM_ID id) {
    if (IsAbilityId(id)) return GetItemRecord(id).U8(12) != 0 ? StockCapUnique : StockCapNormal;
    const ITEM_ID row = id <= ItemTableLastId ? id : 0;
    return GetItemRecord(row).U8(80) != 0 ? StockCapUnique : StockCapNormal;
}

u32 ARMY::AddItem(ITEM_ID id) {
    if (id == 0 || (id > ItemTableLastId && id < 1000)) return 0; // no item has this id
    GAME_PROGRESS& progress = g_gameProgress;
    progress.dirty = 1;
    MarkKnown(*this, id);
    if (id < 2000) {
        u16* count = StockCount(*this, id);
        if (*count < StockCap(id)) {
            if ((*count)++ == 0) AddOwnedId(ObtainedIdLists(), id);
            return 0;
        }
    }
    return Sell(*this, progress, id);
}

u32 ARMY::SellCopies(ITEM_ID id, u32 copies) {
    if (copies == 0 || id == 0 || (id > ItemTableLastId && id < 1000)) return 0;
    GAME_PROGRESS& progress = g_gameProgress;
    progress.dirty = 1;
    MarkKnown(*this, id);
    const u64 value = static_cast<u64>(GetItemMoneyValue(id)) * copies;
    AddFunds(*this, progress, static_cast<i32>(std::min<u64>(value, 0x7FFFFFFFu)));
    return static_cast<u32>(std::min<u64>(value, 0xFFFFFFFFu));
}

u32 ARMY::PlaceCustomItem(ITEM_ID id, const void* data) {
    if (id == 0) return 0;
    if (g_customData.isCustomWeaponBase && g_customData.isCustomWeaponBase(id)) {
        SetVariable(GameFlagWorkStore(), CustomWeaponVariable, 1);
        if (data == nullptr) return 0;
        u32 n = 0;
        while (n < CustomRecordCount && TestBit(stock.secondBlockOwned, n))
            ++n;
        if (n == CustomRecordCount) return g_customData.recordFallbackId ? g_customData.recordFallbackId() : 0;
        SetBit(stock.secondBlockOwned, n);
        const i32 serial = TakeCustomSerial();
        if (g_customData.fillCustomRecord) g_customData.fillCustomRecord(*this, n, id, data, serial);
        return (3000u + n) | PlacedCustom;
    }
    if (id >= FirstCustomBase && id <= LastCustomBase) {
        const ITEM_ID custom = AllocateVariantId(stock.instanceOwned, sizeof stock.instanceOwned, id);
        if (custom == 0) return 0;
        const u32 slot = custom - 2000u;
        if (ItemRecords* records = GetItemRecords(); records != nullptr && slot < CustomItemSlots) {
            const DataRow base = GetItemRecord(static_cast<ITEM_ID>(FirstCustomBase + slot / 5));
            ITEM_RECORD& record = records->customRecords[slot];
            std::memset(record.bytes, 0, sizeof record.bytes);
            if (base.valid()) std::memcpy(record.bytes, base.data(), std::min<u64>(base.available(), ItemRecordSize));
        }
        TakeCustomSerial();
        return custom | PlacedCustom;
    }
    if (id >= FirstCustomBase && id < 1000) return 0;
    if (id >= 2000) return 0;
    u16* count = StockCount(*this, id);
    if (count == nullptr || *count >= StockCap(id)) return 0;
    return PlacedStock | ((*count)++ == 0 ? PlacedFirst : 0u);
}

u32 ARMY::AddItemChecked(ITEM_ID id, const void* data) {
    if (id == 0 || (id > ItemTableLastId && id < 1000)) return 0;
    GAME_PROGRESS& progress = g_gameProgress;
    progress.dirty = 1;
    MarkKnown(*this, id);
    const u32 code = PlaceCustomItem(id, data);
    if ((code & 0xFF0000u) == 0) return Sell(*this, progress, id) << 16;
    // A first stocked copy shares the custom code's bits but carries no id of its own.
    if (code > 0xFFFFFFu)
        AddOwnedId(ObtainedIdLists(), (code & 0xFFFFu) != 0 ? static_cast<ITEM_ID>(code & 0xFFFFu) : id);
    return code;
}

u32 CountVariantBits(const u8* bits, u32 bitBytes, u32 baseRow) {
    if (bits == nullptr || baseRow < FirstCustomBase) return 0;
    const u32 first = 5 * baseRow - 3050;
    u32 n = 0;
    for (u32 b = first; b < first + 5 && b / 8 < bitBytes; ++b)
        n += TestBit(bits, b) ? 1 : 0;
    return n;
}

u32 CountSortieMembers(const GAME_PROGRESS& progress) {
    u32 n = 0;
    for (const auto& slot : progress.sortieSlots)
        n += slot[1] >= 0 ? 1 : 0;
    return n;
}

bool AddToSortieIfAbsent(GAME_PROGRESS& progress, int rosterSlot) {
    if (rosterSlot < 0 || rosterSlot >= static_cast<int>(ArmyRosterSlots)) return false;
    for (const auto& slot : progress.sortieSlots)
        if (slot[1] == rosterSlot) return false;
    for (auto& slot : progress.sortieSlots)
        if (slot[1] < 0) {
            slot[1] = static_cast<i8>(rosterSlot);
            return true;
        }
    return false;
}

u32 ListResultUnits(const ARMY& army, ResultUnitRecord* out, const ResultUnitEntry* entries, u32 count) {
    if (out == nullptr || entries == nullptr) return 0;
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) {
        const ResultUnitEntry& e = entries[i];
        if (e.rosterSlot >= ArmyRosterSlots) continue;
        const ARMY_UNIT_SLOT& slot = army.roster[e.rosterSlot];
        u8 byte340 = 0;
        std::memcpy(&byte340, reinterpret_cast<const u8*>(&slot) + 340, 1);
        out[n++] = ResultUnitRecord{e.tag, e.rosterSlot, byte340, 0, static_cast<i32>(slot.points)};
    }
    return n;
}

void BuildCustomItemRecord(const CUSTOM_ITEM_SLOT& definition, ITEM_RECORD& record) {
    if (definition.inUse == 0) return;
    u8 d[sizeof(CUSTOM_ITEM_SLOT)];
    std::memcpy(d, &definition, sizeof d);
    u8* r = record.bytes;
    std::memcpy(r + 24, d + 64, 3);
    for (u32 i = 0; i < 10; ++i)
        r[27 + i] = std::min<u8>(d[67 + i], 127);
    r[39] = d[77];
    r[40] = d[78];
    r[44] = d[79];
    r[46] = d[80];
    r[47] = d[81];
    r[57] = d[82];
    r[58] = d[83];
}

void BuildCustomItemRecords(ItemRecords& records, const ARMY& army) {
    for (u32 i = 0; i < CustomItemSlots; ++i)
        BuildCustomItemRecord(army.customSlots[i], records.customRecords[i]);
    std::memcpy(reinterpret_cast<u8*>(&records.customSlots[0]), reinterpret_cast<const u8*>(&army.customSlots[0]),
                CustomCopyBytes);
}

int OutcomeVariable(int index) {
    if (index > 99) return index < 170 ? 1916 + index : 3526 + index;
    return 1702 + index;
}

void CommitBattleResults(ARMY& army, GAME_PROGRESS& progress, const BattleCommitRecord& battle, const i32 exp[30],
                         const BattleCommitServices& s) {
    // 1. Tallies.
    if (s.copyBattleTallies) s.copyBattleTallies(army);

    // 2. Obtained bits: the battle's items, its flagged abilities, the bases of custom items.
    for (u32 i = 0; battle.obtainedIds != nullptr && i < battle.obtainedCount; ++i)
        MarkKnown(army, battle.obtainedIds[i]);
    for (u32 i = 0; battle.abilityFlags != nullptr && i < CommitAbilityFlags; ++i)
        if (TestBit(battle.abilityFlags, i)) MarkKnown(army, static_cast<ITEM_ID>(1000 + i));
    for (u32 slot = 0; slot < CustomItemSlots && s.customSlotBase; ++slot)
        if (army.customSlots[slot].inUse) MarkKnown(army, s.customSlotBase(army, slot));

    // 3. Custom item records.
    if (ItemRecords* records = GetItemRecords()) BuildCustomItemRecords(*records, army);

    // 4. The battle units into the roster.
    for (u32 i = 0; i < BattleCommitUnits; ++i) {
        const BattleCommitUnit& unit = battle.units[i];
        if (!unit.inUse || unit.param == nullptr) continue;
        const int rosterSlot = unit.param->rosterIndex;
        if (rosterSlot < 0 || rosterSlot >= static_cast<int>(ArmyRosterSlots)) continue;
        ARMY_UNIT_SLOT& slot = army.roster[rosterSlot];
        if (!slot.inUse) continue;
        const bool stays = unit.state != 3 && unit.present;
        if (stays && s.writeBackBattleUnit) s.writeBackBattleUnit(unit, army);
        const u8 previousClass = slot.param.classId;
        slot.param = *unit.param;
        if (slot.param.classId != previousClass && s.classChanged) s.classChanged(slot);
        if (s.updateLearning) s.updateLearning(slot);
        if (!stays) {
            // What the leaving unit had in use is gone from the stock with it.
            LinkedGroup::ConsumeUsed(slot.param, army);
            ClearUnitSlot(army, rosterSlot);
            continue;
        }
        if ((unit.flags & 0x20) == 0 && exp != nullptr) {
            const i64 total = static_cast<i64>(slot.points) + exp[i];
            slot.points = static_cast<u32>(std::clamp<i64>(total, 0, BattleExperienceCap));
        }
    }

    // 5. Battle done.
    army.battleDone = 1;
    army.equipCheckPending = 1;
    army.battleStageId = battle.stageId;

    // 6. The outcome variable.
    if (battle.outcome != 0) {
        const int variable = OutcomeVariable(battle.outcome - 1);
        if (s.setVariable)
            s.setVariable(variable, 1);
        else
            SetVariable(GameFlagWorkStore(), variable, 1);
    }

    // 7. Statistics and lifetime counters.
    if (s.writeBattleStatistics) s.writeBattleStatistics(battle.statistics, progress);
    // The battle's money joins the army's funds; what the cap leaves out is not counted as gained.
    AddFunds(army, progress, static_cast<i32>(std::min<u64>(battle.money, 0x7FFFFFFFu)));
    progress.lifetimeCount = SaturatingAdd(progress.lifetimeCount, battle.otherCount);

    // 8. The roster after the battle.
    for (ARMY_UNIT_SLOT& slot : army.roster) {
        if (!slot.inUse) continue;
        if (s.removeDisallowedEquipment) s.removeDisallowedEquipment(slot);
        if (s.recalcUnitParam) s.recalcUnitParam(slot.param);
        if (s.resetBattleState) s.resetBattleState(slot);
    }
}

namespace {
constexpr u32 DifferenceItemIds = 761;   // ids 0-760
constexpr u32 DifferenceSpellIds = 732;  // ids 1000-1731
} // namespace

ArmyStock StockDifference(const ArmyStock& current, const ArmyStock& earlier) {
    ArmyStock out;
    std::memset(&out, 0, sizeof out);
    for (u32 i = 0; i < DifferenceItemIds; ++i)
        out.itemCount[i] = static_cast<u16>(current.itemCount[i] - earlier.itemCount[i]);
    for (u32 i = 0; i < DifferenceSpellIds; ++i)
        out.spellCount[i] = static_cast<u16>(current.spellCount[i] - earlier.spellCount[i]);
    for (u32 i = 0; i < sizeof out.secondBlockOwned; ++i)
        out.secondBlockOwned[i] = static_cast<u8>(current.secondBlockOwned[i] & ~earlier.secondBlockOwned[i]);
    NewBitsOf(current.instanceOwned, earlier.instanceOwned, out.instanceOwned);
    return out;
}

void NewBitsOf(const u8* current, const u8* earlier, u8 out[StockInstanceBits / 8]) {
    for (u32 i = 0; i < StockInstanceBits / 8; ++i)
        out[i] = static_cast<u8>(current[i] & ~earlier[i]);
}

void LogStockDifference(const ArmyStock& d, const char* what) {
    for (u32 i = 0; i < DifferenceItemIds; ++i)
        if (d.itemCount[i] != 0) nn::diag::LogVerbose(1, "kivo: %s: item %u %+d", what, i, static_cast<i16>(d.itemCount[i]));
    for (u32 i = 0; i < DifferenceSpellIds; ++i)
        if (d.spellCount[i] != 0)
            nn::diag::LogVerbose(1, "kivo: %s: spell %u %+d", what, 1000 + i, static_cast<i16>(d.spellCount[i]));
    for (u32 i = 0; i < StockInstanceBits; ++i)
        if ((d.instanceOwned[i >> 3] >> (i & 7) & 1) != 0) nn::diag::LogVerbose(1, "kivo: %s: custom item %u", what, 2000 + i);
    for (u32 i = 0; i < 1000; ++i)
        if ((d.secondBlockOwned[i >> 3] >> (i & 7) & 1) != 0) nn::diag::LogVerbose(1, "kivo: %s: item %u", what, 3000 + i);
}

} // namespace Kivo::Application
