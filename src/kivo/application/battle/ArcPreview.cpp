#include "kivo/application/battle/ArcPreview.h"

#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/item/ItemInfo.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 KindItemAttack = 2;
constexpr u32 PathByte = 33;

} // namespace

bool HasArcPreview(const ACTION_REF& action) {
    if (action.kind == KindItemAttack) {
        return IsItemFlaggedB(action.parameter != 0 ? action.parameter : action.id);
    }
    const DataRow row = GetActionRow(action);
    return (row.valid() && row.U8(PathByte) != 0) || IsProxyActionRef(action);
}

void InitArcPreview(ArcPreviewRecord& record, PackedCell target) {
    record = ArcPreviewRecord{};
    record.target = target;
}

bool BuildArcPreview(ArcPreviewRecord& record, Battle* battle, UNIT* unit, const ACTION_REF& action) {
    if (battle == nullptr || unit == nullptr) {
        return false;
    }
    // The preview flies its own record: the action's flight, if one is under way, is untouched.
    ProjectileFlight flight;
    const ShooterResult end = MakeTrajectory(&flight, battle, unit->cell, unit, record.target, action);
    CopyTrajectory(record.curve, flight);
    record.flightTime = flight.flightTime;
    record.trace = end.trace;
    record.icon[0] = flight.icon[0];
    record.icon[1] = flight.icon[1];
    for (u32 i = 0; i < ArcPreviewPoints; ++i) {
        const f32 t = flight.flightTime * static_cast<f32>(i + 1) / static_cast<f32>(ArcPreviewPoints);
        record.points[i] = flight.flightTime > 0.0f ? SampleTrajectory(record.curve, t) : flight.start;
    }
    record.built = 1;
    return true;
}

void ClearArcPreview(ArcPreviewRecord& record) {
    if (record.built != 0) {
        nn::diag::LogVerbose(1, "battle: the path preview to (%u, %u) is cleared", record.target.x, record.target.y);
    }
    record = ArcPreviewRecord{};
}

} // namespace Kivo::Application
