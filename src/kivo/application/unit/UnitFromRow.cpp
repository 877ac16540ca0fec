#include "kivo/application/unit/UnitFromRow.h"

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "kivo/application/unit/UnitStats.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

int CompanionDeityEntry(u16 unitId) {
    switch (unitId) {
    case 1:
        return 0;
    case 2:
    case 41:
    case 70:
        return 1;
    case 3:
    case 42:
        return 2;
    case 16:
        return 3;
    case 133:
        return 4;
    case 134:
        return 5;
    case 135:
        return 6;
    default:
        return -1;
    }
}

u8 GetCompanionDeity(const u8* table, u16 unitId) {
    const int e = CompanionDeityEntry(unitId);
    return table != nullptr && e >= 0 ? table[e] : 0;
}

bool CreateUnitParamFromRow(UNIT_PARAM& out, const u8* row, u32 rowBytes, const i32* list, const u8* level,
                            u32* random, const u8* companions) {
    InitUnitParam(out);
    if (row == nullptr || rowBytes < UnitRowColumn::kind + 2) return false;
    const u16 unit = ks::util::loadLE16(row + UnitRowColumn::unitId);
    for (const i32* p = list; p != nullptr && *p >= 0; ++p)
        if (static_cast<u32>(*p) == unit) return false;
    auto byteAt = [&](u32 at) -> u8 { return at < rowBytes ? row[at] : 0; };
    out.unitId = unit;
    out.side = 1;
    // Available: a unit whose state byte is 0 joins the army down, with no hit points.
    out.templateMarker = 1;
    out.classId = byteAt(UnitRowColumn::classId);
    const u8 rowLevel = byteAt(UnitRowColumn::level);
    out.level = rowLevel != 0 ? rowLevel : level != nullptr && *level != 0 ? *level : 1;
    out.graphicsVariant = byteAt(UnitRowColumn::graphicsVariant);
    if (rowBytes >= UnitRowColumn::nameId + 2) out.nameId = ks::util::loadLE16(row + UnitRowColumn::nameId);
    const u8 deity = byteAt(UnitRowColumn::deity);
    out.deity = deity == CompanionDeityMarker ? GetCompanionDeity(companions, unit) : deity;
    i32 growth[UnitStatCount] = {};
    for (u32 i = 0; i < UnitStatCount; ++i)
        growth[i] = byteAt(UnitRowColumn::growth + i);
    AddStatBonusRecord(out, growth);
    // The personal value drawn from `random` has no field of its own in the record yet.
    (void)random;
    CalcUnitGraphicId(out);
    return true;
}

namespace {
bool Listed(const i32* list, u16 unit) {
    for (const i32* p = list; p != nullptr && *p >= 0; ++p)
        if (static_cast<u32>(*p) == unit) return true;
    return false;
}
} // namespace

bool MakeEntryUnitParam(UNIT_PARAM& out, const u8* record, const i32* list, const u8* level, u32* randomA,
                        u32* randomB) {
    InitUnitParam(out);
    if (record == nullptr || Listed(list, ks::util::loadLE16(record + EntryRecordColumn::unitId))) return false;
    MakeUnitParamFromTemplate(out, record, nullptr, level, randomA, randomB);
    out.facing = record[EntryRecordColumn::facing];
    out.pool0 = out.derived[0];
    out.pool1 = out.derived[1];
    return true;
}

bool ClassAllowsDeity(u8 classId, u8 deity) {
    if (deity < 1 || deity > 6) return false;
    // A class past the table, or rows too short for the column, would read a neighbour's bytes.
    const DataTable table = g_battleDataManager.classTable();
    if (classId >= table.Count() || table.Stride() < static_cast<i32>(ClassDeityColumn + 6u)) return false;
    const DataRow row = table.Row(classId);
    return row.valid() && row.U8(ClassDeityColumn + deity - 1u) == 1;
}

} // namespace Kivo::Application
