// Actor looks (stage block kinds 4 and 5): the input is one block; it is read, and when the
// reader takes it, bound to an event object and an event unit of a scene as motion set and
// appearance.
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/event/ActorLooks.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSystem.h"
#include "writers/EventDataPackWriter.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    std::vector<u8> block(in.data, in.data + in.size);
    ActorLooks looks;
    if (!ReadActorLooks(block.empty() ? nullptr : block.data(), static_cast<u32>(block.size()), looks, nullptr))
        return 0;
    if (looks.animation < block.data() || looks.animation + looks.animationSize > block.data() + block.size() ||
        looks.picture < block.data() || looks.picture + looks.pictureSize > block.data() + block.size())
        std::abort();
    // The same bytes as both looks of a stage, bound to a scene's actors.
    kivo::tools::Bytes stage = kivo::tools::taggedEventDataPack(
        {{kivo::tools::stageBlockTag(4, 1), block}, {kivo::tools::stageBlockTag(5, 1), block}});
    static Battle battle;
    battle.objects.Clear();
    g_battleManager.battles = &battle;
    g_battleManager.current = 0;
    g_eventDataManager.stageData = stage.data();
    static EventActorTable table;
    table.Setup(true);
    const int object = table.Acquire(false);
    table.SetMotionSet(object, 1, true);
    const int unit = table.Acquire(true);
    table.SetAppearance(unit, 1, 0, 0, 2);
    table.UpdateAll();
    table.ReleaseObjects(false);
    g_eventDataManager.stageData = nullptr;
    g_battleManager.battles = nullptr;
    return 0;
}
