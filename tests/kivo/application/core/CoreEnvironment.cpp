// The game framework's initialisation step needs the memory areas, as in the program.
#include <gtest/gtest.h>

#include "ks/memory/MemoryArea.h"

namespace {

class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetupMemoryAreas(); }
};

[[maybe_unused]] ::testing::Environment* const g_core = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

} // namespace
