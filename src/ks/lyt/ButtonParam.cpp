#include "ks/lyt/ButtonParam.h"

#include <cstring>

#include "ks/lyt/RootParam.h"
#include "ks/util/LittleEndian.h"

namespace ks::lyt {

using ks::util::loadLE32;
using ks::util::loadLEF32;
using ks::util::storeLE32;
using ks::util::storeLEF32;

namespace {

// Offsets in the body (the record minus the common part).
constexpr u32 kStateAt = 0;
constexpr u32 kPrimarySerialAt = 4;
constexpr u32 kSecondarySerialAt = 8;
constexpr u32 kTransitionsAt = 16;
constexpr u32 kBehaviorAt = 1032 - kCommonRecordSize;
constexpr u32 kInitialStateAt = 1036 - kCommonRecordSize;

} // namespace

ButtonTransition readButtonTransition(const u8* r) {
    ButtonTransition t;
    for (u32 i = 0; i < 4; ++i) {
        t.primaryColor[i] = loadLEF32(r + 4 * i);
        t.secondaryColor[i] = loadLEF32(r + 16 + 4 * i);
    }
    t.scale[0] = loadLEF32(r + 32);
    t.scale[1] = loadLEF32(r + 36);
    t.curve = static_cast<i32>(loadLE32(r + 40));
    t.option = static_cast<i32>(loadLE32(r + 44));
    t.kind = static_cast<i32>(loadLE32(r + 48));
    t.textureIndex = static_cast<i32>(loadLE32(r + 52));
    t.duration = loadLEF32(r + 56);
    t.animationId = static_cast<i32>(loadLE32(r + 60));
    t.animationMode = static_cast<i32>(loadLE32(r + 64));
    t.extraValue = loadLEF32(r + 68);
    return t;
}

void writeButtonTransition(u8* r, const ButtonTransition& t) {
    for (u32 i = 0; i < 4; ++i) {
        storeLEF32(r + 4 * i, t.primaryColor[i]);
        storeLEF32(r + 16 + 4 * i, t.secondaryColor[i]);
    }
    storeLEF32(r + 32, t.scale[0]);
    storeLEF32(r + 36, t.scale[1]);
    storeLE32(r + 40, static_cast<u32>(t.curve));
    storeLE32(r + 44, static_cast<u32>(t.option));
    storeLE32(r + 48, static_cast<u32>(t.kind));
    storeLE32(r + 52, static_cast<u32>(t.textureIndex));
    storeLEF32(r + 56, t.duration);
    storeLE32(r + 60, static_cast<u32>(t.animationId));
    storeLE32(r + 64, static_cast<u32>(t.animationMode));
    storeLEF32(r + 68, t.extraValue);
}

void initButtonBody(u8* body) {
    std::memset(body, 0, ButtonParam::BodySize);
    const ButtonTransition t{
        {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f}, 0, 0, 0, -1, 1.0f, -1, 0, 0.0f};
    for (u32 s = 0; s < kButtonStateCount; ++s)
        writeButtonTransition(body + kTransitionsAt + kButtonTransitionSize * s, t);
}

PaneParamBase* findParamBySerial(PaneParamBase* root, u32 serial, bool* found) {
    PaneParamBase* hit = nullptr;
    if (root != nullptr) {
        root->traverse([&](PaneParamBase& b) {
            if (b.getData().serial != serial) return false;
            hit = &b;
            return true;
        });
    }
    if (found != nullptr) *found = hit != nullptr;
    return hit;
}

ButtonParam::ButtonParam(ks::memory::MemoryPool* pool, RootParam* rootBlock, PaneParamBase* parentBlock)
    : PaneParamKind(pool, rootBlock, parentBlock) {}

i32 ButtonParam::getState() const {
    return static_cast<i32>(loadLE32(recordBody + kStateAt));
}
void ButtonParam::setState(i32 state) {
    storeLE32(recordBody + kStateAt, static_cast<u32>(state));
}
u32 ButtonParam::getPrimaryComponentSerial() const {
    return loadLE32(recordBody + kPrimarySerialAt);
}
u32 ButtonParam::getSecondaryComponentSerial() const {
    return loadLE32(recordBody + kSecondarySerialAt);
}
void ButtonParam::setComponentSerials(u32 primary, u32 secondary) {
    storeLE32(recordBody + kPrimarySerialAt, primary);
    storeLE32(recordBody + kSecondarySerialAt, secondary);
}
const u8* ButtonParam::getTransitionRecords() const {
    return recordBody + kTransitionsAt;
}
u8* ButtonParam::getTransitionRecords() {
    return recordBody + kTransitionsAt;
}
ButtonTransition ButtonParam::getTransition(u32 state) const {
    return readButtonTransition(getTransitionRecords() + kButtonTransitionSize * (state % kButtonStateCount));
}
void ButtonParam::setTransition(u32 state, const ButtonTransition& t) {
    if (state < kButtonStateCount) writeButtonTransition(getTransitionRecords() + kButtonTransitionSize * state, t);
}
i32 ButtonParam::getBehavior() const {
    return static_cast<i32>(loadLE32(recordBody + kBehaviorAt));
}
i32 ButtonParam::getInitialState() const {
    return static_cast<i32>(loadLE32(recordBody + kInitialStateAt));
}
void ButtonParam::setBehavior(i32 behavior) {
    storeLE32(recordBody + kBehaviorAt, static_cast<u32>(behavior));
}
void ButtonParam::setInitialState(i32 state) {
    storeLE32(recordBody + kInitialStateAt, static_cast<u32>(state));
}

bool ButtonParam::bodyDiffers(const u8* other) const {
    // The state, the serials, each transition's fields and the two words after them; the
    // reserved bytes are not compared.
    if (std::memcmp(recordBody, other, 12) != 0) return true;
    for (u32 s = 0; s < kButtonStateCount; ++s) {
        const u32 at = kTransitionsAt + kButtonTransitionSize * s;
        if (std::memcmp(recordBody + at, other + at, kButtonTransitionComparedSize) != 0) return true;
    }
    return std::memcmp(recordBody + kBehaviorAt, other + kBehaviorAt, 8) != 0;
}

void ButtonParam::copyFrom(const PaneParamBase& source, u32 flags, u64 channelMask) {
    // The base takes the common record (keeping the serial unless the flags are -1) and the
    // button's bytes along with the lists.
    PaneParamBase::copyFrom(source, flags, channelMask);
    reassignComponentPanes();
}

bool ButtonParam::usesTexture(const TextureRef& ref) const {
    if (ref.kind != 0 || ref.index < 0) return false;
    for (u32 s = 0; s < kButtonStateCount; ++s)
        if (getTransition(s).textureIndex == ref.index) return true;
    return false;
}

PaneParamBase* ButtonParam::lookUp(LookupCache& cache, u32 serial) {
    const u32 destroyed = root != nullptr ? root->destroyedBlocks : 0;
    if (cache.valid != 0 && cache.block != nullptr && cache.destroyedBlocks == destroyed &&
        cache.block->getData().serial == serial)
        return cache.block;
    bool found = false;
    cache.block = findParamBySerial(root, serial, &found);
    cache.valid = found ? 1 : 0;
    cache.destroyedBlocks = destroyed;
    return cache.block;
}

void ButtonParam::reassignComponentPanes() {
    const PaneParamBase* primary = lookUp(primaryCache, getPrimaryComponentSerial());
    const PaneParamBase* secondary = lookUp(secondaryCache, getSecondaryComponentSerial());
    const ComponentPaneInfos names{primary != nullptr ? primary->getData().name : nullptr,
                                   secondary != nullptr ? secondary->getData().name : nullptr};
    primaryComponent = secondaryComponent = nullptr;
    traverse([&](PaneParamBase& b) {
        PaneParamData& d = b.getData();
        if (names.primaryName != nullptr && std::strcmp(d.name, names.primaryName) == 0) {
            primaryComponent = &b;
            storeLE32(recordBody + kPrimarySerialAt, d.serial);
            d.flags |= kComponentBoundFlag;
        }
        if (names.secondaryName != nullptr && std::strcmp(d.name, names.secondaryName) == 0) {
            secondaryComponent = &b;
            storeLE32(recordBody + kSecondarySerialAt, d.serial);
            d.flags |= kComponentBoundFlag;
        }
        return false;
    });
}

} // namespace ks::lyt
