#include "ov/graphics/GraphicsManager.h"

namespace Ov::Graphics {

GraphicsManager* GraphicsManager::s_instance = nullptr;

namespace {

void SetIdentity(f32* m) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace

GraphicsManager::GraphicsManager() {
    SetIdentity(projection);
    SetIdentity(view);
    s_instance = this;
}

GraphicsManager::~GraphicsManager() {
    if (s_instance == this) s_instance = nullptr;
}

void GraphicsManager::ResetIndex(int) {}

void GraphicsManager::PostRequest(std::shared_ptr<GraphicsRequest> request) {
    if (!request) return;
    std::lock_guard lock(requestMutex);
    pending.push_back(std::move(request));
    requestsAccepted = 1;
}

void GraphicsManager::AcceptRequests() {
    std::lock_guard lock(requestMutex);
    const std::size_t n = pending.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool collapsible = pending[i]->kind == RequestKindCollapsible;
        const bool nextCollapsible = i + 1 < n && pending[i + 1]->kind == RequestKindCollapsible;
        if (collapsible && nextCollapsible) continue;
        accepted.push_back(std::move(pending[i]));
    }
    pending.clear();
    requestsAccepted = 0;
}

void GraphicsManager::HandOverRequests() {
    std::lock_guard lock(requestMutex);
    for (auto& r : accepted)
        executing.push_back(std::move(r));
    accepted.clear();
}

void GraphicsManager::ExecuteRequests() {
    // Only the main thread touches the executing list, so it runs without the lock and a
    // producer never waits for execution.
    for (auto& r : executing)
        r->Execute(*this);
    executing.clear();
    std::lock_guard lock(requestMutex);
    requestsAccepted = 0;
}

std::size_t GraphicsManager::GetPendingCount() {
    std::lock_guard lock(requestMutex);
    return pending.size();
}

std::size_t GraphicsManager::GetAcceptedCount() {
    std::lock_guard lock(requestMutex);
    return accepted.size();
}

std::size_t GraphicsManager::GetExecutingCount() {
    std::lock_guard lock(requestMutex);
    return executing.size();
}

bool GraphicsManager::HasAcceptedMarker() {
    std::lock_guard lock(requestMutex);
    return requestsAccepted != 0;
}

} // namespace Ov::Graphics
