#include "kivo/application/effect/EffectTargets.h"

#include <algorithm>

#include "kivo/application/effect/EffectControl.h"
#include "qs/QsEffInstance.h"

namespace Kivo::Application {

bool PlayEffectOnTargets(u32 handle, i32 actor, const EffectTargetRecord* records, u32 recordSize, u32 count,
                         i32 targetIndex) {
    if (handle == 0 || recordSize != EffectTargetRecordSize) return false;
    const QsEffInstance* instance = QsEffFindInstance(handle);
    if (instance == nullptr) return false;
    if (records == nullptr) count = 0;
    // The acting object travels in every record; the effect keeps its own id.
    (void)actor;
    QsEffStartParams params;
    InitEffectStartParams(params, handle, 0);
    params.id = instance->id;
    params.targets = records;
    params.targetSize = recordSize;
    params.targetCount = std::min(count, EffectTargetLimit);
    return QsEffRestartWith(handle, params.id, params.targets, params.targetSize, params.targetCount, params.origin,
                            params.aimPoint, targetIndex);
}

} // namespace Kivo::Application
