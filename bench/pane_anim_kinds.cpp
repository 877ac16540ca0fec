// The per-frame animation step of 200 panes, each playing one looping animation of five tracks
// (alpha, position x, scale x, texture scroll u, rotation), through the entries' five animation
// kinds, against one flat 32-channel array a pane evaluated by the same keys and folded the
// same way.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/util/LittleEndian.h"
#include "support/LayoutEntry.h"
#include "support/RegisteredPool.h"
#include "writers/LayoutWriter.h"

namespace {

using namespace ks::lyt;

constexpr u32 kPanes = 200;
constexpr u32 kChannels[5] = {0, 7, 10, 17, 6};

struct Fixture {
    kivo::test::RegisteredPool pool{64u << 20, "bench-pane-anim"};
    RootParam* root = RootParam::create(pool.get());
    RootPane* tree = nullptr;
    kivo::tools::Bytes entry;
    std::vector<PaneBase*> panes;

    Fixture() {
        kivo::tools::LayoutDesc desc;
        for (u32 i = 0; i < kPanes; ++i) {
            kivo::tools::LayoutPane p;
            p.kind = 4;
            p.id = 2 + i;
            p.name = "p" + std::to_string(i);
            kivo::tools::LayoutAnimation a;
            a.name = "run";
            a.key = 1;
            a.length = 60.0f;
            a.playMode = 1;
            for (u32 c : kChannels) {
                kivo::tools::LayoutTrack t;
                t.target = c;
                t.addKey(0.0f, 0.0f);
                t.addKey(0.5f, 0.75f);
                t.addKey(1.0f, 0.25f);
                a.tracks.push_back(t);
            }
            p.animations.push_back(a);
            desc.root.children.push_back(p);
        }
        entry = kivo::tools::buildLayoutEntry(desc);
        kivo::test::loadLayoutEntry(root, entry);
        tree = RootPane::create({root, pool.get(), 0});
        for (PaneBase* c = tree->getFirstChild(); c != nullptr; c = c->getNext()) {
            startPaneAnimOnPane(c->animState, "run", -1, 0.0f, 1.0f);
            panes.push_back(c);
        }
    }
    ~Fixture() {
        tree->finalize();
        RootPane::destroy(tree);
        RootParam::destroy(root);
    }
};

// Piecewise-linear keys, as the entries' evaluation reads them.
f32 keyed(const AnimationTrack& t, f32 at) {
    auto time = [&](u32 k) { return ks::util::loadLEF32(t.keys + 16 * k + 4); };
    auto value = [&](u32 k) { return ks::util::loadLEF32(t.keys + 16 * k + 8); };
    if (at <= 0.0f) return value(0);
    if (at >= 1.0f) return value(t.keyCount - 1);
    for (u32 k = 1; k < t.keyCount; ++k)
        if (time(k) > at)
            return value(k - 1) + (at - time(k - 1)) / (time(k) - time(k - 1)) * (value(k) - value(k - 1));
    return 1.0f;
}

void BM_FiveKinds(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        for (PaneBase* p : f.panes)
            updatePaneAnimState(p->animState, 1.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(f.panes.back()->getParam()->animColor[3]);
    }
    state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(BM_FiveKinds);

void BM_FlatChannelTable(benchmark::State& state) {
    Fixture f;
    struct Flat {
        f32 elapsed = 0.0f;
        f32 value[kAnimChannelCount];
    };
    std::vector<Flat> flat(kPanes);
    for (auto _ : state) {
        for (u32 i = 0; i < kPanes; ++i) {
            PaneParamBase& param = *f.panes[i]->getParam();
            const PaneAnimation& a = *param.getFirstAnimation();
            Flat& e = flat[i];
            e.elapsed += 1.0f;
            if (e.elapsed >= a.length) e.elapsed = 0.0f;
            for (u32 c = 0; c < kAnimChannelCount; ++c)
                e.value[c] = getAnimChannel(c)->factor;
            for (const AnimationTrack* t = a.firstTrack; t != nullptr; t = t->next)
                if (t->target < kAnimChannelCount) e.value[t->target] = keyed(*t, e.elapsed / a.length);
            param.positionOffset[0] = e.value[7];
            param.positionOffset[1] = e.value[8];
            param.rotationOffset = e.value[6];
            param.scaleFactors[0] = e.value[10] * e.value[9];
            param.scaleFactors[1] = e.value[11] * e.value[9];
            param.animColor[0] = e.value[1];
            param.animColor[1] = e.value[2];
            param.animColor[2] = e.value[3];
            param.animColor[3] = e.value[0];
        }
        benchmark::DoNotOptimize(f.panes.back()->getParam()->animColor[3]);
    }
    state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(BM_FlatChannelTable);

} // namespace

BENCHMARK_MAIN();
