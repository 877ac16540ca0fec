#pragma once
// The framework's graphics back-end interface: the screen it draws to, the matrices and filter
// settings of the frame, and the request lists that other threads fill and the frame step
// moves (pending -> accepted -> executing) and executes.
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"

namespace Ov::Graphics {

class GraphicsManager;

// Kind 2 marks requests of which only the last of an unbroken run counts.
constexpr u32 RequestKindCollapsible = 2;

class GraphicsRequest {
public:
    explicit GraphicsRequest(u32 k) : kind(k) {}
    virtual ~GraphicsRequest() = default;
    virtual void Execute(GraphicsManager& context) = 0;

    u32 kind;
};

// What the frame's filter batch is set up with.
struct FilterSettings {
    f32 brightness = 1.0f;
    f32 contrast = 1.0f;
    f32 saturation = 1.0f;
    f32 gamma = 1.0f;
    f32 color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class GraphicsManager {
public:
    GraphicsManager();
    GraphicsManager(const GraphicsManager&) = delete;
    GraphicsManager& operator=(const GraphicsManager&) = delete;
    virtual ~GraphicsManager();

    virtual void Initialize() = 0;
    virtual void Resize(int width, int height) = 0;
    virtual int GetScreenWidth() const = 0;
    virtual int GetScreenHeight() const = 0;
    // Called for the indices 0-7 before the battle map is drawn.
    virtual void ResetIndex(int index);

    // Any thread: appends to the pending list.
    void PostRequest(std::shared_ptr<GraphicsRequest> request);
    // Frame step: pending -> accepted, dropping a kind-2 request that another kind-2 request
    // follows directly.
    void AcceptRequests();
    // Frame step: accepted -> executing.
    void HandOverRequests();
    // Frame step: runs the executing list outside the lock, then empties it.
    void ExecuteRequests();

    std::size_t GetPendingCount();
    std::size_t GetAcceptedCount();
    std::size_t GetExecutingCount();
    bool HasAcceptedMarker();

    static GraphicsManager* GetInstance() { return s_instance; }

    // Column vectors; the ones that the draw commands set last.
    f32 projection[16];
    f32 view[16];
    FilterSettings filterSettings;

protected:
    std::mutex requestMutex;
    std::vector<std::shared_ptr<GraphicsRequest>> pending;
    std::vector<std::shared_ptr<GraphicsRequest>> accepted;
    std::vector<std::shared_ptr<GraphicsRequest>> executing;
    u8 requestsAccepted = 0;

    static GraphicsManager* s_instance;
};

} // namespace Ov::Graphics
