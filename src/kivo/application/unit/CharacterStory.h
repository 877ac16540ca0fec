#pragma once
// The story state of the named characters (whether each is in the army, has left or may join),
// kept in game variables of a flag store, with the presence bits of the battle, a few story
// counters and the unit trigger table kept beside the store.
#include "common/Types.h"
#include "kivo/application/data/GameVariable.h"

namespace Kivo::Application {

struct GAME_DATE;
struct UNIT_PARAM;
class UNIT;
struct ARMY;
struct ARMY_UNIT_SLOT;
class BattleManager;
struct GAME_PROGRESS_WORK;
struct GAME_PROGRESS_RECORD;

constexpr int StoryCharacterCount = 50;

// Byte 47 of the unit's row of the unit table (1-50); 0 for none and for second-block units.
int GetCharacterNumber(const UNIT_PARAM& param);

// The three variables of character n: its state (0 none, 1 in the army, 2 gone, 3), its join
// state (0 free, 1 joined, 2 joined as a second kind, 3 lost, 4 free at a new game) and the
// code of its last change (13, 14, 15).
constexpr int CharStateVariable(int n) {
    return 470 + n;
}
constexpr int CharJoinVariable(int n) {
    return 520 + n;
}
constexpr int CharCodeVariable(int n) {
    return 570 + n;
}

int ReadCharState(const FlagStore& store, int n);
// `ref` is a record whose second 16-bit word is a unit id.
int IsCharacterInArmyByUnitId(const FlagStore& store, const u16* ref);
int IsCharacterInArmy(const FlagStore& store, const UNIT_PARAM& param);
int IsCharacterGone(const FlagStore& store, const UNIT_PARAM& param);
int IsCharacterLostAndFree(const FlagStore& store, const UNIT_PARAM& param);
void SetCharCode(const FlagStore& store, int n, int code);
void ReleaseCharacter(const FlagStore& store, const UNIT_PARAM& param);
// A named character's unit leaves for good (sold, not lost): its state is cleared, its join
// state becomes 1 when it was free, its last change 13. Units flagged 0x40 in either flag field
// or with no byte after the withdrawn flag are skipped.
void RecordUnitDeparture(const FlagStore& store, const UNIT_PARAM& param);
void OfferJoin(const FlagStore& store, const UNIT_PARAM& param);
void JoinAsSecond(const FlagStore& store, const UNIT_PARAM& param);
void JoinFromTemplate(const FlagStore& store, const UNIT_PARAM& param);
bool LoseCharacter(const FlagStore& store, const UNIT_PARAM& param);
void LoseCharacterAfterBattle(const FlagStore& store, const UNIT_PARAM& param, bool force);
// The leave of a battle unit in a scene is the same record of the character's loss.
inline void RecordCharacterLeave(const FlagStore& store, const UNIT_PARAM& param, bool force) {
    LoseCharacterAfterBattle(store, param, force);
}

// The script bit array (from TriggerBitsAt, 128 bits); bits 31-80 mark the characters present
// in the current battle.
bool ReadScriptBit(const FlagStore& store, u32 bit);
// Sets or clears the presence bit of the unit's character; other units change nothing.
void SetCharacterFlag(const FlagStore& store, const UNIT_PARAM* param, bool on);
// The presence bit of every active unit of the first battle record.
void MarkCharactersInBattle(const FlagStore& store);

// Battle start: each character in the army by its state but without a roster entry joins from
// the first active unit of the first battle record that is that character and leaves with the
// battle; one unit per character.
void AddJoinedCharactersToArmy(const FlagStore& store);
// The battle unit is the new roster entry's: it takes the entry's roster index, its parameters
// are recomputed and the player's side record marks its roster bit.
void LinkArmyMember(BattleManager& manager, ARMY_UNIT_SLOT& rosterEntry, UNIT& unit);
// Recomputes the record's graphic id and, for an army member, loads its graphic resources;
// 0 for null, else 1.
int RefreshUnitGraphic(UNIT_PARAM* param);
u16 GetUnitParamGraphicId(const UNIT_PARAM& param);
// The unit's class picture id.
u16 GetUnitParamClassGraphic(const UNIT_PARAM& param);

// 1 when the army member with that unit id exists and its character is gone.
int IsArmyMemberGone(const FlagStore& store, ARMY& army, int unitId);
int IsMember13GoneWhen2118(const FlagStore& store, ARMY& army);

void RaiseVariable1131(const FlagStore& store, int gate, int value);
// Game variable 1131 for a positive gate (a shop byte, or 1), else 0.
int ReadGameFlag1131(const FlagStore& store, int gate);
// Each adds `amount` unless the sum would reach 256.
void AddToCounter1919(const FlagStore& store, int amount, int k);
void AddToCounter1910(const FlagStore& store, int amount, int k);
void AddToCounter3695(const FlagStore& store, int amount);
void RaiseVariable2180(const FlagStore& store, int value);
void SetVariable1173(const FlagStore& store, bool on);
// Off while variable 1149 is 0 or army member 13 is in the army as its character; otherwise
// whether `value` is the day table's byte for the date's day number. The live date has no home
// in the progress record yet, so the caller passes it.
bool CheckDayCondition(const FlagStore& store, const GAME_DATE& date, int value);

// The sortie rows are the progress record's formations (twelve cells each); an entry counts when
// its slot is not negative. A row out of range counts 0.
int CountSortieEntries(const GAME_PROGRESS_WORK& progress, int row);
// The leader (character 1) alone, or the leader with characters 2 and 3 and no one else, are
// present in the battle, and the current sortie row (formation 0, as the event scenes read it)
// holds exactly that many entries.
bool IsOnlyLeaderInBattle(const FlagStore& store, const GAME_PROGRESS_WORK& progress);
bool IsLeaderTrioInBattle(const FlagStore& store, const GAME_PROGRESS_WORK& progress);
// Switches above 99 are plain variables. Switches 0-99 (variable 1702 + index) turned on become
// 2, announced once by a kind-4 notice while the variable was still 0, and the first switch
// turned on is remembered as index + 1 in `firstSwitch`; a negative index clears that word.
// `firstSwitch` may be null: the progress record holds no such word of its own.
void SetEventSwitch(const FlagStore& store, int index, bool on, GAME_PROGRESS_RECORD& notices, u16* firstSwitch);

// The unit trigger table: ten entries {source unit id, target unit id, kind, value}; a source
// of 0 is an empty entry.
struct UnitTrigger {
    i16 sourceUnitId;
    i16 targetUnitId;
    i16 kind;
    i16 value;
};
constexpr u32 UnitTriggerCount = 10;
// The kind-3 entry of that source (non-zero) with a target; null when none.
const UnitTrigger* FindActiveTrigger(const UnitTrigger* table, int unitId);
int GetActiveTriggerValue(const UnitTrigger* table, int unitId);
// Over the flag store's link records: the kind-3 value the unit's action takes (0 none), and
// the clear of that record before the unit attacks.
int UnitLinkActionValue(const UNIT_PARAM& param);
// The entries whose source is `unit` (null: none) are used up; a kind-1 entry first sets bit 1
// of its target's trigger byte when its value is not 0 and clears it otherwise, the target
// looked up among the live battle's active units. Answers how many entries were used up.
int ApplyUnitTriggers(UnitTrigger* table, const UNIT* unit);
// The same over the flag store's link records.
int ApplyUnitLinks(const UNIT* unit);
void ClearUnitLinkBeforeAttack(const UNIT_PARAM& param);

} // namespace Kivo::Application
