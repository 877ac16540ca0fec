#include "kivo/application/battle/ArcPreview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/battle/ActionFlight.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/graphics/OrderTable.h"
#include "nn/diag/Log.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

constexpr u8 KindItemAttack = 2;
constexpr u32 PathByte = 33;
constexpr u32 ItemRankByte = 26;
constexpr f32 ArcTypeHeight = 3.0f;
constexpr u32 ArcOrderTable = 5;
constexpr f32 RibbonHalf = 0.03f;
constexpr f32 MarkerHalf = 0.15f;
constexpr f32 FadeFrom = 1.0f / 1.2f;

// One segment's draw: its two ends with their colours (0xAABBGGRR vertex colours), and for an
// item's arc the end marker's icon.
struct ArcSegmentEntry {
    Vec4 from, to;
    u32 colourFrom = 0, colourTo = 0;
    u8 marker = 0;
    u16 icon[2] = {};
};

u32 VertexColour(u32 rgb, u8 alpha) {
    return (static_cast<u32>(alpha) << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void PutVertex(u8* v, u32 colour, f32 x, f32 y, f32 z) {
    std::memcpy(v, &colour, 4);
    std::memcpy(v + 4, &x, 4);
    std::memcpy(v + 8, &y, 4);
    std::memcpy(v + 12, &z, 4);
}

void DrawArcSegment(Ov::Graphics::CommandContext& list, void* data) {
    const ArcSegmentEntry& e = *static_cast<const ArcSegmentEntry*>(data);
    constexpr i32 ColourPositionFormat = 0x24, StripPrimitive = 4, BlendFlag = 0x80;
    constexpr f32 Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A flat ribbon across the segment's run over the ground.
    f32 sx = -(e.to.z - e.from.z), sz = e.to.x - e.from.x;
    const f32 n = std::sqrt(sx * sx + sz * sz);
    if (n > 1e-6f) {
        sx = sx / n * RibbonHalf;
        sz = sz / n * RibbonHalf;
    } else {
        sx = RibbonHalf;
        sz = 0.0f;
    }
    u8* v = list.AllocateRaw(64);
    if (v == nullptr) return;
    PutVertex(v, e.colourFrom, e.from.x - sx, e.from.y, e.from.z - sz);
    PutVertex(v + 16, e.colourFrom, e.from.x + sx, e.from.y, e.from.z + sz);
    PutVertex(v + 32, e.colourTo, e.to.x - sx, e.to.y, e.to.z - sz);
    PutVertex(v + 48, e.colourTo, e.to.x + sx, e.to.y, e.to.z + sz);
    list.SetMatrix(Identity);
    list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
    list.SetStateFlag(BlendFlag, true);
    list.SetState2A(ColourPositionFormat);
    list.SetVertexData(v);
    list.Draw(StripPrimitive, 4);
    if (e.marker == 0) return;
    Ov::Graphics::Texture* icon = ProjectileIconTexture(e.icon);
    if (icon == nullptr) return;
    struct TexturedVertex {
        f32 u, v, x, y, z;
    };
    auto* q = reinterpret_cast<TexturedVertex*>(list.AllocateRaw(4 * sizeof(TexturedVertex)));
    if (q == nullptr) return;
    const f32 y = e.to.y + 0.02f;
    q[0] = {0, 0, e.to.x - MarkerHalf, y, e.to.z - MarkerHalf};
    q[1] = {1, 0, e.to.x + MarkerHalf, y, e.to.z - MarkerHalf};
    q[2] = {1, 1, e.to.x + MarkerHalf, y, e.to.z + MarkerHalf};
    q[3] = {0, 1, e.to.x - MarkerHalf, y, e.to.z + MarkerHalf};
    list.PushTextureSlot(0, icon);
    list.SetColor(0xFFFFFFFFu);
    list.SetState2A(0x22);
    list.SetVertexData(q);
    list.Draw(34, 4);
    list.PushTextureSlot(0, static_cast<Ov::Graphics::Texture*>(nullptr));
}

} // namespace

void SetArcFromItem(ArcCurveParams& params, u16 item, u16 value) {
    params.kind = 1;
    params.value = value;
    const DataRow record = GetItemRecord(ITEM_ID(item));
    params.heightFactor = IsItemFlaggedB(item) ? ArcTypeHeight
                                               : static_cast<f32>(record.valid() ? record.U8(ItemRankByte) : 0) / 10.0f;
}

void SetArcFromAction(ArcCurveParams& params, const UNIT& unit, const ACTION_REF& action) {
    const u16 weapon = GetEquipmentId(unit.param, 0);
    SetArcFromItem(params, action.kind == KindItemAttack ? action.id : weapon, action.id);
    // An item attack throws its item: its arc ends in the item's marker.
    params.kind = action.kind == KindItemAttack ? 1 : 0;
}

void BuildArcCurve(ArcCurve& out, const TrajectoryCurve& curve, f32 duration, const ArcCurveParams& params) {
    for (u32 i = 0; i < ArcCurvePoints; ++i)
        out.points[i] = SampleTrajectory(curve, duration * static_cast<f32>(i) / static_cast<f32>(ArcCurveSegments));
    const auto level = [&](u32 at) {
        const f32 p = static_cast<f32>(at) / static_cast<f32>(ArcCurveSegments);
        if (params.fadesAtEnd == 0 || p <= FadeFrom) return 255.0f;
        return std::max(0.0f, 255.0f * (1.0f - (p - FadeFrom) / (1.0f - FadeFrom)));
    };
    for (u32 a = 0; a < ArcCurveSegments; ++a) {
        const f32 in = std::min(static_cast<f32>(a) / 10.0f, 1.0f);
        const f32 out2 = std::min(static_cast<f32>(a + 1) / 10.0f, 1.0f);
        out.alphaFrom[a] = static_cast<u8>(in * level(a));
        out.alphaTo[a] = static_cast<u8>(out2 * level(a + 1));
    }
}

u32 DrawArcPreview(const ArcPreviewRecord& record) {
    if (record.built == 0 || record.flightTime <= 0.0f) return 0;
    Kivo::Graphics::OrderTable* table = Kivo::Graphics::GetOrderTable(ArcOrderTable);
    if (table == nullptr) return 0;
    ArcCurve curve;
    BuildArcCurve(curve, record.curve, record.flightTime, record.params);
    u32 added = 0;
    for (u32 a = 0; a < ArcCurveSegments; ++a) {
        ArcSegmentEntry e;
        e.from = curve.points[a];
        e.to = curve.points[a + 1];
        e.colourFrom = VertexColour(record.params.rgb, curve.alphaFrom[a]);
        e.colourTo = VertexColour(record.params.rgb, curve.alphaTo[a]);
        e.marker = a + 1 == ArcCurveSegments && record.params.kind == 1 ? 1 : 0;
        e.icon[0] = record.icon[0];
        e.icon[1] = record.icon[1];
        const Kivo::Graphics::OrderTablePosition at{e.from.x, e.from.y, e.from.z};
        if (table->AddEntry(DrawArcSegment, &e, sizeof e, &at, 0, 0, 0.0f)) ++added;
    }
    return added;
}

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
    SetArcFromAction(record.params, *unit, action);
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
