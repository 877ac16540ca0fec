#include "ks/lyt/Response.h"

#include <cstring>

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

Responder::Responder(PaneBase* owner_, ks::memory::MemoryPool* pool, u32 paramId_, bool enabled_)
    : owner(owner_), enabled(enabled_ ? 1 : 0), transactor(pool, ks::util::EventRegistration::Checked),
      paramId(paramId_) {}

Responder::~Responder() = default;

void Responder::operator delete(void* p) {
    ks::memory::free(p);
}

void Responder::releaseReference() {
    if (--refCount <= 0) delete this;
}

void Responder::hoverOut(const PointerEvent& event) {
    state = 2;
    holdTimer = -1.0f;
    transactor.dispatch([&](ResponseEventHandler& h) { h.onHoverOut(event, 0, 0); });
}

void Responder::dropCapture() {
    captured = 0;
    capturedPointer = 0;
    movedOut = 0;
    pressRepeat = 0.0f;
    press = PointerEvent{};
}

bool ResponderContext::push(Responder* r) {
    if (r == nullptr || pool == nullptr) return false;
    if (count == capacity) {
        const u32 grown = capacity != 0 ? capacity * 2 : 32;
        auto* more = static_cast<Responder**>(pool->allocate(u64(grown) * sizeof(Responder*), 8));
        if (more == nullptr) return false;
        if (count != 0) std::memcpy(more, items, count * sizeof(Responder*));
        if (items != nullptr) pool->free(items);
        items = more;
        capacity = grown;
    }
    r->addReference();
    items[count++] = r;
    return true;
}

void ResponderContext::clear() {
    for (u32 i = 0; i < count; ++i)
        items[i]->releaseReference();
    count = 0;
    if (items != nullptr && pool != nullptr) pool->free(items);
    items = nullptr;
    capacity = 0;
}

void removeFromAllResponders(ResponseEventHandler* handler) {
    if (handler == nullptr) return;
    for (ResponseTransactor& t : ResponseTransactor::getTransactorList())
        t.removeListener(handler);
}

void CancelPaneHover(PaneBase& pane) {
    pane.onLeaveCallback();
    if (ResponseManager* responses = ResponseManager::getInstance()) {
        if (responses->pressedTarget == &pane) responses->requestPressedTarget(nullptr);
        responses->removeHovered(&pane);
    }
    pane.hovered = 0;
}

void SetPaneInputEnable(PaneBase& pane, bool enable) {
    PaneParamBase* param = pane.getParam();
    if (param == nullptr) return;
    const u8 hidden = enable ? 0 : 1;
    if (param->getData().hidden == hidden) return;
    param->getData().hidden = hidden;
    if ((pane.getFlags() & PaneBase::FlagButtonEnabled) == 0) {
        if (enable) pane.invalidateTransform();
        return;
    }
    Responder* r = pane.getResponder();
    if (enable) {
        pane.invalidateTransform();
        const InstanceManager* instances = InstanceManager::getInstance();
        const PointerInput* pointer = instances != nullptr ? &instances->input : nullptr;
        if (pointer != nullptr && pointer->active != 0 && r != nullptr && isPaneHoverable(pane) &&
            pane.hitTest(pointer->x, pointer->y, 2.0f)) {
            pane.onSelectCallback();
            pane.hovered = 1;
            r->state = 1;
            // The hover that switching off took away comes back with the pane.
            if (ResponseManager* responses = ResponseManager::getInstance()) responses->addHovered(&pane);
        }
        return;
    }
    if (ResponseManager* responses = ResponseManager::getInstance()) responses->dropButton(&pane);
    if (pane.hovered != 0) {
        CancelPaneHover(pane);
        if (r != nullptr) r->state = 2;
    }
}

} // namespace ks::lyt
