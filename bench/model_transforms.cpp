// One frame of model transforms: 100 models of 64 nodes whose poses all change (the animation
// step's result), each refreshing its node transforms, running the node pass from its world matrix
// and updating its bounds, against a plain recursive update of the same node matrices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ks/gfx/model/Model.h"
#include "support/RegisteredPool.h"
#include "writers/ModelWriter.h"

namespace {

constexpr int ModelCount = 100;
constexpr int NodeCount = 64;

// A tree of 64 nodes: each node's parent is node (i - 1) / 2.
kivo::tools::Bytes treeModel() {
    kivo::tools::ModelSpec s;
    s.name = "tree";
    s.bounds[3] = 4.0f;
    for (int i = 0; i < NodeCount; ++i) {
        kivo::tools::ModelNodeSpec n;
        n.name = "n" + std::to_string(i);
        n.parent = i == 0 ? -1 : (i - 1) / 2;
        n.translation[1] = 0.25f;
        s.nodes.push_back(n);
    }
    return kivo::tools::modelBlock(s);
}

void pose(f32 t, int i, f32 s[3], f32 q[4], f32 tr[3]) {
    const f32 a = 0.5f * std::sin(t + 0.1f * static_cast<f32>(i));
    s[0] = s[1] = s[2] = 1.0f;
    q[0] = 0;
    q[1] = 0;
    q[2] = std::sin(a / 2);
    q[3] = std::cos(a / 2);
    tr[0] = 0;
    tr[1] = 0.25f;
    tr[2] = 0;
}

void BM_ModelTransforms(benchmark::State& state) {
    static kivo::test::RegisteredPool pool(64u << 20, "bench-model");
    static const kivo::tools::Bytes block = treeModel();
    std::vector<ks::gfx::Model*> models;
    for (int i = 0; i < ModelCount; ++i) {
        ks::gfx::ModelCreateDesc d;
        d.resource = block.data();
        d.resourceSize = block.size();
        d.pool = pool.get();
        models.push_back(ks::gfx::Model::createAndSetup(d, -1));
        models.back()->flags |= ks::gfx::ModelCullByBounds;
    }
    f32 t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (int m = 0; m < ModelCount; ++m) {
            ks::gfx::Model& model = *models[m];
            for (int i = 0; i < NodeCount; ++i) {
                f32 s[3], q[4], tr[3];
                pose(t, i, s, q, tr);
                model.getNode(i)->transform.setPose(s, q, tr);
            }
            model.applyAnimators();
            f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(m), 0, 0, 1};
            model.setWorldMatrix(world, {false, true});
        }
        benchmark::DoNotOptimize(models[ModelCount - 1]->getNodeWorldMatrix(NodeCount - 1)[13]);
    }
    for (ks::gfx::Model*& m : models)
        ks::gfx::releaseModel(m, 0);
    state.SetItemsProcessed(state.iterations() * ModelCount * NodeCount);
}
BENCHMARK(BM_ModelTransforms);

struct PlainNode {
    int parent;
    std::vector<int> children;
    f32 local[16];
    f32 world[16];
};

void visit(std::vector<PlainNode>& nodes, int i, const f32 parent[16]) {
    ks::gfx::mdl::mulRows(nodes[i].world, nodes[i].local, parent);
    for (int c : nodes[i].children)
        visit(nodes, c, nodes[i].world);
}

void BM_PlainRecursiveUpdate(benchmark::State& state) {
    std::vector<std::vector<PlainNode>> models(ModelCount, std::vector<PlainNode>(NodeCount));
    for (auto& nodes : models)
        for (int i = 1; i < NodeCount; ++i)
            nodes[(i - 1) / 2].children.push_back(i);
    f32 t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (int m = 0; m < ModelCount; ++m) {
            std::vector<PlainNode>& nodes = models[m];
            for (int i = 0; i < NodeCount; ++i) {
                f32 s[3], q[4], tr[3];
                pose(t, i, s, q, tr);
                ks::gfx::mdl::composeMatrix(nodes[i].local, s, q, tr);
            }
            const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(m), 0, 0, 1};
            visit(nodes, 0, world);
        }
        benchmark::DoNotOptimize(models[ModelCount - 1][NodeCount - 1].world[13]);
    }
    state.SetItemsProcessed(state.iterations() * ModelCount * NodeCount);
}
BENCHMARK(BM_PlainRecursiveUpdate);

} // namespace

BENCHMARK_MAIN();
