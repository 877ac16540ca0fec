#pragma once
// One battle record: the units, dropped items and map objects of a battle map, the map grid,
// the region map and the state that the game core reads of a battle.
#include "common/Types.h"
#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleEndRecords.h"
#include "kivo/application/battle/BattleChallenges.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/EventTrigger.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/MapRegion.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/WaitTime.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/BattleStateJob.h"
#include "kivo/application/battlemenu/EffectStarter.h"

namespace Kivo::Application {

constexpr int BattleUnitCount = 30;
// Force records, one per unit kind.
constexpr u32 BattleForceCount = 5;
// Shadow alpha of a unit at `unitHeight` over ground at `groundHeight`: (1 - 0.5 x the gap) x
// trunc(strength x displayAlpha / 255 x 192), held to 0-255.
u32 UnitShadowAlpha(f32 strength, u8 displayAlpha, f32 unitHeight, f32 groundHeight);

// The units of the battle's first group (the player's sortie).
constexpr int BattleFirstGroupUnits = 12;

// The root context of the battle flow that a record keeps across a preview reset. The battle
// flow fills it; a restart returns it to its start state.
struct BattleFlowRoot {
    u32 phase = 0;
    u32 step = 0;
    void* owner = nullptr;
    void Restart() { *this = BattleFlowRoot{}; }
};

// A table of the battle flow: 256 entries of eight words, -1 from construction, its count and
// a byte array.
struct BattleFlowTable {
    BattleFlowTable() {
        for (auto& e : entries)
            for (i32& w : e)
                w = -1;
    }
    i32 entries[256][8];
    u32 count = 0;
    u8 bytes[1024] = {};
};

// A cell of the stage where treasure lies hidden: `value` is its treasure-table row; with
// `check` set the treasure is there only when a covered drop marks the cell.
struct SpecialCell {
    u8 x = 0, y = 0;
    u8 check = 0;
    u16 value = 0;
};
constexpr u32 SpecialCellCount = 6;
// A valued cell of the map: where the stage wants cards to appear, weighted by the value.
struct CellValueEntry {
    PackedCell cell;
    u8 value = 0;
};

class Battle;
struct TurnEntry;
// What the item-get display shows when a treasure is found.
struct ItemGetDisplay {
    u16 item = 0;
    Battle* battle = nullptr;
    UNIT* unit = nullptr;
    u8 flags = 0;
};

constexpr u8 BattleEventRecruited = 0x40;

// The marker of an empty animation state.
constexpr i64 EmptyAnimationMarker = -65536;
constexpr u16 CameraScrolling = 0x1;
constexpr u8 CameraFlagScrolled = 0x4;

// Eight bytes carried from one battle to the next: copied into a record at its reset and back
// at the teardown.
extern u8 g_battleCarry[8];

// Geometry of the battle map in world units.
struct BattleMapMetrics {
    f32 cellWidth = 1.0f;
    f32 cellDepth = 1.0f;
    f32 heightUnit = MapHeightStep; // one height class of an object standing on a cell
    f32 heightScale = 1.0f;         // divides the sink depth of a unit below its ground
    f32 shadowScale = 1.0f;         // shadow scale of units whose animation asks for it
    f32 shadowSize = 1.0f;          // edge of the shadow sprite
    Vec4 lightDirection{0.0f, -1.0f, 0.0f, 0.0f};
    // Corners of the cell shape, and their shift on cells with odd x + y.
    Vec4 corners[4]{
        {-0.5f, 0.0f, -0.5f, 0.0f}, {0.5f, 0.0f, -0.5f, 0.0f}, {-0.5f, 0.0f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.5f, 0.0f}};
    Vec4 oddCellOffset;
};
extern BattleMapMetrics g_battleMapMetrics;

class Battle {
public:
    static constexpr u32 EventQueueSize = 32;

    Battle() = default;
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;

    // Returns the record to its start state as record `index` (0-2). Record 2 keeps its
    // battle-flow context: the menus preview on it while the flow runs.
    void Reset(int index);
    // What a restart of the battle from its start clears.
    void ClearForRestart();
    // Clears the object list, then lists the units (with `withUnits`), the 110 map objects
    // and the 60 dropped items, in that order, until the list is full.
    void RegisterObjects(bool withUnits, bool primary);

    BattleGridCell& Cell(u32 x, u32 y) { return grid.At(x, y); }
    const BattleGridCell& Cell(u32 x, u32 y) const { return grid.At(x, y); }
    u32 MapWidth() const { return mapSize & 0xFF; }
    u32 MapHeight() const { return mapSize >> 8; }
    bool InsideMap(i64 x, i64 y) const {
        return x >= 0 && y >= 0 && x < static_cast<i64>(MapWidth()) && y < static_cast<i64>(MapHeight());
    }
    bool SuppressesSide(u32 team) const { return team < 32 && ((suppressedSides >> team) & 1); }
    // The battle event with number `event`; false when the queue is full.
    bool PostEvent(u16 event);
    // Whether a unit on the field (in use, not withdrawn) has unit id 1, the leader.
    bool HasLeaderUnit() const;
    // Prepares the record for a stage of battle type `battleType`; ends with a fresh job root.
    void SetupStage(u8 battleType, const void* stageArgs);
    // The phase of an event scene (phase word 1, the seven words {0, 1, 1, 1, 0, 0, 256}).
    void EnterEventPhase(void* object, void* parameter);
    // Ends the highlight (flag bit 5): the map objects play sequence 1 when the flow's factor is
    // near 1 (0.75-1.25), else 0, and the battle fades back in. Answers the sequence played, -1
    // outside the highlight.
    int EndHighlightMode();
    // Deploys the sortie units and the stage's fixed groups (record 0).
    void DeployUnits(BattleSetupRecord& setup, const i32* param);
    // Fills the attack and exposure ratings (0-10) of every active unit against unit 1.
    void RateUnits();
    // The record's share of a frame: grid, flow step, end condition, cursor, glide and fade.
    void Update();

    // The next `count` (at most 60) turns without changing the record: outSlots[i] is the slot
    // of the i-th turn; the optional second array takes the units (and their times, -1 as 0).
    // `unit` stands in when fewer than two units can act; null means the acting unit.
    void ForecastTurns(int* outSlots, int count, UNIT* unit, int extraWait, TurnEntry* outEntries);
    void ForecastTurnUnits(int* outSlots, int count, UNIT* unit, int extraWait, UNIT** outUnits);
    // The wait of the acting unit's chosen action, 0 without one.
    int GetActionWait();
    // The acting-unit context's life over a turn: a command committed for the acting unit makes
    // it run, its action's end or a chosen wait finishes it, and a new turn starts it over.
    void CommitActingCommand();
    void FinishActingContext();
    // A command of the acting unit is under way: the battle's menus stay shut meanwhile.
    bool ActingContextRunning() const {
        return actingUnit != nullptr && (actingFlags[1] & 1) != 0 && (actingFlags[0] & 1) == 0;
    }
    // Switches the map background's tracked id (on while the watched count is positive).
    void SetTrackedId(bool on) { trackedIdOn = on ? 1 : 0; }

    UNIT units[BattleUnitCount];
    DROP_ITEM dropItems[DropItemCount];
    MAP_OBJECT mapObjects[MapObjectCount];
    ObjectList objects;
    u16 dropItemCounter = 0;
    u8 dropItemsPrimary = 0; // 1 in the live record
    u8 dropDisplayEffect = 0; // a laid card shows the drop effect
    MapGrid grid;
    u16 mapSize = 0;               // the loaded map: width in the low byte, depth in the high byte (cells)
    u8 shadowlessTerrain[32] = {}; // bit t: terrain row t shows no unit shadows
    RegionMap regionMap;
    ARMY army{};
    u32 forceDamage[BattleForceCount] = {}; // damage dealt to the units of each kind
    u8 forceSpawned[BattleForceCount] = {}; // units summoned into each force during the battle
    u8 summonedUnits[32] = {};              // bit n: the unit of loot owner n was summoned (leaves no loot)
    // The cell the stage's computer side is sent to (a half with bit 15 set: none).
    PackedCell objectiveCell{0xFFFF, 0xFFFF};

    i32 watchedCount = 0;
    u8 trackedIdOn = 0;
    f32 shadowStrength = 1.0f;
    u32 suppressedSides = 0; // bit t: units of team t draw uncoloured shadows
    u32 sideColors[4] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
    u32 random = 0;
    UNIT* currentUnit = nullptr;
    const UnitStateHandler* handlers[2] = {}; // 0: player side, 1: the others
    u8 selectionCounter = 0;
    u8 selectionLimit = 60;

    TriggerStateRecord triggerCounters; // what a trigger pass copies
    ChallengeBlock challenges;
    u16 triggerCount = 0;               // the second check's count
    u16 events[EventQueueSize] = {};
    u32 eventCount = 0;

    u8 resultCode = 0;
    u32 flags = 0;
    u64 result = 0;

    i32 stageId = 0;
    i32 index = 0; // 0 live, 1 the computer side's working copy, 2 menu previews
    f32 fadeLevel = 1.0f;
    u8 fadeIn = 1;
    u32 unitLimit = BattleUnitCount;
    BattleFlowRoot flowRoot;
    i64 animationMarker = EmptyAnimationMarker;
    // The job tree's root: only ResetBattleJobStack pushes into it.
    BattleStateCompositeJob jobRoot;
    BattleControlMode controlMode; // installed by the running step's job
    // The acting-unit context. Byte 0's bit 0 marks it finished (the unit's action has ended or
    // it chose to wait); byte 1's bit 0 that a command was committed for the unit this turn.
    UNIT* actingUnit = nullptr;
    UNIT* secondUnit = nullptr;
    UNIT* targetUnit = nullptr;
    u8 actingFlags[3] = {};
    UNIT* lastActedUnit = nullptr;
    // Turn order: the sixteen lanes, the clock of wait ticks and the turn being taken.
    TurnContext lanes[TurnLaneCount];
    // 0x40: the next lane start resumes without advancing wait time; 0x08: the next turn
    // start saves nothing into the fortune ring.
    u8 flowFlags = 0;
    // The turn record: cleared at every turn start with the acting slot and the start cell;
    // the fortune ring tells steps apart by it.
    AiCommand turnRecord{};
    // The saved turn start: a replayed turn starts from it (its unit-work record is the
    // command replayed).
    TurnStartState turnStart;
    u8 rewindTurnEnded = 0; // a replayed turn reached its end: the replay starts over
    // The ring entry a flashback replays: the id of its fortune-ring node (-1 none).
    i16 flashbackEntry = -1;
    u32 totalTicks = 0;
    u16 tickCounter = 0;
    u16 turnCounter = 0; // held at 65535
    PackedCell turnStartCell;
    u8 computerControlled = 0;
    u8 noCamera = 0;
    u8 cameraSkip = 0; // every camera wait holds at once
    u8 cameraLock = 0; // the free camera does not scroll
    u16 cameraScrollState = 0; // CameraScrolling while the stick pans the camera
    u8 cameraFlags = 0;        // CameraFlagScrolled once the stick has panned it
    u8 viewFlags = 0;  // bit 2: the next unit look aims directly
    u16 controlFlags = 0;
    EntryCell entryCells[6] = {}; // where reinforcements enter, from the battle set-up
    u32 entryCellCount = 0;
    u8 rowByte = 255; // row of the fixed state table, 255 none
    u8 countdown = 0;
    // The map-status caption shows while this is set; the player's map-status press in free mode
    // flips it (no stage data sets it).
    u8 mapStatus = 0;
    // The touch overlay's areas stop answering while this is set: from the commitment of a
    // command to the end of its action, as the battle's menus are held.
    u8 touchBlocked = 0;
    u8 cameraCountdown = 5; // frames a moving camera waits before the held zoom buttons ask again
    u8 helpKind = 0;
    u8 carry[8] = {};
    u32 cellBits[MapGridSize] = {}; // bit x of word y: cell (x, y)
    TargetCellList areaCells;       // the area of the action being aimed, and whether it shows
    // Tallies of the units that fell.
    u8 downedCount = 0; // saturating
    u8 capturedCount = 0; // equipment taken by effect kind 60, held at 255
    u8 noRevival = 0;     // set by effect kind 47, cleared by kind 50
    u8 lostCount = 0;   // saturating
    u8 defeatedByClass[8] = {};
    u8 lastBossByte = 0;
    u8 dropDelay = 0; // frames before a drop left at a defeat is handed out
    u32 rewardA = 0;  // at most 9999
    u32 rewardB = 0;
    i8 elementBalance[8] = {}; // -100..100 per element 1-8
    u8 relationBytes[256] = {}; // 0..100 per relation id, raised by the results of actions
    // The stage's first-strike rule (2-4, 0 none) and what it noted: the first side to act, and
    // bit 0 side 1 acted, bit 1 side 2 acted.
    u8 firstStrikeRule = 0;
    u8 firstStrikeSide = 0;
    u8 firstStrikeMarks = 0;
    // The victory the computer side weighs (the stage objective's first condition): kind 0 rout
    // the enemy, 1 defeat its leader, 255 none; the two objective units by unit id (0 none).
    u8 victoryKind = 255;
    u16 victoryUnits[2] = {};
    u8 actionFlags = 0;        // 0x20: a replay step without effect is pending
    u8 actionEnded = 0;
    u8 actionDone = 0; // read by the player's control jobs
    u8 messageSuppression = 0; // no speech windows
    u8 executing = 0;
    u8 controlJobRunning = 0;
    u32 pendingEffect = 0; // effect handle the action leaves behind, stopped when it ends
    u32 endEffect = 0;     // the opening's effect kept to the battle's end (ReleaseEndEffect)
    PackedCell cursorCell;
    PackedCell previousCursorCell;
    u8 cursorFlags = 0;
    // What the event scene leaves for the battle: an entry pair and a byte.
    i32 eventEntryKey = 0;
    i32 eventEntryValue = 0;
    u8 eventByte = 0;
    // The phase the battle flow steps through: its word, sub-state byte and word, and the seven
    // phase words (the fourth the help kind) that an event phase or a preview starts from.
    u32 phaseWord = 0;
    u8 phaseSubByte = 0;
    u16 phaseSubWord = 0;
    u32 phaseWords[7] = {};
    // What an action preview copies from its arguments, and the snapshot it stands on.
    struct PreviewRecord {
        u32 lead[9] = {};
        u16 words[3] = {};
        u16 values[6] = {};
    } preview;
    u8 previewStarted = 0;
    const void* previewSnapshot[2] = {};

    // The stage set-up's state.
    u64 stageCounters[15] = {};
    u8 sixBytes[6] = {};
    BattleSideRecord sides[5];
    u8 battleType = 0;
    u8 typeFollower = 0;
    u8 endCondition = 0; // from the stage snapshot
    u16 stageWord = 0;
    u8 stageFlag = 0;
    const void* stageArgs = nullptr;
    u32 flowPhase = 0;
    u32 flowExtra[2] = {};
    u32 unitCounter = 0;
    i32 deployedCount = 0;
    u8 inputLock = 0;
    u8 cursorHeight = 0;
    // The cursor glide between cells.
    Vec4 glideStart;
    Vec4 glidePosition;
    Vec4 glideSecondStart; // set by the battle flow for the camera control's glide
    Vec4 glideSecondEnd;
    i32 glideElapsed = 0;
    i32 glideLength = 10;

    // The game data's growth pairs A and B, pointed at by every reset.
    const GameDataGrowthPair* listA = nullptr;
    const GameDataGrowthPair* listB = nullptr;

    BattleFlowTable flowTable;
    u8 closingBytes[480] = {};
    // Turn end, battle end, weather and card drops.
    BattleRuleSetup ruleSetup;
    ReinforcementSetup reinforcement;
    u8 reinforcementCounter = 0; // units sent in, held at 255
    BattleEndState endState; // its phase is the battle's phase
    BattleOpening opening;
    BattleRelationRecord relation;
    // The loot the units carry, and the selected unit's state from before its move.
    LootTable loot;
    MoveUndoRecord moveUndo;
    u8 moveUndoCount = 0;
    PlayerControlState player;
    // The computer side: the slot a think ahead was started for (30 none) and the command of
    // the computer turn being played.
    i32 thinkSlot = 30;
    u8 thinkHold = 0; // the next turn start skips the staleness check once
    AiCommand currentCommand{};
    // The cells the stage values (from the 32 x 32 cell map) and the treasure cells.
    u8 cellMap[MapCellCount] = {};
    CellValueEntry cellValues[MapCellCount];
    u32 cellValueCount = 0;
    SpecialCell specialCells[SpecialCellCount];
    u8 specialCellEnabled[SpecialCellCount] = {};
    ItemGetDisplay itemGet;
    u8 itemWindowOption = 0; // set: the item window closes by itself and leaves the focus
    // A card the next turn of this character drops near it (kind 0-15, 17 random).
    u16 forcedCardCharacter = 0;
    u8 forcedCardKind = 0;
    // Bit 0: the stage lets cards drop; bit i + 1: event map object i triggered.
    u8 eventObjectBits = 0;
    u8 eventFlags = 0; // BattleEventRecruited: a unit was recruited in the battle
    u8 doorsOpened = 0; // bit i: the stage's event door i has opened
    u8 eventObjectsChanged = 0;
    // The last turn's action log, kept at its end.
    ActionLog lastTurnLog;
    // Where the acting unit's side should stand, as cells with values and as a map (0-255 per
    // cell, y * 32 + x).
    FrontlineResult frontline;
    u8 frontlineMap[FrontlineCellCount] = {};
    // Bit n: action n's battle line was spoken in this battle.
    u8 spokenActionLines[128] = {};
    u32 actionAura = 0; // the effect an action plays around the field
    CameraFollowRecord effectFollow; // the action effect the battle camera follows
    BattleEffectList effectList;     // effects fired by the unit performances
    // The notice window takes queued notices during the battle only while the hold is 0 and
    // the permit is set.
    u8 noticeHold = 0;
    u32 noticePermit = 0;
};

// The battle being played; on a thread running a think, the battle that think works on.
Battle* GetCurrentBattle();
// While it lives, the calling thread's current battle is `battle`: a think off the main thread
// reads its own copy, never the one the main thread goes on changing.
class ScopedThinkBattle {
public:
    explicit ScopedThinkBattle(Battle* battle);
    ~ScopedThinkBattle();
    ScopedThinkBattle(const ScopedThinkBattle&) = delete;
    ScopedThinkBattle& operator=(const ScopedThinkBattle&) = delete;

private:
    Battle* outer;
};

// Width (low byte) and height (high byte) of the current battle's map; 0 without a battle.
u16 GetMapSize();
// World position of a cell: centre of the cell in x and z, its map height in y; w is 1.
Vec4 GridToWorld(u32 x, u32 y);
// The top of a cell: its ground, raised by three height units, or by the height that the
// cell's object reports when that is above 3.
Vec4 GetCellTopPosition(const Battle* battle, PackedCell cell);
// The cell's map height in height steps (0 outside the grid).
f32 GetCellHeight(const Battle* battle, PackedCell cell);

// In use and none of statuses 0, 1 and 2.
bool IsUnitAbleToAct(const UNIT* unit);

// An entry of the turn lists.
struct TurnEntry {
    UNIT* unit = nullptr;
    i32 sortValue = 0;
};
// qsort form over TurnEntry: ascending sort value, then ascending side index.
int CompareTurnEntries(const void* a, const void* b);

} // namespace Kivo::Application
