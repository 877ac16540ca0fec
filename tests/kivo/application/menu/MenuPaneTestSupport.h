#pragma once
// Pane trees for the menu tests, built from parameter records: panes are found by the hashes
// the windows keep, so each pane carries its hash as its id (and in its name, "p%08x").
#include <cstdio>
#include <cstring>

#include "ks/lyt/ListPane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/util/LittleEndian.h"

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

// A list block's grid: `rows` x `columns` items of `cellW` x `cellH`, each a copy of the list's
// children.
inline void SetListGrid(ks::lyt::PaneParamBase* list, u16 rows, u16 columns, f32 cellW, f32 cellH) {
    u8* b = list->getBody();
    u32 bits;
    std::memcpy(&bits, &cellW, 4);
    ks::util::storeLE32(b + ks::lyt::ListRecord::CellWidth, bits);
    std::memcpy(&bits, &cellH, 4);
    ks::util::storeLE32(b + ks::lyt::ListRecord::CellHeight, bits);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Rows, rows);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Columns, columns);
}

} // namespace menutest
