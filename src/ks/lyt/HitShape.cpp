#include "ks/lyt/HitShape.h"

namespace ks::lyt {

bool hitTest(const HitShape& s, f32 x, f32 y, f32 mx, f32 my) {
    mx += s.margin[0];
    my += s.margin[1];
    switch (s.kind) {
    case HitShape::Rectangle:
        return s.values[0] - mx <= x && x <= s.values[2] + mx && s.values[1] - my <= y && y <= s.values[3] + my;
    case HitShape::Circle: {
        const f32 dx = s.values[0] - x, dy = s.values[1] - y, r = s.values[2] + mx;
        return dx * dx + dy * dy <= r * r;
    }
    case HitShape::Quadrilateral: {
        f32 p[4][2];
        for (u32 i = 0; i < 4; ++i) {
            p[i][0] = s.corners[i][0];
            p[i][1] = s.corners[i][1];
        }
        // Shared edges of neighbouring shapes belong to one of them only.
        p[0][1] -= 0.001f;
        p[1][0] -= 0.001f;
        p[1][1] -= 0.001f;
        p[2][0] -= 0.001f;
        u32 notAbove = 0;
        for (u32 i = 0; i < 4; ++i) {
            const f32* a = p[i];
            const f32* b = p[(i + 1) % 4];
            const f32 cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
            if (cross <= 0.0f) ++notAbove;
        }
        return notAbove == 0 || notAbove == 4;
    }
    default:
        return false;
    }
}

} // namespace ks::lyt
