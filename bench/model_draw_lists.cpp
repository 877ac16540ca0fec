// One model's draw lists of 1,000 draw units prepared for a frame: classification into the three
// lists, material order, then distance order (runs of 33 by insertion, stable merges), against
// std::stable_sort over the same keys with one comparator for each order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/model/Model.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

namespace {

constexpr u32 UnitCount = 1000;
constexpr u32 MaterialCount = 16;

// One node and one mesh; 1,000 draws over 16 materials of the four drawing kinds.
kivo::tools::Bytes unitsModel() {
    kivo::tools::ModelSpec s;
    s.name = "units";
    s.bounds[3] = 50.0f;
    kivo::tools::ModelNodeSpec root;
    root.name = "root";
    s.nodes.push_back(root);
    for (u32 m = 0; m < MaterialCount; ++m) {
        kivo::tools::ModelMaterialSpec mat;
        mat.name = "m" + std::to_string(m);
        s.materials.push_back(mat);
    }
    const f32 size[3] = {1, 1, 1}, at[3] = {0, 0, 0};
    s.meshes.push_back(kivo::tools::boxMesh("box", size, at));
    for (u32 i = 0; i < UnitCount; ++i)
        s.draws.push_back({0, 0, i * 7 % MaterialCount});
    return kivo::tools::modelBlock(s);
}

// A distance per unit and per frame: the camera moves, so the order changes every time.
f32 distance(u32 unit, u32 frame) {
    return static_cast<f32>((unit * 2654435761u + frame * 40503u) % 1000u) * 0.05f;
}

struct Keys {
    u8 kind[MaterialCount];
    u8 priority[MaterialCount];
    Keys() {
        for (u32 m = 0; m < MaterialCount; ++m) {
            kind[m] = static_cast<u8>(m % 4 + 1);
            priority[m] = static_cast<u8>(120 + m % 3);
        }
    }
};

void BM_ModelPrepareDrawLists(benchmark::State& state) {
    static kivo::test::RegisteredPool pool(64u << 20, "bench-draw-lists");
    static const kivo::tools::Bytes block = unitsModel();
    const Keys keys;
    ks::gfx::ModelCreateDesc d;
    d.resource = block.data();
    d.resourceSize = block.size();
    d.pool = pool.get();
    ks::gfx::Model* model = ks::gfx::Model::createAndSetup(d, -1);
    if (model == nullptr || model->getDrawUnitCount() != UnitCount) {
        state.SkipWithError("the model was not set up");
        return;
    }
    for (u32 m = 0; m < MaterialCount; ++m) {
        model->getMaterial(m)->drawingKind = keys.kind[m];
        model->getMaterial(m)->drawPriority = keys.priority[m];
    }
    ks::gfx::DrawContext ctx;
    u32 frame = 0;
    for (auto _ : state) {
        ++frame;
        for (u32 i = 0; i < UnitCount; ++i)
            model->getDrawUnit(i)->cameraDistance = distance(i, frame);
        model->flags |= ks::gfx::ModelRebuildLists;
        model->prepareDraw(ctx);       // classification and material order
        model->flags |= ks::gfx::ModelSortByDistance;
        model->prepareDraw(ctx);       // distance order
        model->flags &= ~ks::gfx::ModelSortByDistance;
        benchmark::DoNotOptimize(model->getDrawList(1)[0]);
    }
    ks::gfx::releaseModel(model, 0);
    state.SetItemsProcessed(state.iterations() * UnitCount);
}
BENCHMARK(BM_ModelPrepareDrawLists);

void BM_StdStableSortDrawLists(benchmark::State& state) {
    const Keys keys;
    std::vector<u32> material(UnitCount);
    for (u32 i = 0; i < UnitCount; ++i)
        material[i] = i * 7 % MaterialCount;
    std::vector<f32> depth(UnitCount);
    std::vector<u16> lists[3];
    auto key = [&](u16 i) { return static_cast<u32>(keys.priority[material[i]]) << 8 | 128u; };
    u32 frame = 0;
    for (auto _ : state) {
        ++frame;
        for (u32 i = 0; i < UnitCount; ++i)
            depth[i] = distance(i, frame);
        for (std::vector<u16>& l : lists)
            l.clear();
        for (u32 i = 0; i < UnitCount; ++i) {
            const u8 kind = keys.kind[material[i]];
            lists[kind == 3 ? 2 : (kind == 2 || kind == 4) ? 1 : 0].push_back(static_cast<u16>(i));
        }
        for (u32 l = 0; l < 3; ++l) {
            std::stable_sort(lists[l].begin(), lists[l].end(), [&](u16 a, u16 b) { return key(a) < key(b); });
            std::stable_sort(lists[l].begin(), lists[l].end(), [&](u16 a, u16 b) {
                if (key(a) != key(b)) return key(a) < key(b);
                return l == 0 ? depth[a] < depth[b] : depth[a] > depth[b];
            });
        }
        benchmark::DoNotOptimize(lists[1][0]);
    }
    state.SetItemsProcessed(state.iterations() * UnitCount);
}
BENCHMARK(BM_StdStableSortDrawLists);

} // namespace

BENCHMARK_MAIN();
