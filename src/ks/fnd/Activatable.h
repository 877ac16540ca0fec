#pragma once
#include "common/Types.h"

namespace ks::fnd {

// An on/off byte that drivers test before calling into an object; cleared after construction.
class Activatable {
public:
    bool isEnabled() const { return enabled != 0; }
    void enable() { enabled = 1; }
    void disable() { enabled = 0; }

    u8 enabled = 0;

protected:
    Activatable() = default;
    ~Activatable() = default;
};

} // namespace ks::fnd
