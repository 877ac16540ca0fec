#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/MapIconSet.h"

#include <cstring>

#include "nn/diag/Log.h"

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/texture/PaletteAnimation.h"
#include "kivo/platform/ClutSlot.h"
#include "qs/UnitPalette.h"

namespace Kivo::Application {

namespace {

constexpr u32 UnitOwnSprite = 58;      // unit row, u16: the row's own sprite
constexpr u32 UnitAnimationSet = 60;   // unit row
constexpr u32 ClassAnimationSet = 149; // class row
constexpr int StatusAnimationSet = 19;
constexpr u32 SortieSlots = 30;
constexpr u8 ListPaletteOwner = 1;
constexpr int PetrifiedStatus = 11;

u8 g_unitListMode = 0;

bool SortieMode(u8 mode) {
    return mode == 2 || mode == 3;
}

void ClearEntry(UnitListEntry& e) {
    e.unit = nullptr;
    e.index = 255;
    e.rosterSlot = -1;
    e.flags = 0;
    e.spareHalf = 0;
    e.mark = 0;
    e.number = 0;
}

} // namespace

void UnitListEntry::Refresh(i32 motionNumber, i32 restart) {
    if (unit == nullptr) return;
    sprite = UnitSpriteAnim{};
    overlay = UnitSpriteAnim{};
    resetByte = 255;
    const DataRow u = GetUnitTableRow(unit->unitId);
    const u32 set = u.U16(UnitOwnSprite) != 0
                        ? u.U8(UnitAnimationSet)
                        : g_battleDataManager.classTable().RowOrFirst(unit->classId).U8(ClassAnimationSet);
    // The record starts empty: there is no queue for `restart` to keep or clear.
    (void)restart;
    motion = static_cast<u8>(motionNumber);
    SpriteAnimInit(sprite, static_cast<int>(set), motion, 0);
    sprite.Step(1);
}

void UnitListEntry::RandomizeStartFrame(u32* randomState) {
    if (unit == nullptr || randomState == nullptr) return;
    sprite.RandomPhase(randomState);
}

void UnitListEntry::RefreshWithStatus() {
    if (unit == nullptr) return;
    Refresh(DownMotion, 1);
    SpriteAnimInit(overlay, StatusAnimationSet, 0, 0);
    overlay.Step(1);
}

bool BindListRowPalette(u32 position, int palette) {
    using namespace Kivo::Platform;
    if (position >= static_cast<u32>(MenuPaletteSlotCount)) return false;
    i16& number = MenuDataManager::PaletteSlots()[position];
    ClutResource* source = ColourTableSource(g_paletteAnimation, palette);
    if (number < 0) {
        // A new slot takes the colours into its working palette at once: it draws right away,
        // before any frame has applied its palette commands.
        number = AcquireClutSlot(ListPaletteOwner, source, 0);
        if (number >= 0 && source != nullptr) {
            nn::diag::LogVerbose(1, "kivo: list rows: position %u shows colour table %d in palette slot %d", position,
                                 palette, static_cast<int>(number));
            return true;
        }
    }
    if (number < 0) return false;
    CLUT_SLOT& slot = g_clutSlots[number];
    bool bound = false;
    if ((slot.flags & CLUT_SLOT::FlagLocked) == 0) {
        bound = source != nullptr && SetClutPalette(number, source);
        if (bound) source->used = 1;
    }
    if (bound)
        nn::diag::LogVerbose(1, "kivo: list rows: position %u shows colour table %d in palette slot %d", position,
                             palette, static_cast<int>(number));
    // Setting the palette queues its reload; a slot left as it was still shows its colours anew.
    if (!bound && holdPalettes == 0) (void)QueuePaletteCommand(number, PaletteReload, 0, 0);
    return bound;
}

i16 ListRowPaletteSlot(u32 position) {
    return position < static_cast<u32>(MenuPaletteSlotCount) ? MenuDataManager::PaletteSlots()[position] : -1;
}

void SetUnitListMode(u8 mode) {
    g_unitListMode = mode;
}

u8 GetUnitListMode() {
    return g_unitListMode;
}

u32 BuildArmyUnitList(UnitListEntry* entries) {
    if (entries == nullptr) return 0;
    const GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    u32 n = 0;
    for (u32 j = 0; j < UnitListEntries; ++j) {
        ClearEntry(entries[j]);
        const ROSTER_ORDER_ENTRY& record = order.rosterOrder[j];
        // A saved slot byte past the roster names no unit.
        if (record.slot < 0 || record.slot >= static_cast<int>(ArmyRosterSlots)) continue;
        ARMY_UNIT_SLOT& slot = g_army.roster[record.slot];
        if (!slot.inUse) continue;
        UnitListEntry& e = entries[n];
        ClearEntry(e);
        e.unit = &slot.param;
        e.index = static_cast<u8>(n);
        e.rosterSlot = record.slot;
        // A damaged number is no number.
        e.number = record.value >= 1 && record.value <= ArmyRosterSlots ? record.value : NoOrderNumber;
        (void)BindListRowPalette(n, SelectPaletteVariant(slot.param));
        if (slot.param.templateMarker != 0) {
            e.Refresh(ArmyListMotion, 1);
        } else {
            e.Refresh(DownMotion, 1);
            slot.param.pool0 = 0;
        }
        ++n;
    }
    return n;
}

int BuildUnitListEntry(UnitListEntry* entry, const UnitMarkerEntry* record, u32 index) {
    if (entry == nullptr || record == nullptr || record->param == nullptr) return 0;
    UnitListEntry& e = *entry;
    e.unit = record->param;
    e.flags = 0;
    e.spareHalf = 0;
    e.mark = 0;
    e.index = static_cast<u8>(index);
    e.battleSlot = record->unit != nullptr ? static_cast<i8>(record->unit->slot) : -1;
    e.rosterSlot = static_cast<i8>(record->value & 0xFF);
    e.number = NoOrderNumber;
    const GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    const bool sortie = SortieMode(g_unitListMode);
    if (!sortie) {
        if (const ROSTER_ORDER_ENTRY* r = FindRosterOrderEntry(order, e.rosterSlot)) e.number = r->value;
    } else if (e.battleSlot >= 0) {
        if (const ROSTER_ORDER_ENTRY* r = FindRosterOrderEntry(order, e.rosterSlot)) {
            e.number = r->value;
            if (e.unit->side != 1) e.flags |= UnitEntryUnavailable;
        } else {
            e.flags |= UnitEntryUnavailable;
        }
    }
    if (g_unitListMode == 5) e.flags |= UnitEntryUnavailable;
    (void)BindListRowPalette(index, SelectPaletteVariant(*e.unit));
    if (sortie && record->unit != nullptr && record->unit->HasStatus(PetrifiedStatus) && record->unit->stateByte != 3)
        (void)BindListRowPalette(index, PetrifiedPalette);
    if (sortie && record->unit == nullptr) {
        e.Refresh(0, 1);
        return 1;
    }
    e.Refresh(ArmyListMotion, 1);
    if (sortie) e.RandomizeStartFrame(&g_battleManager.randomSeed);
    return 1;
}

u32 BuildSortieUnitList(UnitListEntry* entries) {
    if (entries == nullptr) return 0;
    const bool sortie = SortieMode(g_unitListMode);
    u32 n = 0;
    for (u32 i = 0; i < SortieSlots; ++i) {
        const UnitMarkerEntry* record = nullptr;
        if (!sortie) {
            record = &g_unitMarkerList.entries[i];
        } else {
            const i8 number = g_gameProgress.sortieSlots[i][1];
            bool listed = false;
            for (u32 k = 0; k < n && number >= 0; ++k)
                listed = listed || entries[k].battleSlot == number;
            if (listed) continue;
            record = FindSortieRecordByNumber(number);
        }
        if (BuildUnitListEntry(&entries[n], record, n) == 1) ++n;
    }
    return n;
}

UnitMarkerEntry* FindSortieRecordByNumber(int battleNumber) {
    if (battleNumber < 0 || g_unitMarkerList.count == 0) return nullptr;
    for (UnitMarkerEntry& r : g_unitMarkerList.entries)
        if (r.unit != nullptr && r.unit->slot == battleNumber) return &r;
    return nullptr;
}

UnitMarkerEntry* FindSortieRecordByParam(const UNIT_PARAM* params) {
    if (params == nullptr || g_unitMarkerList.count == 0) return nullptr;
    for (UnitMarkerEntry& r : g_unitMarkerList.entries)
        if (r.param == params) return &r;
    return nullptr;
}

UNIT_PARAM* RemoveSortieRecord(UNIT_PARAM* params) {
    if (UnitMarkerEntry* r = FindSortieRecordByParam(params)) {
        --g_unitMarkerList.count;
        r->param = nullptr;
        r->unit = nullptr;
    }
    return params;
}

u32 CollectBattleUnitsOfSide(UNIT* units, UNIT_PARAM** out, u8 side) {
    if (units == nullptr || out == nullptr) return 0;
    u32 n = 0;
    for (u32 i = 0; i < SortieSlots; ++i)
        if (units[i].param.side == side) out[n++] = &units[i].param;
    return n;
}

void ResetRosterOrderTable(GAME_PROGRESS_WORK& order) {
    for (u32 k = 0; k < ArmyRosterSlots; ++k)
        order.rosterOrder[k] = ROSTER_ORDER_ENTRY{static_cast<u8>(k + 1), -1};
}

void ResetSortieOrderTable(GAME_PROGRESS& progress) {
    for (u32 k = 0; k < SortieSlots; ++k) {
        progress.sortieSlots[k][0] = static_cast<i8>(k + 1);
        progress.sortieSlots[k][1] = -1;
    }
}

void ResetUnitOrderTable() {
    if (SortieMode(g_unitListMode))
        ResetSortieOrderTable(g_gameProgress);
    else
        ResetRosterOrderTable(GetProgressRecord().work);
}

void WriteUnitOrderEntry(const UnitListEntry& entry, u32 position) {
    if (SortieMode(g_unitListMode)) {
        if (position >= SortieSlots) return;
        g_gameProgress.sortieSlots[position][0] = static_cast<i8>(entry.number);
        g_gameProgress.sortieSlots[position][1] = entry.battleSlot;
        return;
    }
    if (position >= ArmyRosterSlots) return;
    GetProgressRecord().work.rosterOrder[position] = ROSTER_ORDER_ENTRY{entry.number, entry.rosterSlot};
}

void CommitUnitListOrder(const UnitListEntry* entries, u32 count) {
    ResetUnitOrderTable();
    for (u32 i = 0; entries != nullptr && i < count; ++i)
        WriteUnitOrderEntry(entries[i], i);
    g_gameProgress.dirty = 1;
}

int CompareArmyEntries(const void* a, const void* b) {
    return CompareBySortCriteria(0, a, b);
}

int CompareSortieEntries(const void* a, const void* b) {
    return CompareBySortCriteria(1, a, b);
}

bool SortArmyUnitList(UnitListEntry* entries, u32 count) {
    if (entries == nullptr || count < 2 || (g_gameProgress.options & ProgressOptionSortArmyList) == 0) return false;
    count = count < UnitListEntries ? count : UnitListEntries;
    alignas(UnitListEntry) u8 temporary[sizeof(UnitListEntry)];
    QuickSortWork work{};
    work.temporary = temporary;
    QuickSort(work, entries, sizeof(UnitListEntry), count, CompareArmyEntries);
    for (u32 i = 0; i < count; ++i)
        WriteUnitOrderEntry(entries[i], i);
    g_gameProgress.dirty = 1;
    return true;
}

namespace {

constexpr u8 RosterGuest = 0x20;
constexpr u32 UnitGroupByte = 2;
constexpr u32 UnitRowMotion = 61;
constexpr u32 ClassOwnLook = 89;
constexpr u32 ClassMotion = 148;
constexpr u8 ProvisionalTurn = 99;

u8 GroupOf(const UNIT_PARAM& unit) {
    return GetUnitTableRow(GetUnitId(unit)).U8(UnitGroupByte);
}

// The motion a related unit shows in the list: the same rule as its palette, by the unit row,
// then the class row, then the motion table by the title bits and side.
u8 RelatedUnitMotion(const UNIT_PARAM& unit) {
    if (GetUnitId(unit) == 3 && unit.classId != 54 && (unit.graphicsVariant == 7 || unit.graphicsVariant == 9))
        return 0;
    const DataRow u = GetUnitTableRow(GetUnitId(unit));
    const DataRow c = g_battleDataManager.classTable().RowOrFirst(unit.classId);
    if (c.U8(ClassOwnLook) != 1 && u.U16(UnitOwnSprite) != 0 && static_cast<i8>(u.U8(UnitRowMotion)) != -1)
        return u.U8(UnitRowMotion);
    if (static_cast<i8>(c.U8(ClassMotion)) != -1) return c.U8(ClassMotion);
    return g_battleDataManager.motionTable().RowOrFirst(unit.variantFlags & 0x1F).U8(unit.side != 1 ? 1 : 0);
}

} // namespace

u32 BuildSameGroupUnitList(UnitListEntry* entries, const UNIT_PARAM* unit, bool countOnly) {
    if (unit == nullptr) return 0;
    const u8 group = GroupOf(*unit);
    u32 n = 0;
    for (const ROSTER_ORDER_ENTRY& record : GetProgressRecord().work.rosterOrder) {
        if (record.slot < 0 || record.slot >= static_cast<int>(ArmyRosterSlots)) continue;
        ARMY_UNIT_SLOT& slot = g_army.roster[record.slot];
        if (slot.inUse == 0 || &slot.param == unit || (slot.param.flags & RosterGuest) != 0) continue;
        if (GroupOf(slot.param) != group) continue;
        if (!countOnly && entries != nullptr) {
            UnitListEntry& e = entries[n];
            ClearEntry(e);
            e.unit = &slot.param;
            e.index = static_cast<u8>(n);
            e.rosterSlot = record.slot;
            const u8 shown = RelatedUnitMotion(slot.param);
            e.Refresh(ArmyListMotion, 1);
            e.motion = shown;
        }
        ++n;
    }
    return n;
}

void AssignTurnOrderNumbers(UnitListEntry* entries, u32 count, const UNIT* const* preview, u32 previewCount) {
    if (entries == nullptr) return;
    for (u32 i = 0; i < count; ++i) {
        entries[i].flags = static_cast<u16>(entries[i].flags | UnitEntryProvisional);
        entries[i].mark = ProvisionalTurn;
    }
    for (u32 j = 0; preview != nullptr && j < previewCount; ++j) {
        if (preview[j] == nullptr) continue;
        for (u32 i = 0; i < count; ++i) {
            const UnitMarkerEntry* record = FindSortieRecordByParam(entries[i].unit);
            const UNIT* battleUnit = record != nullptr ? record->unit : nullptr;
            if (battleUnit == nullptr || battleUnit->slot != preview[j]->slot) continue;
            if ((entries[i].flags & UnitEntryProvisional) != 0) {
                entries[i].mark = static_cast<u8>(j + 1 > 255 ? 255 : j + 1);
                if (GetTurnWindowPosition(battleUnit) != 0)
                    entries[i].flags = static_cast<u16>(entries[i].flags & ~UnitEntryProvisional);
            }
            break;
        }
    }
}

u32 GetTurnWindowPosition(const UNIT* unit) {
    if (unit == nullptr || g_waitTurnListMenu == nullptr) return 0;
    for (int i = 0; i < WaitTurnListMenu::ListSlots; ++i) {
        const UNIT* listed = g_waitTurnListMenu->listUnits[i];
        if (listed != nullptr && listed->slot == unit->slot) return static_cast<u32>(i + 1);
    }
    return 0;
}

} // namespace Kivo::Application
