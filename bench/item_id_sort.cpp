// The acquisition-order sort of an id list: a full general list of 1,846 ids sorted by their
// place in the obtained-id list through the 128 KiB position table, against std::sort whose
// comparator looks each place up in a hash map. The table makes each comparison one array read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

#include "kivo/application/army/ItemListEntry.h"
#include "BenchMemoryAreas.h"

namespace {

using namespace Kivo::Application;

// Every general id (items, custom items, records) up to the list's size, in a shuffled order of
// acquisition, and the same ids shuffled again as the list to sort.
struct Fixture {
    ORDER_LISTS lists{};
    std::vector<u16> ids;
    Fixture() {
        for (u16 id = 1; id <= 760; ++id)
            ids.push_back(id);
        for (u16 id = 2000; id < 2088; ++id)
            ids.push_back(id);
        for (u16 id = 3000; ids.size() < ORDER_LISTS::List1Size; ++id)
            ids.push_back(id);
        std::mt19937 rng(7);
        std::shuffle(ids.begin(), ids.end(), rng);
        std::copy(ids.begin(), ids.end(), lists.list1);
        std::shuffle(ids.begin(), ids.end(), rng);
    }
};

void SortThroughThePositionTable(benchmark::State& state) {
    SetupBenchMemoryAreas();
    static Fixture f;
    std::vector<u16> work;
    for (auto _ : state) {
        work = f.ids;
        SortItemIds(f.lists, 0, work.data(), static_cast<int>(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(f.ids.size()));
}
BENCHMARK(SortThroughThePositionTable);

void SortThroughAHashMap(benchmark::State& state) {
    static Fixture f;
    std::unordered_map<u16, int> place;
    for (int k = 0; k < ORDER_LISTS::List1Size; ++k)
        place[f.lists.list1[k]] = k;
    std::vector<u16> work;
    for (auto _ : state) {
        work = f.ids;
        std::sort(work.begin(), work.end(), [&](u16 a, u16 b) {
            const auto pa = place.find(a), pb = place.find(b);
            return (pa != place.end() ? pa->second : 0) < (pb != place.end() ? pb->second : 0);
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<i64>(f.ids.size()));
}
BENCHMARK(SortThroughAHashMap);

} // namespace

BENCHMARK_MAIN();
