#include "kivo/application/unit/UnitVisuals.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/MapSprite.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/event/MapActivation.h"
#include "kivo/application/hud/BattleHudSettings.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "ks/util/LittleEndian.h"
#include "ov/collision/KiCollision.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

constexpr f32 QuarterTurn = 1.5707964f;

i32 CurveWeight(u8 easing, i32 b, i32 d) {
    switch (easing) {
    case 1:
        return d != 0 ? static_cast<i32>(std::sin(static_cast<f32>(b) * QuarterTurn / static_cast<f32>(d)) * 256.0f)
                      : 256;
    case 2:
        return d != 0 ? 256 - static_cast<i32>(std::sin(static_cast<f32>(d - b) * QuarterTurn / static_cast<f32>(d)) *
                                                256.0f)
                      : 256;
    case 3: {
        // 128 + 64 + 32 + ... over b terms.
        i32 g = 0;
        for (i32 k = 0, step = 128; k < b && step > 0; ++k, step >>= 1)
            g += step;
        return g > 256 ? 256 : g;
    }
    default:
        return d != 0 ? b * 256 / d : 0;
    }
}

// Rounded, so a full blend lands on the target's byte itself.
u8 Channel(f32 f) {
    const f32 v = f * 255.0f;
    return static_cast<u8>(v < 0.0f ? 0 : v > 255.0f ? 255 : std::lround(v));
}

} // namespace

void EvaluateCurve(i32* out, const CurvePoint* points, u32 count, i32 t) {
    if (out == nullptr || points == nullptr || count < 2) return;
    u32 i = 0;
    if (t >= static_cast<i32>(points[1].frame)) {
        i = count - 2;
        for (u32 k = 0; k + 1 < count; ++k)
            if (static_cast<i32>(points[k].frame) <= t && t < static_cast<i32>(points[k + 1].frame)) {
                i = k;
                break;
            }
    }
    const i32 b = t - static_cast<i32>(points[i].frame);
    const i32 d = static_cast<i32>(points[i + 1].frame) - static_cast<i32>(points[i].frame);
    const i32 g = CurveWeight(points[i + 1].easing, b, d);
    *out = points[i].value + (points[i + 1].value - points[i].value) * g / 256;
}

void BlendTowards(u32* colours, u32 target, u32 count, f32 weight) {
    const f32 share = static_cast<f32>(target >> 24) / 255.0f * weight;
    for (u32 i = 0; i < count; ++i) {
        u32 c = colours[i] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            f32 f = static_cast<f32>((colours[i] >> shift) & 0xFF) / 255.0f;
            f += share * (static_cast<f32>((target >> shift) & 0xFF) / 255.0f - f);
            c |= static_cast<u32>(Channel(f)) << shift;
        }
        colours[i] = c;
    }
}

u32 CellLightColour(const Battle* battle, PackedCell cell) {
    const i32 x = cell.SignedX(), y = cell.SignedY();
    if (g_mapActivation.ready == 0 || battle == nullptr || !battle->InsideMap(x, y) || x >= MapCellGrid ||
        y >= MapCellGrid)
        return 0xFF000000u;
    return g_cellColourTable[y][x];
}

void UpdateUnitTint(UNIT& unit) {
    u32 colours[2] = {CellLightColour(unit.battle, unit.cell), TintGrey};
    if (g_battleHudSettings.noBlink == 0) {
        const f32 w = (std::sin(static_cast<f32>(unit.frameCounter) / 100.0f * 2.0f * 3.1415927f) + 1.0f) * 0.5f;
        if (unit.HasStatus(15) || unit.HasStatus(86)) BlendTowards(colours, TintGreen, 2, w);
        if (unit.HasStatus(3)) BlendTowards(colours, TintDarkRed, 2, w);
    }
    const u32 alpha = static_cast<u32>(unit.alphaA) * unit.alphaB / 255;
    for (u32& c : colours)
        c = (c & 0x00FFFFFFu) | (alpha << 24);
    unit.display.colors[0] = colours[0];
    unit.display.colors[1] = colours[1];
    // A silent unit's sprite plays no sounds.
    if ((unit.actionFlags & 0x10) != 0)
        unit.display.flags |= UnitSpriteAnim::FlagMuted;
    else
        unit.display.flags &= static_cast<u16>(~UnitSpriteAnim::FlagMuted);
}

namespace {

constexpr u32 OverlaySetTableWord = 78;
constexpr u32 OverlayGroupBytes = 8;
constexpr u32 OverlayGroups = 16;
constexpr u32 OverlaySecondHalf = 128; // motions 2 and 3
constexpr i32 OverlayKindAlternate = 10;

// The record of (set, graphic, form): the set's entry of the overlay set table names a
// sub-table of the overlay record block, whose row with the graphic row's record number it is.
DataRow FindOverlayRecord(u32 set, u16 graphic, bool alternate) {
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    const DataTable sets = d.Table(OverlaySetTableWord);
    const GraphicRow g = d.GetGraphicRow(graphic);
    if (g.graphicNumber < 0) return {};
    for (i64 r = 0; r < sets.Count(); ++r) {
        const DataRow row = sets.Row(r);
        if (!row.valid() || row.I32(0) != static_cast<i32>(set)) continue;
        const i16 entry = row.I16(alternate ? 6 : 4);
        if (entry < 0) return {};
        const OffsetBlock block = d.OverlayBlock();
        const DataRow at = block.Entry(static_cast<u32>(entry));
        if (!at.valid()) return {};
        const DataTable records = DataTable::At(at.data(), at.available(), 0);
        for (i64 k = 0; k < records.Count(); ++k) {
            const DataRow record = records.Row(k);
            if (record.valid() && record.I32(0) == g.overlayRecord) return record;
        }
        return {};
    }
    return {};
}

} // namespace

bool LookUpOverlayRecord(UNIT& unit, u16 weaponGraphic) {
    const ObjectDisplay& o = unit.overlay;
    const bool alternate = unit.overlayKind == OverlayKindAlternate;
    DataRow record = FindOverlayRecord(o.set, weaponGraphic, alternate);
    if (!record.valid()) record = FindOverlayRecord(o.set, unit.fallbackGraphic, alternate);
    if (!record.valid()) return false;
    const u32 group = static_cast<u32>(o.cell) < OverlayGroups ? o.cell : OverlayGroups - 1;
    const u32 at = group * OverlayGroupBytes + (o.motion > 1 ? OverlaySecondHalf : 0);
    // A record cut short gives no place rather than bytes past it.
    if (record.available() < at + 12) return false;
    unit.overlayX = record.I16(at + 4);
    unit.overlayY = record.I16(at + 6);
    unit.overlayLayer = record.I16(at + 10);
    return true;
}

void StepUnitAnimation(UNIT& unit) {
    const bool oneShot = unit.oneShotSet >= 0 && unit.display.set == static_cast<u8>(unit.oneShotSet);
    const i32 fast = g_battleDataManager.Constant(FastAnimationConstantRow);
    const int n = g_battleManager.speedApplied != 0 && oneShot && fast > 0 ? fast : 1;
    unit.display.Step(n);
    if ((unit.display.flags & UnitSpriteAnim::FlagEnded) != 0 && oneShot) unit.oneShotSet = -1;
    if ((unit.display.flags & UnitSpriteAnim::FlagStoppedOnMarker) != 0)
        unit.overlay.flags |= UnitSpriteAnim::FlagPaused;
    unit.overlay.Step(n);
    unit.overlayX = unit.overlayY = unit.overlayLayer = 0;
    if (unit.overlayKind < 0 || unit.overlay.data == nullptr) return;
    // The weapon shares the body's graphic rule.
    const u16 weapon = SelectUnitGraphic(UnitGraphicKeyOf(unit));
    LookUpOverlayRecord(unit, weapon);
}

void PlayOneShotMotion(UNIT& unit, u8 set, i8 motion) {
    ObjectDisplay& d = unit.display;
    const u8 playing = d.set;
    d.SetMotion(set, motion, false);
    d.Queue(playing);
    unit.oneShotSet = set;
}

void PlayOneShotSet(UNIT& unit, u8 set) {
    PlayOneShotMotion(unit, set, unit.display.motion);
}

void SetAnimationSetIfChanged(OBJECT& object, u8 set) {
    ObjectDisplay& d = object.display;
    const i8 motion = static_cast<i8>(object.facing & 3);
    if (d.set == set && d.motion == motion) return;
    d.SetMotion(set, motion, true);
}

void RestartMotionRandomFrame(UnitSpriteAnim& display, u32* random) {
    display.RandomPhase(random);
}

void SetMotionFrame(UnitSpriteAnim& display, u16 frame) {
    display.SetMotion(display.set, display.motion, false);
    display.StartAt(frame);
}

void SetMotionLastFrame(UnitSpriteAnim& display) {
    const i32 length = display.MotionLength();
    SetMotionFrame(display, length > 1 ? static_cast<u16>(length - 1) : 0);
}

void CreatePickBody(UNIT& unit) {
    if (unit.pickBody) return;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    const u8* parts = nullptr;
    if (collision == nullptr || SpriteFrameParts(unit.display, &parts) == 0) return;
    const f32 w = static_cast<f32>(ks::util::loadLE16(parts + 4));
    const f32 h = static_cast<f32>(ks::util::loadLE16(parts + 6));
    // The scale is a texel's size at sprite scale 4; other scales get a capsule of the size drawn.
    const u8 spriteScale = unit.display.data[4] != 0 ? unit.display.data[4] : 1;
    const f32 texel = PickBodyScale * 4.0f / static_cast<f32>(spriteScale);
    unit.pickRadius = w * texel * 0.5f;
    unit.pickLength = std::max(0.0f, h * texel - 2.0f * unit.pickRadius);
    const Vec4 at = unit.world;
    Ov::Collision::CollisionBodyDesc desc{};
    desc.position[0] = at.x;
    desc.position[1] = at.y + unit.pickRadius + unit.pickLength * 0.5f;
    desc.position[2] = at.z;
    desc.position[3] = 1.0f;
    desc.group = PickBodyGroup;
    desc.userValue0 = unit.slot;
    unit.pickBody = collision->CreateCapsuleBody(desc, unit.pickRadius, unit.pickLength);
    if (unit.pickBody) collision->AddBody(unit.pickBody);
}

void SyncPickBody(UNIT& unit) {
    if (!unit.pickBody) return;
    Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance();
    const bool onField = IsUnitOnField(&unit);
    if (collision != nullptr && onField != unit.pickBody->IsInWorld()) {
        if (onField)
            collision->AddBody(unit.pickBody);
        else
            collision->RemoveBody(unit.pickBody);
    }
    unit.pickBody->SetPosition(unit.world.x, unit.world.y + unit.pickLength * 0.5f + unit.pickRadius, unit.world.z,
                               true);
}

void DestroyPickBody(UNIT& unit) {
    if (!unit.pickBody) return;
    if (Ov::Collision::KiCollision* collision = Ov::Collision::KiCollision::GetInstance())
        collision->RemoveBody(unit.pickBody);
    unit.pickBody.reset();
}

void InitEffectRequest(EffectRequest& request, u32 handle, u32 kind) {
    request = EffectRequest{};
    request.identifier = -1;
    request.kind = kind;
    request.vectors[0] = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    request.vectors[1] = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    request.handle = handle;
}

void ReleaseUnitRecord(void* unit) {
    Ov::Memory::Free(unit);
}

} // namespace Kivo::Application
