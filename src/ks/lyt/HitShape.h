#pragma once
// The shapes a responder is hit-tested against: a rectangle, a circle or a quadrilateral, each
// with its own margins.
#include "common/Types.h"

namespace ks::lyt {

struct HitShape {
    enum Kind : i32 { Rectangle = 0, Circle = 1, Quadrilateral = 2 };

    i32 kind = Rectangle;
    // Rectangle: left, top, right, bottom; circle: centre x, centre y, radius.
    f32 values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 corners[4][2] = {}; // quadrilateral P0-P3
    f32 margin[2] = {0.0f, 0.0f};
};

// Whether (x, y) lies in the shape, its margins grown by (mx, my); edges count as inside, and
// an unknown kind holds nothing.
bool hitTest(const HitShape& shape, f32 x, f32 y, f32 mx = 0.0f, f32 my = 0.0f);

} // namespace ks::lyt
