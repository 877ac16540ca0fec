#include "kivo/framework/MenuDrawHelpers.h"

#include <cstring>

#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"

namespace Kivo::Framework {

namespace {

template <class Apply> void ForNamedEntries(ks::lyt::PaneAnimState& state, const char* name, const Apply& apply) {
    ks::lyt::PaneBase* pane = state.getPane();
    if (pane == nullptr || name == nullptr) return;
    if (state.getCount() != 0) {
        if (const ks::lyt::PaneAnimation* a = ks::lyt::findPaneAnimByName(*pane, name))
            for (u32 i = 0; i < state.getCount(); ++i)
                if (ks::lyt::PaneAnimEntry* e = state.getEntry(i); e != nullptr && e->animation == a) apply(*e);
    }
    // A name this pane lacks still reaches the panes below it.
    if (auto* parts = dynamic_cast<ks::lyt::PartsPane*>(pane); parts != nullptr && parts->getContent() != nullptr)
        ForNamedEntries(parts->getContent()->animState, name, apply);
    if (auto* list = dynamic_cast<ks::lyt::ListPane*>(pane))
        for (u32 k = 0; k < list->getItemCount(); ++k)
            if (ks::lyt::PaneBase* item = list->getItem(k)) ForNamedEntries(item->animState, name, apply);
    for (ks::lyt::PaneBase* c = pane->getFirstChild(); c != nullptr; c = c->getNext())
        ForNamedEntries(c->animState, name, apply);
}

} // namespace

void SetPaneAnimSpeed(ks::lyt::PaneAnimState& state, const char* name, f32 speed) {
    ForNamedEntries(state, name, [speed](ks::lyt::PaneAnimEntry& e) { e.speed = speed; });
}

void SetPaneAnimLoop(ks::lyt::PaneAnimState& state, const char* name, u32 count) {
    ForNamedEntries(state, name, [count](ks::lyt::PaneAnimEntry& e) { e.loopMode = static_cast<i32>(count); });
}

void LerpKey(AnimPoint& out, const AnimKey& k0, const AnimKey& k1, u32 t) {
    const i64 s = static_cast<i64>(t);
    out.x = static_cast<i16>(k0.x + (((k1.x - k0.x) * s) >> 8));
    out.y = static_cast<i16>(k0.y + (((k1.y - k0.y) * s) >> 8));
    out.z = static_cast<i16>(k0.z + (((static_cast<i32>(k1.z) - static_cast<i32>(k0.z)) * s) >> 8));
}

void SetCameraViewMode(CameraViewMode& view, int mode) {
    view.mode = static_cast<u8>(mode);
    view.keep = mode != 6 && mode != 7 && (mode != 0 || view.keep != 0) ? 1 : 0;
}

void SetLayoutRangePair(LayoutRangeRecord& record, const i32 first[2], const i32 second[2]) {
    record.values[0] = first[0];
    record.values[1] = first[1];
    record.values[2] = second[0];
    record.values[3] = second[1];
}

} // namespace Kivo::Framework
