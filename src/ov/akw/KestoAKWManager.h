#pragma once
// The forbidden-word filter.
namespace Ov::AKW {

class AKWManager {
public:
    virtual ~AKWManager() = default;
    virtual void Update() = 0;
};

namespace Kesto {

// Filled in with the word filter and its word-data blocks.
class KestoAKWManager : public AKWManager {
public:
    void Update() override {}
};

} // namespace Kesto
} // namespace Ov::AKW
