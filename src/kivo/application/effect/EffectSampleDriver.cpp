#include "kivo/application/effect/EffectSampleDriver.h"

#include <cstdlib>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/effect/EffectControl.h"
#include "kivo/application/effect/EffectHooks.h"
#include "nn/diag/Log.h"
#include "qs/QsEffLibrary.h"

namespace Kivo::Application {

namespace {

constexpr u32 SampleUpdateClass = 1; // steps with the battle's effects

enum class Phase { Create, Loading, Playing, GaveUp };
i64 g_sampleId = -1;
i64 g_sampleVariant = 0;
Phase g_phase = Phase::Create;
QsEffHandle g_handle = 0;
u32 g_plays = 0;
// The sample's one target and the hits its effect records on it.
Effect::EffectTargetRecord g_target{};
Effect::EffectHitQueue g_hits{};

// The unit nearest to `from` (by cells), a computer unit before any other; null when the
// battle has no other unit.
const UNIT* NearestTarget(const UNIT& from) {
    const UNIT* units = g_battleManager.GetCurrentUnits();
    const UNIT* best = nullptr;
    i32 bestRank = 0;
    for (int i = 0; units != nullptr && i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (u.inUse == 0 || &u == &from) continue;
        const i32 d = std::abs(static_cast<i32>(u.cell.x) - static_cast<i32>(from.cell.x)) +
                      std::abs(static_cast<i32>(u.cell.y) - static_cast<i32>(from.cell.y));
        const i32 rank = d + (u.team == 0 ? 1000 : 0);
        if (best == nullptr || rank < bestRank) best = &u, bestRank = rank;
    }
    return best;
}

} // namespace

void SetEffectSample(i64 id, i64 variant) {
    g_sampleId = id;
    g_sampleVariant = variant;
}

void StepEffectSampleDriver() {
    if (g_sampleId < 0 || g_phase == Phase::GaveUp) return;
    UNIT* unit = g_battleManager.GetFirstPlayerUnit();
    if (unit == nullptr) return;
    const u32 id = static_cast<u32>(g_sampleId), variant = static_cast<u32>(g_sampleVariant);
    switch (g_phase) {
    case Phase::Create:
        g_handle = EffectCreate(id, variant);
        if (g_handle == 0) {
            nn::diag::LogVerbose(0, "kivo: effect sample: effect %u cannot be created", id);
            g_phase = Phase::GaveUp;
            return;
        }
        g_phase = Phase::Loading;
        [[fallthrough]];
    case Phase::Loading: {
        const int loaded = EffectLoadedState(g_handle);
        if (loaded != 2) {
            // A magic file that failed to load leaves no effect behind.
            if (IsEffectDone(g_handle) && QsEffHandleKind(g_handle) == QsEffHandleKindMagic &&
                QsEffGetState(g_handle) == 0) {
                nn::diag::LogVerbose(0, "kivo: effect sample: effect %u did not load", id);
                g_phase = Phase::GaveUp;
            }
            return;
        }
        QsEffStartParams p{};
        InitEffectStartParams(p, g_handle, SampleUpdateClass);
        const Vec4 at = GridToWorld(unit->cell.x, unit->cell.y);
        p.origin = {at.x, at.y, at.z, 1.0f};
        p.aimPoint = p.origin;
        // Effects that reach out (arcs, strokes) aim at the nearest unit, their one target.
        if (const UNIT* target = NearestTarget(*unit); target != nullptr) {
            const Vec4 t = GridToWorld(target->cell.x, target->cell.y);
            p.aimPoint = {t.x, t.y, t.z, 1.0f};
            g_target = {};
            g_hits = {};
            g_target.cell = target->cell.Packed();
            g_target.unitSlot = static_cast<u16>(target - g_battleManager.GetCurrentUnits());
            g_target.hitQueue = &g_hits;
            g_target.markFlags = 3;
            p.targets = &g_target;
            p.targetSize = sizeof g_target;
            p.targetCount = 1;
            nn::diag::LogVerbose(0, "kivo: effect sample: target unit slot %u at cell %u,%u", g_target.unitSlot,
                                 target->cell.x, target->cell.y);
        }
        if (EffectStart(&p) == 0) {
            nn::diag::LogVerbose(0, "kivo: effect sample: effect %u cannot be started", id);
            g_phase = Phase::GaveUp;
            return;
        }
        ++g_plays;
        // As an action's first effect does, the sample's effect leads the battle camera.
        EffectCameraFollow(g_handle);
        nn::diag::LogVerbose(0, "kivo: effect sample: effect %u (handle %08x) started at cell %u,%u, play %u", id,
                             g_handle, unit->cell.x, unit->cell.y, g_plays);
        nn::diag::LogVerbose(0, "kivo: effect sample: aimed at (%.2f, %.2f, %.2f)", p.aimPoint.x, p.aimPoint.y,
                             p.aimPoint.z);
        g_phase = Phase::Playing;
        return;
    }
    case Phase::Playing:
        if (!IsEffectDone(g_handle)) return;
        nn::diag::LogVerbose(0, "kivo: effect sample: effect %u ended after play %u (%d hits on its target)", id,
                             g_plays, g_hits.count);
        g_handle = 0;
        g_phase = Phase::Create;
        return;
    case Phase::GaveUp:
        return;
    }
}

} // namespace Kivo::Application
