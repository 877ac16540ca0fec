#pragma once
// The use effect of an item or spell: the effect its data names, started through a request of
// placements at a position, then the sequences the item's effect row asks for.
#include "common/Types.h"
#include "kivo/application/army/ARMY.h"
#include "qs/QsEffInstance.h"

namespace Kivo::Application {

// A start request of the effect system: `count` placements of `size` bytes at `position`.
struct ItemEffectRequest {
    QsEffStartParams params{};
    QsEffHandle handle = 0;

    void Setup(QsEffHandle effect, const void* placements, u32 size, u32 count, const f32 position[4]);
    // Starts the effect and places it at the request's origin; answers the started handle.
    QsEffHandle Start();
};

// The effect of a spell (the effect of its action row, `count` placements at `position`) or of
// an item (its item effect row's effect and variant, one placement at the default position,
// then sequence byte 6 with `alternate`, else byte 5, and byte 10 with `extra`). 0 when the id
// has no record or names no effect.
QsEffHandle StartItemEffect(const void* placements, u32 placementSize, ITEM_ID id, u32 count, const f32 position[4],
                            bool alternate, bool extra);

} // namespace Kivo::Application
