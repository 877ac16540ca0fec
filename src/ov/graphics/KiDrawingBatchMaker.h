#pragma once
// A record the graphics manager queues while the game's frame is recorded; in the draw phase it
// is asked once to build its engine batch and submit it on screen 0. Makers live in the frame
// allocator and are never destroyed one by one, so the interface has no virtual destructor.
#include "common/Types.h"

namespace ks::gfx {
struct LayerPosition;
}

namespace Ov::Graphics::ksGraphics {

enum BatchMakerKind : i32 {
    BatchMakerPlain = 0,
    // May take the next primitive draw into its batch.
    BatchMakerPrimitive = 1,
    // Of a run of these only the last one counts.
    BatchMakerViewport = 2,
};

class KiDrawingBatchMaker {
public:
    explicit KiDrawingBatchMaker(i32 k) : kind(k) {}
    virtual void Make(const ks::gfx::LayerPosition& position) = 0;

    i32 kind;

protected:
    ~KiDrawingBatchMaker() = default;
};

} // namespace Ov::Graphics::ksGraphics
