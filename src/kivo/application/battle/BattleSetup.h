#pragma once
// What a battle starts from: the start value and options, the battle flow's set-up record with
// the stage snapshot and its sortie and stage units, the stage's terrain, and the per-frame
// objects the battle manager steps around the battle flow (opening sequence, map ambience,
// award sequencer, the battle view).
#include "common/Types.h"
#include "kivo/application/battle/MapGrid.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Platform {
class BgResourceProxy;
}

namespace Kivo::Application {

class Battle;
class UNIT;

// The first byte is the battle type (the map ambience type).
struct BattleStartSpec {
    u64 value = 0;
    u8 BattleType() const { return static_cast<u8>(value & 0xFF); }
};

struct BattleStartOptions {
    u8 head[8] = {};
    u8 zoomLevel = 0; // 0 the near zoom, 255 the far one
    u8 rest[13] = {};
};

// Saved with the game and in the restart snapshot.
struct BattleOptionRecord {
    u8 speedToggle = 0;
    u32 view = 0;
    u8 zoomLevel = 0;
    u8 rest[13] = {};
};

// What the set-up reads from the stage: its end rules, the route and the deployment cells.
struct StageSetupRules {
    u8 endCondition = 0;
    u8 leaderRule = 0;    // entry byte 36: 1 counts the leader's fall even for a template unit
    u8 thirdSideFoes = 0; // entry byte 227: side 3 counts among the enemies
    u8 routeFlag = 0;
    PackedCell routeCell;
    i32 deploymentCount = 0;
    PackedCell deploymentCells[12];
    i32 rewardRow = 0; // the twelve-column table's row of the reward base in battle mode 1
};

// A sortie slot: a roster unit of the army that goes into the battle.
struct SortieSlot {
    u8 inUse = 0;
    i8 rosterIndex = -1;
};

// A placement record of a unit the stage itself fields, in one of its three groups (1-3): a
// fixed record always goes in, a random one by its weight.
enum : u8 { PlacementFixed = 1, PlacementRandom = 2 };
struct StageGroupUnit {
    u8 group = 0;
    u8 facing = 0;
    u8 kind = PlacementFixed;
    u8 weight = 0;
    u8 placed = 0;
    PackedCell cell;
    UNIT_PARAM param{};
};

constexpr int StageGroupCapacity = 30;
constexpr u32 BattleMoneyCap = 99999999;

// The side records of a battle: five sides, each with a money word and a roster bit set.
struct BattleSideRecord {
    u32 words[5] = {};
    u32 money = 0;
    u8 rosterBits[14] = {}; // bit r: roster unit r fielded
};

// The battle flow's record of a battle being set up.
struct BattleSetupRecord {
    u32 deploymentWord = 0;
    u32 workingWord = 0;
    bool hasSnapshot = false;
    StageSetupRules snapshot;
    SortieSlot sortie[12];
    u32 sideData[5] = {};
    u32 money = 0;
    i32 param = 0;
    StageGroupUnit groupUnits[StageGroupCapacity];
    int groupUnitCount = 0;
    // The computer units' level: a fixed one (255: none), else the party's best plus the offset.
    u8 enemyLevel = 255;
    i8 enemyLevelOffset = 0;
    // The computer side turns cautious when side 1 or side 2 has fewer units left (beyond those
    // it summoned) than these (0: never).
    i8 minimumForce[2] = {};
    bool finished = false;
};
extern BattleSetupRecord g_battleSetupRecord;

// The battle flow's globals that the set-up and the frame read.
struct BattleFlowGlobals {
    u8 startFlags[2] = {};
    u8 blocking = 0;  // stops the battle's flow step and the speed toggle
    u32 modeWord = 0; // 2 refuses the speed toggle
    u8 endStateByte = 0;
    // The lift of the marks over units: the second value of display-offset row 8, taken at
    // every battle reset.
    f32 markLift = 0.0f;
    // The global factor the highlight's end reads, and the global fade it restarts.
    f32 factor = 1.0f;
    f32 fadeStep = 0.0f;
    u8 fadeUpdate = 0;
    u32 contextWord = 0; // cleared when a preview ends
};
extern BattleFlowGlobals g_battleFlow;

// The stage map's size and terrain tables as the map background loaded them.
struct StageTerrain {
    u16 mapSize = 0;
    MapTerrainTables tables;
};
extern StageTerrain g_stageTerrain;

// The battle's view state: view requests, zoom range and the camera's current zoom.
struct BattleView {
    static constexpr u32 NoView = 3;
    static constexpr u32 CameraParameterTableWord = 88;
    // The zoom range a battle view starts with.
    static inline f32 zoomLimits[2] = {0.7f, 1.4f};

    void Initialize();
    // Zoom from the saved zoom byte of the start options, the camera on `cell`, `view` at once.
    void Setup(u32 cell, int view);
    // The first of override, action, select, input and base that is not 3.
    u32 ResolvedView() const;
    void Step();

    u32 currentView = 0;
    u32 baseView = 0;
    u32 overrideView = NoView;
    u32 actionView = NoView;
    u32 selectView = NoView;
    u32 inputView = NoView;
    u8 enabled = 1;
    u8 changed = 1;
    i32 settleCountdown = 0;
    u8 returnToDefault = 0;
    f32 zoomNear = 0.7f;
    f32 zoomFar = 1.4f;
    f32 zoom = 1.0f; // the battle camera's current zoom
    f32 zoomFactor = 0.8f;
    f32 marginX = 0.0f;
    f32 marginY = 0.0f;
    f32 lookMarginX = 0.0f;
    f32 lookMarginY = 0.0f;
    f32 edgeMargins[2] = {};
    i32 edgeScrollLimit = 40;
    f32 scrollSpeeds[2][2] = {{0.02f, 0.04f}, {0.02f, 0.08f}};
    i32 scrollSteps[2][2] = {{1, 3}, {8, 3}};
    u16 scrollWord = 256;
    u8 atFarZoom = 0; // the camera's zoom lies within 0.001 of the far zoom
};

// Gives the units of side 2, the dropped items and the map objects their entry cue one after
// another over 120 frames.
struct BattleOpeningSequence {
    u32 mode = 0; // 0 off, 1 normal, 2 skips units with flag bit 7
    u32 phase = 0;
    i32 next = 0;
    i32 wait = 0;
    i32 period = 0;
    u32 step = 0; // 0 units, 1 dropped items, 2 map objects

    void Update(Battle& battle);

private:
    bool Cue(Battle& battle);
};
extern BattleOpeningSequence g_openingSequence;

// The map-object layer: the battle's ambience over the map (its effect, its sound and their
// interval) and the story's view of the same layer (the map kind its effect was chosen for, its
// variant and the variant's transition). One record serves both.
struct MapAmbience {
    u32 state = 0; // 2 while a scene holds the ambience; 5 fading out
    u8 sceneOwned = 0;
    u8 type = 0;
    u32 effect = 0;
    i32 soundId = -1;
    i32 fadeCount = 0;
    i32 interval = 0;
    i32 counter = 0;
    u8 enabled = 0;
    u32 flags = 0; // bit 0 fading out, bit 1 the view switch, bit 2 the highlight
    u32 viewWord = 0;
    i32 countdown = 0;
    u8 effectOn = 0;
    u8 suppressed = 0;
    u8 viewSwitch = 0; // mirrored into flags bit 1
    u8 kind = 0;       // the map's kind the effect was chosen for
    u8 variant = 0;
    i32 transition = 0; // frames of the variant's transition left

    bool SetType(u8 type, bool flag);
    // Draws on `seed` (the battle manager's generator) for the next interval.
    void Update(u32& seed);
    // State 5, bit 0 of the flags, and the layer's sound stopped over 1000 ms.
    static void FadeOut();
    // The layer's effect for `type` on a map of `kind`: the old effect goes, and the new one (if
    // the pair names one) plays at once, hidden.
    static void SetEffect(int type, int kind);
};
extern MapAmbience g_mapAmbience;
// The story's side of the layer put back: its type, kind, variant, effect, sound and state.
void ResetMapObjectLayer();

// Hands items won to a side and announces them.
struct AwardSequencer {
    struct Item {
        u8 bytes[6];
    };
    static constexpr int ItemCapacity = 12;

    void Initialize() { *this = AwardSequencer{}; }
    void Step();

    Item items[ItemCapacity] = {};
    i32 count = 0;
    i32 state = 0; // 0 idle, 2 start, 3-6 the steps
    Battle* battle = nullptr;
    i32 side = 0;
    i32 otherSide = 0;
    u8 given = 0;
    u8 modeByte = 0;
    u8 announce = 0;
    u8 group = 0;
};
extern AwardSequencer g_awardSequencer;

// The windows and the battle flow's hand-overs the award sequencer waits on and calls. Until the
// HUD and the battle flow install theirs the windows read idle and nothing is handed over.
struct AwardServices {
    bool (*messageWindowIdle)() = nullptr;
    bool (*infoWindowIdle)() = nullptr;
    int (*handOverItem)(const AwardSequencer::Item& item, int side) = nullptr;
    int (*handOverSpoils)(Battle& battle, int group, int side, int max) = nullptr;
    void (*markSpoils)(Battle& battle, int group, int side) = nullptr;
    void (*showInfo)(const char* text, int value, u8 option) = nullptr;
};
void SetAwardServices(const AwardServices& services);

// What the set-up and the frame ask of the battle flow, its rules, the HUD and the sound layer;
// each may be absent until those are built, and then does nothing (no damage, no route, every
// toggle allowed, the battle flow's step is the job tree's root).
struct BattleRules {
    void (*placeStageUnits)(Battle& battle) = nullptr;
    i32 (*actionDamage)(UNIT& actor, UNIT& target, u16 action, PackedCell from) = nullptr;
    bool (*acceptsStandCell)(const UNIT& unit, PackedCell cell) = nullptr;
    void (*searchRoute)(Battle& battle, int mode, PackedCell start, void* work, u64 route[8][2]) = nullptr;
    bool (*speedToggleAllowed)() = nullptr;
    void (*showSpeedIndicator)(bool on) = nullptr;
    void (*playAmbienceCue)(u32 effect, int sequence, int sound) = nullptr;
    // A named command of the sound engine ("Play1xSpeed", "Play2xSpeed").
    void (*postSoundCommand)(const char* name) = nullptr;
    void (*playSe)(int sound, f32 volume) = nullptr;
    void (*flowStep)(Battle& battle) = nullptr;
    // Steps the battle flow's two embedded objects; answers the unit they report (may be null).
    UNIT* (*stepEmbeddedObjects)(Battle& battle) = nullptr;
    // What the cell's shown object is to the cursor (2: a raised object).
    int (*cellObjectKind)(const Battle& battle, PackedCell cell) = nullptr;
};
void SetBattleRules(const BattleRules& rules);
const BattleRules& GetBattleRules();

// What the battle reads of the global input state: bit 6 of byte 5 (the speed button pressed)
// and the flags word (bits 27 and 28 the camera requests); `held` while buttons or the stick
// are held.
struct BattleInputView {
    u8 bytes[8] = {};
    u32 flags = 0;
    u8 held = 0;
};
extern BattleInputView g_battleInput;
// Once a frame after the menu input: the button words into the battle's view.
void UpdateBattleInput();

// Reads the stage's units from the entry file's records into the set-up record, and the stage
// row into its snapshot; the route starts from the stage's start cell on `background`.
void BuildSetupRecordFromEntry(BattleSetupRecord& record, int stageId, u16 background);
// The size, cell heights and cell attributes of a loaded map; false while it holds none.
bool ReadStageTerrain(const Kivo::Platform::BgResourceProxy& map, StageTerrain& out);
// The battle's valued cells (where buff cards drop) from the stage row, replacing the cell map
// and its value list; answers their number. Stands in for the stage's event set-up.
u32 LoadStageValuedCells(Battle& battle, int stageId);
// The battle part of entering a stage scene: the map (map id 0: none) loaded from the map file
// table and read for its terrain, the manager up, the entry file read, the set-up and the
// stage. Answers the number of units deployed, -1 when no battle could be set up.
int EnterStageBattle(int stageId, u16 entryIndex, int mapId, int mapVariant);

// The rule hooks of the battle's state, effects and HUD, installed in one place when a stage's
// battle is set up: status 88's raise of a stat (status rows 110 and 111; a raise, since a stat
// is held at 0 and a lowering could not be given back), the map objects' hit
// categories (map-object rows 29 and 30), the cards' drop effect, the sign scores of the fielded
// units, the pop-up bars' value, the battle state's trigger checks, the defeat-line window and
// the stage's event doors (stage rows 60-74).
void InstallBattleRuleHooks(Battle& battle);

// The victory the computer side weighs, from the objective row the story names (game variable
// 100): its kind and two objective units into the battle. Read on the main thread before a think.
void ReadBattleVictory(Battle& battle);

} // namespace Kivo::Application
