// The drawing tests' guard: without the render device a test skips, unless the run requires the
// device; then it fails.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/RenderDevice.h"

namespace {

// A drawing test's start on a machine without the device.
void StartWithoutDevice() {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(false) << "no render device";
    ADD_FAILURE() << "went on without the device";
}

class RenderDeviceRequiredTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = std::getenv("KIVO_REQUIRE_RENDER_DEVICE");
        saved = v != nullptr ? v : "";
        hadValue = v != nullptr;
    }
    void TearDown() override {
        if (hadValue)
            setenv("KIVO_REQUIRE_RENDER_DEVICE", saved.c_str(), 1);
        else
            unsetenv("KIVO_REQUIRE_RENDER_DEVICE");
    }
    std::string saved;
    bool hadValue = false;
};

TEST_F(RenderDeviceRequiredTest, AMissingDeviceFailsTheTestWhenTheRunRequiresIt) {
    setenv("KIVO_REQUIRE_RENDER_DEVICE", "1", 1);
    EXPECT_FATAL_FAILURE(StartWithoutDevice(), "the render device is required");
    EXPECT_FATAL_FAILURE(StartWithoutDevice(), "no render device");
}

TEST_F(RenderDeviceRequiredTest, WithoutTheRequirementAMissingDeviceOnlySkips) {
    for (const char* value : {"", "0"}) {
        setenv("KIVO_REQUIRE_RENDER_DEVICE", value, 1);
        EXPECT_FALSE(kivo::test::RenderDeviceRequired()) << value;
        EXPECT_EQ(kivo::test::MissingRenderDeviceResult(), ::testing::TestPartResult::kSkip) << value;
    }
    unsetenv("KIVO_REQUIRE_RENDER_DEVICE");
    EXPECT_EQ(kivo::test::MissingRenderDeviceResult(), ::testing::TestPartResult::kSkip);
}

// A device that is there lets the test go on whatever the run asks.
TEST_F(RenderDeviceRequiredTest, APresentDeviceGoesOn) {
    setenv("KIVO_REQUIRE_RENDER_DEVICE", "1", 1);
    bool reached = false;
    auto start = [&] {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(true) << "no render device";
        reached = true;
    };
    start();
    EXPECT_TRUE(reached);
}

} // namespace
