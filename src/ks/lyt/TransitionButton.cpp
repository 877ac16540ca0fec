#include "ks/lyt/TransitionButton.h"

#include <cstring>

#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/ImagePane.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/TextureUnit.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::storeLE32;
using ks::util::storeLEF32;

namespace {

constexpr u32 kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3, kBrightness = 4, kScaleX = 10, kScaleY = 11;
constexpr u32 kRestoredChannels[] = {kAlpha, kRed, kGreen, kBlue, kBrightness, kScaleX, kScaleY};

bool validState(i32 s) {
    return s >= 0 && s < static_cast<i32>(kButtonStateCount);
}

u64 channelMask(const PaneAnimation& a) {
    u64 m = 0;
    for (const AnimationTrack* t = a.firstTrack; t != nullptr; t = t->next)
        if (t->targetIndex == 0 && t->target < 64) m |= u64(1) << t->target;
    return m;
}

void dropEntries(PaneAnimState& state, i32 key) {
    for (u32 i = 0; i < state.getCount();) {
        if (state.getEntry(i)->key == key)
            state.removeAt(i);
        else
            ++i;
    }
}

// An idle entry for every animation of the pane's block it has none for.
void addMissingEntries(PaneBase& pane) {
    if (pane.getParam() == nullptr) return;
    for (const PaneAnimation* a = pane.getParam()->getFirstAnimation(); a != nullptr; a = a->next) {
        if (pane.animState.findByKey(a->key) != nullptr) continue;
        if (PaneAnimEntry* e = pane.animState.append()) {
            e->playState = 0;
            e->key = a->key;
            e->animation = a;
            e->length = a->length;
            e->remaining = e->previousRemaining = a->length;
        }
    }
    pane.animState.refreshGroupMask();
}

void setKey(AnimationTrack& t, u32 k, f32 time, f32 value, i32 ease) {
    if (k >= t.keyCount || t.keys == nullptr) return;
    u8* key = t.keys + kAnimationKeySize * k;
    storeLEF32(key + 4, time);
    storeLEF32(key + 8, value);
    storeLE32(key + 12, static_cast<u32>(ease));
}

f32 clampToChannel(u32 channel, f32 v) {
    const AnimChannel* c = getAnimChannel(channel);
    if (c == nullptr) return v;
    return v < c->minimum ? c->minimum : v > c->maximum ? c->maximum : v;
}

// The layout's animation definition of that id, its name copied out bounded.
const AnimTableEntry* findDefinition(const PaneParamBase* block, i32 id, char (&name)[64]) {
    const RootParam* root = block != nullptr ? block->getRoot() : nullptr;
    if (root == nullptr) return nullptr;
    for (u32 i = 0; i < root->getAnimTableCount(); ++i) {
        const AnimTableEntry* e = root->getAnimTable(i);
        if (e->getId() != static_cast<u32>(id)) continue;
        const char* n = e->getName();
        const std::size_t len = strnlen(n, sizeof name - 1);
        std::memcpy(name, n, len);
        name[len] = '\0';
        return e;
    }
    return nullptr;
}

} // namespace

void TransitionButton::bind(ButtonPane* b, const u8* records) {
    owner = b;
    button = b;
    transitions = records;
}

TransitionButton::Components TransitionButton::findComponents(PaneBase* searchRoot) const {
    Components c;
    ButtonParam* p = button != nullptr ? button->getButtonParam() : nullptr;
    if (p == nullptr || searchRoot == nullptr) return c;
    auto resolve = [&](PaneParamBase* bound, u32 serial, PaneParamBase*& block, PaneBase*& pane) {
        block = bound != nullptr ? bound : (serial != 0 ? findParamBySerial(p, serial) : nullptr);
        if (block == nullptr || block->getData().excluded != 0) {
            block = nullptr;
            return;
        }
        pane = searchRoot->findChildBySerial(block->getData().serial);
    };
    resolve(p->getPrimaryComponent(), p->getPrimaryComponentSerial(), c.primary, c.primaryPane);
    resolve(p->getSecondaryComponent(), p->getSecondaryComponentSerial(), c.secondary, c.secondaryPane);
    return c;
}

void TransitionButton::changeState(int newState, bool immediate) {
    if (button == nullptr || transitions == nullptr || !validState(newState)) {
        previousState = state;
        state = newState;
        return;
    }
    const ButtonTransition next = readButtonTransition(transitions + kButtonTransitionSize * newState);
    if (next.kind != TransitionNone) {
        const Components c = findComponents(button);
        if (validState(state)) {
            const i32 oldKind = readButtonTransition(transitions + kButtonTransitionSize * state).kind;
            const bool same =
                (oldKind == TransitionAutoAnimation || oldKind == TransitionTextureSwitch) && oldKind == next.kind;
            if (!same) undo(oldKind, state, c);
        }
        switch (next.kind) {
        case TransitionAutoAnimation:
            applyAutoAnimation(newState, immediate, c);
            break;
        case TransitionTextureSwitch:
            applyTextureSwitch(newState, c);
            break;
        case TransitionNamedAnimation:
            applyNamedAnimation(newState, immediate);
            break;
        default:
            break;
        }
    }
    previousState = state;
    state = newState;
}

void TransitionButton::undo(i32 kind, i32 oldState, const Components& c) {
    switch (kind) {
    case TransitionAutoAnimation: {
        auto restore = [](PaneBase& pane) {
            reversePaneAnimByKey(pane.animState, kButtonAutoAnimKey);
            if (PaneAnimation* a = findPaneAnimByKey(*pane.getParam(), kButtonAutoAnimKey)) {
                for (AnimationTrack* t = a->firstTrack; t != nullptr; t = t->next) {
                    bool restored = false;
                    for (u32 ch : kRestoredChannels)
                        restored |= t->target == ch;
                    if (restored && t->keyCount != 0 && t->keys != nullptr) storeLEF32(t->keys + 4, 0.0f);
                }
            }
        };
        if (c.primaryPane != nullptr) restore(*c.primaryPane);
        if (c.secondaryPane != nullptr && c.secondaryPane != c.primaryPane) restore(*c.secondaryPane);
        for (PaneBase* p = button->getFirstChild(); p != nullptr; p = p->getNext()) {
            PaneParamBase* b = p->getParam();
            if (b == c.primary || b == c.secondary || (b->getData().flags & kAutoAnimLimitedFlag) != 0) continue;
            restore(*p);
        }
        break;
    }
    case TransitionTextureSwitch:
        if (auto* image = dynamic_cast<ImagePane*>(c.primaryPane)) image->resetTextureOverride();
        textureSwitched = 0;
        break;
    case TransitionNamedAnimation: {
        char name[64];
        const ButtonTransition old = readButtonTransition(transitions + kButtonTransitionSize * oldState);
        if (findDefinition(button->getParam(), old.animationId, name) != nullptr) reversePaneAnimTree(button->animState, name);
        break;
    }
    default:
        break;
    }
}

void TransitionButton::animate(PaneBase& target, u64 mask, const f32 color[4], i32 newState, bool immediate) {
    PaneParamBase* p = target.getParam();
    if (p == nullptr || mask == 0) return;
    const ButtonTransition t = readButtonTransition(transitions + kButtonTransitionSize * newState);
    PaneAnimation* a = findPaneAnimByKey(*p, kButtonAutoAnimKey);
    if (a != nullptr && channelMask(*a) != mask) {
        dropEntries(target.animState, kButtonAutoAnimKey);
        p->removeAnimation(kButtonAutoAnimKey);
        a = nullptr;
    }
    // No duration is no animation: the look is reached at once, as for an immediate change.
    const bool atOnce = immediate || !(t.duration > 0.0f);
    const f32 length = atOnce ? 1.0f : t.duration;
    if (a == nullptr) {
        a = p->addAnimation(kButtonAutoAnimName, kButtonAutoAnimKey, length, t.animationMode);
        if (a == nullptr) return;
    } else {
        a->length = length;
        storeLEF32(a->header + 64, length);
        storeLE32(a->header + 0x4C, static_cast<u32>(t.animationMode));
    }
    // Each track runs from the value the pane shows now to the state's target.
    struct Target {
        u32 channel;
        f32 from;
        f32 to;
    };
    Target targets[7];
    u32 n = 0;
    if ((mask & ColorChannels) != 0) {
        targets[n++] = {kAlpha, p->animColor[3], color[3]};
        targets[n++] = {kRed, p->animColor[0], color[0]};
        targets[n++] = {kGreen, p->animColor[1], color[1]};
        targets[n++] = {kBlue, p->animColor[2], color[2]};
        targets[n++] = {kBrightness, p->colorCorrectionOffset[0], t.extraValue};
    }
    if ((mask & ScaleChannels) != 0) {
        targets[n++] = {kScaleX, p->scaleFactors[0], t.scale[0]};
        targets[n++] = {kScaleY, p->scaleFactors[1], t.scale[1]};
    }
    for (u32 i = 0; i < n; ++i) {
        AnimationTrack* track = p->findOrCreateTrack(*a, targets[i].channel, 0, 2);
        if (track == nullptr) continue;
        setKey(*track, 0, 0.0f, clampToChannel(targets[i].channel, targets[i].from), t.curve);
        setKey(*track, 1, 1.0f, clampToChannel(targets[i].channel, targets[i].to), t.curve);
    }
    autoTrackMask = mask;
    startPaneAnimByKey(target.animState, kButtonAutoAnimKey, t.animationMode, atOnce ? length : 0.0f, 1.0f);
    // A looping automatic animation starts from the look of the moment once, then from neutral.
    if (t.animationMode == 1 || t.animationMode == 3) markPaneAnimKeyRestore(target.animState, kButtonAutoAnimKey);
}

void TransitionButton::applyAutoAnimation(i32 newState, bool immediate, const Components& c) {
    const ButtonTransition t = readButtonTransition(transitions + kButtonTransitionSize * newState);
    stopPaneAnim(button->animState, kButtonAutoAnimName);
    const bool involvesDisabled = state == ButtonDisabled || newState == ButtonDisabled;
    // Components take the colour always and the scale unless limited; a limited component
    // moves only into or out of the disabled state.
    auto component = [&](PaneBase* pane, const PaneParamBase* block, const f32 color[4]) {
        if (pane == nullptr || block == nullptr) return;
        const bool limited = (block->getData().flags & kAutoAnimLimitedFlag) != 0;
        if (limited && !involvesDisabled) return;
        animate(*pane, ColorChannels | (limited ? 0 : ScaleChannels), color, newState, immediate);
    };
    component(c.primaryPane, c.primary, t.primaryColor);
    if (c.secondaryPane != c.primaryPane) component(c.secondaryPane, c.secondary, t.secondaryColor);
    // The other children take the scale always and the colour only into or out of the disabled state.
    for (PaneBase* p = button->getFirstChild(); p != nullptr; p = p->getNext()) {
        PaneParamBase* b = p->getParam();
        if (b == c.primary || b == c.secondary || (b->getData().flags & kAutoAnimLimitedFlag) != 0) continue;
        animate(*p, ScaleChannels | (involvesDisabled ? ColorChannels : 0), t.primaryColor, newState, immediate);
    }
}

void TransitionButton::applyTextureSwitch(i32 newState, const Components& c) {
    if (c.primary == nullptr || c.primary->getType() != PaneType::Image) return;
    const ButtonTransition t = readButtonTransition(transitions + kButtonTransitionSize * newState);
    if (t.textureIndex < 0) return;
    const i32 texture = resolveTextureRef(c.primary->getRoot(), {0, t.textureIndex});
    if (texture == -1) return;
    if (auto* image = dynamic_cast<ImagePane*>(c.primaryPane)) {
        image->setTextureOverride(texture);
        textureSwitched = 1;
    }
}

void TransitionButton::applyNamedAnimation(i32 newState, bool immediate) {
    const ButtonTransition t = readButtonTransition(transitions + kButtonTransitionSize * newState);
    char name[64];
    const AnimTableEntry* def = findDefinition(button->getParam(), t.animationId, name);
    if (def == nullptr) return;
    addMissingEntries(*button);
    for (PaneBase* p = button->getFirstChild(); p != nullptr; p = p->getNext())
        addMissingEntries(*p);
    const i32 loop = def->getPlayMode();
    startPaneAnim(button->animState, name, loop, 2, immediate && loop == 0 ? def->getStartFrame() : 0.0f, 1.0f);
}

void TransitionButton::revertTextureSwitch() {
    if (textureSwitched == 0 || button == nullptr) return;
    textureSwitched = 0;
    const Components c = findComponents(button);
    if (auto* image = dynamic_cast<ImagePane*>(c.primaryPane)) image->resetTextureOverride();
}

bool TransitionButton::isTransitionFinished() {
    if (button == nullptr || transitions == nullptr || !validState(state)) return false;
    const ButtonTransition t = readButtonTransition(transitions + kButtonTransitionSize * state);
    PaneBase* top = button->getOwner();
    const Components c = findComponents(top);
    auto playing = [&](const char* name) {
        return (c.primaryPane != nullptr && isPaneAnimPlaying(c.primaryPane->animState, name)) ||
               (c.secondaryPane != nullptr && isPaneAnimPlaying(c.secondaryPane->animState, name));
    };
    switch (t.kind) {
    case TransitionAutoAnimation:
        return !playing(kButtonAutoAnimName);
    case TransitionTextureSwitch:
        return true;
    case TransitionNamedAnimation: {
        char name[64];
        if (findDefinition(button->getParam(), t.animationId, name) == nullptr) return false;
        return !playing(name);
    }
    default:
        return false;
    }
}

} // namespace ks::lyt
