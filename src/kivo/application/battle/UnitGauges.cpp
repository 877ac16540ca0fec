#include "kivo/application/battle/UnitGauges.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace {

// The linear curve through (0, start), (30, start), (40, current), (70, current).
f32 GaugeCurve(i32 frame, f32 start, f32 current) {
    if (frame <= GaugeHoldFrames) return start;
    if (frame >= GaugeSlideEnd) return current;
    const f32 t = static_cast<f32>(frame - GaugeHoldFrames) / static_cast<f32>(GaugeSlideEnd - GaugeHoldFrames);
    return start + (current - start) * t;
}

} // namespace

void StepGaugeAnimation(UnitGaugeState& g, i32 current) {
    if (g.settled != 0) return;
    const f32 value = GaugeCurve(g.frame, static_cast<f32>(g.start), static_cast<f32>(current));
    if (g.frame >= GaugeEndFrame) {
        g.lift = 0;
        g.settled = 1;
        return;
    }
    g.percent = g.maximum != 0 ? static_cast<i32>(value / static_cast<f32>(g.maximum) * 100.0f) : 0;
    ++g.frame;
}

i32 GaugeBarPercent(const UnitGaugeState& g, i32 current, i32 maximum) {
    if (g.settled == 0) return g.percent;
    return maximum != 0 ? current * 100 / maximum : 0;
}

u32 GaugeEdgeColour(u32 low, u32 high, i32 percent) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const i32 l = static_cast<i32>((low >> shift) & 0xFFu);
        const i32 h = static_cast<i32>((high >> shift) & 0xFFu);
        const i32 c = l + percent * (h - l) / 100;
        out |= static_cast<u32>(c & 0xFF) << shift;
    }
    return out;
}

f32 GaugeImageScale(int textureKind) {
    return textureKind == 1 || textureKind == 2 ? 0.25f : 1.0f;
}

int BuffMarkCount(const UNIT_RING& ring) {
    if (ring.head == ring.tail) return 0;
    return ((static_cast<int>(ring.tail) - static_cast<int>(ring.head)) % 5 + 5) % 5;
}

f32 BuffMarkOffset(int index, int count, f32 halfWidth) {
    const f32 g = halfWidth - 0.4f * GaugePixel;
    return g * static_cast<f32>(index) - g * static_cast<f32>(count - 1) / 2.0f;
}

void AdvanceArrowFrame(UnitGaugeState& g) {
    ++g.arrowFrame;
    if (g.arrowFrame >= g.arrowFrameCount) g.arrowFrame = 0;
}

bool ShouldShowStatusMark(const UNIT& unit, const Battle& b) {
    if (unit.perform != nullptr && unit.perform->kind == PerformDead) return false;
    if (b.endCondition == 0) return true;
    const StageSnapshot& stage = g_battleSetupRecord.snapshot;
    const u32 foes = stage.thirdSideFoes != 0 ? (1u << 2) | (1u << 3) : 1u << 2;
    if (CountAbleUnits(b.units, foes) == 0) return false; // won
    if (CountAbleUnits(b.units, 1u << 1) == 0) return false;
    for (const UNIT& u : b.units) {
        if (GetUnitId(u.param) != 1) continue;
        const bool offField = u.inUse == 0 || u.param.withdrawn != 0;
        if (offField && (stage.leaderRule == 1 || u.param.templateMarker == 0)) return false; // lost
        break;
    }
    return true;
}

} // namespace Kivo::Application
