#pragma once
// Pane trees for the menu tests, built from parameter records: panes are found by the hashes
// the windows keep, so each pane carries its hash as its id (and in its name, "p%08x").
#include <cstdio>

#include "ks/lyt/PaneParam.h"

namespace menutest {

inline ks::lyt::PaneParamBase* AddHashedPane(ks::lyt::PaneParamBase* parent, ks::lyt::PaneType type, u32 hash, f32 w,
                                             f32 h, f32 x = 0, f32 y = 0) {
    ks::lyt::PaneParamBase* b = parent->addChild(static_cast<u32>(type));
    std::snprintf(b->getData().name, sizeof b->getData().name, "p%08x", hash);
    b->hashId = hash;
    b->getData().position[0] = x;
    b->getData().position[1] = y;
    b->getData().size[0] = w;
    b->getData().size[1] = h;
    return b;
}

} // namespace menutest
