#pragma once
// Loads a layout entry of the layout writer's (16-byte header, then the record stream) into a
// root block, as the resource does.
#include "ks/lyt/RootParam.h"
#include "writers/ArcBytes.h"

namespace kivo::test {

// The reader's context after the load: `failed` and `cursor` tell how far it went.
inline ks::lyt::ParamStreamContext loadLayoutEntry(ks::lyt::RootParam* root, const kivo::tools::Bytes& entry) {
    ks::lyt::ParamStreamContext c;
    c.base = entry.data() + 16;
    c.cursor = c.base;
    c.end = entry.data() + entry.size();
    c.root = root;
    root->load(c);
    return c;
}

} // namespace kivo::test
