#include "kivo/framework/MenuPaneHelpers.h"

#include <cstring>

#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Response.h"
#include "ks/lyt/NumericPane.h"
#include "ks/lyt/PaneAnim.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/lyt/SliderPane.h"

namespace Kivo::Framework {

namespace {

ks::lyt::NumericPane* numericOf(ks::lyt::PaneBase* pane) {
    return dynamic_cast<ks::lyt::NumericPane*>(pane);
}

// The first pane below the item with that name hash.
ks::lyt::PaneBase* itemChild(ks::lyt::PaneBase* item, u32 hash) {
    ks::lyt::PaneBase* found = nullptr;
    if (item != nullptr)
        item->traverse([&](ks::lyt::PaneBase& p) {
            if (p.getParam() == nullptr || p.getParam()->hashId != hash) return false;
            found = &p;
            return true;
        });
    return found;
}

template <class F> void forEachItem(ks::lyt::PaneBase* list, u32 first, F&& visit) {
    auto* l = dynamic_cast<ks::lyt::ListPane*>(list);
    if (l == nullptr) return;
    for (u32 i = first; i < l->getItemCount(); ++i)
        if (ks::lyt::PaneBase* item = l->getItem(i)) visit(*item, i);
}

template <class F> void forEachScrollBar(ks::lyt::PaneBase* list, F&& visit) {
    auto* l = dynamic_cast<ks::lyt::ListPane*>(list);
    if (l == nullptr) return;
    for (u32 g = 0; g < 2; ++g)
        if (ks::lyt::ScrollPane* bar = l->getScrollPane(g)) visit(*bar);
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

void ListPaneSetItemPosition(ks::lyt::PaneBase* list, i32 index, const f32 position[2]) {
    ks::lyt::PaneBase* item = GetListPaneItem(list, index);
    if (item == nullptr || item->getParam() == nullptr) return;
    ks::lyt::PaneParamData& d = item->getParam()->getData();
    d.position[0] = position[0];
    d.position[1] = position[1];
    item->invalidateTransform();
}

void ListPaneSetItemButtonsEnabledFrom(ks::lyt::PaneBase* list, u32 hash, i32 first, bool enable) {
    forEachItem(list, first < 0 ? 0u : static_cast<u32>(first), [&](ks::lyt::PaneBase& item, u32) {
        if (auto* b = dynamic_cast<ks::lyt::ButtonPane*>(itemChild(&item, hash))) b->setButtonEnable(enable);
    });
}

void ListPaneSetItemSubCallback(ks::lyt::PaneBase* list, u32 hash, const ks::lyt::PaneInputCallback& callback,
                                unsigned long object) {
    forEachItem(list, 0, [&](ks::lyt::PaneBase& item, u32 i) {
        if (auto* b = dynamic_cast<ks::lyt::ButtonPane*>(itemChild(&item, hash)))
            b->onSelectCallback = {callback.function, {object, static_cast<unsigned long>(i)}};
    });
}

void ListPaneSetItemDecideCallbacks(ks::lyt::PaneBase* list, const ks::lyt::PaneInputCallback& callback,
                                    unsigned long object) {
    forEachItem(list, 0, [&](ks::lyt::PaneBase& item, u32 i) {
        item.onDecideCallback = {callback.function, {object, static_cast<unsigned long>(i)}};
        item.setResponseEnable(true);
    });
}

void ListPaneSetItemSelectCallbacks(ks::lyt::PaneBase* list, const ks::lyt::PaneInputCallback& callback,
                                    unsigned long owner, f32 holdDelay) {
    forEachItem(list, 0, [&](ks::lyt::PaneBase& item, u32 i) {
        item.onSelectCallback = {callback.function, {owner, static_cast<unsigned long>(i)}};
        // The select fires once the pointer has rested on the item that long.
        if (item.setResponseEnable(true) && item.getResponder() != nullptr) item.getResponder()->hoverDelay = holdDelay;
    });
}

void ListPaneRemoveItemsFrom(MenuDrawObject* object, i32 first) {
    auto* l = object != nullptr ? dynamic_cast<ks::lyt::ListPane*>(object->pane) : nullptr;
    if (l != nullptr) l->removeItemsFrom(first < 0 ? 0u : static_cast<u32>(first));
}

void ListPaneSetScrollBarFlag(ks::lyt::PaneBase* list, bool wheel) {
    forEachScrollBar(list, [&](ks::lyt::ScrollPane& bar) { bar.wheelEnabled = wheel ? 1 : 0; });
}

void ListPaneLinkScrollBars(ks::lyt::PaneBase* list, ks::lyt::PaneBase* target) {
    forEachScrollBar(list, [&](ks::lyt::ScrollPane& bar) { bar.wheelFocus = target; });
}

void RemovePaneAnimByName(ks::lyt::PaneAnimState& state, const char* name) {
    ks::lyt::PaneBase* pane = state.getPane();
    if (pane == nullptr || pane->getParam() == nullptr || name == nullptr) return;
    const ks::lyt::PaneAnimation* found = nullptr;
    for (const ks::lyt::PaneAnimation* a = pane->getParam()->getFirstAnimation(); a != nullptr && found == nullptr;
         a = a->next)
        if (std::strcmp(a->getName(), name) == 0) found = a;
    if (found == nullptr) return;
    for (u32 i = 0; i < state.getCount(); ++i)
        if (state.getEntry(i)->key == found->key) {
            state.removeAt(i);
            return;
        }
}

} // namespace Kivo::Framework
