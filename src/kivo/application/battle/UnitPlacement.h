#pragma once
// Units entering a battle map: into a given slot, into the first free slot, or a whole
// placement list at the start of a battle.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;

// The entry record's link bytes (0: none; n: link index n - 1): the unit's own link index and
// the link indices of the two units it is tied to.
namespace EntryLinkColumn {
constexpr u32 own = 177;
constexpr u32 first = 178;
constexpr u32 second = 179;
} // namespace EntryLinkColumn

// One entry of a placement list (30 entries, one per slot).
struct UnitPlacementEntry {
    u8 present = 0;
    u8 facing = 0;
    PackedCell cell;
    u8 flagBits = 0; // bit i: first byte of the unit's flag record i
    u8 entry = 0;    // entry number; 0: slot + 1
    UNIT_PARAM param{};
};

// The lowest slot not in use; 30 when every slot is.
int FindFreeUnitSlot(const UNIT* units);
// Places `param` in `slot` at `cell`, facing `direction` (held to 0-3). Null, with nothing
// changed, for a slot outside 0-29 or a cell off the current map. Draws one number from the
// battle random state for the unit's random byte and one for its animation phase; with mode 1
// the unit row's effect is attached.
UNIT* PlaceBattleUnit(UNIT* units, const UNIT_PARAM& param, PackedCell cell, int direction, int slot, int mode,
                      u8 entry);
// PlaceBattleUnit into the first free slot; null when none is free or the cell is refused.
UNIT* AddBattleUnit(UNIT* units, const UNIT_PARAM& param, PackedCell cell, int direction, int mode, u8 entry);
// Places every present entry in its slot with its cell, facing and flag bits; an absent
// entry only drops its slot's pick body. The caller resets the record's units first.
void PlaceUnitList(UNIT* units, const UnitPlacementEntry* entries, int mode);
// The inverse of PlaceUnitList: each of the 30 units written to its entry (present, cell,
// facing, parameters, flag bits and entry number).
void SavePlacementList(const UNIT* units, UnitPlacementEntry* entries);
// Draws `list`'s byte 0 ids among its ten non-zero ids (u16s at bytes 2-20, in order): all of
// them, in order and without a draw, when there are no more; else one draw each from `random`,
// each taking the drawn id out. Answers the ids written to `out` (at most ten).
int PickRandomIds(u16* out, u32* random, const u8* list);
// Every unit in use and on the field is in the idle performance.
bool AreAllUnitsIdle(const UNIT* units);
// The unit-table row, row 0 at or beyond the row count.
DataRow GetUnitTableRow(u16 row);
// The palette variant of a unit's sprite from its parameters and its unit and class rows.
u8 SelectPaletteVariant(const UNIT_PARAM& param);
// Binds animation-set table entry `entry` to the unit's display and restarts its motion at a
// random phase.
void SetAnimationSet(UNIT& unit, u32 entry);
// The unit's palette variant, animation set and body kinds from its parameters and its unit and
// class rows (at placement, and when its side or character changes).
void RefreshUnitLooks(UNIT& unit);

// The event scene's own work that its reset puts back to neutral: three counters, its window
// object, the shared wait timer, the scene's voice (the play id of the last sound the scene
// started on an event channel) and three further values.
struct EventSceneWork {
    u16 counters[3] = {};
    struct Window {
        u8 flags[2] = {};
        u16 mode = 0;
    } window;
    struct Timer {
        u32 milliseconds = 0;
        i32 frames = 0;
        i32 owner = -1;
    } timer;
    struct Stream {
        u8 state = 0;
        u8 flags = 0;
        i32 currentId = -1;
    } stream;
    i32 values[3] = {};
};
extern EventSceneWork g_eventSceneWork;

// The timer counts frames / 60 seconds (0 frames: 0 ms); the wait belongs to nobody yet.
void StartWait(EventSceneWork::Timer& timer, int frames);
// The scene's voice goes: its stream object ends (state 5, flag bit 0) and the first bank
// controller voice playing the current id is stopped; the id is forgotten.
void StopEventStream();
// The scene's counters, window (mode 15) and further values cleared, a wait of `waitFrames`
// started, and with `stopStream` the scene's voice stopped.
void ResetEventScene(int waitFrames, bool stopStream);
// The 30 target links of an event record and its two counters.
struct EventTargetRecord {
    i16 links[30] = {};
    i32 counters[2] = {};
};
void ClearEventTargets(EventTargetRecord& record);
// How the scene's voice is stopped: the sound of the bank controller voice playing the id
// (false when none plays it). The default walks the sound layer's controllers.
using EventStreamStopper = bool (*)(i32 playId);
void SetEventStreamStopper(EventStreamStopper stopper);

// Starts an effect on a placed unit and answers its handle (0: none). The effect layer
// installs it; without it no effect is attached.
using UnitEffectStarter = u32 (*)(u16 effectId, const Vec4& position, u8 sequence);
void SetUnitEffectStarter(UnitEffectStarter starter);

} // namespace Kivo::Application
