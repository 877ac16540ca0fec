#include "kivo/application/unit/CharacterStory.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GAME_DATE.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/ProgressNotices.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u16 VariantLeaves = 1u << 5; // the unit leaves with the battle
constexpr u16 VariantSecond = 1u << 6; // the unit is the character's second form
constexpr int CodeJoined = 13, CodeJoinedSecond = 14, CodeLost = 15;
constexpr u32 PresenceBase = 30;

// A variable whose descriptor names no kind reads 0 and takes no writes.
bool HasKind(int row) {
    const u32 kind = GetVariableDescriptor(row) & 0xF;
    return kind >= VariableKindBit && kind <= VariableKindWord;
}
bool Flag(const UNIT_PARAM& param, u16 bit) {
    return (param.variantFlags & bit) != 0;
}
void SetScriptBit(const FlagStore& store, u32 bit, bool on) {
    const u32 at = TriggerBitsAt + bit / 8;
    if (bit >= 128 || at >= store.size) return;
    const u8 mask = static_cast<u8>(1u << (bit & 7));
    store.bytes[at] = static_cast<u8>(on ? store.bytes[at] | mask : store.bytes[at] & ~mask);
}
// Adds unless the sum would reach 256.
void AddBelow256(const FlagStore& store, int row, int amount) {
    const int sum = GetVariable(store, row) + amount;
    if (sum < 256) SetVariable(store, row, sum);
}

} // namespace

int GetCharacterNumber(const UNIT_PARAM& param) {
    if ((param.flags & UnitFlagSecondBlock) != 0) return 0;
    const int n = g_battleDataManager.UnitRow(param.unitId).U8(47);
    return n >= 1 && n <= StoryCharacterCount ? n : 0;
}

int ReadCharState(const FlagStore& store, int n) {
    return GetVariable(store, CharStateVariable(n));
}

int IsCharacterInArmyByUnitId(const FlagStore& store, const u16* ref) {
    if (ref == nullptr) return 0;
    UNIT_PARAM param{};
    param.unitId = ref[1];
    return IsCharacterInArmy(store, param);
}

int IsCharacterInArmy(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    return n != 0 && ReadCharState(store, n) == 1 ? 1 : 0;
}

int IsCharacterGone(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    return n != 0 && ReadCharState(store, n) == 2 ? 1 : 0;
}

int IsCharacterLostAndFree(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    return n != 0 && ReadCharState(store, n) == 0 && GetVariable(store, CharJoinVariable(n)) == 3 ? 1 : 0;
}

void SetCharCode(const FlagStore& store, int n, int code) {
    SetVariable(store, CharCodeVariable(n), code);
}

void ReleaseCharacter(const FlagStore& store, const UNIT_PARAM& param) {
    if (IsCharacterInArmy(store, param) == 0) return;
    SetVariable(store, CharStateVariable(GetCharacterNumber(param)), Flag(param, VariantSecond) ? 2 : 0);
}

void RecordUnitDeparture(const FlagStore& store, const UNIT_PARAM& param) {
    if ((param.flags & 0x40) != 0 || (param.variantFlags & 0x40) != 0 || param.templateMarker == 0) return;
    const int n = GetCharacterNumber(param);
    if (n == 0) return;
    SetVariable(store, CharStateVariable(n), 0);
    if (GetVariable(store, CharJoinVariable(n)) == 0) SetVariable(store, CharJoinVariable(n), 1);
    SetCharCode(store, n, CodeJoined);
}

void OfferJoin(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    if (n == 0) return;
    SetVariable(store, CharStateVariable(n), 0);
    if (!HasKind(CharJoinVariable(n))) {
        SetCharCode(store, n, CodeJoined);
        return;
    }
    const int join = GetVariable(store, CharJoinVariable(n));
    if (join != 0 && join != 4) return;
    SetVariable(store, CharJoinVariable(n), 1);
    SetCharCode(store, n, CodeJoined);
}

void JoinAsSecond(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    if (n == 0 || Flag(param, VariantSecond)) return;
    SetVariable(store, CharStateVariable(n), 0);
    if (!HasKind(CharJoinVariable(n))) {
        SetCharCode(store, n, CodeJoinedSecond);
        return;
    }
    if (GetVariable(store, CharJoinVariable(n)) != 0) return;
    SetVariable(store, CharJoinVariable(n), 2);
    SetCharCode(store, n, CodeJoinedSecond);
}

void JoinFromTemplate(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    if (n == 0 || param.templateMarker == 0 || Flag(param, VariantSecond)) return;
    SetVariable(store, CharStateVariable(n), 0);
    if (GetVariable(store, CharJoinVariable(n)) != 0) return;
    SetVariable(store, CharJoinVariable(n), 1);
    SetCharCode(store, n, CodeJoined);
}

bool LoseCharacter(const FlagStore& store, const UNIT_PARAM& param) {
    const int n = GetCharacterNumber(param);
    if (n == 0 || Flag(param, VariantLeaves) || Flag(param, VariantSecond)) return false;
    SetCharacterFlag(store, &param, false);
    if (param.templateMarker != 0) return false;
    if (ReadCharState(store, n) == 2) SetVariable(store, CharStateVariable(n), 0);
    if (GetVariable(store, CharJoinVariable(n)) != 0) return false;
    SetVariable(store, CharJoinVariable(n), 3);
    SetCharCode(store, n, CodeLost);
    return true;
}

void LoseCharacterAfterBattle(const FlagStore& store, const UNIT_PARAM& param, bool force) {
    const int n = GetCharacterNumber(param);
    if (n == 0) return;
    SetCharacterFlag(store, &param, false);
    if (!force && param.templateMarker != 0) return;
    if (!Flag(param, VariantLeaves)) {
        if (!HasKind(CharJoinVariable(n))) {
            SetCharCode(store, n, CodeLost);
        } else if (GetVariable(store, CharJoinVariable(n)) == 0) {
            SetVariable(store, CharJoinVariable(n), 3);
            SetCharCode(store, n, CodeLost);
        }
    }
    SetVariable(store, CharStateVariable(n), Flag(param, VariantSecond) ? 2 : 0);
}

bool ReadScriptBit(const FlagStore& store, u32 bit) {
    const u32 at = TriggerBitsAt + bit / 8;
    if (bit >= 128 || at >= store.size) return false;
    return ((store.bytes[at] >> (bit & 7)) & 1) != 0;
}

void SetCharacterFlag(const FlagStore& store, const UNIT_PARAM* param, bool on) {
    if (param == nullptr) return;
    const int n = GetCharacterNumber(*param);
    if (n != 0) SetScriptBit(store, PresenceBase + static_cast<u32>(n), on);
}

void MarkCharactersInBattle(const FlagStore& store) {
    Battle* battle = g_battleManager.battles;
    if (battle == nullptr) return;
    for (const UNIT& unit : battle[0].units)
        if (IsUnitActive(&unit)) SetCharacterFlag(store, &unit.param, true);
}

void AddJoinedCharactersToArmy(const FlagStore& store) {
    Battle* battle = g_battleManager.battles;
    if (battle == nullptr) return;
    for (int n = 1; n <= StoryCharacterCount; ++n) {
        if (ReadCharState(store, n) != 1) continue;
        bool inArmy = false;
        for (const ARMY_UNIT_SLOT& entry : g_army.roster)
            if (entry.inUse != 0 && GetCharacterNumber(entry.param) == n) inArmy = true;
        if (inArmy) continue;
        for (UNIT& unit : battle[0].units) {
            if (!IsUnitActive(&unit) || GetCharacterNumber(unit.param) != n || !Flag(unit.param, VariantLeaves))
                continue;
            // AddMember may clear the slot the copy would come from.
            const UNIT_PARAM copy = unit.param;
            if (ARMY_UNIT_SLOT* member = AddMember(g_army, copy, nullptr, AddMemberTakeEquipment)) {
                LinkArmyMember(g_battleManager, *member, unit);
                RefreshUnitGraphic(&member->param);
            }
            break;
        }
    }
}

void LinkArmyMember(BattleManager& manager, ARMY_UNIT_SLOT& rosterEntry, UNIT& unit) {
    const i8 r = rosterEntry.param.rosterIndex;
    unit.param.rosterIndex = r;
    RecalcUnitParam(unit.param);
    if (manager.battles == nullptr || r < 0 || r >= static_cast<i8>(ArmyRosterSlots)) return;
    BattleSideRecord& player = manager.battles[0].sides[1];
    player.rosterBits[r >> 3] = static_cast<u8>(player.rosterBits[r >> 3] | (1u << (r & 7)));
}

int RefreshUnitGraphic(UNIT_PARAM* param) {
    if (param == nullptr) return 0;
    CalcUnitGraphicId(*param);
    for (ARMY_UNIT_SLOT& entry : g_army.roster)
        if (&entry.param == param) ReadMemberResource(g_army, entry);
    return 1;
}

u16 GetUnitParamGraphicId(const UNIT_PARAM& param) {
    return param.graphicId;
}

u16 GetUnitParamClassGraphic(const UNIT_PARAM& param) {
    return GetRecordUnitGraphic(param);
}

int IsArmyMemberGone(const FlagStore& store, ARMY& army, int unitId) {
    const ARMY_UNIT_SLOT* member = FindMember(army, static_cast<u16>(unitId));
    return member != nullptr ? IsCharacterGone(store, member->param) : 0;
}

int IsMember13GoneWhen2118(const FlagStore& store, ARMY& army) {
    return GetVariable(store, 2118) != 0 ? IsArmyMemberGone(store, army, 13) : 0;
}

int ReadGameFlag1131(const FlagStore& store, int gate) {
    return gate > 0 ? GetVariable(store, 1131) : 0;
}

void RaiseVariable1131(const FlagStore& store, int gate, int value) {
    if (gate > 0 && GetVariable(store, 1131) < value) SetVariable(store, 1131, value);
}

void AddToCounter1919(const FlagStore& store, int amount, int k) {
    AddBelow256(store, 1919 + k, amount);
}

void AddToCounter1910(const FlagStore& store, int amount, int k) {
    AddBelow256(store, 1910 + k, amount);
}

void AddToCounter3695(const FlagStore& store, int amount) {
    AddBelow256(store, 3695, amount);
}

void RaiseVariable2180(const FlagStore& store, int value) {
    int current = GetVariable(store, 2180);
    const u32 kind = GetVariableDescriptor(2180) & 0xF;
    if (kind == VariableKindNibble) {
        if (current < 2) current = 2;
    } else if (kind == VariableKindByte || kind == VariableKindWord) {
        current = current < 2 ? 2 : current > 50 ? 50 : current;
    }
    if (current < value) SetVariable(store, 2180, value);
}

void SetVariable1173(const FlagStore& store, bool on) {
    SetVariable(store, 1173, on ? 1 : 0);
}

bool CheckDayCondition(const FlagStore& store, const GAME_DATE& date, int value) {
    if (GetVariable(store, 1149) == 0) return false;
    if (const ARMY_UNIT_SLOT* member = FindMember(g_army, 13);
        member != nullptr && IsCharacterInArmy(store, member->param) != 0)
        return false;
    return value == MenuDataManager::DayValue(date.GetDayNumber());
}

int CountSortieEntries(const GAME_PROGRESS_WORK& progress, int row) {
    if (row < 0 || row >= GAME_PROGRESS_WORK::FormationCount) return 0;
    int n = 0;
    for (const FORMATION_CELL& cell : progress.formations[row])
        if (cell.slot >= 0) ++n;
    return n;
}

namespace {
// Characters 1..`first` present and no later one.
bool OnlyFirstCharactersPresent(const FlagStore& store, int first) {
    for (int n = 1; n <= StoryCharacterCount; ++n)
        if (ReadScriptBit(store, PresenceBase + static_cast<u32>(n)) != (n <= first)) return false;
    return true;
}
} // namespace

bool IsOnlyLeaderInBattle(const FlagStore& store, const GAME_PROGRESS_WORK& progress) {
    return OnlyFirstCharactersPresent(store, 1) && CountSortieEntries(progress, 0) == 1;
}

bool IsLeaderTrioInBattle(const FlagStore& store, const GAME_PROGRESS_WORK& progress) {
    return OnlyFirstCharactersPresent(store, 3) && CountSortieEntries(progress, 0) == 3;
}

void SetEventSwitch(const FlagStore& store, int index, bool on, GAME_PROGRESS_RECORD& notices, u16* firstSwitch) {
    constexpr u32 SwitchNoticeKind = 4;
    if (index < 0) {
        if (firstSwitch != nullptr) *firstSwitch = 0;
        return;
    }
    if (index > 99) {
        SetVariable(store, (index < 170 ? 1916 : 3526) + index, on ? 1 : 0);
        return;
    }
    const int row = 1702 + index;
    if (!on) {
        SetVariable(store, row, 0);
        return;
    }
    if (firstSwitch != nullptr && *firstSwitch == 0) *firstSwitch = static_cast<u16>(index + 1);
    if (!HasKind(row) || GetVariable(store, row) == 0)
        (void)AddNotice(notices, SwitchNoticeKind, static_cast<u32>(index + 1), 0);
    SetVariable(store, row, 2);
}

const UnitTrigger* FindActiveTrigger(const UnitTrigger* table, int unitId) {
    if (table == nullptr || unitId == 0) return nullptr;
    for (u32 i = 0; i < UnitTriggerCount; ++i) {
        const UnitTrigger& t = table[i];
        if (t.sourceUnitId == unitId && t.targetUnitId != 0 && t.kind == 3) return &t;
    }
    return nullptr;
}

int GetActiveTriggerValue(const UnitTrigger* table, int unitId) {
    const UnitTrigger* t = FindActiveTrigger(table, unitId);
    return t != nullptr ? t->value : 0;
}

} // namespace Kivo::Application

namespace Kivo::Application {

namespace {

UnitTrigger* FlagStoreLinks() {
    static_assert(sizeof(UnitTrigger) * UnitTriggerCount == sizeof(g_gameFlagWork.unitTriggerTable));
    return reinterpret_cast<UnitTrigger*>(g_gameFlagWork.unitTriggerTable);
}

} // namespace

int UnitLinkActionValue(const UNIT_PARAM& param) {
    return GetActiveTriggerValue(FlagStoreLinks(), static_cast<i16>(GetUnitId(param)));
}

int ApplyUnitTriggers(UnitTrigger* table, const UNIT* unit) {
    if (table == nullptr || unit == nullptr) return 0;
    const i16 id = static_cast<i16>(GetUnitId(unit->param));
    int used = 0;
    for (u32 i = 0; i < UnitTriggerCount; ++i) {
        UnitTrigger& t = table[i];
        if (id == 0 || t.sourceUnitId != id) continue;
        if (t.kind == 1 && t.targetUnitId > 0) {
            if (UNIT* target = FindBattleUnitById(t.targetUnitId, true)) {
                target->triggerByte =
                    static_cast<u8>(t.value != 0 ? target->triggerByte | 2u : target->triggerByte & ~2u);
                nn::diag::LogVerbose(1, "kivo: the scene's link from unit %d sets unit %d's trigger bit to %d", id,
                                     t.targetUnitId, t.value != 0 ? 1 : 0);
            }
        }
        t.sourceUnitId = 0;
        ++used;
    }
    return used;
}

int ApplyUnitLinks(const UNIT* unit) {
    return ApplyUnitTriggers(FlagStoreLinks(), unit);
}

void ClearUnitLinkBeforeAttack(const UNIT_PARAM& param) {
    UnitTrigger* t = const_cast<UnitTrigger*>(FindActiveTrigger(FlagStoreLinks(), static_cast<i16>(GetUnitId(param))));
    if (t != nullptr) *t = UnitTrigger{};
}

} // namespace Kivo::Application
