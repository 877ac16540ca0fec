#pragma once
// The path preview of an action being aimed: whether the action shows the path of what it
// throws, and the record of that path (eight points along the flight, the target cell and the
// flight's curve) that the battle manager keeps while the cursor aims.
#include "common/Types.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/event/ProjectileFlight.h"

namespace Kivo::Application {

class Battle;
class UNIT;

constexpr u32 ArcPreviewPoints = 8;

struct ArcPreviewRecord {
    Vec4 points[ArcPreviewPoints];
    PackedCell target;
    // The flight the points are sampled from.
    TrajectoryCurve curve;
    f32 flightTime = 0.0f;
    i32 trace = 0;
    u16 icon[2] = {};
    u8 built = 0;
};

// Item attacks whose item's category flies to its target (category byte 1), and any other
// action whose row has its path byte set or that is an item's use.
bool HasArcPreview(const ACTION_REF& action);
// An empty record aiming at `target`.
void InitArcPreview(ArcPreviewRecord& record, PackedCell target);
// The flight of the unit's action from its cell to the record's target, sampled at eight
// points; false (the record left empty) without a unit or a battle.
bool BuildArcPreview(ArcPreviewRecord& record, Battle* battle, UNIT* unit, const ACTION_REF& action);
// Clears the record; logs once when a built path goes.
void ClearArcPreview(ArcPreviewRecord& record);

} // namespace Kivo::Application
