#include "ks/lyt/PaneAnim.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ks/lyt/ListPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/math/Ease.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/os/Tick.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE32;

namespace {

// name, group, slot, negative values stand, minimum, maximum, default, factor (the neutral
// value a channel without a track takes), display scale, kind bit, link group.
constexpr AnimChannel kChannels[kAnimChannelCount] = {
    {"alpha", 0, 0, 0, 0, 99999, 1, 1, 1, 57, 11},
    {"color_r", 0, 1, 0, 0, 99999, 1, 1, 1, 57, 0},
    {"color_g", 0, 2, 0, 0, 99999, 1, 1, 1, 57, 0},
    {"color_b", 0, 3, 0, 0, 99999, 1, 1, 1, 57, 0},
    {"brightness", 0, 4, 1, -10, 10, 1, 0, 1, 57, 11},
    {"contrast", 0, 5, 1, -10, 10, 1, 0, 1, 57, 11},
    {"rotation", 1, 4, 1, -99999, 99999, 1, 0, 90, 59, 11},
    {"position_x", 1, 0, 1, -99999, 99999, 0, 0, 100, 58, 1},
    {"position_y", 1, 1, 1, -99999, 99999, 0, 0, 100, 58, 1},
    {"over_scale", 1, 6, 0, -99999, 99999, 0, 1, 1, 60, 11},
    {"scale_x", 1, 7, 0, -99999, 99999, 0, 1, 1, 60, 3},
    {"scale_y", 1, 8, 0, -99999, 99999, 0, 1, 1, 60, 3},
    {"priority", 1, 9, 1, -20, 20, 1, 0, 10, 58, 11},
    {"visible", 1, 10, 1, 0, 1, 1, 0, 1, 58, 11},
    {"relative_rot", 1, 5, 1, -99999, 99999, 1, 0, 90, 59, 11},
    {"relative_pos_x", 1, 2, 1, -99999, 99999, 0, 0, 100, 58, 2},
    {"relative_pos_y", 1, 3, 1, -99999, 99999, 0, 0, 100, 58, 2},
    {"uv_scroll_u", 2, 0, 1, -1, 1, 0, 0, 1, 62, 5},
    {"uv_scroll_v", 2, 1, 1, -1, 1, 0, 0, 1, 62, 5},
    {"scroll_alpha", 4, 0, 0, 0, 99999, 1, 1, 1, 57, 11},
    {"scroll_color_r", 4, 1, 0, 0, 1, 1, 1, 1, 57, 6},
    {"scroll_color_g", 4, 2, 0, 0, 1, 1, 1, 1, 57, 6},
    {"scroll_color_b", 4, 3, 0, 0, 1, 1, 1, 1, 57, 6},
    {"scroll_under_alpha", 4, 4, 0, 0, 99999, 0, 1, 1, 57, 11},
    {"scroll_under_color_r", 4, 5, 0, 0, 1, 0, 1, 1, 57, 7},
    {"scroll_under_color_g", 4, 6, 0, 0, 1, 0, 1, 1, 57, 7},
    {"scroll_under_color_b", 4, 7, 0, 0, 1, 0, 1, 1, 57, 7},
    {"scroll_scale_x", 4, 8, 0, -99999, 99999, 0, 1, 1, 60, 8},
    {"scroll_scale_y", 4, 9, 0, -99999, 99999, 0, 1, 1, 60, 8},
    {"scroll_under_scale_x", 4, 10, 0, -99999, 99999, 0, 1, 1, 60, 9},
    {"scroll_under_scale_y", 4, 11, 0, -99999, 99999, 0, 1, 1, 60, 9},
    {"cahar_space", 3, 0, 0, -99999, 99999, 0, 1, 100, 60, 11},
};

enum Channel : u32 {
    ChAlpha = 0,
    ChBrightness = 4,
    ChContrast = 5,
    ChRotation = 6,
    ChPositionX = 7,
    ChPositionY = 8,
    ChOverScale = 9,
    ChScaleX = 10,
    ChScaleY = 11,
    ChPriority = 12,
    ChVisible = 13,
    ChRelativeRotation = 14,
    ChRelativeX = 15,
    ChRelativeY = 16,
    ChUvScrollU = 17,
    ChUvScrollV = 18,
};

// Fields of the stored track header.
struct TrackView {
    const AnimationTrack* track;
    bool enabled() const { return track->header[4] != 0; }
    bool muted() const { return track->header[5] != 0; }
    u8 targetIndex() const { return track->header[6]; }
    u32 channel() const { return loadLE32(track->header + 8); }
    i32 timeMode() const { return static_cast<i32>(loadLE32(track->header + 0x0C)); }
    f32 span() const { return loadLEF32(track->header + 0x10); }
    f32 startFrame() const { return loadLEF32(track->header + 0x28); }
    f32 spread() const { return loadLEF32(track->header + 0x2C); }
    u32 spreadFlags() const { return loadLE32(track->header + 0x34); }
    f32 minimum() const { return loadLEF32(track->header + 0x38); }
    f32 maximum() const { return loadLEF32(track->header + 0x3C); }
    f32 keyTime(u32 k) const { return loadLEF32(track->keys + 16 * k + 4); }
    f32 keyValue(u32 k) const { return loadLEF32(track->keys + 16 * k + 8); }
    int keyEase(u32 k) const { return static_cast<int>(loadLE32(track->keys + 16 * k + 12)); }
};

// Which controllers a pane's entries evaluate: colour, transform and texture scroll always;
// text only for text panes, scroll effects only for scroll panes.
bool evaluatesController(u32 controller, u32 paneType) {
    if (controller == 3) return paneType == static_cast<u32>(PaneType::Text);
    if (controller == 4) return paneType == static_cast<u32>(PaneType::Scroll);
    return true;
}

f32 trackValue(const TrackView& v, f32 t) {
    const u32 n = v.track->keyCount;
    if (t <= 0.0f) return v.keyValue(0);
    if (t >= 1.0f) return v.keyValue(n - 1);
    for (u32 k = 1; k < n; ++k) {
        const f32 tk = v.keyTime(k);
        if (!(tk > t)) continue;
        const f32 tj = v.keyTime(k - 1);
        f32 f;
        if (tj < t && t < tk) {
            f32 r = (t - tj) / (tk - tj);
            if (!(r > 0.0f)) r = 0.0f; // infinite key times give no number
            f = ks::math::ease(v.keyEase(k), r);
        } else if (t <= tj && tj < tk)
            f = 0.0f;
        else
            f = 1.0f;
        return v.keyValue(k - 1) + f * (v.keyValue(k) - v.keyValue(k - 1));
    }
    return 1.0f; // no segment holds t
}

void evaluate(PaneAnimEntry& e, u32 paneType) {
    if (e.animation == nullptr) return;
    for (const AnimationTrack* t = e.animation->firstTrack; t != nullptr; t = t->next) {
        const TrackView v{t};
        const AnimChannel* ch = getAnimChannel(v.channel());
        if (ch == nullptr || !evaluatesController(ch->controller, paneType)) continue;
        if (!v.enabled() || v.muted() || v.targetIndex() != 0 || t->keyCount == 0) continue;
        const u32 c = v.channel();
        const f32 start = e.trackStart[c];
        if (e.elapsed < start) continue;
        f32 local = 0.0f;
        const f32 span = v.span();
        switch (v.timeMode()) {
        case 0:
            local = e.length - start > 0.0f ? (e.elapsed - start) / (e.length - start) : 0.0f;
            break;
        case 1:
            local = span > 0.0f ? (e.elapsed - start) / span : 0.0f;
            break;
        case 2:
            local = span > 0.0f ? std::fmod(e.elapsed - start, span) / span : 0.0f;
            break;
        default:
            break;
        }
        f32 value = trackValue(v, local);
        if (value < 0.0f && ch->negative == 0) value = 0.0f;
        e.channel(c) = value;
        e.written |= 1u << c;
    }
}

u32 microsecondsSinceStart() {
    static const nn::os::Tick start = nn::os::GetSystemTick();
    return static_cast<u32>(nn::os::ConvertToTimeSpan(nn::os::GetSystemTick() - start).GetMicroSeconds());
}

// The track start frames of a new entry; a spread draws one around the track's own frame.
void drawTrackStarts(PaneAnimEntry& e, PaneAnimation& animation, u32 paneId, u32 paneType) {
    for (AnimationTrack* t = animation.firstTrack; t != nullptr; t = t->next) {
        const TrackView v{t};
        const AnimChannel* ch = getAnimChannel(v.channel());
        if (ch == nullptr || !evaluatesController(ch->controller, paneType) || !v.enabled() || v.muted()) continue;
        u32 seed = (paneId * microsecondsSinceStart()) % (1u << 28) + 0xDEADBEEFu;
        storeLE32(t->header + 0x30, seed);
        const f32 s = v.startFrame();
        const f32 a = v.spread();
        // A scroll pane's scroll channels keep their seed in the scroll kind's controller.
        if (ch->controller == 4 && paneType == static_cast<u32>(PaneType::Scroll))
            e.scroll.random.setChannelSeed(ch->slot, {s, a, seed});
        f32 frame = s;
        if (a != 0.0f) {
            const f32 r = drawRandom(seed);
            const u32 flags = v.spreadFlags();
            frame = s / 2.0f + ((flags & 1) != 0 ? a * r * s / 100.0f : a * r);
            if ((flags & 2) != 0 && frame < v.minimum()) frame = v.minimum();
            if ((flags & 4) != 0 && frame > v.maximum()) frame = v.maximum();
        }
        e.trackStart[v.channel()] = frame;
    }
}

// Key 0 of the alpha, colour and x and y scale tracks at time 0 with value 1.
void restoreFirstKeys(PaneAnimation& a) {
    for (AnimationTrack* t = a.firstTrack; t != nullptr; t = t->next) {
        const u32 c = t->target;
        const bool restored = c == ChAlpha || c == 1 || c == 2 || c == 3 || c == ChScaleX || c == ChScaleY;
        if (restored && t->targetIndex == 0) setAnimTrackKey(*t, 0, 0.0f, 1.0f);
    }
}

PaneAnimation* findByName(PaneParamBase& p, const char* name) {
    for (PaneAnimation* a = p.getAnimations(); a != nullptr; a = a->next) {
        if (std::strncmp(a->getName(), name, 64) == 0) return a;
    }
    return nullptr;
}

PaneAnimation* findByKey(PaneParamBase& p, i32 key) {
    for (PaneAnimation* a = p.getAnimations(); a != nullptr; a = a->next) {
        if (a->key == key) return a;
    }
    return nullptr;
}

i32 entryIndex(PaneAnimState& state, i32 key) {
    for (u32 i = 0; i < state.getCount(); ++i) {
        if (state.getEntry(i)->key == key) return static_cast<i32>(i);
    }
    return -1;
}

// The panes a by-name operation reaches below `pane`: a parts pane's content or a list's items,
// then the children. With `gridOnly` a list gives only the items of its current grid.
template <class F> void forSubtree(PaneBase& pane, bool withContent, const F& f, bool gridOnly = false) {
    if (withContent && pane.getType() == static_cast<u32>(PaneType::Parts)) {
        if (RootPane* content = static_cast<PartsPane&>(pane).getContent()) f(*content);
    }
    if (auto* list = dynamic_cast<ListPane*>(&pane)) {
        if (gridOnly) {
            for (u32 k = 0; k < list->getDrawListCount(); ++k)
                f(*list->getDrawList()[k]);
        } else {
            for (u32 k = 0; k < list->getItemCount(); ++k)
                if (PaneBase* item = list->getItem(k)) f(*item);
        }
    }
    for (PaneBase* c = pane.getFirstChild(); c != nullptr; c = c->getNext())
        f(*c);
}

// The scroll kind's channels in table order: the thumb's alpha, r, g, b, the track's alpha, r,
// g, b, then the thumb's and the track's x and y scales.
constexpr u32 kScrollFirstChannel = 19;
constexpr u32 kScrollChannelMask = 0xFFFu << kScrollFirstChannel;

// The scroll kind's values of every entry, multiplied, become the thumb's and the track's colour
// and scale; a pane none of whose entries animates them keeps its own.
void foldScrollKind(PaneAnimState& state, ScrollPane& pane) {
    bool any = false;
    f32 colors[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    f32 scales[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    for (u32 i = 0; i < state.getCount(); ++i) {
        PaneAnimEntry& e = *state.getEntry(i);
        if ((e.written & kScrollChannelMask) == 0) continue;
        any = true;
        ScrollAnimation& k = e.scroll;
        for (u32 part = 0; part < 2; ++part) {
            // The block's order is r, g, b, a; the channels' alpha first.
            k.spriteColors[part][3] = k.values[4 * part];
            for (u32 c = 0; c < 3; ++c)
                k.spriteColors[part][c] = k.values[4 * part + 1 + c];
            k.spriteScales[part][0] = k.values[8 + 2 * part];
            k.spriteScales[part][1] = k.values[9 + 2 * part];
            for (u32 c = 0; c < 4; ++c)
                colors[part][c] *= k.spriteColors[part][c];
            scales[part][0] *= k.spriteScales[part][0];
            scales[part][1] *= k.spriteScales[part][1];
        }
    }
    if (!any) return;
    std::memcpy(pane.thumbColor, colors[0], sizeof pane.thumbColor);
    std::memcpy(pane.trackColor, colors[1], sizeof pane.trackColor);
    std::memcpy(pane.thumbScale, scales[0], sizeof pane.thumbScale);
    std::memcpy(pane.trackScale, scales[1], sizeof pane.trackScale);
}

} // namespace

const AnimChannel* getAnimChannel(u32 channel) {
    return channel < kAnimChannelCount ? &kChannels[channel] : nullptr;
}

f32& PaneAnimEntry::channel(u32 c) {
    static f32 none;
    const AnimChannel* ch = getAnimChannel(c);
    if (ch == nullptr) return none = 0.0f;
    switch (ch->controller) {
    case 0:
        return color.values[ch->slot % ColorAnimation::ChannelCount];
    case 1:
        return transform.values[ch->slot % TransformAnimation::ChannelCount];
    case 2:
        return texture.values[ch->slot % TexAnimation::ChannelCount];
    case 3:
        return text.values[ch->slot % TextAnimation::ChannelCount];
    default:
        return scroll.values[ch->slot % ScrollAnimation::ChannelCount];
    }
}

void PaneAnimEntry::resetResults() {
    for (u32 c = 0; c < kAnimChannelCount; ++c)
        channel(c) = kChannels[c].factor;
    written = 0;
}

void PaneAnimEntry::resetRunningValues() {
    transform.resetRunningValues();
    texture.resetRunningValues();
    scroll.resetRunningValues();
    text.resetRunningValues();
}

void TransformAnimation::resetValueSet(TransformValueSet& set) {
    for (f32& v : set.values)
        v = 0.0f;
    set.pairs[0][0] = set.pairs[0][1] = set.pairs[1][0] = set.pairs[1][1] = 1.0f;
    set.words[0] = set.words[1] = set.words[2] = 0;
    set.flag = 1;
}

void TransformAnimation::resetRunningValues() {
    resetValueSet(valueSets[0]);
    resetValueSet(valueSets[1]);
    flags = 0;
}

void TexAnimation::resetRunningValues() {
    textureOffset[0] = textureOffset[1] = 0.0f;
    textureScale[0] = textureScale[1] = 1.0f;
    flags = 0;
}

void ScrollAnimation::resetRunningValues() {
    for (auto& p : spriteScales)
        p[0] = p[1] = 1.0f;
    for (auto& c : spriteColors)
        c[0] = c[1] = c[2] = c[3] = 1.0f;
    lastWord = 0;
    flags = 0;
}

void TextAnimation::resetRunningValues() {
    runningWords[0] = runningWords[1] = 0;
    flags = 0;
}

PaneAnimState::~PaneAnimState() {
    clear();
}

void PaneAnimState::clear() {
    for (u32 i = 0; i < count; ++i)
        entries[i].~PaneAnimEntry();
    if (entries != nullptr && pool != nullptr) pool->free(entries);
    entries = nullptr;
    count = capacity = 0;
    groupMask.store(0, std::memory_order_release);
}

void PaneAnimState::refreshGroupMask() {
    u32 mask = 0;
    for (u32 i = 0; i < count; ++i) {
        const PaneAnimation* a = entries[i].animation;
        for (const AnimationTrack* t = a != nullptr ? a->firstTrack : nullptr; t != nullptr; t = t->next) {
            const TrackView v{t};
            const AnimChannel* ch = getAnimChannel(v.channel());
            if (ch != nullptr && v.enabled() && !v.muted()) mask |= 1u << ch->controller;
        }
    }
    groupMask.store(mask, std::memory_order_release);
}

bool findParamAnimNode(PaneAnimState& state, i32 key, u32 groupMask, ParamAnimNode& node) {
    for (u32 i = 0; i < state.getCount(); ++i) {
        PaneAnimEntry& e = *state.getEntry(i);
        if (e.key != key || e.playState != AnimPlaying || e.animation == nullptr) continue;
        for (const AnimationTrack* t = e.animation->firstTrack; t != nullptr; t = t->next) {
            const TrackView v{t};
            const AnimChannel* ch = getAnimChannel(v.channel());
            if (ch == nullptr || !v.enabled() || v.muted() || (groupMask & (1u << ch->controller)) == 0) continue;
            node = ParamAnimNode{&e, v.channel(), v.timeMode(), v.span(), e.trackStart[v.channel()]};
            return true;
        }
    }
    return false;
}

f32 setPaneAnimProgress(PaneAnimEntry& e, f32 progress) {
    const f32 p = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
    e.progress = p;
    e.elapsed = p * e.length;
    e.remaining = e.length - e.elapsed;
    return p;
}

const PaneAnimEntry* PaneAnimState::findByKey(i32 key) const {
    for (u32 i = 0; i < count; ++i) {
        if (entries[i].key == key) return &entries[i];
    }
    return nullptr;
}

PaneAnimEntry* PaneAnimState::append() {
    if (count == capacity) {
        if (pool == nullptr) return nullptr;
        const u32 grown = capacity == 0 ? 2 : capacity * 2;
        auto* bigger = static_cast<PaneAnimEntry*>(pool->allocate(sizeof(PaneAnimEntry) * u64(grown), 8));
        if (bigger == nullptr) return nullptr;
        if (entries != nullptr) {
            // The kinds carry virtual tables: entries are moved as objects.
            for (u32 i = 0; i < count; ++i) {
                ::new (&bigger[i]) PaneAnimEntry(entries[i]);
                entries[i].~PaneAnimEntry();
            }
            pool->free(entries);
        }
        entries = bigger;
        capacity = grown;
    }
    PaneAnimEntry* e = ::new (&entries[count++]) PaneAnimEntry();
    e->resetResults();
    return e;
}

void PaneAnimState::removeAt(u32 index) {
    if (index >= count) return;
    for (u32 i = index; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    entries[count - 1].~PaneAnimEntry();
    --count;
    refreshGroupMask();
}

void startPaneAnimByKey(PaneAnimState& state, i32 key, i32 playMode, f32 startFrame, f32 direction) {
    PaneBase& pane = *state.getPane();
    PaneParamBase* param = pane.getParam();
    PaneAnimation* animation = param != nullptr ? findByKey(*param, key) : nullptr;
    if (animation != nullptr) {
        const i32 running = entryIndex(state, key);
        if (running >= 0) state.removeAt(static_cast<u32>(running));
        if (PaneAnimEntry* e = state.append()) {
            e->key = key;
            e->animation = animation;
            e->loopMode = playMode != -1 ? playMode : static_cast<i32>(loadLE32(animation->header + 0x4C));
            e->length = animation->length;
            e->elapsed = startFrame;
            e->remaining = animation->length - startFrame;
            e->previousRemaining = animation->length;
            e->speed = direction;
            drawTrackStarts(*e, *animation, param->getId(), pane.getType());
            for (const AnimationTrack* t = animation->firstTrack; t != nullptr; t = t->next) {
                const TrackView v{t};
                if (v.enabled() && !v.muted() && (v.channel() == ChUvScrollU || v.channel() == ChUvScrollV))
                    e->flags |= PaneAnimEntry::FlagHoldsGaugeFill;
            }
            // One animation of a group plays at a time.
            const i32 group = static_cast<i32>(loadLE32(animation->header + 0x50));
            for (u32 i = 0; group != -1 && i < state.getCount();) {
                PaneAnimEntry* other = state.getEntry(i);
                if (other->key != key && other->playState != 0 && other->animation != nullptr &&
                    static_cast<i32>(loadLE32(other->animation->header + 0x50)) == group) {
                    state.removeAt(i);
                    continue;
                }
                ++i;
            }
        }
        state.refreshGroupMask();
    }
    updatePaneAnimState(state, 0.0f, 0.0f);
}

void startPaneAnim(PaneAnimState& state, const char* name, i32 playMode, u8 recursion, f32 startFrame, f32 direction) {
    PaneBase& pane = *state.getPane();
    if (name == nullptr || pane.getParam() == nullptr) return;
    if (PaneAnimation* a = findByName(*pane.getParam(), name))
        startPaneAnimByKey(state, a->key, playMode, startFrame, direction);
    if (recursion != 1 && pane.getType() == static_cast<u32>(PaneType::Parts)) {
        if (RootPane* content = static_cast<PartsPane&>(pane).getContent())
            startPaneAnim(content->animState, name, -1, 2, 0.0f, 1.0f);
    }
    if (auto* list = dynamic_cast<ListPane*>(&pane))
        for (u32 k = 0; k < list->getItemCount(); ++k)
            if (PaneBase* item = list->getItem(k))
                startPaneAnim(item->animState, name, playMode, recursion, startFrame, direction);
    for (PaneBase* c = pane.getFirstChild(); c != nullptr; c = c->getNext())
        startPaneAnim(c->animState, name, playMode, recursion, startFrame, direction);
}

void stopPaneAnim(PaneAnimState& state, const char* name) {
    PaneBase& pane = *state.getPane();
    if (name == nullptr || pane.getParam() == nullptr) return;
    if (PaneAnimation* a = findByName(*pane.getParam(), name)) {
        const i32 i = entryIndex(state, a->key);
        if (i >= 0) state.removeAt(static_cast<u32>(i));
    }
    forSubtree(pane, true, [&](PaneBase& p) { stopPaneAnim(p.animState, name); });
}

void setPaneAnimFrame(PaneAnimState& state, const char* name, f32 frame) {
    PaneBase& pane = *state.getPane();
    if (name == nullptr || pane.getParam() == nullptr) return;
    if (PaneAnimation* a = findByName(*pane.getParam(), name)) {
        const i32 i = entryIndex(state, a->key);
        if (i >= 0) {
            PaneAnimEntry* e = state.getEntry(static_cast<u32>(i));
            e->elapsed = frame;
            e->remaining = e->length - frame;
        }
    }
    forSubtree(pane, true, [&](PaneBase& p) { setPaneAnimFrame(p.animState, name, frame); });
}

bool isPaneAnimPlaying(PaneAnimState& state, const char* name) {
    PaneBase& pane = *state.getPane();
    if (name == nullptr || pane.getParam() == nullptr) return false;
    if (PaneAnimation* a = findByName(*pane.getParam(), name)) {
        const PaneAnimEntry* e = state.findByKey(a->key);
        if (e != nullptr && e->playState == AnimPlaying) return true;
    }
    // The items a list keeps past its grid are switched off and never updated: an animation
    // started on them would count as playing for good and hold up whoever waits for its end.
    bool playing = false;
    forSubtree(
        pane, true, [&](PaneBase& p) { playing = playing || isPaneAnimPlaying(p.animState, name); }, true);
    return playing;
}

void updatePaneAnimState(PaneAnimState& state, f32 step, f32 seconds) {
    PaneBase& pane = *state.getPane();
    PaneParamBase* param = pane.getParam();
    if (param == nullptr || state.getCount() == 0) return;
    const u32 type = pane.getType();
    for (u32 i = 0; i < state.getCount(); ++i) {
        PaneAnimEntry& e = *state.getEntry(i);
        e.frameDelta = step;
        e.secondsDelta = seconds;
        if (e.playState == AnimFinished) {
            evaluate(e, type);
            continue;
        }
        if (e.playState != AnimPlaying) continue;
        const f32 delta = step * e.speed;
        e.elapsed += delta;
        ++e.counter;
        e.previousRemaining = e.remaining;
        bool ended = false;
        auto rewind = [&e] {
            e.progress = 0.0f;
            e.elapsed = 0.0f;
            e.counter = 0;
            e.remaining = e.previousRemaining = e.length;
        };
        if (e.length <= 0.0f) {
            // Nothing to play through: the cycle ends where it starts.
            e.progress = e.speed < 0.0f ? 0.0f : 1.0f;
            e.remaining = 0.0f;
            ended = step != 0.0f;
        } else if (e.speed < 0.0f) {
            e.progress = (e.length - e.remaining) / e.length;
            e.remaining -= delta;
            if (!(e.progress > 0.0f)) {
                rewind();
                ended = true;
            }
        } else {
            e.remaining -= delta;
            e.progress = (e.length - e.remaining) / e.length;
            if (e.progress >= 1.0f) {
                if (e.loopMode == 1) {
                    rewind();
                } else {
                    e.progress = 1.0f;
                    e.remaining = 0.0f;
                }
                ended = true;
            }
        }
        evaluate(e, type);
        if (!ended) continue;
        if ((e.loopMode == 1 || e.loopMode == 3) && e.restoreKeysAtEnd != 0) {
            // The first cycle started from the pane's look of the moment; later ones start
            // from the neutral look.
            e.restoreKeysAtEnd = 0;
            if (PaneAnimation* a = findByKey(*param, e.key)) restoreFirstKeys(*a);
        }
        if (e.loopMode == 0 || e.loopMode == 2) {
            e.playState = AnimFinished;
        } else if (e.loopMode == 1) {
            e.resetResults();
            e.resetRunningValues();
            evaluate(e, type);
        } else if (e.loopMode == 3) {
            e.speed = -e.speed;
        }
    }

    // Fold every entry's results into the block's animated values.
    const PaneParamData& d = param->getData();
    f32 position[2] = {0.0f, 0.0f}, rotation = 0.0f, depth = 0.0f, adjust[2] = {0.0f, 0.0f};
    f32 scale[2] = {1.0f, 1.0f}, uniform = 1.0f, color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 absolute[3] = {0.0f, 0.0f, 0.0f};
    for (u32 i = 0; i < state.getCount(); ++i) {
        const PaneAnimEntry& e = *state.getEntry(i);
        position[0] += e.channel(ChPositionX);
        position[1] += e.channel(ChPositionY);
        rotation += e.channel(ChRotation);
        depth += e.channel(ChPriority);
        adjust[0] += e.channel(ChBrightness);
        adjust[1] += e.channel(ChContrast);
        scale[0] *= e.channel(ChScaleX);
        scale[1] *= e.channel(ChScaleY);
        uniform *= e.channel(ChOverScale);
        for (u32 c = 0; c < 4; ++c)
            color[c] *= e.channel(ChAlpha + c);
        if ((e.written & (1u << ChRelativeRotation)) != 0) absolute[0] = e.channel(ChRelativeRotation) - d.rotation;
        if ((e.written & (1u << ChRelativeX)) != 0) absolute[1] = e.channel(ChRelativeX) - d.position[0];
        if ((e.written & (1u << ChRelativeY)) != 0) absolute[2] = e.channel(ChRelativeY) - d.position[1];
        if ((e.written & (1u << ChVisible)) != 0) {
            const f32 v = e.channel(ChVisible);
            if (v <= 0.0f)
                param->animVisible = 0;
            else if (v >= 1.0f)
                param->animVisible = 1;
        }
    }
    param->positionOffset[0] = position[0];
    param->positionOffset[1] = position[1];
    param->rotationOffset = rotation;
    param->depthOffset = depth;
    param->colorCorrectionOffset[0] = adjust[0];
    param->colorCorrectionOffset[1] = adjust[1];
    param->scaleFactors[0] = scale[0] * uniform;
    param->scaleFactors[1] = scale[1] * uniform;
    // The colour channels are alpha, r, g, b; the block keeps r, g, b, a.
    param->animColor[0] = color[1];
    param->animColor[1] = color[2];
    param->animColor[2] = color[3];
    param->animColor[3] = color[0];
    param->absoluteRotation = absolute[0];
    param->absolutePosition[0] = absolute[1];
    param->absolutePosition[1] = absolute[2];
    if (type == static_cast<u32>(PaneType::Scroll)) foldScrollKind(state, static_cast<ScrollPane&>(pane));
}

PaneAnimation* findPaneAnimByName(PaneBase& pane, const char* name) {
    return pane.getParam() != nullptr && name != nullptr ? findByName(*pane.getParam(), name) : nullptr;
}

PaneAnimation* findPaneAnimByKey(PaneBase& pane, i32 key) {
    return pane.getParam() != nullptr ? findByKey(*pane.getParam(), key) : nullptr;
}

PaneAnimation* findPaneAnimByName(PaneParamBase& param, const char* name) {
    return name != nullptr ? findByName(param, name) : nullptr;
}

PaneAnimation* findPaneAnimByKey(PaneParamBase& param, i32 key) {
    return findByKey(param, key);
}

i32 findPaneAnimEntryIndex(const PaneAnimState& state, i32 key) {
    return entryIndex(const_cast<PaneAnimState&>(state), key);
}

namespace {

template <class F> void forEntriesOfKey(PaneAnimState& state, i32 key, const F& f) {
    for (u32 i = 0; i < state.getCount(); ++i)
        if (PaneAnimEntry* e = state.getEntry(i); e->key == key) f(*e);
}

template <class F> void byName(PaneAnimState& state, const char* name, const F& f) {
    if (PaneAnimation* a = findPaneAnimByName(*state.getPane(), name)) f(state, a->key);
}

// This pane, then a parts pane's content or every item of a list, then the children.
template <class F> void overTree(PaneAnimState& state, const char* name, const F& onPane) {
    onPane(state, name);
    forSubtree(*state.getPane(), true, [&](PaneBase& p) { overTree(p.animState, name, onPane); });
}

} // namespace

void resumePaneAnimByKey(PaneAnimState& state, i32 key) {
    forEntriesOfKey(state, key, [](PaneAnimEntry& e) { e.playState = AnimPlaying; });
}

void resumePaneAnim(PaneAnimState& state, const char* name) {
    byName(state, name, resumePaneAnimByKey);
}

void resumePaneAnimTree(PaneAnimState& state, const char* name) {
    overTree(state, name, resumePaneAnim);
}

void holdPaneAnimByKey(PaneAnimState& state, i32 key) {
    forEntriesOfKey(state, key, [](PaneAnimEntry& e) { e.playState = AnimFinished; });
}

void holdPaneAnim(PaneAnimState& state, const char* name) {
    byName(state, name, holdPaneAnimByKey);
}

void holdPaneAnimTree(PaneAnimState& state, const char* name) {
    overTree(state, name, holdPaneAnim);
}

void reversePaneAnimByKey(PaneAnimState& state, i32 key) {
    forEntriesOfKey(state, key, [](PaneAnimEntry& e) {
        e.loopMode = 2;
        e.speed = -1.0f;
        e.playState = AnimPlaying;
    });
}

void reversePaneAnim(PaneAnimState& state, const char* name) {
    byName(state, name, reversePaneAnimByKey);
}

void reversePaneAnimTree(PaneAnimState& state, const char* name) {
    overTree(state, name, reversePaneAnim);
}

void startPaneAnimOnPane(PaneAnimState& state, const char* name, i32 loopMode, f32 startTime, f32 speed) {
    if (PaneAnimation* a = findPaneAnimByName(*state.getPane(), name))
        startPaneAnimByKey(state, a->key, loopMode, startTime, speed);
}

void markPaneAnimKeyRestore(PaneAnimState& state, i32 key) {
    forEntriesOfKey(state, key, [](PaneAnimEntry& e) { e.restoreKeysAtEnd = 1; });
}

AnimationTrack* findAnimTrack(PaneAnimation& animation, u32 target, u8 targetIndex) {
    for (AnimationTrack* t = animation.firstTrack; t != nullptr; t = t->next)
        if (t->target == target && t->targetIndex == targetIndex) return t;
    return nullptr;
}

void setAnimTrackKey(AnimationTrack& track, i32 index, f32 time, f32 value) {
    if (index < 0 || static_cast<u32>(index) >= track.keyCount || track.keys == nullptr) return;
    // The track's own bounds when it has them, else its channel's.
    const TrackView v{&track};
    f32 lower = v.minimum(), upper = v.maximum();
    if (!(upper > lower)) {
        const AnimChannel* ch = getAnimChannel(track.target);
        if (ch == nullptr) return;
        lower = ch->minimum;
        upper = ch->maximum;
    }
    const f32 stored = value > upper ? upper : (value > lower ? value : lower);
    auto put = [](u8* at, f32 f) {
        u32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        storeLE32(at, bits);
    };
    put(track.keys + 16 * index + 4, time);
    put(track.keys + 16 * index + 8, stored);
}

void resetPaneAnimState(PaneAnimState& state) {
    state.clear();
}

void resetPaneAnimStateWithChildren(PaneAnimState& state) {
    resetPaneAnimState(state);
    for (PaneBase* c = state.getPane()->getFirstChild(); c != nullptr; c = c->getNext())
        resetPaneAnimState(c->animState);
}

} // namespace ks::lyt
