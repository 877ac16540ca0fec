#pragma once
// Trophies: the console has none to unlock.
namespace Ov::Trophy {

class TrophyManager {
public:
    virtual ~TrophyManager() = default;
    virtual void Update() = 0;
};

namespace Kesto {

// Filled in with the trophy service.
class KestoTrophyManager : public TrophyManager {
public:
    void Update() override {}
};

} // namespace Kesto
} // namespace Ov::Trophy
