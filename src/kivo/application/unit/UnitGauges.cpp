#include "kivo/application/unit/UnitGauges.h"

#include "ks/util/LittleEndian.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuListParams.h"
#include "kivo/application/unit/UnitVisuals.h"

namespace Kivo::Application {

namespace {

constexpr u32 GaugeColourSection = 23; // menu data section of the class-attribute colours
constexpr u32 GraphicVariantEntry = 28;
constexpr u32 ColourSetEntry = 29;

int ClassColourRow(u8 attribute) {
    switch (attribute) {
    case 2: return 50;
    case 3: return 54;
    case 4: return 56;
    case 5: return 52;
    case 6: return 58;
    case 7: return 60;
    case 8: return 62;
    default: return 48;
    }
}

} // namespace

void StartGaugeAnimation(UnitGaugeState& gauge, i16 start, i32 maximum, i32 lift) {
    gauge.gaugeStart = start;
    gauge.gaugeMaximum = maximum;
    gauge.gaugeLift = lift;
    gauge.gaugeFrame = 0;
    gauge.gaugeSettled = 0;
}

void StepGaugeAnimation(UnitGaugeState& gauge, i32 hitPoints) {
    if (gauge.gaugeSettled != 0) return;
    if (gauge.gaugeFrame >= GaugeEndFrame) {
        gauge.gaugeLift = 0;
        gauge.gaugeSettled = 1;
        return;
    }
    // The old value held, a slide, the new value held.
    const CurvePoint curve[4] = {{gauge.gaugeStart, 0, 0, 0, 0},
                                 {gauge.gaugeStart, 0, GaugeHoldFrames, 0, 0},
                                 {static_cast<i16>(hitPoints), 0, GaugeSlideEnd, 0, 0},
                                 {static_cast<i16>(hitPoints), 0, GaugeEndFrame, 0, 0}};
    i32 value = gauge.gaugeStart;
    EvaluateCurve(&value, curve, 4, gauge.gaugeFrame);
    // A zero maximum would make the share infinite: an empty bar instead.
    gauge.gaugePercent = gauge.gaugeMaximum != 0
                             ? static_cast<i32>(static_cast<f32>(value) / static_cast<f32>(gauge.gaugeMaximum) * 100.0f)
                             : 0;
    ++gauge.gaugeFrame;
}

void StepGaugeAnimation(UNIT& unit) {
    StepGaugeAnimation(unit.gauges, unit.param.pool0);
}

i32 GaugeBarPercent(const UnitGaugeState& gauge, i32 hitPoints, i32 maximum) {
    if (gauge.gaugeSettled == 0) return gauge.gaugePercent;
    return maximum != 0 ? hitPoints * 100 / maximum : 0;
}

u32 BlendGaugeColour(u32 low, u32 high, i32 percent) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const i32 l = static_cast<i32>((low >> shift) & 0xFF);
        const i32 h = static_cast<i32>((high >> shift) & 0xFF);
        const i32 c = l + percent * (h - l) / 100;
        out |= static_cast<u32>(c & 0xFF) << shift;
    }
    return out;
}

GaugeColours GetGaugeColours(const UNIT& unit, u8 gaugeMode) {
    GaugeColours colours;
    if (gaugeMode == 2) {
        u64 size = 0;
        const u8* file = GetMenuDataFile(&size);
        if (file == nullptr || size < 4 * (GaugeColourSection + 1)) return colours;
        const DataTable section = DataTable::At(file, size, loadLE32(file + 4 * GaugeColourSection));
        const int row = ClassColourRow(unit.param.classAttribute);
        colours.low = section.Row(row).U32(0);
        colours.high = section.Row(row + 1).U32(0);
        return colours;
    }
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    i64 row = 0;
    if (unit.param.side == 3) {
        row = data.Constant(258);
    } else {
        const DataRow variant = data.Entry(GraphicVariantEntry).Row(unit.param.variantFlags & 0x1F);
        row = variant.U8(unit.param.side == 1 ? 2 : 3);
    }
    const DataRow set = data.Entry(ColourSetEntry).Row(row);
    colours.low = set.U32(44);
    colours.high = set.U32(48);
    return colours;
}

int CountBuffMarks(const UNIT_RING& ring) {
    if (ring.head == ring.tail) return 0;
    return ((static_cast<int>(ring.tail) - static_cast<int>(ring.head)) % 5 + 5) % 5;
}

f32 BuffMarkColumn(int index, int count, f32 step) {
    return step * static_cast<f32>(index) - step * static_cast<f32>(count - 1) / 2.0f;
}

bool ShouldDrawGauge(const BattleHudSettings& settings, const UnitGaugeState& gauge) {
    if (settings.hideMarks != 0) return false;
    return settings.showGauges != 0 || settings.gaugeMode != 0 || gauge.gaugeSettled == 0;
}

void AdvanceArrowFrame(UnitGaugeState& gauge) {
    ++gauge.arrowFrame;
    if (gauge.arrowFrame >= gauge.arrowFrameCount) gauge.arrowFrame = 0;
}

} // namespace Kivo::Application
