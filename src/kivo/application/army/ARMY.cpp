#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyRoster.h"

#include "kivo/application/data/GameFlagWork.h"

#include <cstring>
#include <type_traits>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/battle/BattleManagerStatics.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/NameConverters.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/text/TextLanguage.h"
#include "nn/diag/Log.h"
#include "ov/util/TextEncoding.h"

namespace Kivo::Application {

ARMY g_army;
// The custom item slots start without names, as the battle and entry records' copies do.
[[maybe_unused]] const bool g_armyStatics = (ClearItemSlotNames(g_army.customSlots), true);
EquippedStock g_equippedStock;
u32 g_armyValue = 0;
GAME_PROGRESS g_gameProgress;

namespace {
const ARMY* g_entryArmy = nullptr;
const ARMY* g_battleArmy = nullptr;
RosterEntryRules g_rosterRules;
ArmyServices g_armyServices;

constexpr u32 LastItemId = 760;

bool TestBit(const u8* bytes, u32 bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}
void ClearBit(u8* bytes, u32 bit) {
    bytes[bit >> 3] = static_cast<u8>(bytes[bit >> 3] & ~(1u << (bit & 7)));
}

bool BitOf(const u8* bytes, u32 bit) {
    return (bytes[bit >> 3] >> (bit & 7)) & 1;
}

// Writes the id into the first empty entry unless it is already there; a full list keeps it out.
void AddToList(u16* list, u32 capacity, ITEM_ID id) {
    for (u32 i = 0; i < capacity; ++i) {
        if (list[i] == id) return;
        if (list[i] == 0) {
            list[i] = id;
            return;
        }
    }
}

// Closes the gap the id leaves: later entries move one place forward up to the first empty
// entry, and the last moved place is cleared.
void RemoveFromList(u16* list, u32 capacity, ITEM_ID id) {
    u32 i = 0;
    while (i < capacity && list[i] != 0 && list[i] != id)
        ++i;
    if (i >= capacity || list[i] != id) return;
    while (i + 1 < capacity && list[i + 1] != 0) {
        list[i] = list[i + 1];
        ++i;
    }
    list[i] = 0;
}

} // namespace

void SetEntryArmy(const ARMY* army) {
    g_entryArmy = army;
}
void SetCurrentBattleArmy(const ARMY* army) {
    g_battleArmy = army;
}
const ARMY* GetEntryArmy() {
    return g_entryArmy;
}
const ARMY* GetCurrentBattleArmy() {
    return g_battleArmy;
}

int OwnedIdBit(ITEM_ID id) {
    if (id >= 1 && id <= 760) return id;
    if (id >= 1000 && id <= 2084) return id - 239;
    if (id >= 3000 && id <= 3999) return id - 1154;
    return -1;
}

ITEM_ID OwnedIdOfBit(u32 bit) {
    if (bit >= 1 && bit <= 760) return static_cast<ITEM_ID>(bit);
    if (bit >= 761 && bit <= 1845) return static_cast<ITEM_ID>(bit + 239);
    if (bit >= 1846 && bit < OwnedIdBitCount) return static_cast<ITEM_ID>(bit + 1154);
    return 0;
}

void CollectOwnedIds(const ARMY& army, OWNED_ID_BITS& out) {
    std::memset(out.bytes, 0, sizeof(out.bytes));
    for (u32 i = 1; i < ArmyItemCounts; ++i)
        if (army.stock.itemCount[i]) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(i))));
    for (u32 i = 0; i < ArmyAbilityCounts; ++i)
        if (army.stock.spellCount[i]) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(1000 + i))));
    for (u32 i = 0; i < CustomItemSlots; ++i)
        if (BitOf(army.stock.instanceOwned, i)) out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(2000 + i))));
    for (u32 i = 0; i < IndividualItemCount; ++i)
        if (BitOf(army.stock.secondBlockOwned, i))
            out.Set(static_cast<u32>(OwnedIdBit(static_cast<ITEM_ID>(3000 + i))));
}

ORDER_LISTS& ObtainedIdLists() {
    return GetProgressRecord().work.orders;
}

void AddOwnedId(ORDER_LISTS& lists, ITEM_ID id) {
    if (IsAbilityId(id))
        AddToList(lists.list2, AbilityOwnedIds, id);
    else
        AddToList(lists.list1, GeneralOwnedIds, id);
    if (IsItemCategory34(id)) AddToList(lists.list3, Category34OwnedIds, id);
}

void RemoveOwnedId(ORDER_LISTS& lists, ITEM_ID id) {
    if (IsAbilityId(id))
        RemoveFromList(lists.list2, AbilityOwnedIds, id);
    else
        RemoveFromList(lists.list1, GeneralOwnedIds, id);
    if (IsItemCategory34(id)) RemoveFromList(lists.list3, Category34OwnedIds, id);
}

void UpdateOwnedIdLists(ORDER_LISTS& lists, const OWNED_ID_BITS& before, const OWNED_ID_BITS& after) {
    // Bit order is id order: items, abilities, custom items, individual items.
    for (u32 bit = 1; bit < OwnedIdBitCount; ++bit)
        if (after.Test(bit) && !before.Test(bit)) AddOwnedId(lists, OwnedIdOfBit(bit));
    for (u32 bit = 1; bit < OwnedIdBitCount; ++bit)
        if (before.Test(bit) && !after.Test(bit)) RemoveOwnedId(lists, OwnedIdOfBit(bit));
}

void RebuildOwnedIdLists(ORDER_LISTS& lists, const OWNED_ID_BITS& owned) {
    std::memset(lists.list1, 0, sizeof(lists.list1));
    std::memset(lists.list2, 0, sizeof(lists.list2));
    std::memset(lists.list3, 0, sizeof(lists.list3));
    OWNED_ID_BITS none{};
    UpdateOwnedIdLists(lists, none, owned);
}

void SetRosterEntryRules(const RosterEntryRules& rules) {
    g_rosterRules = rules;
}

void SetRosterEntry(ARMY_UNIT_SLOT& slot, const UNIT_PARAM& param, u16 value, void* context) {
    const u8 previousClass = slot.param.classId;
    slot.param = param;
    slot.param.origin = 0;
    slot.param.nameId = value;

    if (slot.param.classId != previousClass) {
        if (g_rosterRules.buildClassAbilities) g_rosterRules.buildClassAbilities(slot);
        const DataTable kinds = g_battleDataManager.abilityKindTable();
        const u32 count = slot.classAbilities.count < 127 ? slot.classAbilities.count : 127;
        for (u32 i = 0; i < count; ++i) {
            const u8 kind = kinds.Row(slot.classAbilities.ids[i]).U8(7);
            if (kind >= 1 && kind <= AbilityKindFlags) slot.kindFlags[kind - 1] = 1;
        }
        if (g_rosterRules.checkEquipment && g_rosterRules.checkEquipment(slot) &&
            g_rosterRules.refreshAbilitySlotsFromEquipment)
            g_rosterRules.refreshAbilitySlotsFromEquipment(slot);
        if (g_rosterRules.refreshClassRecords) g_rosterRules.refreshClassRecords(slot, context);
    }

    if (slot.param.linkClass != 0) {
        i32 level = slot.param.growthLevel;
        const i32 cap = GetCurrentLevelCap();
        if (level > cap) {
            level = cap;
            if (g_rosterRules.adjustToLevelCap) g_rosterRules.adjustToLevelCap(slot.param, cap);
        }
        slot.points = LevelPoints(level);
    }

    if (g_rosterRules.recalcUnitParam) g_rosterRules.recalcUnitParam(&slot.param);
    if (g_rosterRules.refreshAbilityData) g_rosterRules.refreshAbilityData(slot);
}

u32 GetStock(const ArmyStock& stock, u32 id) {
    id &= 0xFFFF;
    switch (id / 1000) {
    case 0:
        return id <= LastItemId ? stock.itemCount[id] : 0;
    case 1:
        return stock.spellCount[id - 1000];
    case 2:
        return id - 2000 < StockInstanceBits ? TestBit(stock.instanceOwned, id - 2000) : 0;
    case 3:
        return TestBit(stock.secondBlockOwned, id - 3000);
    default:
        return 0;
    }
}

ArmyStock& RemoveStockItem(ArmyStock& stock, u32 id) {
    id &= 0xFFFF;
    if (id == 0) return stock;
    u16* count = nullptr;
    if (id <= LastItemId)
        count = &stock.itemCount[id];
    else if (id >= 1000 && id < 2000)
        count = &stock.spellCount[id - 1000];
    else if (id >= 2000 && id - 2000 < StockInstanceBits)
        ClearBit(stock.instanceOwned, id - 2000);
    else if (id >= 3000 && id < 4000)
        ClearBit(stock.secondBlockOwned, id - 3000);
    if (count != nullptr && *count > 0) --*count;
    return stock;
}

bool HasStock(const ArmyStock& stock, u32 id) {
    return GetStock(stock, id) != 0;
}

u32 GetEquippedCount(const EquippedStock& equipped, u32 id) {
    id &= 0xFFFF;
    if (id >= 1000 && id < 2000) return equipped.blocks[1].spellCount[id - 1000];
    return GetStock(equipped.blocks[0], id);
}

void ConsumeItem(ARMY& army, u32 id) {
    id &= 0xFFFF;
    if (id == 0 || IsItemFlag81Set(static_cast<ITEM_ID>(id))) return;
    g_gameProgress.dirty = 1;
    RemoveStockItem(army.stock, id);
    if (!HasStock(army.stock, id)) RemoveOwnedId(ObtainedIdLists(), static_cast<ITEM_ID>(id));
}

u32 CountEquipped(const ARMY& army, u32 id, bool includeFlagged) {
    id &= 0xFFFF;
    if (id == 0) return 0;
    u32 n = 0;
    for (const ARMY_UNIT_SLOT& entry : army.roster) {
        if (!entry.inUse) continue;
        for (u32 k = 0; k < 4; ++k)
            if (entry.param.linkedIds[k] == id && (entry.param.linkedIdFlags[k] == 0 || includeFlagged)) ++n;
    }
    return n;
}

void CheckEquipStock(const ARMY& army, u8 out[2], ARMY_UNIT_SLOT& entry) {
    for (u32 k = 0; k < 4; ++k) {
        if (entry.param.linkedIdFlags[k] == 0) continue;
        out[0] = 1;
        const u16 id = entry.param.linkedIds[k];
        if (CountEquipped(army, id, false) < GetStock(army.stock, id))
            entry.param.linkedIdFlags[k] = 0;
        else
            out[1] = 1;
    }
}

void SetArmyServices(const ArmyServices& services) {
    g_armyServices = services;
}

namespace {

struct NamedService {
    const char* name;
    bool (*present)(const ArmyServices&);
};
#define KIVO_ARMY_SERVICE(field)                                                                                       \
    {                                                                                                                  \
#field, [](const ArmyServices& s) { return s.field != nullptr; }                                               \
    }
const NamedService ArmyServiceList[] = {
    KIVO_ARMY_SERVICE(registerUnitAbilities),
    KIVO_ARMY_SERVICE(buildUnitName),
    KIVO_ARMY_SERVICE(updateLearnableAbilities),
    KIVO_ARMY_SERVICE(addRosterSlot),
    KIVO_ARMY_SERVICE(removeRosterSlot),
    KIVO_ARMY_SERVICE(takeEquipmentIntoStock),
    KIVO_ARMY_SERVICE(processLevelUp),
    KIVO_ARMY_SERVICE(graphicsVariant),
    KIVO_ARMY_SERVICE(resetGraphicRefs),
    KIVO_ARMY_SERVICE(readResourcePack),
    KIVO_ARMY_SERVICE(readResource),
    KIVO_ARMY_SERVICE(releasePicture),
    KIVO_ARMY_SERVICE(releaseUnitGraphic),
};
#undef KIVO_ARMY_SERVICE

// AddMember names the steps it leaves out once per run.
bool g_absentServicesLogged = false;

} // namespace

std::string ArmyServiceNames(bool installed) {
    std::string out;
    for (const NamedService& s : ArmyServiceList) {
        if (s.present(g_armyServices) != installed) continue;
        if (!out.empty()) out += ", ";
        out += s.name;
    }
    return out.empty() ? "none" : out;
}

const ArmyServices& GetArmyServices() {
    return g_armyServices;
}

void ARMY::Reset(ARMY& army) {
    // Every block and counter of the record starts clear; the roster entries then take the
    // unit record's defaults (copy and link markers 255, no roster index, columns 1).
    static_assert(std::is_trivially_copyable_v<ARMY>);
    std::memset(static_cast<void*>(&army), 0, sizeof army);
    for (ARMY_UNIT_SLOT& entry : army.roster)
        InitUnitParam(entry.param);
    SetDefaultArmyName(army.firstName);
    STORED_NAME& leader = army.secondName;
    leader.defaultNameId = 1;
    if (const char* text = BATTLE_DATA_MANAGER::GetUnitName(1); text != nullptr) {
        std::memcpy(leader.text, text, Ov::Utf8CutLength(text, LeaderNameBytes));
        leader.languageTag = static_cast<u8>(GetLanguage() + 1);
    }
}

void InstallArmyServices() {
    InstallCustomItemData();
    ArmyServices services = g_armyServices;
    services.takeEquipmentIntoStock = TakeEquipmentIntoStock;
    services.graphicsVariant = [] { return g_gameFlagWork.graphicsVariant; };
    services.updateLearnableAbilities = UpdateEntryLearnableAbilities;
    services.registerUnitAbilities = [](ARMY_UNIT_SLOT& entry) {
        // Only the army's own roster keeps the skill state beside its slots.
        const std::ptrdiff_t slot = &entry - g_army.roster;
        if (slot >= 0 && slot < static_cast<std::ptrdiff_t>(ArmyRosterSlots))
            RegisterUnitAbilities(static_cast<int>(slot));
    };
    services.buildUnitName = [](const UNIT_PARAM& param, STORED_NAME& out) {
        out = GetUnitNameData(param);
        nn::diag::LogVerbose(1, "kivo: army: unit %u is named \"%s\" (name id %u, stamp %u)", GetUnitId(param),
                             out.text, out.defaultNameId, out.languageTag);
    };
    SetArmyServices(services);
    g_absentServicesLogged = false;
    nn::diag::LogVerbose(1, "kivo: army services installed: %s; absent: %s", ArmyServiceNames(true).c_str(),
                         ArmyServiceNames(false).c_str());
}

ArmyStock& AddStockItem(ArmyStock& stock, u32 id) {
    constexpr u16 CountLimit = 999;
    id &= 0xFFFF;
    if (id == 0) return stock;
    u16* count = nullptr;
    if (id <= LastItemId)
        count = &stock.itemCount[id];
    else if (id >= 1000 && id < 2000)
        count = &stock.spellCount[id - 1000];
    else if (id >= 2000 && id - 2000 < StockInstanceBits)
        stock.instanceOwned[(id - 2000) >> 3] =
            static_cast<u8>(stock.instanceOwned[(id - 2000) >> 3] | (1u << ((id - 2000) & 7)));
    else if (id >= 3000 && id < 4000)
        stock.secondBlockOwned[(id - 3000) >> 3] =
            static_cast<u8>(stock.secondBlockOwned[(id - 3000) >> 3] | (1u << ((id - 3000) & 7)));
    if (count != nullptr && *count < CountLimit) ++*count;
    return stock;
}

void TakeCustomWeapons(ARMY& army, ARMY_UNIT_SLOT& entry) {
    for (u16& id : entry.param.equipment.itemIds) {
        if (!IsCustomWeaponBase(id)) continue;
        // Each joining copy becomes a record of its own, which the unit then wears.
        static const u16 fresh[UpgradeRecord::Words] = {};
        const u32 code = army.AddItemChecked(id, fresh);
        if ((code & PlacedCustom) == PlacedCustom && (code & 0xFFFFu) >= 3000) id = static_cast<u16>(code & 0xFFFFu);
    }
}

void TakeEquipmentIntoStock(ARMY& army, ARMY_UNIT_SLOT& entry) {
    // What a leave with its items takes out (RemoveUnitItemsFromStocks) is what comes in here:
    // the equipment, the four set skills and the carried items the stock backs.
    for (u16 id : entry.param.equipment.itemIds)
        AddStockItem(army.stock, id);
    for (u32 k = 0; k < 4; ++k)
        AddStockItem(army.stock, entry.param.abilities.slots[k].id);
    for (u32 k = 0; k < 4; ++k)
        if (entry.param.linkedIdFlags[k] == 0) AddStockItem(army.stock, entry.param.linkedIds[k]);
    std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
    for (const ARMY_UNIT_SLOT& member : army.roster) {
        if (member.inUse == 0) continue;
        for (u16 id : member.param.equipment.itemIds)
            TallyEquippedItem(id);
        for (int k = 0; k < 4; ++k)
            if (member.param.linkedIdFlags[k] == 0) TallyEquippedItem(member.param.linkedIds[k]);
    }
    u8 reconciled[2] = {};
    CheckEquipStock(army, reconciled, entry);
}

u32 LevelPoints(i32 level) {
    if (level < 2) return 0;
    return g_battleDataManager.levelTable().RowOrFirst(level - 2).U32(0);
}

void ClearMemberBattleState(UNIT_PARAM& p) {
    p.pool0 = p.templateMarker != 0 ? p.derived[0] : 0;
    p.pool1 = 0;
    p.withdrawn = 0;
    p.equipSum = 0;
    p.equipSum2 = 0;
    p.other70 = 0;
    p.other71 = 0;
    std::memset(p.equipment.first, 0, sizeof(p.equipment.first));
    std::memset(p.other165, 0, sizeof(p.other165));
    std::memset(p.traits, 0, sizeof(p.traits));
    std::memset(p.traitValues, 0, sizeof(p.traitValues));
    std::memset(&p.status, 0, sizeof(p.status));
    p.variantFlags = static_cast<u16>(p.variantFlags & ~0x280u);
}

ARMY_UNIT_SLOT* AddMember(ARMY& army, const UNIT_PARAM& param, const STORED_NAME* name, u32 options,
                          void* levelUpWork) {
    const ArmyServices& s = g_armyServices;
    if (!g_absentServicesLogged) {
        g_absentServicesLogged = true;
        const std::string absent = ArmyServiceNames(false);
        if (absent != "none") nn::diag::LogVerbose(1, "kivo: army: a new member skips the steps of %s", absent.c_str());
    }
    u32 slot = 0;
    while (slot < ArmyRosterSlots && army.roster[slot].inUse)
        ++slot;
    if (slot == ArmyRosterSlots) return nullptr;

    // The record may live in the entry being overwritten, so it is copied first.
    const UNIT_PARAM given = param;
    ARMY_UNIT_SLOT& entry = army.roster[slot];
    std::memset(&entry, 0, sizeof(entry));
    entry.inUse = 1;
    entry.param = given;
    entry.param.rosterIndex = static_cast<i8>(slot);
    ResetCopyMarker(entry.param);
    entry.param.linkClass = 0;
    entry.param.linkLevel = 0;
    entry.param.linkMarker = 255;

    if (s.registerUnitAbilities) s.registerUnitAbilities(entry);
    if (name != nullptr)
        entry.name = *name;
    else if (s.buildUnitName)
        s.buildUnitName(given, entry.name); // the record as given: where its name comes from
    entry.param.origin = 0;
    entry.param.nameId = static_cast<u16>(slot);

    if (entry.param.growthLevel >= 2) {
        const i32 cap = LevelCaps.first;
        const i32 level = entry.param.growthLevel < cap ? entry.param.growthLevel : cap;
        AddUnitPoints(entry, nullptr, LevelPoints(level), static_cast<u32>(cap), levelUpWork);
    } else if (s.updateLearnableAbilities) {
        s.updateLearnableAbilities(entry);
    }

    if (s.addRosterSlot) s.addRosterSlot(g_gameProgress, slot, entry.param);
    g_gameProgress.dirty = 1;
    const ROSTER_ORDER_ENTRY* order = FindRosterOrderEntry(GetProgressRecord().work, static_cast<int>(slot));
    nn::diag::LogVerbose(1, "kivo: army: unit %u joins roster slot %u as number %u", GetUnitId(entry.param), slot,
                         order != nullptr ? order->value : 0u);
    TakeCustomWeapons(army, entry);
    if ((options & AddMemberTakeEquipment) && s.takeEquipmentIntoStock) s.takeEquipmentIntoStock(army, entry);
    RecalcUnitParam(entry.param);
    ClearMemberBattleState(entry.param);
    return &entry;
}

ARMY_UNIT_SLOT* FindMember(ARMY& army, u16 unitId) {
    for (ARMY_UNIT_SLOT& entry : army.roster)
        if (entry.inUse && GetUnitId(entry.param) == unitId) return &entry;
    return nullptr;
}

void ClearSlotBytes(ARMY& army, u32 slot) {
    if (slot >= ArmyRosterSlots) return;
    army.entryBytesA[slot] = 0;
    army.entryBytesB[slot] = 0;
}

bool ClearUnitSlot(ARMY& army, int slot) {
    // Slots past the roster are refused like negative ones: there is no entry to clear.
    if (slot < 0 || slot >= static_cast<int>(ArmyRosterSlots)) return false;
    std::memset(&army.roster[slot], 0, sizeof(army.roster[slot]));
    ClearSlotBytes(army, static_cast<u32>(slot));
    if (g_armyServices.removeRosterSlot) g_armyServices.removeRosterSlot(g_gameProgress, static_cast<u32>(slot));
    g_gameProgress.dirty = 1;
    return true;
}

bool ReleaseRosterSlot(ARMY& army, const UNIT_PARAM& param) {
    // The record may be the slot's own: the index is read before the slot is cleared.
    const int slot = param.rosterIndex;
    return ClearUnitSlot(army, slot);
}

u32 AddUnitPoints(ARMY_UNIT_SLOT& entry, void* report, u32 points, u32 levelLimit, void* work) {
    // Saturates rather than wrapping: a wrapped accumulator would lose every point.
    entry.points = points > 0xFFFFFFFFu - entry.points ? 0xFFFFFFFFu : entry.points + points;
    const i32 l = static_cast<i32>(levelLimit & 0xFF);
    const u32 limit = l >= 2 ? LevelPoints(l < LevelCaps.first ? l : LevelCaps.first) : 0;
    u32 excess = 0;
    if (entry.points > limit) {
        excess = entry.points - limit;
        entry.points = limit;
    }
    if (g_armyServices.processLevelUp) g_armyServices.processLevelUp(entry, report, work);
    return excess;
}

void RefreshMemberResources(ARMY& army) {
    const ArmyServices& s = g_armyServices;
    if (s.resetGraphicRefs) s.resetGraphicRefs();
    for (ARMY_UNIT_SLOT& entry : army.roster) {
        if (!entry.inUse) continue;
        if (s.graphicsVariant) entry.param.graphicsVariant = s.graphicsVariant();
        CalcUnitGraphicId(entry.param);
    }
    if (s.readResourcePack) s.readResourcePack(army);
    for (ARMY_UNIT_SLOT& entry : army.roster)
        ReadMemberResource(army, entry);
}

void ReadMemberResource(ARMY& army, ARMY_UNIT_SLOT& entry) {
    if (entry.inUse && g_armyServices.readResource) g_armyServices.readResource(army, entry);
}

u16 GetRecordUnitGraphic(const UNIT_PARAM& param) {
    const u32 pair = GetUnitGraphicPair(param.unitId, param.classId, param.graphicsVariant, param.side,
                                        static_cast<u8>(param.variantFlags & 0x1F));
    return static_cast<u16>(pair >> 16);
}

void ReleaseUnitGraphics(const UNIT_PARAM& param) {
    const u16 unitGraphic = GetRecordUnitGraphic(param);
    if (g_armyServices.releasePicture) g_armyServices.releasePicture(param.graphicId);
    if (g_armyServices.releaseUnitGraphic) g_armyServices.releaseUnitGraphic(unitGraphic);
}

} // namespace Kivo::Application
