#include "ks/lyt/Response.h"

#include <cstring>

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

} // namespace ks::lyt
