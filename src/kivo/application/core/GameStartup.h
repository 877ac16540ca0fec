#pragma once
// The start-up of game mode 1: the resident resources, the work records' start values and the
// first real game mode, in a fixed order of numbered steps.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"
#include "kivo/application/item/ItemRecords.h"

namespace Kivo::Application {

// Runs every step once, in order; game mode 1 calls it. Each step logs its number under -v.
// Steps 1-40 (the loads and resets) run ahead when RunStartupSteps ran them; then only the
// game-state step, the first mode, the start-up's end and the loading icon are left.
void GameStartupInitialise();
// Steps 1-40: the game main runs them at its end, so the resident resources and the title are
// in before the first frame is drawn; GameStartupInitialise then runs only the steps after.
void RunStartupSteps();

inline constexpr int GameStartupStepCount = 44;

// The entries whose callbacks the teardown runs; nothing pushes them, so the stack stays empty.
struct TransitionStack {
    static constexpr u32 Size = 8;
    struct Entry {
        void (*callback)(void* arguments) = nullptr;
        alignas(16) u8 arguments[64] = {};
    };
    Entry entries[Size];
    u32 top = Size; // Size when empty; entries from top to Size - 1 are live
};
extern TransitionStack* g_transitionStack;
// Creates the empty stack (area "MENU") and publishes it; a stack already there is unwound first.
TransitionStack* CreateTransitionStack();
// Runs the live entries' callbacks from the top index up, frees the stack and clears the global.
void UnwindTransitionStack();

// The menus' first input device: (mode, source) from the keyboard and pad 0 as start-up finds
// them. Without pad 0, or with a mode word set and a keyboard connected, the second device
// (2, 1); else the pad (1, 0) when the mode word is set and (2, 1) when it is not.
struct StartupInputDevice {
    u8 mode = 0;
    u16 source = 0;
};
StartupInputDevice ChooseStartupInputDevice(bool keyboardConnected, bool hasPad0, u32 pad0Mode);
// The pair becomes the menus' current and previous input-device mode and both the devices'
// latest input source and the source the frame copies into the menu input state.
void StoreStartupInputDevice(const StartupInputDevice& device);

// Drives a save/load operation left pending at start-up to its end without yielding: until the
// manager holds none or stops on an error. Answers the number of polls.
int DrivePendingSaveLoad();

// The item-record store's start: custom record i is a copy of its base item (item table row
// 610 + i / 5; zero when the table has no such row), no custom slot is in use and the second
// block is empty. Answers the records that found their row.
u32 SetUpItemRecords(ItemRecords& records, const DataTable& items);

} // namespace Kivo::Application
