// All-hit ray tests against one 10,000-triangle mesh body: the engine's rayTest with back-face
// rejection (the face test per hit and the copy into the query's hit list) against the
// library's rayTest with a plain all-hits callback on the same world. The ratio of the two is
// in the README.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include "ks/collision/DynamicsBody.h"
#include "ks/collision/DynamicsShape.h"
#include "ks/collision/DynamicsWorld.h"

namespace {

using namespace ks::collision;
using ks::fnd::RefPtr;

// 100 x 50 unit quads in the XZ plane around the origin, each two triangles facing up.
constexpr int kColumns = 100, kRows = 50;
constexpr int kRays = 256;

struct MeshWorld {
    MeshWorld() : world(DynamicsWorldParam{nullptr, -100, -100, -100, 100, 100, 100, 2304}) {
        RefPtr<DynamicsMesh> mesh = createCollisionObject<DynamicsMesh>(nullptr, nullptr, false);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const f32 x0 = static_cast<f32>(c - kColumns / 2), z0 = static_cast<f32>(r - kRows / 2);
                const f32 x1 = x0 + 1, z1 = z0 + 1;
                const f32 a[9] = {x0, 0, z0, x0, 0, z1, x1, 0, z1};
                const f32 b[9] = {x0, 0, z0, x1, 0, z1, x1, 0, z0};
                mesh->addTriangle(a, 0);
                mesh->addTriangle(b, 0);
            }
        triangles = mesh->getTriangleCount();
        RefPtr<DynamicsShape> shape = createCollisionObject<DynamicsShapeMesh>(nullptr, mesh);
        body = createCollisionObject<DynamicsBody>(nullptr, DynamicsBody::InitParam{nullptr, shape, {0, 0, 0}, 0x105});
        body->setCollisionGroup(1);
        body->setCollisionMask(0x10000);
        world.addBody(body);
        // Rays from above, slanted, spread over the mesh: each crosses its surface once.
        for (int i = 0; i < kRays; ++i) {
            const f32 x = -45.0f + 90.0f * static_cast<f32>(i % 16) / 15.0f;
            const f32 z = -20.0f + 40.0f * static_cast<f32>(i / 16) / 15.0f;
            from[i] = btVector3(x, 10, z);
            to[i] = btVector3(x + 0.37f, -10, z - 0.21f);
        }
    }
    DynamicsWorld world;
    RefPtr<DynamicsBody> body;
    int triangles = 0;
    btVector3 from[kRays], to[kRays];
};

MeshWorld& World() {
    static MeshWorld w;
    return w;
}

void BM_EngineRayTestWithBackFaceRejection(benchmark::State& state) {
    MeshWorld& w = World();
    RayQuery query;
    query.backFaceRejection = 1;
    query.mask = 1;
    u64 hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i) {
            const btVector3 d = w.to[i] - w.from[i];
            query.from[0] = w.from[i].x(), query.from[1] = w.from[i].y(), query.from[2] = w.from[i].z();
            query.direction[0] = d.x(), query.direction[1] = d.y(), query.direction[2] = d.z();
            if (w.world.rayTest(query)) hits += query.hits.size();
            benchmark::DoNotOptimize(query.hits.size());
        }
    state.counters["triangles"] = w.triangles;
    state.counters["hits/ray"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
}
BENCHMARK(BM_EngineRayTestWithBackFaceRejection)->Unit(benchmark::kMicrosecond);

void BM_LibraryRayTestAllHits(benchmark::State& state) {
    MeshWorld& w = World();
    btCollisionWorld* world = w.world.getCollisionWorld();
    u64 hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i) {
            btCollisionWorld::AllHitsRayResultCallback callback(w.from[i], w.to[i]);
            callback.m_collisionFilterGroup = -1;
            callback.m_collisionFilterMask = 1;
            world->rayTest(w.from[i], w.to[i], callback);
            hits += static_cast<u64>(callback.m_collisionObjects.size());
            benchmark::DoNotOptimize(callback.m_hitFractions.size());
        }
    state.counters["triangles"] = w.triangles;
    state.counters["hits/ray"] = static_cast<double>(hits) / (static_cast<double>(state.iterations()) * kRays);
}
BENCHMARK(BM_LibraryRayTestAllHits)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
