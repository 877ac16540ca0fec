#include "kivo/framework/MovieClock.h"

#include <algorithm>

#include "nn/oe/ApplicationServices.h"

namespace Kivo::Framework {

i64 MovieClock::NowUs() {
    return nn::oe::GetProgramTotalActiveTime().GetNanoSeconds() / 1000;
}

movie::Status MovieClock::Anchor(i64 media, i64 real, i64 end) {
    const i64 now = now_();
    if (media < 0 || real < 0 || end < 0) return movie::Status_InvalidState;
    const i64 current = media + (now - real);
    if (current < 0) return movie::Status_InvalidState;
    std::lock_guard<std::mutex> hold(lock_);
    anchorMedia_ = current;
    anchorReal_ = now;
    end_ = end;
    return movie::Status_Success;
}

movie::Status MovieClock::GetRealTimeFor(i64 media, i64* out) {
    if (out == nullptr) return movie::Status_NullArgument;
    const i64 now = now_();
    std::lock_guard<std::mutex> hold(lock_);
    if (anchorMedia_ < 0 || anchorReal_ < 0) return movie::Status_InvalidState;
    const i64 current = std::max(floor_, anchorMedia_ + (now - anchorReal_));
    *out = now + media - std::max<i64>(current, 0);
    return movie::Status_Success;
}

void MovieClock::Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    anchorMedia_ = -1;
    anchorReal_ = -1;
}

bool MovieClock::IsAnchored() {
    std::lock_guard<std::mutex> hold(lock_);
    return anchorMedia_ >= 0 && anchorReal_ >= 0;
}

} // namespace Kivo::Framework
