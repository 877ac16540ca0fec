#include "ks/timeline/Timeline.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"

namespace ks::timeline {

namespace {

constexpr u32 CueRecordSize = 13;

} // namespace

i32 EventItem::start() const {
    return static_cast<i32>(ks::util::loadLE32(cue));
}
i32 EventItem::length() const {
    return static_cast<i32>(ks::util::loadLE32(cue + 4));
}
u16 EventItem::code() const {
    u16 v;
    std::memcpy(&v, cue + 8, 2);
    return v;
}

bool isValidTimelineBlock(const u8* block, u32 size) {
    if (block == nullptr || size < TimelineSet::HeaderSize) return false;
    if (std::memcmp(block, "BTL", 4) != 0) return false;
    const u64 tracks = ks::util::loadLE32(block + 4);
    const u64 cues = ks::util::loadLE32(block + 8);
    const u64 cueTableAt = TimelineSet::HeaderSize + 16 * tracks;
    const u64 dataAt = cueTableAt + 8 * cues;
    if (dataAt > size) return false;
    for (u64 i = 0; i < tracks; ++i) {
        const u8* t = block + TimelineSet::HeaderSize + 16 * i;
        const u64 count = ks::util::loadLE32(t + 8);
        const u64 offset = ks::util::loadLE32(t + 12);
        if (count == 0) continue;
        if (offset % 8 != 0 || offset + 8 * count > 8 * cues) return false;
    }
    for (u64 j = 0; j < cues; ++j) {
        const u64 at = dataAt + ks::util::loadLE32(block + cueTableAt + 8 * j + 4);
        if (at + CueRecordSize > size) return false;
    }
    return true;
}

TrackPlayer::~TrackPlayer() {
    release();
}

void TrackPlayer::reset(ks::memory::MemoryPool* p) {
    release();
    pool = p;
    enable = 1;
    breakRequest = 0;
}

void TrackPlayer::release() {
    if (pool == nullptr) return;
    if (stateBuckets != nullptr) {
        for (u32 b = 0; b < StateBucketCount; ++b) {
            StateNode* n = stateBuckets[b];
            while (n != nullptr) {
                StateNode* next = n->next;
                pool->free(n);
                n = next;
            }
        }
        pool->free(stateBuckets);
        stateBuckets = nullptr;
    }
    if (items != nullptr) pool->free(items);
    items = nullptr;
    itemCount = 0;
}

u8* TrackPlayer::findOrCreateState(u32 key) {
    StateNode*& head = stateBuckets[key % StateBucketCount];
    for (StateNode* n = head; n != nullptr; n = n->next)
        if (n->key == key) return n->block;
    auto* n = static_cast<StateNode*>(pool->allocateZeroed(sizeof(StateNode), 8));
    if (n == nullptr) return nullptr;
    n->key = key;
    n->next = head;
    head = n;
    return n->block;
}

bool TrackPlayer::setup(const u8* block, u32 index, u32 mask) {
    trackIndex = index;
    track = block + TimelineSet::HeaderSize + 16ull * index;
    const u32 tracks = ks::util::loadLE32(block + 4);
    const u32 count = ks::util::loadLE32(track + 8);
    if (count == 0) return true;
    const u32 cues = ks::util::loadLE32(block + 8);
    cueTable = block + TimelineSet::HeaderSize + 16ull * tracks;
    const u8* data = cueTable + 8ull * cues;
    eventMask = mask;
    items = static_cast<EventItem*>(pool->allocateZeroed(u64(count) * sizeof(EventItem), 8));
    if (items == nullptr) return false;
    stateBuckets = static_cast<StateNode**>(pool->allocateZeroed(StateBucketCount * sizeof(StateNode*), 8));
    if (stateBuckets == nullptr) return false;
    const u8* first = cueTable + ks::util::loadLE32(track + 12);
    for (u32 j = 0; j < count; ++j) {
        const u32 kind = ks::util::loadLE32(first + 8ull * j);
        const u32 offset = ks::util::loadLE32(first + 8ull * j + 4);
        u8* state = findOrCreateState(offset);
        if (state == nullptr) return false;
        items[j] = EventItem{data + offset, 0, kind == 0 ? 1u : 0u, state};
        itemCount = j + 1;
        if (j == 0 || items[j].triggerTime() > latestEventTime) latestEventTime = items[j].triggerTime();
    }
    return true;
}

EventItem* TrackPlayer::nextDue(i32 whole) {
    while (cursor < itemCount) {
        EventItem& item = items[cursor];
        if (item.triggerTime() > whole) return nullptr;
        ++cursor;
        if (item.fired == 0 && (eventMask & (1u << item.type)) != 0) return &item;
    }
    return nullptr;
}

bool TrackPlayer::deliver(EventItem& item) {
    if (item.cue == nullptr) return false;
    const u32 code = item.code();
    const TimelineEvent event{this, &item, code, currentTime};
    if (code >= SilentCodeStart) {
        if (code == EndMarkerCode) {
            finished = 1;
            if (item.type == 0 && listener != nullptr) listener->onTimelinePoint(event);
        }
    } else if (enable != 0 && enable2 != 0 && listener != nullptr) {
        if (item.type == 1)
            listener->onTimelineSpan(event);
        else
            listener->onTimelinePoint(event);
    }
    if (item.onceOnly()) item.fired = 1;
    if (finished != 0) return false;
    if (breakRequest != 0) {
        breakRequest = 0;
        return false;
    }
    return true;
}

void TrackPlayer::advance(f32 t) {
    if (finished != 0) return;
    if (t < previousTime) {
        seek(t);
        return;
    }
    previousTime = currentTime;
    currentTime = t;
    const i32 whole = static_cast<i32>(std::floor(t));
    while (EventItem* item = nextDue(whole))
        if (!deliver(*item)) break;
}

void TrackPlayer::seek(f32 t) {
    if (t == currentTime) return;
    previousTime = t - 1.0f;
    currentTime = t;
    cursor = 0;
    const i32 whole = static_cast<i32>(std::floor(t));
    while (cursor < itemCount) {
        EventItem& item = items[cursor];
        if (item.triggerTime() > whole) break;
        ++cursor;
        if (item.type == 0 && item.fired == 0 && item.triggerTime() == whole)
            if (!deliver(item)) break;
    }
}

TimelineSet::~TimelineSet() {
    freePlayers();
}

void TimelineSet::freePlayers() {
    if (players == nullptr) return;
    for (u32 i = playerCount; i > 0; --i)
        players[i - 1].~TrackPlayer();
    pool->free(players);
    players = nullptr;
    playerCount = 0;
}

bool TimelineSet::load(const u8* block, u32 size, u32 mask) {
    if (block == nullptr || size < 4 || std::memcmp(block, "BTL", 4) != 0) return false;
    freePlayers();
    if (!isValidTimelineBlock(block, size)) return false;
    selfAddress = block + 20 + static_cast<i32>(ks::util::loadLE32(block + 20));
    const u32 tracks = ks::util::loadLE32(block + 4);
    if (tracks == 0) return true;
    void* memory = pool->allocate(u64(tracks) * sizeof(TrackPlayer), 8);
    if (memory == nullptr) return false;
    players = static_cast<TrackPlayer*>(memory);
    for (u32 i = 0; i < tracks; ++i)
        ::new (&players[i]) TrackPlayer();
    playerCount = tracks;
    for (u32 i = 0; i < tracks; ++i) {
        players[i].reset(pool);
        if (!players[i].setup(block, i, mask)) {
            freePlayers();
            return false;
        }
    }
    return true;
}

void TimelineSet::setListener(TimelineListener* l) {
    for (u32 i = 0; i < playerCount; ++i)
        players[i].listener = l;
}

void TimelineSet::advance(f32 t) {
    for (u32 i = 0; i < playerCount; ++i)
        players[i].advance(t);
}

} // namespace ks::timeline
