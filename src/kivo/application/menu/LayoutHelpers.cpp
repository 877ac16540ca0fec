#include "kivo/application/menu/LayoutHelpers.h"

#include <cmath>
#include <cstring>

#include "kivo/application/battle/MapPosition.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ScrollPane.h"

namespace Kivo::Application {

TrackedPanePosition g_trackedPanePosition;

namespace {

constexpr DetailPageEntry kDetailPages[8] = {
    {0, 2, 0, 1, 1}, {1, 3, 1, 2, 1}, {3, 4, 3, 3, 1}, {2, 6, 2, 4, 1},
    {4, 7, 4, 5, 1}, {5, 1, -1, 6, 0}, {6, 0, -1, 7, 0}, {7, 0, -1, 8, 0},
};

} // namespace

const PaneParamDesc* GetPaneParamDesc(i32 index) {
    return ks::lyt::getAnimChannel(static_cast<u32>(index));
}

f32 SetParamAnimTime(ks::lyt::PaneBase& pane, i32 tag, f32 time, f32 endTime) {
    ks::lyt::PaneAnimState& state = pane.animState;
    if (state.getCount() < 1) return 0.0f;
    ks::lyt::ParamAnimNode node;
    if (!ks::lyt::findParamAnimNode(state, tag, state.loadGroupMask(), node)) return 0.0f;
    const f32 start = node.start;
    const f32 elapsed = time < start ? 0.0f : time - start;
    f32 progress = 0.0f;
    switch (node.mode) {
    case 0: {
        const f32 span = endTime - start;
        progress = span > 0.0f ? elapsed / span : 0.0f;
        break;
    }
    case 1:
        progress = node.period > 0.0f ? elapsed / node.period : 0.0f;
        break;
    case 2:
        progress = node.period > 0.0f ? std::fmod(elapsed, node.period) / node.period : 0.0f;
        break;
    default:
        break;
    }
    return ks::lyt::setPaneAnimProgress(*node.entry, progress);
}

void ClampAnimChannelValue(AnimChannelRecord& record, i32 channel, f32 value) {
    if (channel < 0 || record.range == nullptr || record.channels == nullptr ||
        static_cast<u32>(channel) >= record.channelCount)
        return;
    const f32 lo = record.range[0], hi = record.range[1];
    record.channels[channel] = value > hi ? hi : value < lo ? lo : value;
}

void BroadcastChildValue(Framework::MenuWindow* owner, u32 tag, f32 value) {
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (Framework::MenuWindow* c = owner != nullptr ? owner->firstChild : nullptr; c != nullptr;) {
        Framework::MenuWindow* next = c->nextSibling;
        c->Send(tag, bits);
        c = next;
    }
}

void BroadcastChildValue(Framework::MenuWindow* owner, u32 tag, i32 value) {
    for (Framework::MenuWindow* c = owner != nullptr ? owner->firstChild : nullptr; c != nullptr;) {
        Framework::MenuWindow* next = c->nextSibling;
        c->Send(tag, static_cast<u32>(value));
        c = next;
    }
}

int ClearListScrolls(ks::lyt::ListPane* list) {
    if (list == nullptr) return 0;
    int moved = 0;
    for (u32 g = 0; g < 2; ++g) {
        ks::lyt::PaneBase* bar = list->getScrollRoot(g);
        if (bar == nullptr) continue;
        bar->traverse([&moved](ks::lyt::PaneBase& p) {
            auto* s = dynamic_cast<ks::lyt::ScrollPane*>(&p);
            if (s == nullptr || s->axis.currentPosition == s->axis.origin) return false;
            s->axis.jumpTo(s->axis.origin);
            s->axis.targetOffset = -s->axis.origin;
            ++moved;
            return false;
        });
    }
    return moved;
}

void SelectListButton(Framework::MenuListDrawObject* holder, u32 paneHash, i32 index) {
    auto* list = holder != nullptr ? dynamic_cast<ks::lyt::ListPane*>(holder->pane) : nullptr;
    if (list == nullptr) return;
    const u32 n = static_cast<u32>(list->getRows()) * list->getColumns();
    for (u32 i = 0; i < n && i < list->getItemCount(); ++i) {
        ks::lyt::PaneBase* item = list->getItem(i);
        if (item == nullptr) continue;
        ks::lyt::ButtonPane* button = nullptr;
        item->traverse([&](ks::lyt::PaneBase& p) {
            if (p.getParam() == nullptr || p.getParam()->hashId != paneHash) return false;
            button = dynamic_cast<ks::lyt::ButtonPane*>(&p);
            return true;
        });
        if (button != nullptr) Framework::MenuButtonDrawObject::SetSelected(*button, static_cast<i32>(i) == index);
    }
}

const DetailPageEntry* GetDetailPageEntry(i32 page) {
    return page >= 1 && page <= 8 ? &kDetailPages[page - 1] : nullptr;
}

void UpdateTrackedPanePosition(TrackedPanePosition& element) {
    if (!element.enabled || element.current < 0 || element.current >= TrackedPanePosition::EntryCount) return;
    f32 at[2];
    GetObjectPosition4(at, Vec4{element.world[0], element.world[1], element.world[2], element.world[3]});
    TrackedPanePosition::Entry& e = element.entries[element.current];
    const f32 inverse = 1.0f / element.scale;
    e.x = (at[0] - element.originX) * inverse;
    if (e.pane != nullptr) e.pane->SetPositionXRaw(e.x);
    e.y = (at[1] - element.originY) * inverse;
    if (e.pane != nullptr) e.pane->SetPositionYRaw(e.y);
}

} // namespace Kivo::Application
