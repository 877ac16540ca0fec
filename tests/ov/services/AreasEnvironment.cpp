// The framework's objects take their memory from the memory areas, as in the program.
#include <gtest/gtest.h>

#include "ks/memory/MemoryArea.h"

namespace {

class AreasEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetupMemoryAreas(); }
};

[[maybe_unused]] ::testing::Environment* const g_areas = ::testing::AddGlobalTestEnvironment(new AreasEnvironment);

} // namespace
