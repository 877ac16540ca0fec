#include "ks/system/TimeSys.h"

#include "nn/os/Tick.h"
#include "nn/time/Time.h"

namespace ks::system {

void TimeSys::initialize(const SystemInitParam& param) {
    nn::time::Initialize();
    (void)nn::os::GetSystemTick();
    rate = static_cast<u32>(param.logicFrameRate);
    nowMicros = 0;
    deltaMicros = 0;
    prevMicros = 0;
    deltaSeconds = 0.0f;
    deltaFrames = 0.0f;
}

void TimeSys::update() {
    updateAt(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick()).GetNanoSeconds() / 1000);
}

void TimeSys::updateAt(i64 now) {
    if (prevMicros == 0) {
        nowMicros = now;
        prevMicros = now;
        deltaMicros = 0;
        deltaSeconds = 0.0f;
        deltaFrames = 0.0f;
        return;
    }
    prevMicros = nowMicros;
    nowMicros = now;
    i64 delta = now - prevMicros;
    if (delta <= MinDeltaMicros) delta = MinDeltaMicros;
    if (delta > MaxDeltaMicros) delta = MaxDeltaMicros;
    deltaMicros = delta;
    deltaSeconds = static_cast<f32>(delta) / 1000000.0f;
    deltaFrames = deltaSeconds * static_cast<f32>(rate);
}

void TimeSys::finalize() {
    nn::time::Finalize();
}

} // namespace ks::system
