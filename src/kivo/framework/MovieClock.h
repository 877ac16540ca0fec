#pragma once
// The media clock the movie's frames are paced against: an anchor ties a media time to the
// real time it was shown at, and the real time a later frame is due at follows from it.
// Microseconds throughout; any thread.
#include <limits>
#include <mutex>

#include "common/Types.h"
#include "nn/movie/Movie.h"

namespace Kivo::Framework {

class MovieClock {
public:
    using NowSource = i64 (*)();
    // The program's active time (the system tick, so stepped runs are stepped here too).
    static i64 NowUs();

    explicit MovieClock(NowSource now = NowUs) : now_(now) {}

    // Anchors `media` as shown at `real`: refused (Status_InvalidState) for negative values, or
    // when the media time now would be negative.
    movie::Status Anchor(i64 media, i64 real, i64 end);
    // The real time `media` is due at; Status_InvalidState while not anchored.
    movie::Status GetRealTimeFor(i64 media, i64* out);
    void Reset();
    bool IsAnchored();
    i64 Now() const { return now_(); }

private:
    NowSource now_;
    std::mutex lock_;
    i64 anchorMedia_ = -1;
    i64 anchorReal_ = -1;
    i64 end_ = std::numeric_limits<i64>::max();
    i64 floor_ = -1;
};

} // namespace Kivo::Framework
