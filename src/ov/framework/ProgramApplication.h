#pragma once
// What the program entry runs. The application defines both functions, once; the entry knows
// it only through them and the framework object it is handed.
#include <memory>

namespace Ov::Kesto {
class KestoFramework;
}

namespace Ov {

// Before the systems start, when nothing is mounted yet: the application's own checks, which
// may end the program.
void PrepareProgramApplication();
// Once the systems are up: the framework object the entry runs.
std::unique_ptr<Kesto::KestoFramework> CreateProgramApplication();

} // namespace Ov
