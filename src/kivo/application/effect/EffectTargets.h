#pragma once
// Effects played on a list of targets: the records the effect library reads for each target.
#include "common/Types.h"

namespace Kivo::Application {

constexpr u32 EffectTargetRecordSize = 32;
constexpr u32 EffectTargetLimit = 32;

// One target of a multi-target play.
struct EffectTargetRecord {
    i16 x = 0; // map cell
    i16 y = 0;
    i32 actor = -1;  // the acting object
    i32 target = -1; // the target's object index
    i32 order = 0;   // its position in the list
    u32 flags = 0;
    i32 kind = 0; // 30: a map cell rather than an object
    u8 reserved[8] = {};
};
static_assert(sizeof(EffectTargetRecord) == EffectTargetRecordSize);

// Restarts the effect of `handle` on the targets (at most 32 are passed on) with default start
// parameters; `targetIndex` -1 aims at every target. The acting object is carried in the records.
// False when the effect cannot start.
bool PlayEffectOnTargets(u32 handle, i32 actor, const EffectTargetRecord* records, u32 recordSize, u32 count,
                         i32 targetIndex);

} // namespace Kivo::Application
