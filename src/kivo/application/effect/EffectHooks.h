#pragma once
// The game's side of the effect library: the 22 hooks that the effect manager installs. The
// hooks of the battle's effect camera, unit colours and screen fades come with the battle's
// effect hooks; until then they answer the neutral value.
#include "kivo/application/battle/OBJECT.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffView.h"

namespace Kivo::Application::Effect {

// The update class the battle gives its own effects: they step with the battle's speed, and
// only they reach the battle's hooks (a target's tint, its colour).
inline constexpr u32 BattleUpdateClass = 1;

// A battle effect's hit queue, owned by the battle.
struct EffectHitQueue {
    static constexpr i32 Capacity = 30;
    struct Entry {
        u8 kind;
        i32 value;
    } entries[Capacity];
    i32 count;
};

// One target of a battle effect (32 bytes of the instance's target list).
struct EffectTargetRecord {
    u32 cell; // x low 16 bits, y high 16 bits
    u32 reserved0;
    EffectHitQueue* hitQueue; // or null
    u8 reserved1[10];
    u16 unitSlot; // bit 15: no unit, the cell stands for the target
    u8 hitValue;
    u8 markFlags; // bit 0 command 1 may mark it, bit 1 command 24
    u8 reserved2[2];

    PackedCell Cell() const { return PackedCell::FromPacked(cell); }
};
static_assert(sizeof(EffectTargetRecord) == 32);

// Every hook of the table, filled.
QsEffHooks GameEffectHooks();

// Hooks 1 and 3: a battle effect's target (by index) or unit (by slot) position by mode.
bool EffectHookTargetPosition(QsVec4* out, i32 index, i32 mode);
bool EffectHookUnitPosition(QsVec4* out, i32 slot, i32 mode);
// Hooks 6 and 16: a hit (kind 0) or a mark (kind 1) goes into the target's hit queue when the
// target's flags let it; a full queue drops it.
void EffectHookTargetHit(u32 id, i32 index);
void EffectHookTargetFlag(i32 index);
// Hook 7: an element's colour laid over the units and map objects its switches pick (its
// own unit, its run's target, every target, the other units, the map objects) and, with bit 6,
// the battle's outline colour. Answers how many objects took it.
u32 EffectHookColourElement(void* element);
// Hook 8, element type 208 while a battle runs: tints units through their palette slots, sets
// the screen filter, the outline colour or the blended colour, as the element's switches say.
// Answers the palette operations queued.
u32 EffectHookTintElement(void* element, f32 weight);
// The screen filter's colour pair by mode (0-2; others do nothing) and one palette operation of
// the mode for every palette slot in use; answers the operations queued.
u32 EffectSetScreenFilter(u32 mode, u32 rgba);
// One palette operation of mode 0 (blend), 1 (add) or 2 (subtract) for a palette slot; false
// when refused (another mode, no slot, the palettes held or the frame's queue full).
bool EffectQueuePaletteOp(u32 mode, u32 rgba, i32 slot);
// Hooks 10-12 over the effect camera record: a camera element's offsets summed for the step,
// its hold taking the camera, its end handing it back once nothing else holds it.
void EffectHookCameraOffset(void* element);
void EffectHookCameraHold(void* element);
void EffectHookCameraRelease(void* element);
// Hook 17: this game takes no notice of the positions effects report.
void EffectHookPositionNotice(QsEffHandle handle, QsVec4* point, u32 value);
// Hook 13: while the battle state's first word is 2 the camera approaches the battle's focus
// pairs in 15 steps and the effect holds it until it is destroyed; otherwise nothing. True when
// the focus was taken.
bool EffectHookCameraFocus(QsEffHandle handle);
// Hooks 18 and 19: the screen fade of the map background darkens or clears over `frames`
// frames, unless it already runs that way.
void EffectHookDarken(i32 frames);
void EffectHookBrighten(i32 frames);
// The facing table's matrix for a unit facing under the hook's flags.
i32 EffectFacingIndex(i32 facing, u32 flags);

// Hook 9: a child list effect of the run's entry, started at the parent's origin and playing
// entry `play` (1-15); nothing when the run already holds 31 children or, for a battle effect,
// the run's target record refuses the target mode.
void EffectHookSpawnChild(QsEffSeqRun* run, u32 entry, u32 targetMode, u32 play);
// Hooks 14 and 15: a battle effect shows or hides every unit of the battle.
void EffectHookShowAllUnits(i32 type);
void EffectHookHideAllUnits(i32 type);
// A mask of the battle's unit slots: 255 shows the unit in that slot, 0 hides it, other values
// leave it as it is.
constexpr int UnitMaskSize = 128;
void ApplyUnitMask(const u8 mask[UnitMaskSize]);
// Hook 20: what the game attached to the instance goes.
void EffectHookInstanceDestroyed(QsEffInstance* instance, u32 value);
// Hook 21: events 33-36; 33 and 34 set the effect step count back to 1.
u32 EffectHookEvent(i32 code, u32 a, u32 b);
// The active camera record's matrices, eye and target for the library's view set-up.
bool EffectCameraFrame(QsEffCameraFrame* out);
// The scene camera effects see while no battle camera record is active (the title's scenes,
// character creation); null matrices take it away again.
void SetEffectSceneCamera(const f32 view[16], const f32 projection[16], const f32 eye[3]);
// The scene camera's view and projection; false while none is set.
bool GetEffectSceneCamera(f32 view[16], f32 projection[16]);
// Hook 22: the bank's sounds stop and it unloads.
void EffectHookUnloadBank(i32 bank);

} // namespace Kivo::Application::Effect
