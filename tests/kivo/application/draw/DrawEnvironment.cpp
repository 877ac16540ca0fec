// The command buffers and the background state come from the memory areas, as in the program.
#include <gtest/gtest.h>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

namespace {

class DrawEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DrawEnvironment);

} // namespace
