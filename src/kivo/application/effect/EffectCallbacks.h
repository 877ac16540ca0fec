#pragma once
// The callbacks that the effect library calls while it plays an effect. None keeps state of
// its own: each reads or changes the effect manager and, through its battle view, the battle.
#include "common/Types.h"
#include "kivo/application/effect/EffectManager.h"

namespace Kivo::Application::Effect {

constexpr u32 HandleTag = 0x20000000u;
constexpr u32 SoundBankReferenceBit = 1u << 30;

// Raises the nesting depth (a start that would reach 32 is refused), checks the context row's
// flags for type-1 and type-2 starts, takes an instance node and hands out its handle; 0 when
// refused, with the depth as it was.
u32 StartEffect(EffectManager& m, const EffectStartDesc& desc);
// The library's end of a start: the depth back down by one.
void EndEffectStart(EffectManager& m);
// The handle of a start: ((count << 12) masked to 28 bits) | (node address mod 4096) | tag.
u32 ComposeEffectHandle(u32 count, const void* node);

// The column when the battle has a unit object there, else 0; 0 above 29.
u32 UnitOfColumn(EffectManager& m, u32 column);
// Marks the objects that the instance's flag bits name (nothing while the context is idle).
void MarkEffectObjects(EffectManager& m, const EffectInstance& instance);
// Returns its argument.
u64 EffectNoOp(u64 argument);
void RowEventA(EffectManager& m, EffectInstance* instance, u32 row);
void RowEventB(EffectManager& m, EffectInstance* instance, u32 row);
// Layers 0, 1, 3, 4 and 5; any other layer draws nothing.
void DrawEffectLayer(EffectManager& m, int layer);
void EndEffectLayers(EffectManager& m);
void EffectFinished(EffectManager& m, EffectInstance* instance);
void ReleaseEffectSoundBank(EffectManager& m, u32 reference);
void ReleaseEffectTimeline(EffectManager& m);

// The callback table that the effect library calls through.
struct EffectCallbackTable {
    u32 (*start)(EffectManager&, const EffectStartDesc&) = nullptr;
    u32 (*unitOfColumn)(EffectManager&, u32) = nullptr;
    void (*mark)(EffectManager&, const EffectInstance&) = nullptr;
    u64 (*noOp)(u64) = nullptr;
    void (*rowEventA)(EffectManager&, EffectInstance*, u32) = nullptr;
    void (*rowEventB)(EffectManager&, EffectInstance*, u32) = nullptr;
    void (*layerPass)(EffectManager&, int) = nullptr;
    void (*layerEnd)(EffectManager&) = nullptr;
    void (*finished)(EffectManager&, EffectInstance*) = nullptr;
    void (*soundBankRelease)(EffectManager&, u32) = nullptr;
    void (*timelineRelease)(EffectManager&) = nullptr;
};
extern EffectCallbackTable g_effectCallbacks;
void RegisterEffectCallbacks();

} // namespace Kivo::Application::Effect
