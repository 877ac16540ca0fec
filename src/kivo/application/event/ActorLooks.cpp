#include "kivo/application/event/ActorLooks.h"

#include <cstring>

#include "ks/util/LittleEndian.h"
#include "kivo/application/event/EventSystem.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 HeaderSize = 20;

bool Inside(u32 at, u32 length, u32 size) {
    return at <= size && length <= size - at;
}

} // namespace

bool ReadActorLooks(u8* block, u32 size, ActorLooks& out, std::string* fault) {
    auto fail = [&](const char* why) {
        if (fault != nullptr) *fault = why;
        out = ActorLooks{};
        return false;
    };
    if (block == nullptr || size < HeaderSize) return fail("shorter than its header");
    if (std::memcmp(block, "ALK1", 4) != 0) return fail("no looks header");
    const u32 animationAt = ks::util::loadLE32(block + 4), animationSize = ks::util::loadLE32(block + 8);
    const u32 pictureAt = ks::util::loadLE32(block + 12), pictureSize = ks::util::loadLE32(block + 16);
    if (animationAt < HeaderSize || !Inside(animationAt, animationSize, size) || animationSize < 16)
        return fail("the animation lies outside the block");
    if (pictureAt < HeaderSize || !Inside(pictureAt, pictureSize, size) || pictureSize == 0)
        return fail("the picture lies outside the block");
    out.animation = block + animationAt;
    out.animationSize = animationSize;
    out.picture = block + pictureAt;
    out.pictureSize = pictureSize;
    return true;
}

bool FindActorLooks(int kind, int id, ActorLooks& out) {
    out = ActorLooks{};
    if (id <= 0) return false;
    i32 size = 0;
    auto* block = static_cast<u8*>(const_cast<void*>(g_eventDataManager.GetStageBlock(kind, id, &size)));
    if (block == nullptr) return false;
    std::string fault;
    if (ReadActorLooks(block, static_cast<u32>(size), out, &fault)) return true;
    const auto& s = g_eventDataManager.stageLoad;
    nn::diag::LogVerbose(0, "event: stage file %u/%u block %d of kind %d is damaged (%s); the actor goes without it",
                         900u + s.chapter, s.stageFileIndex, id, kind, fault.c_str());
    return false;
}

} // namespace Kivo::Application
