#include "kivo/application/data/UnitReference.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitRules.h"

#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {

constexpr u16 PlayerUnitId = 1;

const char* PlayerName() {
    return GetDefaultUnitName(PlayerUnitId);
}

const char* NameTableText(u16 number) {
    const DataTable names = g_battleDataManager.Table(GameDataWord::unitNameTable);
    if (number >= names.Count()) return nullptr;
    const char* label = names.Row(number).Label(0);
    if (label == nullptr) return nullptr;
    return g_textManager != nullptr ? g_textManager->GetText(label) : label;
}

} // namespace

const char* GetUnitRefName(const UnitRef& ref) {
    switch (ref.kind) {
    case UnitRefRoster: {
        if (ref.id >= ArmyRosterSlots) return nullptr;
        const ARMY_UNIT_SLOT& slot = g_army.roster[ref.id];
        if (slot.inUse == 0) return nullptr;
        if (GetUnitId(slot.param) == PlayerUnitId) return PlayerName();
        return slot.name.text;
    }
    case UnitRefEntry: {
        // The entry file's records keep no name record of their own: an entry unit is named by
        // its unit id through the name table.
        const u8* record = g_entryManager.Record(ref.id);
        if (record == nullptr) return nullptr;
        const u16 unitId = ks::util::loadLE16(record + EntryRecordColumn::unitId);
        return unitId == PlayerUnitId ? PlayerName() : NameTableText(unitId);
    }
    case UnitRefNameNumber:
        return ref.id == PlayerUnitId ? PlayerName() : NameTableText(ref.id);
    case UnitRefGeneric:
        return GetDefaultUnitName(ref.id);
    default:
        return nullptr;
    }
}

} // namespace Kivo::Application
