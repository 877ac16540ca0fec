#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ov/graphics/KestoGraphicsManager.h"

using Ov::Graphics::GraphicsManager;
using Ov::Graphics::GraphicsRequest;
using Ov::Graphics::ksGraphics::KestoGraphicsManager;

namespace {

class RecordingRequest : public GraphicsRequest {
public:
    RecordingRequest(u32 kind, int id, std::vector<int>& log) : GraphicsRequest(kind), id(id), log(log) {}
    void Execute(GraphicsManager&) override { log.push_back(id); }
    int id;
    std::vector<int>& log;
};

} // namespace

TEST(GraphicsRequests, AcceptDropsKindTwoFollowedByKindTwo) {
    struct Case {
        std::vector<u32> kinds;
        std::vector<int> executed; // positions (1-based) that survive, in order
    };
    const Case cases[] = {
        {{2, 2, 1, 2, 2}, {2, 3, 5}}, {{2}, {1}}, {{2, 2, 2}, {3}}, {{1, 1, 3}, {1, 2, 3}},
        {{2, 1, 2, 1}, {1, 2, 3, 4}}, {{}, {}},
    };
    for (const Case& c : cases) {
        KestoGraphicsManager graphics(1280, 720, 1280, 720, nullptr);
        std::vector<int> log;
        int id = 1;
        for (u32 kind : c.kinds)
            graphics.PostRequest(std::make_shared<RecordingRequest>(kind, id++, log));
        EXPECT_EQ(graphics.GetPendingCount(), c.kinds.size());

        graphics.AcceptRequests();
        EXPECT_EQ(graphics.GetPendingCount(), 0u);
        EXPECT_EQ(graphics.GetAcceptedCount(), c.executed.size());
        EXPECT_FALSE(graphics.HasAcceptedMarker());
        EXPECT_TRUE(log.empty());

        graphics.HandOverRequests();
        EXPECT_EQ(graphics.GetAcceptedCount(), 0u);
        EXPECT_EQ(graphics.GetExecutingCount(), c.executed.size());

        graphics.ExecuteRequests();
        EXPECT_EQ(graphics.GetExecutingCount(), 0u);
        EXPECT_EQ(log, c.executed);
    }
}

TEST(GraphicsRequests, RequestsPostedWhileAcceptedWaitForTheNextFrame) {
    KestoGraphicsManager graphics(1280, 720, 1280, 720, nullptr);
    std::vector<int> log;
    graphics.PostRequest(std::make_shared<RecordingRequest>(1, 1, log));
    EXPECT_TRUE(graphics.HasAcceptedMarker());
    graphics.AcceptRequests();
    graphics.PostRequest(std::make_shared<RecordingRequest>(1, 2, log));
    graphics.HandOverRequests();
    graphics.ExecuteRequests();
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(graphics.GetPendingCount(), 1u);
}

TEST(GraphicsRequests, ProducersOnOtherThreadsAreAllAccepted) {
    KestoGraphicsManager graphics(1280, 720, 1280, 720, nullptr);
    std::vector<int> log;
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                graphics.PostRequest(std::make_shared<RecordingRequest>(1, t, log));
        });
    for (auto& p : producers)
        p.join();
    graphics.AcceptRequests();
    EXPECT_EQ(graphics.GetAcceptedCount(), 400u);
}

TEST(GraphicsManager, ScreenStartsAtRenderSizeAndFollowsResize) {
    KestoGraphicsManager graphics(1280, 720, 1920, 1080, nullptr);
    EXPECT_EQ(GraphicsManager::GetInstance(), &graphics);
    graphics.Initialize();
    EXPECT_EQ(graphics.GetScreenWidth(), 1280);
    EXPECT_EQ(graphics.GetScreenHeight(), 720);
    EXPECT_EQ(graphics.GetDisplayWidth(), 1920u);
    graphics.Resize(1920, 1080);
    EXPECT_EQ(graphics.GetScreenWidth(), 1920);
    EXPECT_EQ(graphics.GetScreenHeight(), 1080);
    EXPECT_EQ(graphics.GetResizeCount(), 1u);
    // Identity matrices until the draw commands set them.
    EXPECT_EQ(graphics.projection[0], 1.0f);
    EXPECT_EQ(graphics.view[1], 0.0f);
}
