#include "kivo/application/army/SortieTeam.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/save/GameImage.h"

namespace Kivo::Application {

namespace {

// The script bits that name who stands in the team (31 onwards) end at 80.
constexpr u32 FirstTeamBit = 31;
constexpr u32 LastTeamBit = 80;

bool ScriptBitSet(const FlagStore& store, u32 n) {
    const u32 at = TriggerBitsAt + n / 8;
    return store.bytes != nullptr && at < store.size && ((store.bytes[at] >> (n % 8)) & 1) != 0;
}

// Bits 31 .. 31 + set - 1 set and every later team bit clear.
bool TeamBitsAre(const FlagStore& store, u32 set) {
    for (u32 n = FirstTeamBit; n <= LastTeamBit; ++n)
        if (ScriptBitSet(store, n) != (n < FirstTeamBit + set)) return false;
    return true;
}

} // namespace

int GetFormationSet(const GAME_PROGRESS_WORK& work) {
    return work.formationSet < GAME_PROGRESS_WORK::FormationCount ? work.formationSet : 0;
}

bool SetFormationSet(GAME_PROGRESS_WORK& work, int set) {
    if (set < 0 || set >= GAME_PROGRESS_WORK::FormationCount) return false;
    work.formationSet = static_cast<u8>(set);
    return true;
}

u32 CountSortieTeamUnits(const GAME_PROGRESS_WORK& work) {
    u32 n = 0;
    for (const FORMATION_CELL& cell : work.formations[GetFormationSet(work)])
        n += cell.slot >= 0 && cell.slot < static_cast<int>(ArmyRosterSlots) ? 1 : 0;
    return n;
}

bool IsSoloTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work) {
    return TeamBitsAre(store, 1) && CountSortieTeamUnits(work) == 1;
}

bool IsTrioTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work) {
    return TeamBitsAre(store, 3) && CountSortieTeamUnits(work) == 3;
}

bool IsSoloTeam() {
    return IsSoloTeam(GameFlagWorkStore(), GetProgressRecord().work);
}

bool IsTrioTeam() {
    return IsTrioTeam(GameFlagWorkStore(), GetProgressRecord().work);
}

} // namespace Kivo::Application
