#pragma once
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::system {

// The program entry hands every system singleton the same pair, {60, 60} in this program.
struct SystemInitParam {
    i32 logicFrameRate;   // the time system's rate: frame length in logic frames = seconds x rate
    i32 displayFrameRate; // 30 puts the video system at half rate
};

// The common interface of the engine's system singletons: initialised together at start-up,
// updated together once per display frame, finalised together at shutdown.
class SystemBase : private ks::fnd::UnCopyable {
public:
    virtual void initialize(const SystemInitParam& param) = 0;
    virtual void update() = 0;
    virtual void finalize() = 0;

protected:
    SystemBase() = default;
    // Not virtual: the singletons are never deleted through this interface.
    ~SystemBase() = default;
};

} // namespace ks::system
