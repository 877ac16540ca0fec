// Switch tables: the input is the table block; every switch is read and written, saved and
// restored, and the loaded map's switches are shown, in the scene modes that keep local bits.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/battle/MapSwitches.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventSystem.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 mode = in.byte();
    const u8 map = in.byte();
    // Event data blocks start 16-byte aligned, as the copy here does.
    std::vector<u8> block(in.data, in.data + in.size);
    EventBlock& slot = g_eventDataManager.commonBlocks[SwitchTableBlock];
    slot = {block.empty() ? nullptr : block.data(), static_cast<u32>(block.size())};
    g_sceneState.sceneMode = mode;
    g_sceneState.currentMap = map;
    const i32 count = SwitchTable().Count();
    for (i32 i = 0; i < count && i < 64; ++i) {
        const SwitchRow row = GetSwitchRow(i);
        WriteSwitchFlag(row, ReadSwitchFlag(row) ^ 1);
    }
    g_switchSnapshot = SwitchSnapshot{};
    g_switchSnapshot.rows[0] = 0;
    // A damaged count can be the lowest value: the row before it wraps instead of overflowing.
    g_switchSnapshot.rows[1] = static_cast<i32>(static_cast<i64>(count) - 1);
    g_switchSnapshot.rows[2] = count;
    g_switchSnapshot.count = 3;
    SaveSwitchFlags();
    RestoreSwitchFlags();
    RefreshSwitchAnimations(false);
    slot = {};
    g_sceneState = SceneState{};
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    return 0;
}
