// Tables and command buffers come from the memory areas, as in the program.
#include <gtest/gtest.h>

#include "ks/memory/MemoryArea.h"

namespace {

struct GraphicsEnvironment : ::testing::Environment {
    void SetUp() override { SetupMemoryAreas(); }
};

[[maybe_unused]] ::testing::Environment* const g_graphicsAreas =
    ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

} // namespace
