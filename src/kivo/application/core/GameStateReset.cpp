#include "kivo/application/core/GameStateReset.h"

#include <cstdlib>
#include <cstring>

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/platform/ClutSlot.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MessageWindowState.h"
#include "kivo/application/save/FieldEventRequest.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputLayer.h"
#include "ks/memory/MemorySys.h"
#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application {

namespace {

// The first form of the module's globals, before any reset: the dated records computed from
// day 0.
struct StaticFirstForm {
    StaticFirstForm() {
        for (GameFlagSlot& slot : g_gameFlagWork.slots)
            slot.date.Reset();
    }
} g_staticFirstForm;

} // namespace

i16 g_gameStateClutSlots[GameStateClutSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

int ResetGameState() {
    for (i16& slot : g_gameStateClutSlots) {
        Kivo::Platform::ReleaseClutSlot(slot);
        slot = Kivo::Platform::AcquireClutSlot(2, nullptr, 0);
    }
    ScriptResetCommandDirectory();
    ScriptResetGroups();

    // The common event data brings the variables' descriptor tables (blocks 3 and 4).
    ResetEventData();
    nn::diag::LogVerbose(1, "kivo: variable tables from the common event data: %d main rows, %d short rows",
                         MainVariableTable().Count(), ShortVariableTable().Count());

    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    // The live store and every slot copy start alike: the characters' join states at 4.
    SetInitialVariables(GameFlagWorkStore());
    for (GameFlagSlot& slot : g_gameFlagWork.slots) {
        SetInitialVariables({reinterpret_cast<u8*>(&slot.store), static_cast<u32>(sizeof slot.store)});
        slot.date.Reset();
    }
    g_messageWindowState.Reset();
    ResetMinimap();
    if (Kivo::Framework::g_menuState != nullptr) {
        Kivo::Framework::MenuState& m = *Kivo::Framework::g_menuState;
        for (void*& w : m.windows)
            w = nullptr;
        for (i16& i : m.indices)
            i = -1;
        m.flags = 0;
    }
    Kivo::Framework::g_listDrawState.Reset();
    ResetBattleResultSequences();
    ResetGameOverRecords();
    g_fieldEventRequest.Reset();
    ResetEventSoundTable();
    ResetEventEffectSlots();
    ResetMinimapLayers();
    // Bits 0-3 and 5 go; word 14 and bits 4, 6 and 7 stay.
    for (int w = 0; w < MenuBlockFlagWords; ++w) {
        if (w == 14 || w > 15) continue;
        MenuBlockFlags[w] &= ~0x2Fu;
    }

    GameStateSwitchState& sw = g_gameStateSwitch;
    sw.modeWord = 1;
    sw.words[0] = sw.words[1] = sw.words[2] = 0;
    sw.halfWord = 0;
    sw.words2[0] = sw.words2[1] = 0;
    std::memset(sw.bytes, 0, sizeof sw.bytes);
    ChangeChapter(1);
    sw.trailingByte = 0;
    return GetCurrentChapter();
}

} // namespace Kivo::Application
