#pragma once
// The receiver of timeline events: point events when their time is reached, span events at
// their end.
#include "common/Types.h"

namespace ks::timeline {

class TrackPlayer;
struct EventItem;

struct TimelineEvent {
    TrackPlayer* player;
    EventItem* item;
    u32 code;
    f32 time;
};

class TimelineListener {
public:
    virtual void onTimelinePoint(const TimelineEvent& event) = 0;
    virtual void onTimelineSpan(const TimelineEvent& event) = 0;

protected:
    ~TimelineListener() = default;
};

} // namespace ks::timeline
