#pragma once
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"

namespace ks::system {

// The frame clock: the measured length of the last display frame, in seconds and in logic
// frames. Never destroyed, so shutdown code may still read it.
class TimeSys : public SystemBase, public ks::fnd::Singleton<TimeSys, ks::fnd::SingletonLifetime::NeverDestroyed> {
public:
    static constexpr i64 MinDeltaMicros = 1000;
    static constexpr i64 MaxDeltaMicros = 100000000;

    void initialize(const SystemInitParam& param) override;
    // Reads the system tick.
    void update() override;
    void finalize() override;

    // One update at the given time in microseconds of the system tick.
    void updateAt(i64 nowMicros);

    u32 rate = 60;
    i64 nowMicros = 0;
    i64 deltaMicros = 0;
    i64 prevMicros = 0;
    f32 deltaSeconds = 0.0f;
    f32 deltaFrames = 0.0f;

private:
    friend class ks::fnd::Singleton<TimeSys, ks::fnd::SingletonLifetime::NeverDestroyed>;
    TimeSys() = default;
    ~TimeSys() = default;
};

} // namespace ks::system
