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

// What a drawn preview curve is: plain (kind 0, an action's) or an item's arc (kind 1, which
// ends in a marker), its value, its height factor, its colour (0xRRGGBB) and whether it fades
// out towards its end.
struct ArcCurveParams {
    u8 kind = 0;
    u16 value = 0;
    f32 heightFactor = 0.0f;
    u32 rgb = 0xFFFFFF;
    u8 fadesAtEnd = 0;
};

struct ArcPreviewRecord {
    Vec4 points[ArcPreviewPoints];
    PackedCell target;
    // The flight the points are sampled from.
    TrajectoryCurve curve;
    f32 flightTime = 0.0f;
    i32 trace = 0;
    u16 icon[2] = {};
    u8 built = 0;
    ArcCurveParams params; // how the curve is drawn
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


// An action's curve, valued by the action's id: an item attack's is its item's arc, any other
// plain; the height factor is its item's (the weapon in hand for a plain one).
void SetArcFromAction(ArcCurveParams& params, const UNIT& unit, const ACTION_REF& action);
// An item's arc: 3.0 high for an item that flies in an arc (its category's flag B), else the item
// record's rank byte / 10.
void SetArcFromItem(ArcCurveParams& params, u16 item, u16 value);

constexpr u32 ArcCurvePoints = 129;
constexpr u32 ArcCurveSegments = ArcCurvePoints - 1;
// The drawn curve: 129 points along the flight (parameter i / 128 of its time) and each of the
// 128 segments' alphas at its ends: min(a / 10, 1) of 255, or of a level that falls linearly to 0
// past length / 1.2 when the curve fades at its end.
struct ArcCurve {
    Vec4 points[ArcCurvePoints];
    u8 alphaFrom[ArcCurveSegments] = {};
    u8 alphaTo[ArcCurveSegments] = {};
};
void BuildArcCurve(ArcCurve& out, const TrajectoryCurve& curve, f32 duration, const ArcCurveParams& params);
// The record's flight drawn as its curve: one order-table entry a segment (table 5), the last of
// an item's arc with its end marker. Answers the entries added.
u32 DrawArcPreview(const ArcPreviewRecord& record);

} // namespace Kivo::Application
