#include "kivo/application/data/UnitReference.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitRules.h"

#include "ks/util/LittleEndian.h"
#include "ov/util/TextEncoding.h"

#include <cstring>

namespace Kivo::Application {

namespace {

constexpr u16 PlayerUnitId = 1;

const char* PlayerName() {
    return GetDefaultUnitName(PlayerUnitId);
}

// Callers name number 1, the player, themselves.
const char* NameTableText(u16 number) {
    return number == PlayerUnitId ? nullptr : BATTLE_DATA_MANAGER::GetUnitName(number);
}

constexpr std::size_t NameTextBytes = 56;

// A name made from game data: the text cut to 56 bytes without splitting a character.
STORED_NAME MadeName(const char* text, u16 id) {
    STORED_NAME name{};
    name.defaultNameId = id;
    if (text == nullptr) return name;
    std::memcpy(name.text, text, Ov::Utf8CutLength(text, NameTextBytes));
    name.languageTag = static_cast<u8>(GetLanguage() + 1);
    return name;
}

u16 EntryUnitId(const u8* record) {
    return ks::util::loadLE16(record + EntryRecordColumn::unitId);
}

} // namespace

STORED_NAME GetUnitNameData(const UnitRef& ref) {
    switch (ref.kind) {
    case UnitRefRoster:
        if (ref.id >= ArmyRosterSlots || g_army.roster[ref.id].inUse == 0) return STORED_NAME{};
        return g_army.roster[ref.id].name;
    case UnitRefEntry: {
        // Entry records keep no name record: the entry unit is named through the name table.
        const u8* record = g_entryManager.Record(ref.id);
        if (record == nullptr) return STORED_NAME{};
        const u16 unitId = EntryUnitId(record);
        return unitId == PlayerUnitId ? MadeName(PlayerName(), 0) : MadeName(NameTableText(unitId), unitId);
    }
    case UnitRefNameNumber:
        return MadeName(ref.id == PlayerUnitId ? PlayerName() : NameTableText(ref.id), ref.id);
    case UnitRefGeneric:
        return MadeName(GetDefaultUnitName(ref.id), ref.id);
    default:
        return STORED_NAME{};
    }
}

const u8* GetUnitEntry(const UnitRef& ref) {
    if (ref.entryIndex < 0) return nullptr;
    return g_entryManager.Record(ref.entryIndex);
}

const char* GetBattleUnitName(const UNIT_PARAM& param) {
    const UnitRef ref = param.rosterIndex >= 0 ? UnitRef{static_cast<u16>(param.rosterIndex), UnitRefRoster, -1}
                                               : UnitRef{GetUnitId(param), UnitRefNameNumber, -1};
    return GetUnitRefName(ref);
}

const char* GetUnitRefName(const UnitRef& ref) {
    switch (ref.kind) {
    case UnitRefRoster: {
        if (ref.id >= ArmyRosterSlots) return nullptr;
        const ARMY_UNIT_SLOT& slot = g_army.roster[ref.id];
        if (slot.inUse == 0) return nullptr;
        if (GetUnitId(slot.param) == PlayerUnitId) return PlayerName();
        // A record made from game data in another language is named anew in this one.
        const char* resolved = ResolveStoredName(&slot.name);
        return resolved != nullptr && resolved[0] != '\0' ? resolved : slot.name.text;
    }
    case UnitRefEntry: {
        // The entry file's records keep no name record of their own: an entry unit is named by
        // its unit id through the name table.
        const u8* record = g_entryManager.Record(ref.id);
        if (record == nullptr) return nullptr;
        const u16 unitId = EntryUnitId(record);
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
