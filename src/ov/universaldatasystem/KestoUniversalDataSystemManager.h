#pragma once
// The universal data system: the console lacks it, so the service keeps an empty interface.
namespace Ov::UniversalDataSystem {

class UniversalDataSystemManager {
public:
    virtual ~UniversalDataSystemManager() = default;
};

namespace Kesto {

// Filled in with the universal data system stub's operations.
class KestoUniversalDataSystemManager : public UniversalDataSystemManager {};

} // namespace Kesto
} // namespace Ov::UniversalDataSystem
