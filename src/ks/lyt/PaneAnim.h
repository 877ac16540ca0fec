#pragma once
// Running pane animations: the active entries of a pane, their start, stop and frame moves by
// name or key, and the per-frame playback that evaluates their tracks and folds the results
// into the animated values of the pane's parameter block.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class PaneBase;
class PaneParamBase;
struct PaneAnimation;
struct AnimationTrack;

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
    f32 factor; // 1 or 0: what the channel reads with no track (1 multiplies, 0 adds)
    f32 scale;  // the editor's display scale
    u8 kindBit; // the one bit of the channel's 64-bit kind mask
    u8 linkGroup; // channels of one compound value share it; 11 stands alone
};
// Null for a channel of 32 or more.
const AnimChannel* getAnimChannel(u32 channel);

enum AnimPlayState : u32 {
    AnimPlaying = 2,
    AnimFinished = 3, // held: the values of the current time apply and the time stands still
};

// A kind's running channel values; which channel is which property the channel table says
// (its controller picks the kind, its slot the channel).
template <u32 N> class AnimationBase {
public:
    static constexpr u32 ChannelCount = N;
    virtual ~AnimationBase() = default;
    f32 values[N] = {};
    u32 flags = 0;
};

// The three words of a track that randomise its channel: a base value, a range and a seed.
struct RandomParams {
    f32 base = 0.0f;
    f32 range = 0.0f;
    u32 seed = 0;
};

class RandomController {
public:
    virtual ~RandomController() = default;
    // The channel's own word when the channel is randomised, else the shared zero.
    virtual const f32* getChannelValue(u32 channel) const = 0;
};

template <u32 N> class RandomControllerImpl final : public RandomController {
public:
    const f32* getChannelValue(u32 channel) const override {
        return (mask & (1u << (channel % 32))) != 0 && channel < N ? &channelValues[channel] : &sharedZero;
    }
    // A seed other than 0 goes into the channel's word and marks the channel; 0 unmarks it and
    // the word keeps what it held. Answers what getChannelValue answers afterwards.
    const f32* setChannelSeed(u32 channel, const RandomParams& params) {
        if (channel >= N) return &sharedZero;
        if (params.seed != 0) {
            __builtin_memcpy(&channelValues[channel], &params.seed, sizeof params.seed);
            mask |= 1u << channel;
        } else {
            mask &= ~(1u << channel);
        }
        return getChannelValue(channel);
    }
    u32 getMask() const { return mask; }
    void setMask(u32 m) { mask = m; }
    f32* data() { return channelValues; }

private:
    f32 sharedZero = 0.0f;
    f32 channelValues[N] = {};
    u32 reserved = 0;
    u32 mask = 0;
};

// One step of the generator behind the random draws: the state advances and the draw lies in
// [-1, 1).
inline f32 drawRandom(u32& state) {
    state = state * 214013u + 2531011u;
    return static_cast<f32>((state >> 16) & 0x7FFF) / 32768.0f * 2.0f - 1.0f;
}

// The transform kind's running values, put back by a loop's new cycle.
struct TransformValueSet {
    f32 values[6];
    f32 pairs[2][2];
    u32 words[3];
    u8 flag;
};

class TransformAnimation final : public AnimationBase<11> {
public:
    static void resetValueSet(TransformValueSet& set);
    void resetRunningValues();
    TransformValueSet valueSets[2];
    RandomControllerImpl<11> random;
};

class ColorAnimation final : public AnimationBase<6> {
public:
    RandomControllerImpl<6> random;
};

class TexAnimation final : public AnimationBase<2> {
public:
    void resetRunningValues();
    f32 textureOffset[2] = {0.0f, 0.0f};
    f32 textureScale[2] = {1.0f, 1.0f};
    RandomControllerImpl<2> random;
};

// What a scroll pane's thumb and track take from its entries.
class ScrollAnimation final : public AnimationBase<12> {
public:
    void resetRunningValues();
    f32 spriteScales[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};                         // thumb, track
    f32 spriteColors[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}; // thumb, track
    u32 lastWord = 0;
    RandomControllerImpl<12> random;
};

class TextAnimation final : public AnimationBase<1> {
public:
    void resetRunningValues();
    u32 runningWords[2] = {0, 0};
    RandomControllerImpl<1> random;
};

struct PaneAnimEntry {
    // The entry drives the texture scroll itself: a gauge leaves its fill's offset alone.
    static constexpr u32 FlagHoldsGaugeFill = 0x100;

    u32 playState = AnimPlaying;
    i32 key = 0;
    const PaneAnimation* animation = nullptr;
    f32 frameDelta = 0.0f;
    f32 secondsDelta = 0.0f;
    f32 length = 0.0f;
    f32 elapsed = 0.0f;
    f32 remaining = 0.0f;
    f32 previousRemaining = 0.0f;
    f32 progress = 0.0f;
    f32 speed = 1.0f; // time factor; -1 plays backwards
    i32 counter = 0;
    i32 loopMode = 0; // 0 and 2 once (then held), 1 loop, 3 ping-pong
    TransformAnimation transform;
    ColorAnimation color;
    TexAnimation texture;
    ScrollAnimation scroll;
    TextAnimation text;
    // At the end of a loop-1 or loop-3 cycle the animation's first colour and scale keys go
    // back to neutral, once.
    u8 restoreKeysAtEnd = 0;
    // Track start frames by channel, drawn at the start.
    f32 trackStart[kAnimChannelCount] = {};
    // The channels a track set this step.
    u32 written = 0;
    u32 flags = 0;

    // A channel's value in its kind (0 for a channel past the table).
    f32& channel(u32 c);
    f32 channel(u32 c) const { return const_cast<PaneAnimEntry*>(this)->channel(c); }
    // Every channel at the table's default, nothing written.
    void resetResults();
    // The per-kind resets of a loop's new cycle (the colour kind's is resetResults').
    void resetRunningValues();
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
    // Bit g set while a running entry animates a channel of group g (the channel table's
    // controller); written as entries start and go, read by other threads with acquire.
    u32 loadGroupMask() const { return groupMask.load(std::memory_order_acquire); }
    void refreshGroupMask();

private:
    std::atomic<u32> groupMask{0};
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
// pane's parameter block (and a scroll pane's thumb and track).
void updatePaneAnimState(PaneAnimState& state, f32 step, f32 seconds);

// Playback controls. By key: every entry of this pane with the key. By name: the key of the
// pane's first animation of that name, on this pane only (nothing when none has the name).
// Tree: this pane, then a parts pane's content or every item of a list (beyond its grid too),
// then the children, each looking the name up in its own list.
void resumePaneAnimByKey(PaneAnimState& state, i32 key);
void resumePaneAnim(PaneAnimState& state, const char* name);
void resumePaneAnimTree(PaneAnimState& state, const char* name);
void holdPaneAnimByKey(PaneAnimState& state, i32 key);
void holdPaneAnim(PaneAnimState& state, const char* name);
void holdPaneAnimTree(PaneAnimState& state, const char* name);
// Plays the entries backwards once, then holds them at their start.
void reversePaneAnimByKey(PaneAnimState& state, i32 key);
void reversePaneAnim(PaneAnimState& state, const char* name);
void reversePaneAnimTree(PaneAnimState& state, const char* name);
// The named animation on this pane only (loop mode -1: the animation's own).
void startPaneAnimOnPane(PaneAnimState& state, const char* name, i32 loopMode, f32 startTime, f32 speed);
void markPaneAnimKeyRestore(PaneAnimState& state, i32 key);
// The first track of the animation with that target and target index; null when none.
AnimationTrack* findAnimTrack(PaneAnimation& animation, u32 target, u8 targetIndex);
// Key `index` of the track takes the time and the value clamped to the track's range (its own
// bounds, else its channel's); nothing for an index outside the keys or a track with neither.
void setAnimTrackKey(AnimationTrack& track, i32 index, f32 time, f32 value);
// Drops the running entries of this pane and of its direct children.
void resetPaneAnimState(PaneAnimState& state);
void resetPaneAnimStateWithChildren(PaneAnimState& state);
// The pane's first animation of that name / key; null when none.
PaneAnimation* findPaneAnimByName(PaneBase& pane, const char* name);
PaneAnimation* findPaneAnimByKey(PaneBase& pane, i32 key);
PaneAnimation* findPaneAnimByName(PaneParamBase& param, const char* name);
PaneAnimation* findPaneAnimByKey(PaneParamBase& param, i32 key);
// The index of the pane's entry of that key; -1 when none.
i32 findPaneAnimEntryIndex(const PaneAnimState& state, i32 key);

// One animated parameter of a running entry: a live track, with its time mode (0 over the
// entry, 1 over the period, 2 looping over the period), period and start time.
struct ParamAnimNode {
    PaneAnimEntry* entry = nullptr;
    u32 channel = 0;
    i32 mode = 0;
    f32 period = 0.0f;
    f32 start = 0.0f;
};
// The first live track of an entry with that key which is not held and whose channel's group
// bit is in `groupMask`; false when none.
bool findParamAnimNode(PaneAnimState& state, i32 key, u32 groupMask, ParamAnimNode& node);
// Moves the entry to `progress` (0-1) of its length, clamped; answers the progress it took.
f32 setPaneAnimProgress(PaneAnimEntry& entry, f32 progress);

} // namespace ks::lyt
