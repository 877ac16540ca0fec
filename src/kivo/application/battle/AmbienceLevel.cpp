#include "kivo/application/battle/AmbienceLevel.h"

#include <cstdlib>

#include "nn/diag/Log.h"

namespace Kivo::Application {

AmbienceLevelRecord g_ambienceLevel;

void AmbienceLevelRecord::SetTarget(i32 t) {
    if (t == target) return;
    const i32 oldTarget = target;
    if ((flags & Running) != 0) {
        settled = 1;
        singleStep = 0;
        counter = 0;
        framesToNext = 0;
        level = oldTarget;
        flags = static_cast<u8>(flags & ~Running);
    }
    const i32 from = level;
    const i32 d = std::abs(t - from);
    remaining = d;
    rising = oldTarget < t ? 1 : 0;
    stepLength = framesToNext = d != 0 ? BlendFrames / d : 0;
    flags = static_cast<u8>(flags | Running | Changed);
    if (t <= 2 && oldTarget != 3 && d == 1) singleStep = 1;
    target = t;
    level = rising != 0 ? from + 1 : from - 1;
    nn::diag::LogVerbose(1, "battle: the ambience level goes from %d to %d, a step every %d frames", from, t,
                         stepLength);
}

void AmbienceLevelRecord::Step() {
    if ((flags & Running) != 0) {
        ++counter;
        if (counter == framesToNext) {
            level += rising != 0 ? 1 : -1;
            --remaining;
            flags |= Changed;
            framesToNext = level == target ? BlendFrames : stepLength + counter;
        }
        if (counter >= BlendFrames) {
            counter = 0;
            framesToNext = 0;
            singleStep = 0;
            level = target;
            flags = static_cast<u8>((flags & ~Running) | Finished);
        }
    }
    if ((flags & Changed) == 0) {
        if ((flags & Running) == 0) settled = 1;
        flags |= Updated;
        return;
    }
    Recompute();
    flags = static_cast<u8>((flags & ~Changed) | Updated);
}

void AmbienceLevelRecord::SetExtra(i32 v) {
    extraIn = v;
    flags |= Changed;
    Recompute();
    flags = static_cast<u8>(flags & ~Changed);
}

void AmbienceLevelRecord::Recompute() {
    kindPrev = kind;
    kind = kindIn;
    extraPrev = extra;
    extra = extraIn;
    amountPrev = amount;
    if (mode == 1) {
        if (level > 2) kind = 2;
        if (level == 1) {
            extra = extraIn + 1;
            amount = singleStep != 0 && rising != 0 ? 1 : 0;
            return;
        }
    } else if (mode == 0 && level > 3) {
        kind = 2;
    }
    if (singleStep != 0)
        amount = rising;
    else if (level < 3 || mode == 0)
        amount = level > 0 ? level - 1 : 0;
    else if (mode == 1)
        amount = level + 2;
}

} // namespace Kivo::Application
