#pragma once
// The battle's item-list requests: a job record that owns one request for the drop item window,
// and the battle item-list display the pick-ups open at a unit's cell.
#include "common/Types.h"
#include "kivo/application/battle/SpoilsList.h"

namespace Kivo::Application {

class Battle;
class UNIT;

struct ItemListJob {
    static constexpr u32 Capacity = 512;
    enum : u32 { Idle = 0, OpenRequested = 1, WindowOpened = 2 };

    SpoilsList::ItemListEntry list[Capacity];
    u32 length = 0;
    u32 state = Idle;
    Battle* battle = nullptr;
    u8 flags[3] = {};   // inverted window option, auto-close request, owner is the player
    u8 ownerFilter = 0; // 0: the job's own list

    // Opens the drop item window with the spoils of the owner filter (else the own list);
    // only while the open is requested.
    static void OpenWindow(ItemListJob& job, u32 requestFlags);
};

// The battle item-list display: one request at a time; its open count is 0 once the window
// has closed (at once when there is no window or nothing to list).
struct BattleItemListDisplay {
    ItemListJob job;
    u32 openCount = 0;

    // The items at the unit's cell: the spoils of `owner` when it is not 0, else `item`.
    void Open(Battle& battle, UNIT& unit, u8 owner, u16 item);
    u32 OpenCount();
};
extern BattleItemListDisplay g_battleItemListDisplay;

// Byte 0 the inverted window option of the unit's battle, byte 1 the auto-close request, byte
// 2 set for a player-side unit.
u32 GetItemListRequestFlags(const UNIT& unit);

struct PickupInfo {
    i32 side = 0;
    u8 frameCounter = 0;
};
void GetPickupInfo(const UNIT& unit, PickupInfo& out);

// A flag byte of the game settings that asks for the auto-closing window too; clear until the
// settings record carries it.
inline u8 g_settingsItemWindowAutoClose = 0;

} // namespace Kivo::Application
