#pragma once
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"

namespace ks::math {

// The math system: builds the sine/cosine and Hermite tables at start-up so no frame pays
// for them on first use.
class MathSys : public ks::system::SystemBase, public ks::fnd::Singleton<MathSys> {
public:
    void initialize(const ks::system::SystemInitParam& param) override;
    void update() override;
    void finalize() override;

private:
    friend class ks::fnd::Singleton<MathSys>;
    MathSys() = default;
    ~MathSys() = default;
};

} // namespace ks::math
