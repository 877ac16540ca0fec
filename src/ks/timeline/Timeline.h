#pragma once
// Timelines of "BTL" blocks: tracks of timed cues, played against a time that only grows
// (going back seeks), delivered to a listener. Every count and offset of a block is checked
// against the block's size before it is used.
#include "common/Types.h"
#include "ks/timeline/TimelineListener.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::timeline {

constexpr u32 EndMarkerCode = 32678;
constexpr u32 SilentCodeStart = 30000;

struct EventItem {
    const u8* cue; // start i32, length i32, code u16, once-only byte at 12
    u8 fired;
    u32 type; // 0 point, 1 span
    u8* state;

    i32 start() const;
    i32 length() const;
    u16 code() const;
    bool onceOnly() const { return cue[12] != 0; }
    i32 triggerTime() const { return type == 0 ? start() : start() + length(); }
};

class TrackPlayer {
public:
    static constexpr u32 StateBucketCount = 64;
    static constexpr u32 StateBlockSize = 16;

    TrackPlayer() = default;
    ~TrackPlayer();
    TrackPlayer(const TrackPlayer&) = delete;
    TrackPlayer& operator=(const TrackPlayer&) = delete;

    void reset(ks::memory::MemoryPool* pool);
    // Track i of a block already checked by the set's load.
    bool setup(const u8* block, u32 trackIndex, u32 mask);
    void release();

    void advance(f32 t);
    void seek(f32 t);

    TimelineListener* listener = nullptr;
    u8 finished = 0;
    u8 breakRequest = 0;
    u8 enable = 1;
    u8 enable2 = 1;
    u32 eventMask = 0;
    f32 previousTime = -1.0f;
    f32 currentTime = -1.0f;
    u32 cursor = 0;
    u32 itemCount = 0;
    i32 latestEventTime = 0;
    u32 trackIndex = 0;

    EventItem* getItem(u32 i) const { return i < itemCount ? &items[i] : nullptr; }

private:
    struct StateNode {
        StateNode* next;
        u32 key;
        u8 block[StateBlockSize];
    };
    EventItem* nextDue(i32 whole);
    // False stops the iteration.
    bool deliver(EventItem& item);
    u8* findOrCreateState(u32 key);

    ks::memory::MemoryPool* pool = nullptr;
    const u8* track = nullptr;
    const u8* cueTable = nullptr;
    EventItem* items = nullptr;
    StateNode** stateBuckets = nullptr;
};

class TimelineSet {
public:
    static constexpr u32 HeaderSize = 24;

    explicit TimelineSet(ks::memory::MemoryPool* pool) : pool(pool) {}
    ~TimelineSet();
    TimelineSet(const TimelineSet&) = delete;
    TimelineSet& operator=(const TimelineSet&) = delete;

    // False for a block that is not "BTL", whose tables or cue records lie outside `size`
    // bytes, or when memory runs out; the set then has no players.
    bool load(const u8* block, u32 size, u32 mask);
    void setListener(TimelineListener* listener);
    void advance(f32 t);

    u32 getPlayerCount() const { return playerCount; }
    TrackPlayer* getPlayer(u32 i) const { return i < playerCount ? &players[i] : nullptr; }
    const u8* getSelfAddress() const { return selfAddress; }

private:
    void freePlayers();

    ks::memory::MemoryPool* pool;
    const u8* selfAddress = nullptr;
    TrackPlayer* players = nullptr;
    u32 playerCount = 0;
};

// Whether a block of `size` bytes is a well-formed "BTL" block (the load's checks).
bool isValidTimelineBlock(const u8* block, u32 size);

} // namespace ks::timeline
