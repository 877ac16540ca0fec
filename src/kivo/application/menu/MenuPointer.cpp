#include "kivo/application/menu/MenuPointer.h"

#include <cmath>

#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuMouseCursor.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ScrollPane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

bool IsFeatureShape(i32 s) {
    return Framework::MouseCursorShape::IsFeatureShape(s);
}

// A captured scroll bar that the pointer drags keeps the shape it has.
bool CaptureHoldsScrollBar(const PointerCapture& c) {
    auto* s = dynamic_cast<const ks::lyt::ScrollPane*>(c.pane);
    return s != nullptr && s->dragState != ks::lyt::ScrollPane::Idle && s->contentDrag == 0;
}

bool ListScrolls(const ks::lyt::PaneBase* p) {
    auto* l = dynamic_cast<const ks::lyt::ListPane*>(p);
    return l != nullptr && (l->getScrollPane(0) != nullptr || l->getScrollPane(1) != nullptr);
}

} // namespace

PointerShapeRow ReadPointerShapeRow(i32 row) {
    return ReadPointerShapeRow(MenuDataManager::Section(MenuPointerShapeWord), row);
}

PointerShapeRow ReadPointerShapeRow(const DataTable& t, i32 row) {
    if (row < 0 || !t.present() || row >= t.Count()) return {};
    const DataRow r = t.Row(row);
    return {r.U8(0), r.U8(1)};
}

void ApplyPointerShapeRequest(Framework::MenuMouseCursor& cursor, PointerShapeRow row, i32 hold, bool shapeFixed) {
    using Framework::MouseCursorShape::NoRequest;
    i32& cur = cursor.requestedShape;
    if (!shapeFixed) {
        if (row.shape == 0) {
            if (!IsFeatureShape(cur) && (cur < 18 || cursor.defaultShape != 0)) cur = NoRequest;
        } else {
            cursor.RequestCategory(i32(row.shape) - 1);
        }
    }
    if (cursor.indicatorActive == 0) cursor.indicator = row.mark;
    if (hold >= 1 && i32(row.shape) - 1 == cur) cursor.shapeHold = hold;
    if (hold >= 1 && cursor.indicator == i32(row.mark)) cursor.indicatorHold = hold;
}

void RequestPointerShape(i32 row, i32 hold) {
    Framework::MenuMouseCursor* cursor = Framework::g_menuMouseCursor;
    if (cursor == nullptr) return;
    bool shapeFixed = false;
    if (const PointerCapture* c = g_pointerCapture; c != nullptr && c->active != 0) {
        if (c->pane == nullptr) return;
        if (!CaptureHoldsScrollBar(*c)) return;
        shapeFixed = true;
    }
    ApplyPointerShapeRequest(*cursor, ReadPointerShapeRow(row), hold, shapeFixed);
}

void BeginPointerCapture(PointerCapture& capture, Framework::MenuDrawObject* object, i32 value) {
    capture = PointerCapture{};
    capture.value = value;
    ks::lyt::PaneBase* pane = object != nullptr ? object->pane : nullptr;
    if (pane == nullptr) return;
    capture.active = 1;
    capture.pane = pane;
    for (ks::lyt::PaneBase* p = pane->getParent(); p != nullptr; p = p->getParent()) {
        if (p->getType() != static_cast<u32>(ks::lyt::PaneType::List)) continue;
        if (ListScrolls(p)) capture.listAncestor = p;
        break;
    }
}

void EndPointerCapture(PointerCapture& capture, Framework::MenuDrawObject* object) {
    if (capture.active == 0 || object == nullptr || object->pane == nullptr) return;
    if (capture.pane != object->pane && capture.listAncestor != object->pane) return;
    capture = PointerCapture{};
    capture.coolDown = 3.0f;
}

void StartPointerCapture(i32 value) {
    if (g_pointerCapture == nullptr) return;
    *g_pointerCapture = PointerCapture{};
    g_pointerCapture->active = 1;
    g_pointerCapture->value = value;
    nn::diag::LogVerbose(0, "kivo: menu: the pointer capture starts (value %d, no pane)", value);
}

void ReleasePointerCapture() {
    if (g_pointerCapture == nullptr) return;
    const bool wasActive = g_pointerCapture->active != 0;
    // An idle record keeps the cool-down an earlier release left running.
    const f32 coolDown = g_pointerCapture->coolDown;
    *g_pointerCapture = PointerCapture{};
    g_pointerCapture->coolDown = wasActive ? 3.0f : coolDown;
    if (!wasActive) return;
    nn::diag::LogVerbose(0, "kivo: menu: the pointer capture is released");
}

bool StepRepeatTimer(f32* timer, f32 step, f32 limit, f32 back) {
    const f32 x = *timer;
    const bool fires = x == 0.0f || std::fabs(x) < 1e-5f || x + step >= limit;
    *timer = x + step < limit ? x + step : limit - back;
    return fires;
}

void MoveByteInArray(u8* bytes, int from, int to) {
    if (bytes == nullptr || from == to) return;
    const u8 kept = bytes[from];
    if (from < to)
        for (int i = from; i < to; ++i)
            bytes[i] = bytes[i + 1];
    else
        for (int i = from; i > to; --i)
            bytes[i] = bytes[i - 1];
    bytes[to] = kept;
}

bool IsMenuBlocked() {
    return GetMenuBlockBits(0) != 0 || GetMenuBlockBits(1) != 0;
}

} // namespace Kivo::Application
