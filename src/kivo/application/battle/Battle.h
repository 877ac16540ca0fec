#pragma once
// One battle record: the units, dropped items and map objects of a battle map, the map grid,
// the region map and the state that the game core reads of a battle.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/EventTrigger.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/MapRegion.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

constexpr int BattleUnitCount = 30;
// Shadow alpha of a unit at `unitHeight` over ground at `groundHeight`: (1 - 0.5 x the gap) x
// trunc(strength x displayAlpha / 255 x 192), held to 0-255.
u32 UnitShadowAlpha(f32 strength, u8 displayAlpha, f32 unitHeight, f32 groundHeight);

// The units of the battle's first group (the player's sortie).
constexpr int BattleFirstGroupUnits = 12;

// One cell of the map grid.
struct GridCell {
    OBJECT* object = nullptr;
    UNIT* unit = nullptr;
    OBJECT* third = nullptr;
};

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

    GridCell& Cell(u32 x, u32 y) { return grid[CellIndex(x & 31, y & 31)]; }
    const GridCell& Cell(u32 x, u32 y) const { return grid[CellIndex(x & 31, y & 31)]; }
    u32 MapWidth() const { return mapSize & 0xFF; }
    u32 MapHeight() const { return mapSize >> 8; }
    bool InsideMap(i64 x, i64 y) const {
        return x >= 0 && y >= 0 && x < static_cast<i64>(MapWidth()) && y < static_cast<i64>(MapHeight());
    }
    bool SuppressesStatus(int status) const {
        return status >= 0 && status < 96 && ((suppressedStatuses[status >> 3] >> (status & 7)) & 1);
    }
    bool SuppressesSide(u32 team) const { return team < 32 && ((suppressedSides >> team) & 1); }
    // The battle event with number `event`; false when the queue is full.
    bool PostEvent(u16 event);
    // Switches the map background's tracked id (on while the watched count is positive).
    void SetTrackedId(bool on) { trackedIdOn = on ? 1 : 0; }

    UNIT units[BattleUnitCount];
    DROP_ITEM dropItems[DropItemCount];
    MAP_OBJECT mapObjects[MapObjectCount];
    ObjectList objects;
    GridCell grid[MapCellCount];
    u16 mapSize = 0;                   // width in the low byte, height in the high byte (cells)
    u8 heightGrid[MapCellCount] = {};  // map height of each cell in height steps
    u8 terrainGrid[MapCellCount] = {}; // terrain row of each cell
    u8 shadowlessTerrain[32] = {};     // bit t: terrain row t shows no unit shadows
    RegionMap regionMap;
    ARMY army{};

    i32 watchedCount = 0;
    u8 trackedIdOn = 0;
    f32 shadowStrength = 1.0f;
    u8 suppressedStatuses[12] = {}; // bit s: status s reads as absent
    u32 suppressedSides = 0;        // bit t: units of team t draw uncoloured shadows
    u32 sideColors[4] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
    u32 random = 0;
    UNIT* currentUnit = nullptr;
    const UnitStateHandler* handlers[2] = {}; // 0: player side, 1: the others
    u8 selectionCounter = 0;
    u8 selectionLimit = 60;

    TriggerStateRecord triggerCounters; // what a trigger pass copies
    u16 triggerCount = 0;               // the second check's count
    u16 events[EventQueueSize] = {};
    u32 eventCount = 0;

    u8 resultCode = 0;
    u32 flags = 0;
    u64 result = 0;
};

Battle* GetCurrentBattle();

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
