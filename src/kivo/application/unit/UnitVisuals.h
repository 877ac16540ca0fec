#pragma once
// A unit's per-frame look: the sprite's tint (blinking status colours, fade), its animation and
// weapon overlay, the motion helpers, the pick capsule, and the small curve evaluator the timed
// values share.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;

class UNIT;
class UnitSpriteAnim;

// A point of a timed curve: the value reached at `frame`, eased towards it by `easing`.
struct CurvePoint {
    i16 value = 0;
    u16 unused = 0;
    u16 frame = 0;
    u8 spare = 0;
    u8 easing = 0; // 1 sine in, 2 sine out, 3 halving steps, else linear
};
static_assert(sizeof(CurvePoint) == 8);

// The curve's value at frame `t`: before the second point the first segment holds, past the
// last point the last one. Nothing is written for fewer than two points.
void EvaluateCurve(i32* out, const CurvePoint* points, u32 count, i32 t);

// Moves each colour's red, green and blue towards the target's by (target alpha / 255) x
// `weight` of the difference; alpha stays.
void BlendTowards(u32* colours, u32 target, u32 count, f32 weight);

constexpr u32 TintGreen = 0xFF2E9F08u;   // red 8, green 159, blue 46
constexpr u32 TintDarkRed = 0xFF000080u; // red 128
constexpr u32 TintGrey = 0xFF808080u;

// The display record's two colours: the base from the map under the unit (opaque black without
// one), the grey second colour, both blinking green under statuses 15 and 86 and dark red under
// status 3, with the unit's two alpha bytes.
void UpdateUnitTint(UNIT& unit);
// The map's colour of a cell of `battle`'s map while the map has its cell colours; opaque black
// (none) off the map or without them.
u32 CellLightColour(const Battle* battle, PackedCell cell);

// Game-data constant: frames a one-shot motion plays per frame under the fast-animation switch.
constexpr u32 FastAnimationConstantRow = 193;
// Steps the sprite (fast under the battle's speed switch while a one-shot motion plays) and its
// overlay, and places the overlay by the weapon's overlay record.
void StepUnitAnimation(UNIT& unit);
// The overlay offsets and layer from the overlay record of (animation set, weapon graphic,
// form); false, leaving them cleared, when the game data has none.
bool LookUpOverlayRecord(UNIT& unit, u16 weaponGraphic);

// A motion that plays once: the display switches to it (restarted), the set and motion that
// played before it follow, and `oneShotSet` remembers it. PlayOneShotSet keeps the motion.
void PlayOneShotMotion(UNIT& unit, u8 set, i8 motion);
void PlayOneShotSet(UNIT& unit, u8 set);
// The object's facing as motion of `set`, restarted, unless that already plays.
void SetAnimationSetIfChanged(OBJECT& object, u8 set);
// The current motion restarted at a frame drawn from the battle's generator, at `frame`, or
// at its last frame.
void RestartMotionRandomFrame(UnitSpriteAnim& display, u32* random);
void SetMotionFrame(UnitSpriteAnim& display, u16 frame);
void SetMotionLastFrame(UnitSpriteAnim& display);

// Sizes of a pick capsule from a frame's first part, in sprite pixels.
constexpr f32 PickBodyScale = 0.011046875f;
constexpr u32 PickBodyGroup = 2;
// The unit's pick capsule, upright over its position, in the collision world; nothing when it
// has one, when there is no collision world or when the frame has no part.
void CreatePickBody(UNIT& unit);
// Into or out of the world as the unit stands on the field or not, and moved with the unit.
void SyncPickBody(UNIT& unit);
// Out of the world, and the unit's reference dropped.
void DestroyPickBody(UNIT& unit);

// What the effect library takes for an effect kept at a unit.
struct EffectRequest {
    i32 identifier = -1;
    u8 parameters[64] = {};
    u32 kind = 0;
    Vec4 vectors[2];
    u32 handle = 0;
};
void InitEffectRequest(EffectRequest& request, u32 handle, u32 kind);

// The memory of a unit allocated on its own, handed back once the unit is destroyed.
void ReleaseUnitRecord(void* unit);

} // namespace Kivo::Application
