#pragma once
// Running pane animations: the active entries of a pane, their start, stop and frame moves by
// name or key, and the per-frame playback that evaluates their tracks and folds the results
// into the animated values of the pane's parameter block.
#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneBase;
struct PaneAnimation;

constexpr u32 kAnimChannelCount = 32;

// What the channel table says of one animated channel.
struct AnimChannel {
    const char* name;
    u8 controller; // 0 colour, 1 transform, 2 texture scroll, 3 text, 4 scroll effect
    u8 slot;
    u8 negative; // values below 0 stand
    f32 minimum;
    f32 maximum;
    f32 defaultValue;
};
// Null for a channel of 32 or more.
const AnimChannel* getAnimChannel(u32 channel);

enum AnimPlayState : u32 {
    AnimPlaying = 2,
    AnimFinished = 3,
};

struct PaneAnimEntry {
    // The entry drives the texture scroll itself: a gauge leaves its fill's offset alone.
    static constexpr u32 FlagHoldsGaugeFill = 0x100;

    u32 state = AnimPlaying;
    i32 key = 0;
    const PaneAnimation* animation = nullptr;
    f32 frameDelta = 0.0f;
    f32 secondsDelta = 0.0f;
    f32 length = 0.0f;
    f32 elapsed = 0.0f;
    f32 remaining = 0.0f;
    f32 previousRemaining = 0.0f;
    f32 progress = 0.0f;
    f32 direction = 1.0f;
    i32 counter = 0;
    i32 playMode = 0; // 0 once, 1 loop, 2 once, 3 ping-pong
    u8 restartNotify = 0; // a looping entry puts its first keys back to neutral after its first cycle
    // Track start frames by channel, drawn at the start.
    f32 trackStart[kAnimChannelCount] = {};
    // Results by channel; `written` marks the channels a track set.
    f32 value[kAnimChannelCount] = {};
    u32 written = 0;
    u32 flags = 0;

    void resetResults();
};

class PaneAnimState : public ks::fnd::UnCopyable {
public:
    explicit PaneAnimState(PaneBase* pane) : pane(pane) {}
    ~PaneAnimState();
    // The pool the entries come from: the pane's, set when the pane is bound.
    void setPool(ks::memory::MemoryPool* p) { pool = p; }

    u32 getCount() const { return count; }
    PaneAnimEntry* getEntry(u32 i) { return i < count ? &entries[i] : nullptr; }
    const PaneAnimEntry* findByKey(i32 key) const;
    PaneBase* getPane() const { return pane; }

    // Appends a default entry; null when the pane's pool has no room.
    PaneAnimEntry* append();
    void removeAt(u32 index);
    void clear();

private:
    PaneBase* pane;
    ks::memory::MemoryPool* pool = nullptr;
    PaneAnimEntry* entries = nullptr;
    u32 count = 0;
    u32 capacity = 0;
};

// Starts the pane's animation of that key on this pane only (a running entry of the key
// restarts), then steps the pane's animations by 0 so the start frame shows at once.
// `playMode` -1 takes the animation's own.
void startPaneAnimByKey(PaneAnimState& state, i32 key, i32 playMode, f32 startFrame, f32 direction);
// Starts the named animation on the pane and its subtree; recursion mode 1 leaves a parts
// pane's content out.
void startPaneAnim(PaneAnimState& state, const char* name, i32 playMode, u8 recursion, f32 startFrame, f32 direction);
void stopPaneAnim(PaneAnimState& state, const char* name);
void setPaneAnimFrame(PaneAnimState& state, const char* name, f32 frame);
// True when the pane or a pane below it plays the named animation; of a list's items only those
// of its current grid count.
bool isPaneAnimPlaying(PaneAnimState& state, const char* name);
// Advances every entry by `step` frames, evaluates them and folds their results into the
// pane's parameter block.
void updatePaneAnimState(PaneAnimState& state, f32 step, f32 seconds);

} // namespace ks::lyt
