#include "kivo/application/event/StepState.h"

#include <cstdint>
#include <cstring>

#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/StoryPosition.h"

namespace Kivo::Application {

u8 g_stepStateCleared = 0;

void ClearStepState() {
    using namespace StoryField;
    SetVariable(GameFlagWorkStore(), 1173, 0);
    SetByte(1422, 0);
    SetByte(1423, 0);
    SetByte(1427, 0);
    SetWord(1428, 0);
    SetWord(1432, 0);
    std::memset(WorkBytes() + ShortBitsAt, 0, 64);
    g_stepStateCleared = 1;
}

int ChapterTier() {
    static constexpr u8 kTiers[9] = {1, 2, 2, 3, 3, 3, 4, 5, 5};
    const int chapter = StoryField::Byte(StoryField::Chapter);
    return chapter >= 1 && chapter <= 9 ? kTiers[chapter - 1] : 0;
}

void SelectStepResources(int stepId) {
    EventDataManager& m = g_eventDataManager;
    for (const u8*& l : m.stepResourceLists)
        l = nullptr;
    i32 size = 0;
    const auto* block = static_cast<const u8*>(m.GetStageBlock(1, stepId, &size));
    if (block == nullptr || size < 8) return;
    const i32 lists = static_cast<i16>(block[4] | block[5] << 8);
    for (i32 i = 0; i < lists && 8 + 4 * static_cast<i64>(i) + 4 <= size; ++i) {
        const u8* p = block + 8 + 4 * i;
        const u32 at = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
        if (static_cast<i64>(at) + 4 > size) continue;
        const i16 type = static_cast<i16>(block[at] | block[at + 1] << 8);
        const i16 count = static_cast<i16>(block[at + 2] | block[at + 3] << 8);
        if (type < 1 || type > StepResourceListTypes || count < 0) continue;
        if (static_cast<i64>(at) + 4 + 2 * static_cast<i64>(count) > size) continue;
        m.stepResourceLists[type - 1] = block + at + 2;
    }
    // Type 3 is the step's sound banks, the event sounds' list.
    const u8* sounds = m.stepResourceLists[2];
    if (sounds != nullptr && reinterpret_cast<std::uintptr_t>(sounds) % alignof(u16) == 0)
        SetEventSoundList(reinterpret_cast<const u16*>(sounds), 1u + static_cast<u16>(sounds[0] | sounds[1] << 8));
    else
        SetEventSoundList(nullptr, 0);
    LoadStageBanks();
}

} // namespace Kivo::Application
