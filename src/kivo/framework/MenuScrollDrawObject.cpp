// The scroll bar objects' axis operations over their scroll panes.
#include <algorithm>

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ScrollPane.h"

namespace Kivo::Framework {

ks::lyt::ScrollPane* MenuScrollDrawObject::GetScrollPane() const {
    if (pane == nullptr || pane->getType() != static_cast<u32>(ks::lyt::PaneType::Scroll)) return nullptr;
    return static_cast<ks::lyt::ScrollPane*>(pane);
}

void MenuScrollDrawObject::SetScrollContentExtent(f32 extent) {
    if (ks::lyt::ScrollPane* s = GetScrollPane()) s->axis.contentExtent = extent;
}

void MenuScrollDrawObject::SetScrollViewExtent(f32 extent) {
    if (ks::lyt::ScrollPane* s = GetScrollPane()) s->axis.viewExtent = extent;
}

void MenuScrollDrawObject::SetScrollLineStep(f32 step) {
    if (ks::lyt::ScrollPane* s = GetScrollPane()) s->axis.step = step;
}

void MenuScrollDrawObject::ScrollTo(f32 distance) {
    if (ks::lyt::ScrollPane* s = GetScrollPane()) (void)s->setScrollValue(distance, false, true);
}

f32 MenuScrollDrawObject::GetScrollDistance() const {
    const ks::lyt::ScrollPane* s = GetScrollPane();
    return s != nullptr ? -s->axis.currentPosition : 0.0f;
}

bool MenuScrollDrawObject::IsScrolling() const {
    const ks::lyt::ScrollPane* s = GetScrollPane();
    return s != nullptr && (s->axis.animState == 1 || !s->isIdle());
}

bool MenuScrollDrawObject::IsDragged() const {
    const ks::lyt::ScrollPane* s = GetScrollPane();
    return s != nullptr && s->dragState == ks::lyt::ScrollPane::Dragging;
}

void MenuScrollDrawObject::SetButtonEnable(bool enable) {
    if (pane != nullptr) pane->setButtonEnable(enable);
}

} // namespace Kivo::Framework
