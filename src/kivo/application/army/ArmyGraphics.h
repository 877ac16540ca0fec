#pragma once
// The army's graphics: every roster unit needs its unit graphic in the unit-graphic table and
// its picture in the picture cache before it is shown. Two bulk packs fill both when many are
// missing, so that the per-unit loads that follow find them without reading files.
#include "common/Types.h"

namespace Kivo::Application {

struct ARMY;
struct UNIT_PARAM;
struct UnitGraphicTable;
class PictureCache;

// The bulk packs of unit graphics and pictures (game file 1001).
constexpr u16 ArmyBulkPackFileId = 1001;
constexpr u16 ArmyBulkPacks[2] = {565, 566};
// Fewer missing resources than this read no bulk pack.
constexpr u32 ArmyBulkPackThreshold = 6;

// Where the army's graphics go; what is left null is the game's.
struct ArmyGraphicTargets {
    UnitGraphicTable* table = nullptr;
    PictureCache* cache = nullptr;
};

// The unit's picture and unit graphic resident, with one reference more on each.
void ReadResource(ARMY& army, const UNIT_PARAM& unit, const ArmyGraphicTargets& targets = {});
// Both bulk packs in turn while at least six of the roster's resources are missing; what
// they bring stays without references for the per-unit loads to take.
void readResourcePack(ARMY& army, const ArmyGraphicTargets& targets = {});
// The bulk step when `withPack`, then ReadResource for every roster unit in use.
void ReadAll(ARMY& army, bool withPack, const ArmyGraphicTargets& targets = {});

// The army services these answer (the start-up installs them).
void InstallArmyGraphicServices();

} // namespace Kivo::Application
