#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kivo/platform/CommonRenderTextures.h"
#include "ov/graphics/GraphicsManager.h"

namespace {

class RecordingGraphics : public Ov::Graphics::GraphicsManager {
public:
    RecordingGraphics() : GraphicsManager(1920, 1080) {}
    void Initialize() override {}
    void Resize(int, int) override {}
    int GetScreenWidth() const override { return 1920; }
    int GetScreenHeight() const override { return 1080; }
    void ReserveCommonRenderTargets(u32 count) override {
        reserved = count;
        reservedBeforeAny = made.empty();
    }
    void CreateCommonRenderTarget(u16 width, u16 height, int tag) override {
        made.push_back({width, height});
        tags.push_back(tag);
    }
    u32 reserved = 0;
    bool reservedBeforeAny = false;
    std::vector<std::pair<u16, u16>> made;
    std::vector<int> tags;
};

TEST(CommonRenderTexturesTest, FifteenTargetsAreReservedThenMadeLargestFirst) {
    RecordingGraphics graphics;
    Kivo::Platform::CreateCommonRenderTextures(&graphics);
    EXPECT_EQ(graphics.reserved, 15u);
    EXPECT_TRUE(graphics.reservedBeforeAny);
    std::vector<std::pair<u16, u16>> expected;
    for (int i = 0; i < 2; ++i)
        expected.push_back({2048, 1024});
    for (int i = 0; i < 4; ++i)
        expected.push_back({1024, 1024});
    for (int i = 0; i < 7; ++i)
        expected.push_back({512, 512});
    for (int i = 0; i < 2; ++i)
        expected.push_back({256, 256});
    EXPECT_EQ(graphics.made, expected);
    EXPECT_EQ(graphics.tags, std::vector<int>(15, 0));

    Kivo::Platform::CreateCommonRenderTextures(nullptr); // no graphics manager: nothing
}

} // namespace
