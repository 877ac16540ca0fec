#include "kivo/application/data/GameVariable.h"

#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventSystem.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

FlagStore GameFlagWorkStore() {
    return {reinterpret_cast<u8*>(&g_gameFlagWork), static_cast<u32>(sizeof(GAME_FLAG_WORK))};
}

namespace {

// Byte offset, width and (for bits and nibbles) the shift of a descriptor's field.
struct Field {
    u32 at;
    u32 width; // 0 for none
    u32 shift;
    u32 mask;
};

// Element counts of the areas of the main space; an index past its area is no variable.
constexpr u32 MainNibbles = 1024;
constexpr u32 MainBytes = 128;
constexpr u32 MainWords = 24;
constexpr u32 ShortBits = 128;
constexpr u32 ShortNibbles = 64;
constexpr u32 ShortBytes = 16;

Field Decode(VariableDescriptor d) {
    const u32 n = (d >> 4) & 0xFFF;
    switch (d & 15) {
    case VariableKindBit:
        return {n >> 3, 1, n & 7, 1};
    case VariableKindNibble:
        if (n >= MainNibbles) break;
        return {MainNibblesAt + (n >> 1), 1, (n & 1) ? 4u : 0u, 15};
    case VariableKindByte:
        if (n >= MainBytes) break;
        return {MainBytesAt + n, 1, 0, 0xFF};
    case VariableKindWord:
        if (n >= MainWords) break;
        return {MainWordsAt + 2 * n, 2, 0, 0xFFFF};
    default:
        break;
    }
    return {0, 0, 0, 0};
}

Field DecodeShort(VariableDescriptor d) {
    const u32 n = (d >> 4) & 0xFFF;
    switch (d & 15) {
    case VariableKindBit:
        if (n >= ShortBits) break;
        return {ShortBitsAt + (n >> 3), 1, n & 7, 1};
    case VariableKindNibble:
        if (n >= ShortNibbles) break;
        return {ShortNibblesAt + (n >> 1), 1, (n & 1) ? 4u : 0u, 15};
    case VariableKindByte:
        if (n >= ShortBytes) break;
        return {ShortBytesAt + n, 1, 0, 0xFF};
    default:
        break;
    }
    return {0, 0, 0, 0};
}

bool Fits(const FlagStore& store, const Field& f) {
    return f.width && store.bytes && static_cast<u64>(f.at) + f.width <= store.size;
}

int ReadField(const FlagStore& store, const Field& f) {
    if (!Fits(store, f)) return 0;
    if (f.width == 2) return loadLE16(store.bytes + f.at);
    return (store.bytes[f.at] >> f.shift) & f.mask;
}

void WriteField(const FlagStore& store, const Field& f, VariableDescriptor descriptor, int value) {
    if (!Fits(store, f)) return;
    if (f.width == 2) {
        storeLE16(store.bytes + f.at, static_cast<u16>(value));
        return;
    }
    u32 v = static_cast<u32>(value);
    if ((descriptor & 15) == VariableKindBit) v = value != 0 ? 1 : 0;
    u8& b = store.bytes[f.at];
    b = static_cast<u8>((b & ~(f.mask << f.shift)) | ((v & f.mask) << f.shift));
}

} // namespace

int ReadVariableAt(const FlagStore& store, VariableDescriptor descriptor) {
    return ReadField(store, Decode(descriptor));
}

void WriteVariableAt(const FlagStore& store, VariableDescriptor descriptor, int value) {
    WriteField(store, Decode(descriptor), descriptor, value);
}

int ReadShortVariableAt(const FlagStore& store, VariableDescriptor descriptor) {
    return ReadField(store, DecodeShort(descriptor));
}

void WriteShortVariableAt(const FlagStore& store, VariableDescriptor descriptor, int value) {
    WriteField(store, DecodeShort(descriptor), descriptor, value);
}

DataTable MainVariableTable() {
    return g_eventDataManager.CommonTable(MainVariableBlock);
}

DataTable ShortVariableTable() {
    return g_eventDataManager.CommonTable(ShortVariableBlock);
}

namespace {

VariableDescriptor DescriptorOf(const DataTable& table, int row) {
    if (row < 0 || row >= table.Count()) return 0;
    return table.Row(row).U32(0);
}

} // namespace

VariableDescriptor GetVariableDescriptor(int row) {
    return DescriptorOf(MainVariableTable(), row);
}

VariableDescriptor GetShortVariableDescriptor(int row) {
    return DescriptorOf(ShortVariableTable(), row);
}

int GetVariable(const FlagStore& store, int row) {
    return ReadVariableAt(store, GetVariableDescriptor(row));
}

void SetVariable(const FlagStore& store, int row, int value) {
    WriteVariableAt(store, GetVariableDescriptor(row), value);
}

bool WalkableVariableTable(const DataTable& table) {
    if (table.RowsInside()) return true;
    nn::diag::LogVerbose(0,
                         "kivo: the variable descriptor table (%d rows of %d bytes) does not fit its data; not walked",
                         table.Count(), table.Stride());
    return false;
}

void ClearMarkedVariables(const FlagStore& store) {
    const DataTable table = MainVariableTable();
    if (!WalkableVariableTable(table)) return;
    for (int row = 1; row < table.Count(); ++row) {
        const VariableDescriptor d = table.Row(row).U32(0);
        if (d & VariableClearMark) WriteVariableAt(store, d, 0);
    }
}

void SetInitialVariables(const FlagStore& store) {
    for (int row = 521; row <= 570; ++row)
        SetVariable(store, row, 4);
    SetVariable(store, 521, 0);
}

bool IsVariable1175Set(const FlagStore& store) {
    return GetVariable(store, 1175) != 0;
}
bool IsVariable1176Set(const FlagStore& store) {
    return GetVariable(store, 1176) != 0;
}
bool IsVariable1177Set(const FlagStore& store) {
    return GetVariable(store, 1177) != 0;
}
bool IsVariable2086Set(const FlagStore& store) {
    return GetVariable(store, 2086) != 0;
}
bool IsVariable2182Set(const FlagStore& store) {
    return GetVariable(store, 2182) != 0;
}
bool IsVariable1092Set(const FlagStore& store) {
    return GetVariable(store, 1092) != 0;
}

int ReadUnitOrVariable(const FlagStore& store, int id) {
    if (id < 471) return 0;
    for (const ARMY_UNIT_SLOT& slot : g_army.roster) {
        if (!slot.inUse || slot.param.unitId + 470 != id) continue;
        return (slot.param.flags & 0x20) ? 1 : 2;
    }
    return GetVariable(store, id);
}

int ReadChartVariable(const FlagStore& store, int index) {
    if (index < 0) return 0;
    if (index < 100) return GetVariable(store, 1702 + index);
    if (index < 170) return GetVariable(store, 1916 + index) != 0 ? 2 : 0;
    return GetVariable(store, 3526 + index) != 0 ? 2 : 0;
}

int IsTriggerReady(const TriggerRecord& trigger, u8 currentEventKind, u16 currentEventId) {
    if (currentEventKind != 7 && currentEventKind != 9) return 0;
    if (currentEventId != trigger.eventId) return 0;
    const VariableDescriptor d = GetVariableDescriptor(trigger.variableRow);
    const u32 kind = d & 15;
    if (kind < 1 || kind > 4) return 0;
    const FlagStore store = GameFlagWorkStore();
    if (ReadVariableAt(store, d) != 1) return 0;
    const u32 bit = trigger.oneShotBit;
    // The one-shot bits live in the store, not in the records after it.
    const u32 at = TriggerBitsAt + bit / 8;
    if (at >= store.size || at >= FlagStoreSize) return 0;
    return (store.bytes[at] >> (bit & 7)) & 1 ? 0 : 1;
}

int GetConditionalValue(int id) {
    const DataTable codes = g_systemData.ConditionalValueTable();
    if (id < 0 || id >= codes.Count()) return -1;
    const i8 code = codes.Row(id).I8(28);
    if (code == 0) return -1;
    if (code > 0) return code;

    const DataTable conditions = g_systemData.ConditionTable();
    const FlagStore store = GameFlagWorkStore();
    const int count = conditions.Count();
    int r = 0;
    while (r < count && conditions.Row(r).I16(0) != id)
        ++r;
    for (; r < count; ++r) {
        const DataRow row = conditions.Row(r);
        const i16 rowId = row.I16(0);
        if (rowId != id && rowId != 0) break;
        if (GetVariable(store, row.I16(2)) >= row.I16(4)) return row.I8(6);
    }
    return -1;
}

int GetClampedVariable2178(const FlagStore& store) {
    int v = GetVariable(store, 2178);
    if (v > LevelCaps.first) v = LevelCaps.first;
    return v < 1 ? 1 : v;
}

void RaiseVariable2178(const FlagStore& store, int value) {
    if (GetClampedVariable2178(store) < value) SetVariable(store, 2178, value);
}

void RaiseVariable2178FromData(const FlagStore& store) {
    RaiseVariable2178(store, static_cast<int>(g_battleDataManager.gameConstantTable().Row(265).U32(0)));
    SetVariable(store, 2198, 1);
}

int ReadGameFlag1171(const FlagStore& store) {
    return GetVariable(store, 1171) != 0 ? 1 : 0;
}
int ReadGameFlag1972(const FlagStore& store) {
    return GetVariable(store, 1972) != 0 ? 1 : 0;
}

void SetFlagBit(u8 bits[FlagBitArrayBytes], u32 n, u32 value) {
    if (n >= FlagBitArrayBytes * 8) return;
    u8& b = bits[n >> 3];
    const u32 mask = 1u << (n & 7);
    const bool set = (b & mask) != 0;
    if (set == ((value & 1) != 0)) return;
    b = static_cast<u8>(set ? b & ~mask : b | mask);
}

GAME_PROGRESS* GetProgressData() {
    return &g_gameProgress;
}

void SetVariable2198Inverted(const FlagStore& store, int value) {
    SetVariable(store, 2198, (value & 1) ? 0 : 1);
}

} // namespace Kivo::Application
