// One frame of 64 trail-swarm elements of 16 trails each drawn through the effect library (each
// trail's recorded positions resampled into 16 points along a curve, its side vectors and widths
// worked out and its two ribbon strips written into vertex memory, an order-table entry each),
// against writing the same number of ribbon vertices from positions and side vectors worked out
// beforehand in a plain loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QsBenchFrame.h"
#include "kivo/application/draw/DrawMatrixState.h"
#include "kivo/graphics/OrderTable.h"
#include "ks/memory/MemoryArea.h"
#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "qs/QsEffDraw.h"
#include "qs/QsEffElement.h"
#include "qs/QsEffFamily.h"
#include "qs/QsEffFile.h"
#include "qs/QsEffLayout.h"
#include "qs/QsEffLibrary.h"
#include "qs/QsEffLoad.h"
#include "qs/QsEffResource.h"
#include "qs/QsEffScreenCopy.h"
#include "qs/QsEffSpawner.h"
#include "qs/QsEffSprite.h"
#include "qs/QsEffView.h"
#include "writers/EffectFileWriter.h"

namespace {

constexpr int Swarms = 64;
constexpr int Trails = 16;
constexpr int Points = 16;
// Two strips of two vertices a point for each trail's one drawn layer.
constexpr int Vertices = Swarms * Trails * Points * 4;

// Trails from a ring of radius 1 drifting outwards, one untextured layer; 40 frames of history.
const char* const SwarmText = "element 1 103\nvec 0x0d0 constant=0\nvec 0x138 constant=0\nvec 0x1a0 constant=1\n"
                              "track 0x208 base=0:100\ntrack 0x228 base=0:1\ntrack 0x248 base=0:0.5\n"
                              "track 0x800 base=0:0.5\ntrack 0x860 base=0:1\nu8 0xa98 5\n"
                              "color 0x9e8 constant=1 stored=0x80808080\nf32 0xe60 0.1\nf32 0xe68 0.1\n"
                              "f32 0xe70 1\nf32 0xe78 1\nf32 0xe90 0.1\nf32 0xe88 0.05\nu16 0xea0 16\n"
                              "u16 0xea2 16\nu16 0xec0 40\n";

struct Vertex {
    f32 u, v;
    u32 colour;
    f32 x, y, z;
};

struct Frame : kivo::bench::QsBenchFrame {
    std::vector<u8> spawnerDef = std::vector<u8>(0x600, 0);
    QsEffSpawner spawner{};
    QsEffElement elements[Swarms] = {};
    // The plain loop's inputs: each trail's points and side vectors at half width.
    std::vector<QsVec4> points = std::vector<QsVec4>(Swarms * Trails * Points);
    std::vector<QsVec4> sides = std::vector<QsVec4>(Swarms * Trails * Points);
    std::vector<Vertex> out = std::vector<Vertex>(Vertices);
    bool ok = false;

    Frame() : QsBenchFrame(Swarms * Trails, 1) {
        g_qsLibrary = {};
        QsEffInitTables();
        QsEffRegisterBasicElements();
        QsEffRegisterFamilies();
        QsEffDrawState& d = g_qsDrawState;
        d.modelMatrix = d.cameraViewMatrix = d.billboardMatrix = d.cameraMatrix = Mat4::Identity();
        d.viewProjection = Mat4::Identity();
        d.cameraDelta = {0, 0, -1, 0};
        Kivo::Application::g_drawMatrixState.viewScale = 1.0f;
        QsEffScreenCopyReset();
        kivo::tools::Bytes bytes;
        std::string error;
        if (!kivo::tools::buildEffectFile(SwarmText, &bytes, &error)) return;
        u8* buffer = static_cast<u8*>(QsMalloc(bytes.size() + 1, QsAreaEffMgc));
        std::memcpy(buffer, bytes.data(), bytes.size());
        QsEffFile* f = QsEffAdoptBuffer(1, 0, buffer, bytes.size());
        if (f == nullptr) return;
        spawner.spawnerDef = spawnerDef.data();
        spawner.id = 1;
        spawner.elementDef = f->elementDefs[1];
        if (spawner.elementDef == nullptr) return;
        Begin();
        for (QsEffElement& e : elements) {
            if (!QsEffElementInit(&e, &spawner, 0.0f)) return;
        }
        for (int i = 0; i < Swarms * Trails * Points; ++i) {
            const f32 t = static_cast<f32>(i % Points) / Points;
            points[i] = {t, 0.1f * t, static_cast<f32>(i / Points % Trails), 1.0f};
            sides[i] = {0.0f, 0.05f, 0.0f, 0.0f};
        }
        ok = true;
    }
};

Frame& TheFrame() {
    static Frame* f = new Frame();
    return *f;
}

void BM_TrailSwarms(benchmark::State& state) {
    Frame& f = TheFrame();
    if (!f.ok) {
        state.SkipWithError("the swarm element could not be made");
        return;
    }
    for (auto _ : state) {
        f.Begin();
        for (QsEffElement& e : f.elements)
            QsEffDrawElement(&e, &f.spawner);
        if (f.table->GetCount() != static_cast<u32>(Swarms * Trails)) {
            state.SkipWithError(("entries missing: " + std::to_string(f.table->GetCount())).c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_TrailSwarms)->Unit(benchmark::kMicrosecond);

void BM_PlainRibbonVertices(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        Vertex* v = f.out.data();
        for (int i = 0; i < Swarms * Trails * Points; ++i) {
            const QsVec4& p = f.points[i];
            const QsVec4& s = f.sides[i];
            const f32 u = static_cast<f32>(i % Points) / (Points - 1);
            *v++ = {u, 1.0f, 0xffffffffu, p.x + s.x, p.y + s.y, p.z + s.z};
            *v++ = {u, 0.5f, 0xffffffffu, p.x, p.y, p.z};
            *v++ = {u, 0.0f, 0xffffffffu, p.x - s.x, p.y - s.y, p.z - s.z};
            *v++ = {u, 0.5f, 0xffffffffu, p.x, p.y, p.z};
        }
        benchmark::DoNotOptimize(f.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_PlainRibbonVertices)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
