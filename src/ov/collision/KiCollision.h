#pragma once
// The framework's collision service: one physics world stepped on a thread of its own, once
// per game frame, in parallel with the frame's drawing. The body and query operations come
// with the collision bodies; this interface carries the step protocol and the debug views.
#include "common/Types.h"

namespace Ov::Collision {

class KiCollision {
public:
    KiCollision() { s_instance = this; }
    KiCollision(const KiCollision&) = delete;
    KiCollision& operator=(const KiCollision&) = delete;
    virtual ~KiCollision() {
        if (s_instance == this) s_instance = nullptr;
    }

    virtual void GetScreenSize(int& width, int& height) = 0;
    virtual void SetVectorA(f32 x, f32 y, f32 z) = 0;
    virtual void SetVectorPairB(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1) = 0;
    virtual void SetVectorPairC(f32 a0, f32 b0, f32 a1, f32 b1) = 0;
    // Returns once no step runs.
    virtual void WaitStep() = 0;
    // Triggers the next step once the running one (if any) has finished.
    virtual void StartStep() = 0;
    // Draws the views that the three switches enable, under the world lock.
    virtual void DrawDebugViews(const f32 viewProjection[16]) = 0;

    static KiCollision* GetInstance() { return s_instance; }

    // Set by the game: the physics world, the query line, the debug rectangle.
    u8 drawWorld = 0;
    u8 drawQueryLine = 0;
    u8 drawRectangle = 0;

private:
    static inline KiCollision* s_instance = nullptr;
};

} // namespace Ov::Collision
