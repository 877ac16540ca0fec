#include "kivo/framework/MenuPaneHelpers.h"

#include "ks/lyt/ListPane.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"

namespace Kivo::Framework {

namespace {

ks::lyt::NumericPane* numericOf(ks::lyt::PaneBase* pane) {
    return dynamic_cast<ks::lyt::NumericPane*>(pane);
}

} // namespace

void NumericPaneSetValue(ks::lyt::PaneBase* pane, i32 value) {
    if (ks::lyt::NumericPane* n = numericOf(pane)) n->setValue(value);
}

void NumericPaneSetDigitCount(ks::lyt::PaneBase* pane, u8 count) {
    ks::lyt::NumericPane* n = numericOf(pane);
    if (n == nullptr || n->getParam() == nullptr) return;
    n->getParam()->getBody()[ks::lyt::kNumericDigitCount] = count;
    n->reapplyValue();
}

void NumericPaneSetZeroFill(ks::lyt::PaneBase* pane, bool zeroFill) {
    ks::lyt::NumericPane* n = numericOf(pane);
    if (n == nullptr || n->getParam() == nullptr) return;
    n->getParam()->getBody()[ks::lyt::kNumericZeroPadding] = zeroFill ? 1 : 0;
    n->setZeroPadding(zeroFill);
    n->reapplyValue();
}

void SliderPaneSetValue(ks::lyt::PaneBase* pane, i32 value) {
    auto* s = dynamic_cast<ks::lyt::SliderPane*>(pane);
    if (s != nullptr && s->getSliderParam() != nullptr) s->getSliderParam()->setValue(value);
}

bool ScrollBarCanScroll(const ks::lyt::PaneBase* pane) {
    if (const auto* bar = dynamic_cast<const ks::lyt::ScrollPane*>(pane)) return bar->canScroll();
    if (const auto* list = dynamic_cast<const ks::lyt::ListPane*>(pane))
        for (u32 g = 0; g < 2; ++g)
            if (const ks::lyt::ScrollPane* bar = list->getScrollPane(g); bar != nullptr && bar->canScroll())
                return true;
    return false;
}

ks::lyt::PaneBase* GetListPaneItem(ks::lyt::PaneBase* list, i32 index) {
    auto* l = dynamic_cast<ks::lyt::ListPane*>(list);
    return l != nullptr && index >= 0 ? l->getItem(static_cast<u32>(index)) : nullptr;
}

void ListPaneSetItemVisible(ks::lyt::PaneBase* list, i32 index, bool visible) {
    ks::lyt::PaneBase* item = GetListPaneItem(list, index);
    if (item == nullptr) return;
    const u32 f = item->getFlags();
    item->setFlags(visible ? f | ks::lyt::PaneBase::FlagVisible : f & ~ks::lyt::PaneBase::FlagVisible);
}

} // namespace Kivo::Framework
