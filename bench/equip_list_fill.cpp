// The equipment selection list of 1,846 rows: one frame's fill (the pages around the cursor and
// the view plus one rolling page) against building every row at once when the list is rebuilt.
// Each row is built as the dialog builds it, one item list entry from its id.
#include <benchmark/benchmark.h>

#include <vector>

#include "kivo/application/army/ItemListEntry.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "BenchMemoryAreas.h"

namespace {

using namespace Kivo::Application;

struct Rows {
    std::vector<u16> ids;
    std::vector<ItemListEntry> entries;
    Rows() : ids(EquipSelectListRows), entries(EquipSelectListRows) {
        for (int k = 0; k < EquipSelectListRows; ++k)
            ids[k] = static_cast<u16>(1 + k % 760);
    }
    void Build(int row) { BuildItemList(&entries[row], &ids[row], 1, false, false, 0, false); }
};

// A rebuilt list's first frame with the view on page 3 of 8 rows x 2 columns.
void FillOneFramePageByPage(benchmark::State& state) {
    SetupBenchMemoryAreas();
    static Rows rows;
    EquipListFill fill;
    const EquipListView view{16, EquipSelectListRows, 48, 48, true};
    for (auto _ : state) {
        fill.Reset();
        fill.FillVisibleRows(view, [&](int row) { rows.Build(row); });
        benchmark::DoNotOptimize(rows.entries.data());
    }
    state.counters["rows"] = fill.FilledCount();
}
BENCHMARK(FillOneFramePageByPage);

void FillEveryRowAtOnce(benchmark::State& state) {
    SetupBenchMemoryAreas();
    static Rows rows;
    for (auto _ : state) {
        for (int row = 0; row < EquipSelectListRows; ++row)
            rows.Build(row);
        benchmark::DoNotOptimize(rows.entries.data());
    }
    state.counters["rows"] = EquipSelectListRows;
}
BENCHMARK(FillEveryRowAtOnce);

} // namespace

BENCHMARK_MAIN();
