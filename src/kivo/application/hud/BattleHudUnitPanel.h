#pragma once
// The battle HUD's unit panels: position 0 the unit under the cursor or acting, 1 the target,
// 2 the battle log's unit. Positions 0 and 1 are the unit status panels in resident slots 0
// and 1 of the battle menu root; each keeps a copy of the request it shows so the same request
// every frame opens the panel once.
#include "common/Types.h"
#include "kivo/application/hud/MenuSStatus.h"

namespace Kivo::Application {

class OBJECT;
class UNIT;

struct HudPanelRequest {
    struct Forecast {
        u32 kind = 0;
        i32 value = 0;
    };
    UNIT* unit = nullptr;
    OBJECT* object = nullptr; // a map object shown instead of a unit
    OBJECT* target = nullptr;
    u8 displayMode = 0; // 0 plain, 1 with the action forecast, 2 timed, 3 battle log slot
    u32 noTerrain = 0;
    u8 hidden = 0;
    u8 dirty = 0;
    u8 handed[2] = {0, 255}; // the second is the panel's indicator
    i32 forecastValue = 0;
    Forecast forecast[3];
    const void* forecastSkill = nullptr;
    u8 forecastByte = 0;
    u8 block[12] = {};
};
static_assert(sizeof(HudPanelRequest) == 88 || sizeof(void*) != 8, "the panel request keeps its 88 bytes");

inline constexpr int HudPanelPositions = 3;

struct HudPanelPosition {
    u8 disabled = 0;
    u8 shown = 0;
    HudPanelRequest current;
};
extern HudPanelPosition g_hudPanelPositions[HudPanelPositions];

// The open transition of a panel by display mode: slide flag byte, fade byte 0x80 and the
// length in milliseconds.
inline constexpr u32 PanelOpenWordSlide = 0x00C88001u;
inline constexpr u32 PanelOpenWordTimed = 0x00408000u;
inline constexpr u32 PanelOpenWordLog = 0x00C88000u;

// Unit, object, target, display mode, the forecast byte, the values and the block.
bool SameHudPanelRequest(const HudPanelRequest& a, const HudPanelRequest& b);

// Slots 0 and 1 of the battle's resident windows get the panels' creators.
void InstallBattleHudPanels();

void ShowUnitPanel(const HudPanelRequest& request, int position);
void HideUnitPanel(int position);
void SetHudPanelDisabled(int position, bool disabled);
// Opens `panel` with the open record under menu layer 0; a panel that shows another unit is
// soft-closed first unless the new mode is timed. The second form hides at once and opens
// without a transition.
void ShowUnitPanelFor(MenuSStatus* panel, const MenuSStatusOpenParam& record);
void ShowUnitPanelFor2(MenuSStatus* panel, const MenuSStatusOpenParam& record);

// The panel window at a position; null when it has none. Positions 0 and 1 are the resident
// slots' panels, position 2 the battle log's, which the log's windows give it.
MenuSStatus* HudPanelWindow(int position);
void SetLogPanelWindow(MenuSStatus* panel);
// The turn-order list beside the panels: opened for a unit (none: the battle's current unit)
// unless menu block word 8 is set, closed, pointed at a unit, asked whether it is at rest, and
// rebuilt.
void OpenWaitTurnList(UNIT* unit, int value);
void CloseWaitTurnList();
void SetWaitTurnListUnit(UNIT* unit);
bool IsWaitTurnListIdle();
void RefreshWaitTurnList(int value);

// The item panel 0 shows, for the touch overlay: -1 none (no panel, or a unit shown), 1 a
// dropped item on the map (the item carries its mark), 0 any other map object.
int HudPanelItemMark();

} // namespace Kivo::Application
