#pragma once
// The movement graph of a battle map: the steps that may leave each cell for a movement
// profile, the reach search that spreads costs over those steps, the regions walks connect,
// and the zone analysis that tells, for 18 movement profiles, which regions reach which.
#include "common/Types.h"
#include "kivo/application/battle/MoveSearch.h"

namespace Kivo::Application {

class Battle;

const StepKind& GetMoveStep(u32 kind);
u32 GetEdgeBits(const StepMaskMap& edges, PackedCell cell);

// Step flags: the low nibble allows walks, bits 8-11 leaps.
constexpr u16 WalkSteps = 0x000F;
constexpr u16 LeapSteps = 0x0F00;

struct ProfileEdgeContext {
    const MapGrid* grid = nullptr;
    const CellBitMap* candidates = nullptr; // cells the profile may stand on
    const CellBitMap* leapBlocking = nullptr;
    u8 up = 0;
    u8 down = 0;
    u16 movePair = 0; // low byte the movement kind, high byte the crossing kind
    u16 stepFlags = 0;
    u8 leapAlsoWhereWalkable = 0;
};
u32 ComputeProfileEdges(const ProfileEdgeContext& context, PackedCell cell);
// Bits 16-19: the neighbours whose terrain lets movement kinds 4 and 5 step on.
u32 ComputeSpecialKindEdges(const MapGrid& grid, PackedCell cell);

// Attributes 0-53 cost what the terrain look-up gives the pair; 54-63 cost 0.
void BuildProfileCostTable(u16 movePair, u32 variant, TerrainCostTable& out);

struct ReachSearch {
    struct Entry {
        u16 x, y;
        u8 cost;
        u8 specialCount;
        u8 specialA, specialB, extraCost;
    };
    static constexpr u32 RingSize = 1024;

    const MapGrid* grid = nullptr;
    const StepMaskMap* edges = nullptr; // layer 0
    const TerrainCostTable* costs = nullptr;
    Entry ring[RingSize];
    u32 head = 0;
    u32 tail = 0;

    // Queues a start cell at `cost` and writes that cost into the map.
    void Push(PackedCell cell, u8 cost, i8 costMap[MapCellCount]);
    // Spreads costs from the queued entries; -1 in the map is "no cost yet". Costs above 127
    // do not fit the map's signed bytes and count as unreachable.
    void Run(u32 specialLimit, const UNIT* unit, i8 costMap[MapCellCount]);
};

// What the labelling of one profile runs on.
struct ZoneProfile {
    const MapGrid* grid = nullptr;
    const CellBitMap* candidates = nullptr;
    u16 movePair = 0;
    u8 up = 0;
    u8 down = 0;
    u32 variant = 0;
};
constexpr u32 MaxRegionLabels = 255;
// Labels every connected walk region of the candidates in row order (at most 255); the count.
u32 LabelRegions(const ZoneProfile& profile, RegionMap& labels);
bool LabelRegionFrom(const ZoneProfile& profile, PackedCell cell, u8 label, RegionMap& labels);

struct NeighbourRegion {
    u8 label;
    u16 x, y;
};
struct NeighbourContext {
    const MapGrid* grid = nullptr;
    const RegionMap* labels = nullptr;
    const StepMaskMap* edges = nullptr;
    const CellBitMap* candidates = nullptr;
};
// Every step out of region `label` (flooded from `start`) that lands in another labelled
// candidate cell, once per step found: regions repeat.
u32 CollectNeighbourRegions(const NeighbourContext& context, u8 label, PackedCell start, NeighbourRegion* out,
                            u32 capacity);

// The zones reachable from each zone: a 1,024-byte list area, then the {start, count} pair of
// zone z at z - 1. Laid out as the neighbour block a RegionMap reads.
struct ZoneClosure {
    u8 list[1024];
    u8 pairs[256][4]; // little-endian u16 start, u16 count
};
static_assert(sizeof(ZoneClosure) == 2048);

class MoveZoneAnalysis {
public:
    static constexpr u32 ProfileCount = 18;
    static constexpr u32 GroupCount = 6;

    // Excluded cells leave the candidates; `variant` picks the terrain costs of weather.
    void Build(const MapGrid& grid, const PackedCell* excluded, u32 excludedCount, u32 variant);
    // Without the cells of the battle's map objects in use, with the battle's weather variant.
    void BuildForBattle(const MapGrid& grid, const Battle& battle);
    // Limit pair: low byte the first limit, high byte the second; -1 when none fits.
    i32 SelectProfile(u16 limitPair, u16 movePair) const;
    // The profile's labels with its closure as their neighbour block; regionCount 0 and no
    // block when no profile fits.
    RegionMap GetZoneData(u16 limitPair, u16 movePair) const;
    // Breadth first from each zone, without repeats, the zone itself left out. False when the
    // list area ran full.
    static bool BuildClosure(const RegionLinkTable& graph, u32 zoneCount, ZoneClosure& closure);

    RegionMap regions[ProfileCount];
    RegionLinkTable graphs[ProfileCount];
    ZoneClosure closures[ProfileCount];
    u8 limits[GroupCount][2] = {};
    u16 profiles[ProfileCount] = {};
};

// A zone's closure list, as a region map's neighbour block holds it (empty without one).
struct ZoneList {
    const u8* list = nullptr;
    u32 count = 0;
    static ZoneList Of(const RegionMap& map, u32 zone);
    bool Contains(u32 zone) const;
};
// Clears `out`, then marks the cells the area of `size` around `centre` covers inside `mapSize`
// (width | depth << 8) that are linked to the centre: in its zone, or in a zone whose closure
// and the centre zone's closure list each other. Without zone labels the whole area is marked.
// Answers the cells marked.
u32 MarkLinkedArea(const RegionMap& map, CellBitMap& out, PackedCell centre, i32 size, u16 mapSize);

// The battle's analysis, made at battle set-up and built at battle start; null outside battles.
MoveZoneAnalysis* GetBattleMoveZones();
void SetBattleMoveZones(MoveZoneAnalysis* zones);

} // namespace Kivo::Application
