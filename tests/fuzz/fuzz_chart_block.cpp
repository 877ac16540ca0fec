// The encyclopedia's story chart over arbitrary chart blocks and entry tables: u32 n, the
// block's n bytes, then the entry table (its 16-byte head and 24-byte rows). The set-up, one
// layout, every cursor direction and the region steps.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/encyclopedia/ChartCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Application::HadrelReport;
    if (size < 5) return 0;
    u32 n;
    std::memcpy(&n, data, 4);
    const size_t rest = size - 5;
    if (n > rest) n = static_cast<u32>(rest);
    std::vector<u8> block(data + 5, data + 5 + n), table(data + 5 + n, data + size);
    const u8 options = data[4];
    ChartCommon chart;
    chart.travelEnabled = options & 1;
    chart.Reset(0);
    // The data file's reader keeps only tables whose 16-byte head lies in the file.
    chart.Setup(block.data(), block.size(), HRTable{table.size() < 16 ? nullptr : table.data(), table.size()});
    chart.zoom = (options & 2) != 0 ? 1.0f : 0.5f;
    unsigned sum = 0;
    for (int frame = 0; frame < 3; ++frame) {
        chart.UpdateLayout(true, true, chart.cursorX, chart.cursorY);
        for (u32 i = 0; i < chart.nodeCount; ++i)
            chart.states[i].onScreen = static_cast<u16>((i + static_cast<u32>(frame)) & 1);
        for (int dir = 0; dir < 4; ++dir) {
            const i32 before = chart.cursor;
            if (chart.MoveCursor(dir, chart.cursorX, chart.cursorY, chart.zoom)) ++sum;
            if (chart.BuildLinkPath(before)) {
                f32 x = 0.0f, y = 0.0f;
                while (chart.StepGlide(x, y, 0.2f))
                    ++sum;
            }
        }
        sum += static_cast<unsigned>(chart.StepRegion(frame - 1, frame == 2) + 1);
        for (u32 i = 0; i < chart.nodeCount && i < 64; ++i)
            for (int k = 0; k < 8; ++k) {
                ChartPoint route[4];
                sum += static_cast<unsigned>(chart.GetLinkRoute(chart.states[i], chart.LinkOf(i, k), route));
            }
        for (u32 r = 0; r < chart.regionCount; ++r)
            sum += chart.GetRegionBox(static_cast<int>(r)).w > 0.0f ? 1u : 0u;
        sum += static_cast<unsigned>(chart.CollectJunctions());
        chart.MarkJunctions();
        for (int j = 0; j < chart.junctionCount; ++j)
            sum += chart.junctions[j].mask;
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
